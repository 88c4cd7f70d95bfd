/*
 * Shows a modal progress window while a background thread syncs the FAQ data, then applies the
 * result once the thread reports back. InitWindow starts the worker, which first waits at the
 * SyncGate so only one sync writes at a time, then runs the sync with a copy of the request. The
 * worker's progress and finish messages reach HandleCustomMessage, which updates the label and
 * progress bar and calls OnSyncFinished on the first finish. The result, 1 on success and 0
 * otherwise, is stored in m_result and copied to the caller's slot, which RunSyncWindow points at
 * its own outcome. m_finished tells a normal end from a close while the worker still runs; that
 * close stops and joins the worker and records 0.
 */
#include "shell/SyncFaqInfoWnd.h"

#include "chatapp/FloatWnd.h"
#include "data/ConfigManager.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/WindowMessages.h"
#include "kbwindow/EmoticonPanel.h"
#include "kbwindow/FaqSortWnd.h"
#include "kbwindow/TagUIContainer.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/ProgressUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/MessageData.h"
#include "platform/win/Window.h"
#include "service/SyncGate.h"
#include "service/TaskManager.h"
#include "shell/MainWnd.h"

#include <sstream>

namespace {

// std::thread::id offers only a stream output operator, so its text goes through a string stream.
std::string ThreadIdText(const std::thread::id& id) {
    std::ostringstream text;
    text << id;
    return text.str();
}

} // namespace

// The worker is stopped and joined before the window object goes away.
CSyncFaqInfoWnd::~CSyncFaqInfoWnd() {
    StopWorker();
}

void CSyncFaqInfoWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    m_progress = m_pm.FindControl<CProgressUI>(u"progress");
    m_status = m_pm.FindControl<CLabelUI>(u"lblLoading");
    // The request is built on the window's thread and captured by value, so the worker uses its
    // own copy.
    const FaqSyncRequest request = FaqSyncRequest::FromApplication(m_hWnd);
    m_worker = std::jthread([request](std::stop_token stop) {
        // Another sync still writing the database is waited for; a stop ends the wait.
        if (std::optional<SyncGate::Pass> pass = SyncGate::GetInstance().Enter(stop)) {
            FaqSyncWorker::Run(request, stop);
        }
    });
    Logger::GetInstance().Info("Line " + std::to_string(__LINE__) + " new thread " + ThreadIdText(m_worker.get_id()) +
                               " (sync faq)");
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// request_stop ends the gate wait or the run early, and join waits for the thread to return; a
// second call does nothing once the thread is no longer joinable.
void CSyncFaqInfoWnd::StopWorker() {
    if (m_worker.joinable()) {
        m_worker.request_stop();
        m_worker.join();
    }
}

LRESULT CSyncFaqInfoWnd::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    if (!m_finished) {
        // Not the worker's end: the program is ending. The run is stopped and its result dropped.
        Logger::GetInstance().Info("(Sync Wnd) closed while the sync runs: sync stopped");
        StopWorker();
        // A stopped run counts as a failure.
        SetResult(0);
    }
    // Leaving bHandled FALSE lets the default close handling go on.
    bHandled = FALSE;
    return 0;
}

LRESULT CSyncFaqInfoWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    Logger& log = Logger::GetInstance();
    try {
        switch (uMsg) {
        case WM_SYNC_PROGRESS:
            bHandled = TRUE;
            // The progress arrives as owned message data; a message without a value changes
            // nothing.
            if (std::optional<SyncProgress> progress = TakeMessageValue<SyncProgress>()) {
                ApplyProgress(*progress);
            }
            return 0;
        case WM_THREADFINISH:
        case WM_THREADFINISH_NG: {
            bHandled = TRUE;
            // Only the first finish message is applied; any later one is ignored.
            if (m_finished) {
                return 0;
            }
            const bool success = uMsg == WM_THREADFINISH;
            SetResult(success ? 1 : 0);
            log.Info(success ? "(Sync Wnd) RECV MSG : WM_THREADFINISH" : "(Sync Wnd) RECV MSG : WM_THREADFINISH_NG");
            if (std::optional<FaqSyncOutcome> outcome = TakeMessageValue<FaqSyncOutcome>()) {
                ApplyFaqSyncOutcome(*outcome);
            }
            OnSyncFinished(success);
            return 0;
        }
        default:
            break;
        }
    } catch (const std::exception& e) {
        log.LogMsgException(e.what(), uMsg, wParam, lParam, "CSyncFaqInfoWnd::HandleCustomMessage");
        return 0;
    } catch (...) {
        log.LogMsgException(nullptr, uMsg, wParam, lParam, "CSyncFaqInfoWnd::HandleCustomMessage");
        return 0;
    }
    return CustomWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

// The result always goes to m_result, and to the caller's slot only when one was given.
void CSyncFaqInfoWnd::SetResult(int result) {
    m_result = result;
    if (m_resultSlot) {
        *m_resultSlot = result;
    }
}

void CSyncFaqInfoWnd::ApplyProgress(const SyncProgress& progress) {
    if (progress.label && m_status) {
        m_status->SetText(*progress.label);
    }
    if (m_progress) {
        // Negative values mean no change: maximum -1 with value 40 only moves the bar.
        if (progress.maximum >= 0) {
            m_progress->SetMaxValue(progress.maximum);
        }
        if (progress.value >= 0) {
            m_progress->SetValue(progress.value);
        }
    }
}

std::u16string CSyncFaqInfoWnd::StatusText() const {
    return m_status ? m_status->GetText() : std::u16string();
}

int CSyncFaqInfoWnd::ProgressValue() const {
    return m_progress ? m_progress->GetValue() : 0;
}

int CSyncFaqInfoWnd::ProgressMaximum() const {
    return m_progress ? m_progress->GetMaxValue() : 0;
}

// Caches are reloaded only on success, while search history is reloaded whenever the first-sync
// flag is set, success or not; the window then closes with code 1 either way.
void CSyncFaqInfoWnd::OnSyncFinished(bool success) {
    GlobalData& data = GlobalData::GetInstance();
    Logger& log = Logger::GetInstance();
    m_finished = true;
    if (success) {
        data.UpdateSyncTime();
        ConfigManager::GetInstance().SaveAll();
        data.ReloadFaqCache();
        data.ReloadEmoticonCache();
        data.ReloadDocumentCache();
    }
    if (data.firstSyncRunning) {
        data.ReloadSearchHistory();
    }
    CMainWnd* mainWnd = CMainWnd::GetInstance();
    if (mainWnd) {
        TaskManager::GetInstance().StartDownloadImageThread(Utf8ToUtf16(data.loginUser.loginInfo.contactQRCodeUrl));
    }
    if (m_worker.joinable()) {
        const std::string id = ThreadIdText(m_worker.get_id());
        // The finishing message was the worker's last act: the join is short.
        m_worker.join();
        log.Info("Line " + std::to_string(__LINE__) + " , close thread " + id + " (sync faq)");
    }
    if (CFaqSortWnd* faqSort = mainWnd ? mainWnd->GetFaqSortWnd() : nullptr) {
        faqSort->SyncFaqInfoReceiveProc();
        const SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
        // Heights are indexed by scope minus one, so scope 1 gets tagHeightPub.
        const int heights[3] = {setting.tagHeightPub, setting.tagHeightPri, setting.tagHeightGrp};
        for (int scope = 1; scope <= 3; ++scope) {
            if (CTagUIContainer* bar = faqSort->GetTagBar(scope)) {
                bar->SetFixedHeight(heights[scope - 1]);
            }
        }
        if (EmoticonPanel* emoticons = faqSort->Emoticons()) {
            emoticons->ApplyStoredBarHeights();
        }
        // A shown float window takes precedence; otherwise winMode 2 puts the FAQ sort window on
        // standby and winMode 1 refreshes its follow buttons.
        if (setting.showFloat) {
            if (CFloatWnd* floatWnd = mainWnd->GetFloatWnd()) {
                floatWnd->ShowFloat(setting.winMode);
            }
        } else if (setting.winMode == 2) {
            faqSort->SwitchToStandby();
        } else if (setting.winMode == 1) {
            faqSort->UpdateFollowButtons();
        }
        if (CControlUI* departments = faqSort->GetPaintManager().FindControl(u"switch_group_faq_btn")) {
            // The group-switch button is shown only when the user has more than one group.
            departments->SetVisible(data.loginUser.groupList.size() > 1);
        }
    }
    Close(1);
}

// When a sync window is already open it is brought to the front and a default outcome is returned
// without a new sync; otherwise the window runs modally and fills outcome.result through the slot
// it was given.
SyncWindowOutcome RunSyncWindow(HWND owner) {
    SyncWindowOutcome outcome;
    if (const HWND open = FindWindow(WindowClassNameOf(u"CSyncFaqInfoWnd"))) {
        SetForegroundWindow(open);
        return outcome;
    }
    auto* window = WindowImplBase::New<CSyncFaqInfoWnd>(&outcome.result);
    if (!window->Create(owner, kTitleSyncFaqInfo, UI_WNDSTYLE_DIALOG, 0)) {
        Logger::GetInstance().Error("the sync window cannot be created");
        return outcome;
    }
    window->CenterWindow();
    outcome.modalCode = static_cast<int>(window->ShowModal());
    return outcome;
}
