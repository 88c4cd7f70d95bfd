/*
 * Writes a reply to the clipboard in the rich formats a chat-app hook number selects, then as
 * plain text. It also holds the helpers the format builders share: the placeholder walk that cuts
 * reply text into text and image pieces, the path mapping for native or Wine readers, and the
 * markup escapes. WriteImClipboardFormats opens and empties the clipboard once, sets each listed
 * format in order through SetFormat, adds CF_UNICODETEXT and closes. Any failing step closes the
 * clipboard and returns false.
 */
#include "chatapp/ClipboardFormats.h"

#include "chatapp/ClipboardUtils.h"
#include "chatapp/ReplyClipboard.h"
#include "foundation/Constants.h"
#include "foundation/TextUtils.h"
#include "platform/desktop/Clipboard.h"

#include <array>

namespace {

enum class Format {
    QQRichEdit,
    WeChatRichEdit,
    WeChatRichEdit1001,
    QnRichText,
    StfText,
    DingJson,
    DingText,
    JimRichEdit,
    YixinRichEdit,
    CloudHubX,
    PddJson,
    Html,
    WebHtml,
    SkinEditViewXml,
};

// Hook numbers pick the formats, in the order they are set. Hooks 95 to 98 get none, so only plain
// text is written. An unlisted hook gets every format except WeChatRichEdit, WebHtml and
// SkinEditViewXml.
std::vector<Format> FormatsOfHook(int hook) {
    switch (hook) {
    case 10:
        return {Format::QQRichEdit, Format::Html};
    case 20:
    case 21:
        return {Format::QnRichText, Format::StfText, Format::Html};
    case 23:
    case 46:
        return {Format::WeChatRichEdit, Format::Html};
    case 24:
    case 35:
        return {Format::DingJson, Format::DingText, Format::Html};
    case 25:
        return {Format::Html};
    case 30:
        return {Format::JimRichEdit, Format::Html};
    case 31:
        return {Format::YixinRichEdit};
    case 32:
        return {Format::CloudHubX, Format::Html};
    case 34:
        return {Format::PddJson, Format::Html};
    case 40:
        return {Format::WeChatRichEdit1001, Format::Html};
    case 41:
        return {Format::SkinEditViewXml};
    case 94:
        return {Format::WebHtml};
    case 95:
    case 96:
    case 97:
    case 98:
        return {};
    default:
        return {
            Format::QQRichEdit, Format::WeChatRichEdit1001, Format::QnRichText,    Format::StfText,   Format::DingJson,
            Format::DingText,   Format::JimRichEdit,        Format::YixinRichEdit, Format::CloudHubX, Format::PddJson,
            Format::Html};
    }
}

// Only these two builders are given the files list, so only these formats carry the files onto the
// clipboard.
bool EmbedsFiles(Format format) {
    return format == Format::WeChatRichEdit || format == Format::SkinEditViewXml;
}

// Builds one format and sets it; an empty build sets nothing and succeeds.
bool SetFormat(Format format, const std::vector<std::u16string>& files, const std::vector<std::u16string>& images,
               std::u16string_view text, FormatPathStyle style) {
    switch (format) {
    case Format::QQRichEdit:
        return ClipboardSetUtf8(BuildQQRichEdit(text, images, style), kCfQQRichEdit);
    case Format::WeChatRichEdit:
        return ClipboardSetUtf8(BuildWeChatRichEdit(text, images, files, style), kCfWeChatRichEdit);
    case Format::WeChatRichEdit1001:
        // This shares its named format with WeChatRichEdit, as WebHtml shares one with Html. No
        // hook list holds both of a pair, so no name is set twice in one write.
        return ClipboardSetUtf8(BuildWeChatRichEdit1001(text, images, style), kCfWeChatRichEdit);
    case Format::QnRichText:
        return ClipboardSetUtf8(BuildQnRichText(text, images, style), kCfQnRichText);
    case Format::StfText:
        return ClipboardSetUtf8(BuildStfText(text, images, style), kCfStfText);
    case Format::DingJson:
        return ClipboardSetUtf8(BuildDingJson(text, images, style), kCfJson);
    case Format::DingText:
        return ClipboardSetUnicode(BuildDingText(text, images, style), kCfDingText);
    case Format::JimRichEdit:
        return ClipboardSetUnicode(BuildJimRichEdit(text, images, style), kCfJimRichEdit);
    case Format::YixinRichEdit:
        return ClipboardSetUtf8(BuildYixinRichEdit(text, images, style), kCfYixinRichEdit);
    case Format::CloudHubX:
        return ClipboardSetUtf8(BuildCloudHubX(text, images, style), kCfCloudHubX);
    case Format::PddJson:
        return ClipboardSetUtf8(BuildPddJson(text, images, style), kCfPddJson);
    case Format::Html:
        return ClipboardSetUtf8(BuildHtmlFormat(text, images, style), kCfHtml);
    case Format::WebHtml:
        return ClipboardSetUtf8(BuildWebHtmlFormat(text, images, style), kCfHtml);
    case Format::SkinEditViewXml:
        return ClipboardSetUnicode(BuildSkinEditViewXml(text, images, files, style), kCfSkinEditViewXml);
    }
    return false;
}

bool IsSeparator(char16_t c) {
    return c == u'/' || c == u'\\';
}

bool IsDrive(std::u16string_view part) {
    return part.size() == 2 && part[1] == u':' &&
           ((part[0] >= u'A' && part[0] <= u'Z') || (part[0] >= u'a' && part[0] <= u'z'));
}

} // namespace

bool WriteImClipboardFormats(int hook, std::vector<std::u16string>& files, const std::vector<std::u16string>& images,
                             std::u16string_view text, FormatPathStyle pathStyle) {
    if (!ClipboardOpen()) {
        return false;
    }
    if (!ClipboardEmpty()) {
        ClipboardClose();
        return false;
    }
    bool filesTaken = false;
    // Formats are set in list order. The first failure closes the clipboard and drops the rest,
    // and the formats already set stay on the emptied clipboard.
    for (const Format format : FormatsOfHook(hook)) {
        if (!SetFormat(format, files, images, text, pathStyle)) {
            ClipboardClose();
            return false;
        }
        // The embedded files are on the clipboard now; the caller must not send them again.
        if (EmbedsFiles(format) && !filesTaken) {
            files.clear();
            filesTaken = true;
        }
    }
    // When the plain text comes out empty, none is set and the write still succeeds.
    const std::u16string plain = ReplaceFaqPlaceholders(text);
    if (!plain.empty() && !ClipboardSetUnicodeById(plain, CF_UNICODETEXT)) {
        ClipboardClose();
        return false;
    }
    // A failed close fails the whole write, even after every format was set.
    return ClipboardClose();
}

std::string BuildSegments(std::u16string_view text, const std::vector<std::u16string>& images,
                          const SegmentBuilder& textBuilder, const SegmentBuilder& imageBuilder,
                          std::u16string_view separator) {
    // With no text but some images, placeholders numbered 1 up to 9 are made, so three images and
    // no text become three image pieces. Images past the ninth get none, since a placeholder holds
    // one digit.
    std::u16string source(text);
    if (source.empty() && !images.empty()) {
        for (size_t n = 1; n <= images.size() && n <= 9; ++n) {
            source += u"#图" + std::u16string(1, static_cast<char16_t>(u'0' + n)) + u"#";
        }
    }
    const std::string separator8 = Utf16ToUtf8(separator);
    std::string out;
    size_t pieces = 0;
    // An empty piece (an image entry that is no picture) is left out with its separator: a
    // separator next to nothing breaks the JSON formats.
    auto emitPiece = [&](const std::string& piece) {
        if (piece.empty()) {
            return;
        }
        if (pieces != 0) {
            out += separator8;
        }
        out += piece;
        ++pieces;
    };
    constexpr std::u16string_view kMark = u"#图";
    std::u16string plain;
    size_t start = 0;
    for (;;) {
        const size_t match = source.find(kMark, start);
        // A placeholder is four characters: the two-character mark, a digit and '#'. A mark with
        // fewer than four characters left ends the walk, and the tail is kept as text.
        if (match == std::u16string::npos || source.size() - match < 4) {
            break;
        }
        const char16_t c = source[match + 2];
        const int n = (c >= u'0' && c <= u'9') ? c - u'0' : 0;
        // A full placeholder flushes the pending text as its own piece, then the image. A number
        // above the image count drops the placeholder with no piece, so with one image, "Hi",
        // placeholder 2 and "x" give only "Hi" and "x".
        if (n >= 1 && source[match + 3] == u'#') {
            plain.append(source, start, match - start);
            if (!plain.empty()) {
                emitPiece(textBuilder(plain));
            }
            if (static_cast<size_t>(n) <= images.size()) {
                emitPiece(imageBuilder(images[static_cast<size_t>(n) - 1]));
            }
            plain.clear();
            start = match + 4;
        } else if (n >= 1) {
            plain.append(source, start, match + 3 - start);
            start = match + 3;
        } else {
            plain.append(source, start, match + 2 - start);
            start = match + 2;
        }
    }
    // The text after the last placeholder, or the whole text when none matched, is the final
    // piece, joined to any mark text kept before it.
    if (start < source.size()) {
        plain.append(source, start);
        emitPiece(textBuilder(plain));
    }
    return out;
}

std::u16string MapFormatPath(std::u16string_view path, FormatPathStyle style) {
    std::vector<std::u16string> parts;
    std::u16string drive;
    std::u16string current;
    // A leading slash or backslash makes the path absolute, which also stops its first part from
    // being read as a drive.
    const bool absolute = !path.empty() && IsSeparator(path.front());
    // Closes one part. Empty parts and "." vanish, and ".." drops the last kept part but never the
    // drive. The first part of a relative path that looks like a drive becomes the drive.
    auto endPart = [&] {
        if (current.empty() || current == u".") {
        } else if (current == u"..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (drive.empty() && parts.empty() && !absolute && IsDrive(current)) {
            drive = current;
        } else {
            parts.push_back(current);
        }
        current.clear();
    };
    for (const char16_t c : path) {
        if (IsSeparator(c)) {
            endPart();
        } else {
            current += c;
        }
    }
    endPart();
    // A drive path always gets backslashes whatever the style: "C:/a/../b.png" gives "C:\b.png". A
    // relative path without a drive gets no prefix.
    if (!drive.empty()) {
        return drive + u"\\" + JoinW(parts, u"\\");
    }
    if (style == FormatPathStyle::Wine) {
        return (absolute ? u"Z:\\" : u"") + JoinW(parts, u"\\");
    }
    return (absolute ? u"/" : u"") + JoinW(parts, u"/");
}

std::string EscapeMarkupText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Works byte by byte. UTF-8 multibyte characters are made only of bytes 0x80 or above, so they
    // pass through unchanged.
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string EscapeMarkupAttribute(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string EscapeCdata(std::string_view text) {
    std::string out(text);
    // Ends the section after "]]" and opens a new one before ">", so "a]]>b" becomes
    // "a]]]]><![CDATA[>b". Inside one outer section this reads back as the original text.
    ReplaceAll(out, "]]>", "]]]]><![CDATA[>");
    return out;
}
