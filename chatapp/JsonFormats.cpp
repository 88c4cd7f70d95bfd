// The JSON and marked-up text formats of the shop workbenches and enterprise messengers.

#include "chatapp/ClipboardFormats.h"

#include "foundation/FileUtils.h"
#include "foundation/TextUtils.h"
#include "media/ImageUtils.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

// Compact, keys in name order; text that is not UTF-8 is replaced rather than thrown at.
std::string Dump(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The path is first mapped to the form the target program reads (native or Wine), then converted
// to UTF-8.
std::string PathText(std::u16string_view path, FormatPathStyle style) {
    return Utf16ToUtf8(MapFormatPath(path, style));
}

// Backslashes become forward slashes after the mapping, e.g. a mapped "C:\a\b.png" becomes
// "C:/a/b.png".
std::string SlashPath(std::u16string_view path, FormatPathStyle style) {
    std::string text = PathText(path, style);
    ReplaceAll(text, "\\", "/");
    return text;
}

// CR LF is replaced before lone CR, so each "\r\n" becomes one "\n" and not two; "a\r\nb\rc" gives
// "a\nb\nc".
std::u16string NormaliseLineBreaks(std::u16string_view run) {
    std::u16string text(run);
    ReplaceAllW(text, u"\r\n", u"\n");
    ReplaceAllW(text, u"\r", u"\n");
    return text;
}

// kDingStart opens the root object, the contents array, one markdown content and its items array.
// kDingEnd closes those five levels in reverse order, so the pieces between them must be
// comma-separated items.
constexpr std::string_view kDingStart =
    R"({"contents":[{"type":"markdown","text":{"version":"2.0","minSupportVersion":"","fallbackText":"","items":[)";
constexpr std::string_view kDingEnd = "]}}]}";
constexpr std::string_view kDingNewLine = R"({"type":"newLine","data":{}})";
constexpr std::string_view kDingTextStyle =
    R"(,"style":{"italic":0,"strikethrough":0,"lightColor":"","darkColor":"","indent":0,"bold":0}})";
// Width and height used when the image file's size cannot be read.
constexpr int kDingDefaultSide = 400;

// Leading and trailing line breaks each become a separate newLine item, and the middle, inner
// breaks included, becomes one text item. For "\n\nhi\nyo\n" (size 8), first=2 and last=6, which
// gives two newLine items, a text item "hi\nyo" and 8-1-6=1 newLine item. A run of only breaks
// gives one newLine item per break, and an empty run gives no items.
std::string DingTextPiece(std::u16string_view run) {
    const std::u16string text = NormaliseLineBreaks(run);
    const size_t first = text.find_first_not_of(u'\n');
    std::vector<std::string> items;
    if (first == std::u16string::npos) {
        items.assign(text.size(), std::string(kDingNewLine));
    } else {
        const size_t last = text.find_last_not_of(u'\n');
        items.assign(first, std::string(kDingNewLine));
        items.push_back(R"({"type":"text","data":)" +
                        Dump(Json{{"text", Utf16ToUtf8(text.substr(first, last - first + 1))}}) +
                        std::string(kDingTextStyle));
        items.insert(items.end(), text.size() - 1 - last, std::string(kDingNewLine));
    }
    return JoinStrings(items, ",");
}

// The size is read through the native path, because the file lives on this machine. The JSON
// instead carries the target-style path with forward slashes. Paths that are not image files give
// an empty piece.
std::string DingImagePiece(std::u16string_view path, FormatPathStyle style) {
    if (!IsImageFile(path)) {
        return {};
    }
    ImageSize size = GetImageSize(MapFormatPath(path, FormatPathStyle::Native));
    // A size of zero or less in either dimension replaces both with 400×400, so the style never
    // carries a zero size.
    if (size.width < 1 || size.height < 1) {
        size.width = size.height = kDingDefaultSide;
    }
    const Json data = {{"authMediaId", ""}, {"path", SlashPath(path, style)}, {"text", ""}, {"url", ""}};
    return R"({"type":"image","data":)" + Dump(data) + R"(,"style":{"mode":0,"height":)" + std::to_string(size.height) +
           R"(,"width":)" + std::to_string(size.width) + R"(,"indent":0}})";
}

} // namespace

// Builds a JSON array where each text run is an object of type 4 with normalised line breaks and
// each image is type 2 carrying a slash path in imageUrl. The comma-joined pieces are wrapped in
// brackets.
std::string BuildQnRichText(std::u16string_view text, const std::vector<std::u16string>& images,
                            FormatPathStyle style) {
    const std::string pieces = BuildSegments(
        text, images,
        [](std::u16string_view run) {
            return Dump(
                Json{{"ext", ""}, {"imageUrl", ""}, {"text", Utf16ToUtf8(NormaliseLineBreaks(run))}, {"type", 4}});
        },
        [style](std::u16string_view path) -> std::string {
            if (!IsImageFile(path)) {
                return {};
            }
            return Dump(Json{{"ext", ""}, {"imageUrl", SlashPath(path, style)}, {"text", ""}, {"type", 2}});
        },
        u",");
    return "[" + pieces + "]";
}

// Each text run is prefixed with "\T". Each image path is prefixed with "\P" and ended with "<".
// Pieces are joined with no separator and the text is passed through unchanged.
std::string BuildStfText(std::u16string_view text, const std::vector<std::u16string>& images, FormatPathStyle style) {
    return BuildSegments(
        text, images, [](std::u16string_view run) { return "\\T" + Utf16ToUtf8(run); },
        [style](std::u16string_view path) -> std::string {
            if (!IsImageFile(path)) {
                return {};
            }
            return "\\P" + PathText(path, style) + "<";
        },
        u"");
}

// Text runs go through DingTextPiece and images through DingImagePiece, joined by commas inside
// the fixed envelope.
std::string BuildDingJson(std::u16string_view text, const std::vector<std::u16string>& images, FormatPathStyle style) {
    return std::string(kDingStart) +
           BuildSegments(
               text, images, DingTextPiece, [style](std::u16string_view path) { return DingImagePiece(path, style); },
               u",") +
           std::string(kDingEnd);
}

std::u16string BuildDingText(std::u16string_view text, const std::vector<std::u16string>& images,
                             FormatPathStyle style) {
    const std::string pieces = BuildSegments(
        text, images, [](std::u16string_view run) { return Utf16ToUtf8(run); },
        [style](std::u16string_view path) -> std::string {
            if (!IsImageFile(path)) {
                return {};
            }
            // The target-style path is enclosed in "\x01{" and "}\x01". Line breaks are not
            // normalised here, unlike the JSON forms.
            return "\x01{" + PathText(path, style) + "}\x01";
        },
        u"");
    // The terminating 0 is part of the format, so even an empty reply sets it.
    return Utf8ToUtf16(pieces) + u'\0';
}

// Each text run becomes an object of type 0 and each image an object of type 2, both keyed
// "value". Pieces are separated by ",\n" and the whole is wrapped in "[\n" … "\n]\n". The image
// path keeps its mapped backslashes.
std::string BuildPddJson(std::u16string_view text, const std::vector<std::u16string>& images, FormatPathStyle style) {
    const std::string pieces = BuildSegments(
        text, images,
        [](std::u16string_view run) {
            return Dump(Json{{"type", 0}, {"value", Utf16ToUtf8(run)}});
        },
        [style](std::u16string_view path) -> std::string {
            if (!IsImageFile(path)) {
                return {};
            }
            return Dump(Json{{"type", 2}, {"value", PathText(path, style)}});
        },
        u",\n");
    return "[\n" + pieces + "\n]\n";
}
