#pragma once

// The inside of X11Desktop, shared by its source files.

#include "platform/desktop/X11Desktop.h"

#include <xcb/xcb.h>

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

struct X11Property {
    xcb_atom_t type = XCB_NONE;
    uint8_t format = 0;
    std::string bytes;
};

struct X11Desktop::Impl {
    ~Impl();

    // --- Connections and atoms ---
    xcb_connection_t* query = nullptr;
    xcb_connection_t* events = nullptr;
    xcb_window_t root = XCB_NONE;
    xcb_window_t owner = XCB_NONE; // ours, on the event connection: selection owner and requestor

    struct Atoms {
        xcb_atom_t clipboard, targets, timestamp, multiple, incr, atomPair, utf8String, activeWindow, clientList,
            clientListStacking, wmName, wmPid, wmWindowType, wmWindowTypeDialog, frameExtents, supportingWmCheck,
            selectionProperty, timestampProperty, wmState, wmChangeState, netWmState, netWmStateHidden,
            netWmStateMaxVert, netWmStateMaxHorz, netWmStateAbove, restackWindow, moveResizeWindow, xdndAware,
            xdndProxy, xdndSelection, xdndEnter, xdndPosition, xdndStatus, xdndLeave, xdndDrop, xdndFinished,
            xdndActionCopy, xdndTypeList, uriList;
    } atoms{};

    std::mutex atomLock;
    std::map<std::string, xcb_atom_t, std::less<>> atomIds;
    std::map<xcb_atom_t, std::string> atomNames;

    xcb_atom_t Intern(std::string_view name);
    std::string AtomName(xcb_atom_t atom);
    // A whole property over the given connection; nullopt when the window or property is missing.
    static std::optional<X11Property> GetProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                                  bool deleteIt = false);
    std::vector<uint32_t> GetCardinals(xcb_window_t window, xcb_atom_t property);

    // --- The event thread ---
    int wakeFd = -1;
    std::mutex taskLock;
    std::deque<std::function<void()>> tasks;
    bool taskThreadDone = false;
    std::thread::id threadId;
    std::jthread thread;

    void Wake();
    void Loop(std::stop_token stop);
    void RunTasks();
    void Dispatch(xcb_generic_event_t* event);
    // Waits on the event thread for an event the predicate accepts, handling every other event on
    // the way; null after the time (real milliseconds) or when the connection broke. The caller
    // frees the event.
    xcb_generic_event_t* WaitFor(const std::function<bool(xcb_generic_event_t*)>& accept, int timeoutMs);
    // The server's time now, from a property change on our window.
    xcb_timestamp_t ServerTime();

    // Runs f on the event thread and gives its result; R{} when the thread has ended.
    template <class F> auto Run(F&& f) -> decltype(f()) {
        using R = decltype(f());
        if (std::this_thread::get_id() == threadId) {
            return f();
        }
        auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(f));
        std::future<R> result = task->get_future();
        {
            std::lock_guard guard(taskLock);
            if (taskThreadDone) {
                return R{};
            }
            tasks.emplace_back([task] { (*task)(); });
        }
        Wake();
        return result.get();
    }

    // --- Selections (event thread): the clipboard and the drag's XdndSelection ---
    struct SelectionContent {
        std::vector<ClipboardTarget> targets;
        std::vector<xcb_atom_t> atoms;
        bool owned = false;
        xcb_timestamp_t time = XCB_CURRENT_TIME;
    };
    struct Transfer {
        xcb_window_t requestor = XCB_NONE;
        xcb_atom_t property = XCB_NONE;
        xcb_atom_t type = XCB_NONE;
        std::string bytes;
        size_t offset = 0;
        std::chrono::steady_clock::time_point last;
    };
    SelectionContent clip;
    // What we held before we last replaced the clipboard ourselves, until clip.time: a paste reads
    // target by target, every request stamped with the time of its key, and the content may be
    // replaced (the agent's put back) between its reads.
    SelectionContent clipBefore;
    SelectionContent drag;
    std::atomic<bool> clipOurs{false};
    std::atomic<uint64_t> clipFetches{0};
    std::vector<Transfer> transfers;
    std::atomic<int> clipboardTimeoutMs{2000};
    std::atomic<int> activationTimeoutMs{1000};
    size_t incrThreshold = 256 * 1024;

    bool Own(std::vector<ClipboardTarget> targets, DWORD& error);
    std::optional<std::vector<std::string>> Targets(DWORD& error);
    std::optional<std::string> Read(xcb_atom_t target, DWORD& error);
    void OnSelectionRequest(const xcb_selection_request_event_t* event);
    // Writes one target of the content into the requestor's property; false when it has none.
    bool Convert(const SelectionContent& content, xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property,
                 int depth, bool& dataServed);
    void OnPropertyNotify(const xcb_property_notify_event_t* event);
    void OnSelectionClear(const xcb_selection_clear_event_t* event);
    void DropStaleTransfers();

    // --- Hotkeys (event thread) ---
    struct Grab {
        HWND window = nullptr;
        int id = 0;
        UINT modifiers = 0;
        UINT virtualKey = 0;
        uint16_t mask = 0;
        std::vector<xcb_keycode_t> keycodes;
        std::vector<std::pair<xcb_keycode_t, uint16_t>> held; // what is grabbed now
    };
    std::vector<Grab> grabs;
    xcb_keycode_t minKeycode = 0;
    uint8_t keysymsPerKeycode = 0;
    std::vector<uint32_t> keysyms;
    uint16_t altMask = 0;
    uint16_t superMask = 0;
    uint16_t numLockMask = 0;
    uint16_t scrollLockMask = 0;
    std::atomic<uint64_t> renewals{0};
    // The last key event the grabs brought, to tell a held key's repeat from a press.
    struct KeySeen {
        uint8_t type = 0;
        xcb_keycode_t code = 0;
        xcb_timestamp_t time = 0;
    } lastKey;
    std::atomic<uint64_t> repeats{0};
    // The key code of the hotkey pressed last in its low byte, above it a count of the presses (so
    // that forgetting a key seen up cannot forget a newer press of it); 0 when none or forgotten.
    std::atomic<uint32_t> hotkeyKey{0};
    uint32_t hotkeyPresses = 0; // the event thread's

    void LoadKeyboard();
    std::vector<xcb_keycode_t> KeycodesOf(UINT virtualKey) const;
    uint16_t MaskOf(UINT modifiers) const;
    std::vector<uint16_t> LockVariants() const;
    // Grabs every key code and lock variant; DWORD error set when the combination is taken.
    bool GrabKeys(Grab& grab, DWORD& error);
    void UngrabKeys(Grab& grab);
    bool Register(HWND window, int id, UINT modifiers, UINT virtualKey, DWORD& error);
    bool Unregister(HWND window, int id, DWORD& error);
    void RenewGrabs();
    void OnKeyPress(const xcb_key_press_event_t* event);
    void OnKeyRelease(const xcb_key_release_event_t* event);

    // --- Input and window control ---
    xcb_keycode_t KeycodeOfKeysym(uint32_t keysym) const;
    uint16_t StateOfModifiers(UINT modifiers) const { return MaskOf(modifiers); }
    UINT Inject(const std::vector<INPUT>& inputs, DWORD& error);
    void SendClientMessage(xcb_window_t destination, xcb_window_t window, xcb_atom_t type, std::array<uint32_t, 5> data,
                           uint32_t eventMask);
    void SendToRoot(xcb_window_t window, xcb_atom_t type, std::array<uint32_t, 5> data);
    std::vector<uint32_t> Frame(xcb_window_t window);
    bool HasWmState(xcb_window_t window);
    xcb_window_t ClientWindowAt(int x, int y);
    // The program window (the one with WM_STATE) holding the input focus; none when the focus is on
    // no such window (none, the pointer root, the window manager's own windows).
    xcb_window_t FocusedClient();
    bool SyntheticEvent(xcb_window_t window, UINT message, WPARAM wParam, LPARAM lParam, UINT modifiers);

    // --- File drag and drop (event thread) ---
    HRESULT Drag(std::vector<ClipboardTarget> targets, IDropSource& source, DWORD okEffects, DWORD& effect);
};
