// Export and import of a knowledge base of 10,000 replies and 500 pictures through the own package
// format: the writer with its encipherment, then the unpacking and parsing of the import.
#include "bulk/PackageFormat.h"

#include "foundation/FileUtils.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Counts that both benchmarks check against: the import must parse exactly this many rows and
// pictures.
constexpr int kReplies = 10'000;
constexpr int kImages = 500;

// Builds a temporary tree with a "from" side, which holds the pictures and rows that the export
// reads, and a "to" side, which receives the import. Both benchmarks share it.
struct Setup {
    Setup() {
        std::string pattern = (fs::temp_directory_path() / "parlavox-bench-package-XXXXXX").string();
        // mkdtemp swaps the XXXXXX for unique characters and creates the folder, so parallel runs
        // do not meet.
        root = ::mkdtemp(pattern.data());
        for (const char* name : {"from/temp", "from/images", "to/temp", "to/images"}) {
            fs::create_directories(root / name);
        }
        // The folders end in a slash because file paths are made by joining strings, as in
        // imagesFolder + MakeCacheFileName(...).
        from.workFolder = FromFsPath(root / "from/temp") + u"/";
        from.imagesFolder = FromFsPath(root / "from/images") + u"/";
        to.workFolder = FromFsPath(root / "to/temp") + u"/";
        to.imagesFolder = FromFsPath(root / "to/images") + u"/";
        // A fixed seed gives the same picture sizes and bytes in every run.
        std::mt19937 engine(11);
        // Pictures of 20 to 60 KB that do not compress, as photos do not.
        for (int i = 0; i < kImages; ++i) {
            // 20,000 + engine() % 40,000 gives between 20,000 and 59,999 bytes.
            std::string bytes(20'000 + engine() % 40'000, '\0');
            for (char& c : bytes) {
                c = static_cast<char>(engine());
            }
            std::ofstream(ToFsPath(from.imagesFolder + MakeCacheFileName(Ref(i))), std::ios::binary) << bytes;
        }
        for (int i = 0; i < kReplies; ++i) {
            PackageRow row;
            // i / 500 gives 20 categories of 500 replies each. Replies with i divisible by 3 get
            // no subcategory, and i / 100 gives 100 subcategory names.
            row.categoryName = u"分类" + AsciiNumber(i / 500);
            row.subCategoryName = i % 3 ? u"子分类" + AsciiNumber(i / 100) : u"";
            row.question = u"问题 " + AsciiNumber(i) + u", \"常见\"";
            row.answer = u"您好，这是第 " + AsciiNumber(i) + u" 条回复。\r\n请稍候，我们会尽快处理^J。";
            // Every fourth reply names two pictures, joined by "|||". For example, i = 8 names
            // picture 8 and picture 2. Because i / 4 runs from 0 to 2,499, the second reference
            // reaches each of the 500 pictures, which the export check counts on.
            if (i % 4 == 0) {
                row.img = Ref(i % kImages) + u"|||" + Ref((i / 4) % kImages);
            }
            row.questionColor = u"FFFFFF";
            rows.push_back(std::move(row));
        }
    }
    ~Setup() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    static std::u16string AsciiNumber(int n) {
        const std::string text = std::to_string(n);
        return std::u16string(text.begin(), text.end());
    }
    static std::u16string Ref(int i) { return u"faqdata/images/图片" + AsciiNumber(i) + u".jpg"; }

    fs::path root;
    PackageFolders from;
    PackageFolders to;
    std::vector<PackageRow> rows;
};

// The function-local static builds the data once, on first use. It is destroyed at exit, and its
// destructor removes the tree.
Setup& Data() {
    static Setup setup;
    return setup;
}

void BM_ExportPackage(benchmark::State& state) {
    Setup& data = Data();
    const std::u16string target = FromFsPath(data.root / "bench.kalvendo");
    for (auto _ : state) {
        const ExportReport report = WritePackage(data.rows, target, data.from);
        // The export also fails here unless each of the 500 pictures went into the package.
        if (report.outcome != ExportOutcome::Done || report.imagesAdded != kImages) {
            state.SkipWithError("export failed");
            return;
        }
    }
}
BENCHMARK(BM_ExportPackage)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportPackage(benchmark::State& state) {
    Setup& data = Data();
    const std::u16string package = FromFsPath(data.root / "bench.kalvendo");
    // Writes the package when it is missing, so the import can run without the export benchmark
    // before it.
    if (!FileExists(package) && WritePackage(data.rows, package, data.from).outcome != ExportOutcome::Done) {
        state.SkipWithError("export failed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Emptied outside the timing, so each import writes every picture anew.
        fs::remove_all(data.root / "to/images");
        fs::create_directories(data.root / "to/images");
        state.ResumeTiming();
        if (!UnpackPackage(package, data.to).empty()) {
            state.SkipWithError("unpack failed");
            return;
        }
        const ParsedPackage parsed = ParsePackage(data.to);
        if (!parsed.error.empty() || parsed.rows != kReplies || parsed.images.size() != kImages) {
            state.SkipWithError("parse failed");
            return;
        }
        // Runs inside the timed part, so the cleanup is measured with the import.
        CleanImportWorkFiles(data.to);
    }
}
BENCHMARK(BM_ImportPackage)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
