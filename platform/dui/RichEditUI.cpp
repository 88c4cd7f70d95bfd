/*
 * Keeps a Qt text edit over the control's rectangle and treats the edit's document as a list of
 * segments: runs of text and inline pictures. ReadSegments turns the document into segments;
 * SetSegments and InsertObject build it back, with an id and a kind stored on each picture's
 * format. Content given before the edit exists waits in m_pending, and EnsureWidget applies it
 * once the host widget is there. SyncWidget copies tip text, read-only state, font, colour,
 * geometry and visibility to the edit after each setter and layout. The settingContent flag keeps
 * content set from code from sending "textchanged" or being checked against the length limit.
 */
#include "platform/dui/RichEditUI.h"

#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/RenderEngine.h"
#include "platform/dui/TextInputBridge.h"
#include "platform/win/QtText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTimer>
#include <QUrl>

namespace {

// U+FFFC, the object replacement character: GetText puts one in for each picture, so a picture
// counts as one character of length.
constexpr char16_t kObjectChar = 0xFFFC;
// Custom format properties that carry a picture's objectId and objectKind through the document, so
// ReadSegments can hand them back.
constexpr int kObjectIdProperty = QTextFormat::UserProperty + 1;
constexpr int kObjectKindProperty = QTextFormat::UserProperty + 2;

// A text edit whose clipboard pastes pass the control's filter first (drops do not).
class PasteFilteredTextEdit final : public QTextEdit {
public:
    using QTextEdit::QTextEdit;
    std::function<bool()> filter;

protected:
    // Also accepting pictures and file lists lets paste and drop be offered for them, so the
    // filter below gets a chance to take them.
    bool canInsertFromMimeData(const QMimeData* source) const override {
        return source->hasImage() || source->hasUrls() || QTextEdit::canInsertFromMimeData(source);
    }
    void insertFromMimeData(const QMimeData* source) override {
        // The filter runs only when the data is the clipboard's own, which keeps drag and drop out
        // of it. When the filter returns true the paste is handled and nothing is inserted here.
        if (filter && source == QGuiApplication::clipboard()->mimeData() && filter()) {
            return;
        }
        if (!source->hasText()) {
            // Pictures and file lists that no filter took are no text.
            return;
        }
        QTextEdit::insertFromMimeData(source);
    }
};

// Adjacent text runs merge into one segment, and each new block adds a "\n". For example, "ab", a
// picture, then "c" and a second line "d" gives three segments: "ab", the picture, and "c\nd".
std::vector<RichEditSegment> ReadSegments(const QTextDocument* document) {
    std::vector<RichEditSegment> out;
    auto addText = [&out](const QString& text) {
        if (text.isEmpty()) {
            return;
        }
        if (!out.empty() && !out.back().isImage) {
            out.back().text += FromQString(text);
        } else {
            RichEditSegment segment;
            segment.text = FromQString(text);
            out.push_back(std::move(segment));
        }
    };
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block != document->begin()) {
            addText(QStringLiteral("\n"));
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) {
                continue;
            }
            const QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat()) {
                const QTextImageFormat image = format.toImageFormat();
                // One fragment may hold several object characters of the same picture.
                for (int i = 0; i < fragment.length(); ++i) {
                    RichEditSegment segment;
                    segment.isImage = true;
                    segment.imagePath = FromQString(image.name());
                    segment.width = static_cast<int>(image.width());
                    segment.height = static_cast<int>(image.height());
                    if (image.hasProperty(kObjectIdProperty)) {
                        segment.objectId = image.intProperty(kObjectIdProperty);
                        segment.objectKind = image.intProperty(kObjectKindProperty);
                    }
                    out.push_back(std::move(segment));
                }
            } else {
                QString text = fragment.text();
                // Soft line breaks (U+2028) read back as "\n", the same as a break between blocks.
                text.replace(QChar::LineSeparator, QChar(u'\n'));
                addText(text);
            }
        }
    }
    return out;
}

} // namespace

struct CRichEditUI::Impl {
    QPointer<QTextEdit> edit;
    QPointer<TextInputBridge> bridge; // owned by the edit, which may go first
    // True while code fills or undoes the document, so textChanged neither notifies nor checks the
    // length limit.
    bool settingContent = false;
};

CRichEditUI::CRichEditUI() : m_impl(std::make_unique<Impl>()) {
    m_cursor = UICursor::IBeam;
}

CRichEditUI::~CRichEditUI() {
    // The bridge may already be gone with its edit, which is why it is a QPointer.
    if (m_impl->bridge) {
        m_impl->bridge->Release();
    }
    if (QTextEdit* edit = m_impl->edit.data()) {
        // The filter lambda holds this control, so it is cleared before the edit outlives it.
        // deleteLater leaves the deletion to Qt's event loop, and the edit is hidden until then.
        static_cast<PasteFilteredTextEdit*>(edit)->filter = nullptr;
        QObject::disconnect(edit, nullptr, nullptr, nullptr);
        QObject::disconnect(edit->document(), nullptr, nullptr, nullptr);
        edit->hide();
        edit->deleteLater();
    }
}

void CRichEditUI::EnsureWidget() {
    // Builds the edit only once, and only when the manager has a host widget to parent it to.
    // Until then content collects in m_pending.
    if (m_impl->edit || !m_manager || !m_manager->GetHostWidget()) {
        return;
    }
    auto* edit = new PasteFilteredTextEdit(m_manager->GetHostWidget());
    edit->filter = [this] { return pasteFilter && pasteFilter(); };
    edit->setFrameShape(QFrame::NoFrame);
    // Pasted HTML arrives as plain text, and the transparent sheet lets the control's own
    // background show through.
    edit->setAcceptRichText(false);
    edit->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none; }"));
    m_impl->edit = edit;
    auto* bridge = new TextInputBridge(this, edit);
    m_impl->bridge = bridge;
    // With wantreturn set, Enter types a line break. Otherwise the manager gets a "return"
    // notification and no line break is added.
    bridge->onReturn = [this] {
        if (m_wantReturn) {
            if (m_impl->edit) {
                m_impl->edit->textCursor().insertText(QStringLiteral("\n"));
            }
            return;
        }
        if (m_manager) {
            m_manager->SendNotify(this, DUI_MSGTYPE_RETURN);
        }
    };
    bridge->onFocusIn = [this] {
        if (m_autoSelAll && m_impl->edit) {
            // Deferred by a zero timer so the selection is made after the focus change has
            // finished. The guarded pointer skips it if the edit is deleted first.
            QTimer::singleShot(0, m_impl->edit.data(), [edit = m_impl->edit] {
                if (edit) {
                    edit->selectAll();
                }
            });
        }
    };
    // The bridge is the connection's context, so the slot stops firing once the bridge is
    // destroyed.
    QObject::connect(edit, &QTextEdit::textChanged, bridge, [bridge, impl = m_impl.get()] {
        auto* self = static_cast<CRichEditUI*>(bridge->GetControl());
        if (!self || impl->settingContent) {
            return;
        }
        // The length is GetTextLength, where each picture and each line break counts as one. A
        // maxChar of 0 means no limit.
        if (self->m_maxChar > 0 && self->GetTextLength() > static_cast<int>(self->m_maxChar)) {
            // Past the limit: the last change is undone, as the first platform's edit refused it.
            impl->settingContent = true;
            impl->edit->undo();
            impl->settingContent = false;
            return;
        }
        if (self->m_manager) {
            self->m_manager->SendNotify(self, DUI_MSGTYPE_TEXTCHANGED);
        }
    });
    if (!m_pending.empty()) {
        // The pending list is moved out and then cleared, since a moved-from vector is not
        // guaranteed to be empty.
        const std::vector<RichEditSegment> pending = std::move(m_pending);
        m_pending.clear();
        SetSegments(pending);
    }
    SyncWidget();
}

void CRichEditUI::SyncWidget() {
    QTextEdit* edit = m_impl->edit.data();
    if (!edit) {
        return;
    }
    edit->setPlaceholderText(ToQString(m_tipValue));
    edit->setReadOnly(m_readOnly);
    if (m_manager) {
        edit->setFont(m_manager->GetFont(m_font));
        edit->document()->setDefaultFont(m_manager->GetFont(m_font));
    }
    // A colour of 0 leaves the edit's palette text colour as it is.
    if (m_textColor != 0) {
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Text, QColor::fromRgba(m_textColor));
        edit->setPalette(palette);
    }
    edit->setEnabled(IsEnabled());
    // The edit sits inside the border and the scaled text padding. A negative width or height is
    // cut to 0, and an empty rectangle hides the edit.
    const RECT rc = RectDeflate(RectInflate(m_rcItem, -GetBorderSize(), -GetBorderSize()), Scale(m_rcTextPadding));
    edit->setGeometry(rc.left, rc.top, std::max<LONG>(0, rc.right - rc.left), std::max<LONG>(0, rc.bottom - rc.top));
    edit->setVisible(IsVisible() && !RectIsEmpty(rc));
}

std::u16string CRichEditUI::GetText() const {
    std::u16string out;
    for (const RichEditSegment& segment : GetSegments()) {
        if (segment.isImage) {
            out += kObjectChar;
        } else {
            out += segment.text;
        }
    }
    return out;
}

void CRichEditUI::SetText(std::u16string_view text) {
    RichEditSegment segment;
    segment.text = text;
    // Empty text gives no segments at all, so the document is simply cleared.
    SetSegments(text.empty() ? std::vector<RichEditSegment>{} : std::vector<RichEditSegment>{segment});
}

std::vector<RichEditSegment> CRichEditUI::GetSegments() const {
    if (const QTextEdit* edit = m_impl->edit.data()) {
        return ReadSegments(edit->document());
    }
    // Before the edit exists, this returns the queued content as it was given.
    return m_pending;
}

void CRichEditUI::SetSegments(const std::vector<RichEditSegment>& segments) {
    QTextEdit* edit = m_impl->edit.data();
    if (!edit) {
        m_pending = segments;
        return;
    }
    m_impl->settingContent = true;
    edit->clear();
    // Resetting the format keeps a picture format from carrying over into the first text inserted.
    edit->setCurrentCharFormat(QTextCharFormat());
    // Each segment is added at the caret in order, and settingContent holds for the whole rebuild.
    // Content set this way is not checked against maxChar.
    for (const RichEditSegment& segment : segments) {
        if (segment.isImage) {
            InsertObject(segment.imagePath, segment.objectId, segment.objectKind, segment.width, segment.height);
        } else {
            edit->textCursor().insertText(ToQString(segment.text));
        }
    }
    m_impl->settingContent = false;
}

void CRichEditUI::InsertText(std::u16string_view text) {
    if (QTextEdit* edit = m_impl->edit.data()) {
        edit->textCursor().insertText(ToQString(text));
        return;
    }
    RichEditSegment segment;
    segment.text = text;
    m_pending.push_back(std::move(segment));
}

bool CRichEditUI::InsertImage(std::u16string_view path, int width, int height) {
    return InsertObject(path, -1, 0, width, height);
}

bool CRichEditUI::InsertObject(std::u16string_view path, int objectId, int objectKind, int width, int height,
                               std::u16string_view standIn) {
    const TImageInfo* image = CPaintManagerUI::GetImage(path);
    if (!image && !standIn.empty()) {
        image = CPaintManagerUI::GetImage(standIn);
    }
    if (!image) {
        return false;
    }
    QTextEdit* edit = m_impl->edit.data();
    if (!edit) {
        RichEditSegment segment;
        segment.isImage = true;
        segment.imagePath = path;
        segment.width = width;
        segment.height = height;
        segment.objectId = objectId;
        segment.objectKind = objectKind;
        m_pending.push_back(std::move(segment));
        return true;
    }
    const QString name = ToQString(path);
    edit->document()->addResource(QTextDocument::ImageResource, QUrl(name), image->Frame());
    QTextImageFormat format;
    format.setName(name);
    // The size is scaled for the DPI only when both sides are positive. Otherwise the picture
    // keeps its own size.
    if (width > 0 && height > 0) {
        format.setWidth(Scale(width));
        format.setHeight(Scale(height));
    }
    // A plain picture (id -1, kind 0) gets no properties, so ReadSegments leaves those fields at
    // their defaults.
    if (objectKind != 0 || objectId != -1) {
        format.setProperty(kObjectIdProperty, objectId);
        format.setProperty(kObjectKindProperty, objectKind);
    }
    edit->textCursor().insertImage(format);
    // Text typed or pasted next to the picture is text, not more of the picture.
    edit->setCurrentCharFormat(QTextCharFormat());
    return true;
}

int CRichEditUI::GetImageCount() const {
    int count = 0;
    for (const RichEditSegment& segment : GetSegments()) {
        count += segment.isImage ? 1 : 0;
    }
    return count;
}

int CRichEditUI::GetTextLength() const {
    return static_cast<int>(GetText().size());
}

void CRichEditUI::Clear() {
    SetSegments({});
}

void CRichEditUI::SetSel(int start, int end) {
    QTextEdit* edit = m_impl->edit.data();
    if (!edit) {
        return;
    }
    QTextCursor cursor = edit->textCursor();
    // characterCount includes the document's closing paragraph separator, so the last caret
    // position is one less. With "abc", characterCount is 4, so last is 3, and SetSel(1, -1)
    // selects "bc".
    const int last = edit->document()->characterCount() - 1;
    if (end < 0 || end > last) {
        end = last;
    }
    // Start is clamped to the range from 0 to end, so a start past end makes the selection empty
    // at end.
    cursor.setPosition(std::clamp(start, 0, end));
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
}

void CRichEditUI::SetSelAll() {
    if (QTextEdit* edit = m_impl->edit.data()) {
        edit->selectAll();
    }
}

void CRichEditUI::ReplaceSel(std::u16string_view text, bool canUndo) {
    QTextEdit* edit = m_impl->edit.data();
    if (!edit || canUndo) {
        InsertText(text);
        return;
    }
    QTextDocument* document = edit->document();
    // In Qt, turning undo off clears the document's undo stack, so neither this insertion nor
    // anything before it can be undone. The previous setting is then restored.
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    InsertText(text);
    document->setUndoRedoEnabled(undo);
}

void CRichEditUI::SetTipValue(std::u16string_view tip) {
    m_tipValue = tip;
    SyncWidget();
}

void CRichEditUI::SetReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    SyncWidget();
}

void CRichEditUI::SetFont(int font) {
    m_font = font;
    SyncWidget();
}

void CRichEditUI::SetTextColor(ARGB color) {
    m_textColor = color;
    SyncWidget();
}

void CRichEditUI::DoInit() {
    EnsureWidget();
}

void CRichEditUI::LayoutChildren() {
    EnsureWidget();
    SyncWidget();
}

void CRichEditUI::SetVisible(bool visible) {
    CContainerUI::SetVisible(visible);
    SyncWidget();
}

void CRichEditUI::SetInternVisible(bool visible) {
    CContainerUI::SetInternVisible(visible);
    SyncWidget();
}

void CRichEditUI::EnableChanged() {
    CContainerUI::EnableChanged();
    SyncWidget();
}

void CRichEditUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_SETFOCUS) {
        CContainerUI::DoEvent(event);
        EnsureWidget();
        // The control's focus is handed to the Qt edit so that keys reach it.
        if (QTextEdit* edit = m_impl->edit.data(); edit && !edit->hasFocus()) {
            edit->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    if (event.Type == UIEVENT_KILLFOCUS) {
        CContainerUI::DoEvent(event);
        // On losing focus, Qt focus goes back to the host widget, so the edit stops taking keys.
        if (QTextEdit* edit = m_impl->edit.data();
            edit && edit->hasFocus() && m_manager && m_manager->GetHostWidget()) {
            m_manager->GetHostWidget()->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    CContainerUI::DoEvent(event);
}

void CRichEditUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
    if (name == u"tipvalue") {
        SetTipValue(value);
    } else if (name == u"readonly") {
        SetReadOnly(ParseBoolAttr(value));
    } else if (name == u"wantreturn") {
        SetWantReturn(ParseBoolAttr(value));
    } else if (name == u"font") {
        SetFont(ParseIntAttr(value, -1));
    } else if (name == u"textcolor") {
        SetTextColor(ParseColorAttr(value));
    } else if (name == u"textpadding") {
        m_rcTextPadding = ParseRectAttr(value);
        SyncWidget();
    } else if (name == u"maxchar") {
        // A negative value becomes 0, which means no limit.
        SetMaxChar(static_cast<UINT>(std::max(0, ParseIntAttr(value))));
    } else if (name == u"autoselall") {
        m_autoSelAll = ParseBoolAttr(value);
    } else if (name == u"text") {
        SetText(value);
    } else if (name == u"multiline" || name == u"rich" || name == u"vscrollbar" || name == u"autovscroll") {
        // The text edit always wraps and scrolls itself.
    } else {
        CContainerUI::SetAttribute(name, value);
    }
}
