/*
 * Tests media thumbnails: the seek position of a video cover, the image format chosen from a path,
 * and the files CreateMediaThumbnail writes for real input. The video cases write a clip whose
 * frames carry their own numbers and run CreateMediaThumbnail. They then decode the cover and its
 * thumbnail with ReadCover to check size, format and which frame was taken. The other cases check
 * the cover, image and work folders and the log lines in four situations: the cover setting off, a
 * second call, a picture given instead of a video, and missing or broken input.
 */
#include "media/MediaThumbnail.h"

#include "foundation/FileUtils.h"
#include "foundation/TextUtils.h"
#include "media/ImageUtils.h"
#include "platform/image/ImageHeader.h"
#include "tests/media/MediaTestSupport.h"

namespace fs = std::filesystem;
using namespace fixtures;

// The cases trace the rule: the position is half the duration up to 10'000'000 (6'000'000 gives
// 3'000'000, 10'000'000 gives 5'000'000), and 10'000'000 from 10'000'001 upward. A duration of 1
// halves to 0 by integer division.
TEST(MediaThumbnail, CoverIsTakenAtOneSecondOrHalfAShorterLength) {
    struct Case {
        uint64_t duration;
        int64_t position;
    };
    for (const Case c : {Case{0, 0}, Case{6'000'000, 3'000'000}, Case{10'000'000, 5'000'000},
                         Case{10'000'001, 10'000'000}, Case{50'000'000, 10'000'000}, Case{1, 0}}) {
        EXPECT_EQ(CoverSeekPosition(c.duration), c.position) << c.duration;
    }
}

// Read together, the cases show a search by kind of extension, not by position. A jpg or jpeg
// anywhere in the path beats bmp, and bmp beats gif. A path with none of these, including .png, no
// extension or a partial ".gi", gets Png. Case is ignored.
TEST(MediaThumbnail, ContainerFormatComesFromTheFirstExtensionFoundInThePath) {
    struct Case {
        const char16_t* path;
        ImageFormat format;
    };
    for (const Case c : {Case{u"/covers/a.jpg", ImageFormat::Jpeg}, Case{u"/covers/a.JPEG", ImageFormat::Jpeg},
                         Case{u"/covers/a.bmp", ImageFormat::Bmp}, Case{u"/covers/a.gif", ImageFormat::Gif},
                         Case{u"/x.gif/cover.png", ImageFormat::Gif}, Case{u"/x.bmp/cover.gif", ImageFormat::Bmp},
                         Case{u"/x.gif/a.jpg.tmp", ImageFormat::Jpeg}, Case{u"/covers/a.png", ImageFormat::Png},
                         Case{u"/covers/a", ImageFormat::Png}, Case{u".gi", ImageFormat::Png}}) {
        EXPECT_EQ(GetContainerFormatForPath(c.path), c.format) << Utf16ToUtf8(c.path);
    }
}

namespace {

// The defaults (size 0, frame -1, Unknown format) stay when decoding fails, so a missing cover
// fails every check instead of passing by chance.
struct Cover {
    int width = 0;
    int height = 0;
    int frame = -1;
    ImageFormat format = ImageFormat::Unknown;
};

Cover ReadCover(const std::u16string& path) {
    Cover cover;
    Image image;
    if (!image.Decode(ToFsPath(path))) {
        return cover;
    }
    cover.width = image.GetWidth();
    cover.height = image.GetHeight();
    // The frame number read back from the picture is what each case's expectedFrame is compared
    // against.
    cover.frame = ReadFrameNumber(image);
    // The format comes from the header bytes, not the extension, so a file named .jpg but written
    // in another format is caught.
    const auto header = ReadImageHeader(ToFsPath(path));
    cover.format = header ? header->format : ImageFormat::Unknown;
    return cover;
}

} // namespace

// frames divided by fps gives the clip's length in seconds. streamed writes the clip with no known
// length.
struct VideoCase {
    const char* name;
    int frames;
    int fps;
    bool streamed;
    int expectedFrame; // the frame at the cover position
};

class VideoCovers : public MediaTest, public ::testing::WithParamInterface<VideoCase> {};

TEST_P(VideoCovers, CoverOfTheVideoSizeAtTheSeekPositionWithItsThumbnail) {
    const VideoCase& c = GetParam();
    const fs::path video = In(c.name);
    ASSERT_TRUE(WriteNumberedVideo(video, c.frames, c.fps, c.streamed, 160, 90));
    // The cover's file name is Md5Name of this media name, not of the local path the video is read
    // from.
    const std::u16string mediaName = u"faqdata\\cloudfile\\" + AsciiToUtf16(c.name);

    CreateMediaThumbnail(U(video), mediaName);

    const std::u16string cover = CoversPath() + Md5Name(mediaName) + u".jpg";
    EXPECT_EQ(GetVideoCoverPath(mediaName), cover);
    const Cover got = ReadCover(cover);
    EXPECT_EQ(got.format, ImageFormat::Jpeg);
    EXPECT_EQ(got.width, 160);
    EXPECT_EQ(got.height, 90);
    EXPECT_EQ(got.frame, c.expectedFrame);
    const Cover thumb = ReadCover(GetThumbnailPath(cover));
    EXPECT_EQ(thumb.format, ImageFormat::Jpeg);
    // The thumbnail is 128 wide, with the height scaled from 160x90: 90 * 128 / 160 = 72.
    EXPECT_EQ(thumb.width, 128);
    EXPECT_EQ(thumb.height, 72);
    EXPECT_EQ(thumb.frame, c.expectedFrame);
    // Only the cover and its thumbnail; no work files anywhere.
    EXPECT_EQ(FileCount("covers"), 2u);
    EXPECT_EQ(FileCount("temp"), 0u);
    EXPECT_EQ(FileCount("images"), 0u);
    EXPECT_NE(Log().find("create video image elapsed "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Lengths, VideoCovers,
                         ::testing::Values(
                             // 0.6 s: the frame at 0.3 s.
                             VideoCase{"short.mp4", 6, 10, false, 3},
                             // 5 s: the frame at 1 s.
                             VideoCase{"long.mkv", 50, 10, false, 10}, VideoCase{"long.mov", 50, 10, false, 10},
                             // No length known: the first frame.
                             VideoCase{"live.mkv", 12, 10, true, 0}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             // Test names may not contain dots, so the first dot becomes an
                             // underscore, for example short.mp4 becomes short_mp4.
                             name[name.find('.')] = '_';
                             return name;
                         });

TEST_F(MediaTest, VideoCoverSettingOffMakesNothing) {
    ASSERT_TRUE(WriteNumberedVideo(In("clip.mp4"), 6, 10));
    SetVideoCover(false);
    // With the setting off, neither the full call nor a direct ExtractVideoCover writes a cover,
    // and the skip is logged at info level.
    CreateMediaThumbnail(U(In("clip.mp4")), U(In("clip.mp4")));
    EXPECT_FALSE(ExtractVideoCover(U(In("clip.mp4")), CoversPath() + u"direct.jpg"));
    EXPECT_EQ(FileCount("covers"), 0u);
    const std::string log = Log();
    EXPECT_NE(log.find("skip creating video cover"), std::string::npos);
    EXPECT_NE(log.find("[INFO] skip creating video cover"), std::string::npos);
}

TEST_F(MediaTest, SecondCallKeepsTheCoverAndOnlyMakesAMissingThumbnail) {
    ASSERT_TRUE(WriteNumberedVideo(In("clip.avi"), 20, 10, false, 160, 90, "mjpeg"));
    const std::u16string name = U(In("clip.avi"));
    CreateMediaThumbnail(name, name);
    const std::u16string cover = GetVideoCoverPath(name);
    const std::u16string thumb = GetThumbnailPath(cover);
    ASSERT_GT(GetFileSize64(cover), 0);
    const auto coverBytes = ReadBytes(ToFsPath(cover));
    // Both the bytes and the write time are recorded, to prove that the second call does not
    // rewrite an existing cover.
    const auto coverStamp = fs::last_write_time(ToFsPath(cover));

    // Only the thumbnail is removed, so the second call has to rebuild it from the kept cover.
    fs::remove(ToFsPath(thumb));
    CreateMediaThumbnail(name, name);
    EXPECT_EQ(ReadBytes(ToFsPath(cover)), coverBytes);
    EXPECT_EQ(fs::last_write_time(ToFsPath(cover)), coverStamp);
    EXPECT_EQ(ReadCover(thumb).width, 128);
}

TEST_F(MediaTest, PictureIsCachedOnceAndItsThumbnailMadeFromTheGivenFile) {
    // Only the last extension counts: this is a picture, not a video.
    const fs::path picture = SaveQuadrants(In("clip.mp4.png"), 300, 100, ImageFormat::Png);
    const std::u16string name = u"faqdata\\cloudfile\\clip.mp4.png";
    CreateMediaThumbnail(U(picture), name);

    // Pictures are copied into the image folder under MakeCacheFileName of the media name, and the
    // copy matches the source byte for byte.
    const std::u16string copy = ImagesPath() + MakeCacheFileName(name);
    EXPECT_EQ(GetCachedPicturePath(name), copy);
    EXPECT_EQ(ReadBytes(ToFsPath(copy)), ReadBytes(picture));
    const Cover thumb = ReadCover(GetThumbnailPath(copy));
    EXPECT_EQ(thumb.format, ImageFormat::Png);
    EXPECT_EQ(thumb.width, 128);
    // 300x100 scaled to width 128 gives 100 * 128 / 300 = 42.67, so the height is cut to 42, not
    // rounded to 43.
    EXPECT_EQ(thumb.height, 42);
    EXPECT_EQ(FileCount("covers"), 0u);

    // A changed file later is not copied again; the kept thumbnail stays too.
    SaveQuadrants(picture, 50, 50, ImageFormat::Png);
    const auto copied = ReadBytes(ToFsPath(copy));
    CreateMediaThumbnail(U(picture), name);
    EXPECT_EQ(ReadBytes(ToFsPath(copy)), copied);
    EXPECT_EQ(ReadCover(GetThumbnailPath(copy)).height, 42);
    // Only the copy and its thumbnail are in the image folder; the second call adds nothing.
    EXPECT_EQ(FileCount("images"), 2u);
}

// Each input breaks a different precondition: no file, zero bytes, an extension that is not media,
// undecodable video bytes, and an empty media name for a valid picture.
TEST_F(MediaTest, MissingEmptyUnknownAndBrokenFilesMakeNothing) {
    WriteBytes(In("empty.mp4"), {});
    WriteBytes(In("notes.txt"), {'h', 'i'});
    WriteBytes(In("broken.mp4"), std::vector<uint8_t>(10'000, 0x42));
    SaveQuadrants(In("unnamed.png"), 20, 20, ImageFormat::Png);
    CreateMediaThumbnail(U(In("missing.mp4")), u"missing.mp4");
    CreateMediaThumbnail(U(In("empty.mp4")), u"empty.mp4");
    CreateMediaThumbnail(U(In("notes.txt")), u"notes.txt");
    CreateMediaThumbnail(U(In("broken.mp4")), u"broken.mp4");
    CreateMediaThumbnail(U(In("unnamed.png")), u"");
    EXPECT_EQ(FileCount("covers"), 0u);
    EXPECT_EQ(FileCount("images"), 0u);
    EXPECT_EQ(FileCount("temp"), 0u);
    // An empty input path is rejected before any work and logs the empty-parameter error. The open
    // failure logged below comes from one of the bad video inputs.
    EXPECT_FALSE(ExtractVideoCover(u"", CoversPath() + u"x.jpg"));
    EXPECT_NE(Log().find("[ERROR] Input parameters are empty"), std::string::npos);
    EXPECT_NE(Log().find("[ERROR] avformat_open_input failed"), std::string::npos);
}
