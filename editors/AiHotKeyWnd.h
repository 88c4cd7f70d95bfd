#pragma once

#include "editors/HotkeyDialogBase.h"
#include "foundation/UiTexts.h"

// Sets or removes the global hotkey that shows and hides the global search window. It records
// keys like the reply-hotkey dialog, offers Alt and the default's Ctrl + Alt, sends nothing to the
// service, and applies the new hotkey at once: registered, saved with the account's settings,
// announced to the settings window and the global search window.
class CAiHotKeyWnd : public CHotkeyDialogBase {
public:
    // currentText: the stored global-search hotkey ("Ctrl_Alt_32"), "" for none.
    CAiHotKeyWnd(HWND owner, std::u16string currentText, HWND globalSearch = nullptr);
    ~CAiHotKeyWnd() override;

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CAiHotKeyWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CAiHotKeyWnd"); }
    void InitWindow() override;

    void Save();

private:
    HWND m_owner = nullptr;
    HWND m_globalSearch = nullptr;
};

// Opens the dialog modally unless one is open (that one comes to the front; answer -1).
int OpenAiHotKeyWnd(HWND owner, HWND globalSearch);
