/*
 * A draggable row of the sort list. CreateItem stores the row's id, order and name and adds a
 * label that ignores the mouse. The drag base class then asks the row for its ghost text, font,
 * step and the distance that starts a drag.
 */
#include "editors/CateListItemUI.h"

#include "foundation/GlobalData.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/UIMarkup.h"

namespace {

constexpr int kRowHeight = 25;
constexpr int kGhostStep = 5;
constexpr ARGB kTextColor = 0xFF384256;

} // namespace

void CCateListItemUI::CreateItem(int id, int showOrder, const std::u16string& name) {
    m_id = id;
    m_showOrder = showOrder;
    m_name = name;
    // The id is kept as the control's tag via intptr_t, so a negative id sign-extends and casts
    // back unchanged.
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
    // A 35-character name shows as its first 27 characters plus "...", 30 in all; escaping keeps
    // braces in a name from being read as markup.
    const std::u16string shown = m_name.size() > 30 ? m_name.substr(0, 27) + u"..." : m_name;
    return u"{v center}      " + EscapeMarkup(shown);
}

int CCateListItemUI::DragStartDistance() const {
    // A press becomes a drag once the pointer has left the row's height behind.
    const GlobalData& data = GlobalData::GetInstance();
    // Scaled only when DPI adaptation is on; otherwise a fixed 25 pixels.
    return data.adaptDpi ? data.ScaleToDpi(kRowHeight) : kRowHeight;
}

int CCateListItemUI::GhostStep() const {
    return kGhostStep;
}

int CCateListItemUI::GhostFont() const {
    return m_label ? m_label->GetFont() : -1;
}

// Mouse enter and leave notify the manager with a scroll-state message; every event still reaches
// the drag base afterwards.
void CCateListItemUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_SETCURSOR:
        ForgetPress();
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
    CDragListItemUI::DoEvent(event);
}
