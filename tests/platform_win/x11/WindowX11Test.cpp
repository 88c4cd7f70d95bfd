// Windows of ours on a real X server under a window manager (Xvfb with openbox, started by
// run-under-x; Qt on xcb).

#include "E2eSupport.h"

#include "platform/win/Window.h"
#include "platform/win/testing/UiTestHarness.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

using e2e::WaitUntil;

constexpr int kWait = 15000;
// An X server that does not answer a held window manager for so long is grabbed by it.
constexpr std::chrono::milliseconds kGrabbed{500};

// A connection of the test's own, to see what the window manager does with a window.
class Observer {
public:
    Observer() : m_c(xcb_connect(nullptr, nullptr)) {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        m_wmState = Atom("WM_STATE");
    }
    ~Observer() { xcb_disconnect(m_c); }
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;

    // Openbox names its process on the root window; 0 when it does not.
    pid_t WindowManagerPid() {
        const xcb_atom_t atom = Atom("_OPENBOX_PID");
        auto* reply =
            xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, m_root, atom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        uint32_t pid = 0;
        if (reply && xcb_get_property_value_length(reply) == sizeof pid) {
            std::memcpy(&pid, xcb_get_property_value(reply), sizeof pid);
        }
        std::free(reply);
        return static_cast<pid_t>(pid);
    }
    // Whether the X server answers within the time: a manager held while it has the server grabbed
    // stops every other client until it goes on. A late answer is dropped.
    bool Answers(std::chrono::milliseconds within) {
        const xcb_get_input_focus_cookie_t cookie = xcb_get_input_focus(m_c);
        xcb_flush(m_c);
        const auto deadline = std::chrono::steady_clock::now() + within;
        for (;;) {
            void* reply = nullptr;
            xcb_generic_error_t* error = nullptr;
            if (xcb_poll_for_reply(m_c, cookie.sequence, &reply, &error)) {
                std::free(reply);
                std::free(error);
                return true;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                xcb_discard_reply(m_c, cookie.sequence);
                return false;
            }
            pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
            ::poll(&fd, 1, 10);
        }
    }
    // Inside a frame of the window manager.
    bool Framed(xcb_window_t window) {
        auto* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, window), nullptr);
        const bool framed = tree && tree->parent != tree->root;
        std::free(tree);
        return framed;
    }
    // Mapped, though perhaps inside a frame the manager has not shown yet.
    bool Mapped(xcb_window_t window) {
        auto* attributes = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, window), nullptr);
        const bool mapped = attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
        std::free(attributes);
        return mapped;
    }
    // On the screen as a managed window: viewable, in a frame, in NormalState.
    bool Shown(xcb_window_t window) {
        auto* attributes = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, window), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        auto* state =
            xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, window, m_wmState, m_wmState, 0, 2), nullptr);
        uint32_t value = 0;
        if (state && xcb_get_property_value_length(state) >= 4) {
            std::memcpy(&value, xcb_get_property_value(state), sizeof value);
        }
        std::free(state);
        return viewable && value == 1 && Framed(window);
    }

    // A round trip through the window manager: it answers a request for frame extents (EWMH) of a
    // window of ours, which it takes after everything sent to it before.
    bool ManagerCaughtUp() {
        const xcb_window_t window = xcb_generate_id(m_c);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        const xcb_atom_t extents = Atom("_NET_FRAME_EXTENTS");
        xcb_client_message_event_t request{};
        request.response_type = XCB_CLIENT_MESSAGE;
        request.format = 32;
        request.window = window;
        request.type = Atom("_NET_REQUEST_FRAME_EXTENTS");
        xcb_send_event(m_c, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&request));
        xcb_flush(m_c);
        bool answered = false;
        WaitUntil(
            [&] {
                while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
                    answered = answered || ((event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY &&
                                            reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == extents);
                    std::free(event);
                }
                return answered;
            },
            kWait);
        xcb_destroy_window(m_c, window);
        xcb_flush(m_c);
        return answered;
    }

private:
    xcb_atom_t Atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return atom;
    }

    xcb_connection_t* m_c;
    xcb_window_t m_root;
    xcb_atom_t m_wmState;
};

// Holds the window manager where it is; it goes on when the object goes, whatever happened.
class PausedWindowManager {
public:
    explicit PausedWindowManager(pid_t pid) : m_pid(pid) { ::kill(m_pid, SIGSTOP); }
    ~PausedWindowManager() {
        if (m_resumer.joinable()) {
            m_resumer.join();
        }
        ::kill(m_pid, SIGCONT);
    }
    PausedWindowManager(const PausedWindowManager&) = delete;
    PausedWindowManager& operator=(const PausedWindowManager&) = delete;

    // From another thread, so that the test's own thread may wait meanwhile.
    void ResumeAfter(std::chrono::milliseconds delay) {
        m_resumer = std::thread([pid = m_pid, delay] {
            std::this_thread::sleep_for(delay);
            ::kill(pid, SIGCONT);
        });
    }

private:
    pid_t m_pid;
    std::thread m_resumer;
};

// Events about one window on a connection of the test's own: its own map and unmap, and the
// withdrawal its client sends to the root window (ICCCM 4.1.4).
class WindowEvents {
public:
    explicit WindowEvents(xcb_window_t window) : m_c(xcb_connect(nullptr, nullptr)), m_window(window) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        const uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        std::free(
            xcb_request_check(m_c, xcb_change_window_attributes_checked(m_c, root, XCB_CW_EVENT_MASK, &rootMask)));
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        std::free(xcb_request_check(m_c, xcb_change_window_attributes_checked(m_c, window, XCB_CW_EVENT_MASK, &mask)));
    }
    ~WindowEvents() { xcb_disconnect(m_c); }
    WindowEvents(const WindowEvents&) = delete;
    WindowEvents& operator=(const WindowEvents&) = delete;

    // The client's own withdrawal: an UnmapNotify it sent (the event's top bit says so).
    bool AwaitWithdrawal() {
        return Await([this](const xcb_generic_event_t* e) {
            return e->response_type == (XCB_UNMAP_NOTIFY | 0x80) &&
                   reinterpret_cast<const xcb_unmap_notify_event_t*>(e)->window == m_window;
        });
    }
    // The window mapped, here by the manager that shows it.
    bool AwaitMap() {
        return Await([this](const xcb_generic_event_t* e) {
            return (e->response_type & ~0x80) == XCB_MAP_NOTIFY &&
                   reinterpret_cast<const xcb_map_notify_event_t*>(e)->window == m_window;
        });
    }

private:
    // The first event the predicate accepts, taken as soon as it arrives (the others are dropped);
    // false after kWait.
    bool Await(const std::function<bool(const xcb_generic_event_t*)>& accept) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
        while (std::chrono::steady_clock::now() < deadline) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
                const bool accepted = accept(event);
                std::free(event);
                if (accepted) {
                    return true;
                }
            }
            pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
            ::poll(&fd, 1, 50);
        }
        return false;
    }

    xcb_connection_t* m_c;
    xcb_window_t m_window;
};

class WindowX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        ASSERT_TRUE(display && *display) << "run through tests/e2e/run-under-x";
        // The X server goes in real time.
        m_ui.Clock().Uninstall();
    }

    HWND NewWindow(int left) {
        WindowCreateInfo info;
        info.className = u"parlavox_TestWnd";
        info.rect = {left, 40, left + 240, 160};
        const HWND hwnd = CreateWindowHandle(info, DefWindowProc);
        AttachWindowWidget(hwnd, std::make_unique<QWidget>());
        return hwnd;
    }
    static xcb_window_t Xid(HWND hwnd) { return static_cast<xcb_window_t>(NativeWindowId(hwnd)); }

    UiTestHarness m_ui;
    Observer m_observer;
};

// The window is hidden while the manager takes it in (in its frame, not yet shown); the manager
// shows it and only then meets the withdrawal. Shown again before the manager has withdrawn it,
// the window's map request comes to nothing (it is mapped), the late withdrawal takes it off the
// screen, and ours believes it shown. The manager is held (SIGSTOP) at each of these steps; when
// it has already gone past a step, or holds the server grabbed, another window is tried.
TEST_F(WindowX11Test, AWindowHiddenWhileTheManagerTakesItInIsOnTheScreenWhenShownAgain) {
    const pid_t manager = m_observer.WindowManagerPid();
    ASSERT_GT(manager, 0) << "openbox names no process on the root window";
    bool tried = false;
    for (int attempt = 0; attempt < 20 && !tried; ++attempt) {
        const HWND hwnd = NewWindow(20 + 30 * attempt);
        ShowWindow(hwnd, SW_SHOW);
        m_ui.PumpUntilIdle();
        const xcb_window_t xid = Xid(hwnd);
        WindowEvents events(xid);
        ASSERT_TRUE(WaitUntil([&] { return m_observer.Framed(xid); }, kWait));
        std::unique_ptr<PausedWindowManager> paused = std::make_unique<PausedWindowManager>(manager);
        if (!m_observer.Answers(kGrabbed) || m_observer.Mapped(xid)) {
            paused.reset();
            DestroyWindow(hwnd);
            continue;
        }
        ShowWindow(hwnd, SW_HIDE);
        m_ui.PumpUntilIdle();
        ASSERT_TRUE(events.AwaitWithdrawal());
        paused.reset();
        ASSERT_TRUE(events.AwaitMap());
        paused = std::make_unique<PausedWindowManager>(manager);
        if (!m_observer.Answers(kGrabbed) || !m_observer.Framed(xid) || !m_observer.Mapped(xid)) {
            paused.reset();
            DestroyWindow(hwnd);
            continue;
        }
        tried = true;
        // The manager goes on a while after the show began: a show that waits for the withdrawal
        // is still waiting then, one that does not has long sent its map request.
        paused->ResumeAfter(std::chrono::milliseconds(200));
        ShowWindow(hwnd, SW_SHOW);
        m_ui.PumpUntilIdle();
        paused.reset();
        ASSERT_TRUE(m_observer.ManagerCaughtUp());
        EXPECT_TRUE(IsWindowVisible(hwnd));
        EXPECT_TRUE(m_observer.Shown(xid));
        DestroyWindow(hwnd);
    }
    EXPECT_TRUE(tried) << "the window manager was never caught taking a window in";
}

} // namespace
