/*
 * Routes a Qt edit widget's key presses through the paint manager's pre-message filters before the
 * widget sees them, and turns widget focus into the manager's focus. The bridge is the widget's
 * QObject child and stays its event filter until Release detaches it.
 */
#include "platform/dui/TextInputBridge.h"

#include "platform/dui/ControlUI.h"
#include "platform/dui/HostWidget.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/win/VirtualKeys.h"

#include <QKeyEvent>

TextInputBridge::TextInputBridge(CControlUI* control, QWidget* widget)
    : QObject(widget), m_control(control), m_widget(widget) {
    // From here on, every event of the widget passes through eventFilter first.
    widget->installEventFilter(this);
}

void TextInputBridge::Release() {
    m_control = nullptr;
    onReturn = nullptr;
    onFocusIn = nullptr;
    if (m_widget) {
        m_widget->removeEventFilter(this);
    }
}

bool TextInputBridge::eventFilter(QObject* watched, QEvent* event) {
    if (!m_control || watched != m_widget) {
        return QObject::eventFilter(watched, event);
    }
    CPaintManagerUI* manager = m_control->GetManager();
    if (event->type() == QEvent::KeyPress && manager) {
        auto* key = static_cast<QKeyEvent*>(event);
        const unsigned vk = VirtualKeyFromQtKey(key->key());
        if (vk != 0) {
            // Watches for the bridge being deleted while the manager's filters run.
            QPointer<QObject> self(this);
            LRESULT lRes = 0;
            // A key pressed with Alt (and not Ctrl) is a system key, as on the window itself.
            const Qt::KeyboardModifiers modifiers = key->modifiers();
            const bool system = (modifiers & Qt::AltModifier) && !(modifiers & Qt::ControlModifier);
            // A key that a filter handles is eaten.
            if (manager->PreMessageHandler(system ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, 0, lRes)) {
                return true;
            }
            // A filter may have destroyed or released the bridge; its members are not touched
            // then.
            if (!self || !m_control) {
                return true;
            }
            if (vk == VK_RETURN && !(key->modifiers() & Qt::ShiftModifier) && onReturn) {
                onReturn();
                return true;
            }
        }
    } else if (event->type() == QEvent::FocusIn && manager) {
        if (manager->GetFocus() != m_control) {
            manager->SetFocus(m_control);
        }
        // SetFocus may release the bridge, so m_control is checked again.
        if (m_control && onFocusIn) {
            onFocusIn();
        }
    }
    return QObject::eventFilter(watched, event);
}
