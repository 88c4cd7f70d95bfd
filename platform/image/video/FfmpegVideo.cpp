// The video decoder module: FFmpeg's container, decoders and pixel conversion behind
// VideoModule.h. Loaded with the first video, so that the start of the program does without it.

#include "platform/image/VideoModule.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <mutex>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr AVRational k100ns{1, 10'000'000};
// Opening and probing a file is bounded like the frame read is.
constexpr std::chrono::seconds kOpenTimeLimit{15};

// FFmpeg would print its own messages to stderr; its failures reach the callers as results.
void QuietLibraryLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

std::string ErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// RGBA of the frame into the picture; false when conversion is impossible.
bool ConvertToRgba(const AVFrame* frame, VideoFrameSink& out, std::string& error) {
    uint8_t* const bits = out.Allocate(frame->width, frame->height, error);
    if (!bits) {
        return false;
    }
    SwsContext* sws =
        sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                       frame->height, AV_PIX_FMT_RGBA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!sws) {
        out.Discard();
        error = "no conversion from pixel format " + std::to_string(frame->format);
        return false;
    }
    // A frame that says it uses the full range of levels is converted as such.
    if (frame->color_range == AVCOL_RANGE_JPEG) {
        int* inverse = nullptr;
        int* table = nullptr;
        int srcRange = 0;
        int dstRange = 0;
        int brightness = 0;
        int contrast = 0;
        int saturation = 0;
        if (sws_getColorspaceDetails(sws, &inverse, &srcRange, &table, &dstRange, &brightness, &contrast,
                                     &saturation) >= 0) {
            sws_setColorspaceDetails(sws, inverse, 1, table, dstRange, brightness, contrast, saturation);
        }
    }
    uint8_t* planes[4] = {bits, nullptr, nullptr, nullptr};
    const int strides[4] = {4 * frame->width, 0, 0, 0};
    const int rows = sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(sws);
    if (rows != frame->height) {
        out.Discard();
        error = "pixel conversion failed";
        return false;
    }
    return true;
}

struct State {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* previous = nullptr;
    int stream = -1;
    int64_t target = AV_NOPTS_VALUE;
    bool draining = false;
    Clock::time_point deadline = Clock::time_point::max();

    static int Interrupt(void* opaque) { return Clock::now() > static_cast<State*>(opaque)->deadline ? 1 : 0; }

    ~State() {
        av_frame_free(&previous);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

class FfmpegDecoder final : public VideoDecoder {
public:
    bool Open(const fs::path& path) override;
    int GetWidth() const override;
    int GetHeight() const override;
    uint64_t GetDuration() const override;
    std::string GetPixelFormatName() const override;
    bool Seek(int64_t position) override;
    VideoFrameReader::ReadResult ReadFrame(VideoFrameSink& out, const ImageLimits& limits,
                                           Clock::time_point deadline) override;
    const std::string& GetLastError() const override { return m_lastError; }
    int GetLastErrorCode() const override { return m_lastErrorCode; }

private:
    bool Fail(const char* call, int code);

    std::unique_ptr<State> m_state;
    std::string m_lastError;
    int m_lastErrorCode = 0;
};

bool FfmpegDecoder::Fail(const char* call, int code) {
    m_lastErrorCode = code;
    m_lastError = std::string(call) + " failed with err=" + std::to_string(code) + " (" + ErrorText(code) + ")";
    return false;
}

bool FfmpegDecoder::Open(const fs::path& path) {
    QuietLibraryLog();
    m_state = std::make_unique<State>();
    m_lastError.clear();
    m_lastErrorCode = 0;
    State& s = *m_state;
    s.deadline = Clock::now() + kOpenTimeLimit;
    s.format = avformat_alloc_context();
    if (!s.format) {
        return Fail("avformat_alloc_context", AVERROR(ENOMEM));
    }
    s.format->interrupt_callback = AVIOInterruptCB{&State::Interrupt, &s};
    if (const int r = avformat_open_input(&s.format, path.c_str(), nullptr, nullptr); r < 0) {
        return Fail("avformat_open_input", r);
    }
    if (const int r = avformat_find_stream_info(s.format, nullptr); r < 0) {
        return Fail("avformat_find_stream_info", r);
    }
    for (unsigned i = 0; i < s.format->nb_streams; ++i) {
        const AVStream* st = s.format->streams[i];
        // Cover art attached to a file is a still picture, not its first video stream.
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            s.stream = static_cast<int>(i);
            break;
        }
    }
    if (s.stream < 0) {
        return Fail("find video stream", AVERROR_STREAM_NOT_FOUND);
    }
    const AVCodecParameters* parameters = s.format->streams[s.stream]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    if (!decoder) {
        return Fail("avcodec_find_decoder", AVERROR_DECODER_NOT_FOUND);
    }
    s.codec = avcodec_alloc_context3(decoder);
    if (!s.codec) {
        return Fail("avcodec_alloc_context3", AVERROR(ENOMEM));
    }
    if (const int r = avcodec_parameters_to_context(s.codec, parameters); r < 0) {
        return Fail("avcodec_parameters_to_context", r);
    }
    s.codec->thread_count = 1;
    if (const int r = avcodec_open2(s.codec, decoder, nullptr); r < 0) {
        return Fail("avcodec_open2", r);
    }
    s.packet = av_packet_alloc();
    s.frame = av_frame_alloc();
    s.previous = av_frame_alloc();
    if (!s.packet || !s.frame || !s.previous) {
        return Fail("av_frame_alloc", AVERROR(ENOMEM));
    }
    s.deadline = Clock::time_point::max();
    return true;
}

int FfmpegDecoder::GetWidth() const {
    return m_state && m_state->stream >= 0 ? m_state->format->streams[m_state->stream]->codecpar->width : 0;
}

int FfmpegDecoder::GetHeight() const {
    return m_state && m_state->stream >= 0 ? m_state->format->streams[m_state->stream]->codecpar->height : 0;
}

uint64_t FfmpegDecoder::GetDuration() const {
    if (!m_state || m_state->stream < 0) {
        return 0;
    }
    if (m_state->format->duration != AV_NOPTS_VALUE && m_state->format->duration > 0) {
        return static_cast<uint64_t>(av_rescale_q(m_state->format->duration, AV_TIME_BASE_Q, k100ns));
    }
    const AVStream* st = m_state->format->streams[m_state->stream];
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
        return static_cast<uint64_t>(av_rescale_q(st->duration, st->time_base, k100ns));
    }
    return 0;
}

std::string FfmpegDecoder::GetPixelFormatName() const {
    if (!m_state || !m_state->codec) {
        return {};
    }
    const char* name = av_get_pix_fmt_name(m_state->codec->pix_fmt);
    return name ? name : "unknown";
}

bool FfmpegDecoder::Seek(int64_t position) {
    if (!m_state || m_state->stream < 0) {
        return Fail("seek", AVERROR(EINVAL));
    }
    State& s = *m_state;
    const AVStream* st = s.format->streams[s.stream];
    const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    s.target = start + av_rescale_q(position, k100ns, st->time_base);
    s.draining = false;
    av_frame_unref(s.previous);
    if (const int r = av_seek_frame(s.format, s.stream, s.target, AVSEEK_FLAG_BACKWARD); r < 0) {
        return Fail("av_seek_frame", r);
    }
    avcodec_flush_buffers(s.codec);
    return true;
}

VideoFrameReader::ReadResult FfmpegDecoder::ReadFrame(VideoFrameSink& out, const ImageLimits& limits,
                                                      Clock::time_point deadline) {
    using ReadResult = VideoFrameReader::ReadResult;
    if (!m_state || m_state->stream < 0) {
        Fail("read frame", AVERROR(EINVAL));
        return ReadResult::Failed;
    }
    State& s = *m_state;
    s.deadline = deadline;
    auto deliver = [&](const AVFrame* frame) {
        if (!limits.Allows(frame->width, frame->height)) {
            m_lastError = "frame size " + std::to_string(frame->width) + "x" + std::to_string(frame->height) +
                          " is out of bounds";
            return ReadResult::OutOfBounds;
        }
        if (!ConvertToRgba(frame, out, m_lastError)) {
            return ReadResult::Failed;
        }
        return ReadResult::Frame;
    };
    for (;;) {
        if (Clock::now() > deadline) {
            m_lastError = "timed out";
            return ReadResult::TimedOut;
        }
        int r = avcodec_receive_frame(s.codec, s.frame);
        if (r == 0) {
            const int64_t ts = s.frame->best_effort_timestamp;
            if (ts == AV_NOPTS_VALUE || s.target == AV_NOPTS_VALUE || ts >= s.target) {
                const ReadResult result = deliver(s.frame);
                av_frame_unref(s.frame);
                return result;
            }
            // Before the position: keep it in case the stream ends before the position is reached.
            av_frame_unref(s.previous);
            av_frame_move_ref(s.previous, s.frame);
            continue;
        }
        if (r == AVERROR_EOF) {
            if (s.previous->buf[0]) {
                return deliver(s.previous);
            }
            m_lastError = "end of stream";
            return ReadResult::EndOfStream;
        }
        if (r != AVERROR(EAGAIN)) {
            Fail("avcodec_receive_frame", r);
            return ReadResult::Failed;
        }
        if (s.draining) {
            m_lastError = "end of stream";
            return ReadResult::EndOfStream;
        }
        r = av_read_frame(s.format, s.packet);
        if (r == AVERROR_EXIT) {
            m_lastError = "timed out";
            return ReadResult::TimedOut;
        }
        if (r < 0) {
            // End of file or a broken tail: let the decoder give what it holds.
            s.draining = true;
            avcodec_send_packet(s.codec, nullptr);
            continue;
        }
        if (s.packet->stream_index != s.stream) {
            av_packet_unref(s.packet);
            continue;
        }
        r = avcodec_send_packet(s.codec, s.packet);
        av_packet_unref(s.packet);
        // A damaged packet is skipped; the decoder goes on with the next one.
        if (r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_INVALIDDATA) {
            Fail("avcodec_send_packet", r);
            return ReadResult::Failed;
        }
    }
}

#if LIBAVFORMAT_VERSION_MAJOR < 61
int WriteToFile(void* opaque, uint8_t* data, int size) {
#else
int WriteToFile(void* opaque, const uint8_t* data, int size) {
#endif
    return std::fwrite(data, 1, static_cast<size_t>(size), static_cast<std::FILE*>(opaque)) == static_cast<size_t>(size)
               ? size
               : AVERROR(EIO);
}

struct Writer {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* sws = nullptr;
    std::FILE* file = nullptr;
    AVIOContext* customIo = nullptr;

    ~Writer() {
        sws_freeContext(sws);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format) {
            if (customIo) {
                av_freep(&customIo->buffer);
                avio_context_free(&customIo);
            } else if (format->pb) {
                avio_closep(&format->pb);
            }
            avformat_free_context(format);
        }
        if (file) {
            std::fclose(file);
        }
    }

    int Drain(AVStream* stream) {
        for (;;) {
            int r = avcodec_receive_packet(codec, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
                return 0;
            }
            if (r < 0) {
                return r;
            }
            if (packet->duration == 0) {
                packet->duration = 1;
            }
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            r = av_interleaved_write_frame(format, packet);
            if (r < 0) {
                return r;
            }
        }
    }
};

bool WriteVideo(const fs::path& path, const VideoWriteOptions& options, VideoFrameSource& frames, std::string* error) {
    auto fail = [&](const char* call, int code) {
        if (error) {
            *error = std::string(call) + ": " + ErrorText(code);
        }
        return false;
    };
    QuietLibraryLog();
    Writer w;
    if (const int r = avformat_alloc_output_context2(&w.format, nullptr, nullptr, path.c_str()); r < 0) {
        return fail("avformat_alloc_output_context2", r);
    }
    const AVCodec* encoder = avcodec_find_encoder_by_name(options.codec.c_str());
    if (!encoder) {
        return fail("avcodec_find_encoder_by_name", AVERROR_ENCODER_NOT_FOUND);
    }
    AVStream* stream = avformat_new_stream(w.format, nullptr);
    w.codec = avcodec_alloc_context3(encoder);
    w.packet = av_packet_alloc();
    w.frame = av_frame_alloc();
    if (!stream || !w.codec || !w.packet || !w.frame) {
        return fail("allocation", AVERROR(ENOMEM));
    }
    w.codec->width = options.width;
    w.codec->height = options.height;
    w.codec->time_base = AVRational{1, options.framesPerSecond};
    w.codec->framerate = AVRational{options.framesPerSecond, 1};
    w.codec->pix_fmt = encoder->pix_fmts ? encoder->pix_fmts[0] : AV_PIX_FMT_YUV420P;
    w.codec->gop_size = 12;
    w.codec->max_b_frames = 0;
    // A fixed fine quantiser keeps flat test frames close to what was painted.
    w.codec->flags |= AV_CODEC_FLAG_QSCALE;
    w.codec->global_quality = FF_QP2LAMBDA * 2;
    if (w.format->oformat->flags & AVFMT_GLOBALHEADER) {
        w.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (const int r = avcodec_open2(w.codec, encoder, nullptr); r < 0) {
        return fail("avcodec_open2", r);
    }
    if (const int r = avcodec_parameters_from_context(stream->codecpar, w.codec); r < 0) {
        return fail("avcodec_parameters_from_context", r);
    }
    stream->time_base = w.codec->time_base;
    if (options.streamed) {
        w.file = std::fopen(path.c_str(), "wb");
        auto* buffer = static_cast<uint8_t*>(av_malloc(4096));
        w.customIo =
            w.file && buffer ? avio_alloc_context(buffer, 4096, 1, w.file, nullptr, WriteToFile, nullptr) : nullptr;
        if (!w.customIo) {
            av_free(buffer);
            return fail("avio_alloc_context", AVERROR(EIO));
        }
        w.customIo->seekable = 0;
        w.format->pb = w.customIo;
    } else if (const int r = avio_open(&w.format->pb, path.c_str(), AVIO_FLAG_WRITE); r < 0) {
        return fail("avio_open", r);
    }
    if (const int r = avformat_write_header(w.format, nullptr); r < 0) {
        return fail("avformat_write_header", r);
    }
    w.frame->format = w.codec->pix_fmt;
    w.frame->width = options.width;
    w.frame->height = options.height;
    if (const int r = av_frame_get_buffer(w.frame, 0); r < 0) {
        return fail("av_frame_get_buffer", r);
    }
    w.sws = sws_getContext(options.width, options.height, AV_PIX_FMT_RGBA, options.width, options.height,
                           w.codec->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!w.sws) {
        return fail("sws_getContext", AVERROR(EINVAL));
    }
    for (int i = 0; i < options.frameCount; ++i) {
        const uint8_t* const rgba = frames.Frame(i);
        if (const int r = av_frame_make_writable(w.frame); r < 0) {
            return fail("av_frame_make_writable", r);
        }
        const uint8_t* planes[4] = {rgba, nullptr, nullptr, nullptr};
        const int strides[4] = {4 * options.width, 0, 0, 0};
        sws_scale(w.sws, planes, strides, 0, options.height, w.frame->data, w.frame->linesize);
        w.frame->pts = i;
        w.frame->quality = w.codec->global_quality;
        if (const int r = avcodec_send_frame(w.codec, w.frame); r < 0) {
            return fail("avcodec_send_frame", r);
        }
        if (const int r = w.Drain(stream); r < 0) {
            return fail("write frame", r);
        }
    }
    avcodec_send_frame(w.codec, nullptr);
    if (const int r = w.Drain(stream); r < 0) {
        return fail("write frame", r);
    }
    if (const int r = av_write_trailer(w.format); r < 0) {
        return fail("av_write_trailer", r);
    }
    if (w.customIo) {
        avio_flush(w.customIo);
    }
    return true;
}

VideoDecoder* NewDecoder() {
    return new FfmpegDecoder;
}

constexpr VideoModule kModule{&NewDecoder, &WriteVideo};

} // namespace

extern "C" __attribute__((visibility("default"))) const VideoModule* ParlavoxVideoModule1() {
    return &kModule;
}
