#include "platform/win/WmWithdrawal.h"
#include <QGuiApplication>
#include <QWidget>
#include <xcb/xcb.h>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

constexpr uint32_t kWithdrawnState = 0; // ICCCM WithdrawnState

xcb_atom_t WmStateAtom(xcb_connection_t* connection) {
    static const xcb_atom_t atom = [connection] {
        const Reply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 8, "WM_STATE"), nullptr));
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }();
    return atom;
}

// True while the window manager still holds the window: inside its frame, or with a WM_STATE
// other than Withdrawn.
bool HeldByWindowManager(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t wmState) {
    const auto treeCookie = xcb_query_tree(connection, window);
    const auto stateCookie = xcb_get_property(connection, 0, window, wmState, wmState, 0, 2);
    const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, treeCookie, nullptr));
    const Reply<xcb_get_property_reply_t> state(xcb_get_property_reply(connection, stateCookie, nullptr));
    if (!tree) {
        return false; // gone: nothing to wait for
    }
    if (tree->parent != tree->root) {
        return true;
    }
    if (state && state->format == 32 && xcb_get_property_value_length(state.get()) >= 4) {
        const auto* value = static_cast<const uint32_t*>(xcb_get_property_value(state.get()));
        return value[0] != kWithdrawnState;
    }
    return false;
}

} // namespace

void AwaitWindowManagerWithdrawal(QWidget* widget) {
    if (!widget || !widget->isWindow() || widget->isVisible() || !widget->testAttribute(Qt::WA_WState_Created)) {
        return;
    }
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        return;
    }
    const auto window = static_cast<xcb_window_t>(widget->internalWinId());
    const xcb_atom_t wmState = WmStateAtom(connection);
    if (!window || wmState == XCB_ATOM_NONE) {
        return;
    }
    // A manager that never lets go (or is gone) must not freeze the program: past the bound the
    // window is mapped as before.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (HeldByWindowManager(connection, window, wmState) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
