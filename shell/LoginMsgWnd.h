#pragma once

#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"

#include <string>

// The one small window through which every login notice reaches the agent: the text with an
// information, warning or error mark. CLoginWnd::ShowLoginMsgWnd opens it.
class CLoginMsgWnd : public CustomWindowImplBase {
public:
    enum Kind { kInformation = 1, kWarning = 2, kError = 3 };

    CLoginMsgWnd(std::u16string text, int kind, HWND owner);
    ~CLoginMsgWnd() override;

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CLoginMsgWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CLoginMsgWnd"); }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    // Return answers the notice as its one button does.
    LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;

    const std::u16string& GetText() const { return m_text; }
    int GetKind() const { return m_kind; }
    HWND GetOwner() const { return m_owner; }
    // The notice window that is open now, or null (there is at most one).
    static CLoginMsgWnd* OpenNotice();
    // The text the window shows and the mark that is visible ("msg_info_label", ...).
    std::u16string ShownText() const;
    std::u16string VisibleMark() const;

private:
    // What "cancel_btn" does: closes the window with code 2.
    void Answer();

    std::u16string m_text;
    int m_kind = kError;
    HWND m_owner = nullptr;
};
