/*
 * Implements the base control that every element of the skin derives from. Setters store sizes at
 * 100 % and either repaint the control or ask the parent to lay out again. Getters scale those
 * sizes through the manager's DPI object. SetPos, DoPaint and DoEvent carry the layout, painting
 * and input paths: a rectangle is stored and then invalidated, painting is clipped and done in a
 * fixed order, and unhandled events bubble to the parent. m_manager stays null until the control
 * enters a tree, so every call into the manager is guarded by a null check.
 */
#include "platform/dui/ControlUI.h"

#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/RenderEngine.h"

#include <algorithm>

namespace {

// The next search starts after the inserted text, so a replacement that itself contains the
// pattern is not rescanned: "a<n>b" with "<n>" to "\n" gives "a\nb" after one pass.
std::u16string ReplaceAll(std::u16string text, std::u16string_view from, std::u16string_view to) {
    for (size_t pos = text.find(from); pos != std::u16string::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
    return text;
}

} // namespace

CControlUI::CControlUI() = default;

// This runs in the base destructor, so OnDestroy handlers see a control whose derived parts are
// already destroyed; the manager is then told this pointer is going away.
CControlUI::~CControlUI() {
    OnDestroy(*this);
    if (m_manager) {
        m_manager->ReapObjects(this);
    }
}

void CControlUI::SetName(std::u16string_view name) {
    m_name = name;
}

// A control without a parent (a root) is not initialised here even when init is true.
void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
    m_manager = manager;
    m_parent = parent;
    if (init && m_parent) {
        Init();
    }
}

// The flag is set before DoInit, so a DoInit that reaches Init again returns at once instead of
// recursing.
void CControlUI::Init() {
    if (m_inited) {
        return;
    }
    m_inited = true;
    DoInit();
    OnInit(*this);
}

// The search is depth-first in pre-order: this control, then each child's whole subtree in index
// order, so the first match in that order wins. Null children are skipped.
CControlUI* CControlUI::FindSubControl(std::u16string_view name) {
    if (m_name == name) {
        return this;
    }
    const int count = GetChildCount();
    for (int i = 0; i < count; ++i) {
        if (CControlUI* child = GetChildAt(i)) {
            if (CControlUI* found = child->FindSubControl(name)) {
                return found;
            }
        }
    }
    return nullptr;
}

// The base test looks only at the control's own rectangle; containers override it to look into
// their children.
CControlUI* CControlUI::FindControlFromPoint(POINT pt) {
    if (!IsVisible() || !IsMouseEnabled() || !RectContains(m_rcItem, pt)) {
        return nullptr;
    }
    return this;
}

// An unchanged text returns early, so setting the same text causes no repaint.
void CControlUI::SetText(std::u16string_view text) {
    if (m_text == text) {
        return;
    }
    m_text = text;
    Invalidate();
}

void CControlUI::SetBkColor(ARGB color) {
    if (m_bkColor != color) {
        m_bkColor = color;
        Invalidate();
    }
}

void CControlUI::SetBkColor2(ARGB color) {
    if (m_bkColor2 != color) {
        m_bkColor2 = color;
        Invalidate();
    }
}

void CControlUI::SetBorderColor(ARGB color) {
    if (m_borderColor != color) {
        m_borderColor = color;
        Invalidate();
    }
}

void CControlUI::SetFocusBorderColor(ARGB color) {
    if (m_focusBorderColor != color) {
        m_focusBorderColor = color;
        Invalidate();
    }
}

// Sizes are kept at 100 % and scaled on every read, so a DPI change needs no re-store: a stored 2
// at a 150 % DPI object reads as 3.
int CControlUI::GetBorderSize() const {
    return Scale(m_borderSize);
}

// A negative size is clamped to 0, which PaintBorder treats as no border. The control is repainted
// even when the value is unchanged.
void CControlUI::SetBorderSize(int size) {
    m_borderSize = std::max(0, size);
    Invalidate();
}

SIZE CControlUI::GetBorderRound() const {
    return SIZE{Scale(m_borderRound.cx), Scale(m_borderRound.cy)};
}

void CControlUI::SetBorderRound(SIZE round) {
    m_borderRound = round;
    Invalidate();
}

void CControlUI::SetBkImage(std::u16string_view image) {
    if (m_bkImage != image) {
        m_bkImage = image;
        Invalidate();
    }
}

bool CControlUI::DrawImage(HDC hDC, std::u16string_view image, std::u16string_view modify) {
    // Outside DoPaint, m_rcPaint may be empty, and then the whole item rectangle is the area
    // drawn.
    const RECT paint = RectIsEmpty(m_rcPaint) ? m_rcItem : m_rcPaint;
    return CRenderEngine::DrawImageString(hDC, m_manager, m_rcItem, paint, image, modify);
}

// An inverted rectangle collapses to zero width or height at its left or top edge: {10,0,4,5}
// becomes {10,0,10,5}.
void CControlUI::SetPos(RECT rc, bool needInvalidate) {
    if (rc.right < rc.left) {
        rc.right = rc.left;
    }
    if (rc.bottom < rc.top) {
        rc.bottom = rc.top;
    }
    const RECT old = m_rcItem;
    m_rcItem = rc;
    // Placing the control ends any deferred layout and clears the pending-update flag.
    m_layoutDeferred = false;
    m_updateNeeded = false;
    if (needInvalidate && m_manager) {
        // The union covers both the area the control left and the area it now takes, so both are
        // repainted.
        m_manager->Invalidate(RectUnion(old, m_rcItem));
    }
    // OnSize fires on every call, even when the rectangle is unchanged.
    OnSize(*this);
}

// This only records the rectangle; there is no invalidation and no OnSize until EnsureLayout
// replays it through SetPos.
void CControlUI::SetPosDeferred(const RECT& rc) {
    m_rcItem = rc;
    m_layoutDeferred = true;
    m_updateNeeded = false;
}

void CControlUI::EnsureLayout() {
    if (m_layoutDeferred) {
        SetPos(m_rcItem, false);
    }
}

RECT CControlUI::GetPadding() const {
    return Scale(m_rcPadding);
}

void CControlUI::SetPadding(RECT padding) {
    m_rcPadding = padding;
    NeedParentUpdate();
}

SIZE CControlUI::GetFixedXY() const {
    return SIZE{Scale(m_rcFloat.left), Scale(m_rcFloat.top)};
}

// Only the origin moves and the float size is kept: float {5,5,25,15} with xy (40,0) becomes
// {40,0,60,10}.
void CControlUI::SetFixedXY(SIZE xy) {
    const int w = m_rcFloat.right - m_rcFloat.left;
    const int h = m_rcFloat.bottom - m_rcFloat.top;
    m_rcFloat = RECT{xy.cx, xy.cy, xy.cx + w, xy.cy + h};
    NeedParentUpdate();
}

int CControlUI::GetFixedWidth() const {
    return Scale(m_cxyFixed.cx);
}

// A negative or unchanged width is ignored. 0 is accepted and means the layout decides.
void CControlUI::SetFixedWidth(int cx) {
    if (cx < 0 || m_cxyFixed.cx == cx) {
        return;
    }
    m_cxyFixed.cx = cx;
    NeedParentUpdate();
}

int CControlUI::GetFixedHeight() const {
    return Scale(m_cxyFixed.cy);
}

void CControlUI::SetFixedHeight(int cy) {
    if (cy < 0 || m_cxyFixed.cy == cy) {
        return;
    }
    m_cxyFixed.cy = cy;
    NeedParentUpdate();
}

int CControlUI::GetMinWidth() const {
    return Scale(m_cxyMin.cx);
}

void CControlUI::SetMinWidth(int cx) {
    if (cx >= 0 && m_cxyMin.cx != cx) {
        m_cxyMin.cx = cx;
        NeedParentUpdate();
    }
}

int CControlUI::GetMaxWidth() const {
    return Scale(m_cxyMax.cx);
}

void CControlUI::SetMaxWidth(int cx) {
    if (cx >= 0 && m_cxyMax.cx != cx) {
        m_cxyMax.cx = cx;
        NeedParentUpdate();
    }
}

int CControlUI::GetMinHeight() const {
    return Scale(m_cxyMin.cy);
}

void CControlUI::SetMinHeight(int cy) {
    if (cy >= 0 && m_cxyMin.cy != cy) {
        m_cxyMin.cy = cy;
        NeedParentUpdate();
    }
}

int CControlUI::GetMaxHeight() const {
    return Scale(m_cxyMax.cy);
}

void CControlUI::SetMaxHeight(int cy) {
    if (cy >= 0 && m_cxyMax.cy != cy) {
        m_cxyMax.cy = cy;
        NeedParentUpdate();
    }
}

void CControlUI::SetFloat(bool isFloat) {
    if (m_float != isFloat) {
        m_float = isFloat;
        NeedParentUpdate();
    }
}

// The available space is ignored here, so a plain control asks only for its fixed sizes, and 0
// leaves that dimension to the layout.
SIZE CControlUI::EstimateSize(SIZE /*available*/) {
    return SIZE{GetFixedWidth(), GetFixedHeight()};
}

void CControlUI::SetToolTip(std::u16string_view text) {
    m_toolTip = ReplaceAll(std::u16string(text), u"<n>", u"\n");
}

// The comparison uses IsVisible, which includes the ancestor flag. While an ancestor hides the
// control, toggling its own flag changes nothing visible and asks for no layout.
void CControlUI::SetVisible(bool visible) {
    if (m_visible == visible) {
        return;
    }
    const bool was = IsVisible();
    m_visible = visible;
    if (m_focused && !visible && m_manager) {
        m_manager->SetFocus(nullptr);
    }
    if (was != IsVisible()) {
        NeedParentUpdate();
    }
}

// Unlike SetVisible, this asks for no layout; it only drops focus when the control becomes hidden.
void CControlUI::SetInternVisible(bool visible) {
    m_internVisible = visible;
    if (!visible && m_focused && m_manager) {
        m_manager->SetFocus(nullptr);
    }
}

// Walks the whole parent chain, so one disabled ancestor disables every descendant.
bool CControlUI::IsEnabled() const {
    return m_enabled && (!m_parent || m_parent->IsEnabled());
}

void CControlUI::SetEnabled(bool enabled) {
    if (m_enabled == enabled) {
        return;
    }
    m_enabled = enabled;
    // Repaint first, then EnableChanged, so overrides react after the new flag is stored.
    Invalidate();
    EnableChanged();
}

void CControlUI::SetFocus() {
    if (m_manager) {
        m_manager->SetFocus(this);
    }
}

bool CControlUI::IsStaticForCaption() const {
    return true;
}

void CControlUI::Event(TEventUI& event) {
    if (!OnEvent(event)) {
        return;
    }
    // DoEvent runs only when the OnEvent handlers did not answer false.
    DoEvent(event);
}

// Focus changes only set the flag and repaint. A timer becomes a notification. A context menu is
// notified only when menus are used and the control is enabled; otherwise it bubbles. Mouse enter,
// leave and hover and cursor requests stop here. Everything else goes to the parent's DoEvent
// directly, so the parent's OnEvent handlers are not run for it.
void CControlUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_SETFOCUS:
        m_focused = true;
        Invalidate();
        return;
    case UIEVENT_KILLFOCUS:
        m_focused = false;
        Invalidate();
        return;
    case UIEVENT_TIMER:
        if (m_manager) {
            m_manager->SendNotify(this, DUI_MSGTYPE_TIMER, event.wParam, event.lParam);
        }
        return;
    case UIEVENT_CONTEXTMENU:
        if (IsContextMenuUsed() && IsEnabled()) {
            if (m_manager) {
                m_manager->SendNotify(this, DUI_MSGTYPE_MENU, event.wParam, event.lParam);
            }
            return;
        }
        break;
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE:
    case UIEVENT_MOUSEHOVER:
    case UIEVENT_SETCURSOR:
        return;
    default:
        break;
    }
    if (m_parent) {
        m_parent->DoEvent(event);
    }
}

void CControlUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
    // "pos" sets both the float rectangle and the fixed size: {10,20,110,50} gives width 100 and
    // height 30.
    if (name == u"pos") {
        const RECT rc = ParseRectAttr(value);
        m_rcFloat = rc;
        SetFixedWidth(rc.right - rc.left);
        SetFixedHeight(rc.bottom - rc.top);
    } else if (name == u"padding") {
        SetPadding(ParseRectAttr(value));
    } else if (name == u"width") {
        SetFixedWidth(ParseIntAttr(value));
    } else if (name == u"height") {
        SetFixedHeight(ParseIntAttr(value));
    } else if (name == u"minwidth") {
        SetMinWidth(ParseIntAttr(value));
    } else if (name == u"minheight") {
        SetMinHeight(ParseIntAttr(value));
    } else if (name == u"maxwidth") {
        SetMaxWidth(ParseIntAttr(value));
    } else if (name == u"maxheight") {
        SetMaxHeight(ParseIntAttr(value));
    } else if (name == u"float") {
        SetFloat(ParseBoolAttr(value));
    } else if (name == u"floatalign") {
        // The tests are substring matches. Because "vcenter" contains "center", DT_CENTER is set
        // only when "vcenter" is absent: "right vcenter" gives DT_RIGHT|DT_VCENTER.
        UINT align = 0;
        if (value.find(u"right") != std::u16string_view::npos) {
            align |= DT_RIGHT;
        }
        if (value.find(u"bottom") != std::u16string_view::npos) {
            align |= DT_BOTTOM;
        }
        if (value.find(u"center") != std::u16string_view::npos && value.find(u"vcenter") == std::u16string_view::npos) {
            align |= DT_CENTER;
        }
        if (value.find(u"vcenter") != std::u16string_view::npos) {
            align |= DT_VCENTER;
        }
        m_floatAlign = align;
        NeedParentUpdate();
    } else if (name == u"name") {
        SetName(value);
    } else if (name == u"text") {
        SetText(value);
    } else if (name == u"tooltip") {
        SetToolTip(value);
    } else if (name == u"userdata") {
        SetUserData(value);
    } else if (name == u"tag") {
        SetTag(static_cast<UINT_PTR>(ParseIntAttr(value)));
    } else if (name == u"visible") {
        SetVisible(ParseBoolAttr(value));
    } else if (name == u"enabled") {
        SetEnabled(ParseBoolAttr(value));
    } else if (name == u"mouse") {
        SetMouseEnabled(ParseBoolAttr(value));
    } else if (name == u"keyboard") {
        SetKeyboardEnabled(ParseBoolAttr(value));
    } else if (name == u"menu") {
        SetContextMenuUsed(ParseBoolAttr(value));
    } else if (name == u"bkcolor" || name == u"bkcolor1") {
        SetBkColor(ParseColorAttr(value));
    } else if (name == u"bkcolor2") {
        SetBkColor2(ParseColorAttr(value));
    } else if (name == u"bordercolor") {
        SetBorderColor(ParseColorAttr(value));
    } else if (name == u"focusbordercolor") {
        SetFocusBorderColor(ParseColorAttr(value));
    } else if (name == u"bordersize") {
        SetBorderSize(ParseIntAttr(value));
    } else if (name == u"borderround") {
        SetBorderRound(ParseSizeAttr(value));
    } else if (name == u"bkimage") {
        SetBkImage(value);
    } else if (name == u"cursor") {
        // Any cursor name not listed falls back to the arrow.
        if (value == u"hand") {
            m_cursor = UICursor::Hand;
        } else if (value == u"ibeam") {
            m_cursor = UICursor::IBeam;
        } else if (value == u"sizewe") {
            m_cursor = UICursor::SizeWE;
        } else if (value == u"sizens") {
            m_cursor = UICursor::SizeNS;
        } else {
            m_cursor = UICursor::Arrow;
        }
    } else if (name == u"usertooltip") {
        SetUserToolTipXml(value);
    } else if (name == u"usertooltipimage") {
        SetUserToolTipImage(value);
    }
}

// Pairs are applied in order, so a name that appears twice ends with its last value.
CControlUI* CControlUI::ApplyAttributeList(std::u16string_view list) {
    for (const auto& [name, value] : ParseAttributeList(list)) {
        SetAttribute(name, value);
    }
    return this;
}

void CControlUI::Invalidate() {
    // Nothing is invalidated while the control is hidden or not in a tree.
    if (m_manager && IsVisible()) {
        m_manager->Invalidate(m_rcItem);
    }
}

void CControlUI::NeedUpdate() {
    m_updateNeeded = true;
    if (m_manager) {
        m_manager->NeedUpdate();
    }
}

// A change in the control's own size is the parent's concern; a root with no parent marks itself
// instead.
void CControlUI::NeedParentUpdate() {
    if (m_parent) {
        m_parent->NeedUpdate();
    } else {
        NeedUpdate();
    }
}

// Always returns true here; a control wholly outside rcPaint is skipped. m_rcPaint keeps the
// clipped part, which DrawImage uses.
bool CControlUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* /*stopControl*/) {
    if (!RectIntersects(rcPaint, m_rcItem)) {
        return true;
    }
    m_rcPaint = RectIntersect(rcPaint, m_rcItem);
    CRenderClip clip(hDC, m_rcPaint);
    // The border is painted last, so it lies over the background, the images and the text.
    PaintBkColor(hDC);
    PaintBkImage(hDC);
    PaintStatusImage(hDC);
    PaintText(hDC);
    PaintBorder(hDC);
    return true;
}

void CControlUI::PaintBkColor(HDC hDC) {
    // A colour of 0 means no background. Rounded corners take precedence, so a rounded control
    // ignores m_bkColor2 and draws no gradient.
    if (m_bkColor == 0) {
        return;
    }
    const SIZE round = GetBorderRound();
    if (round.cx > 0 || round.cy > 0) {
        CRenderEngine::FillRoundRect(hDC, m_rcItem, round.cx, round.cy, m_bkColor);
    } else if (m_bkColor2 != 0) {
        CRenderEngine::DrawGradient(hDC, m_rcItem, m_bkColor, m_bkColor2, true);
    } else {
        CRenderEngine::DrawColor(hDC, m_rcItem, m_bkColor);
    }
}

void CControlUI::PaintBkImage(HDC hDC) {
    if (!m_bkImage.empty()) {
        DrawImage(hDC, m_bkImage);
    }
}

void CControlUI::PaintStatusImage(HDC /*hDC*/) {}

void CControlUI::PaintText(HDC /*hDC*/) {}

void CControlUI::PaintBorder(HDC hDC) {
    const int size = GetBorderSize();
    if (size <= 0) {
        return;
    }
    // The focus colour replaces the border colour only while the control is focused and that
    // colour is non-zero.
    const ARGB color = (m_focused && m_focusBorderColor != 0) ? m_focusBorderColor : m_borderColor;
    const SIZE round = GetBorderRound();
    if (round.cx > 0 || round.cy > 0) {
        CRenderEngine::DrawRoundRect(hDC, m_rcItem, size, round.cx, round.cy, color);
    } else {
        CRenderEngine::DrawRect(hDC, m_rcItem, size, color);
    }
}

void CControlUI::DoPostPaint(HDC /*hDC*/, const RECT& /*rcPaint*/) {}

// Without a manager there is no DPI object, so the value is returned at 100 %.
int CControlUI::Scale(int value) const {
    return m_manager ? m_manager->GetDPIObj()->Scale(value) : value;
}

RECT CControlUI::Scale(const RECT& rc) const {
    return m_manager ? m_manager->GetDPIObj()->Scale(rc) : rc;
}
