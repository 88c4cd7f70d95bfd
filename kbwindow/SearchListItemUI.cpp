/*
 * Builds and drives one row of the search result popup from a SearchRowData. CreateItem stores the
 * data and adds, in order, the send button, a placeholder of the same size, an optional title
 * label with a 4-pixel gap, and the content label. Exactly one of the send button and the
 * placeholder is visible, so the title and content keep their place when the button appears.
 * ShowSendButton switches between them, and DoEvent calls it as the mouse enters and leaves.
 */
#include "kbwindow/SearchListItemUI.h"

#include "data/ConfigManager.h"
#include "foundation/TextUtils.h"
#include "foundation/UiTexts.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/RenderEngine.h"

#include <algorithm>

namespace {

constexpr int kRowHeight = 24;
constexpr int kButtonSide = 22;
constexpr int kTitleMaxWidth = 200;
constexpr ARGB kRowTitleColor = 0xFF3A84FF;

// Labels are single-line, so each line break becomes one blank. "\r\n" is replaced first so that
// it yields one blank, not two.
std::u16string Blanks(std::u16string text) {
    ReplaceAllW(text, u"\r\n", u" ");
    ReplaceAllW(text, u"\r", u" ");
    ReplaceAllW(text, u"\n", u" ");
    return text;
}

} // namespace

void CSearchListItemUI::CreateItem(SearchRowData data) {
    m_data = std::move(data);
    const SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
    SetFixedHeight(kRowHeight);
    SetChildVAlign(DT_VCENTER);
    // The id goes through intptr_t, so a negative "no entry" id survives the round trip through
    // UINT_PTR that GetTag readers undo.
    SetTag(static_cast<UINT_PTR>(static_cast<intptr_t>(m_data.id)));

    auto send = std::make_unique<CButtonUI>();
    send->SetName(u"search_send_btn");
    send->SetPadding(RECT{3, 1, 3, 1});
    send->SetFixedWidth(kButtonSide);
    send->SetFixedHeight(kButtonSide);
    send->SetNormalImage(u"image/send_small_normal.png");
    send->SetHotImage(u"image/send_small_pushed.png");
    send->SetFocusedImage(u"image/send_small_pushed.png");
    send->SetPushedImage(u"image/send_small_pushed.png");
    // The tooltip depends on the send-icon setting read once above; a later change of the setting
    // does not reach rows already built.
    send->SetToolTip(SendButtonHint(setting.senddirecticon));
    send->SetCursor(UICursor::Hand);
    // The send button's tag is what Notify in the popup sends: a reply id, or a document's index
    // in its result.
    send->SetTag(static_cast<UINT_PTR>(static_cast<intptr_t>(m_data.sendTag)));
    // Hidden at first; the placeholder beside it holds the space until the row is hovered or
    // selected.
    send->SetVisible(false);
    m_sendButton = Add(std::move(send));

    auto placeholder = std::make_unique<CControlUI>();
    placeholder->SetPadding(RECT{3, 1, 3, 1});
    placeholder->SetFixedWidth(kButtonSide);
    placeholder->SetFixedHeight(kButtonSide);
    m_placeholder = Add(std::move(placeholder));

    const UINT textStyle = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
    if (m_data.hasTitle) {
        auto title = std::make_unique<CLabelUI>();
        title->SetName(u"search_title_label");
        title->SetFont(0);
        title->SetTextColor(kRowTitleColor);
        title->SetShowHtml(true);
        title->SetTextStyle(textStyle);
        title->SetText(Blanks(m_data.title));
        title->SetToolTip(m_data.tooltip);
        title->SetAutoCalcWidth(true);
        // The title grows with its text up to 200 pixels and is cut with an ellipsis beyond that.
        title->SetMaxWidth(kTitleMaxWidth);
        m_titleLabel = Add(std::move(title));
        auto gap = std::make_unique<CControlUI>();
        gap->SetFixedWidth(4);
        gap->SetFixedHeight(kButtonSide);
        Add(std::move(gap));
    }

    auto content = std::make_unique<CLabelUI>();
    content->SetName(u"search_content_label");
    content->SetPadding(RECT{0, 0, 10, 0});
    content->SetFont(0);
    content->SetShowHtml(true);
    content->SetTextStyle(textStyle);
    if (!m_data.icon.empty()) {
        // An icon takes the left 20 pixels of the content label: the text is pushed right by 20,
        // and the picture is drawn 16 pixels wide at the left edge, from 4 to 20 down.
        content->SetTextPadding(RECT{20, 0, 0, 0});
        content->SetBkImage(u"file='" + m_data.icon + u"' dest='0,4,16,20'");
    }
    content->SetText(Blanks(m_data.content));
    content->SetToolTip(m_data.tooltip);
    m_contentLabel = Add(std::move(content));
}

void CSearchListItemUI::ShowSendButton(bool show) {
    // A row whose id is negative has no entry and keeps its placeholder whatever the caller asks;
    // an id of 0 still allows the button.
    show = show && m_data.id >= 0;
    if (m_sendButton) {
        m_sendButton->SetVisible(show);
    }
    if (m_placeholder) {
        m_placeholder->SetVisible(!show);
    }
}

void CSearchListItemUI::SetCustomToolTip(IToolTipCallBack* callback, const std::u16string& images) {
    // With no image paths, both labels keep their plain tooltip.
    if (images.empty()) {
        return;
    }
    for (CLabelUI* label : {m_titleLabel, m_contentLabel}) {
        if (label) {
            label->SetToolTipCallback(callback);
            label->SetUserToolTipXml(u"CustomToolTip.xml");
            label->SetUserToolTipImage(images);
        }
    }
}

void CSearchListItemUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_MOUSEENTER) {
        ShowSendButton(true);
    } else if (event.Type == UIEVENT_MOUSELEAVE && !IsSelected()) {
        ShowSendButton(false);
    }
    CListContainerElementUI::DoEvent(event);
}
