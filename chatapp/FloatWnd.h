#pragma once

#include "chatapp/FollowPanels.h"
#include "foundation/CustomWindowImplBase.h"

// The floating button that stands in for the hidden knowledge-base window in float mode: a small
// top-most tool window the agent can drag anywhere; a double click brings the knowledge-base
// window back (follow or standby, as the mode given to ShowFloat says) and hides the button.
// Closing it ends the program.
class CFloatWnd : public CustomWindowImplBase {
public:
    static constexpr int kWidth = 120;
    static constexpr int kHeight = 40;

    explicit CFloatWnd(IFollowPanel* faqWnd = nullptr) : m_faqWnd(faqWnd) {}

    std::u16string GetWindowClassName() const override;
    std::u16string GetSkinFile() override;
    void InitWindow() override;
    LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    void SetFaqWnd(IFollowPanel* faqWnd) { m_faqWnd = faqWnd; }
    // Shows the button for the double-click mode (1 follow, 2 standby).
    void ShowFloat(int mode);
    void HideFloat();
    int Mode() const { return m_mode; }

private:
    bool OnButtonEvent(TEventUI& event);

    IFollowPanel* m_faqWnd = nullptr;
    int m_offsetX = 0;
    int m_offsetY = 0;
    int m_mode = 0;
    bool m_firstShow = true;
    bool m_dragging = false;
};
