#pragma once

#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"

// The sign-up window: for now its caption and body, under its own class name and title.
class CRegWnd : public CustomWindowImplBase {
public:
    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CRegWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CRegWnd"); }
    void InitWindow() override;
};
