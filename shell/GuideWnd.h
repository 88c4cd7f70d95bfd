#pragma once

#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"

// The first-run guide: for now its caption and body, under its own class name and title.
class CGuideWnd : public CustomWindowImplBase {
public:
    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CGuideWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CGuideWnd"); }
    void InitWindow() override;
};
