#pragma once

#include "platform/desktop/Input.h"
#include "platform/win/WinTypes.h"

#include <array>
#include <set>
#include <string>

// The primitives with which a send drives a chat app as a user would: attach, bring to the front,
// click into the input box, Ctrl+V and Enter. Every step logs the call, its result after "Ret=" and
// the last error after "LastError=".
//
// A send runs inside a SendContext (one per sending thread). Keys and clicks injected through it go
// only to the send's chat window: right before each injection the window in front is checked, and
// when it is another one nothing is injected and the step fails with kErrorTargetNotInFront. Keys
// it pressed are released when the send step ends, whatever happened; modifiers the agent still
// holds are waited out before keys are injected, and in a send a hotkey started, before its first
// keys, the hotkey's key as well; a paste waits until the chat app has fetched the clipboard, and
// one it did not fetch fails the step, so no Enter follows it.

// What stopped a send (application-defined error codes: bit 29 set).
// Its chat window was no longer in front.
inline constexpr DWORD kErrorTargetNotInFront = 0x20000001;
// The key of the hotkey that started it was still down after the wait: until it is let go the
// hotkey's grab takes every key injected.
inline constexpr DWORD kErrorHotkeyKeyHeld = 0x20000002;
// The chat app did not fetch the paste: an Enter would send whatever the agent had typed.
inline constexpr DWORD kErrorPasteNotTaken = 0x20000003;

struct SendContext {
    // The chat window of the send; the window in front must be it or share its root.
    HWND window = nullptr;
    // The app's click offset (horizontal, vertical) for GetClickPoint.
    std::array<int, 2> clickOffset{};
    // Enter is sent as Ctrl+Enter.
    bool sendCtrl = false;
    // Keys injected down and not yet released.
    std::set<UINT> keysDown;
    // The calling thread marked Ctrl down in its key state table (PasteByKeyboardState).
    bool keyStateCtrl = false;
    // A hotkey started the send: its key is waited out before the first keys, once.
    bool waitHotkeyKey = false;
};

// Makes the context the current one of the calling thread for its lifetime.
class ScopedSendContext {
public:
    explicit ScopedSendContext(SendContext& context);
    ~ScopedSendContext();
    ScopedSendContext(const ScopedSendContext&) = delete;
    ScopedSendContext& operator=(const ScopedSendContext&) = delete;

private:
    SendContext* m_previous;
};
SendContext* CurrentSendContext();

// Releases every key the current send holds down and clears the Ctrl mark of the key state table;
// a scope guard of every strategy.
class InjectedKeysReleaser {
public:
    InjectedKeysReleaser() = default;
    ~InjectedKeysReleaser();
    InjectedKeysReleaser(const InjectedKeysReleaser&) = delete;
    InjectedKeysReleaser& operator=(const InjectedKeysReleaser&) = delete;
};
void ReleaseInjectedKeys();

// The handle as the log prints it.
std::string HandleText(HWND hwnd);

DWORD AttachIM(HWND window);
DWORD DetachIM(HWND window);
// BringWindowToTop and SetForegroundWindow, each with its log line.
void BringToFront(HWND window);
void FocusIM(HWND window, int focusPause);
// The click step after FocusIM; always ends detached. 0, or the error of a refused click.
DWORD ClickIM(HWND window, int clickMode, int clickPause);
void ClickIMByPost(HWND window);
DWORD ClickIMBySendInput(HWND window);
POINT GetClickPoint(HWND window);
// One SendInput call with its log line; 0 or the error.
DWORD SendInputLogged(const char* label, const INPUT* records, UINT count);
DWORD PressCtrlV();
DWORD PressCtrlVQianNiu();
DWORD PasteByKeyboardState(HWND window);
DWORD PressCtrlV53kf(HWND window);
DWORD PressEnter();
DWORD PressEnterQianNiu();
DWORD PressEnter53kf(HWND window);
HWND FindIMInputWindow(HWND window, int hook);

// Whether the window in front is the current send's chat window (or shares its root).
bool IsSendTargetInFront();
// After a paste: waits until the clipboard was fetched, at most kPasteFetchWaitMs. Unknown when the
// clipboard is no longer ours: a clipboard manager may have taken it over and serve the paste.
inline constexpr int kPasteFetchWaitMs = 2000;
enum class PasteFetch { Fetched, NotFetched, Unknown };
PasteFetch WaitForPasteFetch();
