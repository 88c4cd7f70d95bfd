#pragma once

#include "foundation/CustomWindowImplBase.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class CButtonUI;
class CComboUI;
class CLabelUI;
class COptionUI;
class HotkeyItem;

// What the reply-hotkey dialog and the AI search hotkey dialog share: the controls, recording a
// key from the keyboard or the on-screen keys, the keyboard toggle and the checks of a key. Each
// dialog adds its modifier rows and its save.
class CHotkeyDialogBase : public CustomWindowImplBase {
public:
    explicit CHotkeyDialogBase(std::u16string currentText);
    ~CHotkeyDialogBase() override;

    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void Notify(TNotifyUI& msg) override;

    // Shows the key on "hotkey_btn" as the keyboard would ("F5", "空格", "A", ...).
    void RecordKey(unsigned virtualKey);
    std::u16string GetStatusText() const;
    const std::u16string& GetCurrentText() const { return m_currentText; }

protected:
    // Finds the controls, fills the modifier combo (text, value) and shows the old hotkey.
    void InitHotkeyControls(const std::vector<std::pair<std::u16string, std::u16string>>& modifierRows);
    // The value of the selected modifier row ("" without a selection).
    std::u16string ModifierValue() const;
    unsigned KeyCode() const;
    bool HotkeyDisabled() const;
    // The checks before a save; a refusal is shown in the status line.
    bool Validate();
    // The text of the chosen hotkey: modifier, "_", key code; "" when no hotkey is used.
    std::u16string BuildText() const;
    // The checks of a save, then the chosen hotkey parsed into m_newHotkey: its stored value in
    // text ("" for none). False when the save goes no further: refused (shown in the status line)
    // or unchanged (the dialog is closed with 1).
    bool ReadChangedHotkey(std::u16string& text);
    void ShowStatus(std::u16string_view text);
    void ToggleKeyboard();

    std::u16string m_currentText;
    std::unique_ptr<HotkeyItem> m_oldHotkey;
    std::unique_ptr<HotkeyItem> m_newHotkey;
    int m_windowWidth = 0;
    int m_windowHeight = 0;
    CLabelUI* m_status = nullptr;
    COptionUI* m_enableOption = nullptr;
    COptionUI* m_disableOption = nullptr;
    CControlUI* m_enableLayout = nullptr;
    CComboUI* m_modifierCombo = nullptr;
    CButtonUI* m_hotkeyBtn = nullptr;
    CButtonUI* m_keyboardBtn = nullptr;
    CControlUI* m_board = nullptr;
};

// The refusal of a key another program or a reserved name holds.
inline constexpr std::u16string_view kHotkeyTaken = u"该热键已经被占用，请选择其它按键";
