#pragma once

#include "platform/desktop/Desktop.h"

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

// The desktop of headless tests: windows, the foreground, hotkeys and the clipboard kept in memory.
// A test arranges other programs (their windows, a held hotkey, the clipboard they copied) and
// presses keys; the code under test runs as it would on X and never knows the difference.
//
// Everything the code under test does to other programs is recorded as events, stamped with the
// layer's clock, and what a chat app would make of them is added: Ctrl+V into the window in front
// is a paste of the clipboard as it is (and fetches it), Enter is an Enter, a drop is a drop.
class SimulatedDesktop final : public Desktop {
public:
    struct Window {
        WindowClassHint classHint;
        std::u16string title;
        uint32_t pid = 0;
        ProcessProgram program;
        bool dialog = false;
        HWND transientFor = nullptr;
        RECT rect{};
        bool visible = true;
        // A child window inside another program's window (not a top-level window).
        HWND parent = nullptr;
        bool minimized = false;
        bool maximized = false;
        bool topMost = false;
        bool refusesActivation = false;
        bool hung = false;
        bool acceptsDrop = true;
    };
    struct Event {
        enum Kind {
            Activate,
            Raise,
            Place, // SetWindowPos
            Show,
            KeyDown,
            KeyUp,
            CursorMove,
            ButtonDown,
            ButtonUp,
            PostMessage,
            SendMessage,
            Paste,
            Enter,
            DragStart,
            Drop,
            DropRefused,
        };
        Kind kind = Activate;
        uint64_t time = 0;
        HWND window = nullptr;
        // The key, the message, the show command or the SetWindowPos flags.
        UINT code = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
        // Modifiers held (MOD_ bits) for keys, Enter, pastes and key messages.
        UINT modifiers = 0;
        POINT point{};
        HWND insertAfter = nullptr;
        std::vector<ClipboardTarget> content; // what a paste read
        std::vector<std::u16string> files;    // what a drop carried
    };
    struct Hotkey {
        HWND window = nullptr;
        int id = 0;
        UINT modifiers = 0;
        UINT virtualKey = 0;
    };

    // --- Arranging the desktop ---
    HWND AddWindow(Window window);
    void RemoveWindow(HWND hwnd);
    void SetForeground(HWND hwnd);
    // Another program holds the combination (modifiers without MOD_NOREPEAT).
    void HoldHotkey(UINT modifiers, UINT virtualKey);
    // A press of the combination: posts WM_HOTKEY to the window that registered it, as the X11
    // backend does. False when no hotkey of this process has it.
    bool PressHotkey(UINT modifiers, UINT virtualKey);
    std::vector<Hotkey> RegisteredHotkeys() const;
    // Another program copied these targets.
    void SetForeignClipboard(std::vector<ClipboardTarget> targets);
    // The targets a reader of the clipboard gets now.
    std::vector<ClipboardTarget> ClipboardContent() const;
    // The next count attempts to take the clipboard fail, as when the selection cannot be owned.
    void FailClipboardOwn(int count);
    // The clipboard's owner stops answering (reads give nothing) until set back.
    void SetClipboardUnanswered(bool unanswered);
    size_t ClipboardOwnCount() const;
    // The next SendInput injects at most this many records, as when the server refuses the rest.
    void LimitNextInput(int records);
    // The chat apps stop fetching pasted data (a paste is still recorded).
    void SetPasteFetches(bool fetches);

    // The screen that absolute mouse coordinates span (1920 x 1080 unless set).
    void SetScreenSize(int width, int height);
    // Modifiers held on the keyboard; released after that many queries (-1: held until set again).
    void SetHeldModifiers(UINT modifiers, int releaseAfterQueries = -1);
    // The key of the hotkey pressed last stays down, for that many queries (-1: until set back).
    void SetHotkeyKeyHeld(bool held, int releaseAfterQueries = -1);
    void SetWindowState(HWND hwnd, bool minimized, bool maximized);
    void SetAcceptsDrop(HWND hwnd, bool accepts);
    void SetHung(HWND hwnd, bool hung);
    std::vector<Event> Events() const;
    std::vector<Event> Events(Event::Kind kind) const;
    void ClearEvents();
    // Called after each event is recorded, outside the desktop's lock: a test may change the
    // desktop there (take the focus away, close a window).
    void SetEventObserver(std::function<void(const Event&)> observer);

    // --- Desktop ---
    std::u16string Title(HWND hwnd) override;
    uint32_t ProcessId(HWND hwnd) override;
    HWND ForegroundWindow() override;
    std::vector<HWND> TopLevelWindows() override;
    bool IsWindow(HWND hwnd) override;
    bool IsWindowVisible(HWND hwnd) override;
    WindowClassHint ClassHint(HWND hwnd) override;
    ProcessProgram Program(HWND hwnd) override;
    bool IsDialog(HWND hwnd) override;
    HWND TransientFor(HWND hwnd) override;
    bool GetWindowRect(HWND hwnd, RECT* rect) override;
    bool RegisterHotKey(HWND window, int id, UINT modifiers, UINT virtualKey) override;
    bool UnregisterHotKey(HWND window, int id) override;
    bool OwnClipboard(std::vector<ClipboardTarget> targets) override;
    bool ClipboardIsOurs() override;
    std::optional<std::vector<std::string>> ClipboardTargets() override;
    std::optional<std::string> ReadClipboard(std::string_view target) override;
    uint64_t ClipboardFetches() override;
    UINT SendInput(const std::vector<INPUT>& inputs) override;
    bool SetCursorPos(POINT point) override;
    std::optional<POINT> CursorPos() override;
    UINT HeldModifiers() override;
    bool HotkeyKeyHeld() override;
    bool ActivateWindow(HWND hwnd) override;
    bool RaiseWindow(HWND hwnd) override;
    bool ShowWindow(HWND hwnd, int command) override;
    bool SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) override;
    WindowState State(HWND hwnd) override;
    HWND WindowFromPoint(POINT point) override;
    std::vector<HWND> ChildWindows(HWND hwnd) override;
    bool PostWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT modifiers) override;
    bool SendWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT modifiers) override;
    bool PingWindow(HWND hwnd, int timeoutMs) override;
    HRESULT DoDragDrop(IDataObject& data, IDropSource& source, DWORD okEffects, DWORD* effect) override;

private:
    const Window* Find(HWND hwnd) const;
    Window* FindMutable(HWND hwnd);
    // Records under the lock; the caller hands the returned events to Notify after unlocking.
    void Record(Event event, std::vector<Event>& out);
    void Notify(const std::vector<Event>& events);
    void KeyToWindow(HWND window, UINT vk, bool down, UINT modifiers, bool fromMessage, std::vector<Event>& out);
    UINT HeldInjectedModifiers() const;
    bool DeliverWindowMessage(Event::Kind kind, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT modifiers);
    HWND TopWindowAt(POINT point) const;

    mutable std::mutex m_lock;
    uint64_t m_nextId = 0x2000001;
    std::map<HWND, Window> m_windows;
    std::vector<HWND> m_order;
    HWND m_foreground = nullptr;
    std::vector<Hotkey> m_hotkeys;
    std::set<std::pair<UINT, UINT>> m_held;
    std::vector<ClipboardTarget> m_clipboard;
    bool m_clipboardOurs = false;
    int m_failOwn = 0;
    bool m_unanswered = false;
    size_t m_ownCount = 0;
    bool m_pasteFetches = true;
    int m_inputLimit = -1;
    uint64_t m_fetches = 0;
    int m_screenWidth = 1920;
    int m_screenHeight = 1080;
    POINT m_cursor{};
    std::set<UINT> m_keysDown;
    UINT m_heldModifiers = 0;
    int m_heldQueriesLeft = -1;
    bool m_hotkeyKeyHeld = false;
    int m_hotkeyKeyQueriesLeft = -1;
    std::vector<Event> m_events;
    std::function<void(const Event&)> m_observer;
};
