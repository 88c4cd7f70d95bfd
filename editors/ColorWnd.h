#pragma once

#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"

class CContainerUI;

// The category colours as a grid of buttons, five to a row. Made once by the settings window and
// shown under a scope's colour button each time; it hides itself when it loses the focus, so the
// next choice reuses it.
class CColorWnd : public CustomWindowImplBase {
public:
    explicit CColorWnd(HWND owner = nullptr) : m_owner(owner) {}
    ~CColorWnd() override;

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CColorWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CColorWnd"); }
    void InitWindow() override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    // The scope whose colour is being chosen (1 public, 2 private, 3 group): the lParam of the
    // choice. Set before each showing.
    void SetScope(int scope) { m_scope = scope; }
    void SetOwner(HWND owner) { m_owner = owner; }
    CContainerUI* GetContainer() const { return m_container; }

private:
    void BuildButtons();

    int m_scope = 0;
    HWND m_owner = nullptr;
    CContainerUI* m_container = nullptr;
};

// The style the settings window makes the popup with (a tool window without parent).
inline constexpr DWORD kColorWndStyle = 0x90CF0000;
