#include "chatapp/InputSimulation.h"

#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/Hotkeys.h"
#include "platform/desktop/LastError.h"
#include "platform/win/Clock.h"
#include "platform/win/SystemInfo.h"
#include "platform/win/VirtualKeys.h"
#include "platform/win/Window.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace {

thread_local SendContext* t_context = nullptr;

constexpr UINT kKeyV = 'V';
// The key-state bit of a mouse message with the left button down (MK_LBUTTON).
constexpr WPARAM kLeftButtonDown = 0x0001;
// Held modifiers are waited out for at most kHeldWaitMs, the keyboard checked every kHeldPollMs (a
// query of the server's state): keys go out right after the release. The hotkey's own key is
// waited out longer: the agent may hold it through its repeats, and until it is let go its grab
// takes every key injected.
constexpr DWORD kHeldWaitMs = 500;
constexpr DWORD kHeldKeyWaitMs = 5000;
constexpr DWORD kHeldPollMs = 5;
// A window the send just asked to activate may take a moment to come to the front.
constexpr uint64_t kForegroundWaitMs = 300;
constexpr DWORD kForegroundPollMs = 10;
constexpr DWORD kFetchPollMs = 2;

void Log(const std::string& line) {
    Logger::GetInstance().Info(line);
}

std::string Num(int64_t value) {
    return std::to_string(value);
}

DWORD ErrorOf(BOOL ok) {
    return ok ? 0 : GetLastError();
}

INPUT Key(UINT vk, bool up) {
    INPUT input;
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = static_cast<uint16_t>(vk);
    input.ki.wScan = static_cast<uint16_t>(MapVirtualKey(vk, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? static_cast<DWORD>(KEYEVENTF_KEYUP) : 0u;
    input.ki.time = 0;
    input.ki.dwExtraInfo = GetMessageExtraInfo();
    return input;
}

INPUT Mouse(LONG dx, LONG dy, DWORD flags) {
    INPUT input;
    input.type = INPUT_MOUSE;
    input.mi.dx = dx;
    input.mi.dy = dy;
    input.mi.mouseData = 0;
    input.mi.dwFlags = flags;
    input.mi.time = 0;
    input.mi.dwExtraInfo = GetMessageExtraInfo();
    return input;
}

bool PressesSomething(const INPUT* records, UINT count) {
    for (UINT i = 0; i < count; ++i) {
        if (records[i].type == INPUT_KEYBOARD && !(records[i].ki.dwFlags & KEYEVENTF_KEYUP)) {
            return true;
        }
        if (records[i].type == INPUT_MOUSE && (records[i].mi.dwFlags & MOUSEEVENTF_LEFTDOWN)) {
            return true;
        }
    }
    return false;
}

bool PressesKeys(const INPUT* records, UINT count) {
    for (UINT i = 0; i < count; ++i) {
        if (records[i].type == INPUT_KEYBOARD && !(records[i].ki.dwFlags & KEYEVENTF_KEYUP)) {
            return true;
        }
    }
    return false;
}

// The agent may still hold the hotkey that started the send: its modifiers would turn injected
// Ctrl+V into, say, Ctrl+Shift+V, and its key (the modifiers may be let go first) keeps the
// keyboard for the hotkey, so the keys would never reach the chat app. The key is watched only in
// a send its hotkey started, and only before the first keys: later, or in a send by click, a key of
// the same code is the agent typing. 0, or kErrorHotkeyKeyHeld when the key outlasted the wait.
DWORD WaitOutHeldHotkey(SendContext& context) {
    const bool watchKey = std::exchange(context.waitHotkeyKey, false);
    UINT held = GetHeldModifiers();
    bool keyHeld = watchKey && IsHotkeyKeyHeld();
    if (held == 0 && !keyHeld) {
        return 0;
    }
    Log("wait for held modifiers " + Num(held) + (keyHeld ? " and the hotkey's key" : ""));
    const DWORD limit = keyHeld ? kHeldKeyWaitMs : kHeldWaitMs;
    // Counted in polls rather than clock readings, so the wait ends under any clock.
    for (DWORD waited = 0; waited < limit; waited += kHeldPollMs) {
        Sleep(kHeldPollMs);
        held = GetHeldModifiers();
        keyHeld = keyHeld && IsHotkeyKeyHeld();
        if (held == 0 && !keyHeld) {
            Log("held modifiers released after " + Num(waited + kHeldPollMs) + " ms");
            return 0;
        }
    }
    if (keyHeld) {
        Logger::GetInstance().Error("the hotkey's key still held after " + Num(limit) + " ms; the send stops");
        return kErrorHotkeyKeyHeld;
    }
    Logger::GetInstance().Warn("modifiers still held after " + Num(limit) + " ms; keys go on");
    return 0;
}

// A paste the chat app did not fetch fails its step; when it cannot be told (the clipboard passed
// to another owner) the send goes on as the paste was made.
DWORD PasteTaken() {
    return WaitForPasteFetch() == PasteFetch::NotFetched ? kErrorPasteNotTaken : 0;
}

// Every injection of the send passes here: the check of the window in front, then SendInput.
// Releases alone are never held back, so that a key pressed before is always let go.
UINT GuardedSendInput(const INPUT* records, UINT count, DWORD& error) {
    error = 0;
    SendContext* context = t_context;
    if (context && context->window && PressesSomething(records, count)) {
        if (PressesKeys(records, count) && context->keysDown.empty()) {
            if (const DWORD held = WaitOutHeldHotkey(*context)) {
                error = held;
                return 0;
            }
        }
        if (!IsSendTargetInFront()) {
            Logger::GetInstance().Error("abort input, foreground mismatch, fore=" + HandleText(GetForegroundWindow()) +
                                        ", target=" + HandleText(context->window));
            error = kErrorTargetNotInFront;
            return 0;
        }
    }
    SetLastError(ERROR_SUCCESS);
    const UINT inserted = SendInput(count, records, static_cast<int>(sizeof(INPUT)));
    if (inserted != count) {
        error = GetLastError();
        if (error == 0) {
            error = ERROR_INVALID_PARAMETER;
        }
    }
    if (context) {
        for (UINT i = 0; i < inserted; ++i) {
            if (records[i].type != INPUT_KEYBOARD) {
                continue;
            }
            if (records[i].ki.dwFlags & KEYEVENTF_KEYUP) {
                context->keysDown.erase(records[i].ki.wVk);
            } else {
                context->keysDown.insert(records[i].ki.wVk);
            }
        }
    }
    return inserted;
}

void SleepLogged(int milliseconds, const char* what) {
    Log(std::string("sleep ") + what + ", begin");
    Sleep(static_cast<DWORD>(milliseconds));
    Log(std::string("sleep ") + what + ", end");
}

int ScaleDpi(int value) {
    return GlobalData::GetInstance().ScaleToDpi(value);
}

HWND FindChildOfClass(HWND parent, std::u16string_view className) {
    if (!parent) {
        return nullptr;
    }
    for (const HWND child : GetChildWindows(parent)) {
        if (GetClassName(child) == className) {
            return child;
        }
    }
    return nullptr;
}

DWORD KeyMessagePair(HWND window, UINT vk, LPARAM down, LPARAM up, const char* downLabel, const char* upLabel) {
    INPUT ctrlDown = Key(VK_CONTROL, false);
    DWORD error = SendInputLogged(downLabel, &ctrlDown, 1);
    if (error) {
        return error;
    }
    Log("sleep 50 for sendinput(ctrl down), begin");
    Sleep(50);
    Log("sleep 50 for sendinput(ctrl down), end");
    SendMessage(window, WM_KEYDOWN, vk, down);
    SendMessage(window, WM_KEYUP, vk, up);
    INPUT ctrlUp = Key(VK_CONTROL, true);
    return SendInputLogged(upLabel, &ctrlUp, 1);
}

DWORD TwoParts(const std::vector<INPUT>& first, const std::vector<INPUT>& second, const std::string& label) {
    DWORD error = SendInputLogged((label + " (qianniu part1)").c_str(), first.data(), static_cast<UINT>(first.size()));
    if (error) {
        return error;
    }
    Sleep(50);
    return SendInputLogged((label + " (qianniu part2)").c_str(), second.data(), static_cast<UINT>(second.size()));
}

} // namespace

// --- The context of a send ---

ScopedSendContext::ScopedSendContext(SendContext& context) : m_previous(t_context) {
    t_context = &context;
}

ScopedSendContext::~ScopedSendContext() {
    t_context = m_previous;
}

SendContext* CurrentSendContext() {
    return t_context;
}

InjectedKeysReleaser::~InjectedKeysReleaser() {
    ReleaseInjectedKeys();
}

void ReleaseInjectedKeys() {
    SendContext* context = t_context;
    if (!context) {
        return;
    }
    if (context->keyStateCtrl) {
        BYTE state[256];
        GetKeyboardState(state);
        state[VK_CONTROL] &= static_cast<BYTE>(~0x80);
        SetKeyboardState(state);
        context->keyStateCtrl = false;
    }
    if (context->keysDown.empty()) {
        return;
    }
    std::vector<INPUT> releases;
    for (auto it = context->keysDown.rbegin(); it != context->keysDown.rend(); ++it) {
        releases.push_back(Key(*it, true));
    }
    const UINT released =
        SendInput(static_cast<UINT>(releases.size()), releases.data(), static_cast<int>(sizeof(INPUT)));
    Log("release injected keys, count=" + Num(static_cast<int64_t>(releases.size())) + ", Ret=" + Num(released));
    context->keysDown.clear();
}

std::string HandleText(HWND hwnd) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", static_cast<void*>(hwnd));
    return text;
}

bool IsSendTargetInFront() {
    SendContext* context = t_context;
    if (!context || !context->window) {
        return true;
    }
    const HWND root = GetAncestor(context->window, GA_ROOT);
    auto inFront = [&] {
        const HWND front = GetForegroundWindow();
        return front && (front == context->window || (root && GetAncestor(front, GA_ROOT) == root));
    };
    // Counted in polls rather than clock readings, so the wait ends under any clock.
    for (uint64_t waited = 0;; waited += kForegroundPollMs) {
        if (inFront()) {
            return true;
        }
        if (waited >= kForegroundWaitMs) {
            return false;
        }
        Sleep(kForegroundPollMs);
    }
}

PasteFetch WaitForPasteFetch() {
    const std::shared_ptr<Desktop> desktop = GetDesktop();
    for (int waited = 0;; waited += static_cast<int>(kFetchPollMs)) {
        if (desktop->ClipboardFetches() > 0) {
            Log("paste fetched after " + Num(waited) + " ms");
            return PasteFetch::Fetched;
        }
        // Asked after the fetches: the clipboard may have passed on right after the chat app took
        // the paste, and then its fetches are no longer told.
        if (!desktop->ClipboardIsOurs()) {
            Logger::GetInstance().Warn("paste: the clipboard is no longer ours");
            return PasteFetch::Unknown;
        }
        if (waited >= kPasteFetchWaitMs) {
            Logger::GetInstance().Warn("paste not fetched within " + Num(kPasteFetchWaitMs) + " ms");
            return PasteFetch::NotFetched;
        }
        Sleep(kFetchPollMs);
    }
}

// --- Attachment and focus ---

DWORD AttachIM(HWND window) {
    Log("attach im");
    const DWORD target = GetWindowThreadProcessId(window, nullptr);
    const DWORD own = GetCurrentThreadId();
    const BOOL ret = AttachThreadInput(target, own, TRUE);
    const DWORD error = ErrorOf(ret);
    Log("AttachThreadInput(" + Num(target) + ", " + Num(own) + ", TRUE), Ret=" + Num(ret) +
        ", LastError=" + Num(error));
    return error;
}

DWORD DetachIM(HWND window) {
    const DWORD target = GetWindowThreadProcessId(window, nullptr);
    const DWORD own = GetCurrentThreadId();
    const BOOL ret = AttachThreadInput(target, own, FALSE);
    const DWORD error = ErrorOf(ret);
    Log("AttachThreadInput(" + Num(target) + ", " + Num(own) + ", FALSE), Ret=" + Num(ret) +
        ", LastError=" + Num(error));
    Log("detach im");
    return error;
}

void BringToFront(HWND window) {
    SetLastError(ERROR_SUCCESS);
    BOOL ret = BringWindowToTop(window);
    Log("BringWindowToTop(" + HandleText(window) + "), Ret=" + Num(ret) + ", LastError=" + Num(ErrorOf(ret)));
    SetLastError(ERROR_SUCCESS);
    ret = SetForegroundWindow(window);
    Log("SetForegroundWindow(" + HandleText(window) + "), Ret=" + Num(ret) + ", LastError=" + Num(ErrorOf(ret)));
}

void FocusIM(HWND window, int focusPause) {
    AttachIM(window);
    BringToFront(window);
    if (focusPause > 0) {
        SleepLogged(focusPause, "after focus");
    }
}

DWORD ClickIM(HWND window, int clickMode, int clickPause) {
    if (clickMode < 1) {
        DetachIM(window);
        return 0;
    }
    if (clickMode == 2) {
        const DWORD error = ClickIMBySendInput(window);
        DetachIM(window);
        if (clickPause >= 1) {
            SleepLogged(clickPause, "after click & detach");
        }
        return error;
    }
    DetachIM(window);
    ClickIMByPost(window);
    return 0;
}

POINT GetClickPoint(HWND window) {
    RECT rect{};
    SetLastError(ERROR_SUCCESS);
    const BOOL ret = GetWindowRect(window, &rect);
    Log("GetWindowRect(" + HandleText(window) + "), rect=[" + Num(rect.left) + "," + Num(rect.top) + "," +
        Num(rect.right) + "," + Num(rect.bottom) + "], Ret=" + Num(ret) + ", LastError=" + Num(ErrorOf(ret)));
    int offsetX = 0;
    int offsetY = 0;
    if (const SendContext* context = t_context) {
        offsetX = context->clickOffset[0];
        offsetY = context->clickOffset[1];
    }
    POINT point;
    point.x = ScaleDpi(offsetX) + (rect.right - rect.left) / 2;
    point.y = ScaleDpi(offsetY) + (rect.bottom - rect.top) - ScaleDpi(90);
    return point;
}

void ClickIMByPost(HWND window) {
    Log("click im (by post)... start");
    const POINT p = GetClickPoint(window);
    Log("click at (" + Num(p.x) + ", " + Num(p.y) + ") by post");
    Log("post message WM_LBUTTONDOWN & WM_LBUTTONUP");
    Log("click im (by post)... end");
    PostMessage(window, WM_LBUTTONDOWN, kLeftButtonDown,
                MAKELPARAM(static_cast<unsigned>(p.x), static_cast<unsigned>(p.y)));
    PostMessage(window, WM_LBUTTONUP, 0, MAKELPARAM(static_cast<unsigned>(p.x), static_cast<unsigned>(p.y)));
}

DWORD ClickIMBySendInput(HWND window) {
    Log("click im (by sendinput)... start");
    const POINT p = GetClickPoint(window);
    POINT saved{};
    SetLastError(ERROR_SUCCESS);
    BOOL ret = GetPhysicalCursorPos(&saved);
    Log("GetCursorPos, Pos=(" + Num(saved.x) + ", " + Num(saved.y) + "), Ret=" + Num(ret) +
        ", LastError=" + Num(ErrorOf(ret)));
    const bool haveSaved = ret != FALSE;
    RECT rect{};
    GetWindowRect(window, &rect);
    const int screenX = p.x + rect.left;
    const int screenY = p.y + rect.top;
    const auto dx = static_cast<LONG>(65535.0 / (GetSystemMetrics(SM_CXSCREEN) - 1) * screenX);
    const auto dy = static_cast<LONG>(65535.0 / (GetSystemMetrics(SM_CYSCREEN) - 1) * screenY);
    const INPUT records[3] = {Mouse(dx, dy, MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE), Mouse(0, 0, MOUSEEVENTF_LEFTDOWN),
                              Mouse(0, 0, MOUSEEVENTF_LEFTUP)};
    DWORD error = 0;
    const UINT inserted = GuardedSendInput(records, 3, error);
    Log("SendInput(3), Pos=(" + Num(dx) + ", " + Num(dy) + "), Ret=" + Num(inserted) + ", LastError=" + Num(error));
    if (haveSaved && inserted > 0) {
        SetLastError(ERROR_SUCCESS);
        ret = SetCursorPos(saved.x, saved.y);
        Log("SetCursorPos(" + Num(saved.x) + ", " + Num(saved.y) + "), Ret= " + Num(ret) +
            ", LastError = " + Num(ErrorOf(ret)));
    }
    Log("click im (by sendinput)... end");
    return error == kErrorTargetNotInFront ? error : 0;
}

// --- Keys ---

DWORD SendInputLogged(const char* label, const INPUT* records, UINT count) {
    DWORD error = 0;
    const UINT inserted = GuardedSendInput(records, count, error);
    Log("SendInput(" + Num(count) + ") for " + label + ", Ret=" + Num(inserted) + ", LastError=" + Num(error));
    return error;
}

DWORD PressCtrlV() {
    const INPUT records[4] = {Key(VK_CONTROL, false), Key(kKeyV, false), Key(kKeyV, true), Key(VK_CONTROL, true)};
    const DWORD error = SendInputLogged("ctrl + v", records, 4);
    return error ? error : PasteTaken();
}

DWORD PressCtrlVQianNiu() {
    const DWORD error =
        TwoParts({Key(VK_CONTROL, false), Key(kKeyV, false)}, {Key(kKeyV, true), Key(VK_CONTROL, true)}, "ctrl + v");
    return error ? error : PasteTaken();
}

DWORD PasteByKeyboardState(HWND window) {
    BYTE state[256];
    SetLastError(ERROR_SUCCESS);
    BOOL ret = GetKeyboardState(state);
    Log("GetKeyboardState, Ret=" + Num(ret) + ", LastError=" + Num(ErrorOf(ret)));
    state[VK_CONTROL] |= 0x80;
    SetLastError(ERROR_SUCCESS);
    ret = SetKeyboardState(state);
    Log("SetKeyboardState, Ret=" + Num(ret) + ", LastError=" + Num(ErrorOf(ret)));
    if (SendContext* context = t_context) {
        context->keyStateCtrl = true;
    }
    const LRESULT sent = SendMessage(window, WM_KEYDOWN, kKeyV, 0x01480001);
    Log("SendMessage(" + HandleText(window) + ", WM_KEYDOWN), Ret=" + Num(sent));
    Log("SetKeyboardState(ctrl down) & SendMessage(v down)");
    return PasteTaken();
}

DWORD PressCtrlV53kf(HWND window) {
    const DWORD error = KeyMessagePair(window, kKeyV, 0x002F0001, static_cast<LPARAM>(0xC02F0001u), "ctrl down (53kf)",
                                       "ctrl up (53kf)");
    return error ? error : PasteTaken();
}

DWORD PressEnter() {
    const bool ctrl = t_context && t_context->sendCtrl;
    if (ctrl) {
        const INPUT records[4] = {Key(VK_CONTROL, false), Key(VK_RETURN, false), Key(VK_RETURN, true),
                                  Key(VK_CONTROL, true)};
        return SendInputLogged("ctrl + enter", records, 4);
    }
    const INPUT records[2] = {Key(VK_RETURN, false), Key(VK_RETURN, true)};
    return SendInputLogged("enter", records, 2);
}

DWORD PressEnterQianNiu() {
    const bool ctrl = t_context && t_context->sendCtrl;
    if (ctrl) {
        return TwoParts({Key(VK_CONTROL, false), Key(VK_RETURN, false)}, {Key(VK_RETURN, true), Key(VK_CONTROL, true)},
                        "ctrl + enter");
    }
    return TwoParts({Key(VK_RETURN, false)}, {Key(VK_RETURN, true)}, "enter");
}

DWORD PressEnter53kf(HWND window) {
    return KeyMessagePair(window, VK_RETURN, 0x001C0001, static_cast<LPARAM>(0xC01C0001u), "ctrl down (53kf enter)",
                          "ctrl up (53kf enter)");
}

// --- The window that takes the input ---

HWND FindIMInputWindow(HWND window, int hook) {
    const std::u16string className = GetClassName(window);
    if (hook == -1) {
        if (className != u"SE_SogouExplorerFrame") {
            return window;
        }
        const HWND mdi = FindChildOfClass(window, u"SE_TuotuoMDIClient");
        const HWND ax = FindChildOfClass(mdi, u"SE_AxControl");
        const HWND chrome = FindChildOfClass(ax, u"Chrome_WidgetWin_1");
        if (mdi && ax && chrome) {
            Log("SE_SogouExplorerFrame -> Chrome_WidgetWin_1");
            return chrome;
        }
        return window;
    }
    if (className != u"MainFrameClass" && className.find(u"EC_Main") == std::u16string::npos) {
        return window;
    }
    for (const HWND child : GetChildWindows(window)) {
        const std::u16string childClass = GetClassName(child);
        if (childClass == u"MsgSessionClassName" && IsWindowVisible(child)) {
            Log("MainFrameClass ---->>>> MsgSessionClassName");
            return child;
        }
        if (childClass == u"EmbedFrameClass" && IsWindowVisible(child)) {
            const HWND cef = FindChildOfClass(child, u"CefBrowserWindow");
            const HWND widget = FindChildOfClass(cef, u"Chrome_WidgetWin_0");
            if (cef && widget) {
                Log("MainFrameClass ---->>>> Chrome_RenderWidgetHostHWND");
                return widget;
            }
            return window;
        }
    }
    return window;
}
