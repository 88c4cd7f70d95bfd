#include "editors/CateListItemUI.h"

#include "foundation/GlobalData.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/RenderEngine.h"
#include "platform/dui/UIMarkup.h"

#include <cstdlib>

namespace {

constexpr int kRowHeight = 25;
// The ghost follows in steps, so that slow moves do not repaint for every pixel.
constexpr int kGhostStep = 5;
constexpr ARGB kGhostColor = 0xFAEBEDF0;
constexpr ARGB kTextColor = 0xFF384256;

} // namespace

CCateListItemUI::~CCateListItemUI() {
    if (m_manager) {
        m_manager->RemovePostPaint(this);
    }
}

void CCateListItemUI::CreateItem(int id, int showOrder, const std::u16string& name) {
    m_id = id;
    m_showOrder = showOrder;
    m_name = name;
    SetTag(static_cast<UINT_PTR>(static_cast<intptr_t>(id)));
    ApplyAttributeList(u"height=\"25\" endellipsis=\"true\"");
    auto label = std::make_unique<CLabelUI>();
    label->ApplyAttributeList(
        u"height=\"25\" textpadding=\"20,0,20,0\" font=\"0\" endellipsis=\"true\" noprefix=\"true\"");
    label->SetText(name);
    label->SetTextColor(kTextColor);
    label->SetMouseEnabled(false);
    m_label = Add(std::move(label));
}

std::u16string CCateListItemUI::GhostText() const {
    const std::u16string shown = m_name.size() > 30 ? m_name.substr(0, 27) + u"..." : m_name;
    return u"{v center}      " + EscapeMarkup(shown);
}

void CCateListItemUI::ReleaseCapture() {
    m_captured = false;
    if (m_manager) {
        m_manager->RemovePostPaint(this);
    }
}

void CCateListItemUI::DoEvent(TEventUI& event) {
    const GlobalData& data = GlobalData::GetInstance();
    const int rowHeight = data.adaptDpi ? data.ScaleToDpi(kRowHeight) : kRowHeight;
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
        m_pressed = true;
        m_dragging = false;
        m_startPoint = m_currentPoint = m_lastPoint = event.ptMouse;
        m_ghost = m_rcItem;
        m_captured = true;
        if (m_manager) {
            m_manager->AddPostPaint(this);
        }
        break;
    case UIEVENT_MOUSEMOVE:
        if (!m_pressed) {
            m_dragging = false;
            break;
        }
        if (!m_dragging && std::abs(event.ptMouse.y - m_startPoint.y) > rowHeight) {
            m_dragging = true;
            if (m_manager) {
                m_manager->SendNotify(this, DUI_MSGTYPE_DRAGBEGIN);
            }
        }
        if (m_dragging && std::abs(event.ptMouse.y - m_currentPoint.y) > kGhostStep) {
            m_currentPoint = event.ptMouse;
            if (m_manager) {
                m_manager->SendNotify(this, DUI_MSGTYPE_DRAGGING);
            }
            const RECT old = m_ghost;
            m_ghost = RectOffset(m_ghost, 0, event.ptMouse.y - m_lastPoint.y);
            m_lastPoint = event.ptMouse;
            if (m_manager) {
                m_manager->Invalidate(RectUnion(old, m_ghost));
            }
        }
        break;
    case UIEVENT_BUTTONUP:
        ReleaseCapture();
        if (m_pressed && m_dragging) {
            m_currentPoint = event.ptMouse;
            m_pressed = false;
            m_dragging = false;
            if (m_manager) {
                m_manager->Invalidate();
                m_manager->SendNotify(this, DUI_MSGTYPE_DRAGEND);
            }
            // The dialog may have moved this row meanwhile.
            return;
        }
        m_pressed = false;
        break;
    case UIEVENT_SETCURSOR:
        m_pressed = false;
        break;
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE:
        if (m_manager) {
            m_manager->SendNotify(this, DUI_MSGTYPE_SCROLLSTATE);
        }
        break;
    default:
        break;
    }
    CListContainerElementUI::DoEvent(event);
}

void CCateListItemUI::DoPostPaint(HDC hDC, const RECT& rcPaint) {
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
    CRenderEngine::DrawHtmlText(hDC, m_manager, text, GhostText(), kTextColor, m_label ? m_label->GetFont() : -1,
                                DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
}
