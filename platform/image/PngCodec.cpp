/*
 * Decodes PNG into a row sink and encodes an RGBA image as PNG, through libpng. As in the JPEG
 * codec, setjmp sits in worker functions whose locals are plain values. libpng errors store their
 * message through the error pointer and longjmp back there. Decoding turns every PNG into 8-bit
 * RGBA, so each row is 4 * width bytes, and streams rows straight to the sink unless the file is
 * interlaced. Encoding writes RGB unless some alpha byte differs from 0xFF.
 */
#include "platform/image/ImageCodecs.h"

#include <png.h>

#include <cstring>
#include <new>
#include <vector>

namespace imagecodec {

namespace {

// The error pointer is the std::string given to png_create_*_struct. A null message gets a generic
// text.
void OnPngError(png_structp png, png_const_charp message) {
    if (auto* text = static_cast<std::string*>(png_get_error_ptr(png))) {
        *text = message ? message : "PNG error";
    }
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// The jump target lives here, where the only locals are plain values, so a libpng error skips
// no destructor; the sink and the buffers belong to the callers.
bool ReadRows(png_structp png, png_infop info, std::FILE* file, RowSink& sink, std::string& error,
              std::vector<uint8_t>& whole) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // Orientation is always 1 here. The sink may refuse the size before any transform or pixel
    // allocation.
    if (!sink.Begin(width, height, 1, error)) {
        return false;
    }
    // Palette and low-bit gray expand to 8 bits, 16-bit samples drop to 8, gray becomes RGB, and a
    // 0xFF alpha is added where none exists. Every colour type therefore ends at four bytes per
    // pixel once png_read_update_info applies the transforms.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t stride = static_cast<size_t>(width) * 4;
    // Guards the 4 * width assumption that both copy paths below rely on.
    if (png_get_rowbytes(png, info) != stride) {
        error = "unexpected PNG row layout";
        return false;
    }
    if (passes == 1) {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, sink.Row(static_cast<int>(y)), nullptr);
            sink.Commit(static_cast<int>(y));
        }
        return true;
    }
    // Interlaced rows are completed pass by pass, so the whole picture is needed at once.
    try {
        whole.assign(stride * height, 0);
    } catch (const std::bad_alloc&) {
        error = "out of memory for an interlaced PNG";
        return false;
    }
    // Each pass writes only its own pixels into the same row buffers, so the rows are complete
    // only after the last pass.
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, whole.data() + y * stride, nullptr);
        }
    }
    for (png_uint_32 y = 0; y < height; ++y) {
        std::memcpy(sink.Row(static_cast<int>(y)), whole.data() + y * stride, stride);
        sink.Commit(static_cast<int>(y));
    }
    return true;
}

// row must hold 3 * width bytes. With alpha, rows go straight from the image instead.
bool WriteRows(png_structp png, png_infop info, std::FILE* file, const Image& image, bool alpha, bool interlaced,
               std::vector<uint8_t>& row) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, image.GetWidth(), image.GetHeight(), 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    // With Adam7, png_set_interlace_handling returns 7 and every row is handed over once per pass,
    // hence y = i % height. libpng takes from each row the pixels that pass needs.
    for (int i = 0; i < passes * image.GetHeight(); ++i) {
        const int y = i % image.GetHeight();
        const uint8_t* src = image.GetBits() + y * image.GetStride();
        if (alpha) {
            png_write_row(png, src);
            continue;
        }
        for (int x = 0; x < image.GetWidth(); ++x) {
            row[x * 3] = src[x * 4];
            row[x * 3 + 1] = src[x * 4 + 1];
            row[x * 3 + 2] = src[x * 4 + 2];
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    return true;
}

} // namespace

// Only OnPngError fills libraryError. It then overrides error, so a refusal by the sink keeps its
// own text.
bool DecodePng(std::FILE* file, const ImageLimits&, RowSink& sink, std::string& error) {
    std::string libraryError;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &libraryError, OnPngError, OnPngWarning);
    if (!png) {
        error = "PNG reader unavailable";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> whole;
    const bool ok = info && ReadRows(png, info, file, sink, error, whole);
    // info may be null when its creation failed.
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (!ok && !libraryError.empty()) {
        error = "PNG: " + libraryError;
    }
    return ok;
}

bool EncodePng(const Image& image, std::FILE* file, bool interlaced, std::string& error) {
    bool alpha = false;
    // Reads byte 3 of every four across stride * height bytes, stopping at the first alpha other
    // than 0xFF.
    for (size_t i = 3; i < image.GetStride() * image.GetHeight(); i += 4) {
        if (image.GetBits()[i] != 0xFF) {
            alpha = true;
            break;
        }
    }
    std::vector<uint8_t> row(static_cast<size_t>(image.GetWidth()) * 3);
    // Here the library message goes straight into the caller's error.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
    if (!png) {
        error = "PNG writer unavailable";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    const bool ok = info && WriteRows(png, info, file, image, alpha, interlaced, row);
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return ok;
}

} // namespace imagecodec
