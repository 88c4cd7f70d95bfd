/*
 * Builds and drives the list row that shows an AI answer. CreateItem adds a hidden send button, a
 * spacer of the same width, the wrapped answer label and a floating mark, with the row height
 * taken from the font preset in the system settings. DoEvent swaps the button and the spacer as
 * the pointer enters or leaves an unselected row and posts double-clicks to the owner window.
 */
#include "kbwindow/AIDeepSeekUI.h"

#include "data/ConfigManager.h"
#include "foundation/Logger.h"
#include "foundation/UiTexts.h"
#include "kbwindow/FaqSortMessages.h"
#include "platform/win/Window.h"

#include <string>

namespace {

// The row's height by the font preset of the settings.
std::u16string_view HeightOfPreset(const std::u16string& preset) {
    // Presets "6", "8", "2" and "7" give 35, 40, 25 and 20; any other preset, including an empty
    // one, gives 30.
    if (preset == u"6") {
        return u"35";
    }
    if (preset == u"8") {
        return u"40";
    }
    if (preset == u"2") {
        return u"25";
    }
    if (preset == u"7") {
        return u"20";
    }
    return u"30";
}

} // namespace

// Must run once before the row is used; the added controls are kept as raw pointers while the row
// owns them.
void CAIDeepSeekUI::CreateItem(const std::u16string& text, int tag, int width) {
    m_text = text;
    const SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
    SetTag(static_cast<UINT_PTR>(tag));
    SetAttribute(u"height", HeightOfPreset(setting.fontCode));
    SetAttribute(u"childvalign", u"top");
    SetAttribute(u"childalign", u"left");

    // The send button and the spacer fill the same 25-pixel first column; ShowSendButton keeps
    // only one of them visible.
    auto send = std::make_unique<CButtonUI>();
    send->SetName(u"ai_send_btn");
    send->ApplyAttributeList(u"width=\"25\" height=\"25\" normalimage=\"image/send_normal.png\" "
                             u"hotimage=\"image/send_pushed.png\" focusedimage=\"image/send_pushed.png\" "
                             u"pushedimage=\"image/send_pushed.png\"");
    send->SetCursor(UICursor::Hand);
    send->SetToolTip(SendButtonHint(setting.senddirecticon));
    send->SetVisible(false);
    send->SetTag(static_cast<UINT_PTR>(tag));
    m_sendButton = Add(std::move(send));

    auto spacer = std::make_unique<CControlUI>();
    spacer->SetFixedWidth(25);
    m_spacer = Add(std::move(spacer));

    auto label = std::make_unique<CLabelUI>();
    label->SetName(u"ai_answer_label");
    label->ApplyAttributeList(u"wordbreak=\"true\" noprefix=\"true\" showhtml=\"false\" autocalcheight=\"true\" "
                              u"textpadding=\"0,4,0,4\"");
    label->SetAttribute(u"font", setting.fontCode);
    label->SetText(text);
    // The label leaves 40 pixels of the given width free; a width of 400 gives a 360-pixel label.
    label->SetFixedWidth(width - 40);
    m_label = Add(std::move(label));

    auto icon = std::make_unique<CControlUI>();
    // The mark floats at a fixed 16-pixel square just right of the 25-pixel column instead of
    // taking a place in the layout.
    icon->ApplyAttributeList(
        u"width=\"16\" height=\"16\" bkimage=\"image/ai_deepseek.png\" float=\"true\" pos=\"25,4,41,20\"");
    m_icon = Add(std::move(icon));
}

// Does nothing before CreateItem has run or while either control is disabled.
void CAIDeepSeekUI::ShowSendButton(bool show) {
    if (!m_sendButton || !m_spacer || !m_sendButton->IsEnabled() || !m_spacer->IsEnabled()) {
        return;
    }
    m_sendButton->SetVisible(show);
    m_spacer->SetVisible(!show);
}

void CAIDeepSeekUI::DoEvent(TEventUI& event) {
    // Hover changes apply only to unselected rows; every event still reaches the base list element
    // afterwards.
    if (event.Type == UIEVENT_MOUSEENTER && !IsSelected()) {
        ShowSendButton(true);
    } else if (event.Type == UIEVENT_MOUSELEAVE && !IsSelected()) {
        ShowSendButton(false);
    } else if (event.Type == UIEVENT_DBLCLICK && IsEnabled() && m_owner) {
        // The double-click is posted, not sent, and only when the row is enabled and
        // SetOwnerWindow was called.
        Logger::GetInstance().Info("(Faq Item) POST MSG : WM_FAQ_DOUBLE_CLICK (double click faq)(TO Faq Wnd)");
        ::PostMessage(m_owner, WM_FAQ_DOUBLE_CLICK, 0, 0);
    }
    CListContainerElementUI::DoEvent(event);
}
