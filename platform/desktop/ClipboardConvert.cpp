/*
 * Converts clipboard data between the Windows formats the system sets and the X selection targets
 * other programs use. TargetsForFormats turns the formats gathered while the clipboard was open
 * into targets: a registered format goes out under its own name with its exact bytes, and text,
 * drop files, pictures and CF_HTML add standard counterparts made by the conversion helpers below.
 * FormatsForTargets goes the other way, turning another program's target names into format ids.
 * The helpers at the top read and write little-endian 32-bit values and UTF-16LE and
 * percent-encode file URIs. The only state kept here is the cached list of picture types Qt reads.
 */
#include "platform/desktop/Clipboard.h"

#include "platform/win/QtText.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <set>

namespace {

constexpr std::string_view kUtf8String = "UTF8_STRING";
constexpr std::string_view kTextPlainUtf8 = "text/plain;charset=utf-8";
constexpr std::string_view kUriList = "text/uri-list";
constexpr std::string_view kImagePng = "image/png";
constexpr std::string_view kTextHtml = "text/html";
constexpr std::string_view kHtmlFormat = "HTML Format";

// Reads a little-endian value; the loop starts at the highest byte, so bytes 01 00 00 00 give 1.
// Bytes at through at+3 must exist, since nothing is checked here.
uint32_t Read32(std::string_view bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    }
    return v;
}

// Appends v low byte first, the layout Read32 expects, so 20 becomes 14 00 00 00.
void Put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

// Each UTF-16 unit is written low byte first; a surrogate pair goes out as two units, and no
// terminating 0 is added.
void PutUtf16(std::string& out, std::u16string_view text) {
    for (const char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
}

// Letters, digits and - . _ ~ stay as they are, and so do / and :, so the path separators and a
// drive colon remain readable in a URI.
bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/' || c == ':';
}

// Escapes byte by byte: a space becomes "%20", and each byte of a multibyte UTF-8 character gets
// its own escape.
std::string PercentEncode(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

// -1 marks a character that is no hex digit, which makes PercentDecode keep the '%' as a plain
// character.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// A '%' is decoded only when two hex digits follow it, so "a%2Fb" gives "a/b" while "%zz" or a
// trailing "%4" is copied unchanged. The decoded bytes are not checked as UTF-8.
std::string PercentDecode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

bool IsDriveLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// A path as a file URI: native paths as they are, Wine's Z: drive as the native root, other
// drives kept ("file:///C:/a.txt").
std::string FileUri(std::u16string path) {
    for (char16_t& c : path) {
        if (c == u'\\') {
            c = u'/';
        }
    }
    if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == u':' && path[2] == u'/') {
        if (path[0] == u'Z' || path[0] == u'z') {
            path.erase(0, 2);
        } else {
            path = u"/" + path;
        }
    }
    // A relative path has no file URI; the empty result is what DropFilesToUriList skips.
    if (path.empty() || path[0] != u'/') {
        return {};
    }
    return "file://" + PercentEncode(ToUtf8Text(path));
}

// The path of a file URI; empty for other URIs and for files on other hosts.
std::u16string PathOfUri(std::string_view uri) {
    // The scheme is compared without regard to case, so "FILE:/tmp/a" counts too.
    if (uri.size() < 5 || QString::fromUtf8(uri.data(), 5).compare(QStringLiteral("file:"), Qt::CaseInsensitive)) {
        return {};
    }
    std::string_view rest = uri.substr(5);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const size_t slash = rest.find('/');
        if (slash == std::string_view::npos) {
            return {};
        }
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost") {
            return {};
        }
        rest.remove_prefix(slash);
    }
    if (!rest.starts_with('/')) {
        return {};
    }
    std::u16string path = FromQString(QString::fromStdString(PercentDecode(rest)));
    // "/C:/a.txt" is a drive path written as a URI.
    if (path.size() >= 4 && IsDriveLetter(path[1]) && path[2] == u':' && path[3] == u'/') {
        // "/C:/a.txt" becomes "C:\a.txt"; native paths keep their forward slashes.
        path.erase(0, 1);
        for (char16_t& c : path) {
            if (c == u'/') {
                c = u'\\';
            }
        }
    }
    return path;
}

// Takes the first occurrence of name and needs ':' right after it, then reads at most 12 digits,
// so the value cannot overflow; "StartHTML:0000000105" gives 105. Leading spaces are not skipped,
// and no digits give nullopt.
std::optional<size_t> HeaderNumber(std::string_view data, std::string_view name) {
    const size_t at = data.find(name);
    if (at == std::string_view::npos || at + name.size() >= data.size() || data[at + name.size()] != ':') {
        return std::nullopt;
    }
    size_t value = 0;
    size_t i = at + name.size() + 1;
    const size_t start = i;
    while (i < data.size() && data[i] >= '0' && data[i] <= '9' && i - start < 12) {
        value = value * 10 + static_cast<size_t>(data[i] - '0');
        ++i;
    }
    if (i == start) {
        return std::nullopt;
    }
    return value;
}

} // namespace

// Reads byte pairs as UTF-16LE units up to the first 0 unit; a trailing odd byte is dropped.
// "h\0i\0\0\0" gives "hi".
std::string UnicodeTextToUtf8(std::string_view utf16le) {
    std::u16string text;
    for (size_t i = 0; i + 1 < utf16le.size(); i += 2) {
        const auto c = static_cast<char16_t>(static_cast<uint8_t>(utf16le[i]) |
                                             (static_cast<uint16_t>(static_cast<uint8_t>(utf16le[i + 1])) << 8));
        if (c == 0) {
            break;
        }
        text += c;
    }
    return ToUtf8Text(text);
}

std::string Utf8ToUnicodeText(std::string_view utf8) {
    std::string out;
    PutUtf16(out, FromQString(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))));
    // The two zero bytes are the terminating 0 character that UnicodeTextToUtf8 stops at.
    out.append(2, '\0');
    return out;
}

// A 20-byte header of five 32-bit fields precedes the paths. Each path ends with one 0 character
// and the list with one more, so the single path "a" gives 20 + 4 + 2 = 26 bytes.
std::string MakeDropFiles(const std::vector<std::u16string>& paths) {
    std::string block;
    Put32(block, 20); // offset of the first path
    Put32(block, 0);  // drop point x
    Put32(block, 0);  // drop point y
    Put32(block, 0);  // not a non-client drop
    Put32(block, 1);  // paths are UTF-16
    for (const std::u16string& path : paths) {
        PutUtf16(block, path);
        block.append(2, '\0');
    }
    block.append(2, '\0');
    return block;
}

// The offset and the wide flag come from the block itself. Reading stops at an empty path (the
// closing 0) or at the end of the block; an offset past the end gives no paths, and narrow paths
// are read as UTF-8.
std::vector<std::u16string> PathsOfDropFiles(std::string_view block) {
    std::vector<std::u16string> paths;
    if (block.size() < 20) {
        return paths;
    }
    const size_t offset = Read32(block, 0);
    const bool wide = Read32(block, 16) != 0;
    size_t i = offset;
    while (i < block.size()) {
        std::u16string path;
        if (wide) {
            while (i + 1 < block.size()) {
                const auto c = static_cast<char16_t>(static_cast<uint8_t>(block[i]) |
                                                     (static_cast<uint16_t>(static_cast<uint8_t>(block[i + 1])) << 8));
                i += 2;
                if (c == 0) {
                    break;
                }
                path += c;
            }
        } else {
            std::string narrow;
            while (i < block.size() && block[i] != '\0') {
                narrow += block[i++];
            }
            ++i;
            path = FromQString(QString::fromStdString(narrow));
        }
        if (path.empty()) {
            break;
        }
        paths.push_back(std::move(path));
    }
    return paths;
}

std::string DropFilesToUriList(std::string_view dropFiles) {
    std::string list;
    for (const std::u16string& path : PathsOfDropFiles(dropFiles)) {
        const std::string uri = FileUri(path);
        if (!uri.empty()) {
            list += uri + "\r\n";
        }
    }
    return list;
}

std::string UriListToDropFiles(std::string_view uriList) {
    std::vector<std::u16string> paths;
    size_t start = 0;
    // Splits at LF and trims a trailing CR, spaces and tabs, so both CR LF and bare LF lists are
    // read; blank lines and '#' comment lines are skipped.
    while (start < uriList.size()) {
        size_t end = uriList.find('\n', start);
        if (end == std::string_view::npos) {
            end = uriList.size();
        }
        std::string_view line = uriList.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (std::u16string path = PathOfUri(line); !path.empty()) {
            paths.push_back(std::move(path));
        }
    }
    // No usable file URI gives an empty string rather than a DROPFILES block with no paths.
    return paths.empty() ? std::string() : MakeDropFiles(paths);
}

std::string CfHtmlToHtml(std::string_view cfHtml) {
    // The header numbers are looked for only in the first 512 bytes, but they count bytes from the
    // start of the whole data.
    const std::string_view header = cfHtml.substr(0, std::min<size_t>(cfHtml.size(), 512));
    auto range = [&](std::string_view startName, std::string_view endName) -> std::optional<std::string> {
        const auto start = HeaderNumber(header, startName);
        const auto end = HeaderNumber(header, endName);
        // A range fails when a number is missing, the start lies past the end, or the end lies
        // past the data; StartHTML:100 with EndHTML:90 fails.
        if (!start || !end || *start > *end || *end > cfHtml.size()) {
            return std::nullopt;
        }
        return std::string(cfHtml.substr(*start, *end - *start));
    };
    // An empty or unusable document range falls back to the fragment range.
    if (auto html = range("StartHTML", "EndHTML"); html && !html->empty()) {
        return *html;
    }
    return range("StartFragment", "EndFragment").value_or(std::string());
}

std::vector<ClipboardTarget> TargetsForFormats(const std::vector<ClipboardFormatData>& formats) {
    // Registered names are collected before anything is offered, so a counterpart never shadows a
    // format set under the same name, whatever their order.
    std::set<std::string, std::less<>> taken;
    for (const ClipboardFormatData& data : formats) {
        if (data.format >= kFirstRegisteredFormat) {
            taken.insert(ToUtf8Text(GetClipboardFormatName(data.format)));
        }
    }
    std::vector<ClipboardTarget> targets;
    std::set<std::string, std::less<>> emitted;
    // Exact targets skip only names already emitted; counterparts also skip taken names. The first
    // offer of a name wins, so when "text/html" is set as a registered format, its bytes go out
    // and the counterpart of "HTML Format" is dropped.
    auto offer = [&](std::string_view name, std::string bytes, bool exact) {
        // GetClipboardFormatName gives an empty name for unknown ids, so such a format offers no
        // target.
        if (name.empty() || emitted.contains(name) || (!exact && taken.contains(name))) {
            return;
        }
        emitted.insert(std::string(name));
        targets.push_back({std::string(name), std::move(bytes)});
    };
    for (const ClipboardFormatData& data : formats) {
        if (data.format >= kFirstRegisteredFormat) {
            const std::string name = ToUtf8Text(GetClipboardFormatName(data.format));
            offer(name, data.bytes, true);
            if (name == kHtmlFormat) {
                if (std::string html = CfHtmlToHtml(data.bytes); !html.empty()) {
                    offer(kTextHtml, std::move(html), false);
                }
            }
            continue;
        }
        switch (data.format) {
        case CF_UNICODETEXT: {
            const std::string utf8 = UnicodeTextToUtf8(data.bytes);
            offer(kUtf8String, utf8, false);
            offer(kTextPlainUtf8, utf8, false);
            break;
        }
        case CF_HDROP:
            if (std::string list = DropFilesToUriList(data.bytes); !list.empty()) {
                offer(kUriList, std::move(list), false);
            }
            break;
        case CF_BITMAP:
            // The bytes pass unchanged, since CF_BITMAP already holds PNG.
            offer(kImagePng, data.bytes, false);
            break;
        default:
            break; // no counterpart on X
        }
    }
    return targets;
}

bool IsReadablePictureTarget(std::string_view name) {
    if (name.substr(0, 6) != "image/") {
        return false;
    }
    // Only names starting with "image/" are looked up; the list of types Qt reads is fetched once
    // and kept for the life of the process.
    static const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
    return readable.contains(QByteArray(name.data(), static_cast<qsizetype>(name.size())));
}

// image/png passes unchecked; any other type is decoded by Qt and encoded again as PNG.
// loadFromData detects the format from the bytes, not from the target name.
std::optional<std::string> PictureAsPng(std::string_view bytes, std::string_view target) {
    if (target == kImagePng) {
        return std::string(bytes);
    }
    QImage image;
    const QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (!image.loadFromData(data) || image.isNull()) {
        return std::nullopt;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        return std::nullopt;
    }
    return png.toStdString();
}

std::vector<UINT> FormatsForTargets(const std::vector<std::string>& targets) {
    std::vector<UINT> formats;
    // Zero and repeated ids are skipped, so image/png followed by image/jpeg lists CF_BITMAP once,
    // at image/png's place.
    auto add = [&formats](UINT format) {
        if (format != 0 && std::find(formats.begin(), formats.end(), format) == formats.end()) {
            formats.push_back(format);
        }
    };
    bool text = false;
    bool files = false;
    bool picture = false;
    for (const std::string& name : targets) {
        if (name == kImagePng) {
            add(CF_BITMAP);
            continue;
        }
        picture = picture || IsReadablePictureTarget(name);
        // "STRING" and "text/plain" count as text, as well as the two UTF-8 targets that
        // TargetsForFormats offers.
        text = text || name == kUtf8String || name == kTextPlainUtf8 || name == "STRING" || name == "text/plain";
        files = files || name == kUriList;
        // Every target but image/png is a registered format of its name, listed in target order;
        // the counterparts below come after all of them.
        add(RegisterClipboardFormat(FromQString(QString::fromStdString(name))));
    }
    if (text) {
        add(CF_UNICODETEXT);
    }
    if (files) {
        add(CF_HDROP);
    }
    if (picture) {
        add(CF_BITMAP);
    }
    return formats;
}
