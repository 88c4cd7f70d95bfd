/*
 * Exercises the Win32-style clipboard calls over a SimulatedDesktop. A write is opened, emptied,
 * filled and only offered on close, where each format becomes a named target plus, for some
 * formats, a converted counterpart. Content offered by another program is read back as formats,
 * with text, URI lists and pictures converted into their Win32 formats. Ownership, per-thread open
 * rules and the last-error codes of each failure are checked, and the free conversion helpers for
 * drop-file blocks, CF_HTML and UTF-16 text are tested on their own. Every fixture installs a
 * fresh desktop in its constructor and removes it in its destructor.
 */
#include "platform/desktop/Clipboard.h"
#include "platform/desktop/LastError.h"
#include "platform/desktop/SimulatedDesktop.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>

#include <thread>

// Readable failures: the target's name and its bytes.
void PrintTo(const ClipboardTarget& target, std::ostream* os) {
    *os << target.name << "=" << ::testing::PrintToString(target.bytes);
}

namespace {

using namespace std::string_literals;

// Little-endian UTF-16 bytes per code unit followed by a two-byte terminator, as CF_UNICODETEXT
// holds them; u"a" gives "a\0\0\0", and a surrogate pair stays as its two units.
std::string Utf16Bytes(std::u16string_view text) {
    std::string bytes;
    for (const char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes + std::string(2, '\0');
}

class ClipboardTest : public ::testing::Test {
protected:
    // Installed before the test body, so every clipboard call in the test reaches this desktop and
    // none leaks into the next test.
    ClipboardTest() : m_desktop(std::make_shared<SimulatedDesktop>()) { SetDesktop(m_desktop); }
    ~ClipboardTest() override { SetDesktop(nullptr); }

    // Opens, empties, sets the formats and closes, as a sender does.
    bool Write(const std::vector<ClipboardFormatData>& formats) {
        if (!OpenClipboard(nullptr)) {
            return false;
        }
        // Emptying makes the opener the owner; without it SetClipboardData fails with
        // ERROR_CLIPBOARD_NOT_OWNED.
        EmptyClipboard();
        for (const ClipboardFormatData& f : formats) {
            SetClipboardData(f.format, f.bytes);
        }
        // The result of Close is returned because taking the clipboard happens on close and may
        // fail.
        return CloseClipboard() != FALSE;
    }

    std::shared_ptr<SimulatedDesktop> m_desktop;
};

TEST_F(ClipboardTest, FormatsBecomeTargetsWithTheirCounterparts) {
    const UINT qq = RegisterClipboardFormat(u"QQ_Unicode_RichEdit_Format");
    const UINT html = RegisterClipboardFormat(u"HTML Format");
    const UINT ownPlain = RegisterClipboardFormat(u"text/plain;charset=utf-8");
    const std::string cfHtml = "Version:0.9\r\nStartHTML:0000000055\r\nEndHTML:0000000076\r\n"
                               "<html><b>x</b></html>";
    // The registered rich-edit format keeps its trailing NUL, which the expected target repeats
    // byte for byte.
    ASSERT_TRUE(Write({{qq, "<QQRichEditFormat/>\0"s},
                       {CF_UNICODETEXT, Utf16Bytes(u"你好 a")},
                       {html, cfHtml},
                       {ownPlain, "mine"},
                       {CF_HDROP, MakeDropFiles({u"/tmp/a b.txt", u"Z:\\home\\u\\图.png", u"C:\\x.doc"})},
                       {CF_BITMAP, "\x89PNG-bytes"},
                       {CF_DIB, "no counterpart"}}));
    // Counterparts follow their format: UTF-16 text becomes UTF8_STRING, CF_HTML adds text/html
    // cut from StartHTML 55 to EndHTML 76 (13 + 22 + 20 header bytes, then 21 of HTML), drop files
    // become a URI list where Z: maps to the Unix root, other drives stay as letters and spaces
    // and non-ASCII are percent-encoded, CF_BITMAP bytes become image/png as given, and CF_DIB is
    // dropped.
    const std::vector<ClipboardTarget> expected = {
        {"QQ_Unicode_RichEdit_Format", "<QQRichEditFormat/>\0"s},
        {"UTF8_STRING", "你好 a"},
        {"HTML Format", cfHtml},
        {"text/html", "<html><b>x</b></html>"},
        {"text/plain;charset=utf-8", "mine"}, // set exactly by name: the counterpart stays out
        {"text/uri-list", "file:///tmp/a%20b.txt\r\nfile:///home/u/%E5%9B%BE.png\r\nfile:///C:/x.doc\r\n"},
        {"image/png", "\x89PNG-bytes"},
    };
    EXPECT_EQ(m_desktop->ClipboardContent(), expected);
    EXPECT_TRUE(m_desktop->ClipboardIsOurs());
}

TEST_F(ClipboardTest, NothingIsOfferedBeforeTheClose) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    // While open nothing is offered yet, so the own-count stays 0 until the close.
    ASSERT_TRUE(SetClipboardData(CF_UNICODETEXT, Utf16Bytes(u"a")));
    EXPECT_EQ(m_desktop->ClipboardOwnCount(), 0u);
    // The content being written is what the writer reads back.
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), Utf16Bytes(u"a"));
    EXPECT_EQ(EnumClipboardFormats(0), static_cast<UINT>(CF_UNICODETEXT));
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(m_desktop->ClipboardOwnCount(), 1u);
}

// Empty and Close both need an open clipboard; opening again from the same thread succeeds, but
// another thread is refused with ERROR_ACCESS_DENIED until the owner closes.
TEST_F(ClipboardTest, OneThreadAtATimeAndOnlyWhenOpen) {
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));
    EXPECT_FALSE(CloseClipboard());
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(OpenClipboard(nullptr));                 // the opener may open again
    EXPECT_FALSE(SetClipboardData(CF_UNICODETEXT, "x")); // not emptied: not ours to write
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OWNED));
    bool otherOpened = true;
    DWORD otherError = 0;
    // The thread is joined before the flags are read, so the captured references are only read
    // after the thread has finished.
    std::thread([&] {
        otherOpened = OpenClipboard(nullptr) != FALSE;
        otherError = GetLastError();
    }).join();
    EXPECT_FALSE(otherOpened);
    EXPECT_EQ(otherError, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ASSERT_TRUE(CloseClipboard());
    std::thread([&] {
        otherOpened = OpenClipboard(nullptr) != FALSE;
        CloseClipboard();
    }).join();
    EXPECT_TRUE(otherOpened);
}

TEST_F(ClipboardTest, AnotherProgramsTargetsReadAsFormats) {
    // The URI list checks parsing: the comment line, the web address and the other host are
    // skipped, localhost counts as this machine and a bare newline ends a line too.
    m_desktop->SetForeignClipboard({{"image/png", "PNG"},
                                    {"UTF8_STRING", "héllo"},
                                    {"text/uri-list", "# comment\r\nfile:///tmp/a%20b.txt\r\nhttps://x/y\r\n"
                                                      "file://otherhost/z\r\nfile://localhost/tmp/c\n"},
                                    {"application/x-custom", "\x01\x02"}});
    ASSERT_TRUE(OpenClipboard(nullptr));
    std::vector<UINT> formats;
    for (UINT f = EnumClipboardFormats(0); f != 0; f = EnumClipboardFormats(f)) {
        formats.push_back(f);
    }
    // Foreign targets keep their order, image/png standing as CF_BITMAP in its place, and the
    // derived CF_UNICODETEXT and CF_HDROP follow at the end.
    const std::vector<UINT> expected = {CF_BITMAP,
                                        RegisterClipboardFormat(u"UTF8_STRING"),
                                        RegisterClipboardFormat(u"text/uri-list"),
                                        RegisterClipboardFormat(u"application/x-custom"),
                                        CF_UNICODETEXT,
                                        CF_HDROP};
    EXPECT_EQ(formats, expected);
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), Utf16Bytes(u"héllo"));
    EXPECT_EQ(GetClipboardData(CF_BITMAP), "PNG");
    EXPECT_EQ(GetClipboardData(RegisterClipboardFormat(u"application/x-custom")), "\x01\x02");
    EXPECT_EQ(GetClipboardData(CF_HDROP), MakeDropFiles({u"/tmp/a b.txt", u"/tmp/c"}));
    // A format that is not offered reads as nullopt and sets ERROR_NOT_FOUND.
    EXPECT_EQ(GetClipboardData(RegisterClipboardFormat(u"not offered")), std::nullopt);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
    CloseClipboard();

    // STRING is Latin-1, so byte 0xE9 becomes one UTF-16 character.
    m_desktop->SetForeignClipboard({{"STRING", "caf\xe9"}});
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), Utf16Bytes(u"café"));
    CloseClipboard();
}

// A picture in the bytes of a type Qt writes.
std::string PictureBytes(const char* format) {
    // A 7 x 5 picture lets the read-back check its size; the EXPECT reports a format Qt cannot
    // write.
    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes.toStdString();
}

TEST_F(ClipboardTest, APictureOfAnyTypeQtReadsIsABitmapInPng) {
    struct Case {
        std::vector<ClipboardTarget> offered;
        bool listed;    // CF_BITMAP among the formats
        bool converted; // and its data a PNG of the picture
    };
    // A known picture type adds CF_BITMAP last even when its bytes are broken, though then the
    // data cannot be converted; an unknown image type adds nothing.
    const std::vector<Case> cases = {
        {{{"image/jpeg", PictureBytes("JPEG")}}, true, true},
        {{{"image/bmp", PictureBytes("BMP")}}, true, true},
        {{{"text/html", "<img>"}, {"image/bmp", PictureBytes("BMP")}}, true, true},
        {{{"image/jpeg", "not a picture"}}, true, false},
        {{{"image/x-unknown", PictureBytes("BMP")}}, false, false},
    };
    for (const Case& c : cases) {
        // The last offered target is the picture in every case, so its name labels failures.
        const std::string name = c.offered.back().name;
        m_desktop->SetForeignClipboard(c.offered);
        ASSERT_TRUE(OpenClipboard(nullptr));
        std::vector<UINT> formats;
        for (UINT f = EnumClipboardFormats(0); f != 0; f = EnumClipboardFormats(f)) {
            formats.push_back(f);
        }
        const std::optional<std::string> png = GetClipboardData(CF_BITMAP);
        CloseClipboard();
        // The type itself stays offered by its name.
        EXPECT_EQ(std::count(formats.begin(), formats.end(),
                             RegisterClipboardFormat(std::u16string(name.begin(), name.end()))),
                  1)
            << name;
        EXPECT_EQ(!formats.empty() && formats.back() == CF_BITMAP, c.listed) << name;
        ASSERT_EQ(png.has_value(), c.converted) << name;
        if (png) {
            QImage read;
            ASSERT_TRUE(read.loadFromData(QByteArray::fromStdString(*png), "PNG")) << name;
            EXPECT_EQ(read.size(), QSize(7, 5)) << name;
        }
    }
}

TEST_F(ClipboardTest, AFailedTakeLeavesTheClipboardAsItWas) {
    m_desktop->SetForeignClipboard({{"UTF8_STRING", "the agent's text"}});
    // The next take of ownership fails once, so the close reports ERROR_ACCESS_DENIED, the other
    // program's content stays and the clipboard is still closed.
    m_desktop->FailClipboardOwn(1);
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(SetClipboardData(CF_UNICODETEXT, Utf16Bytes(u"reply")));
    EXPECT_FALSE(CloseClipboard());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(m_desktop->ClipboardContent(), (std::vector<ClipboardTarget>{{"UTF8_STRING", "the agent's text"}}));
    EXPECT_FALSE(m_desktop->ClipboardIsOurs());
    // Closed all the same: the next writer gets in.
    EXPECT_TRUE(Write({{CF_UNICODETEXT, Utf16Bytes(u"reply")}}));
}

TEST_F(ClipboardTest, OurOwnContentIsReadBackAsWritten) {
    // Own content comes back in write order with no conversions, trailing NUL included; after the
    // last format EnumClipboardFormats returns 0 with ERROR_SUCCESS, telling the end apart from a
    // failure.
    const UINT custom = RegisterClipboardFormat(u"Pdd Json Format");
    ASSERT_TRUE(Write({{custom, "[\n]\n\0"s}, {CF_UNICODETEXT, Utf16Bytes(u"x")}}));
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(EnumClipboardFormats(0), custom);
    EXPECT_EQ(EnumClipboardFormats(custom), static_cast<UINT>(CF_UNICODETEXT));
    EXPECT_EQ(EnumClipboardFormats(CF_UNICODETEXT), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(GetClipboardData(custom), "[\n]\n\0"s);
    CloseClipboard();
}

TEST(ClipboardFormats, RegisteredNamesAreStable) {
    // Registered ids start at kFirstRegisteredFormat and one name always gets one id; predefined
    // formats have no name and an empty name gets 0.
    const UINT a = RegisterClipboardFormat(u"WeChat_RichEdit_Format");
    EXPECT_GE(a, kFirstRegisteredFormat);
    EXPECT_EQ(RegisterClipboardFormat(u"WeChat_RichEdit_Format"), a);
    EXPECT_NE(RegisterClipboardFormat(u"wechat_richedit_format"), a); // target names are case-sensitive
    EXPECT_EQ(GetClipboardFormatName(a), u"WeChat_RichEdit_Format");
    EXPECT_EQ(GetClipboardFormatName(CF_UNICODETEXT), u"");
    EXPECT_EQ(RegisterClipboardFormat(u""), 0u);
}

TEST(ClipboardConversions, DropFilesBlock) {
    // A DROPFILES block is a 20-byte header (offset 0x14 to the list, point, client flag, fWide
    // 1), each path as UTF-16 with its terminator, then one more terminator: 20 + 18 + 18 + 2 = 58
    // bytes.
    const std::string block = MakeDropFiles({u"C:\\a.txt", u"D:\\b.png"});
    std::string expected = "\x14\0\0\0"s
                           "\0\0\0\0"s
                           "\0\0\0\0"s
                           "\0\0\0\0"s
                           "\x01\0\0\0"s;
    expected += Utf16Bytes(u"C:\\a.txt") + Utf16Bytes(u"D:\\b.png") + "\0\0"s;
    EXPECT_EQ(block, expected);
    EXPECT_EQ(block.size(), 58u);
    EXPECT_EQ(PathsOfDropFiles(block), (std::vector<std::u16string>{u"C:\\a.txt", u"D:\\b.png"}));
    // Data shorter than the header gives no paths.
    EXPECT_TRUE(PathsOfDropFiles("short").empty());
    // Narrow paths (fWide 0) are read too.
    std::string narrow = "\x14\0\0\0"s + std::string(12, '\0') + "\0\0\0\0"s + "/tmp/x\0/tmp/y\0\0"s;
    EXPECT_EQ(PathsOfDropFiles(narrow), (std::vector<std::u16string>{u"/tmp/x", u"/tmp/y"}));
    // A list of only non-file URIs gives an empty block rather than one with no paths.
    EXPECT_EQ(UriListToDropFiles("https://only/web\r\n"), "");
}

TEST(ClipboardConversions, CfHtmlDocument) {
    struct Case {
        std::string data;
        std::string html;
    };
    // Offsets count from the start of the data: 22 + 20 header bytes put <html> at 42 to 48; with
    // StartHTML -1 the fragment is used, 14 + 12 + 26 + 24 header bytes putting abc at 76 to 79;
    // offsets past the end or no header give an empty string.
    const std::vector<Case> cases = {
        {"StartHTML:0000000042\r\nEndHTML:0000000048\r\n<html>", "<html>"},
        // StartHTML of -1 (no context): the fragment is taken.
        {"StartHTML:-1\r\nEndHTML:-1\r\nStartFragment:0000000076\r\nEndFragment:0000000079\r\nabc", "abc"},
        {"EndHTML:0000009999\r\nStartHTML:0000000000\r\n", ""}, // past the end
        {"no header", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CfHtmlToHtml(c.data), c.html) << c.data;
    }
}

TEST(ClipboardConversions, UnicodeText) {
    // Conversion stops at the first NUL unit, keeps a surrogate pair as one character, gives
    // nothing for an odd single byte and turns an invalid UTF-8 byte into U+FFFD.
    EXPECT_EQ(UnicodeTextToUtf8(Utf16Bytes(u"a😀") + "tail"), "a😀");
    EXPECT_EQ(UnicodeTextToUtf8("\x41"), ""); // half a character
    EXPECT_EQ(Utf8ToUnicodeText("a\xff"), Utf16Bytes(u"a\uFFFD"));
}

} // namespace
