// The knowledge-base window's side of the periodic and the manual sync: starting runs through the
// driver, taking their results in, the broadcast on the observer bus and the rebuild it causes.
#include "kbwindow/FaqSortWnd.h"

#include "data/ConfigManager.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/UiHelpers.h"
#include "foundation/UiTexts.h"
#include "kbwindow/EmoticonPanel.h"
#include "kbwindow/FaqSortMessages.h"
#include "platform/win/Clock.h"
#include "platform/win/MessageBox.h"
#include "platform/win/MessageData.h"
#include "platform/win/Window.h"
#include "service/TaskManager.h"

namespace {

constexpr std::u16string_view kManualSyncDone = u"知识库同步完成。";

} // namespace

PeriodSyncDriver& CFaqSortWnd::PeriodSync() {
    if (!m_periodSync) {
        m_periodSync = std::make_unique<PeriodSyncDriver>(m_hWnd, this);
    }
    return *m_periodSync;
}

LRESULT CFaqSortWnd::OnPeriodSync() {
    PeriodSync().OnPeriodSync();
    return 1;
}

LRESULT CFaqSortWnd::OnPeriodSyncOK() {
    std::optional<PeriodSyncResult> result = PeriodSync().Accept(TakeMessageValue<PeriodSyncResult>());
    if (!result) {
        return 1;
    }
    GlobalData& data = GlobalData::GetInstance();
    Logger& log = Logger::GetInstance();
    data.InitSyncTime();
    ApplySyncMarks(result->marks);
    if (result->newData) {
        log.Info("status : new data");
        data.syncHasNewData = true;
        data.UpdateSyncTime();
        ConfigManager::GetInstance().SaveAll();
        data.ReloadFaqCache();
        data.ReloadEmoticonCache();
        data.ReloadDocumentCache();
        log.Info("(Faq Wnd) POST MSG : WM_REFRESH_SEARCH_RESULT (TO Self)");
        PostToSelf(WM_REFRESH_SEARCH_RESULT);
        const HWND results = m_searchBox ? m_searchBox->GetPopupHWND() : nullptr;
        if (results && IsWindowVisible(results)) {
            log.Info("(Faq Wnd) POST MSG : WM_REFRESH_SEARCH_RESULT (TO Mini Search Result Wnd)");
            ::PostMessage(results, WM_REFRESH_SEARCH_RESULT, 0, 0);
        }
    } else {
        log.Info("status : no new data");
    }
    PeriodSync().CloseSyncThread();
    if (result->newData || PeriodSync().Wanted()) {
        PeriodSync().Broadcast("sync OK, need refresh ui");
    } else {
        // Nothing changed, so nothing is rebuilt.
        data.periodicSyncRunning = false;
        log.Info("thread (" + PeriodSync().StateText() + ")");
    }
    return 1;
}

LRESULT CFaqSortWnd::OnPeriodSyncNG() {
    if (!PeriodSync().Accept(TakeMessageValue<PeriodSyncResult>())) {
        return 1;
    }
    PeriodSync().CloseSyncThread();
    // The steps before the failing one may have stored theirs: the views follow the database.
    if (GlobalData::GetInstance().loggedIn) {
        PeriodSync().Broadcast("sync fail, need refresh ui");
    }
    return 1;
}

int CFaqSortWnd::Receive(FaqCateParam param) {
    if (param.key != TREE_SYNC_PERIOD) {
        return 1;
    }
    Logger::GetInstance().Info("broadcast : RECV TREE_SYNC_PERIOD");
    OnTreeSyncPeriod(param);
    return 0;
}

void CFaqSortWnd::OnTreeSyncPeriod(const FaqCateParam& /*param*/) {
    SyncFaqInfoReceiveProc();
    if (m_emoticons) {
        m_emoticons->OnSyncRefresh();
    }
    PeriodSync().OnTreeSyncPeriod();
    GlobalData::GetInstance().awaitingSync = false;
}

LRESULT CFaqSortWnd::OnManualSync() {
    GlobalData& data = GlobalData::GetInstance();
    Logger& log = Logger::GetInstance();
    log.Info("command : manual sync (empty local)");
    log.Info("thread (state) (" + PeriodSync().StateText() + ", TickCount " + std::to_string(GetTickCount()) + ")");
    // A periodic run still under way is forgotten; the manual run waits for it at the sync gate.
    PeriodSync().CloseSyncThread();
    if (const HWND open = FindWindow(WindowClassNameOf(u"CSyncFaqInfoWnd"))) {
        SetForegroundWindow(open);
        return 1;
    }
    TaskManager::GetInstance().StopDownloadImageThread();
    log.Info("start sync knowledge");
    data.periodicSyncRunning = true;
    data.awaitingSync = true;
    data.InitSyncTime();
    data.manualSyncRunning = true;
    SyncWindowOutcome outcome;
    if (m_services.runSyncWindow) {
        outcome = m_services.runSyncWindow(m_hWnd);
    } else {
        log.Info("(Faq Wnd) no sync window");
    }
    data.manualSyncRunning = false;
    if (outcome.modalCode == 1) {
        if (outcome.result == 1) {
            ShowMessageBox(m_hWnd, kManualSyncDone, kProductCaption, MB_SYSTEMMODAL | MB_ICONINFORMATION);
        } else {
            ShowMessageBox(m_hWnd, kMsgSyncFailed, kProductCaption, MB_SYSTEMMODAL | MB_ICONERROR);
        }
        PeriodSync().Broadcast("sync OK, wait refresh ui");
    } else {
        // Closed before its end (Alt+F4, the exit): the run was stopped and nothing of it taken in,
        // so no broadcast comes to end the sync; left set, the flags would hold back edits and the
        // follow check until some later sync.
        data.periodicSyncRunning = false;
        data.awaitingSync = false;
        log.Info("(Faq Wnd) manual sync window ended early (" + std::to_string(outcome.modalCode) + ")");
        // The picture download stopped for the run would otherwise wait for the main window's timer.
        if (m_services.startImageDownload) {
            m_services.startImageDownload();
        }
    }
    return 1;
}
