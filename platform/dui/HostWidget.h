#pragma once

#include "platform/win/WinTypes.h"

#include <QWidget>

class CPaintManagerUI;

// The one widget a window of the toolkit is drawn into. It paints the control tree and turns Qt's
// input into the window messages the system's code expects (WM_LBUTTONDOWN, WM_KEYDOWN, ...),
// which reach the controls through the window procedure and the paint manager.
class HostWidget final : public QWidget {
public:
    explicit HostWidget(CPaintManagerUI* manager, QWidget* parent = nullptr);
    // The manager is going away; the widget paints nothing from now on.
    void DetachManager() { m_manager = nullptr; }
    CPaintManagerUI* GetManager() const { return m_manager; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void SendMouse(UINT message, QMouseEvent* event);
    void Send(UINT message, WPARAM wParam, LPARAM lParam);
    HWND Window() const;

    CPaintManagerUI* m_manager;
    bool m_wasActive = false;
};

// Windows virtual-key code of a Qt key (0 for keys without one).
unsigned VirtualKeyFromQtKey(int key);
// Whether Windows would make a press of vk a system key (WM_SYSKEYDOWN): Alt itself or a key with
// Alt held (not with Ctrl too), or F10. Edits and key recorders do not take those as typing.
bool IsSystemKey(unsigned vk, Qt::KeyboardModifiers modifiers);
// MK_ bits of the buttons and modifiers of a Qt event.
UINT MouseKeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
