// UI Automation on the desktop's accessibility bus (AT-SPI, through libatspi): the only file of the
// program that includes libatspi, GLib or D-Bus headers.
//
// libatspi keeps process-wide state without locks, and it hands its bus connection to GLib's
// default main context, which is the UI thread's (Qt dispatches it). So one thread of ours makes
// every libatspi call: right after joining the bus it moves the connection to a main context of its
// own that nobody runs, and before each task it drops whatever arrived besides the answers to its
// own calls. No event of the bus is ever handled on any thread: libatspi, without a main loop,
// caches nothing and asks the program every time, and no application's answer makes it open a
// connection of its own to that application.
// libatspi cannot be initialised a second time in a process (its objects of the first bus stay in
// its tables), so the bus is joined once; when that bus has ended every call fails at once.

#include "platform/desktop/UiAutomation.h"

#include "platform/desktop/Desktop.h"
#include "platform/win/QtText.h"
#include "platform/win/Window.h"

#include <atspi/atspi.h>
#include <dbus/dbus.h>
#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// One D-Bus call of the bus thread (libatspi's own default is 800 ms, 15 s for a new program).
constexpr int kCallTimeoutMs = 1000;
// How long a caller waits for the bus thread: the UI thread must keep drawing.
constexpr milliseconds kUiThreadLimit{300};
constexpr milliseconds kOtherThreadLimit{3000};
// A search gives up after so long or so many objects, whoever waits for it.
constexpr milliseconds kSearchBudget{4000};
constexpr int kSearchObjects = 5000;

// --- Which bus: the order libatspi itself follows, without its last resort of starting a session
// bus (D-Bus autolaunch) where the desktop has none ---

bool HasValue(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

bool RootWindowNamesBus() {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    bool named = false;
    if (!xcb_connection_has_error(c)) {
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
            xcb_screen_next(&screens);
        }
        static constexpr char kName[] = "AT_SPI_BUS";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof kName - 1, kName), nullptr);
        if (atom && atom->atom != XCB_ATOM_NONE && screens.rem > 0) {
            xcb_get_property_reply_t* property = xcb_get_property_reply(
                c, xcb_get_property(c, 0, screens.data->root, atom->atom, XCB_ATOM_STRING, 0, 1024), nullptr);
            named = property && xcb_get_property_value_length(property) > 0;
            std::free(property);
        }
        std::free(atom);
    }
    xcb_disconnect(c);
    return named;
}

bool BusNamed() {
    if (HasValue("AT_SPI_BUS_ADDRESS") || HasValue("DBUS_SESSION_BUS_ADDRESS")) {
        return true;
    }
    return HasValue("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && RootWindowNamesBus();
}

// --- The bus as joined by libatspi; used with g_atspiUse held only ---

// Held by the bus thread around each task (and by whoever drops an object once that thread has
// ended), so that no two threads are ever inside libatspi.
std::recursive_mutex g_atspiUse;

struct JoinedBus {
    bool joined = false;
    DBusConnection* connection = nullptr;
    GMainContext* context = nullptr;
};
JoinedBus g_bus;

// Joins the bus the first time it can be joined; afterwards whether that bus is still there.
bool BusUp() {
    if (g_bus.joined) {
        return dbus_connection_get_is_connected(g_bus.connection);
    }
    if (!BusNamed()) {
        return false;
    }
    atspi_set_timeout(kCallTimeoutMs, 0);
    if (atspi_init() > 1) {
        atspi_exit(); // a failed start leaves nothing behind and may be tried again
        return false;
    }
    g_bus.context = g_main_context_new();
    atspi_set_main_context(g_bus.context);
    DBusConnection* connection = atspi_get_a11y_bus();
    if (!connection) {
        return false;
    }
    g_bus.connection = dbus_connection_ref(connection);
    g_bus.joined = true;
    return dbus_connection_get_is_connected(g_bus.connection);
}

// Signals and late answers would pile up in the connection, which nobody dispatches.
void DropUnread() {
    if (!g_bus.joined) {
        return;
    }
    dbus_connection_read_write(g_bus.connection, 0);
    while (DBusMessage* message = dbus_connection_pop_message(g_bus.connection)) {
        dbus_message_unref(message);
    }
}

// --- The bus thread ---

struct Task {
    std::function<void()> run;
    bool release = false; // dropping libatspi objects: done even when the thread is ending
};

class TaskQueue {
public:
    // Work for the thread; false when a caller on the UI thread must not queue behind a call that
    // is already stuck, or when the thread is ending.
    bool Enqueue(std::function<void()> run, bool uiThread) {
        {
            std::lock_guard guard(m_lock);
            if (!m_running || m_stop) {
                return false;
            }
            if (uiThread && m_busy && Clock::now() - m_taskStart > kUiThreadLimit) {
                return false;
            }
            m_tasks.push_back({std::move(run), false});
        }
        m_wake.notify_one();
        return true;
    }

    void Release(AtspiAccessible* object) {
        {
            std::lock_guard guard(m_lock);
            if (m_running) {
                m_tasks.push_back({[object] { g_object_unref(object); }, true});
                m_wake.notify_one();
                return;
            }
        }
        std::lock_guard use(g_atspiUse);
        g_object_unref(object);
    }

    void Stop() {
        {
            std::lock_guard guard(m_lock);
            m_stop = true;
        }
        m_wake.notify_one();
    }

    void Loop() {
        for (;;) {
            Task task;
            bool stopping = false;
            {
                std::unique_lock lock(m_lock);
                m_wake.wait(lock, [this] { return m_stop || !m_tasks.empty(); });
                if (m_tasks.empty()) {
                    m_running = false;
                    return;
                }
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
                stopping = m_stop;
                m_busy = true;
                m_taskStart = Clock::now();
            }
            if (!stopping || task.release) {
                std::lock_guard use(g_atspiUse);
                DropUnread();
                task.run();
            }
            task = {}; // what it held may queue releases
            std::lock_guard guard(m_lock);
            m_busy = false;
        }
    }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Task> m_tasks;
    bool m_running = true;
    bool m_stop = false;
    bool m_busy = false;
    Clock::time_point m_taskStart;
};

// One libatspi object, given back on the bus thread.
class Node {
public:
    Node(AtspiAccessible* object, std::shared_ptr<TaskQueue> queue) : m_object(object), m_queue(std::move(queue)) {}
    ~Node() { m_queue->Release(m_object); }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    // On the bus thread only.
    AtspiAccessible* Object() const { return m_object; }

private:
    AtspiAccessible* m_object;
    std::shared_ptr<TaskQueue> m_queue;
};
using NodePtr = std::shared_ptr<Node>;

template <class R> struct Pending {
    std::mutex lock;
    std::condition_variable done;
    std::optional<R> value;
};

class BusThread {
public:
    static std::shared_ptr<BusThread> Get() {
        static std::mutex lock;
        static std::weak_ptr<BusThread> current;
        std::lock_guard guard(lock);
        std::shared_ptr<BusThread> thread = current.lock();
        if (!thread) {
            thread = std::make_shared<BusThread>();
            current = thread;
        }
        return thread;
    }

    // Nothing the bus thread runs holds a BusThread, so the last one goes on another thread, which
    // joins it after the releases still queued.
    BusThread() : m_queue(std::make_shared<TaskQueue>()), m_thread([queue = m_queue] { queue->Loop(); }) {}
    ~BusThread() { m_queue->Stop(); }
    BusThread(const BusThread&) = delete;
    BusThread& operator=(const BusThread&) = delete;

    const std::shared_ptr<TaskQueue>& Queue() const { return m_queue; }

    static milliseconds Limit() { return IsUiThread() ? kUiThreadLimit : kOtherThreadLimit; }

    // Runs the work on the bus thread; nullopt when it did not end within the caller's limit (it
    // still runs, and what it returns is dropped there).
    template <class R> std::optional<R> Call(std::function<R()> work) {
        auto pending = std::make_shared<Pending<R>>();
        const bool queued = m_queue->Enqueue(
            [work = std::move(work), pending] {
                R value = work();
                std::lock_guard guard(pending->lock);
                pending->value = std::move(value);
                pending->done.notify_all();
            },
            IsUiThread());
        if (!queued) {
            return std::nullopt;
        }
        std::unique_lock lock(pending->lock);
        if (!pending->done.wait_for(lock, Limit(), [&] { return pending->value.has_value(); })) {
            return std::nullopt;
        }
        return std::move(pending->value);
    }

    void Post(std::function<void()> work) { m_queue->Enqueue(std::move(work), false); }

private:
    std::shared_ptr<TaskQueue> m_queue;
    std::jthread m_thread;
};

// --- On the bus thread ---

struct Unref {
    void operator()(gpointer object) const {
        if (object) {
            g_object_unref(object);
        }
    }
};
using Object = std::unique_ptr<AtspiAccessible, Unref>;

std::string Take(gchar* text) {
    std::string value = text ? text : "";
    g_free(text);
    return value;
}

struct Apps {
    HRESULT hr = S_OK;
    std::vector<NodePtr> apps;
};

// The accessible applications whose connection belongs to the process.
Apps AppsOfProcess(uint32_t pid, const std::shared_ptr<TaskQueue>& queue) {
    Apps result;
    if (!BusUp()) {
        result.hr = UIA_E_ELEMENTNOTAVAILABLE;
        return result;
    }
    const Object desktop(atspi_get_desktop(0));
    GError* error = nullptr;
    const gint count = desktop ? atspi_accessible_get_child_count(desktop.get(), &error) : -1;
    if (count < 0) {
        g_clear_error(&error);
        result.hr = UIA_E_ELEMENTNOTAVAILABLE;
        return result;
    }
    for (gint i = 0; i < count; ++i) {
        Object app(atspi_accessible_get_child_at_index(desktop.get(), i, &error));
        g_clear_error(&error);
        if (!app) {
            continue;
        }
        const guint owner = atspi_accessible_get_process_id(app.get(), &error);
        g_clear_error(&error);
        if (owner == pid) {
            result.apps.push_back(std::make_shared<Node>(app.release(), queue));
        }
    }
    return result;
}

bool Same(const gchar* text, const std::string& value) {
    return text && value == text;
}

bool Matches(AtspiAccessible* object, int propertyId, const std::string& value) {
    GError* error = nullptr;
    if (propertyId == UIA_AutomationIdPropertyId) {
        const bool same = Take(atspi_accessible_get_accessible_id(object, &error)) == value;
        g_clear_error(&error);
        if (same) {
            return true;
        }
    }
    if (GHashTable* attributes = atspi_accessible_get_attributes(object, &error)) {
        const char* key = propertyId == UIA_ClassNamePropertyId ? "class" : "id";
        const bool same = Same(static_cast<const gchar*>(g_hash_table_lookup(attributes, key)), value);
        g_hash_table_unref(attributes);
        if (same) {
            return true;
        }
    }
    g_clear_error(&error);
    const bool same = Take(atspi_accessible_get_name(object, &error)) == value;
    g_clear_error(&error);
    return same;
}

// The children worth walking into: none below an object that manages its descendants (list and
// table items, which come and go by the thousand). -1 when the program did not answer.
gint ChildrenToWalk(AtspiAccessible* object) {
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(object, &error);
    if (error) {
        g_error_free(error);
        return -1;
    }
    if (count <= 0) {
        return 0;
    }
    AtspiStateSet* states = atspi_accessible_get_state_set(object);
    const bool manages = states && atspi_state_set_contains(states, ATSPI_STATE_MANAGES_DESCENDANTS);
    if (states) {
        g_object_unref(states);
    }
    return manages ? 0 : count;
}

struct Found {
    HRESULT hr = S_OK;
    NodePtr node;
};

// The first match in document order among the starts and their descendants. A program that stops
// answering ends the search (each of its calls would wait out the call's time).
Found FindIn(std::vector<Object> starts, int propertyId, const std::string& value,
             const std::shared_ptr<TaskQueue>& queue) {
    const Clock::time_point deadline = Clock::now() + kSearchBudget;
    int visited = 0;
    struct Frame {
        Object object;
        gint next = 0;
        gint count = 0;
    };
    for (Object& start : starts) {
        if (Matches(start.get(), propertyId, value)) {
            return {S_OK, std::make_shared<Node>(start.release(), queue)};
        }
        std::vector<Frame> stack;
        const gint count = ChildrenToWalk(start.get());
        if (count < 0) {
            return {UIA_E_ELEMENTNOTAVAILABLE, nullptr};
        }
        stack.push_back({std::move(start), 0, count});
        while (!stack.empty()) {
            if (Clock::now() > deadline || ++visited > kSearchObjects) {
                return {UIA_E_TIMEOUT, nullptr};
            }
            Frame& top = stack.back();
            if (top.next >= top.count) {
                stack.pop_back();
                continue;
            }
            GError* error = nullptr;
            Object child(atspi_accessible_get_child_at_index(top.object.get(), top.next++, &error));
            if (error) {
                g_error_free(error);
                return {UIA_E_ELEMENTNOTAVAILABLE, nullptr};
            }
            if (!child) {
                continue;
            }
            if (Matches(child.get(), propertyId, value)) {
                return {S_OK, std::make_shared<Node>(child.release(), queue)};
            }
            const gint children = ChildrenToWalk(child.get());
            if (children < 0) {
                return {UIA_E_ELEMENTNOTAVAILABLE, nullptr};
            }
            if (children > 0) {
                stack.push_back({std::move(child), 0, children});
            }
        }
    }
    return {};
}

// The window's own top-level objects: those of its process named as its title, else all of them.
Found FindInWindow(const std::vector<NodePtr>& apps, const std::string& title, int propertyId, const std::string& value,
                   const std::shared_ptr<TaskQueue>& queue) {
    if (!BusUp()) {
        return {UIA_E_ELEMENTNOTAVAILABLE, nullptr};
    }
    std::vector<Object> own;
    std::vector<Object> all;
    for (const NodePtr& app : apps) {
        GError* error = nullptr;
        const gint count = atspi_accessible_get_child_count(app->Object(), &error);
        g_clear_error(&error);
        for (gint i = 0; i < count; ++i) {
            Object window(atspi_accessible_get_child_at_index(app->Object(), i, &error));
            g_clear_error(&error);
            if (!window) {
                continue;
            }
            const std::string name = Take(atspi_accessible_get_name(window.get(), &error));
            g_clear_error(&error);
            if (!title.empty() && name == title) {
                own.push_back(std::move(window));
            } else {
                all.push_back(std::move(window));
            }
        }
    }
    if (!own.empty()) {
        return FindIn(std::move(own), propertyId, value, queue);
    }
    return FindIn(std::move(all), propertyId, value, queue);
}

struct StateBits {
    HRESULT hr = S_OK;
    bool offscreen = false;
    bool enabled = false;
    bool focused = false;
};

StateBits ReadStates(AtspiAccessible* object) {
    StateBits bits;
    AtspiStateSet* states = BusUp() ? atspi_accessible_get_state_set(object) : nullptr;
    if (!states) {
        bits.hr = UIA_E_ELEMENTNOTAVAILABLE;
        return bits;
    }
    bits.offscreen = !atspi_state_set_contains(states, ATSPI_STATE_SHOWING) ||
                     !atspi_state_set_contains(states, ATSPI_STATE_VISIBLE);
    bits.enabled = atspi_state_set_contains(states, ATSPI_STATE_ENABLED);
    bits.focused = atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
    g_object_unref(states);
    return bits;
}

HRESULT GrabFocus(AtspiAccessible* object) {
    if (!BusUp()) {
        return UIA_E_ELEMENTNOTAVAILABLE;
    }
    AtspiComponent* component = atspi_accessible_get_component_iface(object);
    if (!component) {
        return E_FAIL;
    }
    GError* error = nullptr;
    const gboolean focused = atspi_component_grab_focus(component, &error);
    g_object_unref(component);
    if (error) {
        g_error_free(error);
        return UIA_E_ELEMENTNOTAVAILABLE;
    }
    return focused ? S_OK : E_FAIL;
}

// --- The automation objects (any thread) ---

struct Search {
    int propertyId = 0;
    std::string value;
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    Found result;
};

// An object of another program, or (ElementFromHandle) a window: the applications of its process.
class BusElement final : public IUIAutomationElement {
public:
    BusElement(std::shared_ptr<BusThread> thread, std::vector<NodePtr> nodes, HWND window)
        : m_thread(std::move(thread)), m_nodes(std::move(nodes)), m_window(window) {}

    HRESULT get_CurrentIsOffscreen(BOOL* offscreen) override {
        return State(offscreen, [](const StateBits& bits) { return bits.offscreen; });
    }
    HRESULT get_CurrentIsEnabled(BOOL* enabled) override {
        return State(enabled, [](const StateBits& bits) { return bits.enabled; });
    }
    HRESULT get_CurrentHasKeyboardFocus(BOOL* focused) override {
        return State(focused, [](const StateBits& bits) { return bits.focused; });
    }
    HRESULT SetFocus() override {
        if (m_window) {
            return E_NOTIMPL;
        }
        const NodePtr node = m_nodes.front();
        const std::optional<HRESULT> hr = m_thread->Call<HRESULT>([node] { return GrabFocus(node->Object()); });
        return hr ? *hr : UIA_E_TIMEOUT;
    }

    HRESULT FindFirst(int propertyId, std::u16string_view value, std::unique_ptr<IUIAutomationElement>* found) {
        if (propertyId != UIA_AutomationIdPropertyId && propertyId != UIA_ClassNamePropertyId) {
            return E_INVALIDARG;
        }
        std::string wanted = ToUtf8Text(value);
        std::shared_ptr<Search> search;
        {
            std::lock_guard guard(m_searchLock);
            search = m_search;
            if (search && (search->propertyId != propertyId || search->value != wanted)) {
                search.reset();
            }
            if (search) {
                std::lock_guard state(search->lock);
                if (search->finished && !search->result.node) {
                    search.reset(); // nothing was found then: look again
                }
            }
            if (!search) {
                search = std::make_shared<Search>();
                search->propertyId = propertyId;
                search->value = wanted;
                const std::string title = m_window ? ToUtf8Text(GetDesktop()->Title(m_window)) : std::string();
                std::vector<NodePtr> nodes = m_nodes;
                std::shared_ptr<TaskQueue> queue = m_thread->Queue();
                const bool window = m_window != nullptr;
                const bool queued = queue->Enqueue(
                    [search, nodes = std::move(nodes), title, window, queue] {
                        Found result;
                        if (window) {
                            result = FindInWindow(nodes, title, search->propertyId, search->value, queue);
                        } else if (!BusUp()) {
                            result.hr = UIA_E_ELEMENTNOTAVAILABLE;
                        } else {
                            std::vector<Object> starts;
                            for (const NodePtr& node : nodes) {
                                GError* error = nullptr;
                                const gint count = atspi_accessible_get_child_count(node->Object(), &error);
                                g_clear_error(&error);
                                for (gint i = 0; i < count; ++i) {
                                    if (AtspiAccessible* child =
                                            atspi_accessible_get_child_at_index(node->Object(), i, &error)) {
                                        starts.emplace_back(child);
                                    }
                                    g_clear_error(&error);
                                }
                            }
                            result = FindIn(std::move(starts), search->propertyId, search->value, queue);
                        }
                        std::lock_guard state(search->lock);
                        search->result = std::move(result);
                        search->finished = true;
                        search->done.notify_all();
                    },
                    IsUiThread());
                if (!queued) {
                    return UIA_E_TIMEOUT;
                }
                m_search = search;
            }
        }
        std::unique_lock state(search->lock);
        if (!search->done.wait_for(state, BusThread::Limit(), [&] { return search->finished; })) {
            return UIA_E_TIMEOUT; // it goes on; the next call of the same search takes its answer
        }
        const Found result = search->result;
        state.unlock();
        {
            std::lock_guard guard(m_searchLock);
            if (m_search == search) {
                m_search.reset();
            }
        }
        if (FAILED(result.hr)) {
            return result.hr;
        }
        if (result.node) {
            *found = std::make_unique<BusElement>(m_thread, std::vector<NodePtr>{result.node}, nullptr);
        }
        return S_OK;
    }

private:
    template <class Pick> HRESULT State(BOOL* out, Pick pick) {
        if (!out) {
            return E_POINTER;
        }
        if (m_window) {
            return E_NOTIMPL;
        }
        const NodePtr node = m_nodes.front();
        const std::optional<StateBits> bits = m_thread->Call<StateBits>([node] { return ReadStates(node->Object()); });
        if (!bits) {
            return UIA_E_TIMEOUT;
        }
        if (FAILED(bits->hr)) {
            return bits->hr;
        }
        *out = pick(*bits) ? TRUE : FALSE;
        return S_OK;
    }

    std::shared_ptr<BusThread> m_thread; // first: it outlives the nodes, which it gives back
    std::vector<NodePtr> m_nodes;
    HWND m_window;
    std::mutex m_searchLock;
    std::shared_ptr<Search> m_search;
};

class BusAutomation final : public IUIAutomation {
public:
    explicit BusAutomation(std::shared_ptr<BusThread> thread) : m_thread(std::move(thread)) {}

    HRESULT ElementFromHandle(HWND hwnd, std::unique_ptr<IUIAutomationElement>* element) override {
        if (!element) {
            return E_POINTER;
        }
        element->reset();
        const uint32_t pid = GetDesktop()->ProcessId(hwnd);
        if (pid == 0) {
            return UIA_E_ELEMENTNOTAVAILABLE;
        }
        std::shared_ptr<TaskQueue> queue = m_thread->Queue();
        std::optional<Apps> apps = m_thread->Call<Apps>([pid, queue] { return AppsOfProcess(pid, queue); });
        if (!apps) {
            return UIA_E_TIMEOUT;
        }
        if (FAILED(apps->hr)) {
            return apps->hr;
        }
        if (apps->apps.empty()) {
            return UIA_E_ELEMENTNOTAVAILABLE; // the program offers nothing on the bus
        }
        *element = std::make_unique<BusElement>(m_thread, std::move(apps->apps), hwnd);
        return S_OK;
    }

    HRESULT FindFirst(IUIAutomationElement* root, int propertyId, std::u16string_view value,
                      std::unique_ptr<IUIAutomationElement>* found) override {
        if (!found) {
            return E_POINTER;
        }
        found->reset();
        auto* scope = dynamic_cast<BusElement*>(root);
        if (!scope) {
            return E_INVALIDARG;
        }
        return scope->FindFirst(propertyId, value, found);
    }

private:
    std::shared_ptr<BusThread> m_thread;
};

} // namespace

HRESULT CreateAccessibilityBusAutomation(std::unique_ptr<IUIAutomation>* automation) {
    if (!automation) {
        return E_POINTER;
    }
    automation->reset();
    if (!BusNamed()) {
        return REGDB_E_CLASSNOTREG;
    }
    std::shared_ptr<BusThread> thread = BusThread::Get();
    thread->Post([] { BusUp(); }); // joined by the time the first element is asked for, as a rule
    *automation = std::make_unique<BusAutomation>(std::move(thread));
    return S_OK;
}
