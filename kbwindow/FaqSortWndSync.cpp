// Where the periodic sync driver meets the knowledge-base window. The driver (its sync thread, the
// wish for a further sync, the observer bus and the manual sync window) is its own subsystem's and
// replaces these; until then a sync result rebuilds the views from the cache it finds.
#include "kbwindow/FaqSortWnd.h"

#include "foundation/GlobalData.h"
#include "foundation/Logger.h"

LRESULT CFaqSortWnd::OnPeriodSync() {
    Logger::GetInstance().Info("(Faq Wnd) no periodic sync driver");
    return 1;
}

LRESULT CFaqSortWnd::OnPeriodSyncOK() {
    GlobalData& data = GlobalData::GetInstance();
    data.periodicSyncRunning = false;
    SyncFaqInfoReceiveProc();
    return 1;
}

LRESULT CFaqSortWnd::OnPeriodSyncNG() {
    GlobalData& data = GlobalData::GetInstance();
    data.periodicSyncRunning = false;
    SyncFaqInfoReceiveProc();
    return 1;
}

LRESULT CFaqSortWnd::OnManualSync() {
    Logger::GetInstance().Info("(Faq Wnd) no manual sync window");
    return 1;
}
