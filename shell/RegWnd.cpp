#include "shell/RegWnd.h"

#include "platform/dui/LabelUI.h"

void CRegWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    if (auto* title = m_pm.FindControl<CLabelUI>(u"title")) {
        title->SetText(kTitleReg);
    }
}
