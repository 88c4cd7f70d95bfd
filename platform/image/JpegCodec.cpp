/*
 * Decodes JPEG into a row sink, encodes an RGBA image as JPEG, and estimates the quality a JPEG
 * was saved with, all through libjpeg. Each entry point sets up a library struct whose error_exit
 * longjmps back into a worker function that holds the setjmp. The caller then destroys the struct
 * whether the worker succeeded or not. Decoding gives the sink the size and EXIF orientation
 * first, then fills the sink's rows one scanline at a time, going through a scratch row when the
 * file is CMYK.
 */
#include "platform/image/ImageCodecs.h"

#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>

namespace imagecodec {

namespace {

// manager must stay the first member: info->err points at it, and OnJpegError casts that pointer
// back to the whole struct. text stays empty until a fatal library error formats into it.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default exit. It keeps the message, then jumps to the setjmp of the worker
// that is running, which returns false.
void OnJpegError(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->text);
    std::longjmp(error->jump, 1);
}

// Warnings (a truncated file, say) are not errors: the decoded rows stand.
void OnJpegMessage(j_common_ptr) {}

// Must run before jpeg_create_*, which already reports through err. The empty text is how
// DecodeJpeg tells a library failure from a refusal by the sink.
void InstallErrors(JpegError& error, j_common_ptr info) {
    info->err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    error.manager.output_message = OnJpegMessage;
    error.text[0] = '\0';
}

// Only markers kept by jpeg_save_markers are in the list. With no Exif APP1 marker, the result is
// 1, the EXIF value for no rotation or flip.
int OrientationOf(const jpeg_decompress_struct& cinfo) {
    for (jpeg_saved_marker_ptr marker = cinfo.marker_list; marker; marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 1 && marker->data_length > 6 &&
            std::memcmp(marker->data, "Exif\0\0", 6) == 0) {
            return ParseExifOrientation(marker->data + 6, marker->data_length - 6);
        }
    }
    return 1;
}

void CmykToRgba(const uint8_t* cmyk, uint8_t* rgba, int width, bool inverted) {
    for (int x = 0; x < width; ++x) {
        int c = cmyk[x * 4];
        int m = cmyk[x * 4 + 1];
        int y = cmyk[x * 4 + 2];
        int k = cmyk[x * 4 + 3];
        // A file without the Adobe marker stores plain ink amounts, so they are flipped into the
        // same 255-means-no-ink form before mixing.
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        // Adobe files store the inks inverted: 255 means no ink.
        rgba[x * 4] = static_cast<uint8_t>(c * k / 255);
        rgba[x * 4 + 1] = static_cast<uint8_t>(m * k / 255);
        rgba[x * 4 + 2] = static_cast<uint8_t>(y * k / 255);
        rgba[x * 4 + 3] = 0xFF;
    }
}

// The jump target lives here, where the only locals are plain values, so a library error skips
// no destructor; the sink and the row buffer belong to the caller.
bool ReadJpeg(jpeg_decompress_struct* cinfo, JpegError* error, std::FILE* file, RowSink& sink, std::string& text,
              std::vector<uint8_t>& row) {
    // A nonzero return means OnJpegError jumped here. The caller still destroys cinfo.
    if (setjmp(error->jump)) {
        return false;
    }
    jpeg_stdio_src(cinfo, file);
    // Keeps APP1 markers of up to 0xFFFF bytes so OrientationOf can read EXIF. This must come
    // before jpeg_read_header.
    jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(cinfo, TRUE);
    // The sink sees the announced size before any pixel memory is used and may refuse it. Its
    // reason in text is then kept, because error.text is still empty.
    if (!sink.Begin(cinfo->image_width, cinfo->image_height, OrientationOf(*cinfo), text)) {
        return false;
    }
    // CMYK and YCCK are decoded as CMYK and converted by hand. Every other colour space is decoded
    // by libjpeg straight into the sink's RGBA row.
    const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(cinfo);
    if (cmyk) {
        // output_width is known only after jpeg_start_decompress, so the scratch row is sized
        // here.
        row.resize(static_cast<size_t>(cinfo->output_width) * 4);
    }
    while (cinfo->output_scanline < cinfo->output_height) {
        const int y = static_cast<int>(cinfo->output_scanline);
        uint8_t* target = sink.Row(y);
        JSAMPROW line = cmyk ? row.data() : target;
        // A short read ends the loop but the result stays true, so the rows committed so far are
        // kept.
        if (jpeg_read_scanlines(cinfo, &line, 1) != 1) {
            break;
        }
        if (cmyk) {
            CmykToRgba(row.data(), target, static_cast<int>(cinfo->output_width), cinfo->saw_Adobe_marker);
        }
        sink.Commit(y);
    }
    return true;
}

// row must hold 3 * width bytes, as EncodeJpeg sizes it. JPEG stores three components, so each
// colour passes through OnWhite with the pixel's alpha.
bool WriteJpeg(jpeg_compress_struct* cinfo, JpegError* error, std::FILE* file, const Image& image, int quality,
               bool progressive, std::vector<uint8_t>& row) {
    if (setjmp(error->jump)) {
        return false;
    }
    jpeg_stdio_dest(cinfo, file);
    cinfo->image_width = image.GetWidth();
    cinfo->image_height = image.GetHeight();
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the colour space is set before it.
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    if (progressive) {
        jpeg_simple_progression(cinfo);
    }
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height) {
        const uint8_t* src = image.GetBits() + cinfo->next_scanline * image.GetStride();
        for (int x = 0; x < image.GetWidth(); ++x) {
            const uint8_t alpha = src[x * 4 + 3];
            row[x * 3] = OnWhite(src[x * 4], alpha);
            row[x * 3 + 1] = OnWhite(src[x * 4 + 1], alpha);
            row[x * 3 + 2] = OnWhite(src[x * 4 + 2], alpha);
        }
        JSAMPROW line = row.data();
        jpeg_write_scanlines(cinfo, &line, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

// Reads only the header. It fails when quantisation slot 0 holds no table.
bool ReadLumaTable(jpeg_decompress_struct* cinfo, JpegError* error, std::FILE* file, uint16_t (&table)[DCTSIZE2]) {
    if (setjmp(error->jump)) {
        return false;
    }
    jpeg_stdio_src(cinfo, file);
    jpeg_read_header(cinfo, TRUE);
    if (!cinfo->quant_tbl_ptrs[0]) {
        return false;
    }
    for (int i = 0; i < DCTSIZE2; ++i) {
        table[i] = cinfo->quant_tbl_ptrs[0]->quantval[i];
    }
    return true;
}

// Builds the slot-0 table libjpeg writes at this quality, with baseline clamping as in WriteJpeg.
bool TableForQuality(jpeg_compress_struct* cinfo, JpegError* error, int quality, uint16_t (&table)[DCTSIZE2]) {
    if (setjmp(error->jump)) {
        return false;
    }
    cinfo->in_color_space = JCS_RGB;
    cinfo->input_components = 3;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    for (int i = 0; i < DCTSIZE2; ++i) {
        table[i] = cinfo->quant_tbl_ptrs[0]->quantval[i];
    }
    return true;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

bool DecodeJpeg(std::FILE* file, const ImageLimits&, RowSink& sink, std::string& text) {
    jpeg_decompress_struct cinfo{};
    JpegError error{};
    InstallErrors(error, reinterpret_cast<j_common_ptr>(&cinfo));
    jpeg_create_decompress(&cinfo);
    std::vector<uint8_t> row;
    const bool ok = ReadJpeg(&cinfo, &error, file, sink, text, row);
    // Runs on every path, including after a longjmp out of ReadJpeg.
    jpeg_destroy_decompress(&cinfo);
    if (!ok && error.text[0] != '\0') {
        text = std::string("JPEG: ") + error.text;
    }
    return ok;
}

bool EncodeJpeg(const Image& image, std::FILE* file, int quality, bool progressive, std::string& errorText) {
    jpeg_compress_struct cinfo{};
    JpegError error{};
    InstallErrors(error, reinterpret_cast<j_common_ptr>(&cinfo));
    jpeg_create_compress(&cinfo);
    std::vector<uint8_t> row(static_cast<size_t>(image.GetWidth()) * 3);
    const bool ok = WriteJpeg(&cinfo, &error, file, image, quality, progressive, row);
    jpeg_destroy_compress(&cinfo);
    if (!ok) {
        errorText = error.text;
    }
    return ok;
}

} // namespace imagecodec

// Returns the first quality from 1 to 100 whose built table equals the file's, byte for byte. It
// returns -1 when the file cannot be opened or read, or when no quality matches, as with tables
// chosen by another encoder.
int EstimateJpegQuality(const std::filesystem::path& path) {
    using namespace imagecodec;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return -1;
    }
    uint16_t stored[DCTSIZE2] = {};
    {
        jpeg_decompress_struct cinfo{};
        JpegError error{};
        InstallErrors(error, reinterpret_cast<j_common_ptr>(&cinfo));
        jpeg_create_decompress(&cinfo);
        const bool ok = ReadLumaTable(&cinfo, &error, file.get(), stored);
        jpeg_destroy_decompress(&cinfo);
        if (!ok) {
            return -1;
        }
    }
    jpeg_compress_struct cinfo{};
    JpegError error{};
    InstallErrors(error, reinterpret_cast<j_common_ptr>(&cinfo));
    // One compressor serves all tries, since jpeg_set_defaults rebuilds its tables on each call.
    jpeg_create_compress(&cinfo);
    int found = -1;
    for (int quality = 1; quality <= 100 && found < 0; ++quality) {
        uint16_t table[DCTSIZE2] = {};
        if (TableForQuality(&cinfo, &error, quality, table) && std::memcmp(table, stored, sizeof table) == 0) {
            found = quality;
        }
    }
    jpeg_destroy_compress(&cinfo);
    return found;
}
