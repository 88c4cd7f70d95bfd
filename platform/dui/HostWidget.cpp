/*
 * Bridges Qt events to the toolkit's window messages. Each handler turns its event into a message
 * with Windows-style WPARAM and LPARAM and hands it to the paint manager's DispatchInput through
 * Send, which drops everything once DetachManager has cleared the manager. Painting and resizing
 * go the other way: the manager draws the dirty rectangle, and WM_SIZE goes through the window
 * procedure when a live window exists, else straight to the manager's MessageHandler.
 */
#include "platform/dui/HostWidget.h"

#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/UIDefs.h"
#include "platform/win/VirtualKeys.h"
#include "platform/win/Window.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>
#include <QWindow>

namespace {

// Keeps the low 16 bits of each coordinate, so x = -5 travels as 0xFFFB and reads back as -5 when
// taken as a signed 16-bit word.
LPARAM PointParam(int x, int y) {
    return MAKELPARAM(static_cast<unsigned>(x) & 0xFFFF, static_cast<unsigned>(y) & 0xFFFF);
}

} // namespace

// Letters, digits and function keys map by their offset from Key_A, Key_0 or Key_F1: Key_C gives
// 'C' and Key_F5 gives VK_F1 + 4.
unsigned VirtualKeyFromQtKey(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        return static_cast<unsigned>('A' + (key - Qt::Key_A));
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        return static_cast<unsigned>('0' + (key - Qt::Key_0));
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
        return VK_F1 + static_cast<unsigned>(key - Qt::Key_F1);
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    default:
        return 0;
    }
}

UINT MouseKeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    UINT state = 0;
    if (buttons & Qt::LeftButton) {
        state |= MK_LBUTTON;
    }
    if (buttons & Qt::RightButton) {
        state |= MK_RBUTTON;
    }
    if (buttons & Qt::MiddleButton) {
        state |= MK_MBUTTON;
    }
    if (modifiers & Qt::ShiftModifier) {
        state |= MK_SHIFT;
    }
    if (modifiers & Qt::ControlModifier) {
        state |= MK_CONTROL;
    }
    if (modifiers & Qt::AltModifier) {
        state |= MK_ALT;
    }
    return state;
}

// Mouse tracking delivers moves with no button held, so hover reaches the controls; StrongFocus
// lets the widget take keys; the opaque attribute tells Qt the widget covers its whole area, which
// paintEvent does by filling white first.
HostWidget::HostWidget(CPaintManagerUI* manager, QWidget* parent) : QWidget(parent), m_manager(manager) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

HWND HostWidget::Window() const {
    return m_manager ? m_manager->GetPaintWindow() : nullptr;
}

void HostWidget::Send(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_manager) {
        m_manager->DispatchInput(message, wParam, lParam);
    }
}

void HostWidget::SendMouse(UINT message, QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    Send(message, MouseKeyState(event->buttons(), event->modifiers()), PointParam(pos.x(), pos.y()));
}

void HostWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect area = event->rect();
    painter.fillRect(area, Qt::white);
    if (!m_manager) {
        return;
    }
    // QRect's right and bottom are inclusive and RECT's are exclusive: an area 100 pixels wide
    // starting at 0 has right() 99 and becomes right 100.
    m_manager->Paint(&painter, RECT{area.left(), area.top(), area.right() + 1, area.bottom() + 1});
}

void HostWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!m_manager) {
        return;
    }
    const LPARAM size = MAKELPARAM(static_cast<unsigned>(width()), static_cast<unsigned>(height()));
    if (const HWND hwnd = Window(); hwnd && ::IsWindow(hwnd)) {
        ::SendMessage(hwnd, WM_SIZE, 0, size);
    } else {
        LRESULT lRes = 0;
        m_manager->MessageHandler(WM_SIZE, 0, size, lRes);
    }
}

void HostWidget::mousePressEvent(QMouseEvent* event) {
    if (!m_manager) {
        return;
    }
    // A left press first asks the window's hit test at the screen point. A caption hit starts a
    // system move and a border or corner a system resize, and neither reaches the controls. Corner
    // codes set two edges, so HTTOPLEFT gives left and top. Without a live window the press goes
    // straight to the controls.
    if (event->button() == Qt::LeftButton) {
        const HWND hwnd = Window();
        if (hwnd && ::IsWindow(hwnd)) {
            const QPoint global = event->globalPosition().toPoint();
            const LRESULT hit = ::SendMessage(hwnd, WM_NCHITTEST, 0, PointParam(global.x(), global.y()));
            QWindow* window = windowHandle();
            if (hit == HTCAPTION && window) {
                window->startSystemMove();
                return;
            }
            Qt::Edges edges;
            if (hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT) {
                edges |= Qt::LeftEdge;
            }
            if (hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT) {
                edges |= Qt::RightEdge;
            }
            if (hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT) {
                edges |= Qt::TopEdge;
            }
            if (hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT) {
                edges |= Qt::BottomEdge;
            }
            if (edges && window) {
                window->startSystemResize(edges);
                return;
            }
        }
        SendMouse(WM_LBUTTONDOWN, event);
    } else if (event->button() == Qt::RightButton) {
        SendMouse(WM_RBUTTONDOWN, event);
    } else if (event->button() == Qt::MiddleButton) {
        SendMouse(WM_MBUTTONDOWN, event);
    }
}

void HostWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_manager) {
        return;
    }
    if (event->button() == Qt::LeftButton) {
        SendMouse(WM_LBUTTONUP, event);
    } else if (event->button() == Qt::RightButton) {
        // WM_RBUTTONUP may run handlers that destroy this widget or detach the manager; the
        // QPointer and the manager check keep WM_CONTEXTMENU, which carries screen coordinates,
        // from using a dead object.
        QPointer<HostWidget> self(this);
        SendMouse(WM_RBUTTONUP, event);
        // As on the first platform, the context menu request follows the right button's release.
        if (self && m_manager) {
            const QPoint global = event->globalPosition().toPoint();
            Send(WM_CONTEXTMENU, 0, PointParam(global.x(), global.y()));
        }
    } else if (event->button() == Qt::MiddleButton) {
        SendMouse(WM_MBUTTONUP, event);
    }
}

void HostWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!m_manager) {
        return;
    }
    if (event->button() == Qt::LeftButton) {
        SendMouse(WM_LBUTTONDBLCLK, event);
    } else if (event->button() == Qt::RightButton) {
        // A right double click is passed on as a second right press, so it acts as another click.
        SendMouse(WM_RBUTTONDOWN, event);
    }
}

void HostWidget::mouseMoveEvent(QMouseEvent* event) {
    SendMouse(WM_MOUSEMOVE, event);
}

void HostWidget::wheelEvent(QWheelEvent* event) {
    // Only the vertical wheel is sent. The signed delta fills the high word of WPARAM with the MK_
    // flags below it: one notch up (120) with Ctrl gives 120 << 16 | MK_CONTROL. The point is in
    // screen coordinates.
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        return;
    }
    const QPoint global = event->globalPosition().toPoint();
    const WPARAM wParam = (static_cast<WPARAM>(static_cast<uint16_t>(static_cast<int16_t>(delta))) << 16) |
                          MouseKeyState(event->buttons(), event->modifiers());
    Send(WM_MOUSEWHEEL, wParam, PointParam(global.x(), global.y()));
}

void HostWidget::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    Send(WM_MOUSELEAVE, 0, 0);
}

// F10 alone counts as a system key. Alt+F gives 'F' with Alt and no Ctrl, so true; Ctrl+Alt+E
// gives false.
bool IsSystemKey(unsigned vk, Qt::KeyboardModifiers modifiers) {
    // Ctrl with Alt is AltGr, which types.
    return vk == VK_F10 || ((vk == VK_MENU || (modifiers & Qt::AltModifier)) && !(modifiers & Qt::ControlModifier));
}

void HostWidget::keyPressEvent(QKeyEvent* event) {
    const unsigned vk = VirtualKeyFromQtKey(event->key());
    const bool system = IsSystemKey(vk, event->modifiers());
    // A key-down handler may destroy the widget, so WM_CHAR goes out only if the widget and its
    // manager remain. Keys without a virtual code, such as punctuation, send no key-down but still
    // send their character. System keys send no character, and only the first printable code unit
    // of the text is sent.
    QPointer<HostWidget> self(this);
    if (vk != 0) {
        Send(system ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, 0);
    }
    const QString text = event->text();
    if (self && m_manager && !system && !text.isEmpty() && text.at(0).isPrint()) {
        Send(WM_CHAR, text.at(0).unicode(), 0);
    }
}

void HostWidget::keyReleaseEvent(QKeyEvent* event) {
    const unsigned vk = VirtualKeyFromQtKey(event->key());
    if (vk != 0) {
        Send(IsSystemKey(vk, event->modifiers()) ? WM_SYSKEYUP : WM_KEYUP, vk, 0);
    }
}

void HostWidget::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
}

void HostWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A window that stops being the active one loses the keyboard focus, as the first platform
    // told it: popups hide on it.
    if (event->type() == QEvent::ActivationChange && isWindow()) {
        // Only top-level widgets track activation. m_wasActive lets WM_KILLFOCUS go out once per
        // loss of activation. Becoming active sends nothing and only sets the flag.
        const bool active = isActiveWindow();
        if (m_wasActive && !active) {
            m_wasActive = false;
            Send(WM_KILLFOCUS, 0, 0);
            return;
        }
        m_wasActive = active;
    }
}
