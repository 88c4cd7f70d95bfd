/*
 * Tests the plain text made from a reply and the clipboard copies. Placeholders read the local
 * time from a source the test injects and removes afterwards. The copy functions work on the
 * simulated desktop's clipboard; when it cannot be owned they log, pause 50 ms on the harness's
 * virtual clock and try again, up to 20 tries.
 */
#include "ChatAppTestSupport.h"
#include "chatapp/ReplyClipboard.h"
#include "platform/desktop/Clipboard.h"
#include "platform/win/WinTime.h"
#include "platform/win/testing/UiTestHarness.h"

#include <thread>

namespace {

// Builds a time from the fields the date and time placeholders read.
SYSTEMTIME At(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute) {
    SYSTEMTIME t;
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    return t;
}

TEST(ReplyPlaceholders, PlainTextOfAReply) {
    SetLocalTimeSource([] { return At(2024, 3, 5, 9, 5); });
    struct Case {
        std::u16string text;
        std::u16string plain;
    };
    // #图N# vanishes only for N from 1 to 9; #分段# becomes CRLF; the date has unpadded month and
    // day, the time an unpadded hour and padded minutes.
    const std::vector<Case> cases = {
        {u"您好#图1#，请看#图2#", u"您好，请看"},
        {u"第一段#分段#第二段", u"第一段\r\n第二段"},
        {u"#图10#", u"#图10#"}, // only a single digit from 1 to 9 is an image
        {u"#图0#x#图9#", u"#图0#x"},
        {u"今天是#日期#", u"今天是2024年3月5日"},
        {u"#时间# #日期# #日期#", u"9:05 2024年3月5日 2024年3月5日"},
        {u"", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReplaceFaqPlaceholders(c.text), c.plain);
    }
    SetLocalTimeSource([] { return At(2025, 12, 31, 14, 30); });
    EXPECT_EQ(GetReplyDateText(), u"2025年12月31日");
    EXPECT_EQ(GetReplyTimeText(), u"14:30");
    SetLocalTimeSource(nullptr);
}

class CopyTest : public chatapptest::DesktopFixture {
protected:
    UiTestHarness ui; // the copies' pauses run on its virtual clock
};

// Three failed owns give three log lines and 3 x 50 = 150 ms of pauses before the copy succeeds,
// with #分段# turned into CRLF.
TEST_F(CopyTest, CopiesRetryWhileTheClipboardCannotBeTaken) {
    desktop->FailClipboardOwn(3);
    std::vector<std::u16string> files;
    EXPECT_TRUE(CopyFaqToClipboard(95, files, {}, u"你好#分段#再见"));
    EXPECT_EQ(LogCount("fail to copy faq to clipboard"), 3u);
    EXPECT_EQ(ui.Clock().SleptMs(), 150u);
    ASSERT_EQ(desktop->ClipboardContent().size(), 2u);
    EXPECT_EQ(desktop->ClipboardContent()[0], (ClipboardTarget{"UTF8_STRING", "你好\r\n再见"}));

    // With 100 failures each copy gives up after 20 tries, adding 2 x 20 x 50 = 2000 ms.
    desktop->FailClipboardOwn(100);
    EXPECT_FALSE(CopyImageToClipboard(u""));
    EXPECT_FALSE(CopyFileToClipboard({u"/tmp/a.txt"}));
    EXPECT_EQ(LogCount("fail to copy image to clipboard"), 20u);
    EXPECT_EQ(LogCount("fail to copy file to clipboard"), 20u);
    EXPECT_EQ(ui.Clock().SleptMs(), 150u + 2 * 20 * 50);
}

// An empty image path or file list still takes the clipboard, leaves it empty and counts as
// success.
TEST_F(CopyTest, EmptyCopiesLeaveTheClipboardEmptied) {
    desktop->SetForeignClipboard({{"UTF8_STRING", "agent"}});
    EXPECT_TRUE(CopyImageToClipboard(u""));
    EXPECT_TRUE(desktop->ClipboardIsOurs());
    EXPECT_TRUE(desktop->ClipboardContent().empty());
    desktop->SetForeignClipboard({{"UTF8_STRING", "agent"}});
    EXPECT_TRUE(CopyFileToClipboard({}));
    EXPECT_TRUE(desktop->ClipboardContent().empty());
    // The path is percent-encoded as UTF-8 bytes, the space as %20, and the line ends with CRLF.
    EXPECT_TRUE(CopyFileToClipboard({u"/tmp/报价 单.xlsx"}));
    EXPECT_EQ(desktop->ClipboardContent()[0],
              (ClipboardTarget{"text/uri-list", "file:///tmp/%E6%8A%A5%E4%BB%B7%20%E5%8D%95.xlsx\r\n"}));
    EXPECT_EQ(desktop->ClipboardContent()[1].name, "Preferred DropEffect");
}

} // namespace
