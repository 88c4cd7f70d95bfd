// The reply-hotkey dialog against the stand-in, on the simulated desktop: the texts keys are saved
// as, the refusals before anything is sent (the trial registration among them), moving another
// reply's hotkey, and a key the main window passes on while the dialog is in front.

#include "EditorTestSupport.h"

#include "chatapp/HotkeyManager.h"
#include "editors/FaqHotKeyWnd.h"
#include "foundation/WindowMessages.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/SimulatedDesktop.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/ComboUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/win/VirtualKeys.h"

#include <httplib.h>

namespace {

using namespace editortest;
using ::testing::ElementsAre;
using Fields = std::map<std::string, std::string>;

constexpr UINT kCtrl = 2;

// Each test starts with the hotkey manager cleared and reply 11 holding Ctrl+B, registered on a
// simulated desktop, so the desktop's registered count is one before anything a test does.
class FaqHotKeyWndTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        SetDesktop(m_desktop);
        // The owner window also stands as the program's main window, so messages addressed to
        // either end up in what OwnerGot() records.
        GlobalData::GetInstance().systemConf.mainWnd = Owner();
        HotkeyManager& hotkeys = HotkeyManager::GetInstance();
        // HotkeyManager is one process-wide instance, so entries and registrations left by an
        // earlier test are dropped before the new ones load.
        hotkeys.ResetForTest();
        // Reply 11 sends with Ctrl+B.
        hotkeys.LoadReplyHotkeys({{1, 11, u"Ctrl_66"}});
        // Registering here is what makes RegisteredHotkeys() start at one; the refusal test checks
        // that this count never grows.
        hotkeys.RegisterReplyHotkeys();
    }
    // Undoes SetUp in reverse: the manager and the main-window pointer are cleared first, and the
    // simulated desktop is uninstalled only after the base fixture has torn down.
    void TearDown() override {
        HotkeyManager::GetInstance().ResetForTest();
        GlobalData::GetInstance().systemConf.mainWnd = nullptr;
        EditorTest::TearDown();
        SetDesktop(nullptr);
    }
    // The dialog edits replyId, starting from current, the stored text of its key (empty for none,
    // "Ctrl_66" for Ctrl+B). The handle joins the fixture's other windows in m_windows, and the
    // pump lets the dialog handle its creation messages before any control is looked up.
    CFaqHotKeyWnd* Open(int replyId, std::u16string current) {
        m_window = WindowImplBase::New<CFaqHotKeyWnd>(Owner(), replyId, std::move(current));
        m_hwnd = m_window->Create(nullptr, u"自定义快捷键", UI_WNDSTYLE_DIALOG, 0);
        EXPECT_TRUE(m_hwnd);
        m_windows.push_back(m_hwnd);
        Ui().PumpUntilIdle();
        return m_window;
    }
    CPaintManagerUI& Pm() { return m_window->GetPaintManager(); }
    // Rows of the modifier combo as the tests use them: 0 is no modifier, 1 is Ctrl (Ctrl_66 shows
    // on row 1) and 2 is Ctrl+Shift (row 2 with 'A' saves Ctrl_Shift_65).
    void Modifier(int row) { Pm().FindControl<CComboUI>(u"function_key_combo")->SelectItem(row); }
    // Sent, not posted, so the dialog has handled the key by the time Key returns.
    void Key(unsigned key) { ::SendMessage(m_hwnd, WM_KEYDOWN, key, 0); }
    void Save() { Pm().FindControl<CButtonUI>(u"save_btn")->Activate(); }
    // The fields of every update request the test service recorded, oldest first.
    std::vector<Fields> Sent() const { return FieldsOf("/client/answer/hotkey/update"); }

    std::shared_ptr<SimulatedDesktop> m_desktop = std::make_shared<SimulatedDesktop>();
    CFaqHotKeyWnd* m_window = nullptr;
    HWND m_hwnd = nullptr;
};

TEST_F(FaqHotKeyWndTest, KeysAreSavedAsTheirStoredTextsAndRegisteredAfterTheServiceTookThem) {
    struct Case {
        int modifierRow;
        unsigned key;
        std::string sent;
        UINT modifiers;
    };
    // A key alone is stored as its virtual-key code in decimal: VK_F1 + 4 is F5, 112 + 4 = 116.
    // With modifiers their names come first, joined by underscores, so Ctrl+Shift+A becomes
    // Ctrl_Shift_65.
    const Case cases[] = {
        {0, VK_F1 + 4, "116", 0},
        {0, VK_F1 + 9, "121", 0}, // F10, the last key allowed alone
        {2, 'A', "Ctrl_Shift_65", kCtrl | 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        // Reply 10 is reopened with whatever key the previous case saved, so from the second case
        // on, saving a key also gives up the previous one.
        Open(10, HotkeyManager::GetInstance().FindByReplyId(10)
                     ? HotkeyManager::GetInstance().FindByReplyId(10)->storedValue
                     : std::u16string());
        Modifier(c.modifierRow);
        Key(c.key);
        Save();
        // The dialog closes only after the update request has completed, so this waits on the
        // service's answer rather than on the click.
        ASSERT_TRUE(RunUntil([&] { return Closed(m_hwnd); }));
        EXPECT_EQ(Sent().back(), (Fields{{"id", "10"}, {"hotkey", c.sent}}));
        const HotkeyItem* item = HotkeyManager::GetInstance().FindByReplyId(10);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(Utf16ToUtf8(item->storedValue), c.sent);
        EXPECT_TRUE(item->registered);
        // Each accepted save tells the owner, with the edited reply's id as wParam.
        EXPECT_EQ(OwnerGot().Of(WM_FAQ_HOTKEY_CHANGED).back().wParam, 10u);
    }
    // Each key was given up for the next.
    EXPECT_EQ(HotkeyManager::GetInstance().FindByText(u"116"), nullptr);
    EXPECT_EQ(HotkeyManager::GetInstance().FindByText(u"121"), nullptr);
    EXPECT_EQ(m_desktop->RegisteredHotkeys().size(), 2u); // Ctrl+B of reply 11 and Ctrl+Shift+A
}

TEST_F(FaqHotKeyWndTest, RefusedKeysAreSaidInRedAndNothingIsSent) {
    // F6 alone is held on the simulated desktop as if by another program, so only the last case's
    // trial registration can fail.
    m_desktop->HoldHotkey(0, VK_F1 + 5); // F6 belongs to another program
    struct Case {
        int modifierRow;
        unsigned key;
        std::u16string status;
        bool passedOn = false; // by the main window (message 2045) instead of pressed in the dialog
    };
    // A letter on row 0 is refused because keys without a modifier must be F1 to F10. Ctrl+A on
    // row 1 is reserved, and Ctrl+Escape leaves the key empty.
    const Case cases[] = {
        {0, 'A', u"不使用功能键的话，只支持F1~F10"},
        // F11 and F12 are no hotkey keys at all: they leave the key empty however they come.
        {0, VK_F1 + 10, u"按键不能为空，请直接在键盘上输入"},
        {0, VK_F1 + 11, u"按键不能为空，请直接在键盘上输入"},
        {0, VK_F1 + 10, u"按键不能为空，请直接在键盘上输入", true},
        {0, VK_F1 + 11, u"按键不能为空，请直接在键盘上输入", true},
        {1, 'A', u"该热键已经被占用，请选择其它按键"}, // reserved: refused before any trial
        {1, VK_ESCAPE, u"按键不能为空，请直接在键盘上输入"},
        {0, VK_F1 + 5, u"该热键已经被占用，请选择其它按键"}, // the trial registration fails
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.status) + " key " + std::to_string(c.key));
        // Every case starts from reply 10 with no key, so nothing has to be given up.
        Open(10, u"");
        Modifier(c.modifierRow);
        if (c.passedOn) {
            ::PostMessage(m_hwnd, 2045, c.key, 0);
            Ui().PumpUntilIdle();
        } else {
            Key(c.key);
        }
        Save();
        Ui().PumpUntilIdle();
        EXPECT_EQ(m_window->GetStatusText(), c.status);
        EXPECT_FALSE(Closed(m_hwnd));
        // Still only reply 11's Ctrl+B: no refused key stays registered, including F6, whose trial
        // failed.
        EXPECT_EQ(m_desktop->RegisteredHotkeys().size(), 1u);
        // Closed by the test, since a refused save leaves the dialog open.
        DestroyWindow(m_hwnd);
    }
    // Moves the test clock on, so a request queued to go out later would be recorded before Sent()
    // is checked.
    Ui().AdvanceBy(500);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(FaqHotKeyWndTest, ASecondSaveWhileTheFirstIsOutSendsNothing) {
    // Otherwise the registry could follow the first answer while the service kept the second key.
    Open(10, u"");
    // F7 is stored as 118; F8 follows while the first request is still out.
    Key(VK_F1 + 6);
    Save();
    Key(VK_F1 + 7);
    Save();
    ASSERT_TRUE(RunUntil([&] { return Closed(m_hwnd); }));
    // The clock is moved on after the close, so a late second request would still show up.
    Ui().AdvanceBy(500);
    EXPECT_THAT(Sent(), ElementsAre(Fields{{"id", "10"}, {"hotkey", "118"}}));
    // The registry follows the single answer and keeps F7.
    EXPECT_EQ(HotkeyManager::GetInstance().FindByReplyId(10)->storedValue, u"118");
}

TEST_F(FaqHotKeyWndTest, AnUnchangedHotkeyClosesWithoutARequestAndRemovingSendsAnEmptyText) {
    Open(11, u"Ctrl_66");
    // The stored Ctrl_66 is read back into the dialog: key 66 is shown as B on the button, and
    // Ctrl as combo row 1.
    EXPECT_EQ(Pm().FindControl<CButtonUI>(u"hotkey_btn")->GetText(), u"B");
    EXPECT_EQ(Pm().FindControl<CComboUI>(u"function_key_combo")->GetCurSel(), 1);
    // Nothing changed, so the dialog closes at once; pumping is enough, and no request is made.
    Save();
    Ui().PumpUntilIdle();
    EXPECT_TRUE(Closed(m_hwnd));
    EXPECT_TRUE(Sent().empty());

    Open(11, u"Ctrl_66");
    // Choosing the disable option turns the save into a removal, sent as an empty hotkey text.
    Pm().FindControl<COptionUI>(u"hotkey_disable_option")->Activate();
    Save();
    ASSERT_TRUE(RunUntil([&] { return Closed(m_hwnd); }));
    EXPECT_THAT(Sent(), ElementsAre(Fields{{"id", "11"}, {"hotkey", ""}}));
    EXPECT_EQ(HotkeyManager::GetInstance().FindByReplyId(11), nullptr);
    EXPECT_TRUE(m_desktop->RegisteredHotkeys().empty());
    // Only one message arrives, from the removal; the unchanged save sent none.
    EXPECT_EQ(OwnerGot().Of(WM_FAQ_HOTKEY_CHANGED).size(), 1u);
}

TEST_F(FaqHotKeyWndTest, TakingAnotherRepliesHotkeyMovesItAndTellsTheOwnerOfBoth) {
    Open(10, u"");
    Modifier(1);
    // Ctrl+B already belongs to reply 11 from SetUp.
    Key('B');
    Save();
    ASSERT_TRUE(RunUntil([&] { return Closed(m_hwnd); }));
    EXPECT_THAT(Sent(), ElementsAre(Fields{{"id", "10"}, {"hotkey", "Ctrl_66"}}));
    EXPECT_EQ(HotkeyManager::GetInstance().FindByText(u"Ctrl_66")->replyId, 10);
    // The owner hears of both replies: the edited one first, then the one that lost its key.
    const auto got = OwnerGot().Of(WM_FAQ_HOTKEY_CHANGED);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].wParam, 10u);
    EXPECT_EQ(got[1].wParam, 11u);
}

TEST_F(FaqHotKeyWndTest, AKeyPassedOnByTheMainWindowIsRecordedAndARefusalOfTheServiceIsShown) {
    // The test service answers the update with code 0 and a message, which the dialog treats as a
    // refusal and shows.
    Server().SetInterceptor([](const standin::RecordedRequest& request, httplib::Response& response) {
        if (request.path == "/client/answer/hotkey/update") {
            response.set_content(R"({"code":0,"message":"快捷键重复"})", "application/json");
            return true;
        }
        return false;
    });
    Open(10, u"");
    // Even with the key disabled, a key the main window passes on is recorded: the button shows
    // its letter and keeps its virtual-key code as tag.
    Pm().FindControl<COptionUI>(u"hotkey_disable_option")->Activate();
    ::PostMessage(m_hwnd, 2045, 'B', 0);
    Ui().PumpUntilIdle();
    EXPECT_EQ(Pm().FindControl<CButtonUI>(u"hotkey_btn")->GetText(), u"B");
    EXPECT_EQ(Pm().FindControl<CButtonUI>(u"hotkey_btn")->GetTag(), static_cast<UINT_PTR>('B'));
    // Re-enabling and choosing Ctrl makes Ctrl+B, stored as Ctrl_66, which is the key reply 11
    // holds.
    Pm().FindControl<COptionUI>(u"hotkey_enable_option")->Activate();
    Modifier(1);
    Save();
    ASSERT_TRUE(RunUntil([&] { return !m_window->GetStatusText().empty(); }));
    EXPECT_EQ(m_window->GetStatusText(), u"快捷键重复");
    EXPECT_FALSE(Closed(m_hwnd));
    // After the refusal the registry is untouched, and Ctrl_66 stays with reply 11.
    EXPECT_EQ(HotkeyManager::GetInstance().FindByText(u"Ctrl_66")->replyId, 11);
}

} // namespace
