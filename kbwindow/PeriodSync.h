#pragma once

#include "kbwindow/ObserverBus.h"
#include "platform/win/WinTypes.h"
#include "service/SyncSteps.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

// The periodic sync of the knowledge-base window: on WM_PERIOD_SYNC (the main window's 5-minute
// timer, edits on the service, dialogs) it starts at most one sync thread, which asks the service
// which scopes changed and pulls their changes into the database; the window takes the result in
// on WM_PERIOD_SYNC_OK or WM_PERIOD_SYNC_NG and announces it on the observer bus.
//
// Every run has a number that travels with its result: the window takes in only the result of the
// run it has registered, so a result of a run given up (or closed by a manual sync) is dropped.
// A run waits at the sync gate while another sync writes the database.

// What a run starts from, copied on the UI thread.
struct PeriodSyncRequest {
    SyncDates dates;
    bool cloudEnabled = false;

    static PeriodSyncRequest FromApplication();
};

// What a run brings back with WM_PERIOD_SYNC_OK (succeeded) or WM_PERIOD_SYNC_NG.
struct PeriodSyncResult {
    uint64_t run = 0;
    bool succeeded = false;
    std::string failedStep; // the step named in the log line
    bool newData = false;
    SyncMarks marks;
};

// The run itself, on the calling thread: the change checks, the knowledge scopes that changed, the
// cloud documents, the emoticon scopes that changed. The steps write the database; nothing of the
// application data object is touched.
PeriodSyncResult RunPeriodSync(const PeriodSyncRequest& request, std::stop_token stop = {});

// The sync thread bookkeeping of the knowledge-base window (UI thread). The window registered with
// the bus is told of the driver's broadcasts through it.
class PeriodSyncDriver {
public:
    // A run younger than this is waited for; an older one is given up.
    static constexpr DWORD kGiveUpMs = 30000;

    // window receives the results; receiver joins the bus for the driver's life.
    PeriodSyncDriver(HWND window, FaqReceiver* receiver);
    // Every run still under way is stopped and waited for.
    ~PeriodSyncDriver();
    PeriodSyncDriver(const PeriodSyncDriver&) = delete;
    PeriodSyncDriver& operator=(const PeriodSyncDriver&) = delete;

    // WM_PERIOD_SYNC: notes the wish and starts a run when none may be waited for.
    void OnPeriodSync();
    // The result of WM_PERIOD_SYNC_OK or _NG when it belongs to the registered run; nothing (the
    // result is dropped) otherwise.
    std::optional<PeriodSyncResult> Accept(std::optional<PeriodSyncResult> result);
    // Forgets the registered run (its result will be dropped).
    void CloseSyncThread();
    // After the views were rebuilt on TREE_SYNC_PERIOD: a wish starts a run when none is
    // registered; without one the sync is over.
    void OnTreeSyncPeriod();
    // TREE_SYNC_PERIOD to every receiver of the bus, with the window as sender.
    void Broadcast(const char* why);

    bool Wanted() const { return m_wanted; }
    bool Registered() const { return m_current != 0; }
    uint64_t CurrentRun() const { return m_current; }
    // The number of the run started last (0: none yet).
    uint64_t LastRun() const { return m_lastRun; }
    // Runs started and not yet waited for (the registered one and any given up).
    size_t ThreadCount() const { return m_workers.size(); }
    // The state line of the log: the run, the in-sync and the wish flags.
    std::string StateText() const;

private:
    struct Worker {
        uint64_t run = 0;
        std::shared_ptr<std::atomic<bool>> done;
        std::jthread thread;
    };

    void StartThread();
    void ReapFinished();

    HWND m_window;
    FaqReceiver* m_receiver;
    bool m_wanted = false;
    uint64_t m_current = 0;
    uint64_t m_lastRun = 0;
    std::vector<Worker> m_workers;
};
