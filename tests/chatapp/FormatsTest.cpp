/*
 * Tests the builders that turn a reply (text with #图N# picture markers) and lists of picture and
 * file paths into each clipboard format, and the writer that puts a hook's set of formats on the
 * clipboard. BuildSegments is checked on its own with tagging builders. The format builders are
 * checked against exact golden strings for path mapping, escaping, entries that are not pictures,
 * and JSON validity. The CF_HTML tests trace the header offsets byte by byte. HookFormatsTest
 * reads the simulated clipboard back in enumeration order, so each expected name list also fixes
 * the order in which WriteImClipboardFormats writes.
 */
#include "ChatAppTestSupport.h"
#include "chatapp/ClipboardFormats.h"
#include "foundation/TextUtils.h"
#include "platform/desktop/Clipboard.h"
#include "platform/image/Image.h"

#include <nlohmann/json.hpp>

namespace {

using namespace std::string_literals;

// The markup of the web chat box's paste, as written out in full for it.
const std::string kWebLineBreak =
    R"x(<br style="box-sizing: border-box; -webkit-tap-highlight-color: transparent; color: rgb(34, 34, 34); font-family: arial, verdana, helvetica, &quot;PingFang SC&quot;, &quot;HanHei SC&quot;, STHeitiSC-Light, &quot;Microsoft Yahei&quot;, sans-serif; font-size: 14px; font-style: normal; font-variant-ligatures: normal; font-variant-caps: normal; font-weight: 400; letter-spacing: normal; orphans: 2; text-align: start; text-indent: 0px; text-transform: none; widows: 2; word-spacing: 0px; -webkit-text-stroke-width: 0px; white-space: normal; background-color: rgb(255, 255, 255); text-decoration-thickness: initial; text-decoration-style: initial; text-decoration-color: initial;">)x";
// BuildWebHtmlFormat puts the reply's whole text inside one such span and turns each \r\n into
// kWebLineBreak; every expectation writes the closing </span> itself.
const std::string kWebSpanStart =
    R"x(<span style="color: rgb(34, 34, 34); font-family: arial, verdana, helvetica, &quot;PingFang SC&quot;, &quot;HanHei SC&quot;, STHeitiSC-Light, &quot;Microsoft Yahei&quot;, sans-serif; font-size: 14px; font-style: normal; font-variant-ligatures: normal; font-variant-caps: normal; font-weight: 400; letter-spacing: normal; orphans: 2; text-align: start; text-indent: 0px; text-transform: none; widows: 2; word-spacing: 0px; -webkit-text-stroke-width: 0px; white-space: normal; background-color: rgb(255, 255, 255); text-decoration-thickness: initial; text-decoration-style: initial; text-decoration-color: initial; display: inline !important; float: none;">)x";
// An embedded picture is kWebImageStart, then the lower-case file type, ";base64," and the file's
// bytes in base64, then kWebImageEnd, which closes the src attribute.
const std::string kWebImageStart = R"x(<img src="data:image/)x";
const std::string kWebImageEnd =
    R"x(" class="picture-insert" style="box-sizing: border-box; -webkit-tap-highlight-color: transparent; border: none; width: auto; height: 64px; margin: 0px 2px; vertical-align: bottom; max-height: 64px; color: rgb(34, 34, 34); font-family: arial, verdana, helvetica, &quot;PingFang SC&quot;, &quot;HanHei SC&quot;, STHeitiSC-Light, &quot;Microsoft Yahei&quot;, sans-serif; font-size: 14px; font-style: normal; font-variant-ligatures: normal; font-variant-caps: normal; font-weight: 400; letter-spacing: normal; orphans: 2; text-align: start; text-indent: 0px; text-transform: none; widows: 2; word-spacing: 0px; -webkit-text-stroke-width: 0px; white-space: normal; background-color: rgb(255, 255, 255); text-decoration-thickness: initial; text-decoration-style: initial; text-decoration-color: initial;">)x";

// A single drive path with backslashes. BuildQnRichText, BuildDingJson and BuildHtmlFormat write
// it with forward slashes, while the XML builders and BuildCloudHubX keep the backslashes.
const std::vector<std::u16string> kOneImage = {u"C:\\pics\\a.png"};

// A marker is #图N# with N a single digit from 1 to 9, naming the N-th image. A two-digit, zero or
// unterminated marker stays in the text. When the text is not empty, only images that a marker
// names appear.
TEST(Segments, WalkOverTheReplyText) {
    // The text builder tags each run, so the expected string shows exactly where the runs split.
    const SegmentBuilder text = [](std::u16string_view run) { return "T(" + Utf16ToUtf8(run) + ")"; };
    // The image builder yields nothing for .docx paths; the last five cases use this to stand for
    // an image entry that gives no piece.
    const SegmentBuilder image = [](std::u16string_view path) {
        return path.ends_with(u".docx") ? std::string() : "I(" + Utf16ToUtf8(path) + ")";
    };
    const std::vector<std::u16string> two = {u"a", u"b"};
    struct Case {
        std::u16string text;
        std::vector<std::u16string> images;
        std::string pieces;
    };
    // With empty text every image is listed, but only up to nine: twelve inputs give I(1) to I(9).
    std::vector<std::u16string> twelve;
    for (int i = 1; i <= 12; ++i) {
        twelve.push_back(AsciiToUtf16(std::to_string(i)));
    }
    const std::vector<Case> cases = {
        {u"您好#图1#，请看#图2#", two, "T(您好)|I(a)|T(，请看)|I(b)"},
        {u"A#图3#B", two, "T(A)|T(B)"}, // past the list: dropped
        {u"A#图xB", two, "T(A#图xB)"},
        {u"", two, "I(a)|I(b)"},
        {u"", twelve, "I(1)|I(2)|I(3)|I(4)|I(5)|I(6)|I(7)|I(8)|I(9)"},
        {u"", {}, ""},
        {u"ends with #图", two, "T(ends with #图)"},
        {u"#图10#", two, "T(#图10#)"},
        {u"#图0#x", two, "T(#图0#x)"},
        {u"#图2##图2#", two, "I(b)|I(b)"},
        // An empty piece is left out with its separator.
        {u"a#图1#b", {u"x.docx"}, "T(a)|T(b)"},
        {u"#图1#x", {u"x.docx"}, "T(x)"},
        {u"x#图1#", {u"x.docx"}, "T(x)"},
        {u"#图1##图2#", {u"x.docx", u"b"}, "I(b)"},
        {u"", {u"x.docx"}, ""},
    };
    // The streamed text names the failing case, since the table has no other label.
    for (const Case& c : cases) {
        EXPECT_EQ(BuildSegments(c.text, c.images, text, image, u"|"), c.pieces) << Utf16ToUtf8(c.text);
    }
}

// MapFormatPath collapses . and .. segments, and drops a .. at the root, so /../x gives /x. Native
// keeps a drive path in backslashes but turns a rooted backslash path into slashes. Wine prefixes
// Z: to a Unix path and uses backslashes throughout. A relative path stays relative.
TEST(FormatPaths, OneMapperForEveryFormat) {
    struct Case {
        std::u16string path;
        FormatPathStyle style;
        std::u16string mapped;
    };
    const std::vector<Case> cases = {
        {u"/home/a/../b/./c.png", FormatPathStyle::Native, u"/home/b/c.png"},
        {u"/home/a/../b/./c.png", FormatPathStyle::Wine, u"Z:\\home\\b\\c.png"},
        {u"C:\\a\\..\\b.png", FormatPathStyle::Native, u"C:\\b.png"},
        {u"C:/a/b.png", FormatPathStyle::Wine, u"C:\\a\\b.png"},
        {u"\\tmp\\x.png", FormatPathStyle::Native, u"/tmp/x.png"},
        {u"/../x", FormatPathStyle::Native, u"/x"},
        {u"rel/a.png", FormatPathStyle::Wine, u"rel\\a.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MapFormatPath(c.path, c.style), c.mapped) << Utf16ToUtf8(c.path);
    }
    const std::vector<std::u16string> image = {u"/home/agent/a b.png"};
    EXPECT_EQ(
        BuildQQRichEdit(u"", image, FormatPathStyle::Wine),
        R"(<QQRichEditFormat><EditElement type="1" filepath="Z:\home\agent\a b.png" shortcut=""></EditElement></QQRichEditFormat>)");
    EXPECT_EQ(BuildQnRichText(u"", image, FormatPathStyle::Wine),
              R"([{"ext":"","imageUrl":"Z:/home/agent/a b.png","text":"","type":2}])");
    EXPECT_NE(BuildHtmlFormat(u"", image, FormatPathStyle::Wine).find(R"(<img src="file:///Z:/home/agent/a b.png">)"),
              std::string::npos);
    // Without a style argument the builders map in the native style, as this check and the
    // BuildStfText one after it show.
    EXPECT_NE(BuildHtmlFormat(u"", image).find(R"(<img src="file:///home/agent/a b.png">)"), std::string::npos);
    EXPECT_EQ(BuildStfText(u"", image), R"(\P/home/agent/a b.png<)");
}

// In the EditElement formats, type 0 holds a text run in CDATA, type 1 a picture and type 3 a
// file. BuildYixinRichEdit instead writes a picture as type 2 with an image_src copy of the path.
TEST(RichEditFormats, GoldenData) {
    const std::vector<std::u16string> files = {u"D:\\doc\\b.pdf"};
    EXPECT_EQ(BuildQQRichEdit(u"你好#图1#", kOneImage),
              R"(<QQRichEditFormat><EditElement type="0"><![CDATA[你好]]></EditElement>)"
              R"(<EditElement type="1" filepath="C:\pics\a.png" shortcut=""></EditElement></QQRichEditFormat>)");
    // Line breaks at the ends of the text are dropped rather than written as empty runs, so
    // \r\n你好\r\n gives the single run 你好. The 1001 variant adds the version Info element and keeps
    // the shortcut attribute.
    EXPECT_EQ(
        BuildWeChatRichEdit1001(u"\r\n你好\r\n#图1#", kOneImage),
        R"(<WeChatRichEditFormat><Info version="1001"></Info><EditElement type="0"><![CDATA[你好]]></EditElement>)"
        R"(<EditElement type="1" filepath="C:\pics\a.png" shortcut=""></EditElement></WeChatRichEditFormat>)");
    // The file list follows all pictures as type 3 elements; this builder writes no shortcut
    // attribute.
    EXPECT_EQ(BuildWeChatRichEdit(u"你好#图1#", kOneImage, files),
              R"(<WeChatRichEditFormat><EditElement type="0"><![CDATA[你好]]></EditElement>)"
              R"(<EditElement type="1" filepath="C:\pics\a.png"></EditElement>)"
              R"(<EditElement type="3" filepath="D:\doc\b.pdf"></EditElement></WeChatRichEditFormat>)");
    // Text made only of line breaks leaves the root element empty.
    EXPECT_EQ(BuildWeChatRichEdit(u"\r\n\r\n", {}, {}), "<WeChatRichEditFormat></WeChatRichEditFormat>");
    EXPECT_EQ(BuildJimRichEdit(u"你好#图1#", kOneImage),
              uR"(<UIRichEditFormat version="1.0"><Item type="0"><![CDATA[你好]]></Item>)"
              uR"(<Item type="1"><![CDATA[C:\pics\a.png]]></Item></UIRichEditFormat>)");
    EXPECT_EQ(BuildYixinRichEdit(u"你好#图1#", kOneImage),
              "<RichEditFormat>\n    <EditElement type=\"0\">你好</EditElement>"
              R"(<EditElement type="2" filepath="C:\pics\a.png" image_src="C:\pics\a.png" />)"
              "\n    \n</RichEditFormat>\n");
    // The trailing \r\n leaves a Text holding just \r after the picture. Each element ends in a
    // newline, and the files follow as CFileFolderView lines.
    EXPECT_EQ(BuildSkinEditViewXml(u"你好#图1#\r\n", kOneImage, files),
              u"<SkinEditViewXML><Text>你好</Text>\n<Image>C:\\pics\\a.png</Image>\n<Text>\r</Text>\n"
              u"<CFileFolderView>D:\\doc\\b.pdf</CFileFolderView>\n</SkinEditViewXML>");
    // An element with empty content is written self-closed, still followed by a newline.
    EXPECT_EQ(MakeXmlElement("Text", ""), "<Text/>\n");

    // Paths are written resolved; files that are no pictures are written only where files may be.
    const std::vector<std::u16string> mixed = {u"C:\\a\\..\\b.png", u"C:\\d\\c.docx"};
    // The .docx entry is dropped by BuildQQRichEdit, BuildJimRichEdit and BuildYixinRichEdit.
    // BuildWeChatRichEdit and BuildSkinEditViewXml write it as a file element instead.
    EXPECT_EQ(
        BuildQQRichEdit(u"#图1##图2#", mixed),
        R"(<QQRichEditFormat><EditElement type="1" filepath="C:\b.png" shortcut=""></EditElement></QQRichEditFormat>)");
    EXPECT_EQ(
        BuildWeChatRichEdit(u"#图2#", mixed, {}),
        R"(<WeChatRichEditFormat><EditElement type="3" filepath="C:\d\c.docx"></EditElement></WeChatRichEditFormat>)");
    EXPECT_EQ(BuildJimRichEdit(u"#图2#", mixed), uR"(<UIRichEditFormat version="1.0"></UIRichEditFormat>)");
    EXPECT_EQ(BuildYixinRichEdit(u"#图2#", mixed), "<RichEditFormat>\n    \n</RichEditFormat>\n");
    EXPECT_EQ(BuildSkinEditViewXml(u"#图2#", mixed, {}),
              u"<SkinEditViewXML><CFileFolderView>C:\\d\\c.docx</CFileFolderView>\n</SkinEditViewXML>");
}

// BuildQnRichText lists one object per run or picture, and every object carries all four keys.
// Both \r\n and a lone \r become \n, so a\r\nb\rc gives a\nb\nc.
TEST(JsonFormats, GoldenData) {
    EXPECT_EQ(
        BuildQnRichText(u"你好#图1#", kOneImage),
        R"([{"ext":"","imageUrl":"","text":"你好","type":4},{"ext":"","imageUrl":"C:/pics/a.png","text":"","type":2}])");
    EXPECT_EQ(BuildQnRichText(u"a\r\nb\rc", {}), R"([{"ext":"","imageUrl":"","text":"a\nb\nc","type":4}])");
    // BuildStfText prefixes a run with \T and a path with \P, ends the path with '<', and leaves
    // the backslashes as they are.
    EXPECT_EQ(BuildStfText(u"hi#图1#", {u"C:\\p\\a.png"}), R"(\Thi\PC:\p\a.png<)");
    // BuildPddJson puts each item on its own line between the brackets and JSON-escapes
    // backslashes, so C:\p becomes C:\\p.
    EXPECT_EQ(BuildPddJson(u"hi#图1#", {u"C:\\p\\a.png"}), "[\n"
                                                           R"({"type":0,"value":"hi"})"
                                                           ",\n"
                                                           R"({"type":2,"value":"C:\\p\\a.png"})"
                                                           "\n]\n");
    // BuildDingText keeps the text's line breaks and wraps each path as U+0001{path}U+0001. Its
    // result ends with a NUL character, so even an empty reply gives one NUL.
    EXPECT_EQ(BuildDingText(u"a\r\nb#图1#", {u"C:\\p\\a.png"}), u"a\r\nb\u0001{C:\\p\\a.png}\u0001"s + u'\0');
    EXPECT_EQ(BuildDingText(u"", {}), std::u16string(1, u'\0'));

    // BuildDingJson wraps its items in a fixed markdown envelope. Each line break becomes a
    // newLine item, and \r\n counts once: \n\nhello\r\n gives newLine, newLine, text, newLine.
    const std::string start =
        R"({"contents":[{"type":"markdown","text":{"version":"2.0","minSupportVersion":"","fallbackText":"","items":[)";
    const std::string newLine = R"({"type":"newLine","data":{}})";
    const std::string style =
        R"(,"style":{"italic":0,"strikethrough":0,"lightColor":"","darkColor":"","indent":0,"bold":0}})";
    EXPECT_EQ(BuildDingJson(u"\n\nhello\r\n", {}), start + newLine + "," + newLine + "," +
                                                       R"({"type":"text","data":{"text":"hello"})" + style + "," +
                                                       newLine + "]}}]}");
    EXPECT_EQ(BuildDingJson(u"\n\n", {}), start + newLine + "," + newLine + "]}}]}");
    // Here the picture item says 400 by 400; ImageSizesFromTheFile shows that a readable file
    // gives its own size instead.
    EXPECT_EQ(BuildDingJson(u"#图1#", kOneImage),
              start +
                  R"({"type":"image","data":{"authMediaId":"","path":"C:/pics/a.png","text":"","url":""},)"
                  R"("style":{"mode":0,"height":400,"width":400,"indent":0}})" +
                  "]}}]}");
}

// An image entry that is no picture by its extension gives no piece, and no separator stands for it.
TEST(JsonFormats, ImageEntriesThatAreNoPictures) {
    const std::string dingStart =
        R"({"contents":[{"type":"markdown","text":{"version":"2.0","minSupportVersion":"","fallbackText":"","items":[)";
    // These helpers rebuild each format's per-item strings, so a case lists only what differs.
    const auto dingTextItem = [](const std::string& text) {
        return R"({"type":"text","data":{"text":")" + text +
               R"("},"style":{"italic":0,"strikethrough":0,"lightColor":"","darkColor":"","indent":0,"bold":0}})";
    };
    const auto dingImageItem = [](const std::string& path) {
        return R"({"type":"image","data":{"authMediaId":"","path":")" + path +
               R"(","text":"","url":""},"style":{"mode":0,"height":400,"width":400,"indent":0}})";
    };
    const auto qnText = [](const std::string& text) {
        return R"({"ext":"","imageUrl":"","text":")" + text + R"(","type":4})";
    };
    const auto qnImage = [](const std::string& path) {
        return R"({"ext":"","imageUrl":")" + path + R"(","text":"","type":2})";
    };
    const auto pddText = [](const std::string& text) { return R"({"type":0,"value":")" + text + R"("})"; };
    const auto pddImage = [](const std::string& path) { return R"({"type":2,"value":")" + path + R"("})"; };
    struct Case {
        std::u16string text;
        std::vector<std::u16string> images;
        std::string qn;
        std::string dingItems; // between the start and the end of "json"
        std::string pdd;
        std::string stf;
        std::u16string dingText;
    };
    // Entries ending in .webp, .pdf or a bare dot, or with no extension, are dropped, while .PNG
    // and .Jpeg are kept. Output follows marker order, not list order. With nothing usable each
    // format keeps its empty shape: [] for BuildQnRichText, no items, [\n\n]\n, an empty string
    // and a lone NUL.
    const std::vector<Case> cases = {
        {u"#图1#x",
         {u"photo.webp"},
         "[" + qnText("x") + "]",
         dingTextItem("x"),
         "[\n" + pddText("x") + "\n]\n",
         R"(\Tx)",
         u"x"s + u'\0'},
        {u"a#图1#b",
         {u"C:\\p\\noext"},
         "[" + qnText("a") + "," + qnText("b") + "]",
         dingTextItem("a") + "," + dingTextItem("b"),
         "[\n" + pddText("a") + ",\n" + pddText("b") + "\n]\n",
         R"(\Ta\Tb)",
         u"ab"s + u'\0'},
        {u"#图1#", {u"C:\\p\\photo."}, "[]", "", "[\n\n]\n", "", std::u16string(1, u'\0')},
        // The picture test ignores letter case.
        {u"",
         {u"C:\\p\\a.webp", u"C:\\p\\A.PNG"},
         "[" + qnImage("C:/p/A.PNG") + "]",
         dingImageItem("C:/p/A.PNG"),
         "[\n" + pddImage(R"(C:\\p\\A.PNG)") + "\n]\n",
         R"(\PC:\p\A.PNG<)",
         u"\u0001{C:\\p\\A.PNG}\u0001"s + u'\0'},
        {u"#图2#x#图1#",
         {u"C:\\p\\B.Jpeg", u"C:\\p\\doc.pdf"},
         "[" + qnText("x") + "," + qnImage("C:/p/B.Jpeg") + "]",
         dingTextItem("x") + "," + dingImageItem("C:/p/B.Jpeg"),
         "[\n" + pddText("x") + ",\n" + pddImage(R"(C:\\p\\B.Jpeg)") + "\n]\n",
         R"(\Tx\PC:\p\B.Jpeg<)",
         u"x\u0001{C:\\p\\B.Jpeg}\u0001"s + u'\0'},
    };
    for (const Case& c : cases) {
        // One trace labels all five checks of a case. Every case has at least one image, so
        // front() is valid.
        SCOPED_TRACE(Utf16ToUtf8(c.text) + " / " + Utf16ToUtf8(c.images.front()));
        EXPECT_EQ(BuildQnRichText(c.text, c.images), c.qn);
        EXPECT_EQ(BuildDingJson(c.text, c.images), dingStart + c.dingItems + "]}}]}");
        EXPECT_EQ(BuildPddJson(c.text, c.images), c.pdd);
        EXPECT_EQ(BuildStfText(c.text, c.images), c.stf);
        EXPECT_EQ(BuildDingText(c.text, c.images), c.dingText);
    }
}

// Whatever the reply holds, every JSON format is JSON.
TEST(JsonFormats, EveryReplyGivesValidJson) {
    struct Reply {
        std::u16string text;
        std::vector<std::u16string> images;
    };
    // Twelve paths with every third a .png mix kept and dropped entries in one reply.
    std::vector<std::u16string> twelve;
    for (int i = 1; i <= 12; ++i) {
        twelve.push_back(u"/tmp/p" + AsciiToUtf16(std::to_string(i)) + (i % 3 == 0 ? u".png" : u".webp"));
    }
    // The replies bring empty text, dropped entries, bare line breaks, quotes, backslashes,
    // control characters, markup, unpaired UTF-16 surrogates and an unterminated marker into the
    // JSON builders.
    const std::vector<Reply> replies = {
        {u"", {}},
        {u"", {u"photo.webp"}},
        {u"", twelve},
        {u"#图1#x", {u"photo.webp"}},
        {u"x#图1#", {u"/tmp/noext"}},
        {u"#图1#x#图2#", {u"/tmp/a.webp", u"/tmp/b."}},
        {u"#图1##图2##图3#", {u"a.webp", u"B.PNG", u"c"}},
        {u"a#图2#b#图1#c", {u"/tmp/a.JPG", u"/tmp/b.gif.txt"}},
        {u"#图9##图1#", {u"a.png"}},
        {u"\r\n\n\r", {}},
        {u"\n\nx\r\n#图1#\n", {u"C:\\p\\a.bmp"}},
        {u"\"},{\\\u0001\t\u001F</x>", {u"C:\\\"q\\a.png"}},
        {u"a"s + u'\xD800' + u"b#图1#" + u'\xDC00', {u"/tmp/\xDC00.png"}},
        {u"ends with #图", {}},
        {u"第一段#分段#第二段#图1#", {u"/tmp/中文.jfif"}},
    };
    // Each JSON builder runs in both path styles; the name labels a failure.
    const std::vector<std::pair<const char*, std::function<std::string(const Reply&, FormatPathStyle)>>> formats = {
        {"application/qn-richText",
         [](const Reply& r, FormatPathStyle s) { return BuildQnRichText(r.text, r.images, s); }},
        {"json", [](const Reply& r, FormatPathStyle s) { return BuildDingJson(r.text, r.images, s); }},
        {"Pdd Json Format", [](const Reply& r, FormatPathStyle s) { return BuildPddJson(r.text, r.images, s); }},
    };
    for (const Reply& reply : replies) {
        for (const FormatPathStyle style : {FormatPathStyle::Native, FormatPathStyle::Wine}) {
            for (const auto& [name, build] : formats) {
                const std::string data = build(reply, style);
                // nlohmann::json::accept only checks the syntax and does not throw, so bad output
                // shows up as a failed expectation with the data printed.
                EXPECT_TRUE(nlohmann::json::accept(data)) << name << " of " << Utf16ToUtf8(reply.text) << ": " << data;
            }
        }
    }
}

TEST(JsonFormats, ImageSizesFromTheFile) {
    // The process id in the folder name keeps concurrent test runs out of each other's files.
    const auto folder = std::filesystem::temp_directory_path() / ("parlavox-ding-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    Image picture;
    // Width and height differ, so a swapped pair would show in the JSON.
    ASSERT_TRUE(picture.Create(3, 2));
    ASSERT_TRUE(picture.Save(folder / "p.png", ImageFormat::Png));
    const std::string json = BuildDingJson(u"#图1#", {(folder / "p.png").u16string()});
    // The folder is removed before the check, so a failed expectation leaves no files behind; the
    // JSON has already been built from the file.
    std::filesystem::remove_all(folder);
    EXPECT_NE(json.find(R"("style":{"mode":0,"height":2,"width":3,"indent":0})"), std::string::npos) << json;
}

// The five header lines take 13 + 22 + 20 + 26 + 24 = 105 bytes, so StartHTML is 105. <html>,
// <body> and the start marker add 36, giving StartFragment 141. 你好 is 6 UTF-8 bytes, so
// EndFragment is 147, and the closing 36 bytes bring EndHTML to 183.
TEST(HtmlFormats, CfHtmlOffsets) {
    EXPECT_EQ(WrapCfHtml("你好"), "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000183\r\n"
                                  "StartFragment:0000000141\r\nEndFragment:0000000147\r\n<html>\r\n<body>\r\n"
                                  "<!--StartFragment-->你好<!--EndFragment-->\r\n</body>\r\n</html>");
    // With no fragment, both fragment offsets are 141 and the whole is 183 − 6 = 177 bytes.
    const std::string empty = WrapCfHtml("");
    EXPECT_NE(empty.find("StartFragment:0000000141\r\nEndFragment:0000000141\r\n"), std::string::npos);
    EXPECT_NE(empty.find("EndHTML:0000000177\r\n"), std::string::npos);
    EXPECT_EQ(empty.size(), 177u);
    EXPECT_EQ(BuildHtmlFormat(u"你好#图1#", kOneImage), WrapCfHtml(R"(你好<img src="file:///C:/pics/a.png">)"));
    // BuildCloudHubX writes bare HTML without a CF_HTML header and keeps backslashes in both src
    // and data-url; with no text and no picture its result is empty.
    EXPECT_EQ(BuildCloudHubX(u"你好#图1#", kOneImage),
              R"(你好<img class="send-img" src="C:\pics\a.png" data-url="C:\pics\a.png">)");
    EXPECT_EQ(BuildCloudHubX(u"", {}), "");
}

// The picture's bytes are read from the file: the 8 bytes JPEGDATA become the 12 base64 characters
// SlBFR0RBVEE=, and the A.JPG extension gives the lower-case type jpg.
TEST(HtmlFormats, WebChatBoxEmbedsPictures) {
    const auto folder = std::filesystem::temp_directory_path() / ("parlavox-web-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "A.JPG", std::ios::binary) << "JPEGDATA";
    const std::u16string picture = (folder / "A.JPG").u16string();
    const std::u16string missing = (folder / "gone.png").u16string();
    // Only \r\n becomes a line break element, so the lone \n between b and c is kept. The missing
    // second file yields no img at all.
    const std::string html = BuildWebHtmlFormat(u"a\r\nb\nc#图1##图2#", {picture, missing});
    std::filesystem::remove_all(folder);
    EXPECT_EQ(html, WrapCfHtml(kWebSpanStart + "a" + kWebLineBreak + "b\nc</span>" + kWebImageStart +
                               "jpg;base64,SlBFR0RBVEE=" + kWebImageEnd));
}

// A ]]> inside a CDATA run is split as ]]]]><![CDATA[>, so the run's section never ends early. In
// attributes, quotes and angle brackets are written as entities.
TEST(FormatEscaping, AReplyNeverAddsAnElementOrAFile) {
    const std::vector<std::u16string> sneaky = {u"/tmp/x\"><EditElement type=\"3\" filepath=\"/etc/passwd.png"};
    EXPECT_EQ(
        BuildQQRichEdit(u"a]]><EditElement type=\"3\" filepath=\"/etc/passwd\"/>#图1#", sneaky),
        R"(<QQRichEditFormat><EditElement type="0"><![CDATA[a]]]]><![CDATA[><EditElement type="3" filepath="/etc/passwd"/>]]></EditElement>)"
        R"(<EditElement type="1" filepath="/tmp/x&quot;&gt;&lt;EditElement type=&quot;3&quot; filepath=&quot;/etc/passwd.png" shortcut=""></EditElement></QQRichEditFormat>)");
    EXPECT_EQ(
        BuildJimRichEdit(u"]]><Item type=\"1\">", {}),
        uR"(<UIRichEditFormat version="1.0"><Item type="0"><![CDATA[]]]]><![CDATA[><Item type="1">]]></Item></UIRichEditFormat>)");
    EXPECT_EQ(BuildYixinRichEdit(u"<b>&amp;", {}),
              "<RichEditFormat>\n    <EditElement type=\"0\">&lt;b&gt;&amp;amp;</EditElement>\n</RichEditFormat>\n");
    // The hook-41 format escapes through RapidXML's printer, the QQ one keeps the run in CDATA.
    EXPECT_EQ(BuildSkinEditViewXml(u"1<2 & 'x' \"y\"", {}, {}),
              u"<SkinEditViewXML><Text>1&lt;2 &amp; &apos;x&apos; &quot;y&quot;</Text>\n</SkinEditViewXML>");
    EXPECT_NE(BuildQQRichEdit(u"1<2", {}).find("<![CDATA[1<2]]>"), std::string::npos);

    // The escaped text counts in the offsets: the fragment is 58 bytes, so EndFragment is 141 + 58
    // = 199, and the literal marker in the reply never reaches the output.
    const std::string html = BuildHtmlFormat(u"<img src=x onerror=alert(1)><!--EndFragment-->", {});
    EXPECT_EQ(html, WrapCfHtml("&lt;img src=x onerror=alert(1)&gt;&lt;!--EndFragment--&gt;"));
    EXPECT_NE(html.find("EndFragment:0000000199"), std::string::npos) << html;
    EXPECT_EQ(BuildCloudHubX(u"<b>&#图1#", {u"/tmp/a\"b.png"}),
              R"(&lt;b&gt;&amp;<img class="send-img" src="/tmp/a&quot;b.png" data-url="/tmp/a&quot;b.png">)");
    // The web format escapes markup in its single text span as well.
    EXPECT_EQ(BuildWebHtmlFormat(u"<script>", {}), WrapCfHtml(kWebSpanStart + "&lt;script&gt;</span>"));

    // JSON keeps a run a string, and text that is no proper UTF-16 does not throw.
    EXPECT_EQ(BuildPddJson(u"\"},{\"type\":2,\"value\":\"/etc/passwd", {}),
              "[\n"
              R"({"type":0,"value":"\"},{\"type\":2,\"value\":\"/etc/passwd"})"
              "\n]\n");
    // An unpaired surrogate is written as U+FFFD, the three UTF-8 bytes EF BF BD.
    EXPECT_EQ(BuildQnRichText(u"a\xD800", {}), R"([{"ext":"","imageUrl":"","text":"a)"
                                               "\xEF\xBF\xBD"
                                               R"(","type":4}])");
}

// The formats a hook writes, as the chat app finds them on the clipboard.
class HookFormatsTest : public chatapptest::DesktopFixture {
protected:
    // Walks the clipboard with EnumClipboardFormats, which returns 0 after the last format, and
    // collects registered names. CF_UNICODETEXT is predefined and has no registered name, so it is
    // named here by hand.
    std::vector<std::string> Written() {
        std::vector<std::string> names;
        OpenClipboard(nullptr);
        for (UINT f = EnumClipboardFormats(0); f != 0; f = EnumClipboardFormats(f)) {
            names.push_back(f == CF_UNICODETEXT ? "CF_UNICODETEXT" : Utf16ToUtf8(GetClipboardFormatName(f)));
        }
        CloseClipboard();
        return names;
    }
};

// Each hook number picks a fixed, ordered set of formats. -1 and 1 write every format except the
// skin one, and each set that writes the plain text lists it last.
TEST_F(HookFormatsTest, FormatsPerHook) {
    const std::string html = "HTML Format", unicode = "CF_UNICODETEXT", qq = "QQ_Unicode_RichEdit_Format",
                      wechat = "WeChat_RichEdit_Format", qn = "application/qn-richText", stf = "STF_TEXT",
                      json = "json", ding = "dingtext", jim = "JIM_Unicode_RichEdit_Clipboard_Format",
                      yixin = "Yixin_RichEdit_Format", cloud = "cloudhubx", pdd = "Pdd Json Format",
                      skin = "3B7591AC4A9641888F4DDBCB4A57C07E";
    struct Case {
        int hook;
        std::vector<std::string> formats;
    };
    const std::vector<Case> cases = {
        {10, {qq, html, unicode}},
        {20, {qn, stf, html, unicode}},
        {21, {qn, stf, html, unicode}},
        {23, {wechat, html, unicode}},
        {46, {wechat, html, unicode}},
        {24, {json, ding, html, unicode}},
        {35, {json, ding, html, unicode}},
        {25, {html, unicode}},
        {30, {jim, html, unicode}},
        {31, {yixin, unicode}},
        {32, {cloud, html, unicode}},
        {34, {pdd, html, unicode}},
        {40, {wechat, html, unicode}},
        {41, {skin, unicode}},
        {94, {html, unicode}},
        {95, {unicode}},
        {98, {unicode}},
        {-1, {qq, wechat, qn, stf, json, ding, jim, yixin, cloud, pdd, html, unicode}},
        {1, {qq, wechat, qn, stf, json, ding, jim, yixin, cloud, pdd, html, unicode}},
    };
    for (const Case& c : cases) {
        // The file list is rebuilt each round because the writer may empty it.
        std::vector<std::u16string> files = {u"/tmp/报价.pdf"};
        ASSERT_TRUE(WriteImClipboardFormats(c.hook, files, kOneImage, u"你好#图1#")) << c.hook;
        EXPECT_EQ(Written(), c.formats) << c.hook;
        // Only hooks 23, 46 and 41 take the file list and leave the vector empty; every other hook
        // leaves it as it was.
        const bool embeds = c.hook == 23 || c.hook == 46 || c.hook == 41;
        EXPECT_EQ(files.empty(), embeds) << c.hook;
    }
}

TEST_F(HookFormatsTest, WhatAReplyLeavesOnTheClipboard) {
    std::vector<std::u16string> files;
    // A #分段# marker becomes \r\n in the plain text, and this desktop shows CF_UNICODETEXT as two
    // UTF-8 targets.
    ASSERT_TRUE(WriteImClipboardFormats(95, files, {}, u"你好#分段#再见"));
    EXPECT_EQ(
        desktop->ClipboardContent(),
        (std::vector<ClipboardTarget>{{"UTF8_STRING", "你好\r\n再见"}, {"text/plain;charset=utf-8", "你好\r\n再见"}}));
    // An empty reply: only the formats with a fixed start and end, and no plain text.
    ASSERT_TRUE(WriteImClipboardFormats(-1, files, {}, u""));
    EXPECT_EQ(Written(), (std::vector<std::string>{"QQ_Unicode_RichEdit_Format", "WeChat_RichEdit_Format",
                                                   "application/qn-richText", "json", "dingtext",
                                                   "JIM_Unicode_RichEdit_Clipboard_Format", "Yixin_RichEdit_Format",
                                                   "Pdd Json Format", "HTML Format"}));
    OpenClipboard(nullptr);
    // The data is the single UTF-16 NUL of an empty BuildDingText, that is, two zero bytes.
    EXPECT_EQ(GetClipboardData(RegisterClipboardFormat(u"dingtext")), "\0\0"s);
    CloseClipboard();
    // Pictures only: no plain text either.
    ASSERT_TRUE(WriteImClipboardFormats(10, files, {u"C:\\a.png", u"C:\\b.png"}, u""));
    EXPECT_EQ(Written(), (std::vector<std::string>{"QQ_Unicode_RichEdit_Format", "HTML Format"}));
    // Each target holds the exact bytes of its format: UTF-8 with its 0, UTF-16 with its 0.
    ASSERT_TRUE(WriteImClipboardFormats(30, files, kOneImage, u"你好#图1#"));
    // Targets come in written order, so the Jim format comes first and HTML second.
    const std::vector<ClipboardTarget> targets = desktop->ClipboardContent();
    ASSERT_GE(targets.size(), 2u);
    EXPECT_EQ(targets[0].name, "JIM_Unicode_RichEdit_Clipboard_Format");
    std::string jim;
    // The expected bytes are the UTF-16 units plus the terminating 0, each unit low byte first.
    for (const char16_t c : BuildJimRichEdit(u"你好#图1#", kOneImage) + u'\0') {
        jim += static_cast<char>(c & 0xFF);
        jim += static_cast<char>(c >> 8);
    }
    EXPECT_EQ(targets[0].bytes, jim);
    EXPECT_EQ(targets[1], (ClipboardTarget{"HTML Format", BuildHtmlFormat(u"你好#图1#", kOneImage) + '\0'}));
}

TEST_F(HookFormatsTest, AFailedWriteLeavesTheFileList) {
    // The simulated desktop refuses to take clipboard ownership, so the write reports failure.
    desktop->FailClipboardOwn(1);
    std::vector<std::u16string> files = {u"/tmp/a.pdf"};
    EXPECT_FALSE(WriteImClipboardFormats(23, files, {}, u"x"));
    EXPECT_TRUE(files.empty()); // set into the format before the clipboard refused it, as on Windows
}

} // namespace
