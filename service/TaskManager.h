#pragma once

#include "chatapp/SendQueue.h"
#include "service/BackgroundTransfers.h"
#include "service/HttpTask.h"
#include "service/TypedCalls.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

// The "ids" of a statistics report: "id_count" pairs joined by ","; the id is the text before the
// last "_". Counts of one id add up.
std::map<std::string, int64_t> ParseClickStats(const std::string& text);
std::string JoinClickStats(const std::map<std::string, int64_t>& counts);
// The task type of a statistics report.
inline constexpr int kClickStatTaskKind = 13;
// Statistics reports per address (id -> count).
using ClickStatsByUrl = std::map<std::string, std::map<std::string, int64_t>>;
// Makes the reports now on the calling thread, every attempt ended by the deadline, and answers
// those the service did not count: it could not be reached, the time was up before the report went
// out, or it refused the session (401, 403; the reports after that are not tried). A report that
// may have arrived is not kept: it must not count twice.
ClickStatsByUrl ReportClickStatsNow(const ClickStatsByUrl& reports, std::chrono::steady_clock::time_point deadline);
// Whether the service did not count a statistics report with this result.
bool ClickStatsNotCounted(const ResultData& result);
// Takes statistics the service did not count once the end of the session has taken the others.
using ClickStatsKeeper = std::function<void(const ClickStatsByUrl&)>;

// The owner of the background work that talks to the service or to a chat app off the UI thread:
// the HTTP task queue and its one thread, the send queue and its thread, and the single-instance
// image-download, installer-download and log-upload threads.
//
// Windows queue HttpTask records; the HTTP task thread runs them strictly one after another in the
// order queued, pausing 100 ms after each and while the queue is empty, and posts each result to
// the task's reply window with its result carried in the message (service/TaskReplies.h).
//
// Every thread stops cooperatively and is joined before what it uses goes away: Shutdown (also run
// by the destructor) stops the HTTP task thread after the task it runs, ends the transfer threads
// (aborting their transfers) and the send thread after the send under way.
class TaskManager {
public:
    static TaskManager& GetInstance();
    // What the program start needs before GlobalData::InitConf: the start of the HTTP task thread
    // (GlobalData::startHttpThread) and the reply sender's request for missing reply images, which
    // the image-download thread fetches.
    static void InstallHooks();

    // Safe from any thread; the manager owns the task from now on.
    void AddTask(std::unique_ptr<HttpTask> task);

    // Starts the HTTP task thread (once; again after it stopped) and registers its stop with the
    // transport's session end.
    void StartHttpThread();
    // Sets the stop flag: the thread ends at its next turn, after the task it runs. Tasks queued
    // later stay queued and are never run.
    void StopHttpThread();
    bool HttpThreadRunning() const;
    size_t QueuedTaskCount() const;
    // The statistics reports not yet made, per address (id -> count): those still queued and those
    // kept after a report the service did not count. The task thread forgets them; the end of a
    // session reports them itself. A report the task thread is making now is waited for until the
    // deadline, then stopped; its counts come back unless it may have reached the service.
    // Counts that come back uncounted later (a report that outlived the deadline) go to keeper, on
    // the task thread and before Shutdown returns: no one would take them from here any more.
    ClickStatsByUrl TakePendingClickStats(std::chrono::steady_clock::time_point deadline, ClickStatsKeeper keeper = {});

    // The send queue of the process (the reply sender is given it when the manager is made). A
    // send pushed while the send thread is on its way out starts a new thread: none is left
    // waiting.
    SendQueue& Sends() { return *m_sendQueue; }
    void PushSendTask(std::unique_ptr<SendTask> send);
    // What the send thread does with each send: the reply sender's RunTask unless set (tests set a
    // recording runner; null puts the reply sender back).
    void SetSendRunner(SendQueue::Runner runner);

    // The image-download thread: one pass over the images the database names that are not yet
    // local. Nothing happens while a pass runs. UI thread: the indexes are rebuilt and copied here.
    bool StartDownloadImageThread(std::u16string contactPictureUrl = {});
    // Stops the pass under way (its transfer is aborted) and waits for it.
    void StopDownloadImageThread();
    bool DownloadImageThreadRunning() const;
    // The installer download into "data/setup.exe"; WM_DOWNLOAD_UPGRADE_END goes to the upgrade
    // window when it ends. Nothing happens while one runs. The session goes with it only when the
    // installer lies on the service's own HTTPS origin.
    bool StartUpgradeDownload(std::u16string installerUrl);
    // The log upload; nothing happens while one runs.
    bool StartLogUpload(std::filesystem::path dumpFolder = CrashDumpFolder());
    // Waits for the transfer threads that have ended on their own (tests, and the timers before
    // they start a new one).
    void WaitTransfers();

    // Stops and joins every thread and drops the queued tasks and sends. The manager may be started
    // again afterwards (tests).
    void Shutdown();

    // --- For tests ---
    // Called on the HTTP task thread as each task starts.
    void SetTaskStartObserver(std::function<void(const HttpTask&)> observer);
    // Called on the taking thread when TakePendingClickStats starts to wait for a report under way.
    void SetClickStatWaitObserver(std::function<void()> observer);

    TaskManager(const TaskManager&) = delete;
    TaskManager& operator=(const TaskManager&) = delete;

private:
    TaskManager();
    ~TaskManager();

    void HttpThreadLoop(std::stop_token stop);
    void RunTask(HttpTask& task);
    void RunSend(SendTask& send);
    std::unique_ptr<SendQueue> MakeSendQueue();

    // Handlers by task type.
    void RunCategoryTask(HttpTask& task);
    void RunAnswerTask(HttpTask& task);
    void RunEmoticonGroupTask(HttpTask& task);
    void RunEmoticonTask(HttpTask& task);
    void RunAnswerUploadTask(HttpTask& task);
    void RunAnswerImportTask(HttpTask& task);
    void RunRegisterStep1Task(HttpTask& task);
    void RunRegisterStep2Task(HttpTask& task);
    void RunImageCheckTask(HttpTask& task);
    void RunFaqImageUploadTask(HttpTask& task);
    void RunTemplateGroupTask(HttpTask& task);
    void RunTemplateFileTask(HttpTask& task);
    void RunTemplateAnswerTask(HttpTask& task);
    void RunAiStatusTask(HttpTask& task);
    void RunAiSearchTask(HttpTask& task);
    void RunPhraseAddTask(HttpTask& task);
    void RunAiFileTask(HttpTask& task);
    void RunImageMd5Task(HttpTask& task);
    void RunImageContentTask(HttpTask& task);
    void RunOssUploadTask(HttpTask& task);
    void RunStreamTask(HttpTask& task);
    void RunClickStatTask(HttpTask& task);
    void RunDefaultTask(HttpTask& task);

    // HTTP task queue.
    mutable std::mutex m_taskLock;
    std::deque<std::unique_ptr<HttpTask>> m_tasks;
    std::jthread m_httpThread;
    std::function<void(const HttpTask&)> m_taskStartObserver;
    // Statistics the service did not count, per address: id -> count (m_taskLock).
    std::map<std::string, std::map<std::string, int64_t>> m_keptClickStats;
    // A statistics report is under way from the moment the task thread takes it off the queue until
    // its counts are kept or known to have been sent (m_taskLock); its stop ends its transfer.
    bool m_clickStatInFlight = false;
    // Set by the end of a session: where uncounted counts go from then on (m_taskLock).
    ClickStatsKeeper m_lateClickStatsKeeper;
    std::stop_source m_clickStatStop;
    std::condition_variable m_clickStatEnded;
    std::function<void()> m_clickStatWaitObserver;

    // Send queue.
    std::mutex m_runnerLock;
    SendQueue::Runner m_sendRunner;
    std::unique_ptr<SendQueue> m_sendQueue;

    // Single-instance transfer threads; each flag is set while its thread runs.
    mutable std::mutex m_transferLock;
    std::jthread m_imageThread;
    std::jthread m_upgradeThread;
    std::jthread m_logThread;
    std::atomic<bool> m_imageRunning{false};
    std::atomic<bool> m_upgradeRunning{false};
    std::atomic<bool> m_logRunning{false};
};
