/*
 * Tests VideoFrameReader on videos written by the fixtures, where each frame carries its own
 * readable number. It checks reported size and duration, a seek followed by reading the frame
 * there, a streamed file without a duration, and refusals for a non-video file, a frame over the
 * limits and a deadline already passed. A reader is opened and optionally sought. ReadFrame then
 * fills an Image under limits and a deadline and returns a ReadResult.
 */
#include "platform/image/VideoFrame.h"
#include "tests/fixtures/ImageFixtures.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace fixtures;

namespace {

// A deadline 30 s ahead, far enough away that only the deliberate timeout case hits one.
auto Later() {
    return std::chrono::steady_clock::now() + std::chrono::seconds(30);
}

// Opens a fresh reader, seeks, and reads one frame. Returns the number drawn in that frame, or -1
// after recording a failure.
int FrameAt(const fs::path& video, int64_t position) {
    VideoFrameReader reader;
    if (!reader.Open(video)) {
        ADD_FAILURE() << reader.GetLastError();
        return -1;
    }
    reader.Seek(position);
    Image frame;
    if (reader.ReadFrame(frame, ImageLimits{}, Later()) != VideoFrameReader::ReadResult::Frame) {
        ADD_FAILURE() << reader.GetLastError();
        return -1;
    }
    return ReadFrameNumber(frame);
}

} // namespace

TEST(VideoFrameReader, ReadsSizeLengthAndTheFrameAtAPosition) {
    TempFolder temp;
    struct Case {
        const char* name;
        const char* codec;
        int frames;
        int fps;
    };
    for (const Case c : {Case{"a.mp4", "mpeg4", 50, 10}, Case{"a.avi", "mjpeg", 20, 10}, Case{"a.mkv", "mpeg4", 30, 10},
                         Case{"a.mpg", "mpeg1video", 50, 25}}) {
        SCOPED_TRACE(c.name);
        const fs::path video = temp / c.name;
        ASSERT_TRUE(WriteNumberedVideo(video, c.frames, c.fps, false, 160, 96, c.codec));
        VideoFrameReader reader;
        ASSERT_TRUE(reader.Open(video)) << reader.GetLastError();
        EXPECT_EQ(reader.GetWidth(), 160);
        EXPECT_EQ(reader.GetHeight(), 96);
        const double seconds = static_cast<double>(c.frames) / c.fps;
        // Duration counts 100 ns units, so dividing by 1e7 gives seconds. 50 frames at 10 fps is 5
        // s, allowed within 0.15 s.
        EXPECT_NEAR(static_cast<double>(reader.GetDuration()) / 1e7, seconds, 0.15);
        // Positions use the same units. Frame 15 at 10 fps sits at 15 × 10,000,000 / 10 =
        // 15,000,000, which is 1.5 s.
        EXPECT_EQ(FrameAt(video, 0), 0);
        // Frames between key frames are decoded forward to the position.
        EXPECT_EQ(FrameAt(video, int64_t{15} * 10'000'000 / c.fps), 15);
    }
}

TEST(VideoFrameReader, StreamedFileHasNoLengthAndStillGivesItsFirstFrame) {
    TempFolder temp;
    const fs::path video = temp / "live.mkv";
    // Written with the flag set, the file reports duration 0, yet its first frame still reads as
    // number 0.
    ASSERT_TRUE(WriteNumberedVideo(video, 12, 10, true));
    VideoFrameReader reader;
    ASSERT_TRUE(reader.Open(video)) << reader.GetLastError();
    EXPECT_EQ(reader.GetDuration(), 0u);
    reader.Seek(0);
    Image frame;
    ASSERT_EQ(reader.ReadFrame(frame, ImageLimits{}, Later()), VideoFrameReader::ReadResult::Frame);
    EXPECT_EQ(ReadFrameNumber(frame), 0);
}

TEST(VideoFrameReader, RefusesFilesThatAreNoVideoAndFramesBeyondTheLimits) {
    TempFolder temp;
    // 4096 bytes of one repeated value carry an .mp4 name but hold no container, so Open fails
    // with a message.
    WriteBytes(temp / "fake.mp4", std::vector<uint8_t>(4096, 0x5A));
    VideoFrameReader reader;
    EXPECT_FALSE(reader.Open(temp / "fake.mp4"));
    EXPECT_FALSE(reader.GetLastError().empty());
    EXPECT_FALSE(reader.Open(temp / "missing.mp4"));

    ASSERT_TRUE(WriteNumberedVideo(temp / "a.mp4", 5, 10));
    ASSERT_TRUE(reader.Open(temp / "a.mp4"));
    Image frame;
    // Limits of 100 per side and 10,000 pixels refuse the frame, and the image is left invalid.
    EXPECT_EQ(reader.ReadFrame(frame, ImageLimits{100, 10'000}, Later()), VideoFrameReader::ReadResult::OutOfBounds);
    EXPECT_FALSE(frame.IsValid());
    // A deadline already passed stops the read at once.
    ASSERT_TRUE(reader.Open(temp / "a.mp4"));
    EXPECT_EQ(reader.ReadFrame(frame, ImageLimits{}, std::chrono::steady_clock::now() - std::chrono::seconds(1)),
              VideoFrameReader::ReadResult::TimedOut);
}
