#pragma once

#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"

// The settings window: for now its caption and body, under its own class name and title.
class CSettingWnd : public CustomWindowImplBase {
public:
    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CSettingWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CSettingWnd"); }
    void InitWindow() override;
};
