#include "kbwindow/PhraseListItemUI.h"

#include "foundation/GlobalData.h"
#include "foundation/TextUtils.h"
#include "kbwindow/PhraseWnd.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/RenderEngine.h"
#include "platform/dui/UIMarkup.h"

#include <cstdlib>

namespace {

constexpr int kRowHeight = 32;
// A press becomes a drag once the pointer has left the row's height behind.
constexpr int kDragStart = 32;
// The ghost follows in steps, so that slow moves do not repaint for every pixel.
constexpr int kGhostStep = 5;
constexpr ARGB kGhostColor = 0xFAEBEDF0;
constexpr ARGB kTextColor = 0xFF384256;
constexpr ARGB kIndexColor = 0xFF7E84A3;

} // namespace

std::u16string FormatPhraseIndex(int index) {
    std::u16string text = index < 10 ? u"0" : u"";
    return text + AsciiToUtf16(std::to_string(index)) + u". ";
}

CPhraseListItemUI::~CPhraseListItemUI() {
    if (m_manager) {
        m_manager->RemovePostPaint(this);
    }
}

void CPhraseListItemUI::CreateItem(int index, int id, const std::u16string& text, CPhraseWnd* owner) {
    m_id = id;
    m_text = text;
    SetFixedHeight(kRowHeight);

    // The press lands on the row itself wherever it is but on the delete button, so that the row
    // sees the whole drag.
    auto layout = std::make_unique<CHorizontalLayoutUI>();
    layout->ApplyAttributeList(u"padding=\"20,0,20,0\"");
    layout->SetMouseEnabled(false);
    layout->SetChildVAlign(DT_VCENTER);

    auto indexLabel = std::make_unique<CLabelUI>();
    indexLabel->ApplyAttributeList(u"width=\"30\"");
    indexLabel->SetTextColor(kIndexColor);
    indexLabel->SetMouseEnabled(false);
    m_indexLabel = layout->Add(std::move(indexLabel));

    auto phraseLabel = std::make_unique<CLabelUI>();
    phraseLabel->SetText(text);
    phraseLabel->SetTag(static_cast<UINT_PTR>(static_cast<intptr_t>(id)));
    phraseLabel->SetTextColor(kTextColor);
    phraseLabel->SetTextStyle(DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    phraseLabel->SetMouseEnabled(false);
    m_phraseLabel = layout->Add(std::move(phraseLabel));

    auto deleteButton = std::make_unique<CButtonUI>();
    deleteButton->ApplyAttributeList(u"width=\"18\" height=\"18\" padding=\"5,5,5,5\" "
                                     u"normalimage=\"image/close_normal.png\" hotimage=\"image/close_hot.png\" "
                                     u"focusedimage=\"image/close_hot.png\" pushedimage=\"image/close_pushed.png\"");
    deleteButton->SetCursor(UICursor::Hand);
    deleteButton->SetToolTip(u"删除短语");
    deleteButton->SetTag(static_cast<UINT_PTR>(static_cast<intptr_t>(id)));
    if (owner) {
        deleteButton->OnNotify += [owner](TNotifyUI& msg) {
            owner->OnDeletePhrase(msg);
            return true;
        };
    }
    m_deleteButton = layout->Add(std::move(deleteButton));

    Add(std::move(layout));
    SetItemIndex(index);
}

void CPhraseListItemUI::SetItemIndex(int index) {
    m_index = index;
    m_indexText = FormatPhraseIndex(index);
    if (m_indexLabel) {
        m_indexLabel->SetText(m_indexText);
    }
}

std::u16string CPhraseListItemUI::GhostText() const {
    return u"{v center}      " + EscapeMarkup(m_indexText) + u"   " + EscapeMarkup(m_text);
}

void CPhraseListItemUI::ReleaseCapture() {
    m_captured = false;
    if (m_manager) {
        m_manager->RemovePostPaint(this);
    }
}

void CPhraseListItemUI::DoEvent(TEventUI& event) {
    const GlobalData& data = GlobalData::GetInstance();
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
        // A disabled list (a request runs) takes no new order.
        if (IsEnabled()) {
            m_pressed = true;
            m_dragging = false;
            m_downPoint = m_lastPoint = m_ghostPoint = event.ptMouse;
            m_ghost = m_rcItem;
            m_captured = true;
            if (m_manager) {
                m_manager->AddPostPaint(this);
            }
        }
        break;
    case UIEVENT_BUTTONUP: {
        ReleaseCapture();
        if (m_pressed && m_dragging) {
            m_lastPoint = event.ptMouse;
            m_pressed = false;
            m_dragging = false;
            if (m_manager) {
                m_manager->Invalidate();
                m_manager->SendNotify(this, DUI_MSGTYPE_DRAGEND);
            }
            // The owner may have rebuilt the list; this row may be on its way out.
            return;
        }
        m_pressed = false;
        break;
    }
    case UIEVENT_MOUSEMOVE:
        if (!m_pressed) {
            m_dragging = false;
            break;
        }
        if (!m_dragging && std::abs(event.ptMouse.y - m_downPoint.y) > data.ScaleToDpi(kDragStart)) {
            m_dragging = true;
            if (m_manager) {
                m_manager->SendNotify(this, DUI_MSGTYPE_DRAGBEGIN);
            }
        }
        if (m_dragging && std::abs(event.ptMouse.y - m_lastPoint.y) > data.ScaleToDpi(kGhostStep)) {
            m_lastPoint = event.ptMouse;
            if (m_manager) {
                m_manager->SendNotify(this, DUI_MSGTYPE_DRAGGING);
            }
            const RECT old = m_ghost;
            m_ghost = RectOffset(m_ghost, 0, event.ptMouse.y - m_ghostPoint.y);
            m_ghostPoint = event.ptMouse;
            if (m_parent) {
                m_parent->DoEvent(event);
            }
            if (m_manager) {
                m_manager->Invalidate(RectUnion(old, m_ghost));
            }
        }
        return;
    case UIEVENT_KILLFOCUS:
        m_pressed = false;
        break;
    default:
        break;
    }
    CListContainerElementUI::DoEvent(event);
}

void CPhraseListItemUI::DoPostPaint(HDC hDC, const RECT& rcPaint) {
    if (!m_captured || !m_dragging || !m_manager) {
        return;
    }
    RECT ghost = m_ghost;
    if (m_parent) {
        const RECT& bounds = m_parent->GetPos();
        ghost.top = std::max(ghost.top, bounds.top);
        ghost.bottom = std::min(ghost.bottom, bounds.bottom);
        if (ghost.bottom <= ghost.top) {
            return;
        }
    }
    CRenderClip clip(hDC, RectIntersect(rcPaint, ghost));
    CRenderEngine::DrawColor(hDC, ghost, kGhostColor);
    RECT text = RectOffset(ghost, 0, GlobalData::GetInstance().ScaleToDpi(4));
    const int font = m_phraseLabel ? m_phraseLabel->GetFont() : -1;
    CRenderEngine::DrawHtmlText(hDC, m_manager, text, GhostText(), kTextColor, font,
                                DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
}
