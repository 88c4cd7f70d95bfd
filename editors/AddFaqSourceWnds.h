#pragma once

#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"

#include <string>

// The two small popups of the reply editor that ask where a picture or a file comes from. Each
// only posts the choice to its owner (the editor) and closes; the editor does the picking. Closed
// by its close box, a popup posts nothing.

// Pictures: a file of this computer (WM_ADDFAQ_IMAGE wParam 0) or the emoticon library (1).
class CAddFaqImageWnd : public CustomWindowImplBase {
public:
    explicit CAddFaqImageWnd(HWND owner) : m_owner(owner) {}

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CAddFaqImageWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CAddFaqImageWnd"); }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;

    void Choose(int choice);

private:
    HWND m_owner = nullptr;
};

// Files of a kind (0 document, 1 video, 2 audio): a file of this computer (WM_ADDFAQ_FILE wParam
// 0) or a document stored in the program (1); lParam carries the kind. Its check box is the saved
// option "addaslocalfile".
class CAddFaqFileWnd : public CustomWindowImplBase {
public:
    CAddFaqFileWnd(HWND owner, int kind) : m_owner(owner), m_kind(kind) {}

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CAddFaqFileWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CAddFaqFileWnd"); }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;

    void Choose(int choice);

private:
    HWND m_owner = nullptr;
    int m_kind = 0;
};

// Each runs its popup modally over the editor, centred; the modal code.
int RunAddFaqImageWnd(HWND editor);
int RunAddFaqFileWnd(HWND editor, int kind);
