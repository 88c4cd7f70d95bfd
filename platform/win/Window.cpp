/*
 * Gives Win32-style window handles, messages, timers and modal runs on top of Qt widgets. UiCore
 * keeps one entry per window under a tagged handle. PostMessage queues a message under a lock from
 * any thread and wakes the Dispatcher with a custom Qt event, which drains the queue in batches on
 * the UI thread; SendMessage runs the window procedure directly, and only on the UI thread. Timers
 * sit in a table fired by one single-shot QTimer, or by RunLoopUntil moving a virtual clock
 * forward. Modal runs are nested loops that EndModal, DestroyWindow or CancelModalRuns end.
 * Handles without the tag go to the ForeignWindowBackend.
 */
#include "platform/win/Window.h"

#include "platform/win/Clock.h"
#include "platform/win/PlatformLog.h"
#include "platform/win/QtText.h"
#include "platform/win/SystemInfo.h"
#include "platform/win/WmWithdrawal.h"

#include <QCloseEvent>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>

namespace {

// SetTimer raises shorter intervals to this, so SetTimer(hwnd, id, 0) fires every 10 ms instead of
// spinning.
constexpr UINT kMinTimerElapse = 10;
// Posted messages handled per turn of the Qt loop, so input and painting still get their turn.
constexpr int kDeliveryBatch = 1024;
// A test clock gives up a modal run when nothing at all happens for this long in real time.
constexpr int kStallLimitMs = 10'000;
// Atomic because SetIdleStallLimit may be called from any thread; DestroyAllWindows puts the
// default back.
std::atomic<int> g_stallLimitMs{kStallLimitMs};
// Set while the program ends (UI thread only).
bool g_modalRunsRefused = false;

// A handle as a map key; the timer table uses it as the first half of its key.
uintptr_t Key(HWND hwnd) {
    return reinterpret_cast<uintptr_t>(hwnd);
}

// Hides at once but deletes on a later turn of the Qt loop, so a widget whose own event is still
// on the stack is not freed under it.
struct WidgetDeleter {
    void operator()(QWidget* widget) const {
        if (widget) {
            widget->hide();
            widget->deleteLater();
        }
    }
};

// Held by shared_ptr, so a Dispatch in progress keeps the entry alive after Remove has erased it
// from the table. destroying is set before WM_DESTROY, so nested DestroyWindow calls, IsWindow and
// FindAll treat the window as gone from then on. activatedOnShow records whether the last show
// activated it, so a widget attached later is shown the same way.
struct WindowEntry {
    HWND hwnd = nullptr;
    std::u16string className;
    std::u16string title; // guarded by the registry lock: workers look windows up by title
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND owner = nullptr;
    RECT rect{};
    WindowProc proc;
    std::unique_ptr<QWidget, WidgetDeleter> widget;
    QObject* closeFilter = nullptr;
    std::atomic<bool> destroying{false};
    bool activatedOnShow = false;
};

// The queue owns data until Dispatch moves it to the handler's slot.
struct QueuedMessage {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::unique_ptr<MessageData> data;
};

// due is in ClockSource milliseconds. order grows with each SetTimer, so among timers due at the
// same moment the one set earlier fires first.
struct Timer {
    UINT elapse = 0;
    uint64_t due = 0;
    uint64_t order = 0;
};

// Lives on RunModal's stack; its address stays in UiCore::modalRuns only while that run is in
// progress.
struct ModalRun {
    HWND hwnd = nullptr;
    bool ended = false;
    INT_PTR result = 0;
};

// One slot per Dispatch in progress on this thread, innermost last, so a handler sees only its own
// message's data even when it sends further messages.
thread_local std::vector<std::unique_ptr<MessageData>*> t_dispatchSlots;

class Dispatcher;

// Everything the layer keeps about our windows. The lock guards the window table, the titles and
// the message queue, which workers reach through PostMessage and FindWindow; the rest is touched
// on the UI thread only.
class UiCore {
public:
    // Get is reached from workers too, so the first call can come from any thread.
    static UiCore& Get() {
        // Never destroyed: workers may still post while the process ends.
        static UiCore* core = new UiCore;
        return *core;
    }

    // Null and foreign handles are rejected before the lock is taken.
    std::shared_ptr<WindowEntry> Find(HWND hwnd) {
        if (!hwnd || !IsOwnWindowHandle(hwnd)) {
            return nullptr;
        }
        std::lock_guard lock(m_lock);
        auto it = m_windows.find(Key(hwnd));
        return it == m_windows.end() ? nullptr : it->second;
    }

    // A copy made under the lock, so callers may create or destroy windows while they walk it. Map
    // order is creation order, because handles only grow.
    std::vector<std::shared_ptr<WindowEntry>> Snapshot() {
        std::lock_guard lock(m_lock);
        std::vector<std::shared_ptr<WindowEntry>> out;
        out.reserve(m_windows.size());
        for (auto& [key, entry] : m_windows) {
            out.push_back(entry);
        }
        return out;
    }

    // Handles are the tag ORed with a counter that is never reused: the first window is
    // 0x4000000000000001, and a stale handle never finds a newer window.
    HWND Add(std::shared_ptr<WindowEntry> entry) {
        std::lock_guard lock(m_lock);
        const HWND hwnd = reinterpret_cast<HWND>(kOwnWindowTag | m_nextHandle++);
        entry->hwnd = hwnd;
        m_windows.emplace(Key(hwnd), std::move(entry));
        return hwnd;
    }

    // Drops the window and takes its queued messages out, so their data dies with the window.
    std::deque<QueuedMessage> Remove(HWND hwnd) {
        std::deque<QueuedMessage> dropped;
        std::lock_guard lock(m_lock);
        m_windows.erase(Key(hwnd));
        // stable_partition keeps the other windows' messages in the order they were posted.
        auto keep = std::stable_partition(m_queue.begin(), m_queue.end(),
                                          [hwnd](const QueuedMessage& m) { return m.hwnd != hwnd; });
        std::move(keep, m_queue.end(), std::back_inserter(dropped));
        m_queue.erase(keep, m_queue.end());
        return dropped;
    }

    std::u16string Title(const WindowEntry& entry) {
        std::lock_guard lock(m_lock);
        return entry.title;
    }

    void SetTitle(WindowEntry& entry, std::u16string_view title) {
        std::lock_guard lock(m_lock);
        entry.title = title;
    }

    // An empty title matches any title. Map order means the oldest matching window comes first.
    std::vector<HWND> FindAll(std::u16string_view className, std::u16string_view title, size_t limit) {
        std::vector<HWND> out;
        std::lock_guard lock(m_lock);
        for (auto& [key, entry] : m_windows) {
            if (entry->destroying || entry->className != className || (!title.empty() && entry->title != title)) {
                continue;
            }
            out.push_back(entry->hwnd);
            if (out.size() >= limit) {
                break;
            }
        }
        return out;
    }

    // A message is taken only when its window is in the table at the moment of posting; otherwise
    // data stays with the caller. m_wakePending lets at most one wake event wait at a time,
    // however many messages are posted.
    bool Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, std::unique_ptr<MessageData>& data) {
        bool wake = false;
        bool accepted = false;
        {
            std::lock_guard lock(m_lock);
            if (m_windows.count(Key(hwnd))) {
                accepted = true;
                m_queue.push_back({hwnd, message, wParam, lParam, std::move(data)});
                if (!m_wakePending) {
                    m_wakePending = true;
                    wake = true;
                }
            }
        }
        // The wake event is posted outside m_lock.
        if (wake) {
            RequestWake();
        }
        return accepted;
    }

    bool PopMessage(QueuedMessage& out, bool& wakeNeeded) {
        std::lock_guard lock(m_lock);
        if (m_queue.empty()) {
            return false;
        }
        out = std::move(m_queue.front());
        m_queue.pop_front();
        // A handler may run a nested loop; it must find a wake-up waiting for the messages behind.
        wakeNeeded = !m_queue.empty() && !m_wakePending;
        if (wakeNeeded) {
            m_wakePending = true;
        }
        return true;
    }

    size_t QueueSize() {
        std::lock_guard lock(m_lock);
        return m_queue.size();
    }

    std::deque<QueuedMessage> TakeQueue() {
        std::lock_guard lock(m_lock);
        std::deque<QueuedMessage> all;
        all.swap(m_queue);
        return all;
    }

    void OnWake();
    void RequestWake();
    Dispatcher* EnsureDispatcher();
    void ArmTimer();

    // Keyed by (window, timer id); touched on the UI thread only.
    std::map<std::pair<uintptr_t, UINT_PTR>, Timer> timers;
    uint64_t timerOrder = 0;
    std::vector<ModalRun*> modalRuns;
    HWND active = nullptr;
    bool quit = false;
    int quitCode = 0;

    // Read on every call that takes a handle, from any thread.
    std::atomic<ForeignWindowBackend*> foreign{nullptr};
    // Lets NotifyObserver return without taking observerLock when no observer is set.
    std::atomic<bool> hasObserver{false};
    std::mutex observerLock;
    PostObserver observer;

    std::mutex namesLock;
    // Name to id for RegisterWindowMessage; std::less<> lets a u16string_view look up without a
    // copy.
    std::map<std::u16string, UINT, std::less<>> registeredNames;

private:
    std::mutex m_lock;
    std::map<uintptr_t, std::shared_ptr<WindowEntry>> m_windows;
    uint64_t m_nextHandle = 1;
    std::deque<QueuedMessage> m_queue;
    // True from the moment a wake event is requested until OnWake starts handling it.
    bool m_wakePending = false;

    std::mutex m_dispatcherLock;
    Dispatcher* m_dispatcher = nullptr;

    // Called at the start of OnWake, so a message posted during the drain asks for a fresh wake
    // instead of waiting on one that is already being handled.
    void ClearWakePending() {
        std::lock_guard lock(m_lock);
        m_wakePending = false;
    }
};

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// A QObject on the application's thread that turns wake events into queue drains and owns the
// real-time timer for the timer table.
class Dispatcher final : public QObject {
public:
    Dispatcher() {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        // After firing, the timer is re-armed for the next due time, or stopped when none remains.
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            FireDueTimers();
            UiCore::Get().ArmTimer();
        });
    }

    bool event(QEvent* e) override {
        if (e->type() == kWakeEvent) {
            UiCore::Get().OnWake();
            return true;
        }
        return QObject::event(e);
    }

    QTimer m_timer{this};
};

// Created lazily once a QCoreApplication exists, then moved to its thread so wake events posted
// from workers are handled on the UI thread. Returns null before the application exists, and then
// no wake is posted.
Dispatcher* UiCore::EnsureDispatcher() {
    std::lock_guard lock(m_dispatcherLock);
    if (!m_dispatcher) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            return nullptr;
        }
        m_dispatcher = new Dispatcher;
        if (m_dispatcher->thread() != app->thread()) {
            m_dispatcher->moveToThread(app->thread());
        }
    }
    return m_dispatcher;
}

void UiCore::RequestWake() {
    if (Dispatcher* d = EnsureDispatcher()) {
        QCoreApplication::postEvent(d, new QEvent(kWakeEvent));
    }
}

// Under a virtual clock no real timer runs, because RunLoopUntil moves time on itself; due 0 means
// there are no timers. Example: due 1500 at now 1200 waits 300 ms, and an overdue timer waits 0
// and fires on the next turn. The wait is capped at the largest int.
void ArmTimerOn(Dispatcher* d, uint64_t due) {
    ClockSource& clock = GetClockSource();
    if (clock.IsVirtual() || due == 0) {
        d->m_timer.stop();
        return;
    }
    const uint64_t now = clock.NowMs();
    const uint64_t wait = due > now ? due - now : 0;
    d->m_timer.start(static_cast<int>(std::min<uint64_t>(wait, 0x7FFFFFFF)));
}

void UiCore::ArmTimer() {
    if (Dispatcher* d = EnsureDispatcher()) {
        ArmTimerOn(d, NextTimerDue());
    }
}

// The data slot is pushed before the call and popped after it, so CurrentSlot sees it during the
// call. A throwing procedure is logged and yields 0. Data the handler did not take is destroyed on
// return.
LRESULT Dispatch(const std::shared_ptr<WindowEntry>& entry, UINT message, WPARAM wParam, LPARAM lParam,
                 std::unique_ptr<MessageData> data) {
    t_dispatchSlots.push_back(&data);
    LRESULT result = 0;
    try {
        result = entry->proc ? entry->proc(entry->hwnd, message, wParam, lParam)
                             : DefWindowProc(entry->hwnd, message, wParam, lParam);
    } catch (const std::exception& e) {
        PlatformLog(PlatformLogLevel::Error, std::string("window procedure of ") + ToUtf8Text(entry->className) +
                                                 " threw on message " + std::to_string(message) + ": " + e.what());
    } catch (...) {
        PlatformLog(PlatformLogLevel::Error, std::string("window procedure of ") + ToUtf8Text(entry->className) +
                                                 " threw on message " + std::to_string(message));
    }
    t_dispatchSlots.pop_back();
    return result;
}

// The window is looked up at delivery time, since it may have been destroyed since the post.
void Deliver(QueuedMessage& m) {
    std::shared_ptr<WindowEntry> entry = UiCore::Get().Find(m.hwnd);
    if (!entry) {
        return; // the window went away; m.data dies with m
    }
    Dispatch(entry, m.message, m.wParam, m.lParam, std::move(m.data));
}

// A negative limit drains until the queue is empty, including messages posted while it runs.
size_t DrainBatch(int limit) {
    UiCore& core = UiCore::Get();
    size_t delivered = 0;
    while (limit < 0 || static_cast<int>(delivered) < limit) {
        QueuedMessage m;
        bool wake = false;
        if (!core.PopMessage(m, wake)) {
            break;
        }
        if (wake) {
            core.RequestWake();
        }
        Deliver(m);
        ++delivered;
    }
    return delivered;
}

// Posted messages reach windows here: each wake handles up to kDeliveryBatch messages, then
// requests another wake for the rest.
void UiCore::OnWake() {
    ClearWakePending();
    DrainBatch(kDeliveryBatch);
    if (QueueSize() > 0) {
        // The batch ran out: come back after Qt has had its turn.
        bool wake = false;
        {
            std::lock_guard lock(m_lock);
            if (!m_wakePending) {
                m_wakePending = true;
                wake = true;
            }
        }
        if (wake) {
            RequestWake();
        }
    }
}

// The nested loop behind RunMessageLoop and RunModal. With a virtual clock an idle UI thread
// moves time on to the next timer; with nothing due it waits for other threads, and gives up
// (false) when none of them does anything for a long while.
bool RunLoopUntil(const std::function<bool()>& done) {
    UiCore::Get().EnsureDispatcher();
    QEventLoop loop;
    while (!done()) {
        ClockSource& clock = GetClockSource();
        // With a real clock the loop just blocks on Qt; timers and posted messages arrive as Qt
        // events.
        if (!clock.IsVirtual()) {
            loop.processEvents(QEventLoop::WaitForMoreEvents);
            continue;
        }
        loop.processEvents(QEventLoop::AllEvents);
        if (done()) {
            break;
        }
        // Under a virtual clock, posted messages are delivered here directly before time is moved
        // on.
        if (DeliverPostedMessages() > 0) {
            continue;
        }
        // Jumps the clock to the earliest due timer: at now 1000 with one timer due at 1250, the
        // clock moves to 1250 and that timer fires without any real wait.
        if (const uint64_t due = NextTimerDue()) {
            if (due > clock.NowMs()) {
                clock.AdvanceTo(due);
            }
            FireDueTimers();
            continue;
        }
        bool stalled = false;
        // A real-time QTimer, so the wait ends even though the virtual clock stands still.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&stalled] { stalled = true; });
        guard.start(g_stallLimitMs.load());
        loop.processEvents(QEventLoop::WaitForMoreEvents);
        // Gives up only when, after the full wait, nothing is queued, no timer exists and the
        // condition is still unmet.
        if (stalled && UiCore::Get().QueueSize() == 0 && NextTimerDue() == 0 && !done()) {
            PlatformLog(PlatformLogLevel::Error, "UI loop stalled under a virtual clock: nothing left to happen");
            return false;
        }
    }
    return true;
}

// Reads the stored WS_VISIBLE bit, not the widget's own visibility.
bool IsVisible(const WindowEntry& e) {
    return (e.style & WS_VISIBLE) != 0;
}

// Turns a close from the window system, such as the title-bar close button, into WM_CLOSE. With
// DefWindowProc that destroys the window.
class CloseFilter final : public QObject {
public:
    explicit CloseFilter(HWND hwnd) : m_hwnd(hwnd) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            // The window procedure decides; a window that refuses stays open.
            event->ignore();
            SendMessage(m_hwnd, WM_CLOSE, 0, 0);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    HWND m_hwnd;
};

// WS_EX_TOOLWINDOW maps to Qt::Tool and anything else to Qt::Window; WS_EX_TOPMOST and
// WS_EX_NOACTIVATE map to their hints. setWindowFlags is called only when the flags change,
// because it hides the widget.
void ApplyWidgetFlags(WindowEntry& e) {
    QWidget* w = e.widget.get();
    if (!w) {
        return;
    }
    const bool visible = w->isVisible();
    const Qt::WindowFlags flags = w->windowFlags();
    Qt::WindowFlags want = flags;
    Qt::WindowFlags type = want & Qt::WindowType_Mask;
    if (e.exStyle & WS_EX_TOOLWINDOW) {
        type = Qt::Tool;
    } else if (type == Qt::Tool || !(type & Qt::Window)) {
        type = Qt::Window;
    }
    want = (want & ~Qt::WindowFlags(Qt::WindowType_Mask)) | type;
    want.setFlag(Qt::WindowStaysOnTopHint, (e.exStyle & WS_EX_TOPMOST) != 0);
    want.setFlag(Qt::WindowDoesNotAcceptFocus, (e.exStyle & WS_EX_NOACTIVATE) != 0);
    if (want != flags) {
        w->setWindowFlags(want);
        if (visible) {
            // New flags hid the window; it must be withdrawn before it is mapped again.
            AwaitWindowManagerWithdrawal(w);
            w->show();
        }
    }
    w->setAttribute(Qt::WA_ShowWithoutActivating, (e.exStyle & WS_EX_NOACTIVATE) != 0);
}

void ApplyWidgetGeometry(WindowEntry& e) {
    // An empty or inverted rect leaves the widget's geometry alone.
    if (e.widget && RectWidth(e.rect) > 0 && RectHeight(e.rect) > 0) {
        e.widget->setGeometry(e.rect.left, e.rect.top, RectWidth(e.rect), RectHeight(e.rect));
    }
}

void ShowWidget(WindowEntry& e, bool activate) {
    QWidget* w = e.widget.get();
    if (!w) {
        return;
    }
    // The attribute is set only for this show and then restored, so the value ApplyWidgetFlags
    // derived from WS_EX_NOACTIVATE survives.
    const bool noActivate = w->testAttribute(Qt::WA_ShowWithoutActivating);
    w->setAttribute(Qt::WA_ShowWithoutActivating, !activate || (e.exStyle & WS_EX_NOACTIVATE));
    AwaitWindowManagerWithdrawal(w);
    w->show();
    if (activate) {
        w->raise();
        w->activateWindow();
    }
    w->setAttribute(Qt::WA_ShowWithoutActivating, noActivate);
}

// Null off the UI thread, so every call built on it fails quietly when made from a worker.
std::shared_ptr<WindowEntry> UiEntry(HWND hwnd) {
    if (!IsUiThread()) {
        return nullptr;
    }
    return UiCore::Get().Find(hwnd);
}

// Null for our own handles, for null, and when no backend is set; callers then take their
// own-window path, where Find rejects foreign handles.
ForeignWindowBackend* Foreign(HWND hwnd) {
    if (!hwnd || IsOwnWindowHandle(hwnd)) {
        return nullptr;
    }
    return UiCore::Get().foreign.load();
}

// The observer is copied under the lock and called outside it, so it may itself call
// SetPostObserver or post.
void NotifyObserver(const PostedMessageRecord& record) {
    UiCore& core = UiCore::Get();
    if (!core.hasObserver.load(std::memory_order_acquire)) {
        return;
    }
    PostObserver observer;
    {
        std::lock_guard lock(core.observerLock);
        observer = core.observer;
    }
    if (observer) {
        observer(record);
    }
}

} // namespace

std::unique_ptr<MessageData>* message_data_detail::CurrentSlot() {
    return t_dispatchSlots.empty() ? nullptr : t_dispatchSlots.back();
}

// False until the QCoreApplication exists.
bool IsUiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The entry is added before WM_CREATE so the procedure can already use its handle; a result of -1
// destroys the window and returns null. No widget exists yet: a visible style only records whether
// the window is active, and AttachWindowWidget shows it later.
HWND CreateWindowHandle(const WindowCreateInfo& info, WindowProc proc) {
    if (!IsUiThread()) {
        PlatformLog(PlatformLogLevel::Error, "CreateWindowHandle called off the UI thread");
        return nullptr;
    }
    UiCore& core = UiCore::Get();
    core.EnsureDispatcher();
    auto entry = std::make_shared<WindowEntry>();
    entry->className = info.className;
    entry->title = info.title;
    entry->style = info.style;
    entry->exStyle = info.exStyle;
    entry->owner = info.owner;
    entry->rect = info.rect;
    entry->proc = std::move(proc);
    const HWND hwnd = core.Add(entry);
    if (Dispatch(entry, WM_CREATE, 0, 0, nullptr) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (IsVisible(*entry)) {
        entry->activatedOnShow = !(entry->exStyle & WS_EX_NOACTIVATE);
        if (entry->activatedOnShow) {
            core.active = hwnd;
        }
    }
    return hwnd;
}

// Order matters. Owned windows are destroyed first. The window is hidden and marked destroying
// before WM_DESTROY and WM_NCDESTROY. Then it leaves the table with its queued messages, whose
// data is freed here outside the lock. Its timers are dropped, modal runs on it end with result 0,
// and it stops being active. A second call, including one from its own WM_DESTROY, returns FALSE.
BOOL DestroyWindow(HWND hwnd) {
    std::shared_ptr<WindowEntry> entry = UiEntry(hwnd);
    if (!entry || entry->destroying) {
        return FALSE;
    }
    UiCore& core = UiCore::Get();
    // Owned windows go first, as they cannot outlive their owner.
    for (auto& other : core.Snapshot()) {
        if (other->owner == hwnd && !other->destroying) {
            DestroyWindow(other->hwnd);
        }
    }
    // As the system does, a visible window is hidden before it is destroyed.
    if (entry->widget && entry->widget->isVisible()) {
        entry->widget->hide();
    }
    entry->destroying = true;
    Dispatch(entry, WM_DESTROY, 0, 0, nullptr);
    Dispatch(entry, WM_NCDESTROY, 0, 0, nullptr);
    std::deque<QueuedMessage> dropped = core.Remove(hwnd);
    dropped.clear();
    for (auto it = core.timers.begin(); it != core.timers.end();) {
        it = it->first.first == Key(hwnd) ? core.timers.erase(it) : std::next(it);
    }
    for (ModalRun* run : core.modalRuns) {
        if (run->hwnd == hwnd) {
            run->ended = true;
        }
    }
    if (core.active == hwnd) {
        core.active = nullptr;
    }
    if (entry->widget) {
        // The filter may be the caller (a close request from the widget): it goes on the next turn.
        entry->widget->removeEventFilter(entry->closeFilter);
        entry->closeFilter->deleteLater();
        entry->closeFilter = nullptr;
        entry->widget.reset();
    }
    core.ArmTimer();
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    if (ForeignWindowBackend* f = Foreign(hwnd)) {
        return f->IsWindow(hwnd);
    }
    std::shared_ptr<WindowEntry> entry = UiCore::Get().Find(hwnd);
    return entry && !entry->destroying;
}

// Only WM_CLOSE has an effect: it destroys the window. Everything else yields 0.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    if (message == WM_CLOSE) {
        DestroyWindow(hwnd);
    }
    return 0;
}

// Any earlier widget and its filter are replaced, and the old widget goes through WidgetDeleter.
// The new widget gets the close filter, the stored title, the flags and the geometry. It is shown
// when the style says visible, activated as the last show was.
void AttachWindowWidget(HWND hwnd, std::unique_ptr<QWidget> widget) {
    std::shared_ptr<WindowEntry> entry = UiEntry(hwnd);
    if (!entry || !widget) {
        return;
    }
    if (entry->widget) {
        entry->widget->removeEventFilter(entry->closeFilter);
        entry->closeFilter->deleteLater();
    }
    entry->widget.reset(widget.release());
    entry->closeFilter = new CloseFilter(hwnd);
    entry->widget->installEventFilter(entry->closeFilter);
    entry->widget->setWindowTitle(ToQString(UiCore::Get().Title(*entry)));
    ApplyWidgetFlags(*entry);
    ApplyWidgetGeometry(*entry);
    if (IsVisible(*entry)) {
        ShowWidget(*entry, entry->activatedOnShow);
    }
}

QWidget* GetWindowWidget(HWND hwnd) {
    std::shared_ptr<WindowEntry> entry = UiEntry(hwnd);
    return entry ? entry->widget.get() : nullptr;
}

// A linear search through a snapshot of the window table.
HWND WindowFromWidget(const QWidget* widget) {
    if (!widget) {
        return nullptr;
    }
    for (auto& entry : UiCore::Get().Snapshot()) {
        if (entry->widget.get() == widget) {
            return entry->hwnd;
        }
    }
    return nullptr;
}

// Prefers the QWindow's id; without one, QWidget::winId makes the widget native to get an id.
uint64_t NativeWindowId(HWND hwnd) {
    QWidget* widget = GetWindowWidget(hwnd);
    if (!widget) {
        return 0;
    }
    const QWindow* native = widget->windowHandle();
    return native ? static_cast<uint64_t>(native->winId()) : static_cast<uint64_t>(widget->winId());
}

HWND WindowFromNativeId(uint64_t id) {
    if (id == 0) {
        return nullptr;
    }
    for (auto& entry : UiCore::Get().Snapshot()) {
        const QWidget* widget = entry->widget.get();
        const QWindow* native = widget ? widget->windowHandle() : nullptr;
        if (native && static_cast<uint64_t>(native->winId()) == id) {
            return entry->hwnd;
        }
    }
    return nullptr;
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return PostMessage(hwnd, message, wParam, lParam, nullptr);
}

// Fails for null handles and for foreign handles when no backend is set. Data that is not taken
// dies with this call. The observer hears of every post to our own handles, refused ones included.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, std::unique_ptr<MessageData> data) {
    bool accepted = false;
    if (ForeignWindowBackend* f = Foreign(hwnd)) {
        // Another program cannot take our data; only the numbers travel.
        accepted = f->PostMessage(hwnd, message, wParam, lParam);
    } else if (hwnd && IsOwnWindowHandle(hwnd)) {
        const bool hasData = data != nullptr;
        accepted = UiCore::Get().Post(hwnd, message, wParam, lParam, data);
        NotifyObserver({hwnd, message, wParam, lParam, hasData, accepted});
    }
    return accepted ? TRUE : FALSE;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessage(hwnd, message, wParam, lParam, nullptr);
}

// Runs the procedure at once and only on the UI thread; from a worker it logs and returns 0
// without sending anything.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, std::unique_ptr<MessageData> data) {
    if (ForeignWindowBackend* f = Foreign(hwnd)) {
        return f->SendMessage(hwnd, message, wParam, lParam);
    }
    if (!IsUiThread()) {
        PlatformLog(PlatformLogLevel::Error,
                    "SendMessage " + std::to_string(message) + " from a worker thread refused; post instead");
        return 0;
    }
    std::shared_ptr<WindowEntry> entry = UiCore::Get().Find(hwnd);
    if (!entry) {
        return 0;
    }
    return Dispatch(entry, message, wParam, lParam, std::move(data));
}

// Ids start at 0xC000 and follow registration order: "A" gets 0xC000, then "B" gets 0xC001, and
// "A" again gets 0xC000. An empty name gets 0.
UINT RegisterWindowMessage(std::u16string_view name) {
    if (name.empty()) {
        return 0;
    }
    UiCore& core = UiCore::Get();
    std::lock_guard lock(core.namesLock);
    auto it = core.registeredNames.find(name);
    if (it != core.registeredNames.end()) {
        return it->second;
    }
    const UINT id = 0xC000 + static_cast<UINT>(core.registeredNames.size());
    core.registeredNames.emplace(std::u16string(name), id);
    return id;
}

// Nothing is queued; the flag ends RunMessageLoop, and the wake makes a loop blocked in Qt check
// it again.
void PostQuitMessage(int exitCode) {
    UiCore& core = UiCore::Get();
    core.quit = true;
    core.quitCode = exitCode;
    core.RequestWake();
}

int RunMessageLoop() {
    if (!IsUiThread()) {
        return -1;
    }
    // A quit posted before the loop started ends it at once, as a queued WM_QUIT would.
    UiCore& core = UiCore::Get();
    // The result is ignored: a stalled virtual-clock loop also ends here and returns the last quit
    // code.
    RunLoopUntil([&core] { return core.quit; });
    // Cleared so a later RunMessageLoop call runs again instead of ending at once.
    core.quit = false;
    return core.quitCode;
}

// Setting an existing (window, id) replaces its interval, restarts it from now and moves it behind
// timers set earlier. Returns the id, or 1 when the id is 0.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs) {
    std::shared_ptr<WindowEntry> entry = UiEntry(hwnd);
    if (!entry || entry->destroying) {
        return 0;
    }
    UiCore& core = UiCore::Get();
    Timer& timer = core.timers[{Key(hwnd), id}];
    timer.elapse = std::max(elapseMs, kMinTimerElapse);
    timer.due = GetClockSource().NowMs() + timer.elapse;
    timer.order = ++core.timerOrder;
    core.ArmTimer();
    return id == 0 ? 1 : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    if (!IsUiThread()) {
        return FALSE;
    }
    UiCore& core = UiCore::Get();
    const bool erased = core.timers.erase({Key(hwnd), id}) > 0;
    if (erased) {
        core.ArmTimer();
    }
    return erased ? TRUE : FALSE;
}

// 0 means no timers; a real due time is never 0, because it is always at least 10 ms after the
// clock reading.
uint64_t NextTimerDue() {
    uint64_t best = 0;
    for (auto& [key, timer] : UiCore::Get().timers) {
        if (best == 0 || timer.due < best) {
            best = timer.due;
        }
    }
    return best;
}

// now is read once and a fired timer is rescheduled to now + elapse, so each timer fires at most
// once per call: a 10 ms timer overdue by 35 ms fires once, not three times. Due timers fire
// earliest first, ties in SetTimer order.
void FireDueTimers() {
    if (!IsUiThread()) {
        return;
    }
    UiCore& core = UiCore::Get();
    const uint64_t now = GetClockSource().NowMs();
    // One timer at a time, re-reading the table: a handler may kill or set timers, and a killed
    // timer must not fire even when it was already due.
    for (;;) {
        auto pick = core.timers.end();
        for (auto it = core.timers.begin(); it != core.timers.end(); ++it) {
            if (it->second.due <= now &&
                (pick == core.timers.end() || it->second.due < pick->second.due ||
                 (it->second.due == pick->second.due && it->second.order < pick->second.order))) {
                pick = it;
            }
        }
        if (pick == core.timers.end()) {
            break;
        }
        const HWND hwnd = reinterpret_cast<HWND>(pick->first.first);
        const UINT_PTR id = pick->first.second;
        pick->second.due = now + pick->second.elapse;
        if (std::shared_ptr<WindowEntry> entry = core.Find(hwnd)) {
            Dispatch(entry, WM_TIMER, id, 0, nullptr);
        }
    }
    core.ArmTimer();
}

// Returns -1 for an unknown or dying window and when the loop stalls, and IDCANCEL at once while
// runs are refused. Otherwise it returns EndModal's result, or 0 when the window is destroyed
// first. The run is registered before the window is shown, so an EndModal from the show itself is
// seen.
INT_PTR RunModal(HWND hwnd) {
    std::shared_ptr<WindowEntry> entry = UiEntry(hwnd);
    if (!entry || entry->destroying) {
        return -1;
    }
    if (g_modalRunsRefused) {
        return IDCANCEL;
    }
    UiCore& core = UiCore::Get();
    ModalRun run{hwnd, false, 0};
    core.modalRuns.push_back(&run);
    if (entry->widget) {
        entry->widget->setWindowModality(Qt::ApplicationModal);
    }
    ShowWindow(hwnd, SW_SHOW);
    const bool finished = RunLoopUntil([&run] { return run.ended; });
    core.modalRuns.erase(std::remove(core.modalRuns.begin(), core.modalRuns.end(), &run), core.modalRuns.end());
    if (entry->widget) {
        entry->widget->setWindowModality(Qt::NonModal);
    }
    return finished ? run.result : -1;
}

// Ends only the innermost unfinished run of that window; the wake makes the loop check its
// condition again.
void EndModal(HWND hwnd, INT_PTR result) {
    if (!IsUiThread()) {
        return;
    }
    UiCore& core = UiCore::Get();
    for (auto it = core.modalRuns.rbegin(); it != core.modalRuns.rend(); ++it) {
        if ((*it)->hwnd == hwnd && !(*it)->ended) {
            (*it)->ended = true;
            (*it)->result = result;
            break;
        }
    }
    core.RequestWake();
}

// Refuses later runs, closes Qt popups and rejects visible application-modal Qt dialogs. Then it
// ends every run of ours with IDCANCEL. A popup that refuses to close stops the popup loop rather
// than spinning on it.
void CancelModalRuns() {
    if (!IsUiThread()) {
        return;
    }
    g_modalRunsRefused = true;
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        while (QWidget* popup = QApplication::activePopupWidget()) {
            if (!popup->close()) {
                break;
            }
        }
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(widget);
            if (dialog && dialog->isVisible() && dialog->testAttribute(Qt::WA_ShowModal)) {
                dialog->reject();
            }
        }
    }
    UiCore& core = UiCore::Get();
    for (ModalRun* run : core.modalRuns) {
        if (!run->ended) {
            run->ended = true;
            run->result = IDCANCEL;
        }
    }
    core.RequestWake();
}

void AllowModalRuns() {
    g_modalRunsRefused = false;
}

bool ModalRunsRefused() {
    return g_modalRunsRefused;
}

bool IsInModalRun(HWND hwnd) {
    if (!IsUiThread()) {
        return false;
    }
    for (ModalRun* run : UiCore::Get().modalRuns) {
        if (run->hwnd == hwnd && !run->ended) {
            return true;
        }
    }
    return false;
}

// Returns the oldest matching window.
HWND FindWindow(std::u16string_view className, std::u16string_view title) {
    std::vector<HWND> found = UiCore::Get().FindAll(className, title, 1);
    return found.empty() ? nullptr : found.front();
}

// Only top-level windows are searched, so any parent gives null. An after handle that does not
// match the search also gives null.
HWND FindWindowEx(HWND parent, HWND after, std::u16string_view className, std::u16string_view title) {
    if (parent) {
        return nullptr;
    }
    std::vector<HWND> all = UiCore::Get().FindAll(className, title, SIZE_MAX);
    auto it = all.begin();
    if (after) {
        it = std::find(all.begin(), all.end(), after);
        if (it == all.end()) {
            return nullptr;
        }
        ++it;
    }
    return it == all.end() ? nullptr : *it;
}

std::vector<HWND> FindAllWindows(std::u16string_view className, std::u16string_view title) {
    return UiCore::Get().FindAll(className, title, SIZE_MAX);
}

// Each matching window gets up to maxTries WM_CLOSE messages and is then destroyed; the return
// value counts windows removed either way. The 10'000-round limit ends windows that spawn
// replacements.
int CloseAllWindowsOfClass(std::u16string_view className, std::u16string_view title, int maxTries) {
    if (!IsUiThread() || className.empty()) {
        return 0;
    }
    maxTries = std::max(maxTries, 1);
    int gone = 0;
    // A window whose destruction makes another of its class cannot keep us here for ever.
    for (int round = 0; round < 10'000; ++round) {
        const HWND hwnd = FindWindow(className, title);
        if (!hwnd) {
            break;
        }
        int tries = 0;
        while (IsWindow(hwnd) && tries < maxTries) {
            SendMessage(hwnd, WM_CLOSE, 0, 0);
            ++tries;
        }
        if (IsWindow(hwnd)) {
            PlatformLog(PlatformLogLevel::Warn, "window of class " + ToUtf8Text(className) + " did not close after " +
                                                    std::to_string(tries) + " WM_CLOSE; destroyed");
            DestroyWindow(hwnd);
        }
        ++gone;
    }
    return gone;
}

// Marks the window visible and active and shows it with raise and activateWindow.
BOOL SetForegroundWindow(HWND hwnd) {
    if (ForeignWindowBackend* f = Foreign(hwnd)) {
        return f->SetForegroundWindow(hwnd);
    }
    std::shared_ptr<WindowEntry> entry = UiEntry(hwnd);
    if (!entry || entry->destroying) {
        return FALSE;
    }
    entry->style |= WS_VISIBLE;
    entry->activatedOnShow = true;
    ShowWidget(*entry, true);
    UiCore::Get().active = hwnd;
    return TRUE;
}

// Raises only, with no activation and no change to the active window; foreign windows have no
// separate raise, so they get SetForegroundWindow.
BOOL BringWindowToTop(HWND hwnd) {
    if (Foreign(hwnd)) {
        return SetForegroundWindow(hwnd);
    }
    std::shared_ptr<WindowEntry> entry = UiEntry(hwnd);
    if (!entry) {
        return FALSE;
    }
    if (entry->widget) {
        entry->widget->raise();
    }
    return TRUE;
}

HWND GetActiveOwnWindow() {
    return IsUiThread() ? UiCore::Get().active : nullptr;
}

std::u16string GetClassName(HWND hwnd) {
    if (ForeignWindowBackend* f = Foreign(hwnd)) {
        return f->GetClassName(hwnd);
    }
    std::shared_ptr<WindowEntry> entry = UiCore::Get().Find(hwnd);
    return entry ? entry->className : std::u16string();
}

std::u16string GetWindowText(HWND hwnd) {
    if (ForeignWindowBackend* f = Foreign(hwnd)) {
        return f->GetWindowText(hwnd);
    }
    std::shared_ptr<WindowEntry> entry = UiCore::Get().Find(hwnd);
    return entry ? UiCore::Get().Title(*entry) : std::u16string();
}

BOOL SetWindowText(HWND hwnd, std::u16string_view text) {
    std::shared_ptr<WindowEntry> entry = UiEntry(hwnd);
    if (!entry) {
        return FALSE;
    }
    UiCore::Get().SetTitle(*entry, text);
    if (entry->widget) {
        entry->widget->setWindowTitle(ToQString(text));
    }
    return TRUE;
}

HWND GetWindowOwner(HWND hwnd) {
    std::shared_ptr<WindowEntry> entry = UiEntry(hwnd);
    return entry ? entry->owner : nullptr;
}

// Only GWL_STYLE and GWL_EXSTYLE are kept; any other index reads 0.
LONG GetWindowLong(HWND hwnd, int index) {
    std::shared_ptr<WindowEntry> entry = UiEntry(hwnd);
    if (!entry) {
        return 0;
    }
    if (index == GWL_STYLE) {
        return static_cast<LONG>(entry->style);
    }
    if (index == GWL_EXSTYLE) {
        return static_cast<LONG>(entry->exStyle);
    }
    return 0;
}

// Returns the previous value. A change to WS_VISIBLE hides the window or shows it without
// activation. The style is then stored again, so the final value is exactly the caller's bits. An
// ex-style change is passed on to the widget's flags.
LONG SetWindowLong(HWND hwnd, int index, LONG value) {
    std::shared_ptr<WindowEntry> entry = UiEntry(hwnd);
    if (!entry) {
        return 0;
    }
    const auto bits = static_cast<DWORD>(value);
    LONG previous = 0;
    if (index == GWL_STYLE) {
        previous = static_cast<LONG>(entry->style);
        const bool wasVisible = IsVisible(*entry);
        entry->style = bits;
        if (wasVisible != IsVisible(*entry)) {
            ShowWindow(hwnd, wasVisible ? SW_HIDE : SW_SHOWNA);
            entry->style = bits;
        }
    } else if (index == GWL_EXSTYLE) {
        previous = static_cast<LONG>(entry->exStyle);
        entry->exStyle = bits;
        ApplyWidgetFlags(*entry);
    }
    return previous;
}

// Returns whether the window was visible before the call. Activation is skipped for the
// no-activate commands and for WS_EX_NOACTIVATE windows. The minimize, maximize or restore step
// follows the plain show.
BOOL ShowWindow(HWND hwnd, int command) {
    if (ForeignWindowBackend* f = Foreign(hwnd)) {
        return f->ShowWindow(hwnd, command);
    }
    std::shared_ptr<WindowEntry> entry = UiEntry(hwnd);
    if (!entry) {
        return FALSE;
    }
    const bool wasVisible = IsVisible(*entry);
    if (command == SW_HIDE) {
        entry->style &= ~WS_VISIBLE;
        if (entry->widget) {
            entry->widget->hide();
        }
        if (UiCore::Get().active == hwnd) {
            UiCore::Get().active = nullptr;
        }
        return wasVisible ? TRUE : FALSE;
    }
    const bool activate = command != SW_SHOWNOACTIVATE && command != SW_SHOWNA && command != SW_SHOWMINNOACTIVE &&
                          !(entry->exStyle & WS_EX_NOACTIVATE);
    entry->style |= WS_VISIBLE;
    entry->activatedOnShow = activate;
    ShowWidget(*entry, activate);
    if (entry->widget) {
        if (command == SW_SHOWMINIMIZED || command == SW_MINIMIZE || command == SW_SHOWMINNOACTIVE) {
            entry->widget->showMinimized();
        } else if (command == SW_SHOWMAXIMIZED) {
            entry->widget->showMaximized();
        } else if (command == SW_RESTORE) {
            entry->widget->showNormal();
        }
    }
    if (activate) {
        UiCore::Get().active = hwnd;
    }
    return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
    if (ForeignWindowBackend* f = Foreign(hwnd)) {
        return f->IsWindowVisible(hwnd);
    }
    std::shared_ptr<WindowEntry> entry = UiEntry(hwnd);
    return entry && IsVisible(*entry) ? TRUE : FALSE;
}

bool WasActivatedOnShow(HWND hwnd) {
    std::shared_ptr<WindowEntry> entry = UiEntry(hwnd);
    return entry && entry->activatedOnShow;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    if (ForeignWindowBackend* f = Foreign(hwnd)) {
        return f->GetWindowRect(hwnd, rect);
    }
    std::shared_ptr<WindowEntry> entry = UiEntry(hwnd);
    if (!entry || !rect) {
        return FALSE;
    }
    // The widget's geometry is read back first, since the window system or the user may have moved
    // or resized it.
    if (entry->widget) {
        const QRect g = entry->widget->geometry();
        entry->rect = {g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
    }
    *rect = entry->rect;
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL /*repaint*/) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Starts from the current rect. Example: rect (10,20,110,220) with x 50, y 60, cx 300, cy 200 and
// no flags becomes (50,60,350,260). SWP_NOMOVE keeps the corner and SWP_NOSIZE keeps the size.
// z-order changes come next, and show or hide is applied last.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    if (ForeignWindowBackend* f = Foreign(hwnd)) {
        return f->SetWindowPos(hwnd, insertAfter, x, y, cx, cy, flags);
    }
    std::shared_ptr<WindowEntry> entry = UiEntry(hwnd);
    if (!entry) {
        return FALSE;
    }
    RECT r;
    GetWindowRect(hwnd, &r);
    if (!(flags & SWP_NOMOVE)) {
        const LONG w = RectWidth(r);
        const LONG h = RectHeight(r);
        r = {x, y, x + w, y + h};
    }
    if (!(flags & SWP_NOSIZE)) {
        r.right = r.left + cx;
        r.bottom = r.top + cy;
    }
    entry->rect = r;
    ApplyWidgetGeometry(*entry);
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
            const DWORD ex = insertAfter == HWND_TOPMOST ? (entry->exStyle | WS_EX_TOPMOST)
                                                         : (entry->exStyle & ~DWORD{WS_EX_TOPMOST});
            if (ex != entry->exStyle) {
                entry->exStyle = ex;
                ApplyWidgetFlags(*entry);
            }
        } else if (insertAfter == HWND_TOP && entry->widget) {
            entry->widget->raise();
        } else if (insertAfter == HWND_BOTTOM && entry->widget) {
            entry->widget->lower();
        }
    }
    if (flags & SWP_HIDEWINDOW) {
        ShowWindow(hwnd, SW_HIDE);
    } else if (flags & SWP_SHOWWINDOW) {
        ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    }
    return TRUE;
}

// Centers on a visible owner, or else on the primary work area, then clamps to that work area.
// Example: a 400-wide window over an owner at left -100, 300 wide gives x = -150, which is clamped
// to work.left. A window wider than the work area is pinned to its left edge.
BOOL CenterWindow(HWND hwnd) {
    std::shared_ptr<WindowEntry> entry = UiEntry(hwnd);
    if (!entry) {
        return FALSE;
    }
    RECT self;
    GetWindowRect(hwnd, &self);
    RECT area = GetPrimaryWorkArea();
    if (entry->owner && IsWindowVisible(entry->owner)) {
        GetWindowRect(entry->owner, &area);
    }
    const LONG w = RectWidth(self);
    const LONG h = RectHeight(self);
    LONG x = area.left + (RectWidth(area) - w) / 2;
    LONG y = area.top + (RectHeight(area) - h) / 2;
    // Keep the window on the screen even when the owner sits at its edge.
    const RECT work = GetPrimaryWorkArea();
    x = std::max(work.left, std::min(x, work.right - w));
    y = std::max(work.top, std::min(y, work.bottom - h));
    return SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Returns whether the window was disabled before the call.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    std::shared_ptr<WindowEntry> entry = UiEntry(hwnd);
    if (!entry) {
        return FALSE;
    }
    const bool wasDisabled = (entry->style & WS_DISABLED) != 0;
    if (enable) {
        entry->style &= ~DWORD{WS_DISABLED};
    } else {
        entry->style |= WS_DISABLED;
    }
    if (entry->widget) {
        entry->widget->setEnabled(enable != FALSE);
    }
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
    std::shared_ptr<WindowEntry> entry = UiEntry(hwnd);
    return entry && !(entry->style & WS_DISABLED) ? TRUE : FALSE;
}

void SetForeignWindowBackend(ForeignWindowBackend* backend) {
    UiCore::Get().foreign.store(backend);
}

// An empty observer turns notification off; the flag is stored under the same lock as the
// observer.
void SetPostObserver(PostObserver observer) {
    UiCore& core = UiCore::Get();
    std::lock_guard lock(core.observerLock);
    core.hasObserver.store(static_cast<bool>(observer), std::memory_order_release);
    core.observer = std::move(observer);
}

// Unbounded: messages posted while it runs are delivered in the same call.
size_t DeliverPostedMessages() {
    if (!IsUiThread()) {
        return 0;
    }
    return DrainBatch(-1);
}

void ProcessPendingWork() {
    if (!IsUiThread()) {
        return;
    }
    // Bounded: a window that keeps posting to itself cannot hold the end of the program.
    for (int round = 0; round < 1000; ++round) {
        // Qt's posted events first, then pending input, then deferred deletes (the widgets of
        // destroyed windows), and last our own queue. It stops once no messages are delivered and
        // none are queued.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (DeliverPostedMessages() == 0 && QueuedMessageCount() == 0) {
            return;
        }
    }
}

size_t QueuedMessageCount() {
    return UiCore::Get().QueueSize();
}

// Destroys the newest windows first, then drops any leftover messages and timers, clears the quit
// flag and restores the stall limit. Refused modal runs stay refused.
void DestroyAllWindows() {
    if (!IsUiThread()) {
        return;
    }
    std::vector<std::shared_ptr<WindowEntry>> all = UiCore::Get().Snapshot();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        DestroyWindow((*it)->hwnd);
    }
    UiCore& core = UiCore::Get();
    std::deque<QueuedMessage> rest = core.TakeQueue();
    rest.clear();
    core.timers.clear();
    core.active = nullptr;
    core.quit = false;
    core.ArmTimer();
    g_stallLimitMs = kStallLimitMs;
}

// Values below 1 ms are raised to 1.
void SetIdleStallLimit(int milliseconds) {
    g_stallLimitMs = std::max(milliseconds, 1);
}
