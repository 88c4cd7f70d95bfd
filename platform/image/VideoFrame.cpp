/*
 * Connects VideoFrameReader and WriteVideo to the separately loaded video module. Module()
 * resolves the module entry once per process and caches either the table or the reason it is
 * missing. Every caller checks that result first. The reader forwards each call to a decoder the
 * module creates on Open and copies the decoder's last error after each call. Frames reach the
 * caller's Image through ImageSink, and written frames come from the painter through
 * PaintedFrames.
 */
#include "platform/image/VideoFrame.h"

#include "platform/image/VideoModule.h"
#include "platform/win/Modules.h"

namespace fs = std::filesystem;

namespace {

// Either module is set, or error holds the reason it is not.
struct LoadedModule {
    const VideoModule* module = nullptr;
    std::string error;
};

// FFmpeg comes with the first video, on whichever thread reads it.
const LoadedModule& Module() {
    // A function-local static is initialised once even when threads race, so the module loads
    // once. A failure is cached too and never retried.
    static const LoadedModule loaded = [] {
        LoadedModule result;
        std::string why;
        auto entry = reinterpret_cast<VideoModuleEntry>(GetModuleEntry(kVideoModuleName, kVideoModuleEntry, &why));
        result.module = entry ? entry() : nullptr;
        if (!result.module) {
            result.error = "no video decoder: " + why;
        }
        return result;
    }();
    return loaded;
}

class ImageSink final : public VideoFrameSink {
public:
    // Holds references, so it must not outlive the ReadFrame call that makes it.
    ImageSink(Image& image, const ImageLimits& limits) : m_image(image), m_limits(limits) {}

    uint8_t* Allocate(int width, int height, std::string& error) override {
        // The limits go to Create, so an oversized frame gets no memory. Its reason travels back
        // through error with a null result.
        if (!m_image.Create(width, height, 0xFF000000, m_limits)) {
            error = m_image.GetLastError();
            return nullptr;
        }
        return m_image.GetBits();
    }
    // Empties the caller's image, so a half-converted frame is never returned.
    void Discard() override { m_image = Image(); }

private:
    Image& m_image;
    const ImageLimits& m_limits;
};

// Holds references valid only during WriteVideo. Each Frame recreates the picture at the option
// size and lets the painter draw frame index. The bits stay valid until the next call.
class PaintedFrames final : public VideoFrameSource {
public:
    PaintedFrames(const VideoWriteOptions& options, const std::function<void(int index, Image& frame)>& paint)
        : m_options(options), m_paint(paint) {}

    const uint8_t* Frame(int index) override {
        m_picture.Create(m_options.width, m_options.height);
        m_paint(index, m_picture);
        return m_picture.GetBits();
    }

private:
    const VideoWriteOptions& m_options;
    const std::function<void(int index, Image& frame)>& m_paint;
    Image m_picture;
};

} // namespace

VideoFrameReader::VideoFrameReader() = default;
VideoFrameReader::~VideoFrameReader() = default;

bool VideoFrameReader::Open(const fs::path& path) {
    // The previous decoder goes first, so a failed Open leaves no earlier file open.
    m_decoder.reset();
    const LoadedModule& loaded = Module();
    if (!loaded.module) {
        m_lastError = loaded.error;
        return false;
    }
    m_decoder.reset(loaded.module->newDecoder());
    const bool opened = m_decoder->Open(path);
    m_lastError = m_decoder->GetLastError();
    return opened;
}

int VideoFrameReader::GetWidth() const {
    return m_decoder ? m_decoder->GetWidth() : 0;
}

int VideoFrameReader::GetHeight() const {
    return m_decoder ? m_decoder->GetHeight() : 0;
}

uint64_t VideoFrameReader::GetDuration() const {
    return m_decoder ? m_decoder->GetDuration() : 0;
}

std::string VideoFrameReader::GetPixelFormatName() const {
    return m_decoder ? m_decoder->GetPixelFormatName() : std::string();
}

bool VideoFrameReader::Seek(int64_t position) {
    if (!m_decoder) {
        m_lastError = "seek without an open video";
        return false;
    }
    const bool sought = m_decoder->Seek(position);
    m_lastError = m_decoder->GetLastError();
    return sought;
}

VideoFrameReader::ReadResult VideoFrameReader::ReadFrame(Image& out, const ImageLimits& limits,
                                                         std::chrono::steady_clock::time_point deadline) {
    if (!m_decoder) {
        m_lastError = "read frame without an open video";
        return ReadResult::Failed;
    }
    // The sink writes into out, which is reset to empty if conversion fails.
    ImageSink sink(out, limits);
    const ReadResult result = m_decoder->ReadFrame(sink, limits, deadline);
    m_lastError = m_decoder->GetLastError();
    return result;
}

int VideoFrameReader::GetLastErrorCode() const {
    return m_decoder ? m_decoder->GetLastErrorCode() : 0;
}

bool WriteVideo(const fs::path& path, const VideoWriteOptions& options,
                const std::function<void(int index, Image& frame)>& paint, std::string* error) {
    const LoadedModule& loaded = Module();
    if (!loaded.module) {
        if (error) {
            *error = loaded.error;
        }
        return false;
    }
    PaintedFrames frames(options, paint);
    return loaded.module->writeVideo(path, options, frames, error);
}
