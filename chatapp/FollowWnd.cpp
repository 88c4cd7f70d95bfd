/*
 * Lists other programs' visible top-level windows in a modal chooser. On submit it marks each
 * checked window in FollowManager's table with the generic chat profile and each unchecked known
 * window with the no-chat profile. ListApps enumerates the desktop through EnumFilter and
 * AddAppEntry into a shared static entry list, sorts it, and builds one CAppListItemUI row per
 * entry, its check taken from the table. A row's right-click posts WM_APP_ROW_MENU to the chooser,
 * whose menu copies that window's process path from the same list. Unchecking the followed window
 * in topmost mode hides the panels through the callback given to Open.
 */
#include "chatapp/FollowWnd.h"

#include "chatapp/ChatAppMessages.h"
#include "chatapp/FollowManager.h"
#include "chatapp/InputSimulation.h"
#include "chatapp/ReplyClipboard.h"
#include "data/ConfigManager.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/SystemUtils.h"
#include "foundation/TextUtils.h"
#include "foundation/UiTexts.h"
#include "platform/desktop/Desktop.h"
#include "platform/dui/CheckBoxUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/win/PopupMenu.h"
#include "platform/win/SystemInfo.h"
#include "platform/win/Window.h"

#include <algorithm>
#include <array>

namespace {

constexpr size_t kTitleTooltipLength = 50;

// Windows of these classes are never offered in the chooser.
constexpr std::array<std::u16string_view, 13> kHiddenClasses = {u"#32770",         u"Windows.UI.Core.CoreWindow",
                                                                u"Progman",        u"Credential Dialog Xaml Host",
                                                                u"DV2ControlHost", u"TaskSwitcherWnd",
                                                                u"CabinetWClass",  u"TaskManagerWindow",
                                                                u"TrayNotifyWnd",  u"ConsoleWindowClass",
                                                                u"MMCMainFrame",   u"ApplicationFrameWindow",
                                                                u"ChatContactMenu"};

// One list for the process, shared by the enumeration, the row menu and Entries(); ListApps clears
// it on each build.
std::vector<AppEntry>& EntryList() {
    static std::vector<AppEntry> entries;
    return entries;
}

std::u16string HandleW(HWND hwnd) {
    return AsciiToUtf16(HandleText(hwnd));
}

} // namespace

// --- The row ---

CAppListItemUI::CAppListItemUI(HWND chooser, const AppEntry& entry, bool checked) : m_chooser(chooser) {
    SetFixedHeight(kRowHeight);
    // The row's tag carries the window handle.
    SetTag(reinterpret_cast<UINT_PTR>(entry.hwnd));
    SetAttribute(u"inset", u"8,0,8,0");
    SetAttribute(u"childvalign", u"vcenter");
    SetAttribute(u"childpadding", u"8");
    m_check = Add(std::make_unique<CCheckBoxUI>());
    m_check->SetName(u"app_check");
    m_check->SetFixedWidth(20);
    m_check->SetFixedHeight(20);
    m_check->SetAttribute(u"normalimage", u"file='image/check_off.png' dest='2,2,18,18'");
    m_check->SetAttribute(u"selectedimage", u"file='image/check_on.png' dest='2,2,18,18'");
    m_check->SetCheck(checked, false);
    CControlUI* icon = Add(std::make_unique<CControlUI>());
    icon->SetFixedWidth(16);
    icon->SetFixedHeight(16);
    // Other programs' window pictures are not read on this desktop; every row shows the same one.
    icon->SetBkImage(u"file='image/application.png'");
    CLabelUI* title = Add(std::make_unique<CLabelUI>());
    title->SetName(u"app_title");
    title->SetText(entry.title);
    title->SetAttribute(u"endellipsis", u"true");
    // Only titles longer than kTitleTooltipLength get a tooltip, since the label may cut them with
    // an ellipsis.
    if (entry.title.size() > kTitleTooltipLength) {
        title->SetToolTip(entry.title);
    }
}

void CAppListItemUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_RBUTTONDOWN) {
        // The row's window handle rides in wParam, and the right-click does not reach the base
        // list element.
        PostMessage(m_chooser, WM_APP_ROW_MENU, reinterpret_cast<WPARAM>(Window()), 0);
        return;
    }
    CListContainerElementUI::DoEvent(event);
}

bool CAppListItemUI::IsChecked() const {
    return m_check && m_check->GetCheck();
}

void CAppListItemUI::SetChecked(bool checked) {
    if (m_check) {
        m_check->SetCheck(checked, false);
    }
}

// --- The chooser ---

void CFollowWnd::Open(std::function<void()> hidePanels) {
    // Only one chooser at a time: an open one is brought forward instead.
    if (const HWND open = FindWindow(WindowClassNameOf(u"CFollowWnd"))) {
        SetForegroundWindow(open);
        return;
    }
    auto* chooser = WindowImplBase::New<CFollowWnd>(std::move(hidePanels));
    if (!chooser->Create(nullptr, kTitleFollow, WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0)) {
        return;
    }
    chooser->CenterWindow();
    chooser->ShowModal();
}

const std::vector<AppEntry>& CFollowWnd::Entries() {
    return EntryList();
}

std::u16string CFollowWnd::GetWindowClassName() const {
    return WindowClassNameOf(u"CFollowWnd");
}

std::u16string CFollowWnd::GetSkinFile() {
    return SkinFileOf(u"CFollowWnd");
}

void CFollowWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    m_appList = m_pm.FindControl<CListUI>(u"applist");
    if (CControlUI* title = m_pm.FindControl(u"title")) {
        title->SetText(kTitleFollow);
    }
    ListApps();
    SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

void CFollowWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == u"submitbtn") {
        OnSubmit();
        return;
    }
    CustomWindowImplBase::Notify(msg);
}

// A window is offered only when it exists and is visible, has a class outside kHiddenClasses and a
// non-empty title, has nothing from TransientFor, is not of this process, and
// FindSupportIMForWindow matches it to the no-chat or generic profile; windows matched to any
// other profile are left out. A window already listed still returns true.
bool CFollowWnd::EnumFilter(HWND hwnd) {
    const std::u16string className = GetClassNameOfWindow(hwnd);
    if (!IsWindow(hwnd) || className.empty() ||
        std::find(kHiddenClasses.begin(), kHiddenClasses.end(), className) != kHiddenClasses.end()) {
        return false;
    }
    const std::u16string title = GetWindowTextString(hwnd);
    // The Button window titled 开始 is left out as well.
    if (title.empty() || (className == u"Button" && title == u"开始")) {
        return false;
    }
    if (!IsWindowVisible(hwnd) || GetDesktop()->TransientFor(hwnd) || IsOwnProcessWindow(hwnd)) {
        return false;
    }
    ConfigManager& config = ConfigManager::GetInstance();
    const std::unique_ptr<FollowEntry> probe = FindSupportIMForWindow(hwnd);
    if (probe->app != &config.GetNoIm() && probe->app != &config.GetGenericIm()) {
        return false;
    }
    Logger::GetInstance().InfoW(u"[Follow Wnd] wnd=" + HandleW(hwnd) + u", class=" + className + u", title=" + title);
    AddAppEntry(className, title, hwnd);
    return true;
}

void CFollowWnd::AddAppEntry(const std::u16string& className, const std::u16string& title, HWND hwnd) {
    std::vector<AppEntry>& entries = EntryList();
    // A handle already listed is not added twice.
    for (const AppEntry& entry : entries) {
        if (entry.hwnd == hwnd) {
            return; // only its picture would be read again, and pictures are not read here
        }
    }
    entries.push_back({hwnd, nullptr, className, title, GetProcessNameOfWindow(hwnd)});
}

void CFollowWnd::ListApps() {
    std::vector<AppEntry>& entries = EntryList();
    entries.clear();
    if (m_appList) {
        m_appList->RemoveAll();
    }
    bool kept = false;
    for (const HWND hwnd : GetDesktop()->TopLevelWindows()) {
        // EnumFilter comes first so every window is checked; with kept first, the || would skip
        // the rest after the first hit.
        kept = EnumFilter(hwnd) || kept;
    }
    // If nothing was kept, the list stays empty and no rows are added.
    if (!kept) {
        return;
    }
    // Sorted by class name, then title; stable_sort keeps enumeration order among equal pairs.
    std::stable_sort(entries.begin(), entries.end(), [](const AppEntry& a, const AppEntry& b) {
        return a.className != b.className ? a.className < b.className : a.title < b.title;
    });
    if (!m_appList) {
        return;
    }
    FollowManager& follow = FollowManager::GetInstance();
    const SupportIM* generic = &ConfigManager::GetInstance().GetGenericIm();
    for (const AppEntry& entry : entries) {
        const FollowEntry* known = follow.Find(entry.hwnd);
        // A row starts checked only when the table already holds an entry for its window using the
        // generic profile.
        m_appList->Add(std::make_unique<CAppListItemUI>(m_hWnd, entry, known && known->app == generic));
    }
}

void CFollowWnd::OnSubmit() {
    ConfigManager& config = ConfigManager::GetInstance();
    SupportIM* generic = &config.GetGenericIm();
    SupportIM* none = &config.GetNoIm();
    FollowManager& follow = FollowManager::GetInstance();
    Logger& log = Logger::GetInstance();
    const int count = m_appList ? m_appList->GetCount() : 0;
    // For each row: checked and unknown gets a new entry with the generic profile and topHwnd the
    // window itself; checked and known switches to generic; unchecked and known switches to the
    // no-chat profile; unchecked and unknown changes nothing.
    for (int i = 0; i < count; ++i) {
        auto* row = dynamic_cast<CAppListItemUI*>(m_appList->GetItemAt(i));
        if (!row) {
            continue;
        }
        const HWND hwnd = row->Window();
        FollowEntry* entry = follow.Find(hwnd);
        if (row->IsChecked()) {
            if (!entry) {
                std::unique_ptr<FollowEntry> picked = FindSupportIMForWindow(hwnd);
                picked->app = generic;
                picked->hwnd = hwnd;
                picked->topHwnd = hwnd;
                follow.Insert(std::move(picked));
                log.InfoW(u"hwnd " + HandleW(hwnd) + u" match follow config " + generic->ToString());
            } else {
                entry->app = generic;
                log.InfoW(u"hwnd " + HandleW(hwnd) + u" update follow config " + generic->ToString());
            }
        } else if (entry) {
            entry->app = none;
            // Unchecking the window being followed in topmost mode hides the panels and resets
            // followState to 0, so nothing stays docked to it.
            if (config.GetSystemSetting().IsTopmostMode() && follow.currentEntry && follow.currentEntry->hwnd == hwnd) {
                if (m_hidePanels) {
                    m_hidePanels();
                }
                GlobalData::GetInstance().followState = 0;
            }
            log.InfoW(u"hwnd " + HandleW(hwnd) + u" update follow config " + none->ToString());
        }
    }
    // Posted, so the window closes after this notify returns.
    PostMessage(WM_CLOSE);
}

LRESULT CFollowWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    try {
        if (uMsg == WM_APP_ROW_MENU) {
            bHandled = TRUE;
            // The handle is kept for the WM_COMMAND the menu sends back.
            m_menuWindow = reinterpret_cast<HWND>(wParam);
            PopupMenu menu;
            AppendMenu(menu, MF_STRING, kCommandCopyAppPath, u"复制应用地址");
            POINT cursor{};
            GetCursorPos(&cursor);
            TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN, cursor.x, cursor.y, m_hWnd);
            return 0;
        }
        if (uMsg == WM_COMMAND && LOWORD(wParam) == kCommandCopyAppPath) {
            bHandled = TRUE;
            // The copy uses the processPath of the remembered window's entry; a window no longer
            // in the list copies nothing.
            for (const AppEntry& entry : EntryList()) {
                if (entry.hwnd == m_menuWindow) {
                    std::vector<std::u16string> files;
                    CopyFaqToClipboard(98, files, {}, entry.processPath);
                    break;
                }
            }
            return 0;
        }
    } catch (const std::exception& e) {
        Logger::GetInstance().LogMsgException(e.what(), uMsg, wParam, lParam, "CFollowWnd::HandleCustomMessage");
        bHandled = TRUE;
        return 0;
    } catch (...) {
        Logger::GetInstance().LogMsgException(nullptr, uMsg, wParam, lParam, "CFollowWnd::HandleCustomMessage");
        bHandled = TRUE;
        return 0;
    }
    return CustomWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}
