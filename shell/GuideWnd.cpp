#include "shell/GuideWnd.h"

#include "platform/dui/LabelUI.h"

void CGuideWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    if (auto* title = m_pm.FindControl<CLabelUI>(u"title")) {
        title->SetText(kTitleGuide);
    }
}
