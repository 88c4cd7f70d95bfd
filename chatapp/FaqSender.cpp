/*
 * Turns replies, documents and emoticons into send tasks and plays them into the followed chat
 * window through the clipboard or a drag. Each task takes a snapshot of the target and the
 * settings. SendToIMQueued hands it to a SendQueue worker that calls RunTask; drag-and-drop
 * targets (hook 93) and SendToIM run on the calling thread instead. RunTask binds the task to the
 * thread and picks a route by the app's hook; each route backs up the clipboard, copies text,
 * images and files one piece at a time, and calls Copy2IMAction or Drop2IMAction. Sends that
 * reached the app update the per-app and per-id counters and the reply's database row, while
 * message boxes and reply-cache updates from the worker are posted to a hidden notice window owned
 * by the UI thread.
 */
#include "chatapp/FaqSender.h"

#include "chatapp/ChatAppMessages.h"
#include "chatapp/DropSend.h"
#include "chatapp/FollowManager.h"
#include "chatapp/ImStrategies.h"
#include "chatapp/InputSimulation.h"
#include "chatapp/ReplyClipboard.h"
#include "chatapp/SendQueue.h"
#include "data/ConfigManager.h"
#include "data/DatabaseManager.h"
#include "data/DocumentConf.h"
#include "data/KnowledgeNode.h"
#include "foundation/Constants.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/SystemUtils.h"
#include "foundation/TextUtils.h"
#include "foundation/UiHelpers.h"
#include "foundation/UiTexts.h"
#include "platform/win/Clock.h"
#include "platform/win/MessageBox.h"
#include "platform/win/WinTime.h"
#include "platform/win/Window.h"
#include "service/HttpTransport.h"

#include <algorithm>
#include <cstdio>

namespace {

// Clipboard backup and restore are each tried up to 20 times, 50 ms apart, about one second at
// most; a restore first waits 100 ms.
constexpr int kClipboardAttempts = 20;
constexpr DWORD kClipboardPauseMs = 50;
constexpr DWORD kRestoreSleepMs = 100;
// Length of the most-used list.
constexpr size_t kTopUsedLimit = 40;
// Image sizes in bytes above which the paste pause grows: over 512000 it doubles, and over 102400
// it grows by half.
constexpr int64_t kLargeImage = 512000;
constexpr int64_t kMediumImage = 102400;
// Media items whose ServerType equals this value are files to send; all other media are skipped.
constexpr int32_t kMediaFile = 1000;

// The task the calling thread is sending (its settings decide the clipboard bracket).
thread_local const SendTask* t_task = nullptr;

class ScopedTask {
public:
    // Saves the task bound before it, so a nested send gives the outer task back when it ends.
    explicit ScopedTask(const SendTask& task) : m_previous(t_task) { t_task = &task; }
    ~ScopedTask() { t_task = m_previous; }
    ScopedTask(const ScopedTask&) = delete;
    ScopedTask& operator=(const ScopedTask&) = delete;

private:
    const SendTask* m_previous;
};

// The clipboard bracket of a route: backed up now, restored at every end.
class ClipboardBracket {
public:
    explicit ClipboardBracket(FaqSender& sender) : m_sender(sender) { m_sender.BackupClipboard(); }
    ~ClipboardBracket() {
        if (m_active) {
            m_sender.RestoreClipboard();
        }
    }
    // Used when a route restores on its own schedule or hands its work to another task, so the
    // destructor does not restore.
    void Dismiss() { m_active = false; }
    ClipboardBracket(const ClipboardBracket&) = delete;
    ClipboardBracket& operator=(const ClipboardBracket&) = delete;

private:
    FaqSender& m_sender;
    bool m_active = true;
};

// What a worker thread passes to the notice window for a box shown on the UI thread.
struct SendNotice {
    std::u16string text;
    UINT style = 0;
};

// The message id is registered once and shared by name, so the notice window and the threads
// posting to it agree on it.
UINT NoticeMessage() {
    static const UINT id = RegisterWindowMessage(u"parlavox_SendNotice");
    return id;
}

// wParam: the id of a reply whose send the send thread has stored.
UINT ReplySentMessage() {
    // Registered by name once, like NoticeMessage, and handled by the notice window.
    static const UINT id = RegisterWindowMessage(u"parlavox_ReplySent");
    return id;
}

// A step's result: any step that went through means the send reached the chat app, even when a
// later one is stopped.
int Reached(SendTask& task, int result) {
    // Marks the task on a zero result and passes the result through unchanged.
    if (result == 0) {
        task.reached = true;
    }
    return result;
}

void Log(const std::string& line) {
    Logger::GetInstance().Info(line);
}

std::string Num(int64_t value) {
    return std::to_string(value);
}

// A thread sending a task follows the task's snapshot, so a settings change after queueing does
// not change its bracket; other threads read the live setting.
bool RestoreWanted() {
    return t_task ? t_task->options.restoreClipboard : ConfigManager::GetInstance().GetSystemSetting().restoreclipboard;
}

// Copied when a task is made, so queued sends keep the settings of the moment they were asked for.
SendOptions CurrentOptions() {
    ConfigManager& config = ConfigManager::GetInstance();
    const SystemSetting& setting = config.GetSystemSetting();
    SendOptions options;
    options.restoreClipboard = setting.restoreclipboard;
    options.simulateClick = setting.simulateclick;
    options.sendCtrl = setting.sendctrl;
    options.sendInterval = setting.sendInterval;
    options.defaultPauses = config.GetBuiltinPauseTable();
    return options;
}

void MsgPause(int msgPause) {
    if (msgPause > 0) {
        Log("sleep for msg, begin");
        Sleep(static_cast<DWORD>(msgPause));
        Log("sleep for msg, end");
    }
}

// Texts that expand to nothing are dropped, so the routes' text indices count only the non-empty
// ones.
std::vector<std::u16string> ExpandTexts(const std::vector<std::u16string>& texts) {
    std::vector<std::u16string> expanded;
    for (const std::u16string& text : texts) {
        std::u16string plain = ReplaceFaqPlaceholders(text);
        if (!plain.empty()) {
            expanded.push_back(std::move(plain));
        }
    }
    return expanded;
}

// With a 300 ms pause, a 600000-byte picture gets 600 ms, a 200000-byte one gets 450 ms, and
// anything at or below 102400 bytes keeps 300.
int ImagePastePause(const std::u16string& path, int pastePause) {
    const int64_t size = GetFileSize64(path);
    if (size > kLargeImage) {
        return pastePause * 2;
    }
    if (size > kMediumImage) {
        return static_cast<int>(pastePause * 1.5);
    }
    return pastePause;
}

FormatPathStyle PathStyleOf(const SendTask& task) {
    return task.target ? task.target->pathStyle : FormatPathStyle::Native;
}

// Trims only U+0020 spaces; an empty or all-space view gives an empty string, and '  hi  ' becomes
// 'hi'.
std::u16string TrimBlanks(std::u16string_view text) {
    const size_t first = text.find_first_not_of(u' ');
    if (first == std::u16string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(u' ');
    return std::u16string(text.substr(first, last - first + 1));
}

void PostIfWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hwnd) {
        PostMessage(hwnd, message, wParam, lParam);
    }
}

// Builds midnight of the local date 30 days back as 'YYYY-MM-DD 00:00:00'. FILETIME counts 100 ns
// units, so 30 days is 25,920,000,000,000 units; a clock below that clamps to zero instead of
// wrapping.
std::string TopUsedCutoffNow() {
    FILETIME now{};
    SystemTimeToFileTime(GetLocalTime(), &now);
    constexpr uint64_t kThirtyDays = 30ull * 24 * 3600 * 10'000'000;
    FILETIME before{now.value > kThirtyDays ? now.value - kThirtyDays : 0};
    SYSTEMTIME date{};
    FileTimeToSystemTime(before, &date);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u 00:00:00", static_cast<unsigned>(date.wYear),
                  static_cast<unsigned>(date.wMonth), static_cast<unsigned>(date.wDay));
    return text;
}

} // namespace

// --- Life ---

FaqSender& FaqSender::GetInstance() {
    // Built once on first use.
    static FaqSender sender;
    return sender;
}

FaqSender::FaqSender() {
    m_recentUse.thresholdDate = TopUsedCutoffNow();
    // The owned queue calls RunTask for every task it takes; m_queue points at it until
    // SetSendQueue swaps in another.
    m_ownQueue = std::make_unique<SendQueue>([this](SendTask& task) { RunTask(task); });
    m_queue = m_ownQueue.get();
}

FaqSender::~FaqSender() = default;

// A passed queue is not owned and must stay alive while it is used; null goes back to the owned
// queue.
void FaqSender::SetSendQueue(SendQueue* queue) {
    m_queue = queue ? queue : m_ownQueue.get();
}

SendQueue& FaqSender::Queue() {
    return *m_queue;
}

// Waits for the current queue to go idle before clearing, so no task changes the counters during
// the reset. The notice window pointer is always cleared, but the window is destroyed only on the
// UI thread, the thread that created it.
void FaqSender::ResetForTest() {
    m_queue->WaitIdle();
    m_queue = m_ownQueue.get();
    topUsedList.clear();
    {
        std::lock_guard guard(m_countLock);
        appSendCounts.clear();
        replySendCounts.clear();
        documentSendCounts.clear();
        emoticonSendCounts.clear();
    }
    m_recentUse = RecentUseStats{};
    m_recentUse.thresholdDate = TopUsedCutoffNow();
    searchBoxWindow = nullptr;
    globalSearchWindow = nullptr;
    resetPhraseBarWidth = nullptr;
    imageDownloader = nullptr;
    if (const HWND notice = m_noticeWindow.exchange(nullptr); notice && IsUiThread()) {
        DestroyWindow(notice);
    }
}

// --- Message boxes on the UI thread ---

void FaqSender::EnsureNoticeWindow() {
    // Only the UI thread creates the window, so its messages are handled there, and a live window
    // is reused. Worker threads can post to it only after an earlier call from the UI thread has
    // made it.
    if (!IsUiThread()) {
        return;
    }
    const HWND current = m_noticeWindow.load();
    if (current && IsWindow(current)) {
        return;
    }
    WindowCreateInfo info;
    info.className = u"parlavox_SendNoticeWnd";
    const HWND window = CreateWindowHandle(info, [this](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        // A notice message carries a SendNotice taken from the message data; if no value is there,
        // nothing is shown.
        if (message == NoticeMessage()) {
            if (std::optional<SendNotice> notice = TakeMessageValue<SendNotice>()) {
                ShowMessageBox(nullptr, notice->text, kProductCaption, notice->style);
            }
            return LRESULT{0};
        }
        // The reply id arrives in wParam and updates the cache on this thread.
        if (message == ReplySentMessage()) {
            NoteFaqSent(static_cast<int>(wParam));
            return LRESULT{0};
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    });
    m_noticeWindow = window;
}

// On the UI thread the box is shown at once and blocks. Elsewhere it is posted to the notice
// window; with no window or a failed post, the text only reaches the error log.
void FaqSender::ShowBox(const std::u16string& text, UINT style) {
    if (IsUiThread()) {
        ShowMessageBox(nullptr, text, kProductCaption, style);
        return;
    }
    const HWND notice = m_noticeWindow.load();
    if (!notice || !PostMessage(notice, NoticeMessage(), 0, 0, MakeMessageData(SendNotice{text, style}))) {
        Logger::GetInstance().ErrorW(u"no window to show: " + text);
    }
}

// --- Handing a send over ---

std::unique_ptr<SendTask> FaqSender::MakeTask(const std::vector<std::u16string>& texts,
                                              const std::vector<std::u16string>& images,
                                              const std::vector<std::u16string>& files, bool send, SendCounts counts,
                                              bool byHotkey) {
    // Kind 1 sends through SendToIM's hook routes. The target is a snapshot taken now, so a later
    // change of followed window does not move this task.
    auto task = std::make_unique<SendTask>();
    task->texts = texts;
    task->images = images;
    task->files = files;
    task->send = send;
    task->kind = 1;
    task->target = FollowManager::GetInstance().SnapshotTarget();
    task->options = CurrentOptions();
    task->counts = std::move(counts);
    task->byHotkey = byHotkey;
    return task;
}

void FaqSender::Push(std::unique_ptr<SendTask> task) {
    m_queue->Push(std::move(task));
}

void FaqSender::SendToIMQueued(const std::vector<std::u16string>& texts, const std::vector<std::u16string>& images,
                               const std::vector<std::u16string>& files, bool send, SendCounts counts, bool byHotkey) {
    EnsureNoticeWindow();
    std::unique_ptr<SendTask> task = MakeTask(texts, images, files, send, std::move(counts), byHotkey);
    // Drag-and-drop sends run at once on the calling thread instead of going through the queue.
    if (task->target && task->target->app.hook == 93) {
        Log("send to im directly for drag drop hook");
        RunTask(*task);
        return;
    }
    Push(std::move(task));
}

// Runs at once on the caller with default counts.
void FaqSender::SendToIM(const std::vector<std::u16string>& texts, const std::vector<std::u16string>& images,
                         const std::vector<std::u16string>& files, bool send, bool byHotkey) {
    EnsureNoticeWindow();
    std::unique_ptr<SendTask> task = MakeTask(texts, images, files, send, {}, byHotkey);
    RunTask(*task);
}

// The inner block ends ScopedTask and ScopedSendContext before counting, so counting runs with the
// outer thread state.
void FaqSender::RunTask(SendTask& task) {
    {
        ScopedTask current(task);
        SendContext context;
        if (task.target) {
            context.window = task.target->hwnd;
            context.clickOffset = task.target->app.clickOffset;
        }
        context.sendCtrl = task.options.sendCtrl;
        context.waitHotkeyKey = task.byHotkey;
        ScopedSendContext scoped(context);
        // Kind 2 is the multi-image copy queued by SendToIM, and it goes straight to the plain
        // paste route.
        if (task.kind == 2) {
            SendByPaste(task, false);
        } else {
            SendToIM(task);
        }
    }
    // A send stopped before anything went in (no chat window in front, the hotkey still held, a
    // paste the chat app did not take, nothing on the clipboard) was not made: it counts nothing.
    if (task.reached) {
        CountReachedSend(task);
    }
}

// Fills in the task's window, app id, click and four pauses, then routes by hook. An empty task
// shows the nothing-to-send box; a task without a target returns silently.
void FaqSender::SendToIM(SendTask& task) {
    if (task.texts.empty() && task.images.empty() && task.files.empty()) {
        ShowBox(std::u16string(kTextNothingToSend), MB_ICONERROR | MB_SYSTEMMODAL);
        return;
    }
    if (!task.target) {
        return;
    }
    const SendTarget& target = *task.target;
    const SupportIM& app = target.app;
    const int hook = app.hook;
    // A click is simulated only when the setting is on; 0 means no click.
    task.click = task.options.simulateClick ? app.click : 0;
    task.inputWindow = FindIMInputWindow(target.hwnd, hook);
    task.appId = app.id;

    // A send interval of 0 to 3 picks the pause level; any other value uses level 1, so 5 and -1
    // both mean 1.
    const int level = task.options.sendInterval >= 0 && task.options.sendInterval <= 3 ? task.options.sendInterval : 1;
    const PauseTable& fallback = task.options.defaultPauses;
    // The target's own pause table wins unless it is empty, and each lookup can still fall back to
    // the built-in table.
    const PauseTable& table = target.pauses.Empty() ? fallback : target.pauses;
    task.focusPause = table.Get(PauseTable::kFocus, level, fallback);
    task.clickPause = table.Get(PauseTable::kClick, level, fallback);
    task.pastePause = table.Get(PauseTable::kPaste, level, fallback);
    task.msgPause = table.Get(PauseTable::kMsg, level, fallback);

    Logger::GetInstance().InfoW(u"send to im, hwnd=" + AsciiToUtf16(HandleText(task.inputWindow)) + u", hook=" +
                                AsciiToUtf16(Num(hook)) + u", click=" + AsciiToUtf16(Num(task.click)) + u", id=" +
                                app.id);
    ClipboardBracket bracket(*this);
    switch (hook) {
    case 98:
        // Two or more images for this app are re-queued as a kind 2 copy, and this call sends
        // nothing. The copy carries the counts while this task's reached flag stays false, so the
        // send is counted once. The bracket is dismissed because this call changed nothing on the
        // clipboard.
        if (app.id == kAppWhatsApp && task.images.size() >= 2) {
            auto copy = std::make_unique<SendTask>(task);
            copy->kind = 2;
            Push(std::move(copy));
            bracket.Dismiss();
            return;
        }
        SendByPaste(task, false);
        break;
    case 97:
        SendByPaste(task, true);
        break;
    case 96:
    case 95:
        // Hooks 96 and 95 share the file-paste route; with 95, Enter follows each text when
        // sending is on.
        SendFilesByPaste(task, hook == 95);
        break;
    case 93:
        SendByDrop(task, true);
        break;
    default:
        bracket.Dismiss(); // the direct route restores at each of its own ends
        SendDirect(task, hook);
        break;
    }
}

// --- The routes ---

int FaqSender::SendDirect(SendTask& task, int hook) {
    // Hook 23 pastes in mode 2. The app with id kApp53KF uses paste mode 3 and ctrl mode 2,
    // whatever its hook.
    int pasteMode = 1;
    int ctrlMode = 1;
    if (hook == 23) {
        pasteMode = 2;
    }
    if (task.appId == kApp53KF) {
        pasteMode = 3;
        ctrlMode = 2;
    }
    // Extra paste pause per step: hook 46 waits a quarter of the paste pause (400 gives 100), hook
    // 94 the whole pause, hook 25 the whole pause only for text containing 'http', hook 10 always
    // the whole pause, and other hooks none.
    const int basePause = hook == 46 ? task.pastePause / 4 : hook == 94 ? task.pastePause : 0;
    auto extraPause = [&](std::u16string_view text) {
        if (hook == 25) {
            return text.find(u"http") != std::u16string_view::npos ? task.pastePause : 0;
        }
        if (hook == 10) {
            return task.pastePause;
        }
        return basePause;
    };
    const FormatPathStyle style = PathStyleOf(task);
    std::vector<std::u16string> files = task.files;
    bool isFirst = true;
    for (size_t i = 0; i < task.texts.size(); ++i) {
        if (i > 0) {
            MsgPause(task.msgPause);
        }
        const bool last = i + 1 == task.texts.size();
        std::vector<std::u16string> none;
        // Only the last text carries the files. carried then refers to files itself, so what
        // CopyFaqToClipboard leaves in files decides whether the separate file step below runs.
        std::vector<std::u16string>& carried = last ? files : none;
        // A failed copy restores the clipboard and returns 0 without a box.
        if (!CopyFaqToClipboard(hook, carried, task.images, task.texts[i], style)) {
            RestoreClipboard();
            return 0;
        }
        // Only the first text clicks, and only the first step focuses.
        const int result = Reached(task, Copy2IMAction(task.inputWindow, task.send, pasteMode, ctrlMode,
                                                       i == 0 ? task.click : 0, isFirst, hook, task.focusPause,
                                                       task.clickPause, extraPause(task.texts[i]), task.appId));
        if (result != 0) {
            RestoreClipboard();
            ReportSendError(result);
            return result;
        }
        isFirst = false;
    }
    // With no files left, the clipboard is restored and the send ends.
    if (files.empty()) {
        RestoreClipboard();
        return 0;
    }
    // If texts were sent, the file step waits the message pause and does not click; with no texts
    // it is the first step and clicks.
    if (!isFirst) {
        MsgPause(task.msgPause);
    }
    if (!CopyFileToClipboard(files)) {
        RestoreClipboard();
        return 0;
    }
    const int result =
        Reached(task, Copy2IMAction(task.inputWindow, task.send, pasteMode, ctrlMode, isFirst ? task.click : 0, isFirst,
                                    hook, task.focusPause, task.clickPause, extraPause(u""), task.appId));
    RestoreClipboard();
    ReportSendError(result);
    return result;
}

// Sends each expanded text, then each image, then all files as one step, pausing between steps.
// Every step calls Copy2IMAction with hook 97 and modes 1, whatever the caller's hook. The first
// stopped step ends the route with its result, and a failed clipboard copy ends it with 0.
int FaqSender::SendByPaste(SendTask& task, bool hook97) {
    ClipboardBracket bracket(*this);
    const std::vector<std::u16string> texts = ExpandTexts(task.texts);
    const FormatPathStyle style = PathStyleOf(task);
    bool sendText = task.send;
    // With hook 97, a single text with images is pasted without Enter so it stays with the
    // pictures. With one text, two images and send on, the text and the first image go without
    // Enter, and the last image takes it.
    if (hook97 && texts.size() == 1 && !task.images.empty()) {
        sendText = false;
    }
    bool isFirst = true;
    auto step = [&](bool send, int click, int pastePause) {
        const int result = Reached(task, Copy2IMAction(task.inputWindow, send, 1, 1, click, isFirst, 97,
                                                       task.focusPause, task.clickPause, pastePause, task.appId));
        isFirst = false;
        ReportSendError(result);
        return result;
    };
    for (size_t i = 0; i < texts.size(); ++i) {
        if (!isFirst) {
            MsgPause(task.msgPause);
        }
        // A fresh copy for each text, so every text's copy starts from the full file list.
        std::vector<std::u16string> files = task.files;
        if (!CopyFaqToClipboard(97, files, task.images, texts[i], style)) {
            return 0;
        }
        if (const int result = step(sendText, i == 0 ? task.click : 0, task.pastePause)) {
            return result;
        }
    }
    for (size_t j = 0; j < task.images.size(); ++j) {
        if (!isFirst) {
            MsgPause(task.msgPause);
        }
        const std::u16string& image = task.images[j];
        const int pause = ImagePastePause(image, task.pastePause);
        if (!CopyImageToClipboard(image)) {
            return 0;
        }
        // Without hook 97, every image follows the send flag; with it, only the last image does
        // and the others follow the text flag.
        bool flag = !hook97 ? task.send : (j + 1 == task.images.size() ? task.send : sendText);
        if (task.appId == kAppWhatsApp) {
            flag = true; // the app shows a picture preview that only Enter confirms
        }
        // Image steps get the click value only when no text was sent.
        if (const int result = step(flag, texts.empty() ? task.click : 0, pause)) {
            return result;
        }
    }
    if (!task.files.empty()) {
        if (!isFirst) {
            MsgPause(task.msgPause);
        }
        if (!CopyFileToClipboard(task.files)) {
            return 0;
        }
        // The file list goes as one clipboard item and clicks only when it is the first step.
        return step(task.send, isFirst ? task.click : 0, task.pastePause);
    }
    return 0;
}

// Images join the file list ahead of the files, so pictures go as files. Each text carries the
// whole list to CopyFaqToClipboard with hook 96, and the list is then pasted as one more step.
int FaqSender::SendFilesByPaste(SendTask& task, bool hook95) {
    std::vector<std::u16string> files = task.images;
    files.insert(files.end(), task.files.begin(), task.files.end());
    ClipboardBracket bracket(*this);
    const std::vector<std::u16string> texts = ExpandTexts(task.texts);
    const FormatPathStyle style = PathStyleOf(task);
    bool sendText = task.send;
    // A single text with files is pasted without Enter so the files join it; with hook 95, Enter
    // follows every text anyway when sending is on.
    if (texts.size() == 1 && !files.empty()) {
        sendText = false;
    }
    if (task.send && hook95) {
        sendText = true;
    }
    bool isFirst = true;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (!isFirst) {
            MsgPause(task.msgPause);
        }
        std::vector<std::u16string> carried = files;
        if (!CopyFaqToClipboard(96, carried, {}, texts[i], style)) {
            return 0;
        }
        const int result =
            Reached(task, Copy2IMAction(task.inputWindow, sendText, 1, 1, i == 0 ? task.click : 0, isFirst, 96,
                                        task.focusPause, task.clickPause, task.pastePause, task.appId));
        isFirst = false;
        if (result != 0) {
            ReportSendError(result);
            return result;
        }
    }
    if (files.empty()) {
        return 0;
    }
    if (!isFirst) {
        MsgPause(task.msgPause);
    }
    if (!CopyFileToClipboard(files)) {
        return 0;
    }
    const int result = Reached(task, Copy2IMAction(task.inputWindow, task.send, 1, 1, isFirst ? task.click : 0, isFirst,
                                                   96, task.focusPause, task.clickPause, task.pastePause, task.appId));
    ReportSendError(result);
    return result;
}

// Texts go by paste and files by a real drag. Images are dragged as files ahead of the files,
// except that the app id checked here keeps its images apart when it has no files, and they are
// then pasted as a file list at the end.
int FaqSender::SendByDrop(SendTask& task, bool /*sendEachText*/) {
    std::vector<std::u16string> files = task.files;
    std::vector<std::u16string> images = task.images;
    if (!images.empty() && (task.appId != u"doudian" || !files.empty())) {
        files.insert(files.begin(), images.begin(), images.end());
        images.clear();
    }
    ClipboardBracket bracket(*this);
    const std::vector<std::u16string> texts = ExpandTexts(task.texts);
    const FormatPathStyle style = PathStyleOf(task);
    bool isFirst = true;
    int result = 0;
    // Stops at the first text step that fails, and the later steps do not run.
    for (size_t i = 0; i < texts.size() && result == 0; ++i) {
        if (!isFirst) {
            MsgPause(task.msgPause);
        }
        std::vector<std::u16string> carried = files;
        if (!CopyFaqToClipboard(96, carried, {}, texts[i], style)) {
            return 0;
        }
        result = Reached(task, Copy2IMAction(task.inputWindow, task.send, 1, 1, i == 0 ? task.click : 0, isFirst, 96,
                                             task.focusPause, task.clickPause, task.pastePause, task.appId));
        isFirst = false;
    }
    if (result == 0 && !files.empty()) {
        if (!isFirst) {
            MsgPause(task.msgPause);
        }
        // The drop gets the click and the full focus only when no text went before it.
        result = Reached(task, Drop2IMAction(task.inputWindow, files, task.send, isFirst ? task.click : 0, isFirst,
                                             task.appId, task.focusPause, task.clickPause, task.pastePause));
    } else if (result == 0 && task.appId == u"doudian" && !images.empty()) {
        if (!isFirst) {
            MsgPause(task.msgPause);
        }
        if (!CopyFileToClipboard(images)) {
            return 0;
        }
        result = Reached(task, Copy2IMAction(task.inputWindow, task.send, 1, 1, isFirst ? task.click : 0, isFirst, 96,
                                             task.focusPause, task.clickPause, task.pastePause, task.appId));
    }
    // Restores before reporting, so on the UI thread, where drag sends run, the clipboard is back
    // before any modal box waits. The early returns above still restore through the bracket.
    bracket.Dismiss();
    RestoreClipboard();
    ReportSendError(result);
    return result;
}

// --- The clipboard bracket ---

void FaqSender::BackupClipboard() {
    // Does nothing when restoring is off. Each failure is logged and retried; after the last
    // attempt the send goes on without a backup.
    if (!RestoreWanted()) {
        return;
    }
    Log("backup clipboard, begin");
    CClipboardBackup& backup = FollowManager::GetInstance().clipboardBackup;
    for (int attempt = 0; attempt < kClipboardAttempts; ++attempt) {
        if (backup.Backup()) {
            break;
        }
        Logger::GetInstance().Error("fail to backup clipboard");
        Sleep(kClipboardPauseMs);
    }
    Log("backup clipboard, end");
}

// The 100 ms wait comes first so the chat app has read the pasted data before the old content
// returns. A success ends the retries, and only running out of all 20 attempts is logged.
void FaqSender::RestoreClipboard() {
    if (!RestoreWanted()) {
        return;
    }
    Log("sleep for restore clipboard, begin");
    Sleep(kRestoreSleepMs);
    Log("sleep for restore clipboard, end");
    CClipboardBackup& backup = FollowManager::GetInstance().clipboardBackup;
    for (int attempt = 0; attempt < kClipboardAttempts; ++attempt) {
        if (backup.Restore()) {
            return;
        }
        Sleep(kClipboardPauseMs);
    }
    Logger::GetInstance().Error("fail to restore clipboard");
}

// Zero reports nothing. Error 5 while not running as administrator shows the need-admin box, and
// the three stop codes log and show a warning. Any other code, including a negative drop result,
// is only logged.
void FaqSender::ReportSendError(int error) {
    if (error == 0) {
        return;
    }
    if (error == 5 && GlobalData::GetInstance().systemConf.runAsAdmin == 0) {
        ShowBox(std::u16string(kTextNeedAdmin), MB_ICONERROR | MB_SYSTEMMODAL);
        return;
    }
    struct Stop {
        DWORD error;
        const char* log;
        std::u16string_view text;
    };
    static constexpr Stop kStops[] = {
        {kErrorTargetNotInFront, "send stopped, the chat window is not in front", kTextTargetNotInFront},
        {kErrorHotkeyKeyHeld, "send stopped, the hotkey's key is still held", kTextHotkeyKeyHeld},
        {kErrorPasteNotTaken, "send stopped, the chat app did not take the paste", kTextPasteNotTaken},
    };
    for (const Stop& stop : kStops) {
        if (static_cast<DWORD>(error) == stop.error) {
            Logger::GetInstance().Error(stop.log);
            ShowBox(std::u16string(stop.text), MB_ICONWARNING | MB_SYSTEMMODAL);
            return;
        }
    }
    Log("failed to send faq, ret=" + Num(error));
}

// --- Documents and emoticons ---

void FaqSender::SendDocument(int documentId, bool send, std::u16string path) {
    // When KickOff returns true, nothing happens. A missing file shows the nothing-to-send box. A
    // positive document id is counted as a cloud document and any other as the local path, once
    // the send reaches the app.
    if (KickOff()) {
        return;
    }
    if (path.empty() || !FileExists(path)) {
        ShowBox(std::u16string(kTextNothingToSend), MB_ICONERROR | MB_SYSTEMMODAL);
        return;
    }
    SendCounts counts;
    if (documentId > 0) {
        counts.cloudDocumentIds.push_back(documentId);
    } else {
        counts.localDocument = path;
    }
    SendToIMQueued({}, {}, {path}, send, std::move(counts));
}

// Checks only that the file is non-empty. The image goes with a fixed placeholder text, and Enter
// follows the senddirect setting.
void FaqSender::SendEmoticon(int emoticonId, const std::u16string& path) {
    if (KickOff()) {
        return;
    }
    if (path.empty() || !FileNotEmpty(path)) {
        ShowBox(std::u16string(kTextNothingToSend), MB_ICONERROR | MB_SYSTEMMODAL);
        return;
    }
    SendCounts counts;
    counts.emoticonId = emoticonId;
    SendToIMQueued({u"#图1#"}, {path}, {}, ConfigManager::GetInstance().GetSystemSetting().senddirect,
                   std::move(counts));
}

// --- Counters ---

void FaqSender::CountImSend(const std::u16string& appId) {
    // Empty app ids are not counted. The lock guards the counters between the send worker and the
    // readers.
    if (appId.empty()) {
        return;
    }
    std::lock_guard guard(m_countLock);
    ++appSendCounts[appId];
}

// Ids of 0 or below are not counted.
void FaqSender::CountIdSend(int id, std::map<int32_t, int32_t>& counts) {
    if (id <= 0) {
        return;
    }
    std::lock_guard guard(m_countLock);
    ++counts[id];
}

// Empties the per-app counts into 'id_count' entries joined by commas.
std::u16string FaqSender::TakeImSendStats() {
    std::lock_guard guard(m_countLock);
    std::vector<std::u16string> entries;
    for (const auto& [id, count] : appSendCounts) {
        entries.push_back(id + u"_" + AsciiToUtf16(Num(count)));
    }
    appSendCounts.clear();
    return JoinW(entries, u",");
}

// Empties one id map into 'id_count' entries in ascending id order: {7: 2, 12: 1} gives
// '7_2,12_1'.
std::u16string FaqSender::TakeStats(std::map<int32_t, int32_t>& counts) {
    std::lock_guard guard(m_countLock);
    std::vector<std::u16string> entries;
    for (const auto& [id, count] : counts) {
        entries.push_back(AsciiToUtf16(Num(id) + "_" + Num(count)));
    }
    counts.clear();
    return JoinW(entries, u",");
}

std::u16string FaqSender::TakeReplySendStats() {
    return TakeStats(replySendCounts);
}

std::u16string FaqSender::TakeDocumentSendStats() {
    return TakeStats(documentSendCounts);
}

std::u16string FaqSender::TakeEmoticonSendStats() {
    return TakeStats(emoticonSendCounts);
}

// Counts every part of a reached send: the app, the reply, cloud documents by id, a local
// document, and an emoticon in both the database and the emoticon counter.
void FaqSender::CountReachedSend(const SendTask& task) {
    CountImSend(task.appId);
    const SendCounts& counts = task.counts;
    RecordFaqSend(counts.replyId);
    for (const int32_t id : counts.cloudDocumentIds) {
        CountIdSend(id, documentSendCounts);
    }
    if (!counts.localDocument.empty()) {
        DatabaseManager::GetInstance().IncSendCountByKey("FilePath", counts.localDocument, "T_File_Info");
    }
    if (counts.emoticonId > 0) {
        DatabaseManager::GetInstance().IncSendCountById(counts.emoticonId, "T_Emoticon_Info");
        CountIdSend(counts.emoticonId, emoticonSendCounts);
    }
}

// Ids below 1 are ignored. The database row is raised first; only when a row changed is the cache
// updated, on the UI thread directly or through the notice window from other threads. The id is
// formatted from an int, so the statement carries only digits.
void FaqSender::RecordFaqSend(int replyId) {
    if (replyId < 1) {
        return;
    }
    CountIdSend(replyId, replySendCounts);
    const int changed = DatabaseManager::GetInstance().ExecuteSql(
        "UPDATE T_Faq_Info SET SendCount = SendCount + 1, LastClickDate = datetime('now', 'localtime') WHERE Id = " +
        Num(replyId));
    if (changed < 1) {
        return;
    }
    if (IsUiThread()) {
        NoteFaqSent(replyId);
        return;
    }
    // The cache and the most-used list belong to the UI thread.
    const HWND notice = m_noticeWindow.load();
    if (!notice || !PostMessage(notice, ReplySentMessage(), static_cast<WPARAM>(replyId), 0)) {
        Logger::GetInstance().Warn("no window to note the send of reply " + Num(replyId));
    }
}

// Raises the cached node's count and date and mirrors them into the recent-use maps. The stored
// date is replaced only when the new one compares greater as a string; then the most-used list is
// checked for a change.
void FaqSender::NoteFaqSent(int replyId) {
    KnowledgeNode* reply = GlobalData::GetInstance().faqConf.FindFaq(replyId);
    if (!reply) {
        return;
    }
    reply->SendCount += 1;
    reply->LastClickDate = GetLocalTimeText();
    auto& counts = m_recentUse.sendCounts;
    auto& dates = m_recentUse.lastClickDates;
    if (!counts.contains(replyId)) {
        counts[replyId] = reply->SendCount;
        dates[replyId] = reply->LastClickDate;
    } else {
        counts[replyId] = reply->SendCount;
        if (dates[replyId] < reply->LastClickDate) {
            dates[replyId] = reply->LastClickDate;
        }
    }
    RefreshTopUsed(1, replyId);
}

// Orders reply ids by send count, higher first, then by last-click text, greater first; a missing
// date is empty and sorts last. The stable sort keeps map order for full ties, and the list is cut
// at 40.
std::vector<int32_t> FaqSender::BuildTopUsedList() const {
    std::vector<int32_t> ids;
    for (const auto& [id, count] : m_recentUse.sendCounts) {
        ids.push_back(id);
    }
    auto dateOf = [&](int32_t id) {
        auto it = m_recentUse.lastClickDates.find(id);
        return it == m_recentUse.lastClickDates.end() ? std::string() : it->second;
    };
    std::stable_sort(ids.begin(), ids.end(), [&](int32_t a, int32_t b) {
        const int32_t countA = m_recentUse.sendCounts.at(a);
        const int32_t countB = m_recentUse.sendCounts.at(b);
        if (countA != countB) {
            return countA > countB;
        }
        return dateOf(a) > dateOf(b);
    });
    if (ids.size() > kTopUsedLimit) {
        ids.resize(kTopUsedLimit);
    }
    return ids;
}

// Kind 1 notifies the sort and search windows unless a non-empty cached list equals a fresh build.
// Kind 2 notifies when the reply is in the cached list. The return tells whether a notification
// went out, and the cached list itself is not changed here.
bool FaqSender::RefreshTopUsed(int kind, int replyId) {
    auto notify = [&] {
        PostIfWindow(GlobalData::GetInstance().faqSortWindow.load(), WM_TOPUSED_CHANGED, 0, 0);
        PostIfWindow(globalSearchWindow.load(), WM_TOPUSED_CHANGED, 0, 0);
    };
    if (kind == 1) {
        if (!topUsedList.empty() && BuildTopUsedList() == topUsedList) {
            return false;
        }
        notify();
        return true;
    }
    if (kind == 2 && std::find(topUsedList.begin(), topUsedList.end(), replyId) != topUsedList.end()) {
        notify();
        return true;
    }
    return false;
}

// --- The reply ---

std::vector<std::u16string> GetImagesForSend(const KnowledgeNode& reply) {
    // Maps each image name to its cache path. A name EnsureLocalImage cannot provide is queued for
    // download unless it is listed as missing, and any queued name raises a yes/no box. Yes sends
    // the pictures at hand; no starts downloads of all names and returns the single '-1' entry.
    // Names already listed as missing are dropped without asking.
    GlobalData& data = GlobalData::GetInstance();
    std::vector<std::u16string> names;
    SplitW(names, reply.Image, kImageListSeparator, true, false);
    const std::u16string folder = data.systemConf.GetImagesPath();
    std::vector<std::u16string> paths;
    bool missing = false;
    for (const std::u16string& name : names) {
        const std::u16string path = folder + MakeCacheFileName(name);
        if (data.EnsureLocalImage(path)) {
            paths.push_back(path);
        } else if (!data.missingFiles.Contains(name)) {
            data.imagesToDownload.Insert(name);
            missing = true;
        }
    }
    if (!missing) {
        return paths;
    }
    std::u16string text = u"话术";
    if (!reply.AnswerOrName.empty()) {
        // The box quotes at most the first 10 characters of the answer, with an ellipsis when the
        // answer is longer.
        text += u"【" + reply.AnswerOrName.substr(0, 10) + (reply.AnswerOrName.size() > 10 ? u"..." : u"") + u"】";
    }
    text += u"发送失败\n图片正在下载，请稍候再试\n\n继续发送话术，请点击 是\n取消发送话术，请点击 否";
    if (ShowMessageBox(nullptr, text, kProductCaption, MB_YESNO | MB_ICONINFORMATION | MB_SYSTEMMODAL) == IDYES) {
        return paths;
    }
    const auto& download = FaqSender::GetInstance().imageDownloader;
    for (const std::u16string& name : names) {
        // A set downloader callback is used instead of the direct download.
        if (download) {
            download(name);
        } else {
            DownloadReplyImageNow(name, folder + MakeCacheFileName(name));
        }
    }
    return {u"-1"};
}

void SendFaq2IM(const KnowledgeNode* reply, bool mode, bool byHotkey) {
    if (KickOff()) {
        return;
    }
    if (!reply) {
        ShowMessageBox(nullptr, kTextReplyMissing, kProductCaption, MB_ICONERROR | MB_SYSTEMMODAL);
        return;
    }
    GlobalData& data = GlobalData::GetInstance();
    // A box of the send runs a nested loop in which a sync or an edit result may reload the
    // knowledge cache and free the reply: a reply of the cache is looked up again after it, and
    // only its id is kept. A reply the caller made (an AI answer) is the caller's to keep.
    const int32_t replyId = reply->Id;
    const bool cached = replyId > 0 && data.faqConf.FindFaq(replyId) == reply;
    // A lone '-1' path is the cancel mark from GetImagesForSend.
    auto cancelled = [](const std::vector<std::u16string>& paths) { return paths.size() == 1 && paths[0] == u"-1"; };
    std::u16string imageList = reply->Image;
    std::vector<std::u16string> images = GetImagesForSend(*reply);
    if (cancelled(images)) {
        return;
    }
    while (cached) {
        reply = data.faqConf.FindFaq(replyId);
        if (!reply) {
            ShowMessageBox(nullptr, kTextReplyMissing, kProductCaption, MB_ICONERROR | MB_SYSTEMMODAL);
            return;
        }
        // Its text is taken as it is now, so are its pictures: an edit while the question was open
        // may have changed them (and asking again may see another edit).
        if (reply->Image == imageList) {
            break;
        }
        imageList = reply->Image;
        images = GetImagesForSend(*reply);
        if (cancelled(images)) {
            return;
        }
    }
    std::vector<DocumentInfo> media;
    if (!reply->Media.empty()) {
        media = ParseMediaJson(reply->Media);
    }
    std::u16string answer = reply->AnswerOrName;
    // Date and time marks are replaced with the values at send time.
    if (answer.find(kMarkDate) != std::u16string::npos) {
        ReplaceAllW(answer, kMarkDate, GetReplyDateText());
    }
    if (answer.find(kMarkTime) != std::u16string::npos) {
        ReplaceAllW(answer, kMarkTime, GetReplyTimeText());
    }
    Logger::GetInstance().Info("send faq : " + Utf16ToUtf8(answer.substr(0, 100)));

    // With mode on, the answer is split at each segment mark into space-trimmed pieces and empty
    // pieces are dropped, so 'a<mark> <mark>b' sends 'a' and 'b'. With mode off, the marks become
    // kCrLf in a single text. Mode is also passed on as the send flag.
    std::vector<std::u16string> texts;
    if (!answer.empty()) {
        if (mode) {
            size_t from = 0;
            for (;;) {
                const size_t at = answer.find(kMarkSegment, from);
                std::u16string piece =
                    TrimBlanks(std::u16string_view(answer).substr(from, at == std::u16string::npos ? at : at - from));
                if (!piece.empty()) {
                    texts.push_back(std::move(piece));
                }
                if (at == std::u16string::npos) {
                    break;
                }
                from = at + kMarkSegment.size();
            }
        } else {
            ReplaceAllW(answer, kMarkSegment, kCrLf);
            texts.push_back(answer);
        }
    }

    std::vector<std::u16string> files;
    std::vector<int32_t> documentIds;
    // Only file media are sent. A cloud path naming a known document is skipped if its server file
    // is listed as missing. If its local copy is gone, a missing-file notice goes to the sort
    // window and the whole send stops. Any path is kept only if the file exists.
    for (const DocumentInfo& item : media) {
        if (item.ServerType != kMediaFile) {
            continue;
        }
        std::u16string path = item.MediaId;
        if (IsCloudFilePath(path)) {
            if (const DocumentInfo* document = data.documentConf.FindCloudDocumentInText(path)) {
                if (data.missingFiles.Contains(document->ServerPath)) {
                    continue;
                }
                path = document->AbsolutePath;
                if (!FileExists(path)) {
                    data.PostToFaqSortWnd(WM_FAQ_MISSING_FILE, static_cast<WPARAM>(replyId));
                    return;
                }
                documentIds.push_back(document->ServerId);
            }
        }
        if (FileExists(path)) {
            files.push_back(path);
        }
    }
    // If nothing is left after the filters, the nothing-to-send box is shown directly.
    if (texts.empty() && images.empty() && files.empty()) {
        ShowMessageBox(nullptr, kTextNothingToSend, kProductCaption, MB_ICONERROR | MB_SYSTEMMODAL);
        return;
    }
    SendCounts counts;
    counts.replyId = replyId;
    counts.cloudDocumentIds = std::move(documentIds);
    // Counted by id once the send has reached the chat app: a send to a drag-and-drop app runs now,
    // and its error box runs a loop in which the reply may go.
    FaqSender::GetInstance().SendToIMQueued(texts, images, files, mode, std::move(counts), byHotkey);
}

// Tells the sort window, the phrase bar and the global search to reload the search history; each
// post is skipped when its window is null.
void NotifySearchHistoryChanged() {
    FaqSender& sender = FaqSender::GetInstance();
    PostIfWindow(GlobalData::GetInstance().faqSortWindow.load(), WM_SEARCH_HISTORY_CHANGED, 0, 1);
    PostIfWindow(sender.searchBoxWindow.load(), WM_REBUILD_PHRASE_BAR, 0, 0);
    PostIfWindow(sender.globalSearchWindow.load(), WM_SEARCH_HISTORY_CHANGED, 0, 1);
}

// The phrase-bar width callback runs synchronously between the posts, before the search box is
// told to redock.
void NotifyPhraseBarLayoutChanged() {
    FaqSender& sender = FaqSender::GetInstance();
    PostIfWindow(GlobalData::GetInstance().faqSortWindow.load(), WM_SEARCH_HISTORY_CHANGED, 1, 0);
    if (sender.resetPhraseBarWidth) {
        sender.resetPhraseBarWidth();
    }
    PostIfWindow(sender.searchBoxWindow.load(), WM_REDOCK, 0, 0);
    PostIfWindow(sender.globalSearchWindow.load(), WM_SEARCH_HISTORY_CHANGED, 1, 0);
}
