#pragma once

#include "platform/dui/Icon.h"
#include "platform/dui/WindowImplBase.h"

#include <string>
#include <string_view>

// The base of every window of the system. On top of the toolkit's window it applies the DPI of
// GlobalData, gives the window the program icon in both sizes, and can enable or disable the
// window's body (the control "v_layout" of the layouts). Each window names its layout and class:
//
//   std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CAddFaqCateWnd"); }
//   std::u16string GetSkinFile() override { return SkinFileOf(u"CAddFaqCateWnd"); }
//   void InitWindow() override { CustomWindowImplBase::InitWindow(); ...bind controls... }
class CustomWindowImplBase : public WindowImplBase {
public:
    CustomWindowImplBase() = default;
    ~CustomWindowImplBase() override;

    // First thing of every window's InitWindow.
    void InitWindow() override;
    std::u16string GetSkinFolder() override { return u"skins\\default"; }
    // Disables the body while a request the dialog started runs; nothing without "v_layout".
    void EnableBody(bool enable);

protected:
    HICON m_hIconSmall = nullptr;
    HICON m_hIconBig = nullptr;
};

// The layout file of a window class of the system: the class name without its leading "C" plus
// ".xml"; the knowledge-base window's by the category layout read at start, the search box's
// "MiniChatWnd.xml" and the web window's "WebBrowserWnd.xml".
std::u16string SkinFileOf(std::u16string_view cppClassName);
// "FaqSortList2.xml" for category layout 2, else "FaqSortList.xml".
std::u16string FaqSortSkinFile(int cateMode);

// The program icon of the skin (resource 107 of the first platform).
inline constexpr std::u16string_view kProgramIconImage = u"image/logo.png";
