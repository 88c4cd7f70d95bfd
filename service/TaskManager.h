#pragma once

#include "service/BackgroundTransfers.h"
#include "service/HttpTask.h"
#include "service/TypedCalls.h"

#include <atomic>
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

// One send that the send thread hands to the reply sender. The chat-app integration derives its
// send record from it; the send thread reads only the kind.
class QueuedSend {
public:
    virtual ~QueuedSend() = default;
    // 2: a paste with the values the record holds; anything else: the sender works it out.
    virtual int SendKind() const = 0;
};

// The reply sender as the send thread sees it.
class ReplySender {
public:
    virtual ~ReplySender() = default;
    virtual void SendByPaste(QueuedSend& send) = 0;
    virtual void SendToIM(QueuedSend& send) = 0;
};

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

    // Appends a send and starts the send thread when none runs. The test for a running thread and
    // the thread's decision to end are made under the same lock as the push, so a send queued
    // while the thread is on its way out is never left waiting.
    void PushSendTask(std::unique_ptr<QueuedSend> send);
    // The sender the send thread hands sends to; without one, sends are dropped with a log line.
    void SetReplySender(std::shared_ptr<ReplySender> sender);
    bool SendThreadRunning() const;
    // Waits until the send queue is empty and its thread has ended.
    void WaitSendIdle();

    // The image-download thread: one pass over the images the database names that are not yet
    // local. Nothing happens while a pass runs. UI thread: the indexes are rebuilt and copied here.
    bool StartDownloadImageThread(std::u16string contactPictureUrl = {});
    // Stops the pass under way (its transfer is aborted) and waits for it.
    void StopDownloadImageThread();
    bool DownloadImageThreadRunning() const;
    // The installer download into "data/setup.exe"; WM_DOWNLOAD_UPGRADE_END goes to the upgrade
    // window when it ends. Nothing happens while one runs.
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

    TaskManager(const TaskManager&) = delete;
    TaskManager& operator=(const TaskManager&) = delete;

private:
    TaskManager();
    ~TaskManager();

    void HttpThreadLoop(std::stop_token stop);
    void RunTask(HttpTask& task);
    void SendThreadLoop();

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
    // Statistics whose upload never reached the service, per address: id -> count.
    std::map<std::string, std::map<std::string, int64_t>> m_keptClickStats;

    // Send queue.
    mutable std::mutex m_sendLock;
    std::condition_variable m_sendIdle;
    std::deque<std::unique_ptr<QueuedSend>> m_sends;
    bool m_sendRunning = false;
    std::jthread m_sendThread;
    std::shared_ptr<ReplySender> m_sender;

    // Single-instance transfer threads; each flag is set while its thread runs.
    mutable std::mutex m_transferLock;
    std::jthread m_imageThread;
    std::jthread m_upgradeThread;
    std::jthread m_logThread;
    std::atomic<bool> m_imageRunning{false};
    std::atomic<bool> m_upgradeRunning{false};
    std::atomic<bool> m_logRunning{false};
};
