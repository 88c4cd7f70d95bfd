// The reply editor on a real X server (Xvfb with openbox, started by run-under-x) against the
// stand-in: what the agent pastes with Ctrl+V from other programs' clipboards (xclip), the emoji
// popup losing the focus to the editor (xdotool), and a saved reply with its stored picture.

#include "E2eSupport.h"
#include "EditorTestSupport.h"

#include "editors/AddFaqItemWnd.h"
#include "editors/EmojiWnd.h"
#include "foundation/FileUtils.h"
#include "foundation/WindowMessages.h"
#include "platform/desktop/X11Desktop.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/RichEditUI.h"
#include "tests/fixtures/ImageFixtures.h"

#include <QApplication>
#include <QGuiApplication>
#include <xcb/xcb.h>
#include <QWidget>

namespace {

using namespace editortest;
using e2e::WaitUntil;

constexpr int kWait = 20000;

class ReplyEditorX11Test : public EditorTest {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        ASSERT_TRUE(display && *display) << "run through tests/e2e/run-under-x";
        m_desktop = X11Desktop::Open(display);
        ASSERT_TRUE(m_desktop);
        ASSERT_TRUE(m_desktop->WaitForWindowManager(kWait));
        SetDesktop(m_desktop);
        EditorTest::SetUp();
        fs::create_directories(m_home / "pictures");
    }
    void TearDown() override {
        EditorTest::TearDown();
        SetDesktop(nullptr);
        m_desktop.reset();
    }

    CAddFaqItemWnd* OpenAdd() {
        AddFaqItemFields fields;
        fields.addMode = true;
        fields.categoryId = 5;
        fields.scope = 2;
        fields.owner = Owner();
        m_window = Make<CAddFaqItemWnd>(fields, u"新建话术");
        m_hwnd = m_window->GetHWND();
        return m_window;
    }
    // Pumps the UI while waiting (real time: the X server and the other programs run on it).
    bool Until(const std::function<bool()>& done) {
        return WaitUntil(
            [&] {
                Ui().PumpUntilIdle();
                return done();
            },
            kWait);
    }
    // Qt's requests reach the server before another program looks.
    static void FlushX() {
        QCoreApplication::processEvents();
        if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
            xcb_flush(x11->connection());
        }
    }
    std::string XWindowOf(HWND hwnd) {
        FlushX();
        QWidget* widget = GetWindowWidget(hwnd);
        return widget ? std::to_string(widget->winId()) : std::string();
    }
    // The answer box takes the keyboard focus, then the keys go to the editor's X window.
    void KeysIntoAnswer(const std::string& keys) {
        const std::string window = XWindowOf(m_hwnd);
        ASSERT_FALSE(window.empty());
        e2e::Run({"xdotool", "windowactivate", "--sync", window});
        ASSERT_TRUE(Until([&] { return QApplication::activeWindow() == GetWindowWidget(m_hwnd); }));
        m_window->GetAnswerBox()->SetFocus();
        Ui().PumpUntilIdle();
        e2e::Run({"xdotool", "key", "--clearmodifiers", keys});
    }
    // A clipboard owner of another program offering one target.
    std::unique_ptr<e2e::Spawned> OfferClipboard(const std::string& target, const fs::path& file) {
        auto owner = std::make_unique<e2e::Spawned>(
            std::vector<std::string>{"xclip", "-quiet", "-selection", "clipboard", "-t", target, "-i", file.string()});
        EXPECT_TRUE(WaitUntil(
            [&] {
                const auto names = m_desktop->ClipboardTargets();
                return names && std::find(names->begin(), names->end(), target) != names->end();
            },
            kWait));
        return owner;
    }
    fs::path Picture(const std::string& name, int side) {
        return fixtures::SaveQuadrants(m_home / "pictures" / name, side, side, ImageFormat::Png);
    }

    std::shared_ptr<X11Desktop> m_desktop;
    CAddFaqItemWnd* m_window = nullptr;
    HWND m_hwnd = nullptr;
};

TEST_F(ReplyEditorX11Test, AScreenshotPastedWithCtrlVIsSavedWithItsStoredPath) {
    OpenAdd();
    m_window->GetPaintManager().FindControl<CEditUI>(u"faqquestionedit")->SetText(u"截图");
    m_window->GetAnswerBox()->InsertText(u"请看");
    const fs::path shot = Picture("shot.png", 40);
    const auto owner = OfferClipboard("image/png", shot);
    KeysIntoAnswer("ctrl+v");
    ASSERT_TRUE(Until([&] { return m_window->GetAnswerBox()->GetImageCount() == 1; }));
    EXPECT_EQ(m_window->GetAnswerText().text, u"请看#图1#");

    m_window->GetPaintManager().FindControl<CButtonUI>(u"saveFaqItemBtn")->Activate();
    // The task thread waits on the virtual clock: time moves on here.
    ASSERT_TRUE(RunUntil([&] { return Closed(m_hwnd); }));
    const auto adds = FieldsOf("/client/answer/add");
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(adds[0].at("answer"), "请看#图1#");
    const std::string stored = adds[0].at("img");
    EXPECT_EQ(stored.rfind("images/", 0), 0u) << stored;
    // The service holds the picture's bytes under that path.
    EXPECT_EQ(dbtest::ReadBytes(StandinEnvironment::Get().Folder() / "data" / "objects" / fs::u8path(stored)),
              dbtest::ReadBytes(shot));

    // What the knowledge-base window reloads: the reply with its picture, whose thumbnail its row
    // shows.
    ASSERT_EQ(OwnerGot().Of(WM_ADDFAQ_OK).size(), 1u);
    const int id = static_cast<int>(OwnerGot().Of(WM_ADDFAQ_OK)[0].lParam);
    GlobalData& data = GlobalData::GetInstance();
    data.ReloadFaqCache();
    const KnowledgeNode* reply = data.faqConf.FindFaq(id);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Question, u"截图");
    EXPECT_EQ(Utf16ToUtf8(reply->Image), stored);
    const std::vector<std::u16string> shown = reply->GetImagePaths();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(FileExists(shown[0]));
}

TEST_F(ReplyEditorX11Test, AFileListPastedWithCtrlVInsertsItsPicturesOnly) {
    OpenAdd();
    const fs::path doc = m_home / "pictures" / "说明.txt";
    dbtest::WriteBytes(doc, "not a picture");
    const fs::path list = m_home / "files.txt";
    dbtest::WriteBytes(list, "file://" + Picture("a.png", 20).string() + "\r\nfile://" + doc.string() + "\r\nfile://" +
                                 Picture("b.png", 24).string() + "\r\n");
    const auto owner = OfferClipboard("text/uri-list", list);
    KeysIntoAnswer("ctrl+v");
    ASSERT_TRUE(Until([&] { return m_window->GetAnswerBox()->GetImageCount() == 2; }));
    // Nothing of the list's text was pasted besides.
    EXPECT_EQ(m_window->GetAnswerText().text, u"#图1##图2#");
    // Plain v types the letter.
    KeysIntoAnswer("v");
    ASSERT_TRUE(Until([&] { return m_window->GetAnswerText().text == u"#图1##图2#v"; }));
    EXPECT_EQ(m_window->GetAnswerBox()->GetImageCount(), 2);
}

TEST_F(ReplyEditorX11Test, TheEmojiPopupHidesWhenTheEditorTakesTheFocusBack) {
    GlobalData& data = GlobalData::GetInstance();
    Emoji smile;
    smile.id = 1;
    smile.code = u"😀";
    smile.name = u"大笑";
    data.emojis = {smile};
    data.emojiByCode = {{smile.code, smile}};
    OpenAdd();
    ASSERT_TRUE(Until([&] { return ::IsWindowVisible(m_hwnd); }));
    e2e::Run({"xdotool", "windowactivate", "--sync", XWindowOf(m_hwnd)});
    ASSERT_TRUE(Until([&] { return QApplication::activeWindow() == GetWindowWidget(m_hwnd); }));
    m_window->OnEmojiButton();
    CEmojiWnd* popup = m_window->GetEmojiWnd();
    ASSERT_TRUE(popup);
    const HWND popupHwnd = popup->GetHWND();
    ASSERT_TRUE(Until([&] { return QApplication::activeWindow() == GetWindowWidget(popupHwnd); }));
    EXPECT_TRUE(::IsWindowVisible(popupHwnd));

    // A choice stays open; the editor taking the focus back hides it.
    popup->OnClickEmoji(1);
    ASSERT_TRUE(Until([&] { return m_window->GetAnswerText().text == u"😀"; }));
    // The agent clicks into the answer box.
    const QWidget* editor = GetWindowWidget(m_hwnd);
    const RECT box = m_window->GetAnswerBox()->GetPos();
    const QPoint at = editor->mapToGlobal(QPoint((box.left + box.right) / 2, (box.top + box.bottom) / 2));
    FlushX();
    const e2e::RunResult click =
        e2e::Run({"xdotool", "mousemove", "--sync", std::to_string(at.x()), std::to_string(at.y()), "click", "1"});
    EXPECT_EQ(click.status, 0);
    ASSERT_TRUE(Until([&] { return !::IsWindowVisible(popupHwnd); }));
    // Shown again above the button at the next click.
    m_window->OnEmojiButton();
    EXPECT_EQ(m_window->GetEmojiWnd(), popup);
    EXPECT_TRUE(Until([&] { return ::IsWindowVisible(popupHwnd); }));
    data.emojis.clear();
    data.emojiByCode.clear();
}

} // namespace
