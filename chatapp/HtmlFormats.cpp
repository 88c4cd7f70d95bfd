// CF_HTML ("HTML Format") and the bare HTML of "cloudhubx".

#include "chatapp/ClipboardFormats.h"

#include "foundation/Digest.h"
#include "foundation/FileUtils.h"
#include "foundation/TextUtils.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

constexpr std::string_view kCfHtmlHeader = "Version:0.9\r\n"
                                           "StartHTML:0000000000\r\n"
                                           "EndHTML:0000000000\r\n"
                                           "StartFragment:0000000000\r\n"
                                           "EndFragment:0000000000\r\n"
                                           "<html>\r\n"
                                           "<body>\r\n"
                                           "<!--StartFragment-->";
constexpr std::string_view kCfHtmlFooter = "<!--EndFragment-->\r\n</body>\r\n</html>";

constexpr std::string_view kWebStyle =
    "color: rgb(34, 34, 34); font-family: arial, verdana, helvetica, &quot;PingFang SC&quot;, &quot;HanHei "
    "SC&quot;, STHeitiSC-Light, &quot;Microsoft Yahei&quot;, sans-serif; font-size: 14px; font-style: normal; "
    "font-variant-ligatures: normal; font-variant-caps: normal; font-weight: 400; letter-spacing: normal; orphans: "
    "2; text-align: start; text-indent: 0px; text-transform: none; widows: 2; word-spacing: 0px; "
    "-webkit-text-stroke-width: 0px; white-space: normal; background-color: rgb(255, 255, 255); "
    "text-decoration-thickness: initial; text-decoration-style: initial; text-decoration-color: initial;";
constexpr std::string_view kWebTapStyle = "box-sizing: border-box; -webkit-tap-highlight-color: transparent; ";

std::string LineBreakElement() {
    return "<br style=\"" + std::string(kWebTapStyle) + std::string(kWebStyle) + "\">";
}

std::string SpanStart() {
    return "<span style=\"" + std::string(kWebStyle) + " display: inline !important; float: none;\">";
}

std::string ImageStyle() {
    return std::string(kWebTapStyle) +
           "border: none; width: auto; height: 64px; margin: 0px 2px; vertical-align: bottom; max-height: 64px; " +
           std::string(kWebStyle);
}

void PutField(std::string& data, std::string_view name, size_t value) {
    const size_t at = data.find(name);
    if (at == std::string::npos) {
        return;
    }
    char digits[16];
    std::snprintf(digits, sizeof digits, "%010u", static_cast<unsigned>(value));
    data.replace(at + name.size() + 1, 10, digits);
}

std::string SlashPath(std::u16string_view path, FormatPathStyle style) {
    std::string text = Utf16ToUtf8(MapFormatPath(path, style));
    ReplaceAll(text, "\\", "/");
    return text;
}

std::string ReadBytes(std::u16string_view nativePath) {
    std::ifstream in(ToFsPath(nativePath), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

std::string WrapCfHtml(std::string_view fragment) {
    std::string data = std::string(kCfHtmlHeader) + std::string(fragment) + std::string(kCfHtmlFooter);
    PutField(data, "StartHTML", data.find("<html>"));
    PutField(data, "EndHTML", data.size());
    PutField(data, "StartFragment", data.find("<!--StartFrag") + 20);
    PutField(data, "EndFragment", data.find("<!--EndFrag"));
    return data;
}

std::string BuildHtmlFormat(std::u16string_view text, const std::vector<std::u16string>& images,
                            FormatPathStyle style) {
    return WrapCfHtml(BuildSegments(
        text, images, [](std::u16string_view run) { return EscapeMarkupText(Utf16ToUtf8(run)); },
        [style](std::u16string_view path) -> std::string {
            if (!IsImageFile(path)) {
                return {};
            }
            std::string location = SlashPath(path, style);
            if (!location.empty() && location.front() == '/') {
                location.erase(0, 1);
            }
            return "<img src=\"file:///" + EscapeMarkupAttribute(location) + "\">";
        },
        u""));
}

std::string BuildWebHtmlFormat(std::u16string_view text, const std::vector<std::u16string>& images, FormatPathStyle) {
    return WrapCfHtml(BuildSegments(
        text, images,
        [](std::u16string_view run) {
            std::string html = EscapeMarkupText(Utf16ToUtf8(run));
            ReplaceAll(html, "\r\n", LineBreakElement());
            return SpanStart() + html + "</span>";
        },
        [](std::u16string_view path) -> std::string {
            const std::u16string ext = ToLowerW(GetFileExt(path));
            if (!IsImageExt(ext)) {
                return {};
            }
            // The picture travels inside the page, so the path form of the target does not matter.
            const std::string bytes = ReadBytes(MapFormatPath(path, FormatPathStyle::Native));
            if (bytes.empty()) {
                return {};
            }
            return "<img src=\"data:image/" + Utf16ToUtf8(ext) + ";base64," + Base64Encode(bytes) +
                   "\" class=\"picture-insert\" style=\"" + ImageStyle() + "\">";
        },
        u""));
}

std::string BuildCloudHubX(std::u16string_view text, const std::vector<std::u16string>& images, FormatPathStyle style) {
    return BuildSegments(
        text, images, [](std::u16string_view run) { return EscapeMarkupText(Utf16ToUtf8(run)); },
        [style](std::u16string_view path) -> std::string {
            if (!IsImageFile(path)) {
                return {};
            }
            const std::string location = EscapeMarkupAttribute(Utf16ToUtf8(MapFormatPath(path, style)));
            return "<img class=\"send-img\" src=\"" + location + "\" data-url=\"" + location + "\">";
        },
        u"");
}
