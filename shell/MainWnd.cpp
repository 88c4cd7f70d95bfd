/*
 * Runs the hidden main window that owns the tray icon, the periodic timers, the global hotkeys and
 * the end-of-session sequences. InitWindow registers the instance, starts the timers from kTimers
 * and adds the tray icon. HandleCustomMessage then routes tray, taskbar-restart, command, timer,
 * hotkey and shutdown messages to OnTrayIcon, OnCommand, OnTimer, OnHotKey, ExitApp and OnKickOff.
 * The panels are handed in through setters and reached only through raw pointers; FollowCheck is
 * given the faq-sort and mini-chat pointers again whenever either one changes. ExitApp and
 * OnKickOff share the m_ending flag, so only the first of them to run tears the session down.
 */
#include "shell/MainWnd.h"

#include "chatapp/FaqSender.h"
#include "chatapp/FloatWnd.h"
#include "chatapp/FollowManager.h"
#include "chatapp/HotkeyManager.h"
#include "chatapp/ImStrategies.h"
#include "data/ConfigManager.h"
#include "foundation/Endpoints.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/SystemUtils.h"
#include "foundation/TextUtils.h"
#include "foundation/UiHelpers.h"
#include "kbwindow/FaqSortMessages.h"
#include "kbwindow/FaqSortWnd.h"
#include "kbwindow/GlobalSearchWnd.h"
#include "kbwindow/MiniChatDialog.h"
#include "kbwindow/PanelMessages.h"
#include "platform/desktop/Desktop.h"
#include "platform/dui/LabelUI.h"
#include "platform/win/Clock.h"
#include "platform/win/MessageBox.h"
#include "platform/win/PopupMenu.h"
#include "platform/win/SystemInfo.h"
#include "platform/win/Window.h"
#include "service/HttpTask.h"
#include "service/TaskManager.h"
#include "shell/LaterWindows.h"
#include "shell/SendCountReport.h"
#include "shell/SessionEnd.h"
#include "shell/ShellMessages.h"

#include <sstream>

namespace {

// Set in InitWindow. It is cleared in the destructor and in OnFinalMessage only while it still
// points at the instance being torn down, so tearing down a different CMainWnd cannot null the
// live one.
CMainWnd* g_mainWnd = nullptr;

// One row of the timer table: the Win32 timer id, its period in milliseconds, and the label used
// in the "[TIMER][...]" log lines.
struct TimerEntry {
    UINT_PTR id;
    UINT elapse;
    const char* name;
};
// The order of creation; timer 20 is set apart (its period depends on the DPI being measured).
constexpr TimerEntry kTimers[] = {
    {CMainWnd::kTimerCleanFollow, 600000, "clean invalid follow wnd"},
    {CMainWnd::kTimerHideMain, 100, "hide main wnd"},
    {CMainWnd::kTimerFollowCheck, 200, "follow check"},
    {CMainWnd::kTimerSyncKnowledge, 300000, "sync knowledge"},
    {CMainWnd::kTimerSendStat, 300000, "send stat"},
    {CMainWnd::kTimerFixThumbnail, 60000, "fix thumbnail"},
    {CMainWnd::kTimerUploadLog, 30000, "upload log"},
    {CMainWnd::kTimerDownloadImage, 300000, "download image"},
};
// Every table timer except kTimerHideMain, which kills itself on its first tick. The two one-shot
// timers (fix thumbnail, upload log) are included even though they may already be gone; KillTimer
// on a dead id does nothing harmful here.
constexpr UINT_PTR kKillOrder[] = {CMainWnd::kTimerCleanFollow,   CMainWnd::kTimerFollowCheck,
                                   CMainWnd::kTimerSyncKnowledge, CMainWnd::kTimerSendStat,
                                   CMainWnd::kTimerFixThumbnail,  CMainWnd::kTimerDownloadImage,
                                   CMainWnd::kTimerUploadLog};

// Linear search over kTimers. An id missing from the table logs as "?", so a stray id still
// produces a log line.
const char* TimerName(UINT_PTR id) {
    for (const TimerEntry& entry : kTimers) {
        if (entry.id == id) {
            return entry.name;
        }
    }
    return "?";
}

void LogTimer(UINT_PTR id, const char* what) {
    Logger::GetInstance().Info(std::string("[TIMER][") + TimerName(id) + "] " + what);
}

// std::thread::id has no to_string, only stream output, so the id is printed through an
// ostringstream.
std::string ThreadIdText(const std::thread::id& id) {
    std::ostringstream text;
    text << id;
    return text.str();
}

// Returns a reference into the ConfigManager singleton, so every write through it changes the
// shared live setting, not a copy.
SystemSetting& Setting() {
    return ConfigManager::GetInstance().GetSystemSetting();
}

// Empty ids means the sender had nothing to report, so no request goes out. Otherwise one HttpTask
// posts the single field "ids" to the service URL built from path, and ownership of the task moves
// to TaskManager.
void QueueClickStat(std::u16string_view path, const std::u16string& ids) {
    if (ids.empty()) {
        return;
    }
    auto task = std::make_unique<HttpTask>(kClickStatTaskKind, 1, 0, Utf16ToUtf8(ServiceUrl(path)),
                                           std::map<std::string, std::string>{{"ids", Utf16ToUtf8(ids)}});
    TaskManager::GetInstance().AddTask(std::move(task));
}

} // namespace

// The Take call runs only while logged in. Counts gathered while logged out stay inside FaqSender
// and are picked up by a later tick after login.
void UploadFaqClickStat() {
    if (GlobalData::GetInstance().loggedIn) {
        QueueClickStat(kApiClickStatFaq, FaqSender::GetInstance().TakeReplySendStats());
    }
}

// Same pattern as UploadFaqClickStat, for the document send counters and their own API path.
void UploadCloudClickStat() {
    if (GlobalData::GetInstance().loggedIn) {
        QueueClickStat(kApiClickStatCloud, FaqSender::GetInstance().TakeDocumentSendStats());
    }
}

// Same pattern, for the IM send counters.
void UploadImClickStat() {
    if (GlobalData::GetInstance().loggedIn) {
        QueueClickStat(kApiClickStatIm, FaqSender::GetInstance().TakeImSendStats());
    }
}

// Same pattern, for the emoticon send counters.
void UploadEmoticonClickStat() {
    if (GlobalData::GetInstance().loggedIn) {
        QueueClickStat(kApiClickStatEmoticon, FaqSender::GetInstance().TakeEmoticonSendStats());
    }
}

CMainWnd::CMainWnd() = default;

// The thread is joined before the tray icon and the other members go. RemoveTrayIcon checks
// m_trayRemoved, so running it again after OnDestroy does nothing.
CMainWnd::~CMainWnd() {
    StopThumbnailRepair();
    RemoveTrayIcon();
    if (g_mainWnd == this) {
        g_mainWnd = nullptr;
    }
}

// Null before InitWindow has run and after OnFinalMessage or the destructor.
CMainWnd* CMainWnd::GetInstance() {
    return g_mainWnd;
}

// The global pointer is set only after the base InitWindow returns. Any exception is logged and
// swallowed, so a failure part-way leaves the window alive with only the earlier steps done (for
// example, timers set but no tray icon). The version label is optional in the skin.
void CMainWnd::InitWindow() {
    try {
        CustomWindowImplBase::InitWindow();
        g_mainWnd = this;
        if (auto* version = m_pm.FindControl<CLabelUI>(u"lblver")) {
            version->SetText(u"版本 ：Ver " + GlobalData::GetInstance().version);
        }
        CreateTimers();
        InstallTrayIcon();
    } catch (const std::exception& e) {
        Logger::GetInstance().LogMsgException(e.what(), 0, 0, 0, "CMainWnd::InitWindow");
    } catch (...) {
        Logger::GetInstance().LogMsgException(nullptr, 0, 0, 0, "CMainWnd::InitWindow");
    }
}

// The pointer is cleared before the base teardown runs, so anything calling GetInstance during or
// after that teardown gets null.
void CMainWnd::OnFinalMessage(HWND hWnd) {
    if (g_mainWnd == this) {
        g_mainWnd = nullptr;
    }
    CustomWindowImplBase::OnFinalMessage(hWnd);
}

// The thumbnail thread and the tray icon are dealt with while the HWND still exists.
// PostQuitMessage(0) then ends the thread's message loop, so destroying this window ends the
// program's loop.
LRESULT CMainWnd::OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    StopThumbnailRepair();
    RemoveTrayIcon();
    // The UI Automation object and the elements found with it (and with them the thread that asks
    // the accessibility bus) end with the main window.
    UiaTable::GetInstance().Reset();
    CustomWindowImplBase::OnDestroy(uMsg, wParam, lParam, bHandled);
    ::PostQuitMessage(0);
    return 0;
}

// Both pointers are passed on each time, so FollowCheck holds the current pair whichever setter
// runs last.
void CMainWnd::SetMiniChat(CMiniChatDialog* miniChat) {
    m_miniChat = miniChat;
    m_followCheck.SetPanels(m_faqSort, m_miniChat);
}

void CMainWnd::SetFaqSortWnd(CFaqSortWnd* faqSort) {
    m_faqSort = faqSort;
    m_followCheck.SetPanels(m_faqSort, m_miniChat);
}

// --- Timers ---

void CMainWnd::CreateTimers() {
    // Walks kTimers in table order. SetTimer with an id that already exists replaces that timer,
    // so calling this twice restarts the periods instead of adding a second set.
    GlobalData& data = GlobalData::GetInstance();
    for (const TimerEntry& entry : kTimers) {
        if (entry.id == kTimerHideMain && !data.dpiMeasured) {
            // Without a measured DPI the window would show at a wrong size: none at all, gone at once.
            ResizeClient(0, 0);
            ::SetTimer(m_hWnd, kTimerHideMain, 0);
            // SetTimer raises a zero period to the system minimum, so the hide timer fires at the
            // first possible tick. With a measured DPI it uses the table's 100 ms, which leaves
            // the window visible for about that long.
            Logger::GetInstance().Info("[TIMER][hide main wnd(1ms)] create");
            continue;
        }
        ::SetTimer(m_hWnd, entry.id, entry.elapse);
        LogTimer(entry.id, "create");
    }
}

// Walks kKillOrder and logs "destroy" for each id whether or not the timer was still active.
void CMainWnd::KillTimers() {
    for (UINT_PTR id : kKillOrder) {
        ::KillTimer(m_hWnd, id);
        LogTimer(id, "destroy");
    }
}

// Dispatches on the timer id. Ids not in the switch are ignored.
void CMainWnd::OnTimer(UINT_PTR id) {
    GlobalData& data = GlobalData::GetInstance();
    Logger& log = Logger::GetInstance();
    switch (id) {
    case kTimerFollowCheck:
        // Follow checking needs both docked panels, so it is skipped until both setters have run
        // and after ForgetPanels.
        if (m_miniChat && m_faqSort) {
            OnFollowCheck();
        }
        break;
    // One-shot: the timer is killed before the hide, so the window is hidden once.
    case kTimerHideMain:
        ::KillTimer(m_hWnd, kTimerHideMain);
        LogTimer(id, "destroy");
        ::ShowWindow(m_hWnd, SW_HIDE);
        break;
    case kTimerCleanFollow:
        m_followCheck.OnCleanTimer();
        break;
    case kTimerSendStat:
        log.Info("[TIMER][sent stat] start");
        // The four uploads are independent; each one drains and queues its own counters.
        UploadFaqClickStat();
        UploadCloudClickStat();
        UploadImClickStat();
        UploadEmoticonClickStat();
        log.Info("[TIMER][sent stat] end");
        break;
    case kTimerSyncKnowledge:
        log.Info("[TIMER][sync knowledge] start");
        // The sync itself runs in the faq window's handler for WM_PERIOD_SYNC. Here the request is
        // only posted, and only while logged in with that window known.
        if (data.loggedIn && m_faqSort) {
            log.Info("(Main Wnd) POST MSG : WM_PERIOD_SYNC (TO Faq Wnd)");
            ::PostMessage(m_faqSort->GetHWND(), WM_PERIOD_SYNC, 0, 0);
        }
        log.Info("[TIMER][sync knowledge] end");
        break;
    case kTimerDownloadImage:
        log.Info("[TIMER][download image] start");
        if (data.loggedIn) {
            // Runs every period while logged in, using the contact QR code URL from the login
            // info, converted to UTF-16.
            TaskManager::GetInstance().StartDownloadImageThread(Utf8ToUtf16(data.loginUser.loginInfo.contactQRCodeUrl));
        }
        log.Info("[TIMER][download image] end");
        break;
    // One-shot, about 60 s after creation. The repair then runs on the background thread, not on
    // this UI thread.
    case kTimerFixThumbnail:
        ::KillTimer(m_hWnd, kTimerFixThumbnail);
        LogTimer(id, "destroy");
        StartThumbnailRepair();
        break;
    case kTimerUploadLog:
        ::KillTimer(m_hWnd, kTimerUploadLog);
        LogTimer(id, "destroy");
        // The log line is written only when StartLogUpload returns true.
        if (TaskManager::GetInstance().StartLogUpload()) {
            log.Info("Line " + std::to_string(__LINE__) + " new thread (upload log)");
        }
        break;
    default:
        break;
    }
}

// Stopping first keeps at most one repair thread alive. A second start waits for the first run to
// notice its stop token.
void CMainWnd::StartThumbnailRepair() {
    StopThumbnailRepair();
    // The thread works on copies made here: a cache rebuild meanwhile frees nothing it reads.
    GlobalData& data = GlobalData::GetInstance();
    std::vector<std::u16string> emoticons = data.CollectEmoticonThumbnailSources();
    std::vector<MediaThumbnailSource> covers = data.CollectVideoCoverSources();
    // The lambda's first parameter is a std::stop_token, so jthread hands it its own token and
    // request_stop in StopThumbnailRepair reaches both build steps. Exceptions are caught inside
    // because an exception escaping a thread function calls std::terminate.
    m_thumbnailThread =
        std::jthread([emoticons = std::move(emoticons), covers = std::move(covers)](std::stop_token stop) {
            Logger& log = Logger::GetInstance();
            log.Info("[TIMER][fix thumbnail] background start");
            try {
                GlobalData::BuildEmoticonThumbnails(emoticons, stop);
                GlobalData::CreateVideoCovers(covers, stop);
            } catch (const std::exception& e) {
                log.Warn(std::string("[TIMER][fix thumbnail] background catch std::exception, what=") + e.what());
            } catch (...) {
                log.Warn("[TIMER][fix thumbnail] background catch unknown exception");
            }
            log.Info("[TIMER][fix thumbnail] background end");
        });
    Logger::GetInstance().Info("[TIMER][fix thumbnail] background thread created, handle=" +
                               ThreadIdText(m_thumbnailThread.get_id()));
}

// Not joinable means no run was started or it was already joined, so repeated calls are no-ops.
// Otherwise the UI thread blocks in join until the build functions return after seeing the stop
// request.
void CMainWnd::StopThumbnailRepair() {
    if (m_thumbnailThread.joinable()) {
        m_thumbnailThread.request_stop();
        m_thumbnailThread.join();
    }
}

// A jthread stays joinable after its body has finished until it is joined, so this also reports
// true for a run that is done but not yet stopped.
bool CMainWnd::ThumbnailRepairRunning() const {
    return m_thumbnailThread.joinable();
}

// --- Panels ---

void CMainWnd::HideFollowWnd() {
    // Each panel is checked separately, so this works with either one, both, or neither set.
    if (m_faqSort) {
        m_faqSort->HideFollow();
    }
    if (m_miniChat) {
        m_miniChat->HideMiniSearch();
    }
}

void CMainWnd::ShowFollowWnd(bool show) {
    m_followCheck.ShowFollowWnd(show);
}

void CMainWnd::OnFollowCheck() {
    m_followCheck.OnFollowCheck();
}

// The floating button is created lazily, with the faq-sort window passed to it. If Create fails,
// m_float stays null and showFloat is left unchanged, so the next call tries again.
void CMainWnd::ShowFloatWnd() {
    if (!m_float) {
        auto* floatWnd = WindowImplBase::New<CFloatWnd>(m_faqSort);
        if (!floatWnd->Create(nullptr, u"parlavox_FloatWnd", 0, WS_EX_WINDOWEDGE)) {
            Logger::GetInstance().Error("the floating button cannot be created");
            return;
        }
        m_float = floatWnd;
    }
    // The float is shown in the stored winMode first; only then is float mode recorded in the
    // shared setting.
    SystemSetting& setting = Setting();
    m_float->ShowFloat(setting.winMode);
    setting.showFloat = true;
}

void CMainWnd::HideGlobalSearch() {
    // Posts only when the search window is visible, with wParam 0, the value the GlobalSearch
    // hotkey sends for a visible window.
    if (m_globalSearch && ::IsWindowVisible(m_globalSearch->GetHWND())) {
        ::PostMessage(m_globalSearch->GetHWND(), WM_SHOW_GLOBAL_SEARCH, 0, 0);
    }
}

// The pointers are cleared without closing anything; the windows are closed elsewhere.
// m_globalSearch is kept. FollowCheck is given nulls so its later calls cannot reach closed
// panels.
void CMainWnd::ForgetPanels() {
    m_faqSort = nullptr;
    m_miniChat = nullptr;
    m_float = nullptr;
    m_followCheck.SetPanels(nullptr, nullptr);
}

// --- Tray ---

void CMainWnd::InstallTrayIcon() {
    // Both message ids are registered once. TaskbarCreated is broadcast by the shell when it
    // restarts, and HandleCustomMessage answers it by running this method again to re-add the
    // icon.
    if (m_trayMessage == 0) {
        m_trayMessage = RegisterWindowMessage(u"WM_TRAYICON");
        m_taskbarCreatedMessage = RegisterWindowMessage(u"TaskbarCreated");
    }
    // The structure is rebuilt from scratch each time, so a re-add after a shell restart starts
    // from clean fields. The tip is cut to kTrayTipMax characters.
    m_tray = NOTIFYICONDATA();
    m_tray.hWnd = m_hWnd;
    m_tray.uID = kTrayIconId;
    m_tray.uFlags = NIF_TIP | NIF_ICON | NIF_MESSAGE;
    m_tray.uCallbackMessage = m_trayMessage;
    m_tray.tip = std::u16string(kProductCaption).substr(0, kTrayTipMax);
    m_trayInstalled = Shell_NotifyIcon(NIM_ADD, m_tray) != FALSE;
    // Reset on every add, so RemoveTrayIcon can delete the icon again after a TaskbarCreated
    // re-add.
    m_trayRemoved = false;
    if (!m_trayInstalled) {
        // Desktops without a notification area exist: the program lives on without the icon.
        Logger::GetInstance().Warn("tray icon not added (no notification area)");
    }
}

// Deletes only an icon that was added and not yet removed, so the calls from OnDestroy and the
// destructor remove it once. NIM_DELETE identifies the icon by hWnd and uID only, so uFlags is
// cleared.
void CMainWnd::RemoveTrayIcon() {
    if (m_trayInstalled && !m_trayRemoved) {
        NOTIFYICONDATA data = m_tray;
        data.uFlags = 0;
        Shell_NotifyIcon(NIM_DELETE, data);
        m_trayRemoved = true;
    }
}

// id is the icon id from wParam and mouseMessage the mouse event from lParam of the registered
// tray message. Right-button-up builds the menu; left-button-up and double-click are handled
// below; every other event is ignored.
void CMainWnd::OnTrayIcon(UINT id, UINT mouseMessage) {
    GlobalData& data = GlobalData::GetInstance();
    if (mouseMessage == WM_RBUTTONUP) {
        if (id != kTrayIconId) {
            return;
        }
        PopupMenu menu;
        if (data.loggedIn) {
            const SystemSetting& setting = Setting();
            // Picks the label for the mode command. winMode 1 with showFloat false gives true !=
            // false, so the "to topmost" label. winMode 2 with showFloat false, or winMode 1 with
            // showFloat true, gives false, so the auto-dock label. Both labels send IDM_DISP_MODE.
            const bool toTopmost = (setting.winMode == 1) != setting.showFloat;
            AppendMenu(menu, MF_STRING, IDM_LOGOUT, kTraySwitchAccount);
            AppendMenu(menu, MF_STRING, IDM_DISP_MODE, toTopmost ? kTrayToTopmost : kTrayToAutoDock);
            AppendMenu(menu, MF_STRING, IDM_SETTING, kTraySetting);
        } else {
            AppendMenu(menu, MF_STRING, IDM_LOGIN, kTrayLogin);
        }
        AppendMenu(menu, MF_STRING, IDM_HELP, kTrayHelp);
        AppendMenu(menu, MF_STRING, IDM_CONTACT_US, kTrayContact);
        AppendMenu(menu, MF_STRING, IDM_EXIT_APP, kTrayExit);
        POINT cursor{};
        GetCursorPos(&cursor);
        // The choice comes back as WM_COMMAND. The main window is not brought to the front first:
        // here that would show it.
        TrackPopupMenu(menu, TPM_RIGHTALIGN, cursor.x, cursor.y, m_hWnd);
        return;
    }
    if (mouseMessage != WM_LBUTTONUP && mouseMessage != WM_LBUTTONDBLCLK) {
        return;
    }
    // While logged out, a left click brings forward an open registration window first, then an
    // open login window, and only when neither exists posts IDM_LOGIN to this window.
    if (!data.loggedIn) {
        if (const HWND signUp = FindWindow(WindowClassNameOf(u"CRegWnd"))) {
            SetForegroundWindow(signUp);
        } else if (const HWND login = FindWindow(WindowClassNameOf(u"CLoginWnd"))) {
            SetForegroundWindow(login);
        } else {
            ::PostMessage(m_hWnd, WM_COMMAND, IDM_LOGIN, 0);
        }
        return;
    }
    // A single left click while logged in does nothing. A double click sets winMode from showFloat
    // (true gives 2, false gives 1) and then switches: for example, showFloat false gives winMode
    // 1, which SwitchDisplayMode turns into topmost standby.
    if (mouseMessage == WM_LBUTTONDBLCLK) {
        SystemSetting& setting = Setting();
        setting.winMode = setting.showFloat ? 2 : 1;
        SwitchDisplayMode();
    }
}

// Handles the tray menu ids and WM_SETTING_LOGOUT's logout path. Unknown ids are only logged.
void CMainWnd::OnCommand(UINT id) {
    Logger& log = Logger::GetInstance();
    switch (id) {
    case IDM_LOGOUT:
        OnLogoutCommand();
        break;
    case IDM_DISP_MODE:
        log.Info("(Main Wnd) RECV MSG : WM_COMMAND (IDM_DISP_MODE)");
        SwitchDisplayMode();
        break;
    case IDM_SETTING:
        if (m_faqSort) {
            ::PostMessage(m_faqSort->GetHWND(), WM_SHOW_SETTING, 0, 0);
        }
        break;
    case IDM_HELP:
        log.Info("(Main Wnd) RECV MSG : WM_COMMAND (IDM_HELP)");
        ShellOpen(HelpSiteUrl());
        break;
    case IDM_CONTACT_US:
        log.Info("(Main Wnd) RECV MSG : WM_COMMAND (IDM_CONTACT_US)");
        ShowContactUsPage();
        break;
    case IDM_EXIT_APP:
        log.Info("(Main Wnd) RECV MSG : WM_COMMAND (IDM_EXIT_APP)");
        // Configuration is saved only while logged in before ExitApp runs.
        if (GlobalData::GetInstance().loggedIn) {
            ConfigManager::GetInstance().SaveAll();
        }
        ExitApp();
        break;
    default:
        log.Info("(Main Wnd) RECV MSG : WM_COMMAND (" + std::to_string(id) + ")");
        break;
    }
}

// The outcome depends on showFloat and winMode. Float mode: the float is hidden, then winMode 1
// gives follow and any other value gives standby; showFloat itself is left as it is. Non-float
// mode: winMode 1 sets topmost, switches to standby and hides the mini search; any other value
// gives follow.
void CMainWnd::SwitchDisplayMode() {
    SystemSetting& setting = Setting();
    if (setting.showFloat) {
        if (m_float) {
            m_float->HideFloat();
        }
        if (m_faqSort) {
            if (setting.winMode == 1) {
                m_faqSort->SwitchToFollow();
            } else {
                m_faqSort->SwitchToStandby();
            }
        }
        return;
    }
    if (setting.winMode == 1) {
        setting.topmost = true;
        if (m_faqSort) {
            m_faqSort->SwitchToStandby();
        }
        if (m_miniChat) {
            m_miniChat->HideMiniSearch();
        }
    } else if (m_faqSort) {
        m_faqSort->SwitchToFollow();
    }
}

// --- Hotkeys ---

void CMainWnd::OnHotKey(WPARAM wParam, LPARAM lParam) {
    // Every hotkey is ignored while logged out. The command is looked up by the hotkey id in
    // wParam.
    GlobalData& data = GlobalData::GetInstance();
    if (!data.loggedIn) {
        return;
    }
    Logger& log = Logger::GetInstance();
    log.Info("(Main Wnd) RECV MSG : WM_HOTKEY (wParam=" + std::to_string(wParam) + ",lParam=" + std::to_string(lParam) +
             ")");
    SystemSetting& setting = Setting();
    const HotkeyCommand command = HotkeyManager::GetInstance().CommandOf(wParam);
    switch (command.kind) {
    case HotkeyCommand::FocusMini:
        if (m_miniChat && ::IsWindowVisible(m_miniChat->GetHWND())) {
            FollowManager& follow = FollowManager::GetInstance();
            // In topmost mode, a dock window that is not already the front window is raised and
            // activated first, so the focus request lands in a panel whose chat window is in
            // front.
            if (setting.IsTopmostMode() && follow.dockWindow && follow.dockWindow != follow.frontWindow) {
                ::SetWindowPos(follow.dockWindow, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
                ::SetForegroundWindow(follow.dockWindow);
            }
            ::PostMessage(m_miniChat->GetHWND(), WM_FOCUS_SEARCH_BOX, 0, 0);
        }
        break;
    case HotkeyCommand::FocusSide:
        if (m_faqSort && ::IsWindowVisible(m_faqSort->GetHWND()) && GetForegroundWindow() != m_faqSort->GetHWND()) {
            ::SetForegroundWindow(m_faqSort->GetHWND());
        }
        break;
    case HotkeyCommand::ShowHideSide:
        // topmost is set on every press. Dock mode swaps the docked panels for the floating button
        // and then shows it as mode 2, whatever winMode holds. Any other mode hides the float and
        // the mini search and puts the side panel in standby.
        setting.topmost = true;
        if (m_faqSort) {
            if (setting.IsDockMode()) {
                HideFollowWnd();
                ShowFloatWnd();
                if (m_float) {
                    m_float->ShowFloat(2);
                }
            } else {
                if (m_float) {
                    m_float->HideFloat();
                }
                if (m_miniChat) {
                    m_miniChat->HideMiniSearch();
                }
                m_faqSort->SwitchToStandby();
            }
        }
        break;
    case HotkeyCommand::GlobalSearch:
        if (m_globalSearch) {
            const HWND search = m_globalSearch->GetHWND();
            ::PostMessage(search, WM_SHOW_GLOBAL_SEARCH, ::IsWindowVisible(search) ? 0 : 1, 1);
        }
        break;
    case HotkeyCommand::SendReply: {
        // Without a foreground window there is nowhere to send the reply, so nothing happens.
        const HWND front = GetForegroundWindow();
        if (!front) {
            break;
        }
        if (::GetClassName(front) == WindowClassNameOf(u"CFaqHotKeyWnd")) {
            // The reply-hotkey dialog records a key: the registration swallowed it, so it is passed on.
            ::PostMessage(front, WM_FAQ_HOTKEY_KEY, command.key, 0);
            break;
        }
        log.Info("(Main Wnd) POST MSG : WM_SEND_FAQ_HOTKEY [" + std::to_string(command.replyId) + "] (To Faq Wnd)");
        if (m_faqSort) {
            ::PostMessage(m_faqSort->GetHWND(), WM_SEND_FAQ_HOTKEY, static_cast<WPARAM>(command.replyId), 0);
        }
        break;
    }
    case HotkeyCommand::None:
        break;
    }
}

// --- Messages ---

LRESULT CMainWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // The registered messages are tested before the switch because their values are assigned at
    // run time and cannot be case labels. The != 0 tests stop message 0 from matching before
    // InstallTrayIcon has registered them.
    Logger& log = Logger::GetInstance();
    try {
        if (m_trayMessage != 0 && uMsg == m_trayMessage) {
            bHandled = TRUE;
            OnTrayIcon(static_cast<UINT>(wParam), static_cast<UINT>(lParam));
            return 0;
        }
        if (m_taskbarCreatedMessage != 0 && uMsg == m_taskbarCreatedMessage) {
            bHandled = TRUE;
            InstallTrayIcon();
            return 0;
        }
        switch (uMsg) {
        case WM_COMMAND:
            bHandled = TRUE;
            OnCommand(static_cast<UINT>(wParam));
            return 0;
        case WM_TIMER:
            bHandled = TRUE;
            OnTimer(static_cast<UINT_PTR>(wParam));
            return 0;
        case WM_HOTKEY:
            bHandled = TRUE;
            OnHotKey(wParam, lParam);
            return 0;
        case WM_KICK_OFF:
            bHandled = TRUE;
            log.Info("(Main Wnd) RECV MSG : WM_KICK_OFF");
            OnKickOff();
            return 0;
        case WM_SETTING_LOGOUT:
            bHandled = TRUE;
            log.Info("(Main Wnd) RECV MSG : WM_SETTING_LOGOUT");
            OnLogoutCommand();
            return 0;
        case WM_EXIT_APP:
            bHandled = TRUE;
            log.Info("(Main Wnd) RECV MSG : WM_EXIT_APP");
            ExitApp();
            return 0;
        default:
            break;
        }
    } catch (const std::exception& e) {
        log.LogMsgException(e.what(), uMsg, wParam, lParam, "CMainWnd::HandleCustomMessage");
        return 0;
    } catch (...) {
        log.LogMsgException(nullptr, uMsg, wParam, lParam, "CMainWnd::HandleCustomMessage");
        return 0;
    }
    // Anything not handled above goes to the base class.
    return CustomWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

// --- How the program ends ---

void CMainWnd::ExitApp() {
    // The first call to ExitApp or OnKickOff sets m_ending; any later call to either returns here.
    if (m_ending) {
        return;
    }
    m_ending = true;
    // Timers go first so that no tick runs during teardown, then the repair thread is joined.
    KillTimers();
    StopThumbnailRepair();
    // The five-minute report would never come: the sends since the last one go out now.
    ReportSendCountsAtSessionEnd();
    ::Sleep(100);
    // Hotkeys are unregistered before the windows close, so a key pressed now cannot post to a
    // closing panel. Each Sleep blocks the UI thread for 100 ms.
    HotkeyManager::GetInstance().UnregisterAll();
    HideFollowWnd();
    HideGlobalSearch();
    CloseAllProgramWindows();
    ::Sleep(100);
    // The panel pointers are dropped after CloseAllProgramWindows and before this window closes,
    // so no later handler can use a closed panel.
    ForgetPanels();
    Close(1);
}

void CMainWnd::OnKickOff() {
    // Shares m_ending with ExitApp. The system-modal message box below runs its own loop, and a
    // second kick-off or exit arriving there returns here.
    if (m_ending) {
        return;
    }
    m_ending = true;
    KillTimers();
    StopThumbnailRepair();
    // The service refuses this session: its send counts wait for the account's next login.
    ReportSendCountsAtSessionEnd();
    HideFollowWnd();
    HideGlobalSearch();
    // Unlike ExitApp, this also hides the float and a visible upgrade window, and unregisters
    // hotkeys only after the windows are closed.
    if (m_float) {
        m_float->HideFloat();
    }
    if (const HWND upgrade = FindWindow(WindowClassNameOf(u"CUpgradeWnd")); upgrade && ::IsWindowVisible(upgrade)) {
        ::ShowWindow(upgrade, SW_HIDE);
    }
    CloseAllProgramWindows();
    ::Sleep(100);
    HotkeyManager::GetInstance().UnregisterAll();
    ForgetPanels();
    GlobalData& data = GlobalData::GetInstance();
    // The HTTP status is reset and auto-login is turned off, and only the last-login config is
    // saved, so the restarted program stops at the login window.
    data.lastHttpStatus = 0;
    ConfigManager& config = ConfigManager::GetInstance();
    config.GetLastLogin().autologin = false;
    config.SaveLastLoginConfig();
    ShowMessageBox(m_hWnd, kMsgSessionLost, kProductCaption, MB_SYSTEMMODAL | MB_ICONERROR);
    // The restart is started only after the agent has dismissed the box; then this window closes.
    RestartProgram();
    Close(1);
}
