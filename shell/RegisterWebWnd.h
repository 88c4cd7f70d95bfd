#pragma once

#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"

#include <string>

// The web-page window: for now its caption with the title and the page's address in its body,
// under its own class name, sized as asked.
class CRegisterWebWnd : public CustomWindowImplBase {
public:
    CRegisterWebWnd(std::u16string title, std::u16string address, int width, int height);

    std::u16string GetWindowClassName() const override { return std::u16string(kClassRegisterWebWnd); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CRegisterWebWnd"); }
    void InitWindow() override;

    const std::u16string& GetAddress() const { return m_address; }

private:
    std::u16string m_title;
    std::u16string m_address;
    int m_width = -1;
    int m_height = -1;
};
