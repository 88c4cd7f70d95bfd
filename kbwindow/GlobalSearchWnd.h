#pragma once

#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"

// The global search window, for now a window of its class and title: the global-search hotkey
// shows it centred and hides it again, its close button hides it, and closing it from the window
// menu ends the program, as the finished window will.
class CGlobalSearchWnd : public CustomWindowImplBase {
public:
    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CGlobalSearchWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CGlobalSearchWnd"); }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    // The knowledge-base window and the search box it works with.
    void SetPanels(HWND faqSort, HWND miniChat) {
        m_faqSort = faqSort;
        m_miniChat = miniChat;
    }
    void ShowGlobalSearch();
    void HideGlobalSearch();

private:
    HWND m_faqSort = nullptr;
    HWND m_miniChat = nullptr;
};
