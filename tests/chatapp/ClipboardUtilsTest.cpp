/*
 * Tests the clipboard helpers against the simulated desktop that DesktopFixture installs. The
 * cases cover the text, file-drop and image writers, steps that fail while another thread holds
 * the clipboard, and the backup and restore of another program's content. Each writer runs inside
 * Written, which opens and empties the clipboard first and closes it after, so every write is one
 * full open and close that the log counts. Results are read back two ways: Data reads through
 * GetClipboardData on our side, and Target reads the desktop's list of named targets as another
 * program would see them. ClipboardHolder keeps the clipboard open on a second thread so that
 * opening it here fails.
 */
#include "ChatAppTestSupport.h"
#include "chatapp/ClipboardUtils.h"
#include "platform/desktop/Clipboard.h"
#include "platform/image/Image.h"

#include <thread>

namespace {

using namespace std::string_literals;

// Holds the clipboard open on a thread of its own, as another program holding it would.
class ClipboardHolder {
public:
    // Blocks until the thread has opened the clipboard, so the clipboard is held as soon as the
    // object exists; without this wait a test could open the clipboard before the thread does.
    ClipboardHolder() {
        m_thread = std::thread([this] {
            OpenClipboard(nullptr);
            std::unique_lock lock(m_lock);
            m_opened = true;
            m_changed.notify_all();
            // The thread keeps the clipboard open until the destructor sets m_release; the wait
            // releases m_lock meanwhile, so the constructor's wait can read m_opened.
            m_changed.wait(lock, [this] { return m_release; });
            CloseClipboard();
        });
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [this] { return m_opened; });
    }
    // m_release is set under the lock before the notify, so the thread cannot miss the wake-up
    // between checking the flag and waiting; join returns only after CloseClipboard has run.
    ~ClipboardHolder() {
        {
            std::lock_guard lock(m_lock);
            m_release = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_opened = false;
    bool m_release = false;
    // Declared last, so the mutex, the condition variable and both flags are already built when
    // the thread starts using them.
    std::thread m_thread;
};

class ClipboardUtilsTest : public chatapptest::DesktopFixture {
protected:
    // The data of a format on our own clipboard, as the chat app's side of the layer keeps it.
    std::optional<std::string> Data(UINT format) {
        OpenClipboard(nullptr);
        std::optional<std::string> data = GetClipboardData(format);
        CloseClipboard();
        return data;
    }
    // Returns the bytes of the first target with this name in the desktop's list, or nullopt if no
    // target matches.
    std::optional<std::string> Target(const std::string& name) {
        for (const ClipboardTarget& t : desktop->ClipboardContent()) {
            if (t.name == name) {
                return t.bytes;
            }
        }
        return std::nullopt;
    }
    // Wraps one write in an open, empty, write and close cycle and checks each step; it returns
    // the writer's own result, so callers can expect either success or failure.
    template <class F> bool Written(F&& writer) {
        EXPECT_TRUE(ClipboardOpen());
        EXPECT_TRUE(ClipboardEmpty());
        const bool result = writer();
        EXPECT_TRUE(ClipboardClose());
        return result;
    }
};

TEST_F(ClipboardUtilsTest, TextWriters) {
    // Empty text under an empty name succeeds and leaves the clipboard empty, but text under an
    // empty name fails and is logged once for each encoding.
    EXPECT_TRUE(Written([] { return ClipboardSetUtf8("", u""); }));
    EXPECT_TRUE(Written([] { return ClipboardSetUnicode(u"", u""); }));
    EXPECT_TRUE(desktop->ClipboardContent().empty());
    EXPECT_FALSE(Written([] { return ClipboardSetUtf8("x", u""); }));
    EXPECT_FALSE(Written([] { return ClipboardSetUnicode(u"x", u""); }));
    EXPECT_EQ(LogCount("format name is empty (utf8)"), 1u);
    EXPECT_EQ(LogCount("format name is empty (unicode)"), 1u);

    EXPECT_TRUE(Written([] {
        // The embedded zero cuts each text: the UTF-8 target keeps "a" and a zero byte, the
        // unicode target keeps one character and a two-byte zero, and the empty CF_UNICODETEXT
        // text is only its terminator.
        return ClipboardSetUtf8("a\0b"s, u"STF_TEXT") && ClipboardSetUnicode(u"你\0x"s, u"dingtext") &&
               ClipboardSetUnicodeById(u"", CF_UNICODETEXT);
    }));
    EXPECT_EQ(Target("STF_TEXT"), "a\0"s);
    EXPECT_EQ(Target("dingtext"), "\x60\x4f\0\0"s);
    EXPECT_EQ(Data(CF_UNICODETEXT), "\0\0"s); // a lone 0 character
    const UINT stf = RegisterClipboardFormat(u"STF_TEXT");
    // The registration is logged once, with the same id that RegisterClipboardFormat returns here
    // for the name.
    EXPECT_EQ(LogCount("register clipboard format, name STF_TEXT, id " + std::to_string(stf)), 1u);
    // The log names the standard format by its number; CF_UNICODETEXT is 13.
    EXPECT_EQ(LogCount("set clipboard data (format 13)"), 1u);
    // Five Written calls above, and each opens the clipboard once.
    EXPECT_EQ(LogCount("open clipboard"), 5u);
}

TEST_F(ClipboardUtilsTest, FilesAsADropWithCopyEffect) {
    EXPECT_TRUE(Written([] { return ClipboardSetFiles({u"C:\\a.txt", u"D:\\b.png"}); }));
    const std::optional<std::string> block = Data(CF_HDROP);
    ASSERT_TRUE(block);
    // Worked size: a 20-byte header, then each path of 8 characters plus its zero as 18 bytes of
    // UTF-16 (36 for both), then a final two-byte zero, giving 58.
    ASSERT_EQ(block->size(), 58u);
    // The header's first field holds 20, the offset where the path list starts, which is why the
    // first path is read at byte 20.
    EXPECT_EQ(block->substr(0, 20), "\x14\0\0\0"s + std::string(12, '\0') + "\x01\0\0\0"s);
    EXPECT_EQ(block->substr(20, 4), "C\0:\0"s);
    EXPECT_EQ(block->substr(54), std::string(4, '\0')); // last path's 0 and the final 0
    EXPECT_EQ(Data(RegisterClipboardFormat(u"Preferred DropEffect")), "\x01\0\0\0"s);
    // The same files are also offered to other programs as a file URI list, with backslashes
    // turned into slashes and each line ended by CR LF.
    EXPECT_EQ(Target("text/uri-list"), "file:///C:/a.txt\r\nfile:///D:/b.png\r\n");
    // An empty list succeeds without writing any target.
    EXPECT_TRUE(Written([] { return ClipboardSetFiles({}); }));
    EXPECT_TRUE(desktop->ClipboardContent().empty());
}

TEST_F(ClipboardUtilsTest, ImageFilesAsPng) {
    Image picture;
    ASSERT_TRUE(picture.Create(3, 2, 0xFF336699));
    const auto png = Folder() / "p.png";
    const auto bmp = Folder() / "p.bmp";
    ASSERT_TRUE(picture.Save(png, ImageFormat::Png));
    ASSERT_TRUE(picture.Save(bmp, ImageFormat::Bmp));
    const std::string pngBytes = [&] {
        std::ifstream in(png, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    EXPECT_TRUE(Written([&] { return ClipboardSetImageFile(png.u16string()); }));
    // A PNG file goes onto the clipboard byte for byte.
    EXPECT_EQ(Target("image/png"), pngBytes);
    EXPECT_TRUE(Written([&] { return ClipboardSetImageFile(bmp.u16string()); }));
    // A file in another format is converted, so image/png starts with a PNG signature instead of
    // holding the BMP bytes.
    const std::optional<std::string> converted = Target("image/png");
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->substr(0, 8), "\x89PNG\r\n\x1a\n");
    const auto text = File("note.png", "not a picture");
    // A .png name that holds no picture fails, and the failure is logged once.
    EXPECT_FALSE(Written([&] { return ClipboardSetImageFile(text.u16string()); }));
    EXPECT_EQ(LogCount("fail to load image (bitmap)"), 1u);
}

TEST_F(ClipboardUtilsTest, StepsFailWithTheLastError) {
    // While the other thread holds the clipboard, each step here fails and logs the error code it
    // got.
    ClipboardHolder other;
    EXPECT_FALSE(ClipboardOpen());
    EXPECT_EQ(LogCount("fail to open clipboard, last error=5"), 1u);
    // Closing and reading also fail, because this thread never managed to open the clipboard.
    EXPECT_FALSE(ClipboardClose());
    EXPECT_EQ(LogCount("fail to close clipboard, last error=1418"), 1u);
    EXPECT_FALSE(ClipboardGetData(CF_UNICODETEXT));
    EXPECT_EQ(LogCount("fail to get clipboard data, id 13, last error=1418"), 1u);
}

TEST_F(ClipboardUtilsTest, BackupAndRestoreKeepEveryTarget) {
    const std::vector<ClipboardTarget> agents = {
        {"image/png", "\x89PNG\r\n\x1a\n-picture"},
        {"UTF8_STRING", "the agent's text"},
        {"application/x-custom", "\x01\x02\x03"},
        {"text/uri-list", "https://example.com/a\r\n"},
    };
    // The clipboard now belongs to another program with four targets of different kinds.
    desktop->SetForeignClipboard(agents);
    CClipboardBackup backup;
    ASSERT_TRUE(backup.Backup());
    EXPECT_EQ(backup.Entries().size(), 5u); // four targets and the text they give
    EXPECT_TRUE(Written([] { return ClipboardSetUnicodeById(u"a reply", CF_UNICODETEXT); }));
    // Restore puts each saved target back with its exact bytes, replacing the reply written just
    // before.
    ASSERT_TRUE(backup.Restore());
    for (const ClipboardTarget& target : agents) {
        EXPECT_EQ(Target(target.name), target.bytes) << target.name;
    }
    // The entries stay for another restore.
    EXPECT_TRUE(Written([] { return ClipboardSetUnicodeById(u"another", CF_UNICODETEXT); }));
    ASSERT_TRUE(backup.Restore());
    EXPECT_EQ(Target("application/x-custom"), "\x01\x02\x03");
}

TEST_F(ClipboardUtilsTest, ARestoreThatCannotTakeTheClipboardLeavesIt) {
    desktop->SetForeignClipboard({{"UTF8_STRING", "saved"}});
    CClipboardBackup backup;
    ASSERT_TRUE(backup.Backup());
    EXPECT_TRUE(Written([] { return ClipboardSetUnicodeById(u"reply", CF_UNICODETEXT); }));
    // The next attempt to own the clipboard fails, so Restore returns false and the reply written
    // before stays on the clipboard.
    desktop->FailClipboardOwn(1);
    EXPECT_FALSE(backup.Restore());
    EXPECT_EQ(Target("UTF8_STRING"), "reply");
}

TEST_F(ClipboardUtilsTest, BackupLimitsAndEmptyRestores) {
    CClipboardBackup backup;
    EXPECT_TRUE(backup.Restore()); // nothing saved: the clipboard is not even opened
    EXPECT_EQ(LogCount("open clipboard"), 0u);
    {
        ClipboardHolder other;
        // Backup fails while the clipboard is held elsewhere; Restore still succeeds because
        // nothing was saved.
        EXPECT_FALSE(backup.Backup());
        EXPECT_TRUE(backup.Restore());
    }
    // A target one byte over kSizeCap is skipped and logged; the UTF8_STRING target and the
    // CF_UNICODETEXT text derived from it remain, in that order.
    desktop->SetForeignClipboard({{"huge", std::string(CClipboardBackup::kSizeCap + 1, 'x')}, {"UTF8_STRING", "t"}});
    ASSERT_TRUE(backup.Backup());
    ASSERT_EQ(backup.Entries().size(), 2u);
    EXPECT_EQ(backup.Entries()[0].name, u"UTF8_STRING");
    EXPECT_EQ(backup.Entries()[1].format, static_cast<UINT>(CF_UNICODETEXT));
    EXPECT_EQ(LogCount("skip clipboard format over the backup size cap: "), 1u);
    // Clear drops every saved entry.
    backup.Clear();
    EXPECT_TRUE(backup.Entries().empty());
}

} // namespace
