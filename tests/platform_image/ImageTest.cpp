/*
 * Tests the image layer. It covers encode and decode round trips in PNG, BMP, GIF and JPEG, sizes
 * read from headers alone, EXIF orientation, nearest-pixel resampling, limits that refuse sizes
 * before allocating, damaged files, BMP variants, GIF palettes, JPEG quality estimates, whole-file
 * saving and one-pass fitted loading. Most tests save a quadrant picture (red, green over blue,
 * white) into a TempFolder, doctor or decode it, and compare corner colours. Colours are packed
 * ARGB in a uint32_t, with alpha in the top byte. Lossy results are compared channel by channel
 * within a tolerance.
 */
#include "platform/image/Image.h"
#include "platform/image/ImageHeader.h"
#include "tests/fixtures/ImageFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace fs = std::filesystem;
using namespace fixtures;

namespace {

// Returns the byte at shift: 0 for blue, 8 for green, 16 for red, 24 for alpha.
int Channel(uint32_t argb, int shift) {
    return static_cast<int>((argb >> shift) & 0xFF);
}

// Colours after a lossy round trip: every channel within the tolerance.
::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance) {
    // All four channels, alpha included, must be within tolerance. The first channel out of range
    // fails, with both colours shown in hex.
    for (int shift : {0, 8, 16, 24}) {
        if (std::abs(Channel(actual, shift) - Channel(expected, shift)) > tolerance) {
            return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not near 0x" << expected;
        }
    }
    return ::testing::AssertionSuccess();
}

struct Corners {
    uint32_t topLeft, topRight, bottomLeft, bottomRight;
};

// Colours a few pixels inside each corner, away from the quadrant borders.
Corners CornersOf(const Image& image) {
    // Samples 2 px in from each edge; the last index is size - 1, so size - 3 is 2 px in. This
    // keeps the samples off the blurred borders. For 37 x 23 the samples fall at x 2 and 34 and at
    // y 2 and 20.
    const int r = image.GetWidth() - 3;
    const int b = image.GetHeight() - 3;
    return {image.GetPixel(2, 2), image.GetPixel(r, 2), image.GetPixel(2, b), image.GetPixel(r, b)};
}

void ExpectCorners(const Image& image, const Corners& expected, int tolerance) {
    const Corners got = CornersOf(image);
    EXPECT_TRUE(Near(got.topLeft, expected.topLeft, tolerance)) << "top left";
    EXPECT_TRUE(Near(got.topRight, expected.topRight, tolerance)) << "top right";
    EXPECT_TRUE(Near(got.bottomLeft, expected.bottomLeft, tolerance)) << "bottom left";
    EXPECT_TRUE(Near(got.bottomRight, expected.bottomRight, tolerance)) << "bottom right";
}

// The quadrant colours as stored, with no orientation applied.
const Corners kUpright{kRed, kGreen, kBlue, kWhite};

} // namespace

// The file name, the format expected back, and the per-channel tolerance: 0 for the lossless
// formats and 12 for JPEG.
struct RoundTripCase {
    const char* name;
    ImageFormat format;
    int tolerance;
};

class ImageRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(ImageRoundTrip, SavedPictureDecodesWithItsSizeFormatAndColours) {
    TempFolder temp;
    const fs::path path = temp / GetParam().name;
    // Quality 100 keeps the JPEG error within that case's tolerance of 12.
    SaveQuadrants(path, 37, 23, GetParam().format, 100.0f);

    Image image;
    ASSERT_TRUE(image.Decode(path)) << image.GetLastError();
    EXPECT_EQ(image.GetWidth(), 37);
    EXPECT_EQ(image.GetHeight(), 23);
    EXPECT_EQ(image.GetSourceFormat(), GetParam().format);
    ExpectCorners(image, kUpright, GetParam().tolerance);
    // Save leaves only the picture behind, no work file.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path()), fs::directory_iterator()), 1);
}

// Each test name ends with the file name after "a.", such as png or jpg.
INSTANTIATE_TEST_SUITE_P(Formats, ImageRoundTrip,
                         ::testing::Values(RoundTripCase{"a.png", ImageFormat::Png, 0},
                                           RoundTripCase{"a.bmp", ImageFormat::Bmp, 0},
                                           RoundTripCase{"a.gif", ImageFormat::Gif, 0},
                                           RoundTripCase{"a.jpg", ImageFormat::Jpeg, 12}),
                         [](const auto& info) { return std::string(info.param.name).substr(2); });

TEST(ImageHeader, SizesComeFromTheHeaderOfEveryFormat) {
    TempFolder temp;
    struct Case {
        const char* name;
        ImageFormat format;
        bool progressive;
    };
    for (const Case c : {Case{"base.jpg", ImageFormat::Jpeg, false}, Case{"prog.jpg", ImageFormat::Jpeg, true},
                         Case{"a.png", ImageFormat::Png, false}, Case{"a.gif", ImageFormat::Gif, false},
                         Case{"a.bmp", ImageFormat::Bmp, false}}) {
        // Writes 640 x 480 at quality 90; the progressive flag matters for JPEG only.
        const fs::path path = SaveQuadrants(temp / c.name, 640, 480, c.format, 90.0f, c.progressive);
        if (c.format == ImageFormat::Jpeg) {
            InsertExifOrientation(path, 6); // a segment before the frame header is walked over
        }
        // The result is empty when no header is recognised, as the junk and missing-file checks at
        // the end show.
        const auto header = ReadImageHeader(path);
        ASSERT_TRUE(header) << c.name;
        EXPECT_EQ(header->format, c.format) << c.name;
        EXPECT_EQ(header->width, 640) << c.name;
        EXPECT_EQ(header->height, 480) << c.name;
        EXPECT_EQ(header->progressive, c.progressive) << c.name;
    }
    // A GIF without a screen size: its first frame's size, behind the records before the frame,
    // is the size the decoder gives.
    std::vector<uint8_t> gif = ReadBytes(SaveQuadrants(temp / "screen.gif", 17, 9, ImageFormat::Gif));
    // Bytes 6 to 9 of a GIF hold the logical screen width and height as two little-endian 16-bit
    // values. Zeroing them forces the size to come from the first image descriptor.
    std::fill(gif.begin() + 6, gif.begin() + 10, uint8_t{0});
    WriteBytes(temp / "screenless.gif", gif);
    const auto screenless = ReadImageHeader(temp / "screenless.gif");
    ASSERT_TRUE(screenless);
    EXPECT_EQ(screenless->width, 17);
    EXPECT_EQ(screenless->height, 9);
    Image decoded;
    ASSERT_TRUE(decoded.Decode(temp / "screenless.gif")) << decoded.GetLastError();
    EXPECT_EQ(decoded.GetWidth(), 17);
    EXPECT_EQ(decoded.GetHeight(), 9);
    // Twelve ASCII bytes match no format signature, so the header read fails. A missing file fails
    // the same way.
    WriteBytes(temp / "junk.bin", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    EXPECT_FALSE(ReadImageHeader(temp / "junk.bin"));
    EXPECT_FALSE(ReadImageHeader(temp / "missing.png"));
}

TEST(ImageExif, EveryOrientationIsTurnedUpright) {
    // Stored corners red, green / blue, white; what each orientation shows at the four corners.
    struct Case {
        int orientation;
        bool swapsSides;
        Corners shown;
    };
    // Orientations 5 to 8 swap the sides, so the 40 x 20 picture comes out 20 x 40. Take 6, a
    // quarter turn clockwise: blue moves from bottom left to top left, red to top right, white to
    // bottom left and green to bottom right.
    const Case cases[] = {
        {1, false, {kRed, kGreen, kBlue, kWhite}}, {2, false, {kGreen, kRed, kWhite, kBlue}},
        {3, false, {kWhite, kBlue, kGreen, kRed}}, {4, false, {kBlue, kWhite, kRed, kGreen}},
        {5, true, {kRed, kBlue, kGreen, kWhite}},  {6, true, {kBlue, kRed, kWhite, kGreen}},
        {7, true, {kWhite, kGreen, kBlue, kRed}},  {8, true, {kGreen, kWhite, kRed, kBlue}},
    };
    TempFolder temp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        // Each case rewrites photo.jpg and inserts its own orientation value into it.
        const fs::path path = SaveQuadrants(temp / "photo.jpg", 40, 20, ImageFormat::Jpeg, 100.0f);
        InsertExifOrientation(path, c.orientation);
        Image image;
        ASSERT_TRUE(image.Decode(path)) << image.GetLastError();
        EXPECT_EQ(image.GetExifOrientation(), c.orientation);
        // RotateExif turns the pixels and resets the orientation to 1.
        image.RotateExif();
        EXPECT_EQ(image.GetExifOrientation(), 1);
        EXPECT_EQ(image.GetWidth(), c.swapsSides ? 20 : 40);
        EXPECT_EQ(image.GetHeight(), c.swapsSides ? 40 : 20);
        // A tolerance of 12 absorbs the JPEG error at quality 100.
        ExpectCorners(image, c.shown, 12);
    }
}

TEST(ImageResample, NearestPixelKeepsSourceColoursAndZeroKeepsTheSize) {
    Image image;
    ASSERT_TRUE(image.Create(4, 2));
    // Blue values 1 to 8 make each source pixel identifiable. Index i sits at (i % 4, i / 4).
    const uint32_t colours[8] = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004,
                                 0xFF000005, 0xFF000006, 0xFF000007, 0xFF000008};
    for (int i = 0; i < 8; ++i) {
        image.SetPixel(i % 4, i / 4, colours[i]);
    }
    Image same = image;
    // A zero dimension keeps the whole size: Resample(0, 5) on 4 x 2 leaves 4 x 2 and still
    // reports success.
    EXPECT_TRUE(same.Resample(0, 5));
    EXPECT_EQ(same.GetWidth(), 4);
    EXPECT_EQ(same.GetHeight(), 2);

    ASSERT_TRUE(image.Resample(2, 1));
    // Centres of the new pixels fall on source pixels (1, 1) and (3, 1): copied, not blended.
    EXPECT_EQ(image.GetPixel(0, 0), colours[5]);
    EXPECT_EQ(image.GetPixel(1, 0), colours[7]);
    // Enlarging the 2 x 1 result to 8 x 4 repeats its pixels, so the corners still hold colours[5]
    // and colours[7].
    ASSERT_TRUE(image.Resample(8, 4));
    EXPECT_EQ(image.GetPixel(0, 0), colours[5]);
    EXPECT_EQ(image.GetPixel(7, 3), colours[7]);
}

TEST(ImageLimits, HugeSizesAreRefusedFromTheHeaderWithoutAllocating) {
    TempFolder temp;
    WritePngHeaderOnly(temp / "huge.png", 100000, 100000);
    WritePngHeaderOnly(temp / "wide.png", 20000, 20000);
    WriteJpegHeaderOnly(temp / "huge.jpg", 60000, 60000);
    WriteGifHeaderOnly(temp / "huge.gif", 65535, 65535);
    // A negative BMP height stores rows top first; the size 30000 x 30000 must still be refused.
    WriteBmpHeaderOnly(temp / "huge.bmp", 30000, -30000);
    // At most 16380 pixels on a side and 167,000,000 in total. wide.png passes the total at 400
    // million? No: 20000 × 20000 = 400,000,000 exceeds it, and 20000 exceeds the side limit too.
    const ImageLimits thumbnailBounds{16380, 167'000'000};
    for (const char* name : {"huge.png", "wide.png", "huge.jpg", "huge.gif", "huge.bmp"}) {
        SCOPED_TRACE(name);
        Image image;
        EXPECT_FALSE(image.Decode(temp / name, thumbnailBounds));
        EXPECT_NE(image.GetLastError().find("out of bounds"), std::string::npos) << image.GetLastError();
        EXPECT_FALSE(image.IsValid());
        // 20000 x 20000 alone would take 1.6 GB; the refusal takes next to nothing.
        const long rise = PeakRiseInChild([&] {
            Image child;
            return !child.Decode(temp / name, thumbnailBounds);
        });
        EXPECT_GE(rise, 0);
        EXPECT_LT(rise, 32 * 1024) << "KiB";
    }
    // The bound itself: width <= maxPixels / height.
    EXPECT_TRUE(thumbnailBounds.Allows(16380, 10195));
    EXPECT_FALSE(thumbnailBounds.Allows(16380, 10196));
    EXPECT_FALSE(thumbnailBounds.Allows(16381, 10));
    // A zero side is refused, not treated as fitting.
    EXPECT_FALSE(thumbnailBounds.Allows(0, 10));
}

TEST(ImageDamage, TruncatedAndCorruptedFilesFailOrDecodeWithoutHarm) {
    TempFolder temp;
    for (const auto& [name, format] : {std::pair{"a.png", ImageFormat::Png}, std::pair{"a.jpg", ImageFormat::Jpeg},
                                       std::pair{"a.gif", ImageFormat::Gif}, std::pair{"a.bmp", ImageFormat::Bmp}}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> good = ReadBytes(SaveQuadrants(temp / name, 64, 48, format));
        const fs::path damaged = temp / (std::string("damaged-") + name);
        // Cuts range from 3 bytes up to one byte short of the whole file.
        for (size_t cut : {size_t{3}, size_t{9}, size_t{20}, size_t{30}, good.size() / 2, good.size() - 1}) {
            WriteBytes(damaged, std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut)));
            Image image;
            // A cut file may still decode. Only a failure is checked, and it must come with an
            // error message.
            if (!image.Decode(damaged)) {
                EXPECT_FALSE(image.GetLastError().empty());
            }
        }
        // The fixed seed makes the 40 rounds of six byte flips the same for each run of one C
        // library. XOR with 1 to 255 always changes the byte it hits.
        std::srand(7);
        for (int round = 0; round < 40; ++round) {
            std::vector<uint8_t> bytes = good;
            for (int flips = 0; flips < 6; ++flips) {
                bytes[static_cast<size_t>(std::rand()) % bytes.size()] ^= static_cast<uint8_t>(1 + std::rand() % 255);
            }
            WriteBytes(damaged, bytes);
            Image image;
            // Decoding corrupted bytes must not crash. When it succeeds, the width must respect
            // the 4096 limit.
            if (image.Decode(damaged, ImageLimits{4096, 4'000'000})) {
                EXPECT_LE(image.GetWidth(), 4096);
            }
        }
    }
}

namespace {

// Builds a BMP from a 14-byte file header and a 40-byte info header, 54 bytes in all, followed by
// extra (palette or masks) and then pixels. Fields are little-endian.
std::vector<uint8_t> BmpFile(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                             const std::vector<uint8_t>& extra, const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> bytes(54, 0);
    auto le32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    // Offset 2 holds the file size and offset 10 the start of the pixels. Then come the header
    // size at 14, width at 18, height at 22, planes at 26, bits per pixel at 28 and compression at
    // 30.
    le32(2, static_cast<uint32_t>(54 + extra.size() + pixels.size()));
    le32(10, static_cast<uint32_t>(54 + extra.size()));
    le32(14, 40);
    le32(18, static_cast<uint32_t>(width));
    le32(22, static_cast<uint32_t>(height));
    bytes[26] = 1;
    bytes[28] = static_cast<uint8_t>(bits);
    le32(30, compression);
    bytes.insert(bytes.end(), extra.begin(), extra.end());
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    return bytes;
}

} // namespace

TEST(ImageBmp, PaletteMaskedAndTopDownVariantsDecode) {
    TempFolder temp;
    // Palette of blue, green, red, white entries (B, G, R, 0).
    const std::vector<uint8_t> palette = {255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 255, 255, 255, 0};
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        uint32_t topLeft, topRight, bottomLeft, bottomRight;
    };
    // Each row is padded to 4 bytes, hence the zeros after each row. In the 1-bit case the bottom
    // row 0x40 gives bits 0 and 1, which are blue and green, and the top row 0x80 gives green and
    // blue. Compression 3 reads the 16-bit pixels through the red, green and blue masks that
    // follow the header.
    const Case cases[] = {
        // 2 x 2, 8 bits, bottom row first: bottom = (red, white), top = (blue, green).
        {"8-bit palette", BmpFile(2, 2, 8, 0, palette, {2, 3, 0, 0, 0, 1, 0, 0}), kBlue, kGreen, kRed, kWhite},
        // 4 bits: two pixels per byte, high nibble first.
        {"4-bit palette", BmpFile(2, 2, 4, 0, palette, {0x23, 0, 0, 0, 0x01, 0, 0, 0}), kBlue, kGreen, kRed, kWhite},
        // 1 bit with the first two palette entries.
        {"1-bit palette", BmpFile(2, 2, 1, 0, palette, {0x40, 0, 0, 0, 0x80, 0, 0, 0}), kGreen, kBlue, kBlue, kGreen},
        // 16 bits 5-6-5 through masks, rows top first (negative height).
        {"16-bit masks top-down",
         BmpFile(2, -2, 16, 3, {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0},
                 {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF}),
         kRed, kGreen, kBlue, kWhite},
        // 32 bits BGRX, bottom row first.
        {"32-bit", BmpFile(2, 2, 32, 0, {}, {255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0}), kRed, kGreen,
         kBlue, kWhite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(temp / "v.bmp", c.file);
        Image image;
        ASSERT_TRUE(image.Load(temp / "v.bmp", ImageFormat::Bmp)) << image.GetLastError();
        EXPECT_EQ(image.GetPixel(0, 0), c.topLeft);
        EXPECT_EQ(image.GetPixel(1, 0), c.topRight);
        EXPECT_EQ(image.GetPixel(0, 1), c.bottomLeft);
        EXPECT_EQ(image.GetPixel(1, 1), c.bottomRight);
    }
    // Pixel data shorter than the header promises is refused before allocating.
    WriteBytes(temp / "short.bmp", BmpFile(100, 100, 24, 0, {}, {1, 2, 3}));
    Image image;
    // 100 x 100 at 24 bits needs 300 bytes per row, already a multiple of 4, so 30000 bytes in
    // all, but only 3 are given.
    EXPECT_FALSE(image.Decode(temp / "short.bmp"));
}

TEST(ImageGif, PaletteAndTransparencySurviveAndManyColoursAreReduced) {
    TempFolder temp;
    Image image = Quadrants(20, 10);
    for (int x = 0; x < 4; ++x) {
        // Alpha 0 makes these four pixels transparent.
        image.SetPixel(x, 0, 0x00000000); // transparent
    }
    ASSERT_TRUE(image.Save(temp / "t.gif", ImageFormat::Gif));
    Image back;
    ASSERT_TRUE(back.Load(temp / "t.gif", ImageFormat::Gif)) << back.GetLastError();
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 20; ++x) {
            const uint32_t want = image.GetPixel(x, y);
            // Transparent pixels compare as 0 whatever colour bits they hold. Opaque pixels must
            // match exactly.
            EXPECT_EQ(back.GetPixel(x, y) >> 24 == 0 ? 0u : back.GetPixel(x, y), want >> 24 == 0 ? 0u : want);
        }
    }
    Image rainbow;
    ASSERT_TRUE(rainbow.Create(64, 64));
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // 64 red by 64 green steps make 4096 colours, more than the 256 a GIF palette holds,
            // so saving must reduce them. The check allows 40 per channel.
            rainbow.SetPixel(x, y, 0xFF000000u | (uint32_t(x * 4) << 16) | (uint32_t(y * 4) << 8) | 0x80);
        }
    }
    ASSERT_TRUE(rainbow.Save(temp / "r.gif", ImageFormat::Gif)) << rainbow.GetLastError();
    ASSERT_TRUE(back.Decode(temp / "r.gif"));
    EXPECT_TRUE(Near(back.GetPixel(40, 20), rainbow.GetPixel(40, 20), 40));
}

TEST(ImageJpeg, QualityIsReadBackFromTheQuantisationTables) {
    TempFolder temp;
    for (int quality : {50, 70, 90, 100}) {
        SaveQuadrants(temp / "q.jpg", 32, 32, ImageFormat::Jpeg, static_cast<float>(quality));
        // The estimate, read from the quantisation tables, must give back each saved quality
        // exactly. A PNG gives -1.
        EXPECT_EQ(EstimateJpegQuality(temp / "q.jpg"), quality);
    }
    SaveQuadrants(temp / "q.png", 32, 32, ImageFormat::Png);
    EXPECT_EQ(EstimateJpegQuality(temp / "q.png"), -1);
}

TEST(ImageSave, FailureLeavesNothingAndSuccessReplacesWhole) {
    TempFolder temp;
    Image image = Quadrants(8, 8);
    // A save into a missing folder fails and leaves an error message.
    EXPECT_FALSE(image.Save(temp / "no-such-folder" / "a.png", ImageFormat::Png));
    EXPECT_FALSE(image.GetLastError().empty());
    WriteBytes(temp / "a.png", {'o', 'l', 'd'});
    // The existing 3-byte file is replaced whole by a loadable PNG, and only one file remains in
    // the folder.
    ASSERT_TRUE(image.Save(temp / "a.png", ImageFormat::Png));
    Image back;
    EXPECT_TRUE(back.Load(temp / "a.png", ImageFormat::Png));
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path()), fs::directory_iterator()), 1);
    // A file of another format is not loaded as the format asked for.
    EXPECT_FALSE(back.Load(temp / "a.png", ImageFormat::Jpeg));
}

TEST(ImageFitted, OnePassGivesTheSamePixelsAsLoadTurnAndResample) {
    TempFolder temp;
    // Every pixel its own colour, so any sampling difference shows.
    Image source;
    ASSERT_TRUE(source.Create(53, 31));
    for (int y = 0; y < 31; ++y) {
        for (int x = 0; x < 53; ++x) {
            // Channels built from x, y and (x + y) mod 7 give neighbouring pixels different
            // colours.
            source.SetPixel(
                x, y, 0xFF000000u | (uint32_t(x * 4) << 16) | (uint32_t(y * 8) << 8) | uint32_t((x + y) % 7 * 30));
        }
    }
    struct Fit {
        int width, height; // 0 x 0: keep the upright size
    };
    // The fits shrink, stretch unevenly, enlarge, keep 53 x 31, and go down to 1 x 1; 0 x 0 keeps
    // the upright size.
    const Fit fits[] = {{16, 9}, {7, 20}, {128, 75}, {53, 31}, {1, 1}, {0, 0}};
    for (const auto& [name, format] : {std::pair{"f.png", ImageFormat::Png}, std::pair{"i.png", ImageFormat::Png},
                                       std::pair{"f.bmp", ImageFormat::Bmp}, std::pair{"f.gif", ImageFormat::Gif},
                                       std::pair{"f.jpg", ImageFormat::Jpeg}}) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            // Only JPEG gets an orientation value, so the other formats run once, at orientation
            // 1.
            if (format != ImageFormat::Jpeg && orientation > 1) {
                continue;
            }
            const fs::path path = temp / name;
            source.SetJpegQuality(100.0f);
            // i.png is saved interlaced. Byte 28 of a PNG is the IHDR interlace method, where 1
            // means Adam7.
            source.SetPngInterlaced(std::string(name) == "i.png");
            ASSERT_TRUE(source.Save(path, format));
            if (format == ImageFormat::Jpeg) {
                InsertExifOrientation(path, orientation);
            }
            if (std::string(name) == "i.png") {
                ASSERT_EQ(ReadBytes(path).at(28), 1) << "IHDR interlace method";
            }
            for (const Fit& fit : fits) {
                SCOPED_TRACE(std::string(name) + " orientation " + std::to_string(orientation) + " to " +
                             std::to_string(fit.width) + "x" + std::to_string(fit.height));
                // The reference takes three separate steps: load, turn upright, then resample.
                Image expected;
                ASSERT_TRUE(expected.Load(path, format));
                expected.RotateExif();
                expected.Resample(fit.width, fit.height);

                int seenWidth = 0;
                int seenHeight = 0;
                Image fitted;
                // The callback receives the upright size and returns the target size. Orientations
                // 5 to 8 turn 53 x 31 into 31 x 53 before the call.
                ASSERT_TRUE(fitted.LoadFitted(path, format, ImageLimits{}, [&](int w, int h) {
                    seenWidth = w;
                    seenHeight = h;
                    return std::pair{fit.width, fit.height};
                })) << fitted.GetLastError();
                EXPECT_EQ(seenWidth, orientation >= 5 ? 31 : 53);
                EXPECT_EQ(seenHeight, orientation >= 5 ? 53 : 31);
                EXPECT_EQ(fitted.GetExifOrientation(), 1);
                ASSERT_EQ(fitted.GetWidth(), expected.GetWidth());
                ASSERT_EQ(fitted.GetHeight(), expected.GetHeight());
                // Pixels must match exactly, so the one-pass path must sample the same source
                // pixels as the three-step path.
                int differences = 0;
                for (int y = 0; y < fitted.GetHeight(); ++y) {
                    for (int x = 0; x < fitted.GetWidth(); ++x) {
                        differences += fitted.GetPixel(x, y) != expected.GetPixel(x, y);
                    }
                }
                EXPECT_EQ(differences, 0);
            }
        }
    }
    // The bounds refuse the stored size before anything is decoded.
    WritePngHeaderOnly(temp / "huge.png", 100000, 100000);
    Image refused;
    EXPECT_FALSE(refused.LoadFitted(temp / "huge.png", ImageFormat::Png, ImageLimits{16380, 167'000'000}, [](int, int) {
        return std::pair{128, 128};
    }));
    EXPECT_NE(refused.GetLastError().find("out of bounds"), std::string::npos);
}
