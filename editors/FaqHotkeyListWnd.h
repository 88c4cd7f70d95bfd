#pragma once

#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"

class CFaqListItemUI;
class CListUI;

// Every reply that has a hotkey, in the order of the hotkey texts. A double-click opens the
// hotkey dialog of that reply; each change made there updates the row and goes on to the owner.
class CFaqHotkeyListWnd : public CustomWindowImplBase {
public:
    explicit CFaqHotkeyListWnd(HWND owner) : m_owner(owner) {}
    ~CFaqHotkeyListWnd() override;

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CFaqHotkeyListWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CFaqHotkeyListWnd"); }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    CListUI* GetList() const { return m_list; }
    CFaqListItemUI* FindRow(int replyId) const;

private:
    void FillList();

    HWND m_owner = nullptr;
    CListUI* m_list = nullptr;
};

// Opens the list modally unless one is open (that one comes to the front; answer -1).
int OpenFaqHotkeyListWnd(HWND owner);
