/*
 * A drop-down box that keeps its items as ordinary container children and shows them, on a click,
 * in a Qt list widget popup under the box. The selection is the index m_curSel, which AddAt,
 * RemoveAt and RemoveAll keep in step with inserts and removals, and SelectItem is the one place
 * that changes item states and sends "itemselect". The popup is made once, on the first
 * ShowDropDown, then refilled from the items each time it opens, and its click handler calls
 * SelectItem with the clicked row. DoPaint draws only the box: the selected text plus an image or
 * a drawn arrow.
 */
#include "platform/dui/ComboUI.h"

#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/RenderEngine.h"
#include "platform/dui/UIMarkup.h"
#include "platform/win/QtText.h"
#include "platform/win/VirtualKeys.h"

#include <QListWidget>
#include <QPointer>

#include <algorithm>

struct CComboUI::Impl {
    QPointer<QListWidget> popup;
};

CComboUI::CComboUI() : m_impl(std::make_unique<Impl>()) {
    m_borderSize = 1;
    m_borderColor = 0xFFC6CBD3;
}

CComboUI::~CComboUI() {
    // The click handler captures this, so it is disconnected before the combo goes away. The popup
    // is owned by the host widget, so it is hidden and handed to deleteLater rather than deleted
    // here.
    if (QListWidget* popup = m_impl->popup.data()) {
        QObject::disconnect(popup, nullptr, nullptr, nullptr);
        popup->hide();
        popup->deleteLater();
    }
}

int CComboUI::AddItem(std::u16string_view text, UINT_PTR tag, std::u16string_view toolTip, int height) {
    // The item is owned and indexed through Add, which for a combo goes through this class's AddAt
    // override.
    auto item = std::make_unique<CListLabelElementUI>();
    item->SetText(text);
    item->SetTag(tag);
    item->SetToolTip(toolTip);
    // A height of 0 or less leaves the item's own height, and ShowDropDown then uses the list's
    // item height.
    if (height > 0) {
        item->SetFixedHeight(height);
    }
    Add(std::move(item));
    // Add appends at the end, so the new item's index is the last one.
    return GetCount() - 1;
}

CControlUI* CComboUI::AddAt(std::unique_ptr<CControlUI> control, int index) {
    if (!control) {
        return nullptr;
    }
    // The index is clamped the same way the base class clamps it, so the reindexing and the
    // m_curSel shift below use the position the item really gets.
    index = std::clamp(index, 0, GetCount());
    if (auto* item = dynamic_cast<IListItemUI*>(control.get())) {
        item->SetOwner(this);
    }
    CControlUI* raw = CContainerUI::AddAt(std::move(control), index);
    // Every item from the insertion point onward has moved one place, so each one gets its new
    // index.
    for (int i = index; i < GetCount(); ++i) {
        if (auto* item = dynamic_cast<IListItemUI*>(GetItemAt(i))) {
            item->SetIndex(i);
        }
    }
    // The selection follows its item, for example selection 2 with an insert at 1 becomes 3. With
    // no selection (-1) nothing shifts, because -1 is below any clamped index.
    if (m_curSel >= index) {
        ++m_curSel;
    }
    return raw;
}

bool CComboUI::RemoveAt(int index) {
    // For an out-of-range index GetItemAt returns null, so no owner is cleared and the base call
    // below returns false.
    if (auto* item = dynamic_cast<IListItemUI*>(GetItemAt(index))) {
        item->SetOwner(nullptr);
    }
    if (!CContainerUI::RemoveAt(index)) {
        return false;
    }
    // Items after the removed one move down one place and are reindexed.
    for (int i = index; i < GetCount(); ++i) {
        if (auto* item = dynamic_cast<IListItemUI*>(GetItemAt(i))) {
            item->SetIndex(i);
        }
    }
    // Removing the selected item leaves no selection and sends no notification. Removing an
    // earlier item keeps the same item selected, for example selection 3 with item 1 removed
    // becomes 2.
    if (m_curSel == index) {
        m_curSel = -1;
    } else if (m_curSel > index) {
        --m_curSel;
    }
    Invalidate();
    return true;
}

void CComboUI::RemoveAll() {
    // The popup is hidden first, so it is not left showing rows for items that are being released.
    HideDropDown();
    for (int i = 0; i < GetCount(); ++i) {
        if (auto* item = dynamic_cast<IListItemUI*>(GetItemAt(i))) {
            item->SetOwner(nullptr);
        }
    }
    m_curSel = -1;
    CContainerUI::RemoveAll();
    Invalidate();
}

CListLabelElementUI* CComboUI::GetListItem(int index) const {
    return dynamic_cast<CListLabelElementUI*>(GetItemAt(index));
}

bool CComboUI::SelectItem(int index, bool /*takeFocus*/, bool sendNotify) {
    // Selecting the current index again sends nothing and counts as success.
    if (index == m_curSel) {
        return true;
    }
    const int old = m_curSel;
    // The old item is cleared before the new index is checked, so an invalid index leaves no
    // selection at all and returns false.
    if (auto* previous = dynamic_cast<IListItemUI*>(GetItemAt(old))) {
        previous->Select(false, false);
    }
    m_curSel = -1;
    auto* item = dynamic_cast<IListItemUI*>(GetItemAt(index));
    if (!item) {
        Invalidate();
        return false;
    }
    m_curSel = index;
    item->Select(true, false);
    Invalidate();
    if (sendNotify && m_manager) {
        // lParam is the previous index, which is -1 when nothing was selected.
        m_manager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(index), old);
    }
    return true;
}

std::u16string CComboUI::GetText() const {
    const CControlUI* item = GetItemAt(m_curSel);
    return item ? item->GetText() : std::u16string();
}

void CComboUI::SetTextStyle(UINT style) {
    m_textStyle = style;
    // Only the DT_NOPREFIX bit is copied into the list's text style, and the list keeps its other
    // bits.
    m_listInfo.uTextStyle = (m_listInfo.uTextStyle & ~DT_NOPREFIX) | (style & DT_NOPREFIX);
    Invalidate();
}

void CComboUI::SetFont(int font) {
    m_font = font;
    m_listInfo.nFont = font;
    Invalidate();
}

void CComboUI::ShowDropDown() {
    if (!m_manager || !m_manager->GetHostWidget() || !IsEnabled()) {
        return;
    }
    m_manager->SendNotify(this, DUI_MSGTYPE_DROPDOWN);
    QWidget* host = m_manager->GetHostWidget();
    if (!m_impl->popup) {
        // The popup is created once and reused. The QPointer drops to null if the host deletes it,
        // and the next call then makes a new one.
        auto* popup = new QListWidget(host);
        popup->setWindowFlags(Qt::Popup);
        m_impl->popup = popup;
        QObject::connect(popup, &QListWidget::itemClicked, popup, [this, popup](QListWidgetItem* item) {
            // The row number is used directly as the item index. This holds because exactly one
            // row is added per item, in item order.
            const int row = popup->row(item);
            popup->hide();
            SelectItem(row);
        });
    }
    QListWidget* popup = m_impl->popup.data();
    popup->clear();
    popup->setFont(m_manager->GetFont(m_font));
    // Hidden items still get a row, set hidden, so that row numbers and item indexes stay equal.
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* control = GetItemAt(i);
        const auto* label = dynamic_cast<const CLabelUI*>(control);
        // HTML-formatted text has its markup stripped, because the popup shows plain strings only.
        const bool html = m_listInfo.bShowHtml || (label && label->IsShowHtml());
        auto* row = new QListWidgetItem(ToQString(html ? StripMarkup(control->GetText()) : control->GetText()), popup);
        row->setToolTip(ToQString(control->GetToolTip()));
        // A fixed item height wins over the list's scaled default item height.
        const int height = control->GetFixedHeight() > 0 ? control->GetFixedHeight() : Scale(m_listInfo.nItemHeight);
        row->setSizeHint(QSize(0, height));
        row->setHidden(!control->IsOwnVisible());
    }
    // With m_curSel -1, no row is current.
    popup->setCurrentRow(m_curSel);
    // The popup is the drop box width when that is set, else the combo's own width, and always the
    // scaled drop box height. It opens under the box's bottom-left corner, mapped to screen
    // coordinates.
    const int width = m_dropBoxSize.cx > 0 ? Scale(m_dropBoxSize.cx) : GetWidth();
    const QPoint at = host->mapToGlobal(QPoint(m_rcItem.left, m_rcItem.bottom));
    popup->setGeometry(at.x(), at.y(), width, Scale(m_dropBoxSize.cy));
    popup->show();
}

void CComboUI::HideDropDown() {
    if (QListWidget* popup = m_impl->popup.data()) {
        popup->hide();
    }
}

bool CComboUI::IsDropDownVisible() const {
    return m_impl->popup && m_impl->popup->isVisible();
}

CControlUI* CComboUI::FindControlFromPoint(POINT pt) {
    // Only the combo itself is ever hit, never its zero-size children, so every click reaches
    // DoEvent here.
    if (!IsVisible() || !IsMouseEnabled() || !RectContains(m_rcItem, pt)) {
        return nullptr;
    }
    return this;
}

void CComboUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
        if (IsEnabled()) {
            // A click toggles the popup.
            if (IsDropDownVisible()) {
                HideDropDown();
            } else {
                ShowDropDown();
            }
        }
        return;
    case UIEVENT_MOUSEENTER:
        m_hot = true;
        Invalidate();
        return;
    case UIEVENT_MOUSELEAVE:
        m_hot = false;
        Invalidate();
        return;
    case UIEVENT_KEYDOWN:
        // Up and Down step the selection by one. With no selection, Down picks item 0, since -1 +
        // 1 = 0. At either end the key falls through to the base class.
        if (event.chKey == VK_UP && m_curSel > 0) {
            SelectItem(m_curSel - 1);
            return;
        }
        if (event.chKey == VK_DOWN && m_curSel + 1 < GetCount()) {
            SelectItem(m_curSel + 1);
            return;
        }
        break;
    case UIEVENT_SCROLLWHEEL:
        break;
    default:
        break;
    }
    CContainerUI::DoEvent(event);
}

void CComboUI::LayoutChildren() {
    // Items live in the popup; in the box they take no room.
    for (auto& item : m_items) {
        // The rectangles are empty at the box's top-left corner.
        item->SetPos(RECT{m_rcItem.left, m_rcItem.top, m_rcItem.left, m_rcItem.top}, false);
    }
}

bool CComboUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* /*stopControl*/) {
    if (!RectIntersects(rcPaint, m_rcItem)) {
        return true;
    }
    m_rcPaint = RectIntersect(rcPaint, m_rcItem);
    CRenderClip clip(hDC, m_rcPaint);
    PaintBkColor(hDC);
    PaintBkImage(hDC);
    const std::u16string& image = m_hot && !m_hotImage.empty() ? m_hotImage : m_normalImage;
    if (!image.empty()) {
        DrawImage(hDC, image);
    } else {
        // The arrow of the box when the layout gives no image.
        const int cx = m_rcItem.right - Scale(10);
        const int cy = (m_rcItem.top + m_rcItem.bottom) / 2;
        const int half = Scale(4);
        for (int row = 0; row < half; ++row) {
            CRenderEngine::DrawColor(
                hDC, RECT{cx - half + row, cy - half / 2 + row, cx + half - row, cy - half / 2 + row + 1}, 0xFF7E84A3);
        }
    }
    const std::u16string text = GetText();
    if (!text.empty()) {
        RECT rc = RectDeflate(m_rcItem, Scale(m_rcTextPadding));
        // Disabled text takes the manager's disabled color. Otherwise a non-zero own color wins
        // over the manager's default color. The fixed fallbacks apply only without a manager.
        const ARGB color = !IsEnabled()  ? (m_manager ? m_manager->GetDefaultDisabledColor() : 0xFFA7A6AA)
                           : m_textColor ? m_textColor
                                         : (m_manager ? m_manager->GetDefaultFontColor() : 0xFF000000);
        const CControlUI* item = GetItemAt(m_curSel);
        // HTML drawing is used when the list as a whole shows HTML or when the selected item is a
        // label set to show it.
        const bool html = m_listInfo.bShowHtml || (item && dynamic_cast<const CLabelUI*>(item) &&
                                                   static_cast<const CLabelUI*>(item)->IsShowHtml());
        if (html) {
            CRenderEngine::DrawHtmlText(hDC, m_manager, rc, text, color, m_font, m_textStyle);
        } else {
            CRenderEngine::DrawText(hDC, m_manager, rc, text, color, m_font, m_textStyle);
        }
    }
    PaintBorder(hDC);
    return true;
}

void CComboUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
    if (name == u"textpadding") {
        m_rcTextPadding = ParseRectAttr(value);
        Invalidate();
    } else if (name == u"font" || name == u"itemfont") {
        // "font" and "itemfont" both set the one font used by the box and the list.
        SetFont(ParseIntAttr(value, -1));
    } else if (name == u"textcolor") {
        m_textColor = ParseColorAttr(value);
    } else if (name == u"itemtextcolor") {
        m_listInfo.dwTextColor = ParseColorAttr(value);
    } else if (name == u"itemheight") {
        // An item height below 1 is raised to 1, and an unparsable value becomes 25.
        m_listInfo.nItemHeight = std::max(1, ParseIntAttr(value, 25));
    } else if (name == u"dropboxsize") {
        SetDropBoxSize(ParseSizeAttr(value));
    } else if (name == u"normalimage") {
        m_normalImage = value;
    } else if (name == u"hotimage") {
        m_hotImage = value;
    } else if (name == u"noprefix") {
        SetTextStyle(ParseBoolAttr(value) ? (m_textStyle | DT_NOPREFIX) : (m_textStyle & ~DT_NOPREFIX));
    } else if (name == u"itemshowhtml") {
        m_listInfo.bShowHtml = ParseBoolAttr(value);
    } else if (name == u"selectedid") {
        // This selects without notifying and needs the items to exist already. Otherwise
        // SelectItem returns false and the selection stays -1.
        SelectItem(ParseIntAttr(value, -1), false, false);
    } else {
        CContainerUI::SetAttribute(name, value);
    }
}
