#pragma once

#include "platform/dui/ButtonUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/ListContainerElementUI.h"
#include "platform/win/WinTypes.h"

#include <string>

// The row of the global search window that shows the AI answer, always the first of the result
// list: a send button shown under the mouse, the answer text wrapped over as many lines as it
// needs (the row grows with the answer and never shrinks) and the AI mark.
class CAIDeepSeekUI : public CListContainerElementUI {
public:
    std::u16string_view GetClass() const override { return u"AIDeepSeekUI"; }

    void CreateItem(const std::u16string& text, int tag, int width);
    void ShowSendButton(bool show);
    void SetOwnerWindow(HWND owner) { m_owner = owner; }
    CButtonUI* GetSendButton() const { return m_sendButton; }
    CLabelUI* GetTextLabel() const { return m_label; }
    const std::u16string& GetAnswerText() const { return m_text; }

    void DoEvent(TEventUI& event) override;

private:
    std::u16string m_text;
    HWND m_owner = nullptr;
    CButtonUI* m_sendButton = nullptr;
    CControlUI* m_spacer = nullptr;
    CLabelUI* m_label = nullptr;
    CControlUI* m_icon = nullptr;
};
