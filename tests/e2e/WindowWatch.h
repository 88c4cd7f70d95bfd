#pragma once

#include <chrono>
#include <optional>
#include <string>

struct xcb_connection_t;

namespace e2e {

// When a window of another program is on the screen: mapped, and its first picture drawn into it
// (the X server's DAMAGE extension reports the drawing). Made before the program starts, so that
// it sees the window from its creation. The window is known by its title (UTF-8).
class WindowWatch {
public:
    using Clock = std::chrono::steady_clock;

    WindowWatch();
    ~WindowWatch();
    WindowWatch(const WindowWatch&) = delete;
    WindowWatch& operator=(const WindowWatch&) = delete;

    // False when there is no display or it lacks the DAMAGE extension.
    bool IsReady() const { return m_ready; }
    // The time of the first drawing into a mapped top-level window of the title; nothing after
    // the time given.
    std::optional<Clock::time_point> WaitShown(const std::string& title, int timeoutMs);

private:
    std::string TitleOf(unsigned window);

    xcb_connection_t* m_connection = nullptr;
    unsigned m_root = 0;
    unsigned m_damageEvent = 0;
    unsigned m_netWmName = 0;
    unsigned m_utf8String = 0;
    bool m_ready = false;
};

} // namespace e2e
