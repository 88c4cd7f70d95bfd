#pragma once

#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"
#include "kbwindow/FaqSortServices.h"
#include "service/FaqSyncWorker.h"

#include <string>
#include <thread>

class CLabelUI;
class CProgressUI;

// The small modal window of the first sync after login and of the manual sync: a status line and a
// progress bar while the sync worker brings the account database up to date. It starts the worker
// when it is made and closes itself after the worker's one finishing message, having stored the
// sync dates and reloaded the caches after a successful run and refreshed the knowledge-base
// window in every case. The worker runs only while no other sync holds the sync gate.
//
// Closed from outside (the exit, the session end) while the worker runs, it stops the worker, waits
// for it and ends with the modal code 0: nothing of the run is taken in.
class CSyncFaqInfoWnd : public CustomWindowImplBase {
public:
    // resultSlot (optional) receives the result as it is set; the opener reads it there after the
    // modal run, when the window object may be gone.
    explicit CSyncFaqInfoWnd(int* resultSlot = nullptr) : m_resultSlot(resultSlot) {}
    ~CSyncFaqInfoWnd() override;

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CSyncFaqInfoWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CSyncFaqInfoWnd"); }
    void InitWindow() override;
    LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    // 1 after WM_THREADFINISH, 0 after WM_THREADFINISH_NG (and before either).
    int GetResult() const { return m_result; }
    std::u16string StatusText() const;
    int ProgressValue() const;
    int ProgressMaximum() const;

private:
    void ApplyProgress(const SyncProgress& progress);
    void OnSyncFinished(bool success);
    void StopWorker();
    void SetResult(int result);

    CProgressUI* m_progress = nullptr;
    CLabelUI* m_status = nullptr;
    std::jthread m_worker;
    int m_result = 0;
    int* m_resultSlot = nullptr;
    bool m_finished = false;
};

// Runs the sync window modally: the first sync without owner, the manual sync owned by the
// knowledge-base window. An open sync window is only brought to the front (modal code -1).
SyncWindowOutcome RunSyncWindow(HWND owner);
