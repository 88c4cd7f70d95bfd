#pragma once

#include "platform/dui/ButtonUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/ListContainerElementUI.h"

#include <string>

// What a row of the search result popup shows and knows: a reply (kind 0) or a document (kind 1).
struct SearchRowData {
    int kind = 0;       // 0 reply, 1 document
    int type = 0;       // a reply's scope, a document's server type
    int id = 0;         // the reply id or the document id; negative for no entry
    int categoryId = 0; // the reply's category, the document's category
    int groupId = 0;    // the reply's department; 0 for documents
    // What the send button carries: a reply's id (rows of replies come and go while a sync prunes
    // the result, an id stays the reply the agent sees), a document's index in its result.
    int sendTag = 0;
    bool hasTitle = false;
    std::u16string title;   // mark-up
    std::u16string content; // mark-up; line breaks become blanks
    std::u16string tooltip;
    std::u16string icon; // the attachment or file icon; empty for none
};

// One row of the search result popup, 24 pixels high: the send button (or its placeholder), the
// question as a title when there is one, and the content with its icon. The row shows the send
// button while it is selected or under the mouse.
class CSearchListItemUI : public CListContainerElementUI {
public:
    std::u16string_view GetClass() const override { return u"SearchListItemUI"; }

    void CreateItem(SearchRowData data);
    // Shows the send button instead of the placeholder (never for a row without an entry).
    void ShowSendButton(bool show);
    // The title and content labels get the picture tooltip (images joined by ",").
    void SetCustomToolTip(IToolTipCallBack* callback, const std::u16string& images);

    const SearchRowData& Data() const { return m_data; }
    int GetId() const { return m_data.id; }
    int GetKind() const { return m_data.kind; }
    CButtonUI* GetSendButton() const { return m_sendButton; }
    CLabelUI* GetTitleLabel() const { return m_titleLabel; }
    CLabelUI* GetContentLabel() const { return m_contentLabel; }

    void DoEvent(TEventUI& event) override;

private:
    SearchRowData m_data;
    CButtonUI* m_sendButton = nullptr;
    CControlUI* m_placeholder = nullptr;
    CLabelUI* m_titleLabel = nullptr;
    CLabelUI* m_contentLabel = nullptr;
};
