// The CLIPBOARD selection of X11Desktop, on its event thread.

#include "platform/desktop/LastError.h"
#include "platform/desktop/X11DesktopImpl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

namespace {

using Clock = std::chrono::steady_clock;

// A reader that stops answering during an INCR transfer is given up after this long.
constexpr auto kStaleTransfer = std::chrono::seconds(10);

const std::set<std::string, std::less<>>& ProtocolTargets() {
    static const std::set<std::string, std::less<>> names = {
        "TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS", "DELETE", "INSERT_SELECTION", "INSERT_PROPERTY", "INCR",
    };
    return names;
}

bool IsEvent(xcb_generic_event_t* event, uint8_t type) {
    return (event->response_type & ~0x80) == type;
}

} // namespace

// Own interns every target name, then claims CLIPBOARD at a server timestamp. It reads the owner
// back because SetSelectionOwner has no reply, and the server ignores it when the time is older
// than the selection's last change. On success, the previous content moves to clipBefore only when
// both timestamps are real and the old one is earlier. The fetch count restarts at zero.
bool X11Desktop::Impl::Own(std::vector<ClipboardTarget> targets, DWORD& error) {
    std::vector<xcb_atom_t> ids;
    for (const ClipboardTarget& target : targets) {
        ids.push_back(Intern(target.name));
    }
    const xcb_timestamp_t time = ServerTime();
    xcb_set_selection_owner(events, owner, atoms.clipboard, time);
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(events, xcb_get_selection_owner(events, atoms.clipboard), nullptr);
    const bool ok = reply && reply->owner == owner;
    std::free(reply);
    if (!ok) {
        error = ERROR_ACCESS_DENIED;
        return false;
    }
    // For example, if the old clip.time is 1000 and the new time is 1500, the old content becomes
    // clipBefore, and a request stamped 1200 is still answered with it. If ServerTime fell back to
    // XCB_CURRENT_TIME, nothing is kept.
    if (clip.owned && clip.time != XCB_CURRENT_TIME && time != XCB_CURRENT_TIME && clip.time < time) {
        clipBefore = std::move(clip);
    } else {
        clipBefore = {};
    }
    clip = {};
    clip.targets = std::move(targets);
    clip.atoms = std::move(ids);
    clip.owned = true;
    clip.time = time;
    clipFetches = 0;
    clipOurs = true;
    return true;
}

// While we own the clipboard, our own names come back in their stored order without any round
// trip. With no owner at all, the result is an empty list, not a failure. Otherwise the owner's
// TARGETS reply is fetched through Read and decoded here.
std::optional<std::vector<std::string>> X11Desktop::Impl::Targets(DWORD& error) {
    std::vector<std::string> names;
    if (clip.owned) {
        for (const ClipboardTarget& target : clip.targets) {
            names.push_back(target.name);
        }
        return names;
    }
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(events, xcb_get_selection_owner(events, atoms.clipboard), nullptr);
    const bool owned = reply && reply->owner != XCB_NONE;
    std::free(reply);
    if (!owned) {
        return names;
    }
    const std::optional<std::string> list = Read(atoms.targets, error);
    if (!list) {
        return std::nullopt;
    }
    // The reply is a run of 32-bit atoms, copied out with memcpy because the string's data need
    // not be aligned. For example, 12 bytes give three atoms, and a tail shorter than 4 bytes is
    // ignored. Unknown atoms (empty name), protocol targets and repeats are dropped.
    for (size_t i = 0; i + 4 <= list->size(); i += 4) {
        uint32_t atom = 0;
        std::memcpy(&atom, list->data() + i, 4);
        std::string name = AtomName(atom);
        if (!name.empty() && !ProtocolTargets().contains(name) &&
            std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

// Our own content is answered from memory, with ERROR_NOT_FOUND for a target we do not hold.
// Otherwise the owner is asked to convert into selectionProperty on our hidden window.
// ERROR_TIMEOUT is returned if no SelectionNotify arrives, and ERROR_NOT_FOUND if the conversion
// is refused.
std::optional<std::string> X11Desktop::Impl::Read(xcb_atom_t target, DWORD& error) {
    if (clip.owned) {
        for (size_t i = 0; i < clip.targets.size(); ++i) {
            if (clip.atoms[i] == target) {
                return clip.targets[i].bytes;
            }
        }
        error = ERROR_NOT_FOUND;
        return std::nullopt;
    }
    // The timeout is read once and applies separately to the notify wait and to each INCR piece,
    // so a long INCR read can take many timeouts in total.
    const int timeout = clipboardTimeoutMs.load();
    // Clearing the property first means that what GetProperty reads afterwards can only be the
    // result of this conversion.
    xcb_delete_property(events, owner, atoms.selectionProperty);
    const xcb_timestamp_t time = ServerTime();
    xcb_convert_selection(events, owner, atoms.clipboard, target, atoms.selectionProperty, time);
    // WaitFor keeps dispatching every other event while it blocks. Requests for our own selections
    // and our outgoing INCR pieces are still served during a read.
    xcb_generic_event_t* event = WaitFor(
        [this](xcb_generic_event_t* e) {
            return IsEvent(e, XCB_SELECTION_NOTIFY) &&
                   reinterpret_cast<xcb_selection_notify_event_t*>(e)->requestor == owner &&
                   reinterpret_cast<xcb_selection_notify_event_t*>(e)->selection == atoms.clipboard;
        },
        timeout);
    if (!event) {
        error = ERROR_TIMEOUT;
        return std::nullopt;
    }
    const xcb_atom_t property = reinterpret_cast<xcb_selection_notify_event_t*>(event)->property;
    std::free(event);
    if (property == XCB_NONE) {
        error = ERROR_NOT_FOUND;
        return std::nullopt;
    }
    std::optional<X11Property> value = GetProperty(events, owner, atoms.selectionProperty);
    // Deleting the property also tells an INCR owner to send the first piece.
    xcb_delete_property(events, owner, atoms.selectionProperty);
    xcb_flush(events);
    if (!value) {
        error = ERROR_NOT_FOUND;
        return std::nullopt;
    }
    // A non-INCR reply holds the whole value. An INCR reply holds only a size, and the pieces
    // follow as new values of the same property.
    if (value->type != atoms.incr) {
        return std::move(value->bytes);
    }
    std::string whole;
    // Each piece is read with delete set, and that deletion asks the owner for the next one. A
    // zero-length or missing piece ends the read with what has been gathered. A timeout on any
    // piece fails the whole read.
    for (;;) {
        xcb_generic_event_t* piece = WaitFor(
            [this](xcb_generic_event_t* e) {
                if (!IsEvent(e, XCB_PROPERTY_NOTIFY)) {
                    return false;
                }
                const auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
                return p->window == owner && p->atom == atoms.selectionProperty && p->state == XCB_PROPERTY_NEW_VALUE;
            },
            timeout);
        if (!piece) {
            error = ERROR_TIMEOUT;
            return std::nullopt;
        }
        std::free(piece);
        std::optional<X11Property> chunk = GetProperty(events, owner, atoms.selectionProperty, true);
        xcb_flush(events);
        if (!chunk || chunk->bytes.empty()) {
            return whole;
        }
        whole += chunk->bytes;
    }
}

// A SelectionNotify is always sent back, with property None on failure, so the requestor does not
// wait out its timeout. Only CLIPBOARD and XdndSelection are served, and only while this window
// still owns that content.
void X11Desktop::Impl::OnSelectionRequest(const xcb_selection_request_event_t* request) {
    // Clients older than ICCCM 2 leave the property out and mean the target's name.
    const xcb_atom_t property = request->property != XCB_NONE ? request->property : request->target;
    bool ok = false;
    const SelectionContent* content = request->selection == atoms.clipboard       ? &clip
                                      : request->selection == atoms.xdndSelection ? &drag
                                                                                  : nullptr;
    // A request is answered with what the clipboard was at its time.
    if (content == &clip && request->time != XCB_CURRENT_TIME && request->time < clip.time && clipBefore.owned) {
        content = &clipBefore;
    }
    if (content && request->owner == owner && content->owned &&
        (request->time == XCB_CURRENT_TIME || request->time >= content->time)) {
        bool dataServed = false;
        ok = Convert(*content, request->requestor, request->target, property, 0, dataServed);
        // Only data targets of the current clip are counted, not TARGETS or TIMESTAMP, and not
        // requests served from clipBefore. A MULTIPLE request with several data targets counts
        // once, because dataServed is a single flag.
        if (dataServed && content == &clip) {
            ++clipFetches;
        }
    }
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request->time;
    notify.requestor = request->requestor;
    notify.selection = request->selection;
    notify.target = request->target;
    notify.property = ok ? property : static_cast<xcb_atom_t>(XCB_NONE);
    xcb_send_event(events, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    xcb_flush(events);
}

// Convert writes one target into the requestor's property. It returns false for a target it cannot
// serve, and the caller then reports None. TARGETS lists the three protocol targets handled here,
// followed by our data atoms.
bool X11Desktop::Impl::Convert(const SelectionContent& content, xcb_window_t requestor, xcb_atom_t target,
                               xcb_atom_t property, int depth, bool& dataServed) {
    if (target == atoms.targets) {
        std::vector<uint32_t> list = {atoms.targets, atoms.timestamp, atoms.multiple};
        list.insert(list.end(), content.atoms.begin(), content.atoms.end());
        xcb_change_property(events, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32,
                            static_cast<uint32_t>(list.size()), list.data());
        return true;
    }
    if (target == atoms.timestamp) {
        const uint32_t time = content.time;
        xcb_change_property(events, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_INTEGER, 32, 1, &time);
        return true;
    }
    // The MULTIPLE property holds (target, property) atom pairs. Each pair is converted, a failed
    // pair gets its property replaced by None, and the pairs are written back. depth stops a
    // MULTIPLE nested inside MULTIPLE.
    if (target == atoms.multiple) {
        if (depth > 0) {
            return false;
        }
        std::optional<X11Property> pairs = GetProperty(events, requestor, property);
        if (!pairs || pairs->format != 32) {
            return false;
        }
        std::vector<uint32_t> values(pairs->bytes.size() / 4);
        std::memcpy(values.data(), pairs->bytes.data(), values.size() * 4);
        // With an odd count, the last value has no partner and is written back unchanged.
        for (size_t i = 0; i + 1 < values.size(); i += 2) {
            if (!Convert(content, requestor, values[i], values[i + 1], depth + 1, dataServed)) {
                values[i + 1] = XCB_NONE;
            }
        }
        xcb_change_property(events, XCB_PROP_MODE_REPLACE, requestor, property, atoms.atomPair, 32,
                            static_cast<uint32_t>(values.size()), values.data());
        return true;
    }
    const auto it = std::find(content.atoms.begin(), content.atoms.end(), target);
    if (it == content.atoms.end()) {
        return false;
    }
    dataServed = true;
    const std::string& bytes = content.targets[static_cast<size_t>(it - content.atoms.begin())].bytes;
    // Values above incrThreshold go by INCR. Selecting PropertyChange on the requestor lets its
    // deletions reach OnPropertyNotify. The property gets the size, capped at 32 bits, and a
    // transfer is queued at offset 0.
    if (bytes.size() <= incrThreshold) {
        xcb_change_property(events, XCB_PROP_MODE_REPLACE, requestor, property, target, 8,
                            static_cast<uint32_t>(bytes.size()), bytes.data());
        return true;
    }
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(events, requestor, XCB_CW_EVENT_MASK, &mask);
    const auto size = static_cast<uint32_t>(std::min<size_t>(bytes.size(), 0xFFFFFFFFu));
    xcb_change_property(events, XCB_PROP_MODE_REPLACE, requestor, property, atoms.incr, 32, 1, &size);
    transfers.push_back({requestor, property, target, bytes, 0, Clock::now()});
    return true;
}

// OnPropertyNotify drives outgoing INCR transfers. Each time the requestor deletes a transfer's
// property, the next piece of up to incrThreshold bytes is written. For example, with a threshold
// of 4 and 10 bytes, the deletions bring pieces of 4, 4, 2 and then 0 bytes. Events on our own
// window belong to reads and ServerTime, so they are ignored here.
void X11Desktop::Impl::OnPropertyNotify(const xcb_property_notify_event_t* event) {
    if (event->state != XCB_PROPERTY_DELETE || event->window == owner) {
        return;
    }
    // At most one transfer is advanced per event, the first that matches the window and property.
    for (auto it = transfers.begin(); it != transfers.end(); ++it) {
        if (it->requestor != event->window || it->property != event->atom) {
            continue;
        }
        const size_t length = std::min(incrThreshold, it->bytes.size() - it->offset);
        xcb_change_property(events, XCB_PROP_MODE_REPLACE, it->requestor, it->property, it->type, 8,
                            static_cast<uint32_t>(length), it->bytes.data() + it->offset);
        it->offset += length;
        it->last = Clock::now();
        if (length == 0) {
            // The empty piece ends the transfer.
            const xcb_window_t requestor = it->requestor;
            transfers.erase(it);
            // The requestor's event mask is reset only after its last transfer ends, because other
            // transfers to the same window still need its deletions.
            if (std::none_of(transfers.begin(), transfers.end(),
                             [requestor](const Transfer& t) { return t.requestor == requestor; })) {
                const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
                xcb_change_window_attributes(events, requestor, XCB_CW_EVENT_MASK, &none);
            }
        }
        xcb_flush(events);
        return;
    }
}

// Another client took the selection. Dropping our content makes Targets and Read ask the new owner
// instead of answering from memory.
void X11Desktop::Impl::OnSelectionClear(const xcb_selection_clear_event_t* event) {
    if (event->owner != owner) {
        return;
    }
    if (event->selection == atoms.clipboard) {
        clipOurs = false;
        clip = {};
        clipBefore = {};
    } else if (event->selection == atoms.xdndSelection) {
        drag = {};
    }
}

// Loop calls this on every pass, and its poll wakes at least once a second while transfers exist,
// so a reader that stopped answering is dropped even when no events arrive.
void X11Desktop::Impl::DropStaleTransfers() {
    const auto now = Clock::now();
    std::erase_if(transfers, [now](const Transfer& t) { return now - t.last > kStaleTransfer; });
}
