#pragma once

#include "platform/desktop/Desktop.h"

#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

// The desktop of headless tests: windows, the foreground, hotkeys and the clipboard kept in memory.
// A test arranges other programs (their windows, a held hotkey, the clipboard they copied) and
// presses keys; the code under test runs as it would on X and never knows the difference.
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

private:
    const Window* Find(HWND hwnd) const;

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
};
