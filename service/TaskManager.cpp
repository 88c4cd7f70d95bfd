/*
 * Runs the process's background work from one place: a single HTTP task thread, a single send
 * queue and three transfer threads (image download, upgrade download and log upload). AddTask
 * appends to a queue guarded by m_taskLock, and HttpThreadLoop takes tasks from the front one at a
 * time and hands each to RunTask, which picks a handler by task kind. Click statistics reports
 * also share that lock: TakePendingClickStats removes the queued reports, waits for one that is
 * under way, then collects the counts that were kept and installs a keeper for late reports.
 * Shutdown collects the HTTP thread first, then the transfer threads, and finally swaps in a fresh
 * send queue.
 */
#include "service/TaskManager.h"

#include "chatapp/FaqSender.h"
#include "chatapp/HotkeyManager.h"
#include "data/DatabaseManager.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/UiTexts.h"
#include "foundation/WindowMessages.h"
#include "platform/win/Clock.h"
#include "platform/win/Window.h"
#include "service/HttpTransfers.h"
#include "service/TransportDetail.h"

#include <algorithm>
#include <sstream>

namespace {

// The pause after every task and while the queue is empty.
constexpr DWORD kTaskPauseMs = 100;
// How long a statistics report may take to end once it was told to stop.
constexpr std::chrono::milliseconds kClickStatStopGrace{1500};

// Formats the calling thread's id through the standard stream output for std::thread::id.
std::string ThreadText() {
    std::ostringstream id;
    id << std::this_thread::get_id();
    return id.str();
}

// "Line <source line> new thread <id> (<purpose>)", and the same with "close thread".
void LogThread(int line, const char* event, const char* purpose) {
    Logger::GetInstance().Info("Line " + std::to_string(line) + " " + event + ThreadText() + " (" + purpose + ")");
}

} // namespace

// A function-local static, so the first call constructs it and later calls return the same object.
TaskManager& TaskManager::GetInstance() {
    static TaskManager manager;
    return manager;
}

// Connects GlobalData's thread starter and FaqSender's image downloader to this singleton. The
// downloader ignores the string it is given and starts a pass with no contact picture.
void TaskManager::InstallHooks() {
    GlobalData::GetInstance().startHttpThread = [] { GetInstance().StartHttpThread(); };
    // The sender has put the names into GlobalData::imagesToDownload; a pass fetches them.
    FaqSender::GetInstance().imageDownloader = [](const std::u16string&) { GetInstance().StartDownloadImageThread(); };
}

TaskManager::TaskManager() {
    // What the threads use is made first, so it is destroyed only after the threads were joined.
    Logger::GetInstance();
    GlobalData::GetInstance();
    DatabaseManager::GetInstance();
    HotkeyManager::GetInstance();
    // The one send queue of the process; the reply sender outlives the manager (it is made first).
    m_sendQueue = MakeSendQueue();
    FaqSender::GetInstance().SetSendQueue(m_sendQueue.get());
}

// Shutdown joins the threads and ends the send under way. The sender is then detached before the
// queue is destroyed, so it never keeps a pointer to a freed queue.
TaskManager::~TaskManager() {
    Shutdown();
    FaqSender::GetInstance().SetSendQueue(nullptr);
    m_sendQueue.reset();
}

// --- HTTP task queue ---

void TaskManager::AddTask(std::unique_ptr<HttpTask> task) {
    // A null task is ignored.
    if (!task) {
        return;
    }
    // Appended at the back while HttpThreadLoop takes from the front, so tasks run in the order
    // they were added. Adding a task does not start the thread.
    std::lock_guard lock(m_taskLock);
    m_tasks.push_back(std::move(task));
}

// Does nothing when a thread is running and has not been told to stop. A thread that was told to
// stop is moved out and joined with the lock released, since it may be finishing a task that needs
// the lock.
void TaskManager::StartHttpThread() {
    std::jthread finished;
    {
        std::lock_guard lock(m_taskLock);
        if (m_httpThread.joinable() && !m_httpThread.get_stop_token().stop_requested()) {
            return;
        }
        finished = std::move(m_httpThread);
    }
    // A thread told to stop ends after the task it runs; it is waited for outside the lock.
    finished = std::jthread();
    {
        std::lock_guard lock(m_taskLock);
        // Checked again because another caller may have started a thread while this one was
        // joining.
        if (m_httpThread.joinable()) {
            return;
        }
        m_httpThread = std::jthread([this](std::stop_token stop) { HttpThreadLoop(stop); });
    }
    SetHttpThreadStopper([this] { StopHttpThread(); });
}

// Only requests the stop, without joining. The thread stays joinable until StartHttpThread or
// Shutdown collects it, while HttpThreadRunning already reports false.
void TaskManager::StopHttpThread() {
    std::lock_guard lock(m_taskLock);
    if (m_httpThread.joinable()) {
        m_httpThread.request_stop();
    }
}

bool TaskManager::HttpThreadRunning() const {
    std::lock_guard lock(m_taskLock);
    return m_httpThread.joinable() && !m_httpThread.get_stop_token().stop_requested();
}

size_t TaskManager::QueuedTaskCount() const {
    std::lock_guard lock(m_taskLock);
    return m_tasks.size();
}

// Run at the end of a session. It removes the queued reports, waits for one that is under way,
// merges the kept counts and installs the keeper for any report that ends later. For example, with
// a deadline 5 s away the report may run for 3.5 s; it is then stopped and waited for until the
// deadline.
ClickStatsByUrl TaskManager::TakePendingClickStats(std::chrono::steady_clock::time_point deadline,
                                                   ClickStatsKeeper keeper) {
    std::unique_lock lock(m_taskLock);
    ClickStatsByUrl pending;
    // The queued reports first, so that the task thread starts none of them while this waits.
    for (auto it = m_tasks.begin(); it != m_tasks.end();) {
        if ((*it)->kind != kClickStatTaskKind) {
            ++it;
            continue;
        }
        // A queued report without an "ids" field is dropped and contributes no counts.
        const auto ids = (*it)->fields.find("ids");
        if (ids != (*it)->fields.end()) {
            std::map<std::string, int64_t>& counts = pending[(*it)->url];
            for (const auto& [id, count] : ParseClickStats(ids->second)) {
                counts[id] += count;
            }
        }
        it = m_tasks.erase(it);
    }
    if (m_clickStatInFlight) {
        // The observer is copied under the lock and runs with the lock released, so it may call
        // methods that take m_taskLock.
        if (const std::function<void()> observer = m_clickStatWaitObserver) {
            lock.unlock();
            observer();
            lock.lock();
        }
        // The report may take the budget less the time a stop needs to end its transfer (libcurl's
        // next progress call, about a second at most).
        const auto stopAt = std::max(std::chrono::steady_clock::now(), deadline - kClickStatStopGrace);
        const auto ended = [this] { return !m_clickStatInFlight; };
        if (!m_clickStatEnded.wait_until(lock, stopAt, ended)) {
            // This triggers the token that RunClickStatTask handed to its TransferStopScope.
            m_clickStatStop.request_stop();
            if (!m_clickStatEnded.wait_until(lock, std::max(deadline, stopAt + kClickStatStopGrace), ended)) {
                Logger::GetInstance().Warn("a statistics report is still under way at the end of the session");
            }
        }
    }
    // Merged after the wait, so counts that the in-flight report put back into the store are
    // included.
    for (const auto& [url, counts] : m_keptClickStats) {
        for (const auto& [id, count] : counts) {
            pending[url][id] += count;
        }
    }
    m_keptClickStats.clear();
    // Under the lock that took the store: a report ending now finds either the store still there
    // or the keeper, never neither.
    m_lateClickStatsKeeper = std::move(keeper);
    return pending;
}

void TaskManager::SetClickStatWaitObserver(std::function<void()> observer) {
    std::lock_guard lock(m_taskLock);
    m_clickStatWaitObserver = std::move(observer);
}

void TaskManager::SetTaskStartObserver(std::function<void(const HttpTask&)> observer) {
    std::lock_guard lock(m_taskLock);
    m_taskStartObserver = std::move(observer);
}

// Runs one task per pass and pauses kTaskPauseMs after each pass, whether or not a task ran. A
// stop request is seen only between tasks.
void TaskManager::HttpThreadLoop(std::stop_token stop) {
    LogThread(__LINE__, "new thread ", "http");
    while (!stop.stop_requested()) {
        std::unique_ptr<HttpTask> task;
        std::function<void(const HttpTask&)> observer;
        {
            std::lock_guard lock(m_taskLock);
            if (!m_tasks.empty()) {
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
                // Under the lock that took it: the end of a session finds the report either
                // queued or under way, never in between.
                if (task->kind == kClickStatTaskKind) {
                    m_clickStatInFlight = true;
                    // Each report gets a fresh stop source, so a stop requested for an earlier
                    // report does not cut this one short.
                    m_clickStatStop = std::stop_source();
                }
            }
            observer = m_taskStartObserver;
        }
        if (task) {
            if (observer) {
                observer(*task);
            }
            // Only std::exception is caught. A task that throws is logged, and the thread moves on
            // to the next task.
            try {
                RunTask(*task);
            } catch (const std::exception& e) {
                Logger::GetInstance().Error("http task " + std::to_string(task->kind) + " exception: " + e.what());
            }
            // The in-flight flag is cleared even when RunTask threw, so TakePendingClickStats
            // never waits on a report that has already ended.
            if (task->kind == kClickStatTaskKind) {
                {
                    std::lock_guard lock(m_taskLock);
                    m_clickStatInFlight = false;
                }
                m_clickStatEnded.notify_all();
            }
            task.reset();
        }
        SleepUnlessStopped(stop, kTaskPauseMs);
    }
    LogThread(__LINE__, "close thread ", "http");
}

// Picks a handler by task kind. Kind 94 streams only when both the stream flag and a streamRequest
// are set, and it otherwise falls back to RunDefaultTask like any kind not listed here.
void TaskManager::RunTask(HttpTask& task) {
    switch (task.kind) {
    case 1:
    case 2:
    case 3:
        return RunCategoryTask(task);
    case 4:
    case 5:
    case 6:
    case 23:
        return RunAnswerTask(task);
    case 60:
    case 61:
    case 62:
        return RunEmoticonGroupTask(task);
    case 66:
    case 67:
    case 68:
    case 71:
        return RunEmoticonTask(task);
    case 17:
        return RunAnswerUploadTask(task);
    case 21:
    case 89:
        return RunAnswerImportTask(task);
    case 40:
        return RunRegisterStep1Task(task);
    case 41:
        return RunRegisterStep2Task(task);
    case 20:
        return RunImageCheckTask(task);
    case 16:
        return RunFaqImageUploadTask(task);
    case 80:
        return RunTemplateGroupTask(task);
    case 81:
        return RunTemplateFileTask(task);
    case 82:
        return RunTemplateAnswerTask(task);
    case 91:
    case 95:
        return RunAiStatusTask(task);
    case 93:
    case 96:
        return RunAiSearchTask(task);
    case 31:
        return RunPhraseAddTask(task);
    case 101:
        return RunAiFileTask(task);
    case 200:
        return RunImageMd5Task(task);
    case 201:
        return RunImageContentTask(task);
    case 202:
        return RunOssUploadTask(task);
    case kClickStatTaskKind:
        return RunClickStatTask(task);
    case 94:
        if (task.stream && task.streamRequest) {
            return RunStreamTask(task);
        }
        return RunDefaultTask(task);
    default:
        return RunDefaultTask(task);
    }
}

// --- Send queue ---

std::unique_ptr<SendQueue> TaskManager::MakeSendQueue() {
    // The queue's runner calls back into this manager, so the queue must not outlive it; the
    // destructor resets the queue last.
    return std::make_unique<SendQueue>([this](SendTask& send) { RunSend(send); });
}

// A null send is ignored. m_sendQueue is set by the constructor and replaced by Shutdown.
void TaskManager::PushSendTask(std::unique_ptr<SendTask> send) {
    if (send) {
        m_sendQueue->Push(std::move(send));
    }
}

// An empty runner restores the default path through FaqSender.
void TaskManager::SetSendRunner(SendQueue::Runner runner) {
    std::lock_guard lock(m_runnerLock);
    m_sendRunner = std::move(runner);
}

// The runner is copied under m_runnerLock and called without it, so SetSendRunner can run during a
// send. Only std::exception is caught and logged.
void TaskManager::RunSend(SendTask& send) {
    SendQueue::Runner runner;
    {
        std::lock_guard lock(m_runnerLock);
        runner = m_sendRunner;
    }
    try {
        if (runner) {
            runner(send);
        } else {
            FaqSender::GetInstance().RunTask(send);
        }
    } catch (const std::exception& e) {
        Logger::GetInstance().Error(std::string("send faq exception: ") + e.what());
    }
}

// --- Transfer threads ---

bool TaskManager::StartDownloadImageThread(std::u16string contactPictureUrl) {
    // Returns false while a pass is running. Otherwise it reloads the image index and builds the
    // plan on the calling thread, before the new thread starts.
    std::lock_guard lock(m_transferLock);
    if (m_imageRunning.load()) {
        return false;
    }
    GlobalData& data = GlobalData::GetInstance();
    data.LoadImageIndex();
    ImageDownloadPlan plan{std::move(contactPictureUrl), data.imageIndex, data.emoticonConf.pathMap};
    // Collects the previous, already finished thread before a new one is assigned in its place.
    m_imageThread = std::jthread();
    // Set before the thread starts, so a second call made in the meantime is refused.
    m_imageRunning = true;
    m_imageThread = std::jthread([this, plan = std::move(plan)](std::stop_token stop) {
        LogThread(__LINE__, "new thread ", "download image");
        DownloadImages(plan, stop);
        LogThread(__LINE__, "close thread ", "download image");
        m_imageRunning = false;
    });
    return true;
}

// The thread is moved out under the lock, and the local jthread's destructor requests the stop and
// joins after the lock is released.
void TaskManager::StopDownloadImageThread() {
    std::jthread thread;
    {
        std::lock_guard lock(m_transferLock);
        thread = std::move(m_imageThread);
    }
}

bool TaskManager::DownloadImageThreadRunning() const {
    return m_imageRunning.load();
}

// Refuses to start when an upgrade download is running or the URL is empty.
bool TaskManager::StartUpgradeDownload(std::u16string installerUrl) {
    std::lock_guard lock(m_transferLock);
    if (m_upgradeRunning.load() || installerUrl.empty()) {
        return false;
    }
    m_upgradeThread = std::jthread();
    m_upgradeRunning = true;
    m_upgradeThread = std::jthread([this, url = Utf16ToUtf8(installerUrl)](std::stop_token stop) {
        TransferStopScope transferStop(stop);
        const std::u16string target = GlobalData::GetInstance().systemConf.GetSetupExePath();
        CreateDirectories(GetParentFolder(target));
        transport_detail::EnsureCurlGlobal();
        std::unique_ptr<CURL, transport_detail::EasyDeleter> curl(curl_easy_init());
        // When curl_easy_init fails, nothing is downloaded, but the window is still told that the
        // download ended.
        if (curl) {
            DownloadProgress progress;
            DownloadKeepingSession(&progress, curl.get(), url, target);
        }
        LogThread(__LINE__, "close thread ", "download upgrade");
        if (const HWND window = FindWindow(WindowClassNameOf(u"CUpgradeWnd"))) {
            PostMessage(window, WM_DOWNLOAD_UPGRADE_END, 0, 0);
        }
        m_upgradeRunning = false;
    });
    return true;
}

// Refuses while an upload is running; otherwise the folder moves into the thread.
bool TaskManager::StartLogUpload(std::filesystem::path dumpFolder) {
    std::lock_guard lock(m_transferLock);
    if (m_logRunning.load()) {
        return false;
    }
    m_logThread = std::jthread();
    m_logRunning = true;
    m_logThread = std::jthread([this, folder = std::move(dumpFolder)](std::stop_token stop) {
        UploadLogs(folder, stop);
        LogThread(__LINE__, "close thread ", "upload log");
        m_logRunning = false;
    });
    return true;
}

// join does not request a stop, so this waits for each transfer to finish on its own. Threads that
// were never started are skipped.
void TaskManager::WaitTransfers() {
    std::jthread image;
    std::jthread upgrade;
    std::jthread log;
    {
        std::lock_guard lock(m_transferLock);
        image = std::move(m_imageThread);
        upgrade = std::move(m_upgradeThread);
        log = std::move(m_logThread);
    }
    for (std::jthread* thread : {&image, &upgrade, &log}) {
        if (thread->joinable()) {
            thread->join();
        }
    }
}

// Collects the HTTP thread, empties the task queue and the click statistics, collects the transfer
// threads, and then replaces the send queue. The manager can start its threads again afterwards.
void TaskManager::Shutdown() {
    std::jthread http;
    {
        std::lock_guard lock(m_taskLock);
        http = std::move(m_httpThread);
    }
    // The stopper is cleared before the thread is joined, so it is no longer registered while the
    // old thread is being collected.
    SetHttpThreadStopper(nullptr);
    // The task under way is finished first; what is still queued is dropped.
    http = std::jthread();
    {
        std::lock_guard lock(m_taskLock);
        m_tasks.clear();
        m_keptClickStats.clear();
        // A report under way that fails after this point has neither a store entry nor a keeper,
        // so its counts are kept in the emptied store.
        m_lateClickStatsKeeper = nullptr;
    }
    StopDownloadImageThread();
    {
        // Leaving this block destroys the two jthreads, which requests a stop on each and joins
        // them.
        std::jthread upgrade;
        std::jthread log;
        {
            std::lock_guard lock(m_transferLock);
            upgrade = std::move(m_upgradeThread);
            log = std::move(m_logThread);
        }
    }
    // The send under way ends first; sends not yet taken are dropped with the old queue.
    FaqSender::GetInstance().SetSendQueue(nullptr);
    // The new queue is attached to the sender again, so sends pushed after Shutdown are still run.
    m_sendQueue = MakeSendQueue();
    FaqSender::GetInstance().SetSendQueue(m_sendQueue.get());
}
