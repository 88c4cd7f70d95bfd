/*
 * Base class for the toolkit's windows. Create makes a platform window whose messages reach
 * WindowProcedure, which routes them through HandleMessage: first the virtual On* handlers, then
 * HandleCustomMessage, then the paint manager, and finally DefWindowProc. OnCreate builds the Qt
 * host widget, attaches the paint manager and builds the control tree from the skin file before
 * InitWindow runs. Windows handed to Adopt are owned by a process-wide map; when their handle gets
 * WM_NCDESTROY, OnFinalMessage detaches the paint manager and schedules the object's deletion.
 * Close and WM_CLOSE record a close code that ends a modal run.
 */
#include "platform/dui/WindowImplBase.h"

#include "platform/dui/DialogBuilder.h"
#include "platform/dui/HostWidget.h"
#include "platform/dui/Icon.h"
#include "platform/dui/IconRegistry.h"
#include "platform/win/PlatformLog.h"
#include "platform/win/QtText.h"
#include "platform/win/VirtualKeys.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <map>

namespace {

// Window objects the toolkit owns (made by New). Never destroyed: a window still open when the
// process ends stays reachable instead of being torn down after Qt.
std::map<WindowImplBase*, std::unique_ptr<WindowImplBase>>& OwnedWindows() {
    static auto* owned = new std::map<WindowImplBase*, std::unique_ptr<WindowImplBase>>;
    return *owned;
}

// System command values, compared in OnSysCommand after the low four bits of the command are
// masked off.
enum : UINT {
    SC_MINIMIZE = 0xF020,
    SC_MAXIMIZE = 0xF030,
    SC_RESTORE = 0xF120,
};

} // namespace

WindowImplBase::WindowImplBase() = default;

WindowImplBase::~WindowImplBase() {
    // Set before the handle is destroyed, so messages sent during DestroyWindow no longer reach
    // the overrides of a derived class whose part is already gone.
    m_inDestructor = true;
    if (m_hWnd && ::IsWindow(m_hWnd)) {
        ::DestroyWindow(m_hWnd);
    }
    // Detached here as well, for a window whose handle was already gone.
    m_pm.Detach();
}

void WindowImplBase::Adopt(std::unique_ptr<WindowImplBase> window) {
    WindowImplBase* raw = window.get();
    // Keyed by the raw pointer, so ReleaseSelf and FromHandle can find the entry from the object
    // itself.
    OwnedWindows()[raw] = std::move(window);
}

WindowImplBase* WindowImplBase::FromHandle(HWND hwnd) {
    if (!hwnd) {
        return nullptr;
    }
    // Linear search over owned windows only. A window never passed to Adopt, or one whose handle
    // is already cleared, yields null.
    for (const auto& [raw, owned] : OwnedWindows()) {
        if (raw->m_hWnd == hwnd) {
            return raw;
        }
    }
    return nullptr;
}

void WindowImplBase::DeleteOwnedWindows() {
    std::map<WindowImplBase*, std::unique_ptr<WindowImplBase>> owned;
    // Swapped out first, so the process-wide map is already empty while the windows are destroyed;
    // any lookup or ReleaseSelf during that finds nothing.
    owned.swap(OwnedWindows());
    owned.clear();
}

void WindowImplBase::ReleaseSelf() {
    auto& owned = OwnedWindows();
    auto it = owned.find(this);
    // A window not held by the map is owned elsewhere and is left alone.
    if (it == owned.end()) {
        return;
    }
    // Released before the erase, so erasing the entry does not delete the object.
    WindowImplBase* doomed = it->second.release();
    owned.erase(it);
    // Deleted on the next turn of the loop: the code that destroyed the window (a handler of one
    // of its own controls, often) is still running on this object.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app, [doomed] { delete doomed; }, Qt::QueuedConnection);
    } else {
        // With no application object there is no loop to defer to, so the object is deleted at
        // once.
        delete doomed;
    }
}

HWND WindowImplBase::Create(HWND parent, std::u16string_view title, DWORD style, DWORD exStyle, int x, int y, int cx,
                            int cy) {
    WindowCreateInfo info;
    info.className = GetWindowClassName();
    info.title = title;
    info.style = style;
    info.exStyle = exStyle;
    info.owner = parent;
    info.rect = RECT{x, y, x + cx, y + cy};
    // The lambda holds this, so every message for the handle runs on this object. The destructor
    // destroys the handle first, and ReleaseSelf deletes the object only after WM_NCDESTROY.
    const HWND hwnd = ::CreateWindowHandle(info, [this](HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
        return WindowProcedure(h, message, wParam, lParam);
    });
    if (hwnd && (cx <= 0 || cy <= 0)) {
        // The creation has sized the window already (and its InitWindow may have resized it).
        RECT made{};
        ::GetWindowRect(hwnd, &made);
        const SIZE init = m_pm.GetInitSize();
        // The layout's initial size, scaled by the window's DPI, is used only if the window is
        // still empty in some dimension after creation.
        if (init.cx > 0 && init.cy > 0 && (RectWidth(made) <= 0 || RectHeight(made) <= 0)) {
            ::SetWindowPos(hwnd, nullptr, 0, 0, m_pm.GetDPIObj()->Scale(init.cx), m_pm.GetDPIObj()->Scale(init.cy),
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    return hwnd;
}

LRESULT WindowImplBase::WindowProcedure(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_CREATE) {
        // Stored on WM_CREATE before HandleMessage runs, so OnCreate can already use m_hWnd.
        m_hWnd = hwnd;
    }
    if (m_inDestructor) {
        // The derived window is gone already; only the toolkit's part winds down.
        if (uMsg == WM_NCDESTROY) {
            m_pm.Detach();
            m_hWnd = nullptr;
        }
        return 0;
    }
    // Ends a modal run with the last recorded close code before the handlers see WM_DESTROY.
    if (uMsg == WM_DESTROY && ::IsInModalRun(hwnd)) {
        ::EndModal(hwnd, m_closeCode);
    }
    const LRESULT result = HandleMessage(uMsg, wParam, lParam);
    if (uMsg == WM_NCDESTROY) {
        // Cleared before OnFinalMessage, which can schedule this object's deletion; only the
        // result is returned after that call.
        m_hWnd = nullptr;
        OnFinalMessage(hwnd);
    }
    return result;
}

void WindowImplBase::ShowWindow(bool show, bool takeFocus) {
    // When takeFocus is false, the window is shown without being activated.
    if (m_hWnd) {
        ::ShowWindow(m_hWnd, show ? (takeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
    }
}

UINT WindowImplBase::ShowModal() {
    if (!m_hWnd) {
        // -1 converted to UINT when there is no window to run.
        return static_cast<UINT>(-1);
    }
    return static_cast<UINT>(::RunModal(m_hWnd));
}

void WindowImplBase::Close(UINT code) {
    if (!m_hWnd || !::IsWindow(m_hWnd)) {
        return;
    }
    // Recorded before posting; the WM_CLOSE handler records the same code from wParam again. Close
    // returns before the window closes.
    m_closeCode = code;
    ::PostMessage(m_hWnd, WM_CLOSE, code, 0);
}

void WindowImplBase::CenterWindow() {
    if (m_hWnd) {
        ::CenterWindow(m_hWnd);
    }
}

void WindowImplBase::ResizeClient(int cx, int cy) {
    if (!m_hWnd) {
        return;
    }
    // A negative cx or cy keeps that dimension of the current window rectangle.
    RECT rc{};
    ::GetWindowRect(m_hWnd, &rc);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, cx < 0 ? RectWidth(rc) : cx, cy < 0 ? RectHeight(rc) : cy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT WindowImplBase::SendMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return ::SendMessage(m_hWnd, uMsg, wParam, lParam);
}

LRESULT WindowImplBase::PostMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return ::PostMessage(m_hWnd, uMsg, wParam, lParam);
}

void WindowImplBase::OnFinalMessage(HWND /*hWnd*/) {
    // Unregistered before the paint manager is detached. ReleaseSelf comes last because it hands
    // the object over for deletion.
    m_pm.RemovePreMessageFilter(this);
    m_pm.RemoveNotifier(this);
    m_pm.Detach();
    ReleaseSelf();
}

LRESULT WindowImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    LRESULT lRes = 0;
    // Starts as TRUE; each default On* handler sets it to FALSE to pass the message on to the next
    // stage.
    BOOL bHandled = TRUE;
    switch (uMsg) {
    case WM_CREATE:
        lRes = OnCreate(uMsg, wParam, lParam, bHandled);
        break;
    case WM_CLOSE:
        // Any WM_CLOSE, sent or posted, sets the close code from its wParam.
        m_closeCode = static_cast<UINT>(wParam);
        lRes = OnClose(uMsg, wParam, lParam, bHandled);
        break;
    case WM_DESTROY:
        lRes = OnDestroy(uMsg, wParam, lParam, bHandled);
        break;
    case WM_NCHITTEST:
        lRes = OnNcHitTest(uMsg, wParam, lParam, bHandled);
        break;
    case WM_SIZE:
        lRes = OnSize(uMsg, wParam, lParam, bHandled);
        break;
    case WM_CHAR:
        lRes = OnChar(uMsg, wParam, lParam, bHandled);
        break;
    case WM_SYSCOMMAND:
        lRes = OnSysCommand(uMsg, wParam, lParam, bHandled);
        break;
    case WM_KEYDOWN:
        lRes = OnKeyDown(uMsg, wParam, lParam, bHandled);
        break;
    case WM_KILLFOCUS:
        lRes = OnKillFocus(uMsg, wParam, lParam, bHandled);
        break;
    case WM_SETFOCUS:
        lRes = OnSetFocus(uMsg, wParam, lParam, bHandled);
        break;
    case WM_LBUTTONDOWN:
        lRes = OnLButtonDown(uMsg, wParam, lParam, bHandled);
        break;
    case WM_LBUTTONUP:
        lRes = OnLButtonUp(uMsg, wParam, lParam, bHandled);
        break;
    case WM_MOUSEMOVE:
        lRes = OnMouseMove(uMsg, wParam, lParam, bHandled);
        break;
    case WM_MOUSEWHEEL:
        lRes = OnMouseWheel(uMsg, wParam, lParam, bHandled);
        break;
    case WM_MOUSEHOVER:
        lRes = OnMouseHover(uMsg, wParam, lParam, bHandled);
        break;
    case WM_SETICON:
        // Only the big icon is applied to the host widget; the message counts as handled either
        // way, with a result of 0.
        if (QWidget* host = m_pm.GetHostWidget(); host && wParam == ICON_BIG) {
            host->setWindowIcon(IconOfHandle(reinterpret_cast<HICON>(lParam)));
        }
        break;
    default:
        bHandled = FALSE;
        break;
    }
    if (bHandled) {
        return lRes;
    }
    // Messages the switch leaves unhandled go to the derived window, then to the paint manager,
    // then to default processing.
    lRes = HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    if (bHandled) {
        return lRes;
    }
    if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) {
        return lRes;
    }
    return ::DefWindowProc(m_hWnd, uMsg, wParam, lParam);
}

LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::ResponseDefaultKeyEvent(WPARAM wParam) {
    // Escape answers TRUE and Return answers FALSE.
    return wParam == VK_ESCAPE ? TRUE : FALSE;
}

void WindowImplBase::OnClick(TNotifyUI& msg) {
    // A click without a sender compares as an empty name and does nothing.
    const std::u16string& name = msg.pSender ? msg.pSender->GetName() : std::u16string();
    if (name == u"closebtn") {
        Close();
    } else if (name == u"minbtn") {
        ::ShowWindow(m_hWnd, SW_MINIMIZE);
    } else if (name == u"maxbtn") {
        ::ShowWindow(m_hWnd, SW_SHOWMAXIMIZED);
    } else if (name == u"restorebtn") {
        ::ShowWindow(m_hWnd, SW_RESTORE);
    }
}

bool WindowImplBase::IsInStaticControl(CControlUI* control) {
    // Null never counts as a caption area.
    return control && control->IsStaticForCaption();
}

LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    bHandled = TRUE;
    QWidget* host = m_pm.GetHostWidget();
    if (!host) {
        return HTCLIENT;
    }
    // The message carries screen coordinates; they are mapped into host-widget pixels.
    const QPoint local = host->mapFromGlobal(QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
    const POINT pt{local.x(), local.y()};
    const RECT client{0, 0, host->width(), host->height()};
    const CDPI& dpi = *m_pm.GetDPIObj();
    // Resize edges exist only while the window is not maximized, and corners are checked before
    // plain edges. Example: with a scaled size box of 4 on every side, a point at (2, 2) is
    // HTTOPLEFT and one at (2, 50) is HTLEFT.
    if (!host->isMaximized()) {
        const RECT box = dpi.Scale(m_pm.GetSizeBox());
        const bool left = pt.x < client.left + box.left;
        const bool right = pt.x >= client.right - box.right;
        const bool top = pt.y < client.top + box.top;
        const bool bottom = pt.y >= client.bottom - box.bottom;
        if (top && left) {
            return HTTOPLEFT;
        }
        if (top && right) {
            return HTTOPRIGHT;
        }
        if (bottom && left) {
            return HTBOTTOMLEFT;
        }
        if (bottom && right) {
            return HTBOTTOMRIGHT;
        }
        if (top) {
            return HTTOP;
        }
        if (bottom) {
            return HTBOTTOM;
        }
        if (left) {
            return HTLEFT;
        }
        if (right) {
            return HTRIGHT;
        }
    }
    const RECT caption = dpi.Scale(m_pm.GetCaptionRect());
    // caption.left and caption.right are insets from the side edges; caption.top and
    // caption.bottom are offsets from the top.
    if (pt.x >= client.left + caption.left && pt.x < client.right - caption.right && pt.y >= caption.top &&
        pt.y < caption.bottom) {
        // The layout is brought up to date so FindControl sees current positions. The point counts
        // as caption only when it is over a static control.
        m_pm.UpdateLayout();
        if (IsInStaticControl(m_pm.FindControl(pt))) {
            return HTCAPTION;
        }
    }
    return HTCLIENT;
}

LRESULT WindowImplBase::OnSize(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnChar(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnSysCommand(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
    // The low four bits of the command are masked off before comparing.
    const UINT command = static_cast<UINT>(wParam) & 0xFFF0;
    if (command == SC_CLOSE) {
        bHandled = TRUE;
        // Sent, not posted, so the WM_CLOSE handling runs before this returns.
        SendMessage(WM_CLOSE);
        return 0;
    }
    if (command == SC_MINIMIZE || command == SC_MAXIMIZE || command == SC_RESTORE) {
        bHandled = TRUE;
        ::ShowWindow(m_hWnd, command == SC_MINIMIZE   ? SW_MINIMIZE
                             : command == SC_MAXIMIZE ? SW_SHOWMAXIMIZED
                                                      : SW_RESTORE);
        return 0;
    }
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = TRUE;
    // A window made visible is shown once its layout has given it its size; shown before, it
    // would stand at the platform's default size while the layout is built.
    const LONG style = ::GetWindowLong(m_hWnd, GWL_STYLE);
    const bool visible = (style & WS_VISIBLE) != 0;
    // Hidden while the layout is built; the style bit is put back below.
    if (visible) {
        ::SetWindowLong(m_hWnd, GWL_STYLE, style & ~static_cast<LONG>(WS_VISIBLE));
    }
    // The layouts draw their own caption and border, as the first platform's windows did.
    auto widget = std::make_unique<HostWidget>(&m_pm);
    widget->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    QWidget* host = widget.get();
    // The paint manager gets the handle and host widget before the widget is attached to the
    // handle.
    m_pm.Init(m_hWnd, host);
    ::AttachWindowWidget(m_hWnd, std::move(widget));
    if (!CPaintManagerUI::IsResourceZip() && !CPaintManagerUI::GetInstancePath().empty()) {
        std::u16string folder = CPaintManagerUI::GetInstancePath();
        // A separator is added only when the path lacks one, so the skin folder is joined with
        // exactly one.
        if (!folder.empty() && folder.back() != u'/') {
            folder += u'/';
        }
        CPaintManagerUI::SetResourcePath(folder + GetSkinFolder());
    }
    CDialogBuilder builder;
    std::unique_ptr<CControlUI> root = builder.Create(GetSkinFile(), this, &m_pm);
    if (!root) {
        PlatformLog(PlatformLogLevel::Error, "window " + ToUtf8Text(GetWindowClassName()) + " cannot build " +
                                                 ToUtf8Text(GetSkinFile()) + ": " + builder.GetLastError());
        // Creation fails with -1 when the skin file does not build; the error has already been
        // logged.
        return -1;
    }
    m_pm.AttachDialog(std::move(root));
    m_pm.AddNotifier(this);
    // Registered only after the control tree is attached.
    m_pm.AddPreMessageFilter(this);
    const SIZE minimum = m_pm.GetDPIObj()->Scale(m_pm.GetMinInfo());
    if (minimum.cx > 0 || minimum.cy > 0) {
        host->setMinimumSize(minimum.cx, minimum.cy);
    }
    const SIZE init = m_pm.GetInitSize();
    // WA_Resized is set once the widget was resized explicitly, so a size given at creation wins
    // over the layout's initial size.
    if (!host->testAttribute(Qt::WA_Resized) && init.cx > 0 && init.cy > 0) {
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, m_pm.GetDPIObj()->Scale(init.cx), m_pm.GetDPIObj()->Scale(init.cy),
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (visible) {
        ::SetWindowLong(m_hWnd, GWL_STYLE, ::GetWindowLong(m_hWnd, GWL_STYLE) | static_cast<LONG>(WS_VISIBLE));
    }
    // InitWindow runs after the style is restored and before the controls get the window-init
    // notification.
    InitWindow();
    m_pm.SendNotify(m_pm.GetRoot(), DUI_MSGTYPE_WINDOWINIT, 0, 0, true);
    return 0;
}

LRESULT WindowImplBase::OnKeyDown(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnSetFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnMouseMove(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnMouseWheel(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnMouseHover(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

void WindowImplBase::Notify(TNotifyUI& msg) {
    // Only clicks are routed, to OnClick; other notifications are ignored here.
    if (msg.sType == DUI_MSGTYPE_CLICK) {
        OnClick(msg);
    }
}

LRESULT WindowImplBase::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, BOOL& /*bHandled*/) {
    // Return and Escape key-downs answer through ResponseDefaultKeyEvent; bHandled is left as
    // given.
    if (uMsg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        return ResponseDefaultKeyEvent(wParam);
    }
    return FALSE;
}

std::unique_ptr<CControlUI> WindowImplBase::CreateControl(std::u16string_view /*className*/) {
    // No custom control classes by default.
    return nullptr;
}

std::u16string WindowImplBase::QueryControlText(std::u16string_view /*key*/, std::u16string_view /*className*/) {
    return {};
}
