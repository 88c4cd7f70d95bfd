#pragma once

#include "editors/EditorSupport.h"
#include "editors/HotkeyDialogBase.h"
#include "foundation/UiTexts.h"

// Sets, changes or removes the global hotkey of one reply: records a key, checks it, tries it
// before sending, stores it on the service and, once the service took it, moves it in the reply
// hotkey registry and registers the reply hotkeys anew.
class CFaqHotKeyWnd : public CHotkeyDialogBase {
public:
    // currentText: the reply's stored hotkey ("Ctrl_65"), "" without one.
    CFaqHotKeyWnd(HWND owner, int replyId, std::u16string currentText, EditorServices services = GetEditorServices());
    ~CFaqHotKeyWnd() override;

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CFaqHotKeyWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CFaqHotKeyWnd"); }
    void InitWindow() override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    void Save();

private:
    void OnSaved();

    HWND m_owner = nullptr;
    int m_replyId = 0;
    EditorServices m_services;
    std::u16string m_sentText;
    // A request is out: the registry follows what the service took, so a second save waits.
    bool m_pending = false;
};

// Opens the dialog modally unless one is open (that one comes to the front; answer -1).
int OpenFaqHotKeyWnd(HWND owner, int replyId, const std::u16string& currentText);
