/*
 * Reads the first frame of a GIF and writes a single-frame GIF through giflib. giflib's file I/O
 * goes through callbacks that treat the library's UserData as the FILE*. Decoding walks records up
 * to the first image, noting any transparency index from a graphics control extension. It places
 * the frame on a screen-sized RGBA canvas, and rows may arrive interlaced. Encoding keeps the
 * exact colours when there are 256 or fewer, with one index for all mostly-clear pixels. Otherwise
 * it flattens the pixels through OnWhite and lets giflib quantize them.
 */
#include "platform/image/ImageCodecs.h"

#include <gif_lib.h>

#include <cstring>
#include <unordered_map>
#include <vector>

namespace imagecodec {

namespace {

int ReadFromFile(GifFileType* gif, GifByteType* buffer, int count) {
    return static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(count), static_cast<std::FILE*>(gif->UserData)));
}

int WriteToFile(GifFileType* gif, const GifByteType* buffer, int count) {
    return static_cast<int>(std::fwrite(buffer, 1, static_cast<size_t>(count), static_cast<std::FILE*>(gif->UserData)));
}

std::string GifError(int code) {
    const char* text = GifErrorString(code);
    // GifErrorString may give null for an unknown code, so the number is shown instead.
    return std::string("GIF: ") + (text ? text : "error " + std::to_string(code));
}

// Reads records up to the first frame and hands the sink its rows on a transparent canvas of
// the screen size.
bool ReadFirstFrame(GifFileType* gif, const ImageLimits& limits, RowSink& sink, std::string& error) {
    // Set by a graphics control extension before the frame. When its flag bit is clear, the value
    // goes back to -1.
    int transparent = -1;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
            error = GifError(gif->Error);
            return false;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
                error = GifError(gif->Error);
                return false;
            }
            // block[0] is the block length, bit 0 of block[1] says whether a transparent index is
            // present, and block[4] holds that index.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                transparent = (block[1] & 0x01) ? block[4] : -1;
            }
            // The remaining sub-blocks must be read so the next record type starts at a record
            // boundary.
            while (block) {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
                    error = GifError(gif->Error);
                    return false;
                }
            }
            continue;
        }
        // A terminator or any other record before the first image means no frame to show.
        if (type != IMAGE_DESC_RECORD_TYPE) {
            error = "GIF: no frame";
            return false;
        }
        break;
    }
    if (DGifGetImageDesc(gif) == GIF_ERROR) {
        error = GifError(gif->Error);
        return false;
    }
    const GifImageDesc& frame = gif->Image;
    // A frame's local colour table overrides the global one.
    const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!map) {
        error = "GIF: no colour table";
        return false;
    }
    const bool hasScreen = gif->SWidth > 0 && gif->SHeight > 0;
    const int width = hasScreen ? gif->SWidth : frame.Width;
    const int height = hasScreen ? gif->SHeight : frame.Height;
    // The frame's size is checked against the limits, while the canvas takes the screen size when
    // one is set.
    if (!limits.Allows(frame.Width, frame.Height)) {
        error = "GIF frame: " + OutOfBounds(frame.Width, frame.Height);
        return false;
    }
    if (!sink.Begin(width, height, 1, error)) {
        return false;
    }
    const size_t stride = static_cast<size_t>(width) * 4;
    // Rows the frame does not cover stay transparent.
    for (int y = 0; y < height; ++y) {
        // Rows above and below the frame are cleared and committed here, because the frame loop
        // touches only its own rows.
        if (y < frame.Top || y >= frame.Top + frame.Height) {
            std::memset(sink.Row(y), 0, stride);
            sink.Commit(y);
        }
    }
    std::vector<GifPixelType> line(static_cast<size_t>(frame.Width));
    // Interlaced frames arrive in four passes of rows.
    static constexpr int kStart[] = {0, 4, 2, 1};
    static constexpr int kStep[] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int first = frame.Interlace ? kStart[pass] : 0;
        const int step = frame.Interlace ? kStep[pass] : 1;
        for (int row = first; row < frame.Height; row += step) {
            // Each line is read even when it lies off the canvas, so the decoder stays in step
            // with the stream.
            if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) {
                error = GifError(gif->Error);
                return false;
            }
            const int y = frame.Top + row;
            if (y < 0 || y >= height) {
                continue;
            }
            uint8_t* target = sink.Row(y);
            // Clearing first leaves columns outside the frame, and pixels with the transparent
            // index, at zero alpha.
            std::memset(target, 0, stride);
            for (int col = 0; col < frame.Width; ++col) {
                const int x = frame.Left + col;
                const int index = line[col];
                if (x >= width || index == transparent) {
                    continue;
                }
                uint8_t* p = target + static_cast<size_t>(x) * 4;
                // An index beyond the table leaves the pixel opaque black.
                if (index < map->ColorCount) {
                    p[0] = map->Colors[index].Red;
                    p[1] = map->Colors[index].Green;
                    p[2] = map->Colors[index].Blue;
                }
                p[3] = 0xFF;
            }
            sink.Commit(y);
        }
    }
    return true;
}

} // namespace

bool DecodeGif(std::FILE* file, const ImageLimits& limits, RowSink& sink, std::string& error) {
    int code = 0;
    GifFileType* gif = DGifOpen(file, ReadFromFile, &code);
    if (!gif) {
        error = GifError(code);
        return false;
    }
    const bool ok = ReadFirstFrame(gif, limits, sink, error);
    // Closed whether or not the frame was read, so the decoder's state is released on errors too.
    DGifCloseFile(gif, &code);
    return ok;
}

bool EncodeGif(const Image& image, std::FILE* file, std::string& errorText) {
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    const size_t count = static_cast<size_t>(width) * height;
    std::vector<GifPixelType> indices(count);
    std::vector<GifColorType> colours;
    int transparent = -1;

    // A picture of at most 256 colours (a decoded GIF always is one) keeps them exactly.
    std::unordered_map<uint32_t, int> palette;
    bool exact = true;
    // All pixels with alpha below 128 share key 0, which no opaque key can equal because opaque
    // keys carry 0xFF in the top byte. Finding a 257th distinct key stops the scan.
    for (size_t i = 0; i < count && exact; ++i) {
        const uint8_t* p = image.GetBits() + i * 4;
        const bool clear = p[3] < 128;
        const uint32_t key = clear ? 0u : 0xFF000000u | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
        auto it = palette.find(key);
        if (it == palette.end()) {
            if (palette.size() == 256) {
                exact = false;
                break;
            }
            it = palette.emplace(key, static_cast<int>(colours.size())).first;
            colours.push_back(GifColorType{p[0], p[1], p[2]});
            if (clear) {
                // The clear entry is stored as black, and its index becomes the transparent one.
                transparent = it->second;
                colours.back() = GifColorType{0, 0, 0};
            }
        }
        indices[i] = static_cast<GifPixelType>(it->second);
    }
    // Too many colours: transparency is dropped, each channel is passed with its alpha through
    // OnWhite, and giflib reduces the result to at most 256 entries, reporting the count in size.
    if (!exact) {
        transparent = -1;
        std::vector<GifByteType> red(count), green(count), blue(count);
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* p = image.GetBits() + i * 4;
            red[i] = OnWhite(p[0], p[3]);
            green[i] = OnWhite(p[1], p[3]);
            blue[i] = OnWhite(p[2], p[3]);
        }
        int size = 256;
        colours.assign(256, GifColorType{0, 0, 0});
        if (GifQuantizeBuffer(width, height, &size, red.data(), green.data(), blue.data(), indices.data(),
                              colours.data()) == GIF_ERROR) {
            errorText = "colour reduction failed";
            return false;
        }
        colours.resize(static_cast<size_t>(size));
    }
    // Colour tables hold a power of two entries, at least 2. For example, 5 colours give 8, and
    // the extra entries are filled with black.
    int tableSize = 2;
    while (tableSize < static_cast<int>(colours.size())) {
        tableSize *= 2;
    }
    colours.resize(static_cast<size_t>(tableSize), GifColorType{0, 0, 0});
    ColorMapObject* map = GifMakeMapObject(tableSize, colours.data());
    if (!map) {
        errorText = "no colour table";
        return false;
    }
    int error = 0;
    GifFileType* gif = EGifOpen(file, WriteToFile, &error);
    if (!gif) {
        GifFreeMapObject(map);
        errorText = GifError(error);
        return false;
    }
    bool ok = true;
    // A transparent index needs a graphics control extension, so the version is raised only then.
    EGifSetGifVersion(gif, transparent >= 0);
    // Colour resolution 8, background index 0, and the table as the global one.
    if (EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_ERROR) {
        ok = false;
    }
    if (ok && transparent >= 0) {
        // Flag 0x01 turns on transparency with no delay, and the last byte is the index.
        const GifByteType control[4] = {0x01, 0, 0, static_cast<GifByteType>(transparent)};
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) != GIF_ERROR;
    }
    if (ok) {
        // The frame covers the whole screen, is not interlaced, and has no local table.
        ok = EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) != GIF_ERROR;
    }
    for (int y = 0; ok && y < height; ++y) {
        ok = EGifPutLine(gif, indices.data() + static_cast<size_t>(y) * width, width) != GIF_ERROR;
    }
    if (!ok) {
        errorText = GifError(gif->Error);
    }
    // A close failure is reported only when nothing failed earlier, so the first error's text is
    // kept.
    if (EGifCloseFile(gif, &error) == GIF_ERROR && ok) {
        ok = false;
        errorText = GifError(error);
    }
    // The map is freed on every path that reached the open.
    GifFreeMapObject(map);
    return ok;
}

} // namespace imagecodec
