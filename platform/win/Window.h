#pragma once

#include "platform/win/MessageData.h"
#include "platform/win/WinMessages.h"
#include "platform/win/WinTypes.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

// Our own windows as the system's code sees them: a handle, a window class and a title, a window
// procedure that receives numbered messages, timers, and the few placement and style flags the
// windows use. The UI thread is Qt's main thread; it owns every window. Any thread may post.

// Window styles (GWL_STYLE) and extended styles (GWL_EXSTYLE).
enum : DWORD {
    WS_OVERLAPPED = 0x00000000,
    WS_POPUP = 0x80000000,
    WS_CHILD = 0x40000000,
    WS_MINIMIZE = 0x20000000,
    WS_VISIBLE = 0x10000000,
    WS_DISABLED = 0x08000000,
    WS_CLIPSIBLINGS = 0x04000000,
    WS_CLIPCHILDREN = 0x02000000,
    WS_MAXIMIZE = 0x01000000,
    WS_CAPTION = 0x00C00000,
    WS_BORDER = 0x00800000,
    WS_DLGFRAME = 0x00400000,
    WS_SYSMENU = 0x00080000,
    WS_THICKFRAME = 0x00040000,
    WS_MINIMIZEBOX = 0x00020000,
    WS_MAXIMIZEBOX = 0x00010000,
    WS_OVERLAPPEDWINDOW = 0x00CF0000,
};
enum : DWORD {
    WS_EX_TOPMOST = 0x00000008,
    WS_EX_TOOLWINDOW = 0x00000080,
    WS_EX_WINDOWEDGE = 0x00000100,
    WS_EX_APPWINDOW = 0x00040000,
    WS_EX_LAYERED = 0x00080000,
    WS_EX_NOACTIVATE = 0x08000000,
};
enum : int {
    GWL_STYLE = -16,
    GWL_EXSTYLE = -20,
};

// ShowWindow commands.
enum : int {
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_SHOWMAXIMIZED = 3,
    SW_SHOWNOACTIVATE = 4,
    SW_SHOW = 5,
    SW_MINIMIZE = 6,
    SW_SHOWMINNOACTIVE = 7,
    SW_SHOWNA = 8,
    SW_RESTORE = 9,
    SW_SHOWDEFAULT = 10,
};

// SetWindowPos flags and the special insert-after handles.
enum : UINT {
    SWP_NOSIZE = 0x0001,
    SWP_NOMOVE = 0x0002,
    SWP_NOZORDER = 0x0004,
    SWP_NOREDRAW = 0x0008,
    SWP_NOACTIVATE = 0x0010,
    SWP_FRAMECHANGED = 0x0020,
    SWP_SHOWWINDOW = 0x0040,
    SWP_HIDEWINDOW = 0x0080,
};
inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(intptr_t{1});
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(intptr_t{-1});
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(intptr_t{-2});

using WindowProc = std::function<LRESULT(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)>;

struct WindowCreateInfo {
    std::u16string className;
    std::u16string title;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND owner = nullptr;
    RECT rect{};
};

// --- Life of a window (UI thread) ---

// Registers the window and sends it WM_CREATE; a procedure that answers -1 to WM_CREATE refuses
// and gets no handle. Handles are never reused.
HWND CreateWindowHandle(const WindowCreateInfo& info, WindowProc proc);
// Sends WM_DESTROY and WM_NCDESTROY, kills the window's timers, ends its modal run and drops its
// handle; messages still queued for it are destroyed with their data.
BOOL DestroyWindow(HWND hwnd);
// Safe from any thread.
BOOL IsWindow(HWND hwnd);
// The default handling: WM_CLOSE destroys the window; everything else answers 0.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The widget that shows the window (platform/dui draws into it). The layer owns it from now on,
// keeps its flags in step with the styles, turns its close requests into WM_CLOSE and deletes it
// with the handle.
void AttachWindowWidget(HWND hwnd, std::unique_ptr<QWidget> widget);
QWidget* GetWindowWidget(HWND hwnd);
HWND WindowFromWidget(const QWidget* widget);
// The toolkit's native window of one of ours now (0: none yet). The widget's own cached id goes
// stale when the toolkit replaces the native window, as it does when a window's flags change.
uint64_t NativeWindowId(HWND hwnd);
// Which of our windows has this native window (null: none of ours). UI thread.
HWND WindowFromNativeId(uint64_t id);

// --- Messages ---

// From any thread. FALSE (and the data destroyed at once) when the handle is not a live window.
// Messages are delivered on the UI thread in the order they were posted.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, std::unique_ptr<MessageData> data);
// On the UI thread: calls the window procedure now and returns its answer. From another thread
// nothing is sent (a cross-thread send could deadlock the UI); 0 is returned and the fault logged.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, std::unique_ptr<MessageData> data);
// The same number for the same name in the whole process, from 0xC000 up.
UINT RegisterWindowMessage(std::u16string_view name);

// Ends RunMessageLoop with the given code.
void PostQuitMessage(int exitCode);
// Does what the UI thread has left to do, without waiting and without firing timers: Qt's pending
// events (among them the deferred deletion of window objects) and the posted messages. For the
// end of the program, after its last loop.
void ProcessPendingWork();
// Runs the UI thread until PostQuitMessage; returns its code.
int RunMessageLoop();
bool IsUiThread();

// --- Timers (UI thread) ---

// WM_TIMER with wParam = id every elapse milliseconds (at least 10) until KillTimer. Setting an
// existing id restarts it. Returns the id (1 for id 0), 0 when the window is not ours or alive.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// --- Modal runs (UI thread) ---

// Shows the window and runs a nested loop until EndModal or until the window is destroyed (EndModal
// ends the run only; the window stays until it is destroyed);
// messages and timers of every window keep flowing meanwhile. Returns the EndModal code, 0 when
// the window was destroyed without one, -1 when the window is not alive (or a test clock found
// the UI stalled with nothing left to happen).
INT_PTR RunModal(HWND hwnd);
void EndModal(HWND hwnd, INT_PTR result);
bool IsInModalRun(HWND hwnd);
// The program is ending: every modal run, Qt dialog (message box, file dialog) and popup menu open
// now ends as cancelled (IDCANCEL), and until AllowModalRuns each new one ends at once the same way,
// so no nested loop holds the exit.
void CancelModalRuns();
void AllowModalRuns();
bool ModalRunsRefused();

// --- Finding our windows ---

// An empty title matches any title. Windows are searched in the order they were created.
HWND FindWindow(std::u16string_view className, std::u16string_view title = {});
// The next window after `after` (null: from the first); only top-level search (parent null).
HWND FindWindowEx(HWND parent, HWND after, std::u16string_view className, std::u16string_view title = {});
std::vector<HWND> FindAllWindows(std::u16string_view className, std::u16string_view title = {});
// Sends WM_CLOSE to each window of the class (and title) until none is left. A window that is
// still alive after maxTries sends is destroyed and logged, so the loop always ends. Returns the
// number of windows that went away.
int CloseAllWindowsOfClass(std::u16string_view className, std::u16string_view title = {}, int maxTries = 3);
// Shows the window when hidden, raises and activates it.
BOOL SetForegroundWindow(HWND hwnd);
BOOL BringWindowToTop(HWND hwnd);
// The own window activated last (SetForegroundWindow, or a shown window that was activated).
HWND GetActiveOwnWindow();

// --- Attributes and placement (UI thread) ---

std::u16string GetClassName(HWND hwnd);
std::u16string GetWindowText(HWND hwnd);
BOOL SetWindowText(HWND hwnd, std::u16string_view text);
HWND GetWindowOwner(HWND hwnd);
LONG GetWindowLong(HWND hwnd, int index);
// Changing WS_EX_TOPMOST, WS_EX_TOOLWINDOW or WS_EX_NOACTIVATE changes the widget's flags.
LONG SetWindowLong(HWND hwnd, int index, LONG value);
// Returns whether the window was visible before. SW_SHOWNOACTIVATE, SW_SHOWNA and
// SW_SHOWMINNOACTIVE show without taking the focus.
BOOL ShowWindow(HWND hwnd, int command);
BOOL IsWindowVisible(HWND hwnd);
// True when the last show of the window activated it.
bool WasActivatedOnShow(HWND hwnd);
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint = TRUE);
// HWND_TOPMOST and HWND_NOTOPMOST switch the top-most flag; the SWP_ flags as usual.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
// Centres the window over its visible owner, else in the work area of the primary screen.
BOOL CenterWindow(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);

// Handles of the other programs' windows (X11 ids) reach these operations too; the desktop layer
// installs the backend that serves them. Without one they fail.
class ForeignWindowBackend {
public:
    virtual ~ForeignWindowBackend() = default;
    virtual bool IsWindow(HWND hwnd) = 0;
    virtual bool IsWindowVisible(HWND hwnd) = 0;
    virtual std::u16string GetClassName(HWND hwnd) = 0;
    virtual std::u16string GetWindowText(HWND hwnd) = 0;
    virtual bool ShowWindow(HWND hwnd, int command) = 0;
    virtual bool SetForegroundWindow(HWND hwnd) = 0;
    virtual bool GetWindowRect(HWND hwnd, RECT* rect) = 0;
    virtual bool SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) = 0;
    virtual bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) = 0;
};
// The caller keeps the backend alive while it is installed; null removes it.
void SetForeignWindowBackend(ForeignWindowBackend* backend);

// --- For the test harness ---

// Every post, as it is made (from the posting thread). Used to record what windows asked.
struct PostedMessageRecord {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool hasData = false;
    bool accepted = false;
};
using PostObserver = std::function<void(const PostedMessageRecord&)>;
void SetPostObserver(PostObserver observer);

// Delivers posted messages until none is queued (UI thread). Returns how many were delivered.
size_t DeliverPostedMessages();
size_t QueuedMessageCount();
// The earliest due time of a live timer on the clock's scale, or 0 when there is none.
uint64_t NextTimerDue();
// Fires every timer due at the clock's present time (UI thread).
void FireDueTimers();
// Destroys every window and drops every queued message and timer; the stall limit is reset.
void DestroyAllWindows();
// How long (real ms) a loop under a virtual clock waits for other threads when no message is
// queued and no timer is set, before it counts the UI as stalled (10 s unless set).
void SetIdleStallLimit(int milliseconds);
