#pragma once

#include "chatapp/FollowPanels.h"
#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"

class CFaqSortWnd;

// The docked search box under the chat window, for now a window of its class and title that stays
// hidden: the follow check and the hotkeys reach it as they will reach the finished box, and
// closing it ends the program as it will then.
class CMiniChatDialog : public CustomWindowImplBase, public ISearchBoxPanel {
public:
    std::u16string GetWindowClassName() const override { return std::u16string(kClassMiniChatDialog); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CMiniChatDialog"); }
    LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    void SetFaqSortWnd(CFaqSortWnd* faqSort) { m_faqSort = faqSort; }
    CFaqSortWnd* GetFaqSortWnd() const { return m_faqSort; }

    // ISearchBoxPanel
    HWND GetHWND() const override { return m_hWnd; }
    HWND GetPopupHWND() const override { return nullptr; }
    void ShowMiniSearch(HWND hwnd, HWND topHwnd, bool isWeWork) override;
    void HideMiniSearch() override;
    void SwapBars(HWND foreground) override;
    void UpdatePanelButtons() {}

private:
    CFaqSortWnd* m_faqSort = nullptr;
};
