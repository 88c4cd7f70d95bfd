/*
 * Holds one RGBA picture and moves it between files and memory. A decode detects the format from
 * the first bytes, checks the header's size against ImageLimits, then lets a codec push stored
 * rows into a RowSink. WholeTarget writes those rows straight into the pixel buffer. FittedTarget
 * turns and resamples each row as it arrives, so only the result is ever held. RotateExif and
 * Resample work on a whole buffer and use the same orientation mapping and centre sampling.
 * Failures go through Fail, which empties the buffer and keeps a text for GetLastError; Save
 * encodes into a work file and then renames it onto the path.
 */
#include "platform/image/Image.h"

#include "platform/image/ImageCodecs.h"
#include "platform/image/ImageHeader.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Closes the stream when a FilePtr is destroyed; unique_ptr does not call the deleter for a null
// pointer, so a failed fopen needs no check here.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Gives the label used in error texts; Unknown, and any value outside the listed cases, falls
// through to "unknown".
const char* FormatName(ImageFormat format) {
    switch (format) {
    case ImageFormat::Bmp:
        return "BMP";
    case ImageFormat::Gif:
        return "GIF";
    case ImageFormat::Jpeg:
        return "JPEG";
    case ImageFormat::Png:
        return "PNG";
    case ImageFormat::Unknown:
        break;
    }
    return "unknown";
}

// A name no other call of this process or another one uses at the same moment.
fs::path WorkFileFor(const fs::path& path) {
    // The counter is atomic, so concurrent calls in this process get distinct numbers; the process
    // id keeps other processes apart. For example, "a.png" becomes "a.png.part-<pid>-<n>".
    static std::atomic<uint64_t> counter{0};
    fs::path work = path;
    work += ".part-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    return work;
}

} // namespace

// Resets every field a decode can set, including the source format and orientation. Fail resets
// only the size, pixels and error text, so callers start with Clear.
void Image::Clear() {
    m_width = 0;
    m_height = 0;
    m_pixels.clear();
    // Asks the vector to release its storage, so a failed or replaced large picture does not keep
    // its memory.
    m_pixels.shrink_to_fit();
    m_sourceFormat = ImageFormat::Unknown;
    m_orientation = 1;
    m_lastError.clear();
}

void Image::Fail(std::string text) {
    m_width = 0;
    m_height = 0;
    m_pixels.clear();
    m_pixels.shrink_to_fit();
    m_lastError = std::move(text);
}

// Refuses the size before allocating, so a decoder's reported size never reaches the allocation
// unchecked. After Allows, both sides lie between 1 and maxSide, and the casts to int below rely
// on that.
bool Image::Allocate(int64_t width, int64_t height, const ImageLimits& limits) {
    if (!limits.Allows(width, height)) {
        Fail(imagecodec::OutOfBounds(width, height));
        return false;
    }
    try {
        // Zero-filled, four bytes per pixel in R, G, B, A order; a bad_alloc is turned into a
        // failure with a text instead of escaping.
        m_pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    } catch (const std::bad_alloc&) {
        Fail("out of memory for " + std::to_string(width) + "x" + std::to_string(height));
        return false;
    }
    m_width = static_cast<int>(width);
    m_height = static_cast<int>(height);
    return true;
}

// Allocate zero-fills the buffer, then the loop writes the colour into every pixel. Create(2, 1,
// 0xFF102030) leaves the bytes 10 20 30 FF twice.
bool Image::Create(int width, int height, uint32_t argb, const ImageLimits& limits) {
    Clear();
    if (!Allocate(width, height, limits)) {
        return false;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            SetPixel(x, y, argb);
        }
    }
    return true;
}

namespace {

// Rows straight into the picture.
class WholeTarget : public imagecodec::RowSink {
public:
    // Holds references only; it lives within a single Decode call, which outlives it.
    WholeTarget(Image& image, const ImageLimits& limits) : m_image(image), m_limits(limits) {}

    // Allocate checks the decoder's reported size against the limits again and takes the error
    // text on refusal. The orientation is only stored here; RotateExif applies it later.
    bool Begin(int64_t width, int64_t height, int orientation, std::string& error) override {
        if (!m_image.Allocate(width, height, m_limits)) {
            error = m_image.GetLastError();
            return false;
        }
        m_image.SetExifOrientation(orientation);
        return true;
    }
    // Hands out stored row y inside the picture itself, so rows are final once written and Commit
    // has nothing to do.
    uint8_t* Row(int y) override { return m_image.GetBits() + static_cast<size_t>(y) * m_image.GetStride(); }
    void Commit(int) override {}

private:
    Image& m_image;
    const ImageLimits& m_limits;
};

// Each stored row lands in a scratch row; the pixels the upright, resampled picture takes from
// it are copied out at once. Target pixel (x, y) samples the upright pixel under its centre,
// which the orientation maps to one stored pixel: for orientations 1 to 4 the stored row follows
// from y and the stored column from x, for 5 to 8 (stored on its side) the other way round.
class FittedTarget : public imagecodec::RowSink {
public:
    // Keeps references to the image, the limits and the fit function; LoadFitted owns all three
    // and keeps them for as long as the target lives.
    FittedTarget(Image& image, const ImageLimits& limits, const Image::FitFunction& fit)
        : m_image(image), m_limits(limits), m_fit(fit) {}

    bool Begin(int64_t width, int64_t height, int orientation, std::string& error) override {
        if (!m_limits.Allows(width, height)) {
            error = imagecodec::OutOfBounds(width, height);
            return false;
        }
        // Any orientation outside 1 to 8 is treated as 1, which means upright.
        m_orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
        const bool onSide = m_orientation >= 5;
        const int uprightWidth = static_cast<int>(onSide ? height : width);
        const int uprightHeight = static_cast<int>(onSide ? width : height);
        auto [newWidth, newHeight] = m_fit(uprightWidth, uprightHeight);
        // If either side is 0, both sides fall back to the upright size, so no resampling takes
        // place.
        if (newWidth == 0 || newHeight == 0) {
            newWidth = uprightWidth;
            newHeight = uprightHeight;
        }
        if (!m_image.Allocate(newWidth, newHeight, m_limits)) {
            error = m_image.GetLastError();
            return false;
        }
        // Index in a side of length from that lies under the centre of position i in a side of
        // length to, computed in 64 bits. With from 10 and to 4 it gives 1, 3, 6 and 8.
        const auto centre = [](int64_t i, int64_t from, int64_t to) {
            return static_cast<int>((2 * i + 1) * from / (2 * to));
        };
        const int w = static_cast<int>(width);
        const int h = static_cast<int>(height);
        const bool mirrorColumns = m_orientation == 2 || m_orientation == 3 || m_orientation == 7 || m_orientation == 8;
        const bool mirrorRows = m_orientation == 3 || m_orientation == 4 || m_orientation == 6 || m_orientation == 7;
        // Lines of the target that run along a stored row: its rows, or its columns when on its side.
        const int lines = onSide ? newWidth : newHeight;
        const int across = onSide ? newHeight : newWidth;
        // One list per stored row, naming the target lines that sample it. When the picture is
        // enlarged, a list may hold several lines; a row nobody samples keeps an empty list and
        // costs nothing in Commit.
        m_linesOfRow.assign(static_cast<size_t>(h), {});
        for (int line = 0; line < lines; ++line) {
            const int upright = centre(line, onSide ? uprightWidth : uprightHeight, lines);
            m_linesOfRow[static_cast<size_t>(mirrorRows ? h - 1 - upright : upright)].push_back(line);
        }
        // For each position along a target line, the stored column to copy from, with mirroring
        // already applied.
        m_columnAt.resize(static_cast<size_t>(across));
        for (int i = 0; i < across; ++i) {
            const int upright = centre(i, onSide ? uprightHeight : uprightWidth, across);
            m_columnAt[static_cast<size_t>(i)] = mirrorColumns ? w - 1 - upright : upright;
        }
        // One stored row of width * 4 bytes; every decoder call to Row gets this same buffer back.
        m_scratch.assign(static_cast<size_t>(width) * 4, 0);
        return true;
    }

    uint8_t* Row(int) override { return m_scratch.data(); }

    void Commit(int y) override {
        // A row index outside the stored height is ignored, so nothing is written outside
        // m_linesOfRow.
        if (y < 0 || static_cast<size_t>(y) >= m_linesOfRow.size()) {
            return;
        }
        const auto* source = reinterpret_cast<const uint32_t*>(m_scratch.data());
        auto* target = reinterpret_cast<uint32_t*>(m_image.GetBits());
        const size_t width = static_cast<size_t>(m_image.GetWidth());
        const bool onSide = m_orientation >= 5;
        // When the picture is on its side, line is a target column and i a target row, which is
        // why the two cases swap the roles in at.
        for (const int line : m_linesOfRow[static_cast<size_t>(y)]) {
            for (size_t i = 0; i < m_columnAt.size(); ++i) {
                const size_t at =
                    onSide ? i * width + static_cast<size_t>(line) : static_cast<size_t>(line) * width + i;
                std::memcpy(target + at, source + m_columnAt[i], 4);
            }
        }
    }

private:
    Image& m_image;
    const ImageLimits& m_limits;
    const Image::FitFunction& m_fit;
    int m_orientation = 1;
    std::vector<std::vector<int>> m_linesOfRow;
    std::vector<int> m_columnAt;
    std::vector<uint8_t> m_scratch;
};

} // namespace

// Shared by both decode paths. It validates the stream and the header size before the sink
// allocates anything, and sets the source format only on success.
bool Image::DecodeInto(std::FILE* file, const ImageLimits& limits, imagecodec::RowSink& target) {
    if (!file) {
        Fail("no file");
        return false;
    }
    // The position is recorded so the format probe and the header reader can both rewind to it; a
    // stream that cannot tell or seek fails here.
    const long start = std::ftell(file);
    uint8_t head[8] = {};
    const size_t got = std::fread(head, 1, sizeof head, file);
    const ImageFormat format = DetectImageFormat(head, got);
    if (start < 0 || std::fseek(file, start, SEEK_SET) != 0) {
        Fail("cannot seek in the file");
        return false;
    }
    if (format == ImageFormat::Unknown) {
        Fail("unknown image format");
        return false;
    }
    // The size in the header decides before any decoder allocates; a GIF without a screen size
    // is left to its decoder, which checks the frame.
    const std::optional<ImageHeader> header = ReadImageHeader(file);
    // A header that cannot be read rejects the file before any decoder runs.
    if (!header) {
        Fail(std::string("unreadable ") + FormatName(format) + " header");
        return false;
    }
    const bool gifWithoutScreen = format == ImageFormat::Gif && (header->width == 0 || header->height == 0);
    if (!gifWithoutScreen && !limits.Allows(header->width, header->height)) {
        Fail(imagecodec::OutOfBounds(header->width, header->height));
        return false;
    }
    // ReadImageHeader consumed bytes, so the decoder must be put back at the start of the data.
    if (std::fseek(file, start, SEEK_SET) != 0) {
        Fail("cannot seek in the file");
        return false;
    }
    std::string error;
    bool ok = false;
    switch (format) {
    case ImageFormat::Bmp:
        ok = imagecodec::DecodeBmp(file, limits, target, error);
        break;
    case ImageFormat::Gif:
        ok = imagecodec::DecodeGif(file, limits, target, error);
        break;
    case ImageFormat::Jpeg:
        ok = imagecodec::DecodeJpeg(file, limits, target, error);
        break;
    case ImageFormat::Png:
        ok = imagecodec::DecodePng(file, limits, target, error);
        break;
    case ImageFormat::Unknown:
        break;
    }
    if (!ok) {
        // If the codec left no text, a generic one naming the format is used.
        Fail(error.empty() ? std::string(FormatName(format)) + " decoding failed" : error);
        return false;
    }
    m_sourceFormat = format;
    return true;
}

// Clear drops any earlier picture and error before WholeTarget allocates the new one.
bool Image::Decode(std::FILE* file, const ImageLimits& limits) {
    Clear();
    WholeTarget target(*this, limits);
    return DecodeInto(file, limits, target);
}

// Like Load, but decodes through a FittedTarget, so only the fitted, upright picture is ever
// allocated.
bool Image::LoadFitted(const fs::path& path, ImageFormat format, const ImageLimits& limits, const FitFunction& fit) {
    Clear();
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        Fail("cannot open " + path.string());
        return false;
    }
    uint8_t head[8] = {};
    const size_t got = std::fread(head, 1, sizeof head, file.get());
    // The file must be of the format the caller asked for. It is rewound to 0 because the probe
    // read consumed the head.
    if (DetectImageFormat(head, got) != format || std::fseek(file.get(), 0, SEEK_SET) != 0) {
        Fail(std::string("not a ") + FormatName(format) + " file");
        return false;
    }
    FittedTarget target(*this, limits, fit);
    if (!DecodeInto(file.get(), limits, target)) {
        return false;
    }
    // FittedTarget has already turned the pixels, so the orientation is reset to keep RotateExif
    // from turning them again.
    m_orientation = 1;
    return true;
}

bool Image::Decode(const fs::path& path, const ImageLimits& limits) {
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        // Clear comes first because Fail alone keeps the earlier source format and orientation.
        Clear();
        Fail("cannot open " + path.string());
        return false;
    }
    return Decode(file.get(), limits);
}

bool Image::Load(const fs::path& path, ImageFormat format, const ImageLimits& limits) {
    Clear();
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        Fail("cannot open " + path.string());
        return false;
    }
    uint8_t head[8] = {};
    const size_t got = std::fread(head, 1, sizeof head, file.get());
    // The format is checked here against the caller's choice; DecodeInto detects it again for its
    // own dispatch.
    if (DetectImageFormat(head, got) != format || std::fseek(file.get(), 0, SEEK_SET) != 0) {
        Fail(std::string("not a ") + FormatName(format) + " file");
        return false;
    }
    return Decode(file.get(), limits);
}

uint32_t Image::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
        return 0;
    }
    // Pixels are stored in R, G, B, A order and returned as 0xAARRGGBB: the bytes 10 20 30 FF give
    // 0xFF102030.
    const uint8_t* p = m_pixels.data() + (static_cast<size_t>(y) * m_width + x) * 4;
    return (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

void Image::SetPixel(int x, int y, uint32_t argb) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
        return;
    }
    uint8_t* p = m_pixels.data() + (static_cast<size_t>(y) * m_width + x) * 4;
    p[0] = static_cast<uint8_t>(argb >> 16);
    p[1] = static_cast<uint8_t>(argb >> 8);
    p[2] = static_cast<uint8_t>(argb);
    p[3] = static_cast<uint8_t>(argb >> 24);
}

// The orientation is read and reset to 1 first. It ends up 1 even when nothing is turned: an
// invalid picture, orientation 1, a value out of range, or a failed allocation.
void Image::RotateExif() {
    const int orientation = m_orientation;
    m_orientation = 1;
    if (!IsValid() || orientation < 2 || orientation > 8) {
        return;
    }
    const int w = m_width;
    const int h = m_height;
    // Orientations 5 to 8 store the picture lying on its side.
    const bool swap = orientation >= 5;
    const int nw = swap ? h : w;
    const int nh = swap ? w : h;
    std::vector<uint8_t> turned;
    try {
        // The turned buffer has the same byte count, since only width and height swap. On
        // bad_alloc the picture stays as it was, with a text left in the last error.
        turned.resize(m_pixels.size());
    } catch (const std::bad_alloc&) {
        m_lastError = "out of memory turning the picture";
        return;
    }
    const auto* src = reinterpret_cast<const uint32_t*>(m_pixels.data());
    auto* dst = reinterpret_cast<uint32_t*>(turned.data());
    for (int y = 0; y < nh; ++y) {
        for (int x = 0; x < nw; ++x) {
            int sx = x;
            int sy = y;
            switch (orientation) {
            case 2: // mirrored
                sx = w - 1 - x;
                break;
            case 3: // upside down
                sx = w - 1 - x;
                sy = h - 1 - y;
                break;
            case 4: // mirrored upside down
                sy = h - 1 - y;
                break;
            case 5: // transposed
                sx = y;
                sy = x;
                break;
            // Example with w 4 and h 3: the result is 3 wide and 4 high, and target (0, 0) takes
            // the stored pixel at column 0, row 2, the bottom-left one.
            case 6: // needs a quarter turn clockwise
                sx = y;
                sy = h - 1 - x;
                break;
            case 7: // transversed
                sx = w - 1 - y;
                sy = h - 1 - x;
                break;
            case 8: // needs a quarter turn counter-clockwise
                sx = w - 1 - y;
                sy = x;
                break;
            default:
                break;
            }
            dst[static_cast<size_t>(y) * nw + x] = src[static_cast<size_t>(sy) * w + sx];
        }
    }
    m_pixels.swap(turned);
    m_width = nw;
    m_height = nh;
}

bool Image::Resample(int width, int height, const ImageLimits& limits) {
    // A side of 0 or an unchanged size is a no-op. An invalid picture returns false without
    // setting a text.
    if (!IsValid() || width == 0 || height == 0 || (width == m_width && height == m_height)) {
        return IsValid();
    }
    if (!limits.Allows(width, height)) {
        m_lastError = "resample size " + std::to_string(width) + "x" + std::to_string(height) + " is out of bounds";
        return false;
    }
    std::vector<uint8_t> scaled;
    try {
        scaled.resize(static_cast<size_t>(width) * height * 4);
    } catch (const std::bad_alloc&) {
        m_lastError = "out of memory resampling";
        return false;
    }
    // Column sources are computed once and reused for every row. Shrinking 10 columns to 4 samples
    // columns 1, 3, 6 and 8.
    std::vector<int> columns(width);
    for (int x = 0; x < width; ++x) {
        // The source pixel under the centre of the new one.
        columns[x] = static_cast<int>((int64_t{2} * x + 1) * m_width / (int64_t{2} * width));
    }
    const auto* src = reinterpret_cast<const uint32_t*>(m_pixels.data());
    auto* dst = reinterpret_cast<uint32_t*>(scaled.data());
    for (int y = 0; y < height; ++y) {
        const int sy = static_cast<int>((int64_t{2} * y + 1) * m_height / (int64_t{2} * height));
        const uint32_t* row = src + static_cast<size_t>(sy) * m_width;
        for (int x = 0; x < width; ++x) {
            dst[static_cast<size_t>(y) * width + x] = row[columns[x]];
        }
    }
    m_pixels.swap(scaled);
    m_width = width;
    m_height = height;
    return true;
}

bool Image::Save(const fs::path& path, ImageFormat format) {
    if (!IsValid()) {
        m_lastError = "no picture to save";
        return false;
    }
    if (format == ImageFormat::Unknown) {
        m_lastError = "no format to save as";
        return false;
    }
    // The picture is written under another name and reaches path only through the rename below,
    // after the whole file is written and closed.
    const fs::path work = WorkFileFor(path);
    std::string error;
    bool ok = false;
    {
        // The inner block makes the stream close before the rename or removal runs.
        FilePtr file(std::fopen(work.c_str(), "wb"));
        if (!file) {
            m_lastError = "cannot create " + work.string();
            return false;
        }
        switch (format) {
        case ImageFormat::Bmp:
            ok = imagecodec::EncodeBmp(*this, file.get(), error);
            break;
        case ImageFormat::Gif:
            ok = imagecodec::EncodeGif(*this, file.get(), error);
            break;
        case ImageFormat::Jpeg: {
            // The quality is clamped to 1 to 100 and rounded half away from zero: 0.4 gives 1, 150
            // gives 100, and 74.5 gives 75. fmax also maps NaN to 1.
            const int quality = static_cast<int>(std::lround(std::fmin(std::fmax(m_jpegQuality, 1.0f), 100.0f)));
            ok = imagecodec::EncodeJpeg(*this, file.get(), quality, m_jpegProgressive, error);
            break;
        }
        case ImageFormat::Png:
            ok = imagecodec::EncodePng(*this, file.get(), m_pngInterlaced, error);
            break;
        case ImageFormat::Unknown:
            break;
        }
        // Flush and the stream's error flag catch buffered write failures that the encoder's own
        // result does not show.
        if (ok && (std::fflush(file.get()) != 0 || std::ferror(file.get()))) {
            ok = false;
            error = "write failed";
        }
        // release hands the stream over so the deleter cannot close it a second time; a failing
        // fclose also fails an otherwise good save.
        if (std::fclose(file.release()) != 0 && ok) {
            ok = false;
            error = "write failed";
        }
    }
    std::error_code ec;
    if (ok) {
        fs::rename(work, path, ec);
        if (ec) {
            ok = false;
            error = "cannot move the picture into place: " + ec.message();
        }
    }
    if (!ok) {
        // On any failure the work file is removed and the target path is left untouched; the
        // removal's own error is ignored.
        fs::remove(work, ec);
        m_lastError = std::string(FormatName(format)) + " encoding failed: " + error;
    }
    return ok;
}
