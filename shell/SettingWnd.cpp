#include "shell/SettingWnd.h"

#include "platform/dui/LabelUI.h"

void CSettingWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    if (auto* title = m_pm.FindControl<CLabelUI>(u"title")) {
        title->SetText(kTitleSetting);
    }
}
