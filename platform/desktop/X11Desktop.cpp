/*
 * Connects to the X server twice. The query connection serves synchronous lookups made from caller
 * threads, such as window properties and atoms. The events connection belongs to a background
 * thread running Loop, which alternates between queued tasks, X events, stale-transfer cleanup and
 * a poll on the X socket and an eventfd that Wake signals. Hotkey and clipboard calls are handed
 * to that thread through m->Run and return a result and an error code; the caller sets the last
 * error from that code only on failure. Window queries turn a handle into an X window id and read
 * EWMH and ICCCM properties.
 */
#include "platform/desktop/X11Desktop.h"

#include "platform/desktop/LastError.h"
#include "platform/desktop/ProcessInfo.h"
#include "platform/desktop/X11DesktopImpl.h"
#include "platform/win/PlatformLog.h"
#include "platform/win/QtText.h"

#include <QStringDecoder>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// The cast is meaningful only after IsForeign has confirmed the id fits in 32 bits.
xcb_window_t Xid(HWND hwnd) {
    return static_cast<xcb_window_t>(ForeignIdOfHandle(hwnd));
}

// X window ids are 32-bit, so a larger foreign id, like one of our own handles, is treated as no X
// window.
bool IsForeign(HWND hwnd) {
    return hwnd && !IsOwnWindowHandle(hwnd) && ForeignIdOfHandle(hwnd) <= 0xFFFFFFFFu;
}

// Text properties are UTF-8 by EWMH and Latin-1 by ICCCM; older programs write either.
std::u16string DecodeText(std::string_view bytes) {
    // Decoding is strict UTF-8. On any error, the whole string is decoded again as Latin-1, which
    // accepts every byte.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (utf8.hasError()) {
        text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    return FromQString(text);
}

// only_if_exists is 0, so the server creates the atom if needed. A failed reply yields XCB_NONE.
// The call blocks for one round trip on c.
xcb_atom_t InternOn(xcb_connection_t* c, std::string_view name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

} // namespace

// --- Atoms and properties ---

xcb_atom_t X11Desktop::Impl::Intern(std::string_view name) {
    {
        // The lock is released during the round trip. Two threads may intern the same name at
        // once; the server returns the same atom to both, and emplace keeps the first entry.
        // Failures are not cached, so they are retried on the next call.
        std::lock_guard guard(atomLock);
        if (auto it = atomIds.find(name); it != atomIds.end()) {
            return it->second;
        }
    }
    // xcb connections are thread-safe, so both the event thread and caller threads intern through
    // query.
    const xcb_atom_t atom = InternOn(query, name);
    if (atom != XCB_NONE) {
        std::lock_guard guard(atomLock);
        atomIds.emplace(std::string(name), atom);
        atomNames.emplace(atom, std::string(name));
    }
    return atom;
}

// AtomName is the reverse lookup, and it fills both maps. A failed reply returns an empty name
// without caching it, and Targets skips such names.
std::string X11Desktop::Impl::AtomName(xcb_atom_t atom) {
    {
        std::lock_guard guard(atomLock);
        if (auto it = atomNames.find(atom); it != atomNames.end()) {
            return it->second;
        }
    }
    xcb_get_atom_name_reply_t* reply = xcb_get_atom_name_reply(query, xcb_get_atom_name(query, atom), nullptr);
    if (!reply) {
        return {};
    }
    std::string name(xcb_get_atom_name_name(reply), static_cast<size_t>(xcb_get_atom_name_name_length(reply)));
    std::free(reply);
    std::lock_guard guard(atomLock);
    atomNames.emplace(atom, name);
    atomIds.emplace(name, atom);
    return name;
}

// The property is read in chunks until bytes_after is zero. offset counts 32-bit units and length
// counts bytes. For example, a first reply of 8000 bytes with more remaining moves offset to 2000.
// A missing property (type None) or a failed reply gives nullopt. With delete set, the server
// deletes the property only on the request that returns its end.
std::optional<X11Property> X11Desktop::Impl::GetProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                                         bool deleteIt) {
    X11Property out;
    uint32_t offset = 0;
    for (;;) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c, xcb_get_property(c, deleteIt ? 1 : 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, offset, 0x1FFFFFFF),
            nullptr);
        if (!reply) {
            return std::nullopt;
        }
        if (reply->type == XCB_NONE) {
            std::free(reply);
            return std::nullopt;
        }
        out.type = reply->type;
        out.format = reply->format;
        const int length = xcb_get_property_value_length(reply);
        out.bytes.append(static_cast<const char*>(xcb_get_property_value(reply)), static_cast<size_t>(length));
        const uint32_t after = reply->bytes_after;
        std::free(reply);
        // The length check stops an endless loop if the server reports more data but returns none.
        if (after == 0 || length == 0) {
            return out;
        }
        offset += static_cast<uint32_t>(length) / 4;
    }
}

// A property that is missing or not 32-bit yields an empty vector, the same as an empty property.
std::vector<uint32_t> X11Desktop::Impl::GetCardinals(xcb_window_t window, xcb_atom_t property) {
    std::vector<uint32_t> values;
    const auto prop = GetProperty(query, window, property);
    if (!prop || prop->format != 32) {
        return values;
    }
    values.resize(prop->bytes.size() / 4);
    if (!values.empty()) { // an empty property: no buffer to copy into
        std::memcpy(values.data(), prop->bytes.data(), values.size() * 4);
    }
    return values;
}

// --- Life and the event thread ---

X11Desktop::Impl::~Impl() {
    // Replacing the jthread requests a stop; Loop's stop callback writes to wakeFd to end its
    // poll, and then the thread is joined. For that reason wakeFd is closed only after the join.
    thread = {}; // stops and joins before the connections go
    if (events) {
        xcb_disconnect(events);
    }
    if (query) {
        xcb_disconnect(query);
    }
    if (wakeFd >= 0) {
        ::close(wakeFd);
    }
}

// Adding one to the eventfd counter makes it readable. The fd is nonblocking and the result is
// ignored, because any pending count is enough to wake the poll.
void X11Desktop::Impl::Wake() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
}

// Each task runs outside taskLock, so a task or another thread can queue more work without
// deadlock. Tasks added while draining run in the same call.
void X11Desktop::Impl::RunTasks() {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard guard(taskLock);
            if (tasks.empty()) {
                return;
            }
            task = std::move(tasks.front());
            tasks.pop_front();
        }
        task();
    }
}

// The stop callback wakes a blocked poll, so a stop request is seen within one pass. Each pass
// runs tasks, dispatches events, checks the connection, drops stale transfers and flushes before
// it sleeps.
void X11Desktop::Impl::Loop(std::stop_token stop) {
    std::stop_callback wake(stop, [this] { Wake(); });
    const int xfd = xcb_get_file_descriptor(events);
    while (!stop.stop_requested()) {
        RunTasks();
        while (xcb_generic_event_t* event = xcb_poll_for_event(events)) {
            Dispatch(event);
            std::free(event);
        }
        if (xcb_connection_has_error(events)) {
            PlatformLog(PlatformLogLevel::Error, "desktop: the X connection broke");
            break;
        }
        DropStaleTransfers();
        xcb_flush(events);
        // A flush may read events into xcb's queue; poll() would not see them.
        if (xcb_generic_event_t* queued = xcb_poll_for_queued_event(events)) {
            Dispatch(queued);
            std::free(queued);
            continue;
        }
        {
            std::lock_guard guard(taskLock);
            // Work queued during dispatch runs at once instead of after a needless poll.
            if (!tasks.empty()) {
                continue;
            }
        }
        pollfd fds[2] = {{xfd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        ::poll(fds, 2, transfers.empty() ? -1 : 1000);
        // Reading resets the eventfd counter to zero, so the next poll blocks again.
        if (fds[1].revents & POLLIN) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = ::read(wakeFd, &count, sizeof count);
        }
    }
    {
        std::lock_guard guard(taskLock);
        taskThreadDone = true;
    }
    // Callers that queued before the end still get their (failed) answers.
    RunTasks();
}

// Masking off the high bit treats events sent by other clients like those from the server. When
// the keyboard or modifier mapping changes, RenewGrabs is called.
void X11Desktop::Impl::Dispatch(xcb_generic_event_t* event) {
    switch (event->response_type & ~0x80) {
    case XCB_KEY_PRESS:
        OnKeyPress(reinterpret_cast<xcb_key_press_event_t*>(event));
        break;
    case XCB_KEY_RELEASE:
        OnKeyRelease(reinterpret_cast<xcb_key_release_event_t*>(event));
        break;
    case XCB_SELECTION_REQUEST:
        OnSelectionRequest(reinterpret_cast<xcb_selection_request_event_t*>(event));
        break;
    case XCB_SELECTION_CLEAR:
        OnSelectionClear(reinterpret_cast<xcb_selection_clear_event_t*>(event));
        break;
    case XCB_PROPERTY_NOTIFY:
        OnPropertyNotify(reinterpret_cast<xcb_property_notify_event_t*>(event));
        break;
    case XCB_MAPPING_NOTIFY: {
        const auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
        if (mapping->request == XCB_MAPPING_KEYBOARD || mapping->request == XCB_MAPPING_MODIFIER) {
            RenewGrabs();
        }
        break;
    }
    default:
        break; // errors of unchecked requests (a requestor that went away) need nothing
    }
}

// WaitFor is a nested event pump on the event thread. It returns the first event that accept
// takes, which the caller must free. Every other event is dispatched normally, so handlers can run
// while Read or ServerTime waits. It returns nullptr at the deadline or on a broken connection.
xcb_generic_event_t* X11Desktop::Impl::WaitFor(const std::function<bool(xcb_generic_event_t*)>& accept, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const int xfd = xcb_get_file_descriptor(events);
    xcb_flush(events);
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(events)) {
            if (accept(event)) {
                return event;
            }
            Dispatch(event);
            std::free(event);
        }
        if (xcb_connection_has_error(events)) {
            return nullptr;
        }
        // The deadline is fixed at entry. Whatever remains, truncated to whole milliseconds,
        // bounds the poll, and zero or less ends the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return nullptr;
        }
        xcb_flush(events);
        if (xcb_generic_event_t* queued = xcb_poll_for_queued_event(events)) {
            if (accept(queued)) {
                return queued;
            }
            Dispatch(queued);
            std::free(queued);
            continue;
        }
        pollfd fd{xfd, POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(left));
    }
}

// Appending zero bytes changes nothing, yet it makes the server send a PropertyNotify carrying its
// current time. The owner window selected PropertyChange when it was created. After one second,
// the result is XCB_CURRENT_TIME.
xcb_timestamp_t X11Desktop::Impl::ServerTime() {
    xcb_change_property(events, XCB_PROP_MODE_APPEND, owner, atoms.timestampProperty, XCB_ATOM_STRING, 8, 0, "");
    xcb_generic_event_t* event = WaitFor(
        [this](xcb_generic_event_t* e) {
            if ((e->response_type & ~0x80) != XCB_PROPERTY_NOTIFY) {
                return false;
            }
            const auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
            return p->window == owner && p->atom == atoms.timestampProperty;
        },
        1000);
    const xcb_timestamp_t time = event ? reinterpret_cast<xcb_property_notify_event_t*>(event)->time : XCB_CURRENT_TIME;
    std::free(event);
    return time;
}

// --- X11Desktop ---

std::shared_ptr<X11Desktop> X11Desktop::Open(const std::string& display) {
    // Only the query connection reports the default screen number. Both connections are opened to
    // the same display.
    auto impl = std::make_unique<Impl>();
    int screenNumber = 0;
    impl->query = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
    impl->events = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
    // xcb_connect always returns a connection object, so a failure shows only through
    // xcb_connection_has_error. When Open returns early, impl is destroyed and its destructor
    // disconnects.
    if (xcb_connection_has_error(impl->query) || xcb_connection_has_error(impl->events)) {
        PlatformLog(PlatformLogLevel::Error, "desktop: cannot open the X display " + display);
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(impl->query));
    // Walks the root list to the screen named by the display string, and fails if that screen is
    // not there.
    for (int i = 0; i < screenNumber && screens.rem; ++i) {
        xcb_screen_next(&screens);
    }
    if (!screens.rem) {
        return nullptr;
    }
    impl->root = screens.data->root;

    Impl::Atoms& a = impl->atoms;
    const std::pair<xcb_atom_t*, const char*> names[] = {
        {&a.clipboard, "CLIPBOARD"},
        {&a.targets, "TARGETS"},
        {&a.timestamp, "TIMESTAMP"},
        {&a.multiple, "MULTIPLE"},
        {&a.incr, "INCR"},
        {&a.atomPair, "ATOM_PAIR"},
        {&a.utf8String, "UTF8_STRING"},
        {&a.activeWindow, "_NET_ACTIVE_WINDOW"},
        {&a.clientList, "_NET_CLIENT_LIST"},
        {&a.clientListStacking, "_NET_CLIENT_LIST_STACKING"},
        {&a.wmName, "_NET_WM_NAME"},
        {&a.wmPid, "_NET_WM_PID"},
        {&a.wmWindowType, "_NET_WM_WINDOW_TYPE"},
        {&a.wmWindowTypeDialog, "_NET_WM_WINDOW_TYPE_DIALOG"},
        {&a.frameExtents, "_NET_FRAME_EXTENTS"},
        {&a.supportingWmCheck, "_NET_SUPPORTING_WM_CHECK"},
        {&a.selectionProperty, "PARLAVOX_SELECTION"},
        {&a.timestampProperty, "PARLAVOX_TIMESTAMP"},
        {&a.wmState, "WM_STATE"},
        {&a.wmChangeState, "WM_CHANGE_STATE"},
        {&a.netWmState, "_NET_WM_STATE"},
        {&a.netWmStateHidden, "_NET_WM_STATE_HIDDEN"},
        {&a.netWmStateMaxVert, "_NET_WM_STATE_MAXIMIZED_VERT"},
        {&a.netWmStateMaxHorz, "_NET_WM_STATE_MAXIMIZED_HORZ"},
        {&a.netWmStateAbove, "_NET_WM_STATE_ABOVE"},
        {&a.restackWindow, "_NET_RESTACK_WINDOW"},
        {&a.moveResizeWindow, "_NET_MOVERESIZE_WINDOW"},
        {&a.xdndAware, "XdndAware"},
        {&a.xdndProxy, "XdndProxy"},
        {&a.xdndSelection, "XdndSelection"},
        {&a.xdndEnter, "XdndEnter"},
        {&a.xdndPosition, "XdndPosition"},
        {&a.xdndStatus, "XdndStatus"},
        {&a.xdndLeave, "XdndLeave"},
        {&a.xdndDrop, "XdndDrop"},
        {&a.xdndFinished, "XdndFinished"},
        {&a.xdndActionCopy, "XdndActionCopy"},
        {&a.xdndTypeList, "XdndTypeList"},
        {&a.uriList, "text/uri-list"},
    };
    // Every atom is interned once at startup, and any failure makes Open fail.
    for (const auto& [slot, name] : names) {
        *slot = impl->Intern(name);
        if (*slot == XCB_NONE) {
            return nullptr;
        }
    }

    // The owner window is a 1x1 input-only window at -10,-10. It owns the selections, receives
    // conversions and produces timestamps, and it selects PropertyChange for ServerTime and
    // incoming INCR pieces.
    impl->owner = xcb_generate_id(impl->events);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(impl->events, XCB_COPY_FROM_PARENT, impl->owner, impl->root, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    const std::string_view title = "parlavox desktop";
    xcb_change_property(impl->events, XCB_PROP_MODE_REPLACE, impl->owner, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(title.size()), title.data());
    // The maximum request length comes in 4-byte units. For example, 65535 units make 262140
    // bytes, half of which is 131070. The preset threshold is only ever lowered to half the
    // request size, and only when that size exceeds 4096.
    const uint32_t maxRequest = xcb_get_maximum_request_length(impl->events) * 4;
    if (maxRequest > 4096 && maxRequest / 2 < impl->incrThreshold) {
        impl->incrThreshold = maxRequest / 2;
    }
    impl->LoadKeyboard();
    xcb_flush(impl->events);

    // The eventfd is created before the thread starts because Loop polls it from its first pass.
    // It is nonblocking so Wake never blocks.
    impl->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (impl->wakeFd < 0) {
        return nullptr;
    }
    Impl* raw = impl.get();
    // threadId.get() blocks until the thread runs, so threadId is set before Open returns.
    std::promise<std::thread::id> started;
    std::future<std::thread::id> threadId = started.get_future();
    // A raw pointer is enough because Impl owns the thread and joins it first in its destructor.
    raw->thread = std::jthread([raw, started = std::move(started)](std::stop_token stop) mutable {
        started.set_value(std::this_thread::get_id());
        raw->Loop(stop);
    });
    raw->threadId = threadId.get();
    return std::shared_ptr<X11Desktop>(new X11Desktop(std::move(impl)));
}

X11Desktop::X11Desktop(std::unique_ptr<Impl> impl) : m(std::move(impl)) {}

X11Desktop::~X11Desktop() = default;

// EWMH check: the root's _NET_SUPPORTING_WM_CHECK names a window whose own property names itself.
// A value left by a window manager that has exited fails the self check once its window is gone.
// The check is repeated every 20 ms on the query connection until the deadline.
bool X11Desktop::WaitForWindowManager(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const std::vector<uint32_t> check = m->GetCardinals(m->root, m->atoms.supportingWmCheck);
        if (!check.empty() && check[0] != XCB_NONE) {
            const std::vector<uint32_t> self = m->GetCardinals(check[0], m->atoms.supportingWmCheck);
            if (!self.empty() && self[0] == check[0]) {
                return true;
            }
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

uint64_t X11Desktop::GrabRenewals() const {
    return m->renewals.load();
}

uint64_t X11Desktop::HotkeyRepeats() const {
    return m->repeats.load();
}

// Read loads this value at the start of each read.
void X11Desktop::SetClipboardTimeout(int milliseconds) {
    m->clipboardTimeoutMs.store(milliseconds);
}

// _NET_WM_NAME is preferred, with WM_NAME used when it is missing or empty. Both go through
// DecodeText whatever their property type.
std::u16string X11Desktop::Title(HWND hwnd) {
    if (!IsForeign(hwnd)) {
        return {};
    }
    if (const auto name = Impl::GetProperty(m->query, Xid(hwnd), m->atoms.wmName); name && !name->bytes.empty()) {
        return DecodeText(name->bytes);
    }
    const auto name = Impl::GetProperty(m->query, Xid(hwnd), XCB_ATOM_WM_NAME);
    return name ? DecodeText(name->bytes) : std::u16string();
}

uint32_t X11Desktop::ProcessId(HWND hwnd) {
    if (!IsForeign(hwnd)) {
        return 0;
    }
    // Gives 0 when _NET_WM_PID is missing.
    const std::vector<uint32_t> pid = m->GetCardinals(Xid(hwnd), m->atoms.wmPid);
    return pid.empty() ? 0 : pid[0];
}

HWND X11Desktop::ForegroundWindow() {
    // Keys go where the input focus is. The window manager moves the focus first and updates
    // _NET_ACTIVE_WINDOW after it, so for a moment the property still names the window before.
    xcb_window_t front = m->FocusedClient();
    if (front == XCB_NONE) {
        const std::vector<uint32_t> active = m->GetCardinals(m->root, m->atoms.activeWindow);
        front = active.empty() ? XCB_NONE : active[0];
    }
    return front == XCB_NONE ? nullptr : HandleFromForeignId(front);
}

// _NET_CLIENT_LIST_STACKING is used when it is present, and _NET_CLIENT_LIST only when it is
// missing or empty. The ids are converted without checking that each window still exists.
std::vector<HWND> X11Desktop::TopLevelWindows() {
    std::vector<uint32_t> ids = m->GetCardinals(m->root, m->atoms.clientListStacking);
    if (ids.empty()) {
        ids = m->GetCardinals(m->root, m->atoms.clientList);
    }
    std::vector<HWND> windows;
    for (const uint32_t id : ids) {
        windows.push_back(HandleFromForeignId(id));
    }
    return windows;
}

bool X11Desktop::IsWindow(HWND hwnd) {
    if (!IsForeign(hwnd)) {
        return false;
    }
    // Getting the attributes fails for a destroyed id, so a reply means the window still exists.
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(m->query, xcb_get_window_attributes(m->query, Xid(hwnd)), nullptr);
    const bool alive = reply != nullptr;
    std::free(reply);
    return alive;
}

bool X11Desktop::IsWindowVisible(HWND hwnd) {
    if (!IsForeign(hwnd)) {
        return false;
    }
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(m->query, xcb_get_window_attributes(m->query, Xid(hwnd)), nullptr);
    // Viewable means the window and all of its ancestors are mapped.
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

WindowClassHint X11Desktop::ClassHint(HWND hwnd) {
    WindowClassHint hint;
    if (!IsForeign(hwnd)) {
        return hint;
    }
    const auto prop = Impl::GetProperty(m->query, Xid(hwnd), XCB_ATOM_WM_CLASS);
    if (!prop) {
        return hint;
    }
    // WM_CLASS holds two NUL-terminated strings, instance then class. For example,
    // "xterm\0XTerm\0" gives "xterm" and "XTerm". With no NUL at all, everything is the instance
    // and the class stays empty.
    const std::string& bytes = prop->bytes;
    const size_t nul = bytes.find('\0');
    hint.instance = DecodeText(std::string_view(bytes).substr(0, nul));
    if (nul != std::string::npos) {
        std::string_view rest = std::string_view(bytes).substr(nul + 1);
        if (const size_t end = rest.find('\0'); end != std::string_view::npos) {
            rest = rest.substr(0, end);
        }
        hint.className = DecodeText(rest);
    }
    return hint;
}

ProcessProgram X11Desktop::Program(HWND hwnd) {
    return ReadProcessProgram(ProcessId(hwnd));
}

bool X11Desktop::IsDialog(HWND hwnd) {
    if (!IsForeign(hwnd)) {
        return false;
    }
    const auto types = Impl::GetProperty(m->query, Xid(hwnd), m->atoms.wmWindowType);
    // A missing, empty or non-32-bit type list falls back to the transient rule.
    if (!types || types->format != 32 || types->bytes.empty()) {
        // EWMH: a transient window without a type is a dialog.
        return TransientFor(hwnd) != nullptr;
    }
    for (size_t i = 0; i + 4 <= types->bytes.size(); i += 4) {
        uint32_t atom = 0;
        std::memcpy(&atom, types->bytes.data() + i, 4);
        if (atom == m->atoms.wmWindowTypeDialog) {
            return true;
        }
    }
    return false;
}

HWND X11Desktop::TransientFor(HWND hwnd) {
    if (!IsForeign(hwnd)) {
        return nullptr;
    }
    const std::vector<uint32_t> parent = m->GetCardinals(Xid(hwnd), XCB_ATOM_WM_TRANSIENT_FOR);
    // A window transient for the root is treated as having no parent.
    return parent.empty() || parent[0] == XCB_NONE || parent[0] == m->root ? nullptr : HandleFromForeignId(parent[0]);
}

bool X11Desktop::GetWindowRect(HWND hwnd, RECT* rect) {
    if (!IsForeign(hwnd) || !rect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    const xcb_window_t id = Xid(hwnd);
    // Geometry gives the client size, and translation gives the client origin in root coordinates.
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(m->query, xcb_get_geometry(m->query, id), nullptr);
    xcb_translate_coordinates_reply_t* origin =
        xcb_translate_coordinates_reply(m->query, xcb_translate_coordinates(m->query, id, m->root, 0, 0), nullptr);
    const bool ok = geometry && origin;
    if (ok) {
        // Frame extents widen the rectangle to include decorations, and missing extents count as
        // zero. For example, origin (100,50), size 800x600 and extents 2,2,30,2 give
        // (98,20)-(902,652).
        std::vector<uint32_t> frame = m->GetCardinals(id, m->atoms.frameExtents);
        frame.resize(4, 0); // left, right, top, bottom
        rect->left = origin->dst_x - static_cast<LONG>(frame[0]);
        rect->top = origin->dst_y - static_cast<LONG>(frame[2]);
        rect->right = origin->dst_x + geometry->width + static_cast<LONG>(frame[1]);
        rect->bottom = origin->dst_y + geometry->height + static_cast<LONG>(frame[3]);
    } else {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    }
    std::free(geometry);
    std::free(origin);
    return ok;
}

bool X11Desktop::RegisterHotKey(HWND window, int id, UINT modifiers, UINT virtualKey) {
    struct Result {
        bool ok = false;
        DWORD error = ERROR_TIMEOUT;
    };
    // r.error starts as ERROR_TIMEOUT and keeps that value unless Register replaces it.
    const Result result = m->Run([&] {
        Result r;
        r.ok = m->Register(window, id, modifiers, virtualKey, r.error);
        return r;
    });
    if (!result.ok) {
        SetLastError(result.error);
    }
    return result.ok;
}

bool X11Desktop::UnregisterHotKey(HWND window, int id) {
    struct Result {
        bool ok = false;
        DWORD error = ERROR_TIMEOUT;
    };
    const Result result = m->Run([&] {
        Result r;
        r.ok = m->Unregister(window, id, r.error);
        return r;
    });
    if (!result.ok) {
        SetLastError(result.error);
    }
    return result.ok;
}

bool X11Desktop::OwnClipboard(std::vector<ClipboardTarget> targets) {
    struct Result {
        bool ok = false;
        DWORD error = ERROR_TIMEOUT;
    };
    // Own runs on the event thread, where the owner window's selection events are handled.
    const Result result = m->Run([&] {
        Result r;
        r.ok = m->Own(std::move(targets), r.error);
        return r;
    });
    if (!result.ok) {
        SetLastError(result.error);
    }
    return result.ok;
}

// clipOurs is atomic, so this reads without a round trip to the event thread.
bool X11Desktop::ClipboardIsOurs() {
    return m->clipOurs.load();
}

uint64_t X11Desktop::ClipboardFetches() {
    // The fetch count reads as zero once ownership is lost.
    return m->clipOurs.load() ? m->clipFetches.load() : 0;
}

std::optional<std::vector<std::string>> X11Desktop::ClipboardTargets() {
    struct Result {
        std::optional<std::vector<std::string>> names;
        DWORD error = ERROR_TIMEOUT;
    };
    Result result = m->Run([&] {
        Result r;
        r.names = m->Targets(r.error);
        return r;
    });
    if (!result.names) {
        SetLastError(result.error);
    }
    return std::move(result.names);
}

std::optional<std::string> X11Desktop::ReadClipboard(std::string_view target) {
    // The atom is interned on the caller's thread through query. If interning fails, no read is
    // attempted and the default ERROR_TIMEOUT is reported.
    const xcb_atom_t atom = m->Intern(target);
    struct Result {
        std::optional<std::string> bytes;
        DWORD error = ERROR_TIMEOUT;
    };
    Result result = m->Run([&] {
        Result r;
        r.bytes = atom == XCB_NONE ? std::nullopt : m->Read(atom, r.error);
        return r;
    });
    if (!result.bytes) {
        SetLastError(result.error);
    }
    return std::move(result.bytes);
}
