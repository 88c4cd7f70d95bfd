#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class CControlUI;

// Joins a Qt text widget (line or rich edit) to its control: the widget takes the keys, but the
// window's input filters see them first, as they saw the keys of the first platform's native
// edits; focus moves into the paint manager's focus; Enter becomes "return" where asked.
class TextInputBridge final : public QObject {
public:
    TextInputBridge(CControlUI* control, QWidget* widget);
    // The control is going away: the widget (deleted later by Qt) calls nothing any more.
    void Release();
    CControlUI* GetControl() const { return m_control; }

    // Enter (without Shift) ends in this call instead of the widget.
    std::function<void()> onReturn;
    std::function<void()> onFocusIn;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CControlUI* m_control;
    QPointer<QWidget> m_widget;
};
