/*
 * Shows an edit control as a Qt line edit placed over the control's rectangle inside the manager's
 * host widget. EnsureWidget creates that widget lazily, once a host exists, and SyncWidget copies
 * every setting to it after each setter and each move or visibility change. Until the widget
 * exists the text lives in m_text and the label paints it; afterwards GetText reads the widget.
 * Edits made by the user return through the textEdited connection, which updates m_text and sends
 * "textchanged", while the bridge reports Return and focus-in.
 */
#include "platform/dui/EditUI.h"

#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/TextInputBridge.h"
#include "platform/win/QtText.h"

#include <QFont>
#include <QIntValidator>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QTimer>

// The QPointers become null once Qt deletes their objects, so each use checks them first.
struct CEditUI::Impl {
    QPointer<QLineEdit> edit;
    QPointer<TextInputBridge> bridge; // owned by the edit, which may go first
};

CEditUI::CEditUI() : m_impl(std::make_unique<Impl>()) {
    m_cursor = UICursor::IBeam;
}

CEditUI::~CEditUI() {
    // Released only while the bridge still exists, since the edit may already have deleted it.
    if (m_impl->bridge) {
        m_impl->bridge->Release();
    }
    if (QLineEdit* edit = m_impl->edit.data()) {
        // The edit may be the caller (a handler of its own key), so it goes on the next turn.
        QObject::disconnect(edit, nullptr, nullptr, nullptr);
        // Hidden at once, because deleteLater runs only when control returns to the event loop.
        edit->hide();
        edit->deleteLater();
    }
}

void CEditUI::EnsureWidget() {
    // Returns without doing anything before the window has a host widget, so the label keeps
    // painting the text until a later DoInit, SetPos or focus event.
    if (m_impl->edit || !m_manager || !m_manager->GetHostWidget()) {
        return;
    }
    auto* edit = new QLineEdit(m_manager->GetHostWidget());
    edit->setFrame(false);
    edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Transparent, so the control's own background and border drawing stays visible under the
    // text.
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    m_impl->edit = edit;
    auto* bridge = new TextInputBridge(this, edit);
    m_impl->bridge = bridge;
    bridge->onReturn = [this] {
        if (m_manager) {
            m_manager->SendNotify(this, DUI_MSGTYPE_RETURN);
        }
    };
    bridge->onFocusIn = [this] {
        if (m_selAllOnFocus && m_impl->edit) {
            // After the click that gave the focus has placed the caret.
            QTimer::singleShot(0, m_impl->edit.data(), [edit = m_impl->edit] {
                if (edit) {
                    edit->selectAll();
                }
            });
        }
    };
    // Qt emits textEdited only for changes the user makes, not for setText, so SetText never sends
    // "textchanged". The bridge is the connection's context, so the connection ends when the
    // bridge is destroyed.
    QObject::connect(edit, &QLineEdit::textEdited, bridge, [bridge](const QString& text) {
        auto* self = static_cast<CEditUI*>(bridge->GetControl());
        if (!self) {
            return;
        }
        self->m_text = FromQString(text);
        if (self->m_manager) {
            self->m_manager->SendNotify(self, DUI_MSGTYPE_TEXTCHANGED);
        }
    });
    SyncWidget();
}

void CEditUI::SyncWidget() {
    QLineEdit* edit = m_impl->edit.data();
    if (!edit) {
        return;
    }
    const QString text = ToQString(m_text);
    // Setting identical text would still reset the caret and selection, so it is set only when the
    // text differs.
    if (edit->text() != text) {
        edit->setText(text);
    }
    edit->setPlaceholderText(ToQString(m_tipValue));
    // A limit of 0 means no limit and maps to 32767, Qt's default maximum length.
    edit->setMaxLength(m_maxChar > 0 ? static_cast<int>(m_maxChar) : 32767);
    edit->setReadOnly(m_readOnly);
    edit->setEchoMode(m_password ? QLineEdit::Password : QLineEdit::Normal);
    if (m_numberOnly) {
        // Digits only; an empty field is also accepted.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    } else {
        edit->setValidator(nullptr);
    }
    if (m_manager) {
        edit->setFont(m_manager->GetFont(m_font));
    }
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, QColor::fromRgba(CurrentTextColor()));
    palette.setColor(QPalette::PlaceholderText, QColor::fromRgba(m_tipValueColor));
    edit->setPalette(palette);
    edit->setEnabled(IsEnabled());
    const RECT padding = GetTextPadding();
    const int border = GetBorderSize();
    // The edit sits inside the border and the text padding, so the control's own border stays
    // visible around it.
    const RECT rc = RectDeflate(RectInflate(m_rcItem, -border, -border), padding);
    // Widths and heights that would be negative are clamped to zero before reaching Qt.
    edit->setGeometry(rc.left, rc.top, std::max<LONG>(0, rc.right - rc.left), std::max<LONG>(0, rc.bottom - rc.top));
    edit->setVisible(IsVisible() && !RectIsEmpty(rc));
}

std::u16string CEditUI::GetText() const {
    if (const QLineEdit* edit = m_impl->edit.data()) {
        return FromQString(edit->text());
    }
    return m_text;
}

void CEditUI::SetText(std::u16string_view text) {
    m_text = text;
    // The limit counts UTF-16 units: with a limit of 5, "abcdefg" is stored as "abcde".
    if (m_maxChar > 0 && m_text.size() > m_maxChar) {
        m_text.resize(m_maxChar);
    }
    if (QLineEdit* edit = m_impl->edit.data()) {
        edit->setText(ToQString(m_text));
    }
    Invalidate();
}

void CEditUI::SetTipValue(std::u16string_view tip) {
    m_tipValue = tip;
    SyncWidget();
    Invalidate();
}

void CEditUI::SetTipValueColor(ARGB color) {
    m_tipValueColor = color;
    SyncWidget();
}

void CEditUI::SetMaxChar(UINT maxChar) {
    m_maxChar = maxChar;
    SyncWidget();
}

void CEditUI::SetReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    SyncWidget();
}

void CEditUI::SetPasswordMode(bool password) {
    m_password = password;
    SyncWidget();
}

void CEditUI::SetNumberOnly(bool numberOnly) {
    m_numberOnly = numberOnly;
    SyncWidget();
}

void CEditUI::SetSel(int start, int end) {
    if (QLineEdit* edit = m_impl->edit.data()) {
        const int length = static_cast<int>(edit->text().size());
        // A negative end or one past the text means the end of the text: with 10 characters,
        // SetSel(3, -1) selects 3 to 10. The start is then clamped to between 0 and end.
        if (end < 0 || end > length) {
            end = length;
        }
        start = std::clamp(start, 0, end);
        edit->setSelection(start, end - start);
    }
}

void CEditUI::SetSelAll() {
    if (QLineEdit* edit = m_impl->edit.data()) {
        edit->selectAll();
    }
}

void CEditUI::SetReplaceSel(std::u16string_view text) {
    // With a widget, the text replaces the selection or is inserted at the caret, and m_text is
    // read back from the widget; without one, the text is appended to m_text.
    if (QLineEdit* edit = m_impl->edit.data()) {
        edit->insert(ToQString(text));
        m_text = FromQString(edit->text());
    } else {
        m_text += text;
    }
    if (m_manager) {
        m_manager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
    }
}

void CEditUI::DoInit() {
    EnsureWidget();
}

void CEditUI::SetPos(RECT rc, bool needInvalidate) {
    // The base class runs first, so m_rcItem already holds the new rectangle when the geometry is
    // synced.
    CLabelUI::SetPos(rc, needInvalidate);
    EnsureWidget();
    SyncWidget();
}

void CEditUI::SetVisible(bool visible) {
    CLabelUI::SetVisible(visible);
    SyncWidget();
}

void CEditUI::SetInternVisible(bool visible) {
    CLabelUI::SetInternVisible(visible);
    SyncWidget();
}

void CEditUI::EnableChanged() {
    SyncWidget();
}

void CEditUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_SETFOCUS) {
        CLabelUI::DoEvent(event);
        EnsureWidget();
        // Focus on the control moves Qt keyboard focus into the line edit, so typing goes there.
        if (QLineEdit* edit = m_impl->edit.data(); edit && !edit->hasFocus()) {
            edit->setFocus(Qt::OtherFocusReason);
            if (m_selAllOnFocus) {
                edit->selectAll();
            }
        }
        return;
    }
    if (event.Type == UIEVENT_KILLFOCUS) {
        CLabelUI::DoEvent(event);
        // Focus is handed back to the host widget only if the edit holds it, so keys go to the
        // window again.
        if (QLineEdit* edit = m_impl->edit.data();
            edit && edit->hasFocus() && m_manager && m_manager->GetHostWidget()) {
            m_manager->GetHostWidget()->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    CLabelUI::DoEvent(event);
}

void CEditUI::PaintText(HDC hDC) {
    // The line edit draws the text; without one (no window yet) the label draws it.
    if (!m_impl->edit) {
        CLabelUI::PaintText(hDC);
    }
}

void CEditUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
    if (name == u"tipvalue") {
        SetTipValue(value);
    } else if (name == u"tipvaluecolor") {
        SetTipValueColor(ParseColorAttr(value));
    } else if (name == u"maxchar") {
        // A negative maxchar becomes 0, which means no limit.
        SetMaxChar(static_cast<UINT>(std::max(0, ParseIntAttr(value))));
    } else if (name == u"readonly") {
        SetReadOnly(ParseBoolAttr(value));
    } else if (name == u"password") {
        SetPasswordMode(ParseBoolAttr(value));
    } else if (name == u"numberonly") {
        SetNumberOnly(ParseBoolAttr(value));
    } else if (name == u"autoselall" || name == u"selallonfocus") {
        SetSelAllOnFocus(ParseBoolAttr(value));
    } else {
        CLabelUI::SetAttribute(name, value);
    }
}
