/*
 * Reads picture sizes, makes thumbnails and recompresses pictures for upload, with no state kept
 * between calls. GetImageSize scans JPEG and PNG headers itself and falls back to the toolkit's
 * header reader for other formats, or when a scan finds nothing. CompressThumbnailImage and
 * CompressUploadImage each decode the source with Image and write a uniquely named work file into
 * the settings' temp folder. CreateThumbnailFile runs the thumbnail step and then moves its work
 * file over the destination. Every failure ends as a result code, a false return or a log line.
 */
#include "media/ImageUtils.h"

#include "foundation/GlobalData.h"

#include "foundation/FileUtils.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "media/WorkFiles.h"
#include "platform/image/Image.h"
#include "platform/image/ImageHeader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

namespace {

// Files of this size or larger are refused before the finer 20 MiB limit is checked.
constexpr int64_t kFourGiB = int64_t{4} * 1024 * 1024 * 1024;
// Each side may be at most 16380, and width times height at most 167,000,000. For example, 16380 x
// 10000 (163,800,000 pixels) passes, but 16380 x 11000 (180,180,000) does not.
constexpr ImageLimits kThumbnailLimits{16380, 167'000'000};
// Upload recompression decodes with the toolkit's general bounds.
constexpr ImageLimits kUploadLimits{};

// Lets unique_ptr close the stream on every return path of the two scanners.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr OpenRead(const std::u16string& path) {
    return FilePtr(std::fopen(ToFsPath(path).c_str(), "rb"));
}

std::string Utf8(const std::u16string& text) {
    return Utf16ToUtf8(text);
}

// The extension is lower-cased, so "Photo.JPG" and "photo.jpg" take the same path.
std::u16string LowerExt(const std::u16string& path) {
    return ToLowerW(GetFileExt(path));
}

// Any extension not listed gives Unknown, which CompressUploadImage refuses.
ImageFormat FormatForExt(const std::u16string& ext) {
    if (ext == u"png") {
        return ImageFormat::Png;
    }
    if (ext == u"jpg" || ext == u"jpeg" || ext == u"jfif") {
        return ImageFormat::Jpeg;
    }
    if (ext == u"bmp") {
        return ImageFormat::Bmp;
    }
    if (ext == u"gif") {
        return ImageFormat::Gif;
    }
    return ImageFormat::Unknown;
}

// Big-endian 16-bit value: the bytes 0x01 0x40 give 320.
uint32_t Be16(const uint8_t* p) {
    return (uint32_t{p[0]} << 8) | p[1];
}

// Returns (-1,-1) and logs when the file can't be opened, does not begin with the two expected
// bytes, or ends before a baseline frame header.
ImageSize ScanJpeg(const std::u16string& path) {
    FilePtr file = OpenRead(path);
    if (!file) {
        const int error = errno;
        Logger::GetInstance().Warn("JPEG打开失败 " + Utf8(path) + " 错误码 " + std::to_string(error));
        return {};
    }
    uint8_t bytes[4];
    if (std::fread(bytes, 1, 2, file.get()) != 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
        Logger::GetInstance().Info("JPEG文件头标识错误 " + Utf8(path));
        return {};
    }
    // Segments are walked by their lengths; only a baseline frame header ends the walk.
    while (!std::feof(file.get())) {
        if (std::fread(bytes, 1, 2, file.get()) != 2) {
            break;
        }
        // The frame header stores height before width. After the three bytes that precede them are
        // skipped, the four bytes read are height then width, and they are swapped into ImageSize.
        if (bytes[0] == 0xFF && bytes[1] == 0xC0) {
            if (std::fseek(file.get(), 3, SEEK_CUR) != 0 || std::fread(bytes, 1, 4, file.get()) != 4) {
                break;
            }
            return ImageSize{static_cast<int32_t>(Be16(bytes + 2)), static_cast<int32_t>(Be16(bytes))};
        }
        if (std::fread(bytes, 1, 2, file.get()) != 2) {
            break;
        }
        // A segment's length counts its own two length bytes. A length of 16 therefore skips the
        // 14 bytes after them and lands on the next marker.
        if (std::fseek(file.get(), static_cast<long>(Be16(bytes)) - 2, SEEK_CUR) != 0) {
            break;
        }
    }
    Logger::GetInstance().Warn("JPEG没有SOF段，无法获取图片大小 " + Utf8(path));
    return {};
}

ImageSize ScanPng(const std::u16string& path) {
    FilePtr file = OpenRead(path);
    if (!file) {
        const int error = errno;
        Logger::GetInstance().Warn("PNG打开失败 " + Utf8(path) + " 错误码 " + std::to_string(error));
        return {};
    }
    static constexpr uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    uint8_t bytes[8];
    if (std::fread(bytes, 1, 8, file.get()) != 8 || std::memcmp(bytes, kSignature, 8) != 0) {
        Logger::GetInstance().Warn("PNG文件头标识检查失败 " + Utf8(path) + " 错误码 0");
        return {};
    }
    // Width and height are read at offset 16, right after the 8-byte signature and the first
    // chunk's length and type fields, as big-endian 32-bit values.
    if (std::fseek(file.get(), 16, SEEK_SET) != 0 || std::fread(bytes, 1, 8, file.get()) != 8) {
        return {};
    }
    const auto be32 = [](const uint8_t* p) {
        return static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]);
    };
    // A stored value above 2^31-1 comes out negative here, so IsKnown fails and GetImageSize falls
    // back to the header reader.
    return ImageSize{be32(bytes), be32(bytes + 4)};
}

// A work file name of its own per call, so that two threads working on one source never share one.
std::u16string UniqueName(const std::u16string& prefix, const std::u16string& stem, const std::u16string& ext) {
    return prefix + stem + u"-" + UniqueWorkToken() + u"." + ext;
}

// The folder is created on each call, so a temp folder removed while the program runs exists again
// before a work file is written into it.
std::u16string WorkFolder() {
    const std::u16string folder = GlobalData::GetInstance().systemConf.GetTempPath();
    CreateDirectories(folder);
    return folder;
}

// Fits into 128 x 128 with the aspect kept (rounded down); a very long or tall picture keeps a
// side of at least one pixel.
std::pair<int, int> ThumbnailSize(int64_t w, int64_t h) {
    // Examples: 4000 x 3000 gives 128 x 96 (3000*128/4000). 16380 x 10 gives 128 x 1, because
    // 10*128/16380 rounds down to 0. A square takes the second branch and gives 128 x 128.
    if (w > h) {
        return {kThumbnailSide, static_cast<int>(std::max<int64_t>(1, h * kThumbnailSide / w))};
    }
    return {static_cast<int>(std::max<int64_t>(1, w * kThumbnailSide / h)), kThumbnailSide};
}

} // namespace

bool IsThumbnailSizeAllowed(int64_t width, int64_t height) {
    return kThumbnailLimits.Allows(width, height);
}

ImageSize GetImageSize(std::u16string path) {
    if (!PathExists(path)) {
        return {};
    }
    // The scanners are used only for .jpg, .jpeg and .png, and their answer only when both sides
    // are at least 1. A path without any dot goes straight to the header reader.
    if (path.find(u'.') != std::u16string::npos) {
        const std::u16string ext = LowerExt(path);
        ImageSize size;
        if (ext == u"jpg" || ext == u"jpeg") {
            size = ScanJpeg(path);
        } else if (ext == u"png") {
            size = ScanPng(path);
        }
        if (size.IsKnown()) {
            return size;
        }
    }
    // Every format read here names its size in its first bytes. Decoding to learn it would
    // allocate whatever size a file of a few bytes claims.
    const std::optional<ImageHeader> header = ReadImageHeader(ToFsPath(path));
    // The header reports 64-bit sides. Only values that fit ImageSize's int32 fields are returned;
    // anything else ends as (-1,-1) with a warning.
    constexpr int64_t kLargest = std::numeric_limits<int32_t>::max();
    if (header && header->width >= 1 && header->height >= 1 && header->width <= kLargest &&
        header->height <= kLargest) {
        return ImageSize{static_cast<int32_t>(header->width), static_cast<int32_t>(header->height)};
    }
    Logger::GetInstance().Warn("非JPG、PNG文件打开失败 " + Utf8(path));
    return {};
}

int CompressThumbnailImage(std::u16string source, std::u16string& out) {
    out.clear();
    const std::u16string ext = LowerExt(source);
    // The checks run in this order (extension, then size, then decode), so no decoder starts for a
    // file that its size already rules out.
    if (!IsImageExt(ext)) {
        return kThumbnailNotImage;
    }
    const int64_t size = GetFileSize64(source);
    if (size >= kFourGiB) {
        return kThumbnailRefused;
    }
    if (size <= 0) {
        return kThumbnailEmptyFile;
    }
    if (size > kThumbnailMaxFileSize) {
        return kThumbnailRefused;
    }

    // The bounds are checked against the header before the decoder allocates anything, and the
    // picture is decoded, turned upright by its EXIF orientation and sampled down in one pass, so
    // a large photo is never held whole.
    int64_t w = 0;
    int64_t h = 0;
    // The loader calls this with the picture's original sides. It records them in w and h for the
    // bounds check below and returns the 128-box size the loader samples down to.
    const auto fit = [&](int width, int height) {
        w = width;
        h = height;
        return ThumbnailSize(width, height);
    };
    Image image;
    if (!image.LoadFitted(ToFsPath(source), FormatForExt(ext), kThumbnailLimits, fit)) {
        Logger::GetInstance().Error("fail to compress thumbnail-image because image is invalid, image=" + Utf8(source) +
                                    ", cximage-last-error=" + image.GetLastError());
        return kThumbnailRefused;
    }
    // This checks the original sides captured by the callback, not the thumbnail's sides.
    if (!IsThumbnailSizeAllowed(w, h)) {
        return kThumbnailRefused;
    }
    const std::u16string cacheName = MakeCacheFileName(source);
    // The stem is the cache-file name without its extension. The source's own extension is kept,
    // matching the format the thumbnail is saved in.
    const std::u16string work =
        WorkFolder() + UniqueName(u"thumbnail_", cacheName.substr(0, cacheName.rfind(u'.')), GetFileExt(source));
    image.SetJpegQuality(100.0f);
    if (!image.Save(ToFsPath(work), FormatForExt(ext))) {
        Logger::GetInstance().Warn("save thumbnail failed, " + Utf8(work) + " : " + image.GetLastError());
    }

    // A failed Save is only logged; whether a work file exists afterwards decides the result.
    if (!PathExists(work)) {
        return kThumbnailNotWritten;
    }
    const int64_t newSize = GetFileSize64(work);
    if (newSize <= 0) {
        Logger::GetInstance().Info("compressed image size <=0");
        RemoveFileQuietly(work);
        return kThumbnailWrittenEmpty;
    }
    // Unlike upload recompression, a thumbnail larger than its source is still kept and returned.
    if (newSize > size) {
        Logger::GetInstance().Info("compress image is larger than original image " + std::to_string(newSize) + " > " +
                                   std::to_string(size));
    }
    out = work;
    return kThumbnailWritten;
}

int CompressUploadImage(std::u16string source, std::u16string& out) {
    out.clear();
    const std::u16string ext = LowerExt(source);
    if (!IsImageExt(ext)) {
        return -1;
    }
    const int64_t size = GetFileSize64(source);
    if (size <= 0) {
        return -1;
    }
    const bool bmp = ext == u"bmp";
    // Returns 1 with out left empty, so a non-BMP file under 512,000 bytes goes up unchanged. BMP
    // files are recompressed whatever their size.
    if (!bmp && size < kUploadRecompressFrom) {
        return 1;
    }
    // Quality falls as size grows: a 700,000-byte file is saved at 90, a 3,000,000-byte file at
    // 70, and anything from 10 MiB up at 50.
    const float quality = size < 1'048'576 ? 90.0f : size < 10'485'760 ? 70.0f : 50.0f;
    // A GIF is never recompressed: it would lose its frames.
    const ImageFormat format = FormatForExt(ext);
    if (format == ImageFormat::Gif || format == ImageFormat::Unknown) {
        return -1;
    }
    Image image;
    if (!image.Load(ToFsPath(source), format, kUploadLimits)) {
        Logger::GetInstance().Info("fail to compress upload-image because image is invalid " + Utf8(source));
        return -1;
    }
    // The orientation is applied to the pixels, because the JPEG written below carries no
    // orientation tag.
    image.RotateExif();

    const std::u16string work = WorkFolder() + UniqueName(u"", Md5Name(source), u"jpg");
    image.SetJpegQuality(quality);
    if (!image.Save(ToFsPath(work), ImageFormat::Jpeg)) {
        Logger::GetInstance().Warn("save upload image failed, " + Utf8(work) + " : " + image.GetLastError());
    }
    const int64_t newSize = GetFileSize64(work);
    if (newSize <= 0) {
        Logger::GetInstance().Info("compressed image size <=0");
        RemoveFileQuietly(work);
        return -1;
    }
    // A non-BMP result that grew is deleted and -1 returned, so the caller sends the smaller
    // original. A BMP result is kept even when larger.
    if (!bmp && newSize > size) {
        Logger::GetInstance().Info("compress image is larger than original image " + std::to_string(newSize) + " > " +
                                   std::to_string(size));
        RemoveFileQuietly(work);
        return -1;
    }
    out = work;
    return 1;
}

bool CreateThumbnailFile(std::u16string source, std::u16string destination) {
    // A destination that already holds data counts as done and is not rebuilt. Callers that want a
    // fresh thumbnail delete it first.
    if (GetFileSize64(destination) > 0) {
        return true;
    }
    std::u16string work;
    if (CompressThumbnailImage(source, work) != kThumbnailWritten || work.empty()) {
        return false;
    }
    // The work file arrives whole, so the destination never shows a half-written thumbnail.
    return MoveIntoPlace(work, destination);
}

bool CreateImageThumbnail(std::u16string path) {
    return CreateThumbnailFile(path, GetThumbnailPath(path));
}
