/*
 * Builds one draggable row of the phrase manager and gives the drag base class its sizes and its
 * ghost. CreateItem lays out the number label, the phrase label and the delete button in a
 * horizontal layout. Every part except the button ignores the mouse, so presses reach the row.
 * SetItemIndex keeps the number text and its label in step. The drag hooks return DPI-scaled
 * distances, the phrase label's font and an escaped markup text for the ghost.
 */
#include "kbwindow/PhraseListItemUI.h"

#include "foundation/GlobalData.h"
#include "foundation/TextUtils.h"
#include "kbwindow/PhraseWnd.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/UIMarkup.h"

namespace {

constexpr int kRowHeight = 32;
// A press becomes a drag once the pointer has left the row's height behind.
constexpr int kDragStart = 32;
constexpr int kGhostStep = 5;
constexpr ARGB kTextColor = 0xFF384256;
constexpr ARGB kIndexColor = 0xFF7E84A3;

} // namespace

// Numbers below 10 get a leading zero; 100 and above print three digits.
std::u16string FormatPhraseIndex(int index) {
    std::u16string text = index < 10 ? u"0" : u"";
    return text + AsciiToUtf16(std::to_string(index)) + u". ";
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
    // The id is stored as a tag. Casting through intptr_t keeps negative ids sign-extended.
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
    // OnDeletePhrase finds the row by comparing this tag.
    deleteButton->SetTag(static_cast<UINT_PTR>(static_cast<intptr_t>(id)));
    // Without an owner the button has no handler, and a click does nothing.
    if (owner) {
        // Every notification is handed on; OnDeletePhrase itself ignores anything but a click.
        deleteButton->OnNotify += [owner](TNotifyUI& msg) {
            owner->OnDeletePhrase(msg);
            return true;
        };
    }
    m_deleteButton = layout->Add(std::move(deleteButton));

    Add(std::move(layout));
    // Called after the number label exists, so the first number is shown.
    SetItemIndex(index);
}

void CPhraseListItemUI::SetItemIndex(int index) {
    m_index = index;
    m_indexText = FormatPhraseIndex(index);
    if (m_indexLabel) {
        m_indexLabel->SetText(m_indexText);
    }
}

// Both texts are escaped, so a phrase that contains markup characters shows as typed in the ghost.
std::u16string CPhraseListItemUI::GhostText() const {
    return u"{v center}      " + EscapeMarkup(m_indexText) + u"   " + EscapeMarkup(m_text);
}

int CPhraseListItemUI::DragStartDistance() const {
    return GlobalData::GetInstance().ScaleToDpi(kDragStart);
}

int CPhraseListItemUI::GhostStep() const {
    return GlobalData::GetInstance().ScaleToDpi(kGhostStep);
}

int CPhraseListItemUI::GhostFont() const {
    // Returns -1 before CreateItem has made the label.
    return m_phraseLabel ? m_phraseLabel->GetFont() : -1;
}

// Losing focus forgets the press, so a later move cannot carry on a drag from a stale press point.
void CPhraseListItemUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_KILLFOCUS) {
        ForgetPress();
    }
    CDragListItemUI::DoEvent(event);
}
