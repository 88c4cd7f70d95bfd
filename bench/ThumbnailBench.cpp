// Thumbnails of 100 photos of 4000 x 3000, as the image download and the document rows make them.

#include "foundation/FileUtils.h"
#include "media/ImageUtils.h"
#include "platform/image/Image.h"
#include "tests/fixtures/ImageFixtures.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kPhotos = 100;
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

fixtures::TempFolder* g_folder = nullptr;
std::vector<std::u16string> g_photos;

// Smooth light and a little texture, different in every photo, so each compresses like a photo.
void WritePhoto(const fs::path& path, int seed) {
    Image photo;
    photo.Create(kWidth, kHeight);
    uint8_t* bits = photo.GetBits();
    uint32_t noise = static_cast<uint32_t>(seed) * 2654435761u + 1;
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = bits + static_cast<size_t>(y) * photo.GetStride();
        for (int x = 0; x < kWidth; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int grain = static_cast<int>(noise >> 28);
            row[x * 4] = static_cast<uint8_t>((x / 16 + seed * 7) % 200 + grain);
            row[x * 4 + 1] = static_cast<uint8_t>((y / 12 + seed * 13) % 200 + grain);
            row[x * 4 + 2] = static_cast<uint8_t>(((x + y) / 24) % 200 + grain);
            row[x * 4 + 3] = 0xFF;
        }
    }
    photo.SetJpegQuality(85.0f);
    photo.Save(path, ImageFormat::Jpeg);
}

double PeakRssMiB() {
    return static_cast<double>(fixtures::PeakRssKiB()) / 1024.0;
}

void BM_ThumbnailsOf100Photos(benchmark::State& state) {
    const double before = PeakRssMiB();
    int written = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const std::u16string& photo : g_photos) {
            std::u16string out;
            if (CompressThumbnailImage(photo, out) == kThumbnailWritten) {
                ++written;
                fs::remove(ToFsPath(out));
            }
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["photos"] = static_cast<double>(written) / static_cast<double>(state.iterations());
    state.counters["ms_per_photo"] = written > 0 ? seconds * 1000.0 / written : 0.0;
    state.counters["peak_rss_MiB"] = PeakRssMiB();
    state.counters["peak_rise_MiB"] = PeakRssMiB() - before;
}
BENCHMARK(BM_ThumbnailsOf100Photos)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The same photos' sizes, read from their headers.
void BM_ImageSizeOf100Photos(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::u16string& photo : g_photos) {
            benchmark::DoNotOptimize(GetImageSize(photo));
        }
    }
}
BENCHMARK(BM_ImageSizeOf100Photos)->Unit(benchmark::kMicrosecond);

// Sizes of small files whose headers announce huge pictures: a GIF of 16000 x 10000 and a
// progressive JPEG of 30000 x 5500, as a damaged or hostile download may be.
void BM_ImageSizeOfHugeHeaders(benchmark::State& state) {
    const fs::path gif = g_folder->Path() / "huge.gif";
    const fs::path jpeg = g_folder->Path() / "huge.jpg";
    fixtures::WriteGifHeaderOnly(gif, 16000, 10000);
    fixtures::SaveQuadrants(jpeg, 16, 16, ImageFormat::Jpeg, 90.0f, true);
    fixtures::SetJpegFrameSize(jpeg, 30000, 5500);
    const std::u16string paths[] = {FromFsPath(gif), FromFsPath(jpeg)};
    const double before = PeakRssMiB();
    for (auto _ : state) {
        for (const std::u16string& path : paths) {
            benchmark::DoNotOptimize(GetImageSize(path));
        }
    }
    state.counters["peak_rise_MiB"] = PeakRssMiB() - before;
}
BENCHMARK(BM_ImageSizeOfHugeHeaders)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    fixtures::TempFolder folder;
    g_folder = &folder;
    fs::create_directories(folder / "faqdata" / "temp");
    for (int i = 0; i < kPhotos; ++i) {
        g_photos.push_back(FromFsPath(folder / ("photo" + std::to_string(i) + ".jpg")));
    }
    // The photos are made in a child process, so that making them adds nothing to the peak measured here.
    const long made = fixtures::PeakRiseInChild([&] {
        for (int i = 0; i < kPhotos; ++i) {
            WritePhoto(ToFsPath(g_photos[i]), i);
        }
        return true;
    });
    if (made < 0) {
        return 1;
    }
    ::setenv("PARLAVOX_HOME", folder.Path().c_str(), 1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
