// The XML-like formats of the chat apps' rich-edit boxes.

#include "chatapp/ClipboardFormats.h"

#include "foundation/FileUtils.h"
#include "foundation/TextUtils.h"

#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_print.hpp>

#include <iterator>

namespace {

std::string PathText(std::u16string_view path, FormatPathStyle style) {
    return Utf16ToUtf8(MapFormatPath(path, style));
}

// An empty run gives no element. Otherwise the UTF-8 text is placed in a CDATA section after
// EscapeCdata.
std::string QQTextPiece(std::u16string_view run) {
    const std::string text = Utf16ToUtf8(run);
    if (text.empty()) {
        return {};
    }
    return "<EditElement type=\"0\"><![CDATA[" + EscapeCdata(text) + "]]></EditElement>";
}

// Non-image paths give nothing. An image becomes a type 1 element whose filepath attribute is
// escaped, with an empty shortcut attribute.
std::string QQImagePiece(std::u16string_view path, FormatPathStyle style) {
    if (!IsImageFile(path)) {
        return {};
    }
    return "<EditElement type=\"1\" filepath=\"" + EscapeMarkupAttribute(PathText(path, style)) +
           "\" shortcut=\"\"></EditElement>";
}

// WeChat takes line breaks at the ends of a run as empty messages, so they go.
std::string WeChatTextPiece(std::u16string_view run) {
    // Only CR and LF are trimmed, from both ends; inner breaks stay. "\r\nhi\r\nyo\r\n" becomes
    // "hi\r\nyo", and a run made only of breaks gives nothing.
    const size_t first = run.find_first_not_of(u"\r\n");
    if (first == std::u16string_view::npos) {
        return {};
    }
    const size_t last = run.find_last_not_of(u"\r\n");
    return QQTextPiece(run.substr(first, last - first + 1));
}

// Unlike QQImagePiece, this never returns empty. Images get type 1 and any other path gets type 3,
// so documents can go inline too.
std::string WeChatFileElement(std::u16string_view path, FormatPathStyle style) {
    return std::string("<EditElement type=\"") + (IsImageFile(path) ? "1" : "3") + "\" filepath=\"" +
           EscapeMarkupAttribute(PathText(path, style)) + "\"></EditElement>";
}

} // namespace

// rapidxml nodes only point at their name and value. The document and the local value string must
// therefore outlive the print, which happens before both go out of scope. A name size of 0 lets
// rapidxml measure the name itself.
std::string MakeXmlElement(const char* name, std::string_view text) {
    rapidxml::xml_document<> document;
    const std::string value(text);
    rapidxml::xml_node<>* element =
        document.allocate_node(rapidxml::node_element, name, value.c_str(), 0, value.size());
    document.append_node(element);
    std::string printed;
    rapidxml::print(std::back_inserter(printed), *element, 0);
    return printed;
}

// The pieces go inside QQRichEditFormat with no separator. Non-image paths drop out.
std::string BuildQQRichEdit(std::u16string_view text, const std::vector<std::u16string>& images,
                            FormatPathStyle style) {
    return "<QQRichEditFormat>" +
           BuildSegments(
               text, images, QQTextPiece, [style](std::u16string_view path) { return QQImagePiece(path, style); },
               u"") +
           "</QQRichEditFormat>";
}

// The version 1001 info element comes first. Text is trimmed as in WeChatTextPiece, and only image
// paths become elements (type 1).
std::string BuildWeChatRichEdit1001(std::u16string_view text, const std::vector<std::u16string>& images,
                                    FormatPathStyle style) {
    return "<WeChatRichEditFormat><Info version=\"1001\"></Info>" +
           BuildSegments(
               text, images, WeChatTextPiece, [style](std::u16string_view path) { return QQImagePiece(path, style); },
               u"") +
           "</WeChatRichEditFormat>";
}

// Non-image paths among the segments become type 3 elements. Every entry of files is then appended
// after all segments, in order.
std::string BuildWeChatRichEdit(std::u16string_view text, const std::vector<std::u16string>& images,
                                const std::vector<std::u16string>& files, FormatPathStyle style) {
    std::string data = "<WeChatRichEditFormat>" +
                       BuildSegments(
                           text, images, WeChatTextPiece,
                           [style](std::u16string_view path) { return WeChatFileElement(path, style); }, u"");
    for (const std::u16string& file : files) {
        data += WeChatFileElement(file, style);
    }
    return data + "</WeChatRichEditFormat>";
}

// Both text and image paths go in CDATA items, type 0 and type 1. Empty runs and non-image paths
// give nothing. The result is converted to UTF-16.
std::u16string BuildJimRichEdit(std::u16string_view text, const std::vector<std::u16string>& images,
                                FormatPathStyle style) {
    const std::string pieces = BuildSegments(
        text, images,
        [](std::u16string_view run) -> std::string {
            if (run.empty()) {
                return {};
            }
            return "<Item type=\"0\"><![CDATA[" + EscapeCdata(Utf16ToUtf8(run)) + "]]></Item>";
        },
        [style](std::u16string_view path) -> std::string {
            if (!IsImageFile(path)) {
                return {};
            }
            return "<Item type=\"1\"><![CDATA[" + EscapeCdata(PathText(path, style)) + "]]></Item>";
        },
        u"");
    return Utf8ToUtf16("<UIRichEditFormat version=\"1.0\">" + pieces + "</UIRichEditFormat>");
}

std::string BuildYixinRichEdit(std::u16string_view text, const std::vector<std::u16string>& images,
                               FormatPathStyle style) {
    const std::string pieces = BuildSegments(
        text, images,
        [](std::u16string_view run) -> std::string {
            const std::string utf8 = Utf16ToUtf8(run);
            if (utf8.empty()) {
                return {};
            }
            // Text here is escaped as markup rather than wrapped in CDATA.
            return "<EditElement type=\"0\">" + EscapeMarkupText(utf8) + "</EditElement>";
        },
        [style](std::u16string_view path) -> std::string {
            if (!IsImageFile(path)) {
                return {};
            }
            const std::string attribute = EscapeMarkupAttribute(PathText(path, style));
            // The same escaped path fills both filepath and image_src. Each image element is
            // followed by a newline and four spaces, matching the indentation of the wrapper.
            return "<EditElement type=\"2\" filepath=\"" + attribute + "\" image_src=\"" + attribute + "\" />\n    ";
        },
        u"");
    return "<RichEditFormat>\n    " + pieces + "\n</RichEditFormat>\n";
}

std::u16string BuildSkinEditViewXml(std::u16string_view text, const std::vector<std::u16string>& images,
                                    const std::vector<std::u16string>& files, FormatPathStyle style) {
    std::string pieces = BuildSegments(
        text, images,
        [](std::u16string_view run) {
            // A run that is exactly "\r\n" is sent as a single "\r"; any other run is passed
            // through unchanged. MakeXmlElement escapes the text as rapidxml prints it.
            return MakeXmlElement("Text", Utf16ToUtf8(run == u"\r\n" ? std::u16string_view(u"\r") : run));
        },
        [style](std::u16string_view path) {
            // A non-image path among the segments becomes a CFileFolderView element, as the
            // trailing files do.
            return MakeXmlElement(IsImageFile(path) ? "Image" : "CFileFolderView", PathText(path, style));
        },
        u"");
    for (const std::u16string& file : files) {
        pieces += MakeXmlElement("CFileFolderView", PathText(file, style));
    }
    return Utf8ToUtf16("<SkinEditViewXML>" + pieces + "</SkinEditViewXML>");
}
