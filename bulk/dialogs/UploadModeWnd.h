#pragma once

#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"

// Asks which way to import: an Excel sheet, the own package, or the AI generator. It only tells
// the owner (the knowledge-base window) the way chosen, by a posted message, and closes.
class CUploadModeWnd : public CustomWindowImplBase {
public:
    explicit CUploadModeWnd(HWND owner) : m_owner(owner) {}

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CUploadModeWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CUploadModeWnd"); }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;

private:
    void Choose(UINT message);

    HWND m_owner;
};

// Opens the chooser modally, or brings the open one to the front.
int OpenUploadModeWnd(HWND owner);
