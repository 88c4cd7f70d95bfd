/*
 * Moves one knowledge-base scope between the in-memory cache and a package file in both
 * directions. An export copies the rows with CopyPackageRows, and WritePackage writes export.csv
 * with MakePackageLine. It then adds each referenced cache image to a zip in the work folder and
 * copies or enciphers that zip to the target. An import runs UnpackPackage into the same work
 * folder. PackageReader::Open then reads the CSV once to copy the pictures into the image cache,
 * and NextBatch reads it again to yield JSON batches. Both directions share the fixed work-file
 * names, so a new run first deletes what an earlier run left there.
 */
#include "bulk/PackageFormat.h"

#include "data/FaqConf.h"
#include "foundation/Ciphers.h"
#include "foundation/Constants.h"
#include "foundation/Csv.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::u16string_view kZipName = u"export.zip";
constexpr std::u16string_view kPackageWorkName = u"export.kalvendo";
constexpr std::u16string_view kImagesEntry = u"images/";

bool IsSeparator(char16_t c) {
    return c == u'/' || c == u'\\';
}

// Appends "/" unless the folder already ends in either separator, so "C:/tmp" becomes "C:/tmp/"
// while an empty folder stays empty and the paths built from it stay relative.
std::u16string WithSeparator(std::u16string folder) {
    if (!folder.empty() && !IsSeparator(folder.back())) {
        folder += u'/';
    }
    return folder;
}

void RemoveFile(std::u16string_view path) {
    std::error_code ec;
    fs::remove(ToFsPath(path), ec);
}

// One row per reply directly under category, all tagged with the given names; an empty
// subCategoryName marks a first-level reply.
void AppendCategoryRows(const KnowledgeNode& category, const std::u16string& categoryName,
                        const std::u16string& subCategoryName, std::vector<PackageRow>& rows) {
    for (const auto& reply : category.Replies) {
        rows.push_back({categoryName, subCategoryName, reply->Question, reply->AnswerOrName, reply->Image,
                        reply->QuestionColor});
    }
}

// The package entries an import takes; the names are already known to stay inside the folder.
bool IsPackageEntry(std::u16string_view name) {
    if (name == kExportCsvName) {
        return true;
    }
    // Accepts "images/" or "images\" followed by a file name; the length test against the
    // seven-character "images/" keeps name[6] in range.
    if (name.size() < kImagesEntry.size() || name.substr(0, 6) != u"images" || !IsSeparator(name[6])) {
        return false;
    }
    const std::u16string_view file = name.substr(kImagesEntry.size());
    if (file.empty()) {
        return true; // the folder entry
    }
    // A name the sanitizer would alter is refused, so an entry can only land directly inside the
    // work images folder.
    return SanitizeFileName(file) == file;
}

// Whether the text after the path's last "." is extension, in any case.
bool HasExtension(std::u16string_view path, std::u16string_view extension) {
    // Only the text after the last dot counts: "a.KALVENDO" lowers to "kalvendo" and matches,
    // while "dir.zip/file" yields "zip/file", which holds a separator and fails.
    const size_t dot = path.rfind(u'.');
    if (dot == std::u16string_view::npos) {
        return false;
    }
    const std::u16string_view ext = path.substr(dot + 1);
    return ext.find_first_of(u"/\\") == std::u16string_view::npos && ToLowerW(ext) == extension;
}

std::string Compact(const nlohmann::json& batch) {
    // No indentation, non-ASCII kept as UTF-8 rather than escaped, and invalid UTF-8 replaced
    // instead of throwing.
    return batch.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Lets a unique_ptr close the images archive on every early return; its zipClose result is
// ignored, so the normal path releases the pointer and checks the close itself.
struct ZipCloser {
    void operator()(void* archive) const { zipClose(static_cast<zipFile>(archive), nullptr); }
};

} // namespace

std::vector<PackageRow> CopyPackageRows(const CFaqConf& cache, int32_t scope, int32_t groupId) {
    std::vector<PackageRow> rows;
    const KnowledgeNode* root = cache.RootOf(scope);
    if (!root) {
        return rows;
    }
    for (const auto& category : root->SubCates) {
        // Scope 3 is the group scope, so only categories of groupId are taken; other scopes take
        // every first-level category.
        if (scope == 3 && category->GroupId != groupId) {
            continue;
        }
        AppendCategoryRows(*category, category->AnswerOrName, {}, rows);
        // Only one level of sub-categories is walked; deeper nodes are not read.
        for (const auto& sub : category->SubCates) {
            AppendCategoryRows(*sub, category->AnswerOrName, sub->AnswerOrName, rows);
        }
    }
    return rows;
}

std::string MakePackageLine(const PackageRow& row) {
    std::string line = CsvQuoteField(row.categoryName);
    line += ',';
    line += CsvQuoteField(row.subCategoryName);
    line += ',';
    line += CsvQuoteField(row.question);
    line += ',';
    // The answer's line ends are made LF before quoting, so the only CR LF in a line is the one
    // that ends it.
    line += CsvQuoteField(ConvertToLf(row.answer));
    line += ',';
    line += CsvQuoteField(row.img);
    line += ',';
    line += CsvQuoteField(row.questionColor);
    line += "\r\n";
    return line;
}

PackageFolders PackageFolders::FromSystem() {
    const GlobalData& data = GlobalData::GetInstance();
    PackageFolders folders;
    folders.workFolder = WithSeparator(data.systemConf.GetTempPath());
    folders.imagesFolder = WithSeparator(data.systemConf.GetImagesPath());
    // The lambda looks GlobalData up on each call instead of holding a reference, so the folders
    // can be copied freely.
    folders.ensureLocalImage = [](std::u16string_view path) {
        return GlobalData::GetInstance().EnsureLocalImage(path);
    };
    return folders;
}

std::u16string PackageFolders::CsvPath() const {
    return workFolder + std::u16string(kExportCsvName);
}

std::u16string PackageFolders::ZipPath() const {
    return workFolder + std::u16string(kZipName);
}

std::u16string PackageFolders::WorkImagesPath() const {
    return workFolder + u"images/";
}

void DeleteExportWorkFiles(const PackageFolders& folders) {
    RemoveFile(folders.CsvPath());
    RemoveFile(folders.ZipPath());
    // Leftovers of any earlier run are removed, including the ".kalvendo" work name.
    RemoveFile(folders.workFolder + std::u16string(kPackageWorkName));
}

void CleanImportWorkFiles(const PackageFolders& folders) {
    DeleteExportWorkFiles(folders);
    std::error_code ec;
    fs::remove_all(ToFsPath(folders.WorkImagesPath()), ec);
}

ExportReport WritePackage(const std::vector<PackageRow>& rows, std::u16string_view target,
                          const PackageFolders& folders, const ExportOptions& options) {
    ExportReport report;
    // A previous run's csv or zip would otherwise be appended to or shipped, so the work files are
    // cleared before anything is written.
    DeleteExportWorkFiles(folders);
    auto stopped = [&] { return options.stop && options.stop->load(); };
    // Every exit goes through here, which deletes the work files again, so no outcome leaves a csv
    // or zip behind.
    auto finish = [&](ExportOutcome outcome, std::string error) {
        DeleteExportWorkFiles(folders);
        report.outcome = outcome;
        report.error = std::move(error);
        if (!report.error.empty()) {
            Logger::GetInstance().Warn("export package: " + report.error);
        }
        return report;
    };
    if (rows.empty()) {
        return finish(ExportOutcome::NothingToExport, {});
    }
    if (!CreateDirectories(folders.workFolder)) {
        return finish(ExportOutcome::Failed, "cannot make the work folder");
    }

    // The CSV, and the image files in the order the rows meet them, each once.
    std::vector<FaqCsvRow> images;
    // Each reference is noted when first met, whether or not its file is found, so a missing
    // picture is looked for only once and a shared picture is zipped only once.
    std::set<std::u16string> seen;
    {
        std::ofstream csv(ToFsPath(folders.CsvPath()), std::ios::binary | std::ios::trunc);
        if (!csv) {
            return finish(ExportOutcome::Failed, "cannot write export.csv");
        }
        for (const PackageRow& row : rows) {
            if (stopped()) {
                return finish(ExportOutcome::Stopped, {});
            }
            csv << MakePackageLine(row);
            ++report.rows;
            if (row.img.empty()) {
                continue;
            }
            std::vector<std::u16string> refs;
            // The img field may hold several references joined by the list separator; each is
            // handled on its own.
            SplitW(refs, row.img, kImageListSeparator, true, false);
            for (const std::u16string& ref : refs) {
                if (!seen.insert(ref).second) {
                    continue;
                }
                const std::u16string name = MakeCacheFileName(ref);
                const std::u16string cachePath = folders.imagesFolder + name;
                const bool found = folders.ensureLocalImage ? folders.ensureLocalImage(cachePath)
                                                            : FileNotEmpty(cachePath);
                if (found) {
                    images.push_back({name, {}, cachePath, ref});
                }
            }
        }
        // Closing and re-testing the stream catches a write error that only shows when the buffer
        // is flushed.
        csv.close();
        if (!csv) {
            return finish(ExportOutcome::Failed, "cannot write export.csv");
        }
    }
    report.imagesFound = static_cast<int>(images.size());

    const std::u16string zipPath = folders.ZipPath();
    // The zip is created holding only export.csv; the images are added afterwards by reopening it
    // in append mode.
    if (!CreateZipFile(zipPath, kExportCsvName, folders.CsvPath())) {
        return finish(ExportOutcome::Failed, "cannot put export.csv into a zip");
    }
    ExportProgress progress{report.rows, 0, 0, report.imagesFound};
    if (options.progress) {
        options.progress(progress);
    }
    if (!images.empty()) {
        std::unique_ptr<void, ZipCloser> zip(zipOpen64(ToFsPath(zipPath).c_str(), APPEND_STATUS_ADDINZIP));
        if (!zip) {
            return finish(ExportOutcome::Failed, "cannot open the zip for the images");
        }
        for (FaqCsvRow& image : images) {
            if (stopped()) {
                // Closes the archive before finish deletes its file.
                zip.reset();
                return finish(ExportOutcome::Stopped, {});
            }
            // A picture that cannot be read is left out; the row keeps its reference.
            if (image.addedRef != image.imageRef &&
                AddFileToZip(static_cast<zipFile>(zip.get()), std::u16string(kImagesEntry) + image.fileName,
                             image.cachePath)) {
                image.addedRef = image.imageRef;
                ++report.imagesAdded;
            }
            ++progress.imagesDone;
            progress.imagesAdded = report.imagesAdded;
            if (options.progress) {
                options.progress(progress);
            }
        }
        // Without its central directory the zip is unreadable.
        if (zipClose(static_cast<zipFile>(zip.release()), nullptr) != ZIP_OK) {
            return finish(ExportOutcome::Failed, "cannot close the zip");
        }
    }
    if (stopped()) {
        return finish(ExportOutcome::Stopped, {});
    }

    // Both write beside the target and rename into place, so a failure keeps an existing file.
    bool written = false;
    // Any target not ending in ".zip" is enciphered, whatever its extension.
    if (!IsPlainPackagePath(target)) {
        written = AesEncryptFile(zipPath, target);
    } else {
        std::error_code ec;
        const fs::path finalPath = ToFsPath(target);
        // For "out.zip" the copy goes to "out.zip.part" and is renamed only after the copy
        // succeeds, so a failed copy leaves an existing out.zip untouched.
        fs::path temp = finalPath;
        temp += ".part";
        written = fs::copy_file(ToFsPath(zipPath), temp, fs::copy_options::overwrite_existing, ec) && !ec;
        if (written) {
            fs::rename(temp, finalPath, ec);
            written = !ec;
        }
        if (!written) {
            fs::remove(temp, ec);
        }
    }
    if (!written) {
        return finish(ExportOutcome::Failed, "cannot write the package " + Utf16ToUtf8(target));
    }
    return finish(ExportOutcome::Done, {});
}

bool IsEncipheredPackagePath(std::u16string_view path) {
    return HasExtension(path, kPackageExtension);
}

bool IsPlainPackagePath(std::u16string_view path) {
    return HasExtension(path, u"zip");
}

std::u16string UnpackPackage(std::u16string_view path, const PackageFolders& folders,
                             const ZipExtractLimits& limits) {
    // Clears any earlier import's csv, zip and extracted images, so only this package's files are
    // read afterwards.
    CleanImportWorkFiles(folders);
    if (!CreateDirectories(folders.WorkImagesPath())) {
        return std::u16string(kPackageUnpackFailed);
    }
    std::string refusal;
    if (IsEncipheredPackagePath(path)) {
        const std::u16string zipPath = folders.ZipPath();
        // Nothing is written for an empty file, a size that is not whole blocks or a padding that
        // is not ours: a wrong key or a damaged file.
        if (!AesDecryptFile(path, zipPath) || !FileNotEmpty(zipPath)) {
            RemoveFile(zipPath);
            return std::u16string(kPackageDecipherFailed);
        }
        const bool extracted = ExtractZipFile(zipPath, folders.workFolder, limits, &refusal, IsPackageEntry);
        // The deciphered zip is temporary either way; only the extracted entries are needed
        // afterwards.
        RemoveFile(zipPath);
        if (!extracted) {
            return std::u16string(kPackageUnzipFailed);
        }
        return {};
    }
    // An empty archive is a valid zip, but no package; the parser says so.
    if (!ExtractZipFile(path, folders.workFolder, limits, &refusal, IsPackageEntry)) {
        return std::u16string(kPackageUnzipFailed);
    }
    return {};
}

// The lines of a file, each read whole only up to a bound, in pieces of a fixed size.
class PackageReader::Lines {
public:
    Lines(const std::u16string& path, size_t maxBytes)
        : m_file(std::fopen(ToFsPath(path).c_str(), "rb")), m_max(maxBytes) {}
    ~Lines() {
        if (m_file) {
            std::fclose(m_file);
        }
    }
    Lines(const Lines&) = delete;
    Lines& operator=(const Lines&) = delete;

    bool IsOpen() const { return m_file != nullptr; }
    bool Failed() const { return m_failed; }

    // The next line without its LF (and a CR before it); tooLong, and an empty line, when it held
    // more than the bound. False at the end of the file or on a read error.
    bool Next(std::string& line, bool& tooLong) {
        line.clear();
        tooLong = false;
        bool any = false;
        for (;;) {
            if (m_pos == m_end) {
                m_pos = 0;
                m_end = m_file ? std::fread(m_buffer.data(), 1, m_buffer.size(), m_file) : 0;
                if (m_end == 0) {
                    m_failed = m_file && std::ferror(m_file);
                    break;
                }
            }
            any = true;
            const char* start = m_buffer.data() + m_pos;
            const void* found = std::memchr(start, '\n', m_end - m_pos);
            const size_t take = found ? static_cast<size_t>(static_cast<const char*>(found) - start) : m_end - m_pos;
            if (!tooLong && line.size() + take > m_max) {
                tooLong = true;
                std::string().swap(line);
            }
            if (!tooLong) {
                line.append(start, take);
            }
            m_pos += take;
            if (found) {
                ++m_pos;
                break;
            }
        }
        // A file ending in LF gives no extra empty line: the next call reads nothing and returns
        // false, while a last line without LF is still returned.
        if (!any || m_failed) {
            return false;
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        return true;
    }

private:
    FILE* m_file;
    size_t m_max;
    std::vector<char> m_buffer = std::vector<char>(size_t{64} << 10);
    size_t m_pos = 0;
    size_t m_end = 0;
    bool m_failed = false;
};

namespace {

// Another program may have saved the CSV in the ANSI code page; judged line by line.
bool ToUtf8Line(std::string& line) {
    // A line that survives a UTF-8 round trip unchanged is kept; any other is converted from the
    // ANSI code page, and true reports that conversion.
    if (Utf16ToUtf8(Utf8ToUtf16(line)) == line) {
        return false;
    }
    line = Utf16ToUtf8(AnsiToUtf16(line));
    return true;
}

} // namespace

PackageReader::PackageReader(PackageFolders folders, size_t batchRows, size_t lineBytes, size_t batchBytes)
    : m_folders(std::move(folders)), m_batchRows(batchRows), m_lineBytes(lineBytes), m_batchBytes(batchBytes) {}

PackageReader::~PackageReader() = default;

std::u16string PackageReader::Open() {
    const std::u16string csvPath = m_folders.CsvPath();
    // A missing or empty export.csv means the archive was not one of our packages.
    if (!FileNotEmpty(csvPath)) {
        return m_error = kPackageNotOurFormat;
    }
    Lines lines(csvPath, m_lineBytes);
    if (!lines.IsOpen()) {
        Logger::GetInstance().Info("fail to load zip faq file " + Utf16ToUtf8(csvPath));
        return m_error = kPackageReadFailed;
    }
    Logger::GetInstance().Info("load zip faq file " + Utf16ToUtf8(csvPath));
    // The cache folder must exist before pictures are copied into it; a failure here shows up as
    // copy warnings below.
    CreateDirectories(m_folders.imagesFolder);

    std::set<std::u16string> metRefs;
    std::vector<std::string> fields;
    std::vector<std::string> pieces;
    std::string line;
    bool tooLong = false;
    while (lines.Next(line, tooLong)) {
        if (tooLong) {
            ++m_longLines;
            continue;
        }
        // ToUtf8Line comes first so that every line is converted even after one ANSI line has set
        // the flag.
        m_ansiLines = ToUtf8Line(line) || m_ansiLines;
        // Lines with fewer than five fields are skipped; the fifth field holds the image
        // references and the sixth, the colour, is optional.
        if (CsvSplitLine(fields, line) < 5) {
            continue;
        }
        ++m_rows;
        SplitString(fields[4], "|", pieces);
        for (const std::string& piece : pieces) {
            // The writer writes references in UTF-8; the cache name is the digest of their GBK
            // bytes, as every client computes it.
            const std::u16string ref = Utf8ToUtf16(piece);
            if (ref.empty() || metRefs.count(ref)) {
                continue;
            }
            const std::u16string name = MakeCacheFileName(ref);
            const std::u16string extracted = m_folders.WorkImagesPath() + name;
            // A reference is marked as met only once its extracted file is found, so later rows
            // naming it are checked again.
            if (name.empty() || !FileNotEmpty(extracted)) {
                continue; // the package brought no file for it
            }
            metRefs.insert(ref);
            const std::u16string cachePath = m_folders.imagesFolder + name;
            // On import fileName holds the path of the extracted file, not a bare name.
            m_images[ref] = {extracted, {}, cachePath, ref};
            // Same name, same reference: a cached copy with content is the same picture.
            if (!FileNotEmpty(cachePath)) {
                std::error_code ec;
                fs::copy_file(ToFsPath(extracted), ToFsPath(cachePath), fs::copy_options::overwrite_existing, ec);
                if (ec) {
                    Logger::GetInstance().Warn("import: cannot copy " + Utf16ToUtf8(extracted) + ": " + ec.message());
                }
            }
        }
    }
    Logger::GetInstance().Info(std::string("load zip faq file ") + (m_ansiLines ? "(ansi)" : "(utf-8)") +
                               Utf16ToUtf8(csvPath));
    if (m_longLines > 0) {
        Logger::GetInstance().Warn("import: " + std::to_string(m_longLines) + " lines longer than " +
                                   std::to_string(m_lineBytes) + " bytes skipped");
    }
    if (lines.Failed()) {
        RemoveFile(csvPath);
        return m_error = kPackageReadFailed;
    }
    // The first pass's reader closes when Open returns; this fresh reader starts the second pass
    // at the beginning of the file.
    m_lines = std::make_unique<Lines>(csvPath, m_lineBytes);
    return {};
}

bool PackageReader::NextBatch(std::string& batch) {
    batch.clear();
    // After the last batch, an error, or a failed Open, no further batch is made.
    if (m_done || !m_lines || !m_error.empty()) {
        return false;
    }
    batch = "[";
    size_t rows = 0;
    std::vector<std::string> fields;
    std::string line;
    bool tooLong = false;
    bool more = true;
    // Size is checked before each row is added, so a batch may pass batchBytes by up to one row.
    while (rows < m_batchRows && batch.size() < m_batchBytes) {
        more = m_lines->Next(line, tooLong);
        if (!more) {
            break;
        }
        if (tooLong) {
            continue;
        }
        // Its return is ignored: the ANSI count was taken in Open, and this call only converts the
        // line.
        ToUtf8Line(line);
        if (CsvSplitLine(fields, line) < 5) {
            continue;
        }
        const nlohmann::json object = {
            {"categoryName", fields[0]}, {"subCategoryName", fields[1]},
            {"question", fields[2]},     {"answer", fields[3]},
            {"img", fields[4]},          {"questionColor", fields.size() > 5 ? fields[5] : std::string()},
        };
        // A comma goes before every row but the first, making "[a,b,c]".
        if (rows++ > 0) {
            batch += ',';
        }
        batch += Compact(object);
    }
    batch += ']';
    // At end of file the CSV is deleted and m_done set; a batch holding rows is still returned,
    // and the next call returns false.
    if (!more) {
        const bool failed = m_lines->Failed();
        m_done = true;
        m_lines.reset();
        RemoveFile(m_folders.CsvPath());
        if (failed) {
            m_error = kPackageReadFailed;
            batch.clear();
            return false;
        }
    }
    if (rows == 0) {
        // Nothing usable at all is still sent once, as the service expects a batch.
        batch = m_batchesGiven == 0 ? std::string("null") : std::string();
        if (batch.empty()) {
            return false;
        }
    }
    ++m_batchesGiven;
    return true;
}

ParsedPackage ParsePackage(const PackageFolders& folders, size_t batchRows) {
    ParsedPackage parsed;
    PackageReader reader(folders, batchRows);
    parsed.error = reader.Open();
    if (parsed.error.empty()) {
        std::string batch;
        while (reader.NextBatch(batch)) {
            parsed.batches.push_back(std::move(batch));
        }
        parsed.error = reader.Error();
    }
    if (!parsed.error.empty()) {
        // On any error no partial batches are returned.
        parsed.batches.clear();
    }
    // Images and counts are handed over even when reading failed, for the caller's report.
    parsed.images = std::move(reader.Images());
    parsed.rows = reader.Rows();
    parsed.longLines = reader.LongLines();
    parsed.ansiLines = reader.AnsiLines();
    return parsed;
}

std::u16string JoinImageReferences(const std::map<std::u16string, FaqCsvRow>& images) {
    std::u16string joined;
    // The map is ordered by reference, so the joined list is sorted and has no duplicates.
    for (const auto& [ref, row] : images) {
        if (!joined.empty()) {
            joined += u',';
        }
        joined += ref;
    }
    return joined;
}
