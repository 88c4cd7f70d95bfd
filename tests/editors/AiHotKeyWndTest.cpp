// The AI search hotkey dialog on the simulated desktop: a new key registered at once and saved,
// the program's default kept as it is, "none" for no hotkey, a key another program holds refused
// while the old one keeps working.

#include "EditorTestSupport.h"

#include "chatapp/HotkeyManager.h"
#include "data/ConfigManager.h"
#include "editors/AiHotKeyWnd.h"
#include "foundation/FileUtils.h"
#include "kbwindow/PanelMessages.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/SimulatedDesktop.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/ComboUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/win/VirtualKeys.h"

#include <fstream>
#include <sstream>

namespace {

using namespace editortest;

// Modifier bits as the simulated desktop records them for a registered hotkey: Alt alone, and Ctrl
// with Alt (3 being Ctrl's 2 plus Alt's 1).
constexpr UINT kAlt = 1;
constexpr UINT kCtrlAlt = 3;

class AiHotKeyWndTest : public EditorTest {
protected:
    // Each test starts with Alt+Space, stored as "Alt_32" (32 being the space key), registered for
    // the owner window, so a refused change can be checked against a hotkey that still works; the
    // desktop is set before Register so the registration lands in m_desktop.
    void SetUp() override {
        EditorTest::SetUp();
        SetDesktop(m_desktop);
        GlobalData::GetInstance().systemConf.mainWnd = Owner();
        HotkeyManager& hotkeys = HotkeyManager::GetInstance();
        hotkeys.ResetForTest();
        HotkeyItem& search = hotkeys.EnsureGlobalSearchItem();
        search.Parse(u"Alt_32");
        search.window = Owner();
        ASSERT_TRUE(search.Register());
    }
    // The hotkey manager is reset before the base teardown destroys the dialogs, and the desktop
    // is detached only after that teardown has run.
    void TearDown() override {
        HotkeyManager::GetInstance().ResetForTest();
        GlobalData::GetInstance().systemConf.mainWnd = nullptr;
        EditorTest::TearDown();
        SetDesktop(nullptr);
    }
    // As the settings window opens it: on the stored global-search hotkey.
    void Open() {
        // The dialog opens on the manager's stored value, so each opening starts from whatever the
        // previous step saved.
        m_window =
            WindowImplBase::New<CAiHotKeyWnd>(Owner(), HotkeyManager::GetInstance().GetGlobalSearchItem()->storedValue);
        m_hwnd = m_window->Create(nullptr, u"自定义快捷键", UI_WNDSTYLE_DIALOG, 0);
        m_windows.push_back(m_hwnd);
        // Pumping lets the dialog finish building its controls before the test reads or drives
        // them.
        Ui().PumpUntilIdle();
    }
    // This only activates the button; callers pump the queue before checking whether the dialog
    // closed.
    void Save() { m_window->GetPaintManager().FindControl<CButtonUI>(u"save_btn")->Activate(); }
    CComboUI* ModifierCombo() { return m_window->GetPaintManager().FindControl<CComboUI>(u"function_key_combo"); }
    // The value of the selected modifier row ("" without a selection).
    std::u16string ChosenModifier() {
        // It reads the user data of the selected row, not its shown text, e.g. "Ctrl_Alt" where
        // the combo shows "Ctrl + Alt".
        CComboUI* combo = ModifierCombo();
        return combo->GetCurSel() < 0 ? std::u16string() : combo->GetListItem(combo->GetCurSel())->GetUserData();
    }
    // Rows are matched by user data; an unknown value records a failure but lets the test go on
    // with the earlier selection.
    void ChooseModifier(std::u16string_view value) {
        CComboUI* combo = ModifierCombo();
        for (int i = 0; i < combo->GetCount(); ++i) {
            if (combo->GetListItem(i)->GetUserData() == value) {
                combo->SelectItem(i);
                return;
            }
        }
        ADD_FAILURE() << "no modifier row " << Utf16ToUtf8(value);
    }
    // The whole user configuration file is read as text, so tests can look for a line such as
    // "globalsearchhotkey = Alt_116\n".
    std::string StoredSetting() {
        std::ifstream in(ToFsPath(ConfigManager::GetInstance().GetUserConfPath()));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // True if any hotkey on the simulated desktop has exactly these modifier bits and this virtual
    // key.
    bool Registered(UINT modifiers, UINT key) const {
        for (const SimulatedDesktop::Hotkey& hotkey : m_desktop->RegisteredHotkeys()) {
            if (hotkey.modifiers == modifiers && hotkey.virtualKey == key) {
                return true;
            }
        }
        return false;
    }

    // Each test gets a fresh simulated desktop, handed to SetDesktop, so the program's
    // registrations show up here.
    std::shared_ptr<SimulatedDesktop> m_desktop = std::make_shared<SimulatedDesktop>();
    CAiHotKeyWnd* m_window = nullptr;
    HWND m_hwnd = nullptr;
};

TEST_F(AiHotKeyWndTest, ANewKeyIsRegisteredAtOnceSavedAndAnnounced) {
    Open();
    ::SendMessage(m_hwnd, WM_KEYDOWN, VK_F1 + 4, 0);
    // The dialog was opened on "Alt_32" and only a key was pressed, so Alt stays: F5 is VK_F1 + 4
    // = 116, which gives "Alt_116".
    Save();
    Ui().PumpUntilIdle();
    EXPECT_TRUE(Closed(m_hwnd));
    EXPECT_TRUE(Registered(kAlt, VK_F1 + 4));
    // Once the new key is in place, the old Alt+Space is released.
    EXPECT_FALSE(Registered(kAlt, VK_SPACE));
    EXPECT_EQ(HotkeyManager::GetInstance().GetGlobalSearchItem()->storedValue, u"Alt_116");
    EXPECT_TRUE(HotkeyManager::GetInstance().GetGlobalSearchItem()->registered);
    EXPECT_NE(StoredSetting().find("globalsearchhotkey = Alt_116\n"), std::string::npos);
    // Exactly one change notice reaches the owner window.
    EXPECT_EQ(OwnerGot().Of(WM_SEARCH_HOTKEY_CHANGED).size(), 1u);
}

TEST_F(AiHotKeyWndTest, TheDefaultHotkeyIsKeptUnchangedAndCanBeChosenAgain) {
    HotkeyManager& hotkeys = HotkeyManager::GetInstance();
    // The SetUp hotkey is released first, so the default is registered in its place rather than
    // beside it.
    hotkeys.UnregisterGlobalSearch();
    HotkeyItem& search = hotkeys.EnsureGlobalSearchItem();
    search.Parse(std::u16string(kDefaultGlobalSearchHotkey));
    ASSERT_TRUE(search.Register());

    // Opened on the default it shows the default, and saving it unchanged keeps it.
    Open();
    // On the default, the dialog shows the Ctrl_Alt row and the space key.
    EXPECT_EQ(ChosenModifier(), u"Ctrl_Alt");
    EXPECT_EQ(ModifierCombo()->GetText(), u"Ctrl + Alt");
    EXPECT_EQ(m_window->GetPaintManager().FindControl<CButtonUI>(u"hotkey_btn")->GetText(), u"空格");
    Save();
    Ui().PumpUntilIdle();
    EXPECT_TRUE(Closed(m_hwnd));
    EXPECT_EQ(hotkeys.GetGlobalSearchItem()->storedValue, kDefaultGlobalSearchHotkey);
    EXPECT_TRUE(Registered(kCtrlAlt, VK_SPACE));
    EXPECT_FALSE(Registered(kAlt, VK_SPACE));
    // Saving an unchanged value sends no change notice.
    EXPECT_TRUE(OwnerGot().Of(WM_SEARCH_HOTKEY_CHANGED).empty());

    // Away to an Alt key (Alt+X stays the show/hide hotkey's) and back to the default.
    struct Change {
        std::u16string_view modifier;
        unsigned key;
        bool refused;
        std::u16string_view stored;
    };
    // Each step starts from what the previous one stored: Alt+X is refused and leaves the default,
    // Alt+Q ('Q' being 81) is stored as "Alt_81", and Ctrl+Alt+Space returns to the default.
    const std::vector<Change> changes = {
        {u"Alt", 'X', true, u"Ctrl_Alt_32"},
        {u"Alt", 'Q', false, u"Alt_81"},
        {u"Ctrl_Alt", VK_SPACE, false, u"Ctrl_Alt_32"},
    };
    for (const Change& change : changes) {
        // Failures are labelled with the step, e.g. "Alt 88" for Alt+X.
        SCOPED_TRACE(Utf16ToUtf8(change.modifier) + " " + std::to_string(change.key));
        Open();
        ChooseModifier(change.modifier);
        ::SendMessage(m_hwnd, WM_KEYDOWN, change.key, 0);
        Save();
        Ui().PumpUntilIdle();
        // A refused key leaves the dialog open, so the closed state must match exactly; ASSERT
        // stops the loop rather than running later steps from an unknown state.
        ASSERT_EQ(Closed(m_hwnd), !change.refused);
        if (change.refused) {
            EXPECT_EQ(m_window->GetStatusText(), u"该热键已经被占用，请选择其它按键");
            // The refused dialog is destroyed here so the next Open makes a new one; teardown
            // skips its handle because it is no longer a window.
            DestroyWindow(m_hwnd);
        }
        EXPECT_EQ(hotkeys.GetGlobalSearchItem()->storedValue, change.stored);
    }
    EXPECT_TRUE(Registered(kCtrlAlt, VK_SPACE));
    // Changing back to the default released Alt+Q.
    EXPECT_FALSE(Registered(kAlt, 'Q'));
    EXPECT_TRUE(hotkeys.GetGlobalSearchItem()->registered);
    EXPECT_NE(StoredSetting().find("globalsearchhotkey = Ctrl_Alt_32\n"), std::string::npos);
}

TEST_F(AiHotKeyWndTest, NoHotkeyIsSavedAsNone) {
    Open();
    // The disable option means no hotkey: saving releases Alt+Space, leaves nothing registered and
    // stores the word none.
    m_window->GetPaintManager().FindControl<COptionUI>(u"hotkey_disable_option")->Activate();
    Save();
    Ui().PumpUntilIdle();
    EXPECT_TRUE(Closed(m_hwnd));
    EXPECT_TRUE(m_desktop->RegisteredHotkeys().empty());
    EXPECT_NE(StoredSetting().find("globalsearchhotkey = none\n"), std::string::npos);
}

TEST_F(AiHotKeyWndTest, ReservedAndHeldKeysAreRefusedAndTheOldHotkeyKeepsWorking) {
    // Alt+Q is taken by another program; Alt+Z is refused too, although nothing on the desktop
    // holds it.
    m_desktop->HoldHotkey(kAlt, 'Q');
    for (const unsigned key : {unsigned('Z'), unsigned('Q')}) {
        Open();
        ::SendMessage(m_hwnd, WM_KEYDOWN, key, 0);
        Save();
        Ui().PumpUntilIdle();
        // Both keys get the same refusal text, and the dialog stays open for another choice.
        EXPECT_EQ(m_window->GetStatusText(), u"该热键已经被占用，请选择其它按键");
        EXPECT_FALSE(Closed(m_hwnd));
        DestroyWindow(m_hwnd);
    }
    // Nothing changed: Alt+Space is still registered and the owner window got no message of any
    // kind.
    EXPECT_TRUE(Registered(kAlt, VK_SPACE));
    EXPECT_TRUE(OwnerGot().All().empty());
}

} // namespace
