#pragma once

#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"

// The small popup under a side-tab position button of the settings window: three buttons, one per
// scope. A choice goes to the owner as WM_SET_TAG_ORDER (the position, the scope); the popup hides
// on a choice and as soon as it loses the focus, and the next click shows the same popup again.
class CTagOrderWnd : public CustomWindowImplBase {
public:
    explicit CTagOrderWnd(HWND owner = nullptr) : m_owner(owner) {}

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CTagOrderWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CTagOrderWnd"); }
    void InitWindow() override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    // The position being edited: 0 first, 1 second, 2 third.
    void SetPosition(int position) { m_position = position; }
    int GetPosition() const { return m_position; }
    void OnTagClick(int scope);
    void Hide();

private:
    int m_position = 0;
    HWND m_owner = nullptr;
};
