// The docked search box: docking under the chat window, the delayed search and the keys that
// steer the result popup. The bars and menus are in MiniChatDialogBars.cpp.
#include "kbwindow/MiniChatDialog.h"

#include "chatapp/ChatAppMessages.h"
#include "chatapp/FaqSender.h"
#include "chatapp/FollowManager.h"
#include "data/ConfigManager.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/SystemUtils.h"
#include "foundation/TextUtils.h"
#include "foundation/WindowMessages.h"
#include "kbwindow/FaqSortWnd.h"
#include "kbwindow/PanelMessages.h"
#include "kbwindow/SearchListWnd.h"
#include "platform/desktop/Desktop.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/VerticalLayoutUI.h"
#include "platform/win/SystemInfo.h"
#include "platform/win/VirtualKeys.h"
#include "platform/win/Window.h"

#include <exception>

namespace {

// Pause after the last keystroke before a search runs. Each text change restarts kTimerSearch with
// this delay, so a burst of typing gives a single search 500 ms after the final key.
constexpr UINT kSearchPauseMs = 500;

// Reads the shared system settings on every call, so values saved elsewhere (showphrase,
// SorbBottom, showphraseline, winMode) take effect at the next use.
SystemSetting& Setting() {
    return ConfigManager::GetInstance().GetSystemSetting();
}

} // namespace

CMiniChatDialog::CMiniChatDialog() = default;

// The sender's handle is cleared only while it still names this window, so a box registered later
// is left in place.
CMiniChatDialog::~CMiniChatDialog() {
    FaqSender& sender = FaqSender::GetInstance();
    if (sender.searchBoxWindow.load() == m_hWnd) {
        sender.searchBoxWindow = nullptr;
    }
}

// Turns physical pixels back into the 100% scale that the layout constants use. Example: with
// dpiScale 150, 300 pixels gives 300*100/150 = 200. With adaptDpi off, or a scale of 0 or less,
// the value passes through unchanged.
int CMiniChatDialog::ScaledBack(int pixels) const {
    const GlobalData& data = GlobalData::GetInstance();
    return data.adaptDpi && data.dpiScale > 0 ? pixels * 100 / data.dpiScale : pixels;
}

// If the popup already exists, its window handle is passed on now. Otherwise the popup picks it up
// when InitWindow creates it.
void CMiniChatDialog::SetFaqSortWnd(CFaqSortWnd* faqSort) {
    m_faqSort = faqSort;
    if (Popup()) {
        Popup()->SetFaqSortWindow(faqSort ? faqSort->GetHWND() : nullptr);
    }
}

void CMiniChatDialog::SetDialogOpener(std::function<void(const FaqDialogRequest&)> open) {
    m_openDialog = std::move(open);
}

HWND CMiniChatDialog::GetPopupHWND() const {
    return Popup() ? Popup()->GetHWND() : nullptr;
}

// Any exception here is logged and swallowed. Controls the skin does not provide stay null, and
// every later use checks them.
void CMiniChatDialog::InitWindow() {
    try {
        CustomWindowImplBase::InitWindow();
        // A tool window without a taskbar button, shown only by the follow check.
        SetWindowLong(m_hWnd, GWL_STYLE,
                      GetWindowLong(m_hWnd, GWL_STYLE) & ~(WS_VISIBLE | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
        // WS_EX_TOOLWINDOW without WS_EX_APPWINDOW keeps the box off the taskbar.
        SetWindowLong(m_hWnd, GWL_EXSTYLE, (GetWindowLong(m_hWnd, GWL_EXSTYLE) | WS_EX_TOOLWINDOW) & ~WS_EX_APPWINDOW);
        FaqSender::GetInstance().searchBoxWindow = m_hWnd;
        // FaqSender can zero m_boxWidth through this callback. The next ShowMiniSearch then sees a
        // changed width and rebuilds the bars. The lambda captures this, which is why OnDestroy
        // clears it.
        FaqSender::GetInstance().resetPhraseBarWidth = [this] { m_boxWidth = 0; };

        m_edit = m_pm.FindControl<CEditUI>(u"search_edit");
        m_quickButton = m_pm.FindControl<CButtonUI>(u"hot_question_btn");
        m_documentButton = m_pm.FindControl<CButtonUI>(u"document_btn");
        m_phraseBar = m_pm.FindControl<CVerticalLayoutUI>(u"phrase_layout");
        m_searchRow = m_pm.FindControl(u"search_layout");
        m_historyBar = m_pm.FindControl<CVerticalLayoutUI>(u"search_history_layout");
        m_shadow = m_pm.FindControl(u"shadow_control");
        m_showPhraseButton = m_pm.FindControl(u"show_phrase_btn");
        if (m_edit) {
            m_edit->SetSelAllOnFocus(true);
            // Each text change clears the popup's result count and re-arms the search timer.
            // SetTimer with the same id replaces the pending timer, which turns fast typing into a
            // single delayed search.
            m_edit->OnNotify += [this](TNotifyUI& msg) {
                if (msg.sType == DUI_MSGTYPE_TEXTCHANGED) {
                    if (Popup()) {
                        Popup()->ClearResultCount();
                    }
                    ::SetTimer(m_hWnd, kTimerSearch, kSearchPauseMs);
                }
                return true;
            };
        }

        // The popup never takes the keyboard: it is a window that does not accept the focus.
        auto* popup = WindowImplBase::New<CSearchListWnd>();
        popup->SetSearchBox(m_hWnd);
        popup->SetFaqSortWindow(m_faqSort ? m_faqSort->GetHWND() : nullptr);
        // The popup calls back here whenever it needs to be placed against the box.
        popup->SetPlacer([this] { ShowResultPopup(); });
        // A dialog request goes first to the opener given by SetDialogOpener, then to the
        // knowledge-base window's openDialog service, and is only logged when neither exists.
        popup->SetDialogOpener([this](const FaqDialogRequest& request) {
            if (m_openDialog) {
                m_openDialog(request);
            } else if (m_faqSort && m_faqSort->Services().openDialog) {
                m_faqSort->Services().openDialog(request);
            } else {
                Logger::GetInstance().Info("(Mini Wnd) no dialog for message " + std::to_string(request.message));
            }
        });
        if (popup->Create(m_hWnd, kTitleSearchList, WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                          WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE)) {
            // m_popup is kept only when creation succeeded. Popup() additionally checks that
            // m_popupHwnd is still a live window.
            m_popup = popup;
            m_popupHwnd = popup->GetHWND();
            popup->CenterWindow();
            ::ShowWindow(m_popupHwnd, SW_HIDE);
        } else {
            Logger::GetInstance().Error("the search result popup cannot be created");
        }

        UpdatePanelButtons();
        const SystemSetting& setting = Setting();
        // Both bars start one row high.
        for (CControlUI* bar : {static_cast<CControlUI*>(m_historyBar), static_cast<CControlUI*>(m_phraseBar)}) {
            if (bar) {
                bar->SetFixedHeight(kBarRowHeight);
            }
        }
        // showphraseline is a row count, and 0 means automatic. Example: 2 gives 2*28 = 56.
        // Automatic mode starts at one row until ShowMiniSearch counts the rows.
        m_phraseHeight = setting.showphraseline > 0 ? setting.showphraseline * kBarRowHeight : kBarRowHeight;
        if (setting.showphrase) {
            SetPhraseBarHeight(m_phraseHeight);
        }
        if (m_phraseBar) {
            m_phraseBar->SetVisible(setting.showphrase);
        }
        if (m_historyBar) {
            m_historyBar->SetVisible(false);
        }
        // The show-phrase button takes the opposite visibility to the phrase bar.
        if (m_showPhraseButton) {
            m_showPhraseButton->SetVisible(!setting.showphrase);
        }
        // m_boxWidth is still 0 at this point, so the bars are built without wrapping until
        // ShowMiniSearch sets a width.
        RebuildPhraseBar();
        RebuildHistoryBar();
    } catch (const std::exception& e) {
        Logger::GetInstance().LogMsgException(e.what(), 0, 0, 0, "CMiniChatDialog::InitWindow");
    } catch (...) {
        Logger::GetInstance().LogMsgException(nullptr, 0, 0, 0, "CMiniChatDialog::InitWindow");
    }
}

// Setting bHandled stops the default close, so the box itself is not destroyed here. WM_EXIT_APP
// is posted only when a main window is known.
LRESULT CMiniChatDialog::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    // Closing the search box asks the program to end; the main window decides.
    bHandled = TRUE;
    if (const HWND main = GlobalData::GetInstance().systemConf.mainWnd) {
        ::PostMessage(main, WM_EXIT_APP, 0, 0);
    }
    return 0;
}

// The timer is killed so no search can fire against a destroyed window.
LRESULT CMiniChatDialog::OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    ::KillTimer(m_hWnd, kTimerSearch);
    // The popup is the toolkit's object: once its window is gone (closed with the program's other
    // windows), the object is too.
    if (m_popupHwnd && ::IsWindow(m_popupHwnd)) {
        ::DestroyWindow(m_popupHwnd);
    }
    // After this, Popup() returns null for any late caller.
    m_popup = nullptr;
    m_popupHwnd = nullptr;
    FaqSender& sender = FaqSender::GetInstance();
    // resetPhraseBarWidth captures this dialog, so it is cleared together with the handle.
    if (sender.searchBoxWindow.load() == m_hWnd) {
        sender.searchBoxWindow = nullptr;
        sender.resetPhraseBarWidth = nullptr;
    }
    return CustomWindowImplBase::OnDestroy(uMsg, wParam, lParam, bHandled);
}

// --- Searching ---

void CMiniChatDialog::OnSearchTimer() {
    ::KillTimer(m_hWnd, kTimerSearch);
    // m_lastSearch is updated even when there is no popup.
    m_lastSearch = LineBreaksToSpaces(m_edit ? m_edit->GetText() : std::u16string());
    if (!Popup()) {
        return;
    }
    // An empty box hides the results instead of searching for nothing.
    if (m_lastSearch.empty()) {
        Popup()->Hide();
        return;
    }
    RECT box{};
    ::GetWindowRect(m_hWnd, &box);
    // The popup receives the box width at 100% scale.
    Popup()->SetBoxWidth(ScaledBack(box.right - box.left));
    Popup()->Search(m_lastSearch);
}

// The popup matches the box's width and is kPopupHeight tall (DPI-scaled when adaptDpi is on). It
// is inserted just after the box in z-order and shown without activation.
void CMiniChatDialog::ShowResultPopup() {
    if (!Popup()) {
        return;
    }
    const GlobalData& data = GlobalData::GetInstance();
    RECT box{};
    ::GetWindowRect(m_hWnd, &box);
    const int height = data.adaptDpi ? data.ScaleToDpi(kPopupHeight) : kPopupHeight;
    const int width = box.right - box.left;
    const RECT work = GetPrimaryWorkArea();
    int y = box.bottom;
    // Example: box bottom 1000, height 150, work-area bottom 1040. Since 1150 > 1040, the popup
    // goes above at box.top - 150. Padding leaves out the border on the side touching the box.
    if (box.bottom + height > work.bottom) {
        // Above the box: its open side faces down.
        y = box.top - height;
        Popup()->SetFramePadding(RECT{1, 1, 1, 0});
    } else {
        Popup()->SetFramePadding(RECT{1, 0, 1, 1});
    }
    ::SetWindowPos(Popup()->GetHWND(), m_hWnd, box.left, y, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

// --- Keys ---

bool CMiniChatDialog::OnNavigationKey(WPARAM key) {
    // Without the popup the keys belong to the edit (the cursor keys move in the text).
    if (!Popup() || !::IsWindowVisible(Popup()->GetHWND())) {
        return false;
    }
    // Handled keys return true. All of them except Enter then post WM_FOCUS_SEARCH_BOX, so the
    // edit keeps the keyboard after the popup changes its selection. Unhandled keys return false
    // and reach the edit.
    switch (key) {
    case VK_TAB:
        Popup()->NextTab();
        break;
    case VK_ESCAPE:
        Popup()->Hide();
        break;
    case VK_RETURN:
        // No refocus after a send: the sender is bringing the chat app to the front, and taking
        // the focus back to the box would make it stop.
        m_lastSearch = LineBreaksToSpaces(m_edit ? m_edit->GetText() : std::u16string());
        // The text is re-read so m_lastSearch matches what is sent, even if Enter comes during the
        // pause before the timer fires.
        Popup()->SendSelected();
        return true;
    // Page Up and Page Down move five items at a time.
    case VK_PRIOR:
        Popup()->SelectPrev(5);
        break;
    case VK_UP:
        Popup()->SelectPrev(1);
        break;
    case VK_NEXT:
        Popup()->SelectNext(5);
        break;
    case VK_DOWN:
        Popup()->SelectNext(1);
        break;
    case VK_HOME:
        Popup()->SelectFirst();
        break;
    case VK_END:
        Popup()->SelectLast();
        break;
    case VK_LEFT:
    case VK_RIGHT:
        // Tiles only: in the lists these keys move the cursor in the edit.
        if (Popup()->GetCurrentTab() != CSearchListWnd::kTabEmoticons) {
            return false;
        }
        if (key == VK_LEFT) {
            Popup()->SelectLeft();
        } else {
            Popup()->SelectRight();
        }
        break;
    default:
        return false;
    }
    ::PostMessage(m_hWnd, WM_FOCUS_SEARCH_BOX, 0, 0);
    return true;
}

// Key-downs are offered to the popup first. Only keys that OnNavigationKey refuses go on to the
// base handler and the edit.
LRESULT CMiniChatDialog::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (uMsg == WM_KEYDOWN && OnNavigationKey(wParam)) {
        bHandled = TRUE;
        return 0;
    }
    return CustomWindowImplBase::MessageHandler(uMsg, wParam, lParam, bHandled);
}

// Does nothing while the search row is hidden. The box is brought forward only when neither the
// recorded last foreground window nor the current foreground window is the box. Focus is set only
// if the edit lacks it, so repeated posts cost little.
void CMiniChatDialog::FocusSearchEdit() {
    if (!m_searchRow || !m_searchRow->IsVisible() || !m_edit) {
        return;
    }
    if (GlobalData::GetInstance().lastForegroundWindow != m_hWnd && GetForegroundWindow() != m_hWnd) {
        ::SetForegroundWindow(m_hWnd);
    }
    if (m_pm.GetFocus() != m_edit) {
        m_edit->SetFocus();
    }
}

// --- Docking ---

void CMiniChatDialog::ShowMiniSearch(HWND hwnd, HWND topHwnd, bool isWeWork) {
    // With both the search row and the phrase bar switched off there is nothing to dock, so the
    // box hides instead.
    const SystemSetting& setting = Setting();
    if (!setting.SorbBottom && !setting.showphrase) {
        HideMiniSearch();
        return;
    }
    Logger::GetInstance().Info("show...mini search (follow)");
    if (m_shadow) {
        m_shadow->SetVisible(isWeWork);
    }
    RECT chat{};
    ::GetWindowRect(topHwnd ? topHwnd : hwnd, &chat);
    const GlobalData& data = GlobalData::GetInstance();
    // miniOffset per app: [0] is the gap below the chat window, [1] the left inset, [2] the right
    // extension, each DPI-scaled. With no entry or no app, all three are 0.
    const FollowEntry* entry = FollowManager::GetInstance().currentEntry;
    auto scaled = [&data](int value) { return data.adaptDpi ? data.ScaleToDpi(value) : value; };
    int gap = 0;
    int leftInset = 0;
    int rightExtension = 0;
    if (entry && entry->app) {
        gap = scaled(entry->app->miniOffset[0]);
        leftInset = scaled(entry->app->miniOffset[1]);
        rightExtension = scaled(entry->app->miniOffset[2]);
    }
    // Example: chat 800 wide, inset 10, extension 20 gives 800+2+20-10 = 812. Together with x =
    // left+inset-1, the +2 overhangs the chat window by one pixel on each side.
    const int width = chat.right - chat.left + 2 + rightExtension - leftInset;
    const int width100 = ScaledBack(width);
    // Word wrapping in the bars depends on m_boxWidth, so they are rebuilt only when the
    // 100%-scale width changes, and only while phrases are shown.
    if (width100 != m_boxWidth) {
        m_boxWidth = width100;
        if (setting.showphrase) {
            RebuildPhraseBar();
            RebuildHistoryBar();
        }
    }
    if (m_phraseBar) {
        m_phraseBar->SetVisible(setting.showphrase);
    }
    if (m_searchRow) {
        m_searchRow->SetVisible(setting.SorbBottom);
    }
    // Each dock hides the history bar. SwapBars brings it back while the edit has focus.
    if (m_historyBar) {
        m_historyBar->SetVisible(false);
    }
    // The height is summed at 100% scale and scaled once: 2 for the border, plus the phrase bar,
    // the shadow and the search row. Example: automatic mode with 5 rows is capped at 84, and
    // 84+2+36 = 122 before scaling.
    int height = 2;
    if (setting.showphrase) {
        if (setting.showphraseline == 0) {
            m_phraseHeight = m_phraseRows > 3 ? 3 * kBarRowHeight : std::max(1, m_phraseRows) * kBarRowHeight;
            SetPhraseBarHeight(m_phraseHeight);
        } else {
            m_phraseHeight = setting.showphraseline * kBarRowHeight;
        }
        height = m_phraseHeight + 2;
    }
    if (isWeWork && m_shadow) {
        // The shadow's stored height is scaled back before adding, because the whole sum is scaled
        // again below.
        height += ScaledBack(m_shadow->GetFixedHeight());
    }
    if (setting.SorbBottom) {
        height += kSearchRowHeight;
    }
    height = scaled(height);
    const int x = chat.left + leftInset - 1;
    const int y = chat.bottom + gap;
    RECT current{};
    ::GetWindowRect(m_hWnd, &current);
    // The box counts as in place only when it is visible and its position and size all match.
    const bool inPlace = ::IsWindowVisible(m_hWnd) && current.left == x && current.top == y &&
                         current.right - current.left == width && current.bottom - current.top == height;
    if (inPlace) {
        // Already there: a re-dock during a send must not restack the box over the chat app the
        // sender is bringing to the front.
    } else if (IsOwnProcessWindow(data.lastForegroundWindow)) {
        ::SetWindowPos(m_hWnd, HWND_TOP, x, y, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    } else {
        // When another process owns the foreground, the move and the topmost raise are done in two
        // calls. If either fails, one combined call follows, using HWND_TOP when the box is
        // already topmost and HWND_TOPMOST otherwise.
        const bool moved = ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        const bool raised =
            ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, width, height, SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        if (!moved || !raised) {
            const bool topmost = (::GetWindowLong(m_hWnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
            ::SetWindowPos(m_hWnd, topmost ? HWND_TOP : HWND_TOPMOST, x, y, width, height,
                           SWP_NOACTIVATE | SWP_SHOWWINDOW);
        }
        // The topmost flag is then dropped unless the chat window is itself topmost, so the box
        // stays topmost only alongside a topmost chat.
        const HWND chatWindow = topHwnd ? topHwnd : hwnd;
        if (!(::GetWindowLong(chatWindow, GWL_EXSTYLE) & WS_EX_TOPMOST)) {
            ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
    }
    const bool popupShown = Popup() && ::IsWindowVisible(Popup()->GetHWND());
    // On a switch to another chat, the popup is hidden and the function returns before the popup
    // can be repositioned.
    if (m_lastChat && m_lastChat != hwnd) {
        // Another chat: what was found for the last one is no longer wanted.
        if (Popup()) {
            Popup()->Hide();
        }
        m_lastChat = hwnd;
        return;
    }
    m_lastChat = hwnd;
    // A popup that was showing follows the box to its new place, or is hidden if the edit is now
    // empty.
    if (popupShown) {
        if (m_edit && !m_edit->GetText().empty()) {
            ShowResultPopup();
        } else {
            Popup()->Hide();
        }
    }
}

// Hides without moving, resizing or activating. The popup is hidden even when the box was already
// hidden.
void CMiniChatDialog::HideMiniSearch() {
    if (::IsWindowVisible(m_hWnd)) {
        Logger::GetInstance().Info("hide...mini search (follow)");
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
    }
    if (Popup()) {
        Popup()->Hide();
    }
}

// With the focus outside the box and popup, the phrase bar returns in place of the history bar.
// Inside, with the search row on and the edit focused, the history bar replaces it. The
// IsOwnVisible checks skip toggling when the swap is already done.
void CMiniChatDialog::SwapBars(HWND foreground) {
    const SystemSetting& setting = Setting();
    if (!m_phraseBar || !m_historyBar) {
        return;
    }
    const bool inBox = foreground == m_hWnd || foreground == GetPopupHWND();
    if (!inBox) {
        if (!m_phraseBar->IsOwnVisible()) {
            m_historyBar->SetVisible(false);
            m_phraseBar->SetVisible(setting.showphrase);
        }
        return;
    }
    if (setting.SorbBottom && m_edit && m_pm.GetFocus() == m_edit && !m_historyBar->IsOwnVisible()) {
        m_historyBar->SetVisible(setting.showphrase);
        m_phraseBar->SetVisible(false);
    }
}

// Docks only in winMode 1 with a current follow entry, passing the entry's windows and its app's
// isWeWork flag.
void CMiniChatDialog::Redock() {
    FollowManager& follow = FollowManager::GetInstance();
    if (Setting().winMode != 1 || !follow.currentEntry) {
        return;
    }
    const FollowEntry& entry = *follow.currentEntry;
    ShowMiniSearch(entry.hwnd, entry.topHwnd, entry.app && entry.app->isWeWork);
}

// --- Messages ---

LRESULT CMiniChatDialog::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    Logger& log = Logger::GetInstance();
    try {
        switch (uMsg) {
        case WM_FOCUS_SEARCH_BOX:
            bHandled = TRUE;
            FocusSearchEdit();
            return 0;
        case WM_SEARCH_RESULT_HIDDEN:
            bHandled = TRUE;
            log.Info("(Mini Wnd) RECV MSG : WM_SEARCH_RESULT_HIDDEN");
            // When the popup reports that it was hidden, the edit, m_lastSearch and the pending
            // timer are all cleared, so a queued search cannot reopen the results.
            if (m_edit && !m_edit->GetText().empty()) {
                m_edit->SetText(u"");
                m_lastSearch.clear();
                ::KillTimer(m_hWnd, kTimerSearch);
            }
            return 0;
        // The history bar is hidden before the rebuild. Redock then recomputes the height from the
        // new m_phraseRows.
        case WM_REBUILD_PHRASE_BAR:
            bHandled = TRUE;
            log.Info("(Mini Wnd) RECV MSG : WM_REBUILD_PHRASE_BAR");
            if (m_historyBar) {
                m_historyBar->SetVisible(false);
            }
            RebuildPhraseBar();
            RebuildHistoryBar();
            Redock();
            return 0;
        // ShowMiniSearch sets the bar height itself only in automatic mode. Here m_phraseHeight is
        // also applied for the fixed-row setting, and the knowledge-base window is told to re-dock
        // too.
        case WM_REDOCK: {
            bHandled = TRUE;
            log.Info("(Mini Wnd) RECV MSG : WM_REDOCK");
            FollowManager& follow = FollowManager::GetInstance();
            if (Setting().winMode == 1 && follow.currentEntry) {
                Redock();
                SetPhraseBarHeight(m_phraseHeight);
                if (m_faqSort) {
                    ::PostMessage(m_faqSort->GetHWND(), WM_REDOCK, 0, 0);
                }
            }
            if (m_showPhraseButton) {
                m_showPhraseButton->SetVisible(!Setting().showphrase);
            }
            return 0;
        }
        case WM_COMMAND:
            // 2025–4024 is kCmdShortCutManager through kCmdDocumentLast in MiniChatDialogBars.cpp,
            // the ids of the two panel menus. Other commands go to the base handler.
            if (wParam >= 2025 && wParam <= 4024) {
                bHandled = TRUE;
                OnCommand(static_cast<UINT>(wParam));
                return 0;
            }
            break;
        case WM_TIMER:
            if (wParam == kTimerSearch) {
                bHandled = TRUE;
                // The inner try logs a failed search with the timer's context, and the message
                // still counts as handled.
                try {
                    OnSearchTimer();
                } catch (const std::exception& e) {
                    log.LogMsgException(e.what(), uMsg, wParam, lParam, "CMiniChatDialog::OnTimer");
                } catch (...) {
                    log.LogMsgException(nullptr, uMsg, wParam, lParam, "CMiniChatDialog::OnTimer");
                }
                return 0;
            }
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        log.LogMsgException(e.what(), uMsg, wParam, lParam, "CMiniChatDialog::HandleCustomMessage");
    } catch (...) {
        log.LogMsgException(nullptr, uMsg, wParam, lParam, "CMiniChatDialog::HandleCustomMessage");
    }
    // Every message not returned above reaches the base handler, including one whose case threw.
    return CustomWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}
