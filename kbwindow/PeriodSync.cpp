/*
 * Runs the periodic knowledge sync on worker threads and keeps the UI-thread bookkeeping for those
 * threads. OnPeriodSync notes a wish and, once no sync window, import or young run stands in the
 * way, calls StartThread. StartThread numbers the run, sets the running flag and the start tick,
 * and starts a jthread that passes the sync gate, calls RunPeriodSync and posts the result to the
 * window. Accept lets through only the result of the registered run, and CloseSyncThread forgets
 * that run. OnTreeSyncPeriod runs after the broadcast has rebuilt the views: it either starts a
 * wished-for run or ends the sync.
 */
#include "kbwindow/PeriodSync.h"

#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/UiTexts.h"
#include "kbwindow/FaqSortMessages.h"
#include "platform/win/Clock.h"
#include "platform/win/MessageData.h"
#include "platform/win/Window.h"
#include "service/HttpTransport.h"
#include "service/SyncGate.h"

#include <algorithm>

namespace {

std::string Flag(bool value) {
    return value ? "1" : "0";
}

// True when at least one of the three scope flags is set; for example {false, true, false} gives
// true.
bool AnyOf(const std::array<bool, 3>& flags) {
    return std::any_of(flags.begin(), flags.end(), [](bool f) { return f; });
}

} // namespace

// A function-local static, built on the first call and shared by every caller in the process.
FaqObserver& GetFaqObserver() {
    static FaqObserver observer;
    return observer;
}

// Taken on the UI thread, so the worker reads settings and login state only through this copy.
PeriodSyncRequest PeriodSyncRequest::FromApplication() {
    PeriodSyncRequest request;
    request.dates = SyncDates::FromSettings();
    request.cloudEnabled = GlobalData::GetInstance().loginUser.loginInfo.cloudFlag;
    return request;
}

// The steps run in a fixed order, and a stop is checked before each one. The first step that is
// stopped or fails returns the partial result: failedStep is set, succeeded stays false, and the
// marks gathered so far are kept.
PeriodSyncResult RunPeriodSync(const PeriodSyncRequest& request, std::stop_token stop) {
    // A stop also ends the request under way.
    TransferStopScope transferStop(stop);
    Logger& log = Logger::GetInstance();
    PeriodSyncResult result;
    SyncMarks& marks = result.marks;
    DirectSyncStore store;
    auto fail = [&](const char* step) {
        log.Info(std::string("(Faq Wnd) POST MSG : WM_PERIOD_SYNC_NG (") + step + ")(TO Self)");
        result.failedStep = step;
        return result;
    };
    auto stopped = [&] { return stop.stop_requested(); };

    const auto& knowledge = request.dates.knowledge;
    // The first check fills marks.changed with one flag per knowledge scope, which the next three
    // steps read in the order public, private, group.
    if (stopped() || !CheckSyncChanged(1, knowledge[0], knowledge[1], knowledge[2], marks)) {
        return fail("sync check NG");
    }
    // Copied because marks.changed is cleared and reused for the emoticon scopes, while newData
    // still needs the knowledge flags.
    const std::array<bool, 3> knowledgeChanged = marks.changed;
    if (knowledgeChanged[0] && (stopped() || !SyncPublicKnowledge(knowledge[0], marks, store))) {
        return fail("sync public knowledge NG");
    }
    if (knowledgeChanged[1] && (stopped() || !SyncPrivateKnowledge(knowledge[1], marks, store))) {
        return fail("sync private knowledge NG");
    }
    if (knowledgeChanged[2] && (stopped() || !SyncGroupKnowledge(knowledge[2], marks, store))) {
        return fail("sync group knowledge NG");
    }
    // A negative count fails the run, and a stop is mapped to -1 so it fails the same way. A
    // positive count means the cloud list brought something new.
    const int cloud = stopped() ? -1 : SyncCloudList(request.dates.cloud, request.cloudEnabled, store);
    if (cloud < 0) {
        return fail("sync cloud list NG");
    }
    result.newData = AnyOf(knowledgeChanged) || cloud > 0;

    // Reset to all false before the emoticon check fills the flags again.
    marks.changed = {};
    const auto& emoticon = request.dates.emoticon;
    if (stopped() || !CheckSyncChanged(3, emoticon[0], emoticon[1], emoticon[2], marks)) {
        return fail("sync check NG");
    }
    if (marks.changed[0] && (stopped() || !SyncPublicEmoticon(emoticon[0], marks, store))) {
        return fail("sync pulbic emoticon list NG");
    }
    if (marks.changed[1] && (stopped() || !SyncPrivateEmoticon(emoticon[1], marks, store))) {
        return fail("sync private emoticon list NG");
    }
    if (marks.changed[2] && (stopped() || !SyncGroupEmoticon(emoticon[2], marks, store))) {
        return fail("sync group emoticon list NG");
    }
    log.Info("(Faq Wnd) POST MSG : WM_PERIOD_SYNC_OK (sync OK)(TO Self)");
    // Example: no knowledge change and a cloud count of 0 leave newData false, but one changed
    // emoticon scope makes it true here.
    result.newData = result.newData || AnyOf(marks.changed);
    result.succeeded = true;
    return result;
}

PeriodSyncDriver::PeriodSyncDriver(HWND window, FaqReceiver* receiver) : m_window(window), m_receiver(receiver) {
    GetFaqObserver().AddReceiver(m_receiver);
}

// The receiver leaves the bus first, so no broadcast reaches it during teardown. Clearing the
// vector destroys each jthread, which joins, so the destructor can block until each stopped run
// returns.
PeriodSyncDriver::~PeriodSyncDriver() {
    GetFaqObserver().RemoveReceiver(m_receiver);
    for (Worker& worker : m_workers) {
        worker.thread.request_stop();
    }
    // The jthreads join as they go.
    m_workers.clear();
}

std::string PeriodSyncDriver::StateText() const {
    const GlobalData& data = GlobalData::GetInstance();
    return "#" + std::to_string(m_current) + ", in sync " + Flag(data.periodicSyncRunning) + ", next sync " +
           Flag(m_wanted);
}

// The wish is set before every early return below, so a run that is held back can still start
// later in OnTreeSyncPeriod.
void PeriodSyncDriver::OnPeriodSync() {
    GlobalData& data = GlobalData::GetInstance();
    Logger& log = Logger::GetInstance();
    if (!data.loggedIn) {
        return;
    }
    const DWORD now = GetTickCount();
    m_wanted = true;
    log.Info("thread #" + std::to_string(m_current) + " (period sync knowledge) (exce sync " +
             Flag(data.periodicSyncRunning) + ", next sync " + Flag(m_wanted) + ", TickCount " + std::to_string(now) +
             ")");
    // A first or manual sync runs: the wish waits for its end.
    if (FindWindow(WindowClassNameOf(u"CSyncFaqInfoWnd"))) {
        return;
    }
    if (data.importRunning) {
        return;
    }
    // Example: a start tick of 1000 and a current tick of 20000 give 19000 ms, which is less than
    // kGiveUpMs, so the caller keeps waiting. At 40000 the run is given up. A start tick of 0
    // means no start was recorded, and the run is given up at once.
    if (m_current != 0) {
        const DWORD start = static_cast<DWORD>(data.periodicSyncStartTick.load());
        // Unsigned: right across the tick count's wrap.
        if (start != 0 && static_cast<DWORD>(now - start) < kGiveUpMs) {
            return;
        }
        // A run that long is taken for hung: it is asked to stop and its result will be dropped.
        for (Worker& worker : m_workers) {
            if (worker.run == m_current) {
                worker.thread.request_stop();
            }
        }
        CloseSyncThread();
    }
    StartThread();
}

// Run numbers come from ++m_lastRun, so the first run is 1 and 0 is never a run number, which
// Accept relies on. The done flag is shared so that the worker can still set it after its Worker
// entry has moved inside the vector.
void PeriodSyncDriver::StartThread() {
    ReapFinished();
    GlobalData& data = GlobalData::GetInstance();
    data.periodicSyncRunning = true;
    m_wanted = false;
    const DWORD start = GetTickCount();
    data.periodicSyncStartTick = static_cast<int32_t>(start);
    const uint64_t run = ++m_lastRun;
    m_current = run;
    Worker worker;
    worker.run = run;
    worker.done = std::make_shared<std::atomic<bool>>(false);
    worker.thread = std::jthread([window = m_window, run, request = PeriodSyncRequest::FromApplication(),
                                  done = worker.done](std::stop_token stop) {
        PeriodSyncResult result;
        // When no pass is given, the run does not sync and posts a failure named "sync stopped"; a
        // pass that is given is held until the run ends.
        if (std::optional<SyncGate::Pass> pass = SyncGate::GetInstance().Enter(stop)) {
            result = RunPeriodSync(request, stop);
        } else {
            result.failedStep = "sync stopped";
        }
        result.run = run;
        const UINT message = result.succeeded ? WM_PERIOD_SYNC_OK : WM_PERIOD_SYNC_NG;
        PostMessage(window, message, 0, 0, MakeMessageData(std::move(result)));
        // Set only after the post, so ReapFinished joins a thread that has nothing left to do but
        // return.
        done->store(true);
    });
    m_workers.push_back(std::move(worker));
    Logger::GetInstance().Info("new thread #" + std::to_string(run) + " (period sync knowledge) (in sync " +
                               Flag(data.periodicSyncRunning) + ", next sync " + Flag(m_wanted) + ", TickCount " +
                               std::to_string(start) + ")");
}

// Called from StartThread and Accept on the UI thread. Erasing a Worker destroys its jthread,
// which joins.
void PeriodSyncDriver::ReapFinished() {
    // A finished thread has posted its result and is about to return: joining it is short.
    std::erase_if(m_workers, [](Worker& worker) { return worker.done->load(); });
}

// Example: run #3 is given up and #4 starts. When #3's result arrives, m_current is 4, so the
// result is dropped. Accept leaves the registered run in place.
std::optional<PeriodSyncResult> PeriodSyncDriver::Accept(std::optional<PeriodSyncResult> result) {
    ReapFinished();
    if (!result || result->run == 0 || result->run != m_current) {
        Logger::GetInstance().Info("period sync result of run #" + std::to_string(result ? result->run : 0) +
                                   " dropped (current #" + std::to_string(m_current) + ")");
        return std::nullopt;
    }
    return result;
}

// Does nothing when no run is registered. The start tick is cleared along with the run, but the
// running flag is left as it is.
void PeriodSyncDriver::CloseSyncThread() {
    if (m_current == 0) {
        return;
    }
    GlobalData& data = GlobalData::GetInstance();
    std::string line = "close thread #" + std::to_string(m_current) + " (period sync knowledge) (timeout";
    const DWORD start = static_cast<DWORD>(data.periodicSyncStartTick.load());
    if (start > 0) {
        line += ", elapsed " + std::to_string(static_cast<DWORD>(GetTickCount() - start)) + "ms";
    }
    Logger::GetInstance().Info(line + ")");
    m_current = 0;
    data.periodicSyncStartTick = 0;
}

// StartThread clears the wish itself. Without a wish, clearing the running flag here is what ends
// the sync, not the arrival of the result.
void PeriodSyncDriver::OnTreeSyncPeriod() {
    GlobalData& data = GlobalData::GetInstance();
    Logger& log = Logger::GetInstance();
    if (m_wanted) {
        log.Info("thread (state) (" + StateText() + ", TickCount " + std::to_string(GetTickCount()) + ")");
        if (m_current == 0) {
            StartThread();
        }
        // A wish made while a run is still registered is dropped: that run's end rebuilds anyway.
        m_wanted = false;
    } else {
        data.periodicSyncRunning = false;
    }
    log.Info("thread (state) (" + StateText() + ")");
}

// The broadcast is synchronous, so every receiver has rebuilt its view before this returns.
void PeriodSyncDriver::Broadcast(const char* why) {
    Logger::GetInstance().Info(std::string("broadcast : TREE_SYNC_PERIOD (") + why + ")");
    FaqCateParam param;
    param.key = TREE_SYNC_PERIOD;
    param.sender = m_window;
    GetFaqObserver().Broadcast(param);
}
