/*
 * Delivers files to a chat window by making a real OLE drag from this process. Drop2IMAction
 * brings the chat window to the front, waits until the window under the drop point stays the same
 * and answers, then calls DoDragDropFiles. If the target refuses the drop, it retries once with
 * the mouse button held. DoDragDropFiles builds a CDataObject holding the file list (with the drop
 * point written into it) and a copy effect, parks the cursor, and runs DoDragDrop with a
 * CDragPathDropSource whose QueryContinueDrag decides when to drop or cancel. A process-wide flag
 * gives the first drop longer waits and is cleared after that drop's readiness wait.
 */
#include "chatapp/DropSend.h"

#include "chatapp/ImStrategies.h"
#include "chatapp/InputSimulation.h"
#include "foundation/Constants.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "platform/desktop/Clipboard.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/Input.h"
#include "platform/desktop/LastError.h"
#include "platform/win/Clock.h"
#include "platform/win/Window.h"

#include <algorithm>
#include <atomic>

namespace {

// Holds 1 while the next drop is the first of the program; Drop2IMAction reads it to pick the
// longer waits and clears it with a compare-exchange, so only one drop logs the readiness line.
std::atomic<int32_t> g_firstDropPending{1};

// Readiness wait of Drop2IMAction: the first drop probes for up to 1200 ms and needs 6 identical
// hits in a row, later drops 300 ms and 3 hits; probes sleep 50 ms apart and each liveness check
// may block up to 80 ms.
constexpr uint64_t kFirstBudgetMs = 1200;
constexpr int kFirstHits = 6;
constexpr uint64_t kBudgetMs = 300;
constexpr int kHits = 3;
constexpr DWORD kProbeSleepMs = 50;
constexpr UINT kAliveTimeoutMs = 80;

void Log(const std::string& line) {
    Logger::GetInstance().Info(line);
}

std::string Num(int64_t value) {
    return std::to_string(value);
}

std::u16string NumW(int64_t value) {
    return AsciiToUtf16(std::to_string(value));
}

std::u16string HandleW(HWND hwnd) {
    return AsciiToUtf16(HandleText(hwnd));
}

// True when front is the input window itself or shares its top-level root; a null front, or an
// input whose root cannot be found, gives false.
bool SameRootAsInput(HWND input, HWND front) {
    if (!front) {
        return false;
    }
    if (front == input) {
        return true;
    }
    const HWND root = GetAncestor(input, GA_ROOT);
    return root && GetAncestor(front, GA_ROOT) == root;
}

// Pulls a point at least one pixel inside the rectangle. The upper bound never drops below the
// lower one, so a degenerate rectangle still gives std::clamp valid bounds: with left 0 and right
// 1 both bounds are 1 and x becomes 1.
POINT Clamp(POINT point, const RECT& rect) {
    point.x = std::clamp<LONG>(point.x, rect.left + 1, std::max<LONG>(rect.left + 1, rect.right - 1));
    point.y = std::clamp<LONG>(point.y, rect.top + 1, std::max<LONG>(rect.top + 1, rect.bottom - 1));
    return point;
}

// Writes the point into bytes 4 to 11 of the block from MakeDropFiles, x then y, least significant
// byte first; x 300 (0x12C) becomes 0x2C, 0x01, 0, 0. Negative coordinates keep their
// two's-complement bytes through the uint32 cast.
std::string DropFilesAt(const std::vector<std::u16string>& files, POINT point) {
    std::string block = MakeDropFiles(files);
    for (int i = 0; i < 4; ++i) {
        block[4 + i] = static_cast<char>((static_cast<uint32_t>(point.x) >> (8 * i)) & 0xFF);
        block[8 + i] = static_cast<char>((static_cast<uint32_t>(point.y) >> (8 * i)) & 0xFF);
    }
    return block;
}

} // namespace

// Stored as 1 or 0 to match the value the compare-exchange in Drop2IMAction expects.
void SetFirstDropPending(bool pending) {
    g_firstDropPending.store(pending ? 1 : 0);
}

UINT GetPreferredDropEffectFormat() {
    // Registered once per process on the first call; the name is the standard shell format that
    // tells a drop target which effect the source prefers.
    static const UINT format = RegisterClipboardFormat(u"Preferred DropEffect");
    return format;
}

// Compares the exact window class name; a null window is false without a class lookup.
bool IsChromeRenderWidget(HWND hwnd) {
    return hwnd && GetClassName(hwnd) == u"Chrome_RenderWidgetHostHWND";
}

// --- The data object and the drop source ---

CDataObject::CDataObject(std::string dropFiles, std::string dropEffect)
    : m_dropFiles(std::move(dropFiles)), m_dropEffect(std::move(dropEffect)) {}

std::vector<UINT> CDataObject::Formats() const {
    return {CF_HDROP, GetPreferredDropEffectFormat()};
}

// Hands out a copy of one of the two stored blocks. A format whose block is empty, or any other
// format, gets DV_E_FORMATETC, and a null output gets E_POINTER.
HRESULT CDataObject::GetData(UINT format, std::string* data) const {
    if (!data) {
        return E_POINTER;
    }
    if (format == CF_HDROP && !m_dropFiles.empty()) {
        *data = m_dropFiles;
        return S_OK;
    }
    if (format == GetPreferredDropEffectFormat() && !m_dropEffect.empty()) {
        *data = m_dropEffect;
        return S_OK;
    }
    return DV_E_FORMATETC;
}

// The drop delay is capped at kMaxDropDelay. The hold box reaches 200 pixels left and right of the
// hold point, 400 above and 80 below it.
CDragPathDropSource::CDragPathDropSource(HWND root, int dropDelay, POINT hold)
    : m_dropDelay(std::min(dropDelay, kMaxDropDelay)), m_root(root),
      m_hold(hold), m_holdBox{hold.x - 200, hold.y - 400, hold.x + 200, hold.y + 80} {}

// Polled by DoDragDrop for the whole drag, with checks in this order: Escape or a foreground
// window outside m_root cancels, the time-out since the first poll cancels, the delay since the
// first poll drops, and otherwise a cursor outside the hold box is put back on the hold point.
// With the hold at (500, 600), a cursor at (750, 600) is past the right edge 700 and is moved
// back.
HRESULT CDragPathDropSource::QueryContinueDrag(BOOL escapePressed, DWORD) {
    if (escapePressed) {
        return DRAGDROP_S_CANCEL;
    }
    if (m_root) {
        const HWND front = GetForegroundWindow();
        if (!front || GetAncestor(front, GA_ROOT) != m_root) {
            return DRAGDROP_S_CANCEL;
        }
    }
    const uint64_t now = GetTickCount64();
    // The clock starts at the first poll, not at construction, so set-up before DoDragDrop does
    // not eat into the delay.
    if (m_start == 0) {
        m_start = now;
    }
    if (m_timeout != 0 && now - m_start >= static_cast<uint64_t>(m_timeout)) {
        return DRAGDROP_S_CANCEL;
    }
    if (m_dropDelay == 0 || now - m_start >= static_cast<uint64_t>(m_dropDelay)) {
        return DRAGDROP_S_DROP;
    }
    POINT cursor{};
    if (GetPhysicalCursorPos(&cursor) && (cursor.x < m_holdBox.left || cursor.x > m_holdBox.right ||
                                          cursor.y < m_holdBox.top || cursor.y > m_holdBox.bottom)) {
        SetCursorPos(m_hold.x, m_hold.y);
    }
    return S_OK;
}

// Leaves the cursor shapes to the system.
HRESULT CDragPathDropSource::GiveFeedback(DWORD) {
    return DRAGDROP_S_USEDEFAULTCURSORS;
}

// --- The drop ---

HRESULT DoDragDropFiles(HWND input, const std::vector<std::u16string>& files, POINT clientPoint, POINT screenPoint,
                        RECT windowRect, int dropDelay, bool pressButton, bool restoreCursor) {
    // An empty list never starts a drag.
    if (files.empty()) {
        return E_OUTOFMEMORY;
    }
    // A four-byte little-endian DWORD holding DROPEFFECT_COPY, the preferred-effect block the data
    // object offers.
    std::string effectBytes(4, '\0');
    effectBytes[0] = static_cast<char>(DROPEFFECT_COPY);
    CDataObject data(DropFilesAt(files, clientPoint), std::move(effectBytes));

    // The drag begins at the requested screen point pulled inside the window. The hold point is
    // the input's click point in screen terms, falls back to the start when that conversion fails,
    // and is pulled inside as well.
    const POINT start = Clamp(screenPoint, windowRect);
    POINT hold = GetClickPoint(input);
    if (!ClientToScreen(input, &hold)) {
        hold = start;
    }
    hold = Clamp(hold, windowRect);
    CDragPathDropSource source(GetAncestor(input, GA_ROOT), dropDelay, hold);

    // The cursor position is saved before the drag moves it, so finish can put it back when
    // restoreCursor is set; if it cannot be read, nothing is restored.
    POINT saved{};
    const bool haveSaved = GetPhysicalCursorPos(&saved) != FALSE;
    SetCursorPos(start.x, start.y);
    if (pressButton) {
        mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, GetMessageExtraInfo());
    }
    // Runs on every exit after the cursor move, releasing the button pressed above and restoring
    // the cursor, so neither is left in the drag's state.
    auto finish = [&] {
        if (pressButton) {
            mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, GetMessageExtraInfo());
        }
        if (restoreCursor && haveSaved) {
            SetCursorPos(saved.x, saved.y);
        }
    };
    // RPC_E_CHANGED_MODE means the thread already has another COM mode, and the drag is still
    // tried. Only S_OK and S_FALSE are paired with OleUninitialize, since each of those counts one
    // initialisation on this thread.
    const HRESULT ole = OleInitialize(nullptr);
    if (FAILED(ole) && ole != RPC_E_CHANGED_MODE) {
        finish();
        return ole;
    }
    DWORD effect = DROPEFFECT_NONE;
    const uint64_t t0 = GetTickCount64();
    const HRESULT hr = DoDragDrop(&data, &source, DROPEFFECT_COPY, &effect);
    const uint64_t t1 = GetTickCount64();
    if (ole == S_OK || ole == S_FALSE) {
        OleUninitialize();
    }
    finish();
    Logger::GetInstance().InfoW(u"DoDragDrop elapsed_ms=" + NumW(static_cast<int64_t>(t1 - t0)));
    // Maps the drag's outcome: a cancel from the drop source becomes E_ABORT, a drop the target
    // accepted becomes S_OK, a drop it refused becomes E_FAIL after logging what was under the
    // start point, and any other result passes through.
    if (hr == DRAGDROP_S_CANCEL) {
        return E_ABORT;
    }
    if (hr == DRAGDROP_S_DROP && effect != DROPEFFECT_NONE) {
        return S_OK;
    }
    if (hr == DRAGDROP_S_DROP) {
        const HWND front = GetForegroundWindow();
        const HWND hit = WindowFromPoint(start);
        Logger::GetInstance().InfoW(u"DoDragDrop rejected (DROPEFFECT_NONE), target_hwnd=" + HandleW(input) +
                                    u", target_class=" + GetClassName(input) + u", target_title=" +
                                    GetWindowText(input) + u", fore_hwnd=" + HandleW(front) + u", fore_class=" +
                                    GetClassName(front) + u", fore_title=" + GetWindowText(front) + u", hit_hwnd=" +
                                    HandleW(hit) + u", hit_class=" + GetClassName(hit) + u", hit_title=" +
                                    GetWindowText(hit) + u", pt=(" + NumW(start.x) + u"," + NumW(start.y) + u")");
        // E_FAIL is the one result Drop2IMAction retries.
        return E_FAIL;
    }
    return hr;
}

// Focuses the chat window when needed, waits for a steady drop target, drops the files and presses
// Enter if asked. Returns 0, an error from focusing, clicking or the Enter,
// kErrorTargetNotInFront, or a negative HRESULT from the drop.
int32_t Drop2IMAction(HWND input, const std::vector<std::u16string>& files, bool send, int click, bool isFirst,
                      std::u16string_view appId, int focusPause, int clickPause, int pastePause) {
    if (files.empty()) {
        return 0;
    }
    // Lives for the whole action, so its destructor runs on every return below.
    InjectedKeysReleaser release;
    Logger::GetInstance().InfoW(u"Drop2IMAction, click_mode=" + NumW(click) + u", auto_replay=" + NumW(send ? 1 : 0) +
                                u", ctrl_mode=" + NumW(1) + u", follow_id=" + std::u16string(appId) +
                                u", focus_delay=" + NumW(focusPause) + u", click_delay=" + NumW(clickPause) +
                                u", paste_delay=" + NumW(pastePause));
    // Focusing and clicking happen on the first step of a send, or whenever the foreground has
    // moved to another top-level window.
    if (isFirst || !SameRootAsInput(input, GetForegroundWindow())) {
        FocusIM(input, focusPause);
        // For this app the input element is focused through COM first, and a plain click is the
        // fallback when COM is unusable or the focus fails. CoUninitialize is paired only with
        // S_OK or S_FALSE.
        if (appId == kAppXiaohongshuQianfan) {
            const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            const bool usable = com == S_OK || com == S_FALSE || com == RPC_E_CHANGED_MODE;
            if (!usable) {
                Log("CoInitializeEx failed, return code is " + Num(com));
            }
            WaitForForeground(input, focusPause, 50);
            const bool focused = usable && FocusInputElement(input, appId, focusPause, 50);
            DWORD error = 0;
            if (focused) {
                DetachIM(input);
            } else {
                error = ClickIM(input, click, clickPause);
            }
            if (com == S_OK || com == S_FALSE) {
                CoUninitialize();
            }
            if (error) {
                return static_cast<int32_t>(error);
            }
        } else if (const DWORD error = ClickIM(input, click, clickPause)) {
            return static_cast<int32_t>(error);
        }
    }
    // Checked again after focusing, because a drag while another program is in front would drop
    // into that program.
    const HWND front = GetForegroundWindow();
    if (!SameRootAsInput(input, front)) {
        Logger::GetInstance().ErrorW(u"abort drag drop, foreground mismatch, fore=" + HandleW(front) + u", target=" +
                                     HandleW(input));
        return static_cast<int32_t>(kErrorTargetNotInFront);
    }
    RECT rect{};
    // Cleared first so the logged LastError belongs to GetWindowRect.
    SetLastError(ERROR_SUCCESS);
    const BOOL ok = GetWindowRect(input, &rect);
    Log("GetWindowRect(" + HandleText(input) + "), rect=[" + Num(rect.left) + "," + Num(rect.top) + "," +
        Num(rect.right) + "," + Num(rect.bottom) + "], Ret=" + Num(ok) + ", LastError=" + Num(ok ? 0 : GetLastError()));
    if (!ok) {
        return E_FAIL;
    }
    // The drop point is the input's click point. If it cannot be mapped to the screen, the window
    // centre is used: rect (100, 200, 900, 800) gives (500, 500).
    const POINT client = GetClickPoint(input);
    POINT screen = client;
    if (!ClientToScreen(input, &screen)) {
        screen = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }
    Log("drag drop at (" + Num(client.x) + ", " + Num(client.y) + ") screen (" + Num(screen.x) + ", " + Num(screen.y) +
        ")");

    const bool first = g_firstDropPending.load() == 1;
    const uint64_t budget = first ? kFirstBudgetMs : kBudgetMs;
    const int required = first ? kFirstHits : kHits;
    const uint64_t start = GetTickCount64();
    HWND previous = nullptr;
    int stable = 0;
    bool ready = false;
    // Probes the window under the drop point until it has been the same non-null window for the
    // required number of probes in a row, answers WM_NULL within 80 ms, and the chat window is in
    // front. When the budget runs out the drop goes ahead anyway, and ready only reaches the log.
    // With 50 ms sleeps, three hits take at least about 100 ms.
    while (GetTickCount64() - start < budget) {
        const HWND hit = WindowFromPoint(screen);
        // A null hit or a change of window restarts the count at 1.
        stable = hit && hit == previous ? stable + 1 : 1;
        previous = hit;
        uintptr_t answer = 0;
        const bool alive =
            hit && SendMessageTimeout(hit, WM_NULL, 0, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG, kAliveTimeoutMs, &answer) != 0;
        const bool inFront = SameRootAsInput(input, GetForegroundWindow());
        if (inFront && alive && stable >= required) {
            ready = true;
            break;
        }
        Sleep(kProbeSleepMs);
    }
    // The first drop gets an extra 200 ms to settle after the wait.
    if (first) {
        Sleep(200);
    }
    int32_t expected = 1;
    if (g_firstDropPending.compare_exchange_strong(expected, 0)) {
        Logger::GetInstance().InfoW(u"drop target ready=" + NumW(ready ? 1 : 0) + u", wait_ms=" +
                                    NumW(static_cast<int64_t>(budget)));
    }
    // The drop source waits 600 ms before dropping on the first drop or over a render-widget
    // window, and 200 ms otherwise. The cursor is restored only for the one app that also takes
    // the COM focus path.
    const int dropDelay = first || IsChromeRenderWidget(WindowFromPoint(screen)) ? 600 : 200;
    const bool restoreCursor = appId == kAppXiaohongshuQianfan;
    HRESULT result = DoDragDropFiles(input, files, client, screen, rect, dropDelay, false, restoreCursor);
    // A refused drop is retried once after 200 ms, this time with the left button held and a 400
    // ms delay; cancels and other failures are not retried.
    if (result == E_FAIL) {
        Log("DoDragDrop rejected, retry once");
        Sleep(200);
        result = DoDragDropFiles(input, files, client, screen, rect, 400, true, restoreCursor);
    }
    Log("DoDragDrop, hr=" + Num(result));
    // Every failed HRESULT is negative, so it is returned as the int32 result.
    if (result < 0) {
        Log("DoDragDrop failed");
        return result;
    }
    // Enter follows after the paste pause only when sending is asked, and never for the app on the
    // COM path.
    if (send && appId != kAppXiaohongshuQianfan) {
        if (pastePause > 0) {
            Sleep(static_cast<DWORD>(pastePause));
        }
        return static_cast<int32_t>(PressEnter());
    }
    return 0;
}
