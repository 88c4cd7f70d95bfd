#pragma once

#include "platform/image/Image.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class VideoDecoder;

// Reads single frames of a video file through FFmpeg (container, decoder, pixel conversion):
// what a cover picture needs. One reader per file and thread. FFmpeg is a module of its own
// (VideoModule.h) that the first Open loads; when it is missing, Open fails and says so.
class VideoFrameReader {
public:
    VideoFrameReader();
    ~VideoFrameReader();
    VideoFrameReader(const VideoFrameReader&) = delete;
    VideoFrameReader& operator=(const VideoFrameReader&) = delete;

    // Opens the file's first video stream and its decoder.
    bool Open(const std::filesystem::path& path);
    // The frame size the stream announces; 0 before Open.
    int GetWidth() const;
    int GetHeight() const;
    // The presentation length in 100-ns units; 0 when the file does not tell it.
    uint64_t GetDuration() const;
    // The name of the stream's decoded pixel format, such as "yuv420p".
    std::string GetPixelFormatName() const;

    // Moves to the key frame at or before the position (100-ns units from the start); the next
    // ReadFrame decodes forward to the position, so a failed seek still reads the right frame.
    bool Seek(int64_t position);
    enum class ReadResult { Frame, EndOfStream, Failed, TimedOut, OutOfBounds };
    // The first frame at or after the position, as RGBA in the image. A frame whose size the
    // limits refuse is not converted. Reading stops once the deadline has passed.
    ReadResult ReadFrame(Image& out, const ImageLimits& limits, std::chrono::steady_clock::time_point deadline);

    // The last FFmpeg failure: the call's name and its error text and code.
    const std::string& GetLastError() const { return m_lastError; }
    int GetLastErrorCode() const;

private:
    std::unique_ptr<VideoDecoder> m_decoder;
    std::string m_lastError;
};

// Writes a short video whose frames the painter draws, for tests and demos. The container comes
// from the file's extension; the codec by its FFmpeg name ("mpeg4", "mpeg1video", "mjpeg", ...).
// A streamed file is written without seeking back, so it carries no length.
struct VideoWriteOptions {
    int width = 160;
    int height = 90;
    int framesPerSecond = 10;
    int frameCount = 10;
    std::string codec = "mpeg4";
    bool streamed = false;
};
bool WriteVideo(const std::filesystem::path& path, const VideoWriteOptions& options,
                const std::function<void(int index, Image& frame)>& paint, std::string* error = nullptr);
