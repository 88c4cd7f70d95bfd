// File drag and drop from this process for X11Desktop: an XDND source (version 5).
//
// The drag needs no pointer grab: the positions it reports are where the pointer is, and the
// caller's drop source moves the pointer and decides when to drop. The data travel through
// XdndSelection, served by the same code as the clipboard.

#include "platform/desktop/Clipboard.h"
#include "platform/desktop/LastError.h"
#include "platform/desktop/X11DesktopImpl.h"
#include "platform/win/PlatformLog.h"
#include "platform/win/QtText.h"

#include <cstdlib>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// The highest XDND version this source speaks; a target's version is lowered to it, and targets
// announcing less than 3 are passed over.
constexpr uint32_t kXdndVersion = 5;
// Between two questions to the drop source.
constexpr int kTurnMs = 10;
// How long a drop waits for the status of a position still unanswered, before judging whether the
// target accepts.
constexpr int kStatusWaitMs = 500;
// How long the drop waits for XdndFinished; after that the drag ends with no effect.
constexpr int kFinishWaitMs = 5000;
// A drop source that never answers DROP or CANCEL cannot hold the event thread for ever.
constexpr auto kDragLimit = std::chrono::seconds(20);

// The mask clears the 0x80 bit that marks events sent by another client, so the target's client
// messages, which always arrive that way, match.
bool IsClientMessage(xcb_generic_event_t* event, xcb_window_t window, xcb_atom_t type) {
    if ((event->response_type & ~0x80) != XCB_CLIENT_MESSAGE) {
        return false;
    }
    const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
    return message->window == window && message->type == type;
}

} // namespace

// Runs on the event thread. It owns XdndSelection, then asks the drop source every turn whether to
// go on, follows the pointer from window to window with XdndEnter, XdndPosition and XdndLeave, and
// on DROP sends XdndDrop and waits for XdndFinished. It ends by giving up the selection if it
// still holds it.
HRESULT X11Desktop::Impl::Drag(std::vector<ClipboardTarget> targets, IDropSource& source, DWORD okEffects,
                               DWORD& effect) {
    effect = DROPEFFECT_NONE;
    // Only copying is offered, so a caller that does not allow copying gets E_FAIL with the effect
    // left at none.
    if (!(okEffects & DROPEFFECT_COPY)) {
        return E_FAIL;
    }
    drag.atoms.clear();
    for (const ClipboardTarget& target : targets) {
        drag.atoms.push_back(Intern(target.name));
    }
    drag.targets = std::move(targets);
    // The server time stamps both the ownership and the position and drop messages, so the
    // target's conversion request, made with that time, matches the ownership.
    drag.time = ServerTime();
    drag.owned = true;
    xcb_set_selection_owner(events, owner, atoms.xdndSelection, drag.time);
    // XdndEnter carries at most three types. With more, for example four targets, bit 0 of the
    // enter's second word is set and the full list goes into XdndTypeList on our window.
    if (drag.atoms.size() > 3) {
        xcb_change_property(events, XCB_PROP_MODE_REPLACE, owner, atoms.xdndTypeList, XCB_ATOM_ATOM, 32,
                            static_cast<uint32_t>(drag.atoms.size()), drag.atoms.data());
    }
    xcb_flush(events);

    struct Target {
        xcb_window_t window = XCB_NONE;      // the window under the pointer that is XdndAware
        xcb_window_t destination = XCB_NONE; // where messages go (its XdndProxy, if any)
        uint32_t version = 0;
        bool statusPending = false;
        bool accepted = false;
        int16_t x = -1, y = -1;
    } target;

    // The message names the target window even when it is delivered to the proxy, as XDND
    // requires. With no event mask and no propagation, it goes to the client that created the
    // destination.
    auto send = [&](xcb_atom_t type, std::array<uint32_t, 5> data) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = target.window;
        event.type = type;
        for (size_t i = 0; i < data.size(); ++i) {
            event.data.data32[i] = data[i];
        }
        xcb_send_event(events, 0, target.destination, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(events);
    };
    // Resetting the position to -1,-1 makes the first position over the next window be sent
    // whatever the pointer's coordinates.
    auto leave = [&] {
        if (target.window != XCB_NONE) {
            send(atoms.xdndLeave, {owner, 0, 0, 0, 0});
        }
        target = Target{};
    };
    // Waits for the status of the last position; other events are handled meanwhile (a request
    // for the data among them).
    auto awaitStatus = [&](int timeoutMs) {
        xcb_generic_event_t* event = WaitFor(
            [&](xcb_generic_event_t* e) {
                return IsClientMessage(e, owner, atoms.xdndStatus) &&
                       reinterpret_cast<xcb_client_message_event_t*>(e)->data.data32[0] == target.window;
            },
            timeoutMs);
        if (event) {
            const auto* status = reinterpret_cast<xcb_client_message_event_t*>(event);
            // Bit 0 of the status's second word says whether the target would accept a drop here.
            target.accepted = (status->data.data32[1] & 1) != 0;
            target.statusPending = false;
            std::free(event);
        }
    };
    // Walks down from the root through the child under the point, at most ten levels, and stops at
    // the first XdndAware window. Its first 32-bit value is the version. Messages go to that
    // window itself unless it names an XdndProxy.
    auto findTarget = [&](int16_t x, int16_t y, uint32_t& version, xcb_window_t& proxy) -> xcb_window_t {
        xcb_window_t window = root;
        for (int depth = 0; depth < 10; ++depth) {
            xcb_translate_coordinates_reply_t* reply =
                xcb_translate_coordinates_reply(events, xcb_translate_coordinates(events, root, window, x, y), nullptr);
            const xcb_window_t child = reply ? reply->child : XCB_NONE;
            std::free(reply);
            if (child == XCB_NONE) {
                return XCB_NONE;
            }
            window = child;
            const std::optional<X11Property> aware = GetProperty(events, window, atoms.xdndAware);
            if (aware && aware->format == 32 && aware->bytes.size() >= 4) {
                std::memcpy(&version, aware->bytes.data(), 4);
                proxy = window;
                const std::optional<X11Property> via = GetProperty(events, window, atoms.xdndProxy);
                if (via && via->format == 32 && via->bytes.size() >= 4) {
                    std::memcpy(&proxy, via->bytes.data(), 4);
                }
                return window;
            }
        }
        return XCB_NONE;
    };

    // Both a cancel by the source and the time limit end with this value.
    HRESULT result = DRAGDROP_S_CANCEL;
    const auto limit = Clock::now() + kDragLimit;
    source.GiveFeedback(DROPEFFECT_COPY);
    for (;;) {
        // Escape is reported as never pressed and the left button as always held; the source alone
        // decides between going on, DROP and CANCEL.
        const HRESULT answer = source.QueryContinueDrag(FALSE, 0x0001 /* MK_LBUTTON */);
        if (answer == DRAGDROP_S_CANCEL || Clock::now() >= limit) {
            leave();
            break;
        }
        xcb_query_pointer_reply_t* pointer = xcb_query_pointer_reply(events, xcb_query_pointer(events, root), nullptr);
        if (!pointer) {
            leave();
            result = E_FAIL;
            break;
        }
        const int16_t x = pointer->root_x;
        const int16_t y = pointer->root_y;
        std::free(pointer);

        uint32_t version = 0;
        xcb_window_t proxy = XCB_NONE;
        const xcb_window_t under = findTarget(x, y, version, proxy);
        // Leaving the old window before entering the new one keeps at most one window entered at a
        // time.
        if (under != target.window) {
            leave();
            if (under != XCB_NONE && version >= 3) {
                target.window = under;
                target.destination = proxy;
                target.version = std::min(version, kXdndVersion);
                std::array<uint32_t, 5> enter = {owner, (target.version << 24) | (drag.atoms.size() > 3 ? 1u : 0u), 0,
                                                 0, 0};
                for (size_t i = 0; i < 3 && i < drag.atoms.size(); ++i) {
                    enter[2 + i] = drag.atoms[i];
                }
                send(atoms.xdndEnter, enter);
            }
        }
        // At most one position is outstanding: the next is sent only after the last status came,
        // and only when the pointer moved. Root coordinates pack x high and y low, so (100, 200)
        // becomes 0x006400C8.
        if (target.window != XCB_NONE && !target.statusPending && (x != target.x || y != target.y)) {
            target.x = x;
            target.y = y;
            send(atoms.xdndPosition,
                 {owner, 0, (static_cast<uint32_t>(static_cast<uint16_t>(x)) << 16) | static_cast<uint16_t>(y),
                  drag.time, atoms.xdndActionCopy});
            target.statusPending = true;
        }

        // A drop first waits for the pending status. With no target, or one that did not accept,
        // the result is still DROP but the effect stays none.
        if (answer == DRAGDROP_S_DROP) {
            if (target.window != XCB_NONE && target.statusPending) {
                awaitStatus(kStatusWaitMs);
            }
            result = DRAGDROP_S_DROP;
            if (target.window == XCB_NONE || !target.accepted) {
                leave();
                break;
            }
            // The target fetches the data while WaitFor runs, because its conversion request is
            // dispatched to the selection code.
            send(atoms.xdndDrop, {owner, 0, drag.time, 0, 0});
            const xcb_window_t dropped = target.window;
            xcb_generic_event_t* finished = WaitFor(
                [&](xcb_generic_event_t* e) {
                    return IsClientMessage(e, owner, atoms.xdndFinished) &&
                           reinterpret_cast<xcb_client_message_event_t*>(e)->data.data32[0] == dropped;
                },
                kFinishWaitMs);
            if (finished) {
                const auto* done = reinterpret_cast<xcb_client_message_event_t*>(finished);
                // Before version 5 a finished drop tells nothing more: it took the data.
                const bool took = target.version < 5 || (done->data.data32[1] & 1) != 0;
                effect = took ? DROPEFFECT_COPY : DROPEFFECT_NONE;
                std::free(finished);
            } else {
                // The effect stays none when no finish came.
                PlatformLog(PlatformLogLevel::Warn, "desktop: the drop target did not finish the drop in time");
            }
            target = Target{};
            break;
        }
        // A pending status is awaited for one turn only, so the source is asked again after 10 ms.
        if (target.statusPending) {
            awaitStatus(kTurnMs);
        } else {
            // Requests for the data and other events are answered while the source waits.
            if (xcb_generic_event_t* stray = WaitFor([](xcb_generic_event_t*) { return false; }, kTurnMs)) {
                std::free(stray);
            }
        }
    }
    // Another client may have taken XdndSelection meanwhile; releasing it is done only while we
    // still own it.
    xcb_get_selection_owner_reply_t* current =
        xcb_get_selection_owner_reply(events, xcb_get_selection_owner(events, atoms.xdndSelection), nullptr);
    if (current && current->owner == owner) {
        xcb_set_selection_owner(events, XCB_NONE, atoms.xdndSelection, drag.time);
    }
    std::free(current);
    // Clearing the content leaves nothing to serve for later XdndSelection requests.
    drag = {};
    xcb_flush(events);
    return result;
}

// CF_HDROP becomes text/uri-list and registered formats travel under their names. Predefined
// formats, formats with no name and formats whose data cannot be got are skipped; nothing left
// gives DV_E_FORMATETC. The drag runs on the event thread and blocks this caller. If that thread
// has ended, Run gives Result{}, so the answer is E_FAIL.
HRESULT X11Desktop::DoDragDrop(IDataObject& data, IDropSource& source, DWORD okEffects, DWORD* effect) {
    std::vector<ClipboardTarget> targets;
    for (const UINT format : data.Formats()) {
        std::string bytes;
        if (FAILED(data.GetData(format, &bytes))) {
            continue;
        }
        if (format == CF_HDROP) {
            targets.push_back({"text/uri-list", DropFilesToUriList(bytes)});
        } else if (format >= kFirstRegisteredFormat) {
            const std::u16string name = GetClipboardFormatName(format);
            if (!name.empty()) {
                targets.push_back({ToUtf8Text(name), std::move(bytes)});
            }
        }
    }
    if (targets.empty()) {
        return DV_E_FORMATETC;
    }
    struct Result {
        HRESULT hr = E_FAIL;
        DWORD effect = DROPEFFECT_NONE;
    };
    // Moving the targets inside the lambda is possible because Run does not return before the
    // lambda has run.
    const Result result = m->Run([&] {
        Result r;
        r.hr = m->Drag(std::move(targets), source, okEffects, r.effect);
        return r;
    });
    if (effect) {
        *effect = result.effect;
    }
    return result.hr;
}
