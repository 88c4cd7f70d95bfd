/*
 * Reports when a top-level window with a given title is first drawn while it is mapped, using an
 * xcb connection of its own. The constructor checks for the DAMAGE extension and subscribes to
 * creations under the root. WaitShown then pumps that connection: it attaches structure events and
 * a damage object to each new root child, tracks its map state, and reads the title through
 * TitleOf whenever a creation or a drawing is seen. Damage objects live for a single WaitShown
 * call and are destroyed before it returns.
 */
#include "WindowWatch.h"

#include <poll.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace e2e {

namespace {

// Frees xcb replies and events with free when it goes out of scope. A null pointer gives an empty
// Reply, which tests false.
template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <class T> Reply<T> Own(T* reply) {
    return Reply<T>(reply, &std::free);
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    const auto length = static_cast<uint16_t>(std::char_traits<char>::length(name));
    // only_if_exists is 0, so the server creates the atom if it is missing, and a failed request
    // yields XCB_ATOM_NONE.
    auto reply = Own(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, length, name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

} // namespace

// On any failure m_ready stays false, so WaitShown returns nothing. The connection is kept even in
// an error state, and the destructor disconnects it either way.
WindowWatch::WindowWatch() {
    m_connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_connection)) {
        return;
    }
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(m_connection, &xcb_damage_id);
    if (!damage || !damage->present) {
        return;
    }
    // The extension answers only a client that said which version it speaks.
    std::free(xcb_damage_query_version_reply(
        m_connection, xcb_damage_query_version(m_connection, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
        nullptr));
    // DAMAGE event codes are offsets from the extension's first_event, so the notify type compared
    // in WaitShown is that base plus XCB_DAMAGE_NOTIFY.
    m_damageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    m_netWmName = Atom(m_connection, "_NET_WM_NAME");
    m_utf8String = Atom(m_connection, "UTF8_STRING");
    // Every top-level window is created as a child of the root: its creation is reported here.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Event masks are held per client, so this selects the events for this connection only.
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_connection);
    m_ready = true;
}

WindowWatch::~WindowWatch() {
    xcb_disconnect(m_connection);
}

// Tries _NET_WM_NAME as UTF8_STRING first, then WM_NAME as STRING. A property of another type
// yields no value and falls through to the next pair. At most 256 32-bit units (1024 bytes) are
// read, so longer titles come back cut short.
std::string WindowWatch::TitleOf(unsigned window) {
    for (const auto& [property, type] : {std::pair<unsigned, unsigned>{m_netWmName, m_utf8String},
                                         std::pair<unsigned, unsigned>{XCB_ATOM_WM_NAME, XCB_ATOM_STRING}}) {
        auto reply = Own(xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, 256), nullptr));
        if (reply && xcb_get_property_value_length(reply.get()) > 0) {
            return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                               static_cast<size_t>(xcb_get_property_value_length(reply.get())));
        }
    }
    return {};
}

// Returns nullopt when the watch is not ready, when the deadline passes, or when the connection
// fails.
std::optional<WindowWatch::Clock::time_point> WindowWatch::WaitShown(const std::string& title, int timeoutMs) {
    if (!m_ready) {
        return std::nullopt;
    }
    struct Watched {
        xcb_damage_damage_t damage = 0;
        bool mapped = false;
    };
    std::map<xcb_window_t, Watched> windows;
    // True when the window was already on the screen before it could be watched.
    auto watch = [&](xcb_window_t window) {
        // operator[] inserts an empty entry. A damage id of 0 means not yet watched, so a second
        // sighting of the same window returns false and creates no second damage object.
        Watched& watched = windows[window];
        if (watched.damage) {
            return false;
        }
        // Its own map and unmap, wherever the window manager puts it.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &mask);
        watched.damage = xcb_generate_id(m_connection);
        // NON_EMPTY reports once, when the damaged region turns non-empty, and stays silent until
        // the region is emptied again.
        xcb_damage_create(m_connection, watched.damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        auto attributes = Own(
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
        // The map state is read after the events are selected and the damage is created, so a map
        // in between shows up either here or as a later MapNotify.
        watched.mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        return watched.mapped;
    };
    std::optional<Clock::time_point> shown;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const int fd = xcb_get_file_descriptor(m_connection);
    while (!shown && !xcb_connection_has_error(m_connection)) {
        // Sends the requests that watch and subtract queued before waiting on the socket.
        xcb_flush(m_connection);
        auto event = Own(xcb_poll_for_event(m_connection));
        if (!event) {
            // With, say, 2500 ms left, poll waits at most that long for the socket to become
            // readable, and the loop then checks again.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                break;
            }
            pollfd pfd{fd, POLLIN, 0};
            ::poll(&pfd, 1, static_cast<int>(left));
            continue;
        }
        // The time is taken when the event is dequeued, which can be later than the moment the
        // server produced it.
        const Clock::time_point at = Clock::now();
        const unsigned type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const auto* created = reinterpret_cast<const xcb_create_notify_event_t*>(event.get());
            // A window that was mapped and drawn before its creation was seen here (a loaded
            // machine) is counted as shown now: later than it was, never missed.
            if (created->parent == m_root && watch(created->window) && TitleOf(created->window) == title) {
                shown = at;
            }
        } else if (type == XCB_MAP_NOTIFY) {
            const auto* mapped = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
            if (auto it = windows.find(mapped->window); it != windows.end()) {
                it->second.mapped = true;
            }
        } else if (type == XCB_UNMAP_NOTIFY) {
            const auto* unmapped = reinterpret_cast<const xcb_unmap_notify_event_t*>(event.get());
            if (auto it = windows.find(unmapped->window); it != windows.end()) {
                it->second.mapped = false;
            }
        } else if (type == XCB_DESTROY_NOTIFY) {
            // Erasing an unknown id does nothing. The server frees a damage object together with
            // its drawable, so the entry is dropped and not destroyed at the end.
            windows.erase(reinterpret_cast<const xcb_destroy_notify_event_t*>(event.get())->window);
        } else if (type == m_damageEvent) {
            const auto* damaged = reinterpret_cast<const xcb_damage_notify_event_t*>(event.get());
            auto it = windows.find(damaged->drawable);
            if (it == windows.end()) {
                continue;
            }
            // The next drawing is reported again.
            xcb_damage_subtract(m_connection, damaged->damage, XCB_NONE, XCB_NONE);
            // Drawing into an unmapped window does not count. The title is read at each drawing,
            // so a window titled after its creation still matches.
            if (it->second.mapped && TitleOf(damaged->drawable) == title) {
                shown = at;
            }
        }
    }
    // Destroys the remaining damage objects so the server stops reporting for them, then flushes
    // because no further request would send them.
    for (const auto& [window, watched] : windows) {
        xcb_damage_destroy(m_connection, watched.damage);
    }
    xcb_flush(m_connection);
    return shown;
}

} // namespace e2e
