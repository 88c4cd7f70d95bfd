/*
 * Produces a video's cover picture or a picture's cached copy, plus a thumbnail beside each.
 * CreateMediaThumbnail picks the branch by file type. For a video it calls ExtractVideoCover,
 * which checks the "videocover" setting and passes its start time to ReadCover. The whole job,
 * opening included, therefore shares one 15-second deadline. ReadCover opens the video, seeks,
 * reads one frame bounded in size and time, and saves it as the cover. Thumbnails come from
 * ImageUtils' CreateThumbnailFile and CreateImageThumbnail.
 */
#include "media/MediaThumbnail.h"

#include "foundation/FileUtils.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "media/ImageUtils.h"
#include "data/ConfigManager.h"
#include "foundation/GlobalData.h"
#include "media/WorkFiles.h"
#include "platform/image/Image.h"
#include "platform/image/VideoFrame.h"

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// These are 100-nanosecond units, as the reader's duration and seek positions use: 10,000,000 make
// one second, and dividing by 10,000 gives milliseconds.
constexpr int64_t kOneSecond = 10'000'000;
constexpr int64_t kMaxFrameSide = 32768;
// This is 256 MiB at 4 bytes per pixel. A 1920 x 1080 frame needs 8,294,400 bytes. A 16384 x 16384
// frame needs 1,073,741,824 and is refused, though each side is within kMaxFrameSide.
constexpr int64_t kMaxPackedBytes = 268'435'456;
constexpr auto kReadTimeLimit = std::chrono::milliseconds(15000);
// The cover's JPEG quality, that of the imaging encoder the covers were first written with.
constexpr float kCoverQuality = 90.0f;

std::string Utf8(const std::u16string& text) {
    return Utf16ToUtf8(text);
}

long long MillisSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

void Warn(const std::string& text) {
    Logger::GetInstance().Warn(text);
}
void Info(const std::string& text) {
    Logger::GetInstance().Info(text);
}

// Each failing step logs and returns false. Only a failed seek is tolerated: the frame is then
// read from wherever the reader stands.
bool ReadCover(const std::u16string& videoPath, const std::u16string& coverPath, Clock::time_point start) {
    VideoFrameReader reader;
    if (!reader.Open(ToFsPath(videoPath))) {
        Warn("[ERROR] " + reader.GetLastError());
        return false;
    }
    const int64_t width = reader.GetWidth();
    const int64_t height = reader.GetHeight();
    // Both sides are bounded before they are multiplied, so rowBytes * height below stays far from
    // 64-bit overflow.
    if (width <= 0 || height <= 0 || width > kMaxFrameSide || height > kMaxFrameSide) {
        Warn("[ERROR] Invalid frame size=" + std::to_string(width) + "," + std::to_string(height));
        return false;
    }
    Info("[INFO] Original frame size=" + std::to_string(width) + "," + std::to_string(height));

    const uint64_t duration = reader.GetDuration();
    const int64_t position = CoverSeekPosition(duration);
    if (duration != 0) {
        Info("[INFO] Video duration: " + std::to_string(duration / 10000) + " ms, seeking to " +
             std::to_string(position / 10000) + " ms");
    }
    if (!reader.Seek(position)) {
        Warn("[WARN] " + reader.GetLastError() + ", continuing...");
    }
    Info("[INFO] Actual video format: " + reader.GetPixelFormatName());

    // The frame is refused before anything is allocated for it.
    const int64_t rowBytes = 4 * width;
    const int64_t packed = rowBytes * height;
    if (packed == 0 || packed > kMaxPackedBytes) {
        Warn("[ERROR] Packed frame buffer exceeds limit, len=" + std::to_string(packed) +
             ", limit=" + std::to_string(kMaxPackedBytes));
        return false;
    }
    Image frame;
    // The decoder gets the same bound expressed in pixels (bytes divided by 4), so the frame it
    // builds can't exceed what was checked above.
    const ImageLimits limits{kMaxFrameSide, kMaxPackedBytes / 4};
    // The deadline is absolute, counted from the start of ExtractVideoCover, so time spent opening
    // and seeking shortens the read.
    switch (reader.ReadFrame(frame, limits, start + kReadTimeLimit)) {
    case VideoFrameReader::ReadResult::Frame:
        break;
    case VideoFrameReader::ReadResult::EndOfStream:
        Warn("[ERROR] End of stream reached before getting sample");
        return false;
    case VideoFrameReader::ReadResult::TimedOut:
        Warn("[ERROR] ReadSample timeout, elapsed=" + std::to_string(MillisSince(start)) + " ms");
        return false;
    case VideoFrameReader::ReadResult::OutOfBounds:
        Warn("[ERROR] Invalid frame size: " + reader.GetLastError());
        return false;
    case VideoFrameReader::ReadResult::Failed:
        Warn("[ERROR] " + reader.GetLastError());
        return false;
    }
    Info("[BUF] frame width=" + std::to_string(frame.GetWidth()) + ", height=" + std::to_string(frame.GetHeight()) +
         ", rowBytes=" + std::to_string(frame.GetStride()));

    CreateDirectories(GetParentFolder(coverPath));
    // Save takes its format from the cover path; a ".jpg" cover is JPEG, so this quality applies.
    frame.SetJpegQuality(kCoverQuality);
    // Save writes a work file beside the cover and renames it into place.
    if (!frame.Save(ToFsPath(coverPath), GetContainerFormatForPath(coverPath))) {
        Warn("[ERROR] Save cover failed: " + frame.GetLastError());
        return false;
    }
    return true;
}

} // namespace

// Examples: a 6-second video (60,000,000) seeks to 1 s. Exactly 1 s takes the second branch and
// seeks to 0.5 s. A 0.8 s video (8,000,000) seeks to 4,000,000.
int64_t CoverSeekPosition(uint64_t duration) {
    if (duration == 0) {
        return 0;
    }
    return duration > static_cast<uint64_t>(kOneSecond) ? kOneSecond : static_cast<int64_t>(duration / 2);
}

// Paths shorter than four characters can't hold any listed extension. Matching is by substring
// anywhere, with ".jpg" tried first, so "clip.gif.jpg" and "a.jpg.tmp" both give JPEG.
ImageFormat GetContainerFormatForPath(const std::u16string& path) {
    const std::u16string lower = ToLowerW(path);
    if (lower.size() < 4) {
        return ImageFormat::Png;
    }
    if (lower.find(u".jpg") != std::u16string::npos || lower.find(u".jpeg") != std::u16string::npos) {
        return ImageFormat::Jpeg;
    }
    if (lower.find(u".bmp") != std::u16string::npos) {
        return ImageFormat::Bmp;
    }
    if (lower.find(u".gif") != std::u16string::npos) {
        return ImageFormat::Gif;
    }
    return ImageFormat::Png;
}

std::u16string GetVideoCoverPath(const std::u16string& mediaName) {
    // The hashed media name makes the cover's name independent of where the video lies.
    return GlobalData::GetInstance().systemConf.GetCoversPath() + Md5Name(mediaName) + u".jpg";
}

std::u16string GetCachedPicturePath(const std::u16string& mediaName) {
    return GlobalData::GetInstance().systemConf.GetImagesPath() + MakeCacheFileName(mediaName);
}

bool ExtractVideoCover(const std::u16string& videoPath, const std::u16string& coverPath) {
    const Clock::time_point start = Clock::now();
    // The setting is checked here as well as in CreateMediaThumbnail, because this function can be
    // called on its own.
    if (!ConfigManager::GetInstance().GetSystemSetting().videocover) {
        Info("[INFO] skip creating video cover");
        return false;
    }
    if (videoPath.empty() || coverPath.empty()) {
        Warn("[ERROR] Input parameters are empty");
        return false;
    }
    const bool ok = ReadCover(videoPath, coverPath, start);
    Info("create video image elapsed " + std::to_string(MillisSince(start)) + " ms");
    return ok;
}

void CreateMediaThumbnail(const std::u16string& path, const std::u16string& mediaName) {
    if (GetFileSize64(path) <= 0) {
        return;
    }
    // Without a name the picture files would be named after nothing and land on the folder itself.
    if (mediaName.empty()) {
        Warn("media thumbnail without a media name, " + Utf8(path));
        return;
    }
    if (IsVideoFile(path)) {
        if (!ConfigManager::GetInstance().GetSystemSetting().videocover) {
            Info("skip creating video cover");
            return;
        }
        const std::u16string cover = GetVideoCoverPath(mediaName);
        const std::u16string thumb = GetThumbnailPath(cover);
        // A cover already on disk is reused; only a missing thumbnail is made from it.
        if (FileNotEmpty(cover)) {
            if (!FileNotEmpty(thumb)) {
                CreateImageThumbnail(cover);
            }
            return;
        }
        // A newly written cover makes any older thumbnail stale. It is deleted first because
        // CreateThumbnailFile keeps a non-empty destination.
        if (ExtractVideoCover(path, cover)) {
            RemoveFileQuietly(thumb);
            CreateThumbnailFile(cover, thumb);
        }
        return;
    }
    if (IsImageFile(path)) {
        const std::u16string copy = GetCachedPicturePath(mediaName);
        const std::u16string thumb = GetThumbnailPath(copy);
        // The cached copy is made only when missing, and a new copy deletes the old thumbnail. The
        // thumbnail is then built from the original file, not the copy, and an existing one is
        // left alone.
        if (!FileNotEmpty(copy)) {
            CreateDirectories(GetParentFolder(copy));
            CopyIntoPlace(path, copy);
            RemoveFileQuietly(thumb);
        }
        CreateThumbnailFile(path, thumb);
    }
}
