#include "editors/AiHotKeyWnd.h"

#include "chatapp/HotkeyItem.h"
#include "chatapp/HotkeyManager.h"
#include "data/ConfigManager.h"
#include "editors/EditorSupport.h"
#include "foundation/Constants.h"
#include "foundation/GlobalData.h"
#include "kbwindow/PanelMessages.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/Window.h"

CAiHotKeyWnd::CAiHotKeyWnd(HWND owner, std::u16string currentText, HWND globalSearch)
    : CHotkeyDialogBase(std::move(currentText)), m_owner(owner), m_globalSearch(globalSearch) {}

CAiHotKeyWnd::~CAiHotKeyWnd() = default;

void CAiHotKeyWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    // The program's default is Ctrl+Alt+Space (the desktops keep Alt+Space): its modifier is offered
    // beside Alt, so that the dialog opened on it saves it as it is and it can be chosen again.
    InitHotkeyControls({{std::u16string(kModAlt), std::u16string(kModAlt)},
                        {std::u16string(kModCtrlAltShown), std::u16string(kModCtrlAlt)}});
    BindClick(m_pm, u"save_btn", [this] { Save(); });
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
}

void CAiHotKeyWnd::Save() {
    std::u16string text;
    if (!ReadChangedHotkey(text)) {
        return;
    }
    HotkeyManager& hotkeys = HotkeyManager::GetInstance();
    const bool replyHolds = !text.empty() && hotkeys.FindByText(text);
    if (!text.empty() && !replyHolds) {
        m_newHotkey->window = GlobalData::GetInstance().systemConf.mainWnd;
        if (!m_newHotkey->Register()) {
            ShowStatus(kHotkeyTaken);
            return;
        }
    }
    // The old hotkey stays registered until the new one holds its key.
    hotkeys.UnregisterGlobalSearch();
    HotkeyItem& search = hotkeys.EnsureGlobalSearchItem();
    search.Parse(text);
    if (!text.empty() && m_newHotkey->registered) {
        search.window = m_newHotkey->window;
        search.id = m_newHotkey->id;
        search.atomName = m_newHotkey->atomName;
        search.registered = true;
        // The registration is the global search's now: the dialog's record must not release it.
        m_newHotkey->registered = false;
        m_newHotkey->id = 0;
    }
    ConfigManager::GetInstance().SaveLoginConfig();
    if (m_owner) {
        ::PostMessage(m_owner, WM_SEARCH_HOTKEY_CHANGED, 0, 0);
    }
    if (m_globalSearch) {
        ::PostMessage(m_globalSearch, WM_SEARCH_HOTKEY_CHANGED, 0, 0);
    }
    Close(1);
}

int OpenAiHotKeyWnd(HWND owner, HWND globalSearch) {
    if (const HWND open = FindWindow(WindowClassNameOf(u"CAiHotKeyWnd"))) {
        SetForegroundWindow(open);
        return -1;
    }
    const HotkeyItem* search = HotkeyManager::GetInstance().GetGlobalSearchItem();
    auto* window =
        WindowImplBase::New<CAiHotKeyWnd>(owner, search ? search->storedValue : std::u16string(), globalSearch);
    if (!window->Create(owner, kTitleHotKey, UI_WNDSTYLE_DIALOG, 0)) {
        return -1;
    }
    window->CenterWindow();
    return static_cast<int>(window->ShowModal());
}
