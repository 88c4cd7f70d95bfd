/*
 * Checks the image helpers against pictures built on the fly in the test folder. It covers
 * thumbnails that fit 128 pixels and keep their source format, the codes that refuse a file and
 * where each bound lies, upload recompression whose quality step is read back from the JPEG
 * tables, and sizes read from file headers. Most cases write a four-quadrant picture with
 * SaveQuadrants, pad it to an exact byte size with PadFileTo, and compare codes, output paths and
 * decoded pixels. Memory limits are measured in a child process with PeakRiseInChild, and
 * FileCount("temp") shows which work files a call leaves behind.
 */
#include "media/ImageUtils.h"

#include "foundation/FileUtils.h"
#include "foundation/TextUtils.h"
#include "platform/image/ImageHeader.h"
#include "tests/media/MediaTestSupport.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <set>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace fixtures;

namespace {

// Takes the format from the file's header bytes, not its extension. It returns Unknown when no
// header can be read, so a format check also fails on an unreadable file.
ImageFormat FormatOf(const fs::path& path) {
    const auto header = ReadImageHeader(path);
    return header ? header->format : ImageFormat::Unknown;
}

} // namespace

// ---- Thumbnail sizes -------------------------------------------------------------------------

struct SizeCase {
    // The name is also the file name, so its extension picks the loader. width and height describe
    // the source, and thumbWidth and thumbHeight the expected thumbnail.
    const char* name;
    int width, height;
    ImageFormat format;
    int thumbWidth, thumbHeight;
};

class ThumbnailSizes : public MediaTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ThumbnailSizes, FitsInto128InTheSourceFormat) {
    const SizeCase& c = GetParam();
    const fs::path source = SaveQuadrants(In(c.name), c.width, c.height, c.format);
    // Starts non-empty so the check proves that the call writes the path.
    std::u16string out = u"stale";
    ASSERT_EQ(CompressThumbnailImage(U(source), out), kThumbnailWritten);

    // The work file: "thumbnail_", the source's cache name with a token of this call, its extension.
    const std::u16string cacheName = MakeCacheFileName(U(source));
    // Only the first 32 characters of the cache name are used. The "-" separates them from the
    // per-call token, which keeps two calls on the same source apart.
    EXPECT_TRUE(out.starts_with(TempPath() + u"thumbnail_" + cacheName.substr(0, 32) + u"-")) << Utf16ToUtf8(out);
    EXPECT_EQ(GetFileExt(out), GetFileExt(U(source)));
    EXPECT_EQ(FormatOf(ToFsPath(out)), c.format);
    Image thumb;
    ASSERT_TRUE(thumb.Decode(ToFsPath(out)));
    EXPECT_EQ(thumb.GetWidth(), c.thumbWidth);
    EXPECT_EQ(thumb.GetHeight(), c.thumbHeight);
}

// The longer side becomes 128 and the shorter side scales by the same ratio, truncated. For
// example, 300 x 100 gives 100 * 128 / 300 = 42.7, so 42; 50 x 20 grows to 128 x 51; 130 x 128
// gives 126. A longer side already at 128, as in 127 x 128, is left as it is, and a small picture
// such as 64 x 64 is enlarged.
INSTANTIATE_TEST_SUITE_P(Cases, ThumbnailSizes,
                         ::testing::Values(SizeCase{"wide.png", 300, 100, ImageFormat::Png, 128, 42},
                                           SizeCase{"tall.png", 100, 300, ImageFormat::Png, 42, 128},
                                           SizeCase{"small.png", 64, 64, ImageFormat::Png, 128, 128},
                                           SizeCase{"enlarged.gif", 50, 20, ImageFormat::Gif, 128, 51},
                                           SizeCase{"near-square.jpg", 130, 128, ImageFormat::Jpeg, 128, 126},
                                           SizeCase{"near-square.bmp", 127, 128, ImageFormat::Bmp, 127, 128},
                                           SizeCase{"photo.jpeg", 4000, 3000, ImageFormat::Jpeg, 128, 96},
                                           SizeCase{"scan.jfif", 90, 60, ImageFormat::Jpeg, 128, 85},
                                           SizeCase{"UPPER.PNG", 200, 200, ImageFormat::Png, 128, 128},
                                           // The short side keeps one pixel instead of leaving the strip unscaled.
                                           SizeCase{"strip.png", 16380, 10, ImageFormat::Png, 128, 1}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // near-square.jpg becomes near_square_jpg; the extension keeps the
                             // two near-square cases apart.
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

// ---- Refusal codes ---------------------------------------------------------------------------

TEST_F(MediaTest, ThumbnailRefusalCodesAndTheirBoundaries) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        int code;
    };
    const auto png = [](int w, int h) {
        return [w, h](const fs::path& p) { SaveQuadrants(p, w, h, ImageFormat::Png); };
    };
    // Writes a small valid PNG and pads it to exactly size bytes, so only the file length decides
    // the limit cases.
    const auto paddedPng = [](uintmax_t size) {
        return [size](const fs::path& p) {
            SaveQuadrants(p, 40, 30, ImageFormat::Png);
            PadFileTo(p, size);
        };
    };
    // The extension decides first: a .txt file or a file with no extension is not an image, even
    // when it holds a PNG. A missing or zero-byte file counts as empty. 20,971,520 bytes (20 MiB)
    // is still allowed, and one byte more is refused. A side above 16380 or a header announcing
    // too large an area is refused as well.
    const std::vector<Case> cases = {
        {"notes.txt",
         [](const fs::path& p) {
             WriteBytes(p, {'h', 'i'});
         },
         kThumbnailNotImage},
        {"noext", png(10, 10), kThumbnailNotImage},
        {"missing.png", [](const fs::path&) {}, kThumbnailEmptyFile},
        {"empty.png", [](const fs::path& p) { WriteBytes(p, {}); }, kThumbnailEmptyFile},
        {"limit.png", paddedPng(20'971'520), kThumbnailWritten},
        {"over-limit.png", paddedPng(20'971'521), kThumbnailRefused},
        {"garbage.jpg", [](const fs::path& p) { WriteBytes(p, std::vector<uint8_t>(500, 0x33)); }, kThumbnailRefused},
        // Loaded as the format its extension names.
        {"png-named.jpg", png(20, 20), kThumbnailRefused},
        {"side-ok.png", png(16380, 10), kThumbnailWritten},
        {"side-over.png", png(16381, 10), kThumbnailRefused},
        {"area-over.png", [](const fs::path& p) { WritePngHeaderOnly(p, 16380, 16380); }, kThumbnailRefused},
        {"huge.png", [](const fs::path& p) { WritePngHeaderOnly(p, 100000, 100000); }, kThumbnailRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make(In(c.name));
        std::u16string out = u"stale";
        EXPECT_EQ(CompressThumbnailImage(U(In(c.name)), out), c.code);
        // The output path is cleared on every code except kThumbnailWritten, so a stale value
        // never survives a refusal.
        EXPECT_EQ(out.empty(), c.code != kThumbnailWritten);
    }
    // The 100000 x 100000 case leaves its reason in the log.
    EXPECT_NE(Log().find("cximage-last-error=image size 100000x100000 is out of bounds"), std::string::npos);
    // The area bound itself, on either side of it.
    EXPECT_TRUE(IsThumbnailSizeAllowed(16380, 10195));
    EXPECT_FALSE(IsThumbnailSizeAllowed(16380, 10196));
}

// A header alone announces the size, so the refusal must come before any pixels are allocated.
// 16000 x 16000 is 256,000,000 pixels, above the area bound, even though each side is below 16380.
TEST_F(MediaTest, HugePictureIsRefusedWithoutALargeAllocation) {
    WritePngHeaderOnly(In("huge.png"), 100000, 100000);
    WritePngHeaderOnly(In("big.png"), 16000, 16000); // 1 GB of pixels if it were decoded
    for (const char* name : {"huge.png", "big.png"}) {
        // The rise is measured in a child process, in KiB, and must stay under 32 MiB.
        const long rise = PeakRiseInChild([&] {
            std::u16string out;
            return CompressThumbnailImage(U(In(name)), out) == kThumbnailRefused;
        });
        EXPECT_GE(rise, 0) << name;
        EXPECT_LT(rise, 32 * 1024) << name << ": KiB";
    }
}

TEST_F(MediaTest, ThumbnailThatCannotBeWrittenGives40) {
    // The work folder lies below a plain file, so nothing can be written there.
    WriteBytes(Folder("blocker"), {'x'});
    // The data folder is a plain file: no work folder can exist below it.
    ::setenv("PARLAVOX_HOME", Folder("blocker").c_str(), 1);
    SaveQuadrants(In("a.png"), 30, 30, ImageFormat::Png);
    std::u16string out;
    EXPECT_EQ(CompressThumbnailImage(U(In("a.png")), out), kThumbnailNotWritten);
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(CreateThumbnailFile(U(In("a.png")), U(In("thumbnail_a.png"))));
    EXPECT_FALSE(fs::exists(In("thumbnail_a.png")));
}

// ---- GIF, orientation, work files --------------------------------------------------------------

TEST_F(MediaTest, GifThumbnailStaysGifWithItsColours) {
    // 200 x 100 scales to 128 x 64, so the centre of each quadrant still lies well inside it after
    // scaling.
    Image gif = Quadrants(200, 100);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            // Alpha 0 in the top-left 10 x 10 block. After scaling, that block covers about the
            // top-left 6 x 6 pixels, so (1, 1) falls inside it.
            gif.SetPixel(x, y, 0x00000000); // a transparent corner
        }
    }
    ASSERT_TRUE(gif.Save(In("anim.gif"), ImageFormat::Gif));
    std::u16string out;
    ASSERT_EQ(CompressThumbnailImage(U(In("anim.gif")), out), kThumbnailWritten);
    EXPECT_EQ(FormatOf(ToFsPath(out)), ImageFormat::Gif);
    Image thumb;
    ASSERT_TRUE(thumb.Load(ToFsPath(out), ImageFormat::Gif));
    ASSERT_EQ(thumb.GetWidth(), 128);
    ASSERT_EQ(thumb.GetHeight(), 64);
    EXPECT_EQ(thumb.GetPixel(1, 1) >> 24, 0u);
    EXPECT_EQ(thumb.GetPixel(30, 10), kRed);
    EXPECT_EQ(thumb.GetPixel(100, 10), kGreen);
    EXPECT_EQ(thumb.GetPixel(30, 50), kBlue);
    EXPECT_EQ(thumb.GetPixel(100, 50), kWhite);
}

TEST_F(MediaTest, ExifOrientationIsAppliedAndUploadsCarryNoTag) {
    // Stored lying on its side (300 x 100); orientation 6 stands it up as 100 x 300.
    const fs::path photo = SaveQuadrants(In("photo.jpg"), 300, 100, ImageFormat::Jpeg, 100.0f);
    InsertExifOrientation(photo, 6);
    // 600,000 bytes is above the 512,000 at which upload recompression starts, so a new JPEG is
    // written instead of the source going up unchanged.
    PadFileTo(photo, 600'000); // large enough to be recompressed for upload

    std::u16string thumbPath;
    ASSERT_EQ(CompressThumbnailImage(U(photo), thumbPath), kThumbnailWritten);
    std::u16string uploadPath;
    ASSERT_EQ(CompressUploadImage(U(photo), uploadPath), 1);
    ASSERT_FALSE(uploadPath.empty());
    EXPECT_FALSE(HasExifSegment(ToFsPath(uploadPath)));

    for (const std::u16string& path : {thumbPath, uploadPath}) {
        Image image;
        ASSERT_TRUE(image.Decode(ToFsPath(path)));
        EXPECT_EQ(image.GetExifOrientation(), 1);
        // Upright means the height is three times the width. The 3-pixel slack covers truncation:
        // a 42 x 128 thumbnail gives 126 against 128.
        EXPECT_NEAR(image.GetWidth() * 3, image.GetHeight(), 3);
        // Upright: blue at the top left, red at the top right, white and green below.
        const int w = image.GetWidth();
        const int h = image.GetHeight();
        // The samples lie well inside each quadrant, away from the edges that JPEG blurs. Pixels
        // are 0xAARRGGBB, so & 0xFF is blue, >> 8 green and >> 16 red. Orientation 6 moves the
        // stored bottom-left (blue) to the top-left, the stored top-left (red) to the top-right
        // and the stored top-right (green) to the bottom-right.
        const uint32_t topLeft = image.GetPixel(w / 4, h / 8);
        const uint32_t topRight = image.GetPixel(w * 3 / 4, h / 8);
        const uint32_t bottomRight = image.GetPixel(w * 3 / 4, h * 7 / 8);
        EXPECT_GT(topLeft & 0xFF, 200u);
        EXPECT_GT((topRight >> 16) & 0xFF, 200u);
        EXPECT_LT(topRight & 0xFF, 60u);
        EXPECT_GT((bottomRight >> 8) & 0xFF, 200u);
        EXPECT_LT((bottomRight >> 16) & 0xFF, 60u);
    }
}

TEST_F(MediaTest, WorkFilesAreUniquePerCallEvenOnManyThreads) {
    const fs::path source = SaveQuadrants(In("shared.png"), 400, 300, ImageFormat::Png);
    constexpr int kThreads = 8;
    std::vector<std::u16string> outs(kThreads);
    std::vector<int> codes(kThreads);
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&, i] { codes[i] = CompressThumbnailImage(U(source), outs[i]); });
        }
    }
    std::set<std::u16string> distinct(outs.begin(), outs.end());
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads));
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(codes[i], kThumbnailWritten);
        Image thumb;
        EXPECT_TRUE(thumb.Load(ToFsPath(outs[i]), ImageFormat::Png));
        EXPECT_EQ(thumb.GetWidth(), 128);
    }
    // Each call leaves its thumbnail in the temp folder for the caller, so eight calls leave eight
    // files.
    EXPECT_EQ(FileCount("temp"), static_cast<size_t>(kThreads));
}

// ---- Kept thumbnails ---------------------------------------------------------------------------

TEST_F(MediaTest, ExistingThumbnailIsLeftUntouchedAndAnEmptyOneIsRebuilt) {
    const fs::path source = SaveQuadrants(In("pic.png"), 300, 100, ImageFormat::Png);
    // This is the path CreateImageThumbnail uses for pic.png. Four bytes of text make it non-empty
    // without being an image.
    const fs::path thumb = In("thumbnail_pic.png");
    WriteBytes(thumb, {'k', 'e', 'p', 't'});
    const auto stamp = fs::last_write_time(thumb);
    EXPECT_TRUE(CreateImageThumbnail(U(source)));
    EXPECT_EQ(ReadBytes(thumb), (std::vector<uint8_t>{'k', 'e', 'p', 't'}));
    EXPECT_EQ(fs::last_write_time(thumb), stamp);
    // Even when the source is gone: an existing thumbnail is never rebuilt.
    EXPECT_TRUE(CreateThumbnailFile(U(In("gone.png")), U(thumb)));

    // A zero-byte thumbnail counts as missing and is rebuilt: 300 x 100 gives 128 x 42.
    WriteBytes(thumb, {});
    EXPECT_TRUE(CreateImageThumbnail(U(source)));
    Image rebuilt;
    ASSERT_TRUE(rebuilt.Load(thumb, ImageFormat::Png));
    EXPECT_EQ(rebuilt.GetWidth(), 128);
    EXPECT_EQ(rebuilt.GetHeight(), 42);
    // The work file moved into place; none is left behind.
    EXPECT_EQ(FileCount("temp"), 0u);

    // With no source and no thumbnail, there is nothing to keep and nothing to build.
    EXPECT_FALSE(CreateThumbnailFile(U(In("gone.png")), U(In("thumbnail_gone.png"))));
    EXPECT_FALSE(fs::exists(In("thumbnail_gone.png")));
    // A thumbnail's own thumbnail path is itself: nothing is overwritten.
    EXPECT_TRUE(CreateImageThumbnail(U(thumb)));
}

TEST_F(MediaTest, FailedMoveIntoPlaceIsAFailure) {
    const fs::path source = SaveQuadrants(In("pic.png"), 60, 60, ImageFormat::Png);
    // The destination's folder does not exist, so the finished work file cannot be moved there.
    EXPECT_FALSE(CreateThumbnailFile(U(source), U(In("no-folder") / "thumbnail_pic.png")));
    // The work file is removed when the move fails, so a failure leaves nothing in temp.
    EXPECT_EQ(FileCount("temp"), 0u);
}

// ---- Upload recompression ----------------------------------------------------------------------

TEST_F(MediaTest, UploadQualityStepsShowInTheQuantisationTables) {
    struct Case {
        const char* name;
        ImageFormat format;
        uintmax_t size; // 0: as written
        int result;
        int quality; // of the recompressed file; 0: the source goes up unchanged
    };
    // The quality step follows the source size. Below 512,000 bytes a JPEG goes up unchanged. From
    // 512,000 to 1,048,575 bytes it is recompressed at 90, from 1,048,576 (1 MiB) to 10,485,759 at
    // 70, and from 10,485,760 (10 MiB) at 50. A PNG of 700,000 bytes falls in the 90 step.
    const Case cases[] = {
        {"a.jpg", ImageFormat::Jpeg, 511'999, 1, 0},
        {"b.jpg", ImageFormat::Jpeg, 512'000, 1, 90},
        {"c.jpeg", ImageFormat::Jpeg, 1'048'575, 1, 90},
        {"d.jfif", ImageFormat::Jpeg, 1'048'576, 1, 70},
        {"e.jpg", ImageFormat::Jpeg, 10'485'759, 1, 70},
        {"f.jpg", ImageFormat::Jpeg, 10'485'760, 1, 50},
        {"g.png", ImageFormat::Png, 700'000, 1, 90},
        // A BMP is always recompressed, and the JPEG stands even when it is larger.
        {"h.bmp", ImageFormat::Bmp, 0, 1, 90},
        // A GIF never is: small ones go up unchanged, large ones fail to the caller's upload.
        {"i.gif", ImageFormat::Gif, 511'999, 1, 0},
        {"j.gif", ImageFormat::Gif, 512'000, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pictures are tiny so that PadFileTo alone sets their size. The unpadded 5 x 4 BMP
        // stays smaller than the JPEG made from it, which the last check in the loop relies on.
        const fs::path source = SaveQuadrants(In(c.name), c.format == ImageFormat::Bmp ? 5 : 64, 4, c.format);
        if (c.size != 0) {
            PadFileTo(source, c.size);
        }
        std::u16string out = u"stale";
        EXPECT_EQ(CompressUploadImage(U(source), out), c.result);
        if (c.quality == 0) {
            // An unchanged upload reports success with an empty output path.
            EXPECT_TRUE(out.empty());
            continue;
        }
        ASSERT_FALSE(out.empty());
        // The upload work file is named from the source's Md5Name, a per-call token and a .jpg
        // extension, whatever the source's extension was.
        EXPECT_TRUE(out.starts_with(TempPath() + Md5Name(U(source)) + u"-")) << Utf16ToUtf8(out);
        EXPECT_TRUE(out.ends_with(u".jpg"));
        EXPECT_EQ(FormatOf(ToFsPath(out)), ImageFormat::Jpeg);
        // The quality is read back from the quantisation tables, so the step taken shows in the
        // file itself.
        EXPECT_EQ(EstimateJpegQuality(ToFsPath(out)), c.quality);
        if (c.format == ImageFormat::Bmp) {
            EXPECT_GT(GetFileSize64(out), GetFileSize64(U(source)));
        }
    }
    // Each failure returns -1 and empties the output path: a missing file, a large non-image, and
    // a large JPEG whose bytes are no picture.
    std::u16string out = u"stale";
    EXPECT_EQ(CompressUploadImage(U(In("missing.jpg")), out), -1);
    EXPECT_TRUE(out.empty());
    WriteBytes(In("notes.txt"), std::vector<uint8_t>(600'000, 'x'));
    EXPECT_EQ(CompressUploadImage(U(In("notes.txt")), out), -1);
    WriteBytes(In("broken.jpg"), std::vector<uint8_t>(600'000, 0x11));
    EXPECT_EQ(CompressUploadImage(U(In("broken.jpg")), out), -1);
    EXPECT_NE(Log().find("fail to compress upload-image because image is invalid"), std::string::npos);
}

TEST_F(MediaTest, RecompressedUploadLargerThanItsSourceIsDropped) {
    // Noise compresses badly: at quality 90 the JPEG outgrows a PNG source of 512,000 bytes.
    Image noise;
    ASSERT_TRUE(noise.Create(1500, 1500));
    uint32_t seed = 12345;
    for (int y = 0; y < 1500; ++y) {
        for (int x = 0; x < 1500; ++x) {
            // One linear congruential step per pixel. The upper 24 bits of the seed become RGB
            // under a fixed opaque alpha, so every run gets the same noise.
            seed = seed * 1664525u + 1013904223u;
            noise.SetPixel(x, y, 0xFF000000u | (seed >> 8));
        }
    }
    // Saving at a low quality keeps the source small for its content, so recompressing it at the
    // step its size selects makes it larger.
    noise.SetJpegQuality(30.0f);
    ASSERT_TRUE(noise.Save(In("noise.jpg"), ImageFormat::Jpeg));
    ASSERT_GE(GetFileSize64(U(In("noise.jpg"))), 512'000);
    std::u16string out;
    EXPECT_EQ(CompressUploadImage(U(In("noise.jpg")), out), -1);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(FileCount("temp"), 0u);
    EXPECT_NE(Log().find("compress image is larger than original image "), std::string::npos);
}

// ---- Image size --------------------------------------------------------------------------------

TEST_F(MediaTest, ImageSizeFromTheHeaderOfEveryFormat) {
    SaveQuadrants(In("base.jpg"), 640, 480, ImageFormat::Jpeg);
    SaveQuadrants(In("prog.jpg"), 640, 480, ImageFormat::Jpeg, 90.0f, true);
    SaveQuadrants(In("exif.jpeg"), 320, 200, ImageFormat::Jpeg);
    InsertExifOrientation(In("exif.jpeg"), 6); // the stored size, not the upright one
    SaveQuadrants(In("a.png"), 300, 100, ImageFormat::Png);
    SaveQuadrants(In("a.jfif"), 33, 44, ImageFormat::Jpeg);
    SaveQuadrants(In("a.bmp"), 21, 12, ImageFormat::Bmp);
    SaveQuadrants(In("a.gif"), 17, 9, ImageFormat::Gif);
    // These names do not match the content: picture has no extension and png-named.jpg holds a
    // PNG, yet both sizes come from their real headers.
    SaveQuadrants(In("picture"), 50, 40, ImageFormat::Png);
    SaveQuadrants(In("png-named.jpg"), 30, 20, ImageFormat::Png);
    WritePngHeaderOnly(In("huge.png"), 100000, 100000);
    WriteBytes(In("cut.png"), {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0});
    WriteBytes(In("bad.jpg"), {0x12, 0x34, 0x56});

    struct Case {
        const char* name;
        ImageSize size;
    };
    const Case cases[] = {
        {"base.jpg", {640, 480}},    {"prog.jpg", {640, 480}},
        {"exif.jpeg", {320, 200}},   {"a.png", {300, 100}},
        {"a.jfif", {33, 44}},        {"a.bmp", {21, 12}},
        {"a.gif", {17, 9}},          {"picture", {50, 40}},
        {"png-named.jpg", {30, 20}}, {"huge.png", {100000, 100000}},
        {"cut.png", {-1, -1}},       {"bad.jpg", {-1, -1}},
        {"missing.png", {-1, -1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetImageSize(U(In(c.name))), c.size) << c.name;
    }
    const std::string log = Log();
    // prog.jpg's first attempt logs a failure line, yet its expected size is still returned.
    EXPECT_NE(log.find("JPEG没有SOF段，无法获取图片大小 " + In("prog.jpg").string()), std::string::npos);
    EXPECT_NE(log.find("JPEG文件头标识错误 " + In("bad.jpg").string()), std::string::npos);
    EXPECT_NE(log.find("非JPG、PNG文件打开失败 " + In("cut.png").string()), std::string::npos);
}

TEST_F(MediaTest, ImageSizeOfCraftedFilesComesFromTheHeaderWithoutDecoding) {
    // Small, whole files whose headers announce pictures of hundreds of megabytes.
    SaveQuadrants(In("prog-bomb.jpg"), 16, 16, ImageFormat::Jpeg, 90.0f, true);
    // Each crafted file stays under 1024 bytes while its header claims a picture of up to 30000 x
    // 5500. The size must come from the header, and reading it must not allocate for the pixels.
    ASSERT_TRUE(SetJpegFrameSize(In("prog-bomb.jpg"), 30000, 5500));
    // A copy with no extension, so the format must be found from the content.
    fs::copy_file(In("prog-bomb.jpg"), In("prog-bomb"));
    SaveQuadrants(In("base-bomb.jpeg"), 16, 16, ImageFormat::Jpeg);
    ASSERT_TRUE(SetJpegFrameSize(In("base-bomb.jpeg"), 30000, 5500));
    WriteGifHeaderOnly(In("bomb.gif"), 16000, 10000);
    WritePngHeaderOnly(In("bomb.png"), 30000, 5500);
    // A negative BMP height marks a top-down bitmap; its size is reported as 16000 x 10000.
    WriteBmpHeaderOnly(In("bomb.bmp"), 16000, -10000);
    // A GIF without a screen size is as large as its first frame.
    WriteGifHeaderOnly(In("screenless.gif"), 0, 0, 12000, 9000);
    // Sides below 1.
    WriteGifHeaderOnly(In("zero.gif"), 0, 0, 0, 0);
    // A zero height in both the screen and the first frame leaves no usable side.
    WriteGifHeaderOnly(In("flat.gif"), 16000, 0, 16000, 0);
    SaveQuadrants(In("zero.jpg"), 16, 16, ImageFormat::Jpeg, 90.0f, true);
    ASSERT_TRUE(SetJpegFrameSize(In("zero.jpg"), 30000, 0));
    WritePngHeaderOnly(In("zero.png"), 0, 5500);
    WriteBmpHeaderOnly(In("zero.bmp"), 0, 10000);
    // 0x80000000 is 2,147,483,648, one above the largest int, so this width cannot be reported.
    WritePngHeaderOnly(In("too-wide.png"), 0x80000000u, 10);
    // Headers cut short.
    const auto cut = [&](const char* from, const char* to, size_t size) {
        std::vector<uint8_t> bytes = ReadBytes(In(from));
        bytes.resize(size);
        WriteBytes(In(to), bytes);
    };
    cut("bomb.gif", "cut.gif", 11);
    cut("screenless.gif", "cut-screenless.gif", 22);
    cut("bomb.bmp", "cut.bmp", 20);
    cut("bomb.png", "cut.png", 20);
    const std::vector<uint8_t> progressive = ReadBytes(In("prog-bomb.jpg"));
    const uint8_t frame[] = {0xFF, 0xC2};
    const auto at = std::search(progressive.begin(), progressive.end(), std::begin(frame), std::end(frame));
    ASSERT_NE(at, progressive.end());
    // The cut keeps the marker, the two length bytes, the precision byte and only one byte of the
    // height, so the frame size is incomplete.
    cut("prog-bomb.jpg", "cut.jpg", static_cast<size_t>(at - progressive.begin()) + 6);

    struct Case {
        const char* name;
        ImageSize size;
    };
    const Case cases[] = {
        {"prog-bomb.jpg", {30000, 5500}},
        {"prog-bomb", {30000, 5500}},
        {"base-bomb.jpeg", {30000, 5500}},
        {"bomb.gif", {16000, 10000}},
        {"bomb.png", {30000, 5500}},
        {"bomb.bmp", {16000, 10000}},
        {"screenless.gif", {12000, 9000}},
        {"zero.gif", {-1, -1}},
        {"flat.gif", {-1, -1}},
        {"zero.jpg", {-1, -1}},
        {"zero.png", {-1, -1}},
        {"zero.bmp", {-1, -1}},
        {"too-wide.png", {-1, -1}},
        {"cut.gif", {-1, -1}},
        {"cut-screenless.gif", {-1, -1}},
        {"cut.bmp", {-1, -1}},
        {"cut.png", {-1, -1}},
        {"cut.jpg", {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Confirms that each file really is small, so any large allocation could only come from
        // trusting its header.
        EXPECT_LT(fs::file_size(In(c.name)), 1024u);
        EXPECT_EQ(GetImageSize(U(In(c.name))), c.size);
        // In a child process, so that the peak of one case never hides the next.
        const long rise = PeakRiseInChild([&] {
            GetImageSize(U(In(c.name)));
            return true;
        });
        EXPECT_GE(rise, 0);
        EXPECT_LT(rise, 32 * 1024) << "KiB";
    }
}
