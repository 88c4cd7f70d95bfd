#include "shell/SettingWnd.h"

#include "kbwindow/PanelMessages.h"
#include "platform/dui/LabelUI.h"

void CSettingWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    if (auto* title = m_pm.FindControl<CLabelUI>(u"title")) {
        title->SetText(kTitleSetting);
    }
}

LRESULT CSettingWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (uMsg == WM_SETTING_SELECT_PAGE) {
        bHandled = TRUE;
        SelectPage(static_cast<int>(wParam));
        return 0;
    }
    return CustomWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}
