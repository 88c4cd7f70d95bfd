#pragma once

#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"

// The settings window: for now its caption and body, under its own class name and title, and the
// page it shows (opened on one, or turned to one by WM_SETTING_SELECT_PAGE).
class CSettingWnd : public CustomWindowImplBase {
public:
    explicit CSettingWnd(int page = 0) : m_page(page) {}

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CSettingWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CSettingWnd"); }
    void InitWindow() override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    void SelectPage(int page) { m_page = page; }
    int GetPage() const { return m_page; }

private:
    int m_page = 0;
};
