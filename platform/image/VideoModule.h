#pragma once

#include "platform/image/ImageFormat.h"
#include "platform/image/VideoFrame.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

// Between VideoFrame.h and the video decoder module (libparlavox_video.so), which alone links
// FFmpeg and is loaded with the first video. The module knows nothing of ours but this header:
// pixels cross as RGBA rows of 4 * width bytes, allocated and owned by the program.

inline constexpr char kVideoModuleName[] = "parlavox_video";
// Renamed whenever this interface changes, so that a module of another build is refused.
inline constexpr char kVideoModuleEntry[] = "ParlavoxVideoModule1";

// Where a decoded frame goes.
class VideoFrameSink {
public:
    // Zero-filled RGBA rows of the size; null when the limits refuse it (the reason in error).
    virtual uint8_t* Allocate(int width, int height, std::string& error) = 0;
    // The frame could not be converted: what was allocated goes.
    virtual void Discard() = 0;

protected:
    ~VideoFrameSink() = default;
};

// Where the frames of a written video come from.
class VideoFrameSource {
public:
    // RGBA rows of the frame, valid until the next call.
    virtual const uint8_t* Frame(int index) = 0;

protected:
    ~VideoFrameSource() = default;
};

// One open file; the calls of VideoFrameReader.
class VideoDecoder {
public:
    virtual ~VideoDecoder() = default;
    virtual bool Open(const std::filesystem::path& path) = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual uint64_t GetDuration() const = 0;
    virtual std::string GetPixelFormatName() const = 0;
    virtual bool Seek(int64_t position) = 0;
    virtual VideoFrameReader::ReadResult ReadFrame(VideoFrameSink& out, const ImageLimits& limits,
                                                   std::chrono::steady_clock::time_point deadline) = 0;
    virtual const std::string& GetLastError() const = 0;
    virtual int GetLastErrorCode() const = 0;
};

struct VideoModule {
    VideoDecoder* (*newDecoder)();
    bool (*writeVideo)(const std::filesystem::path& path, const VideoWriteOptions& options, VideoFrameSource& frames,
                       std::string* error);
};

using VideoModuleEntry = const VideoModule* (*)();
