#pragma once

#include "chatapp/FollowCheck.h"
#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"
#include "platform/win/TrayIcon.h"

#include <stop_token>
#include <thread>

class CFaqSortWnd;
class CFloatWnd;
class CGlobalSearchWnd;
class CMiniChatDialog;

// The hidden main window of the logged-in program: the tray icon and its menu, the program's
// periodic timers (follow check, periodic sync, statistics, image download, log upload, thumbnail
// repair), the global hotkeys, and the exit, logout and session-end sequences. It holds the four
// panels (search box, knowledge-base window, floating button, global search window), which the
// program start makes and destroys; it only uses them. Visible for 100 ms after it is made, then
// never again. Destroying it ends the message loop. UI thread only.
class CMainWnd : public CustomWindowImplBase {
public:
    // Timers, in the order CreateTimers sets them: 30, 20, 10, 50, 40, 130, 150, 60.
    static constexpr UINT_PTR kTimerFollowCheck = 10;
    static constexpr UINT_PTR kTimerHideMain = 20;
    static constexpr UINT_PTR kTimerCleanFollow = 30;
    static constexpr UINT_PTR kTimerSendStat = 40;
    static constexpr UINT_PTR kTimerSyncKnowledge = 50;
    static constexpr UINT_PTR kTimerDownloadImage = 60;
    static constexpr UINT_PTR kTimerFixThumbnail = 130;
    static constexpr UINT_PTR kTimerUploadLog = 150;
    static constexpr UINT kTrayIconId = 109;

    CMainWnd();
    ~CMainWnd() override;

    // The main window of the process: null until it is made and after it is gone.
    static CMainWnd* GetInstance();
    // An exit or a session end has begun: what would start work for the session starts none.
    bool IsEnding() const { return m_ending; }

    std::u16string GetWindowClassName() const override { return std::u16string(kClassMainWnd); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CMainWnd"); }
    void InitWindow() override;
    void OnFinalMessage(HWND hWnd) override;
    LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    // --- The panels (not owned) ---
    void SetMiniChat(CMiniChatDialog* miniChat);
    void SetFaqSortWnd(CFaqSortWnd* faqSort);
    void SetFloatWnd(CFloatWnd* floatWnd) { m_float = floatWnd; }
    void SetGlobalSearch(CGlobalSearchWnd* globalSearch) { m_globalSearch = globalSearch; }
    CMiniChatDialog* GetMiniChat() const { return m_miniChat; }
    CFaqSortWnd* GetFaqSortWnd() const { return m_faqSort; }
    CFloatWnd* GetFloatWnd() const { return m_float; }
    CGlobalSearchWnd* GetGlobalSearch() const { return m_globalSearch; }

    // Both docked panels hidden.
    void HideFollowWnd();
    // true: both panels dock at the current follow entry; false: both hide.
    void ShowFollowWnd(bool show);
    // The floating button (made when there is none) in the current window mode; float mode on.
    void ShowFloatWnd();
    void OnFollowCheck();

    // --- Timers, tray, commands, hotkeys ---
    void CreateTimers();
    // Every timer but 20 (the hide of the main window), in the order 30, 10, 50, 40, 130, 60, 150.
    void KillTimers();
    void InstallTrayIcon();
    bool TrayIconInstalled() const { return m_trayInstalled; }
    void OnTrayIcon(UINT id, UINT mouseMessage);
    void OnCommand(UINT id);
    void OnHotKey(WPARAM wParam, LPARAM lParam);
    void OnTimer(UINT_PTR id);
    // The tray's display-mode command: follow and standby by turns.
    void SwitchDisplayMode();

    // --- How the program ends ---
    // WM_EXIT_APP and the tray's "退出": timers, hotkeys, windows, then the main window itself.
    void ExitApp();
    // WM_KICK_OFF: the service ended the session; the agent is told why and the program restarts.
    void OnKickOff();

    // The thumbnail repair started by timer 130 still runs (tests).
    bool ThumbnailRepairRunning() const;

private:
    void StartThumbnailRepair();
    void StopThumbnailRepair();
    void RemoveTrayIcon();
    void ForgetPanels();
    void HideGlobalSearch();

    FollowCheck m_followCheck;
    NOTIFYICONDATA m_tray;
    bool m_trayInstalled = false;
    bool m_trayRemoved = false;
    UINT m_trayMessage = 0;
    UINT m_taskbarCreatedMessage = 0;

    CMiniChatDialog* m_miniChat = nullptr;
    CFaqSortWnd* m_faqSort = nullptr;
    CFloatWnd* m_float = nullptr;
    CGlobalSearchWnd* m_globalSearch = nullptr;

    std::jthread m_thumbnailThread;
    // An exit or a session end is under way: the message box of the session end runs a loop in
    // which a second request could arrive; the program ends once.
    bool m_ending = false;
};

// The four statistics uploads of timer 40: each drains one counter map of the reply sender and,
// when it held counts, queues one report ("ids": id "_" count, joined by ",") for the HTTP task
// thread. Nothing while the agent is not logged in.
void UploadFaqClickStat();
void UploadCloudClickStat();
void UploadImClickStat();
void UploadEmoticonClickStat();
