/*
 * Provides the key-recording machinery that both hotkey dialogs drive. InitHotkeyControls must run
 * first: it finds the controls, parses the old hotkey into m_oldHotkey and fills the modifier
 * combo. The chosen key lives on "hotkey_btn", with its virtual-key code in the tag and its label
 * in the text; physical key presses, on-screen keys and RecordKey all write both. A derived
 * dialog's save calls ReadChangedHotkey, which runs Validate, builds the text with BuildText and
 * parses it into m_newHotkey. ToggleKeyboard grows or shrinks the window by the board height,
 * tracked in m_windowHeight.
 */
#include "editors/HotkeyDialogBase.h"

#include "chatapp/HotkeyItem.h"
#include "editors/EditorSupport.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/ComboUI.h"
#include "platform/dui/ContainerUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/win/VirtualKeys.h"
#include "platform/win/Window.h"

#include <charconv>

namespace {

// Colour of every status line message.
constexpr ARGB kRed = 0xFFFF0000;
// Placeholder label on the key button when no usable key is recorded. Validate treats it the same
// as an empty label.
constexpr std::u16string_view kNoKey = u"在键盘上输入按键";
// Height of the on-screen keyboard in unscaled units. ToggleKeyboard scales it when DPI adaptation
// is on.
constexpr int kBoardHeight = 140;
// The looks of the keyboard button: the board folded away, and open.
constexpr std::u16string_view kStyleKeyboardPopup = u"text=\"屏幕键盘\" textcolor=\"#FF3A84FF\"";
constexpr std::u16string_view kStyleKeyboardCollapse = u"text=\"收起键盘\" textcolor=\"#FF7E84A3\"";

} // namespace

// Both HotkeyItems are created here, so later code dereferences them without checks.
CHotkeyDialogBase::CHotkeyDialogBase(std::u16string currentText)
    : m_currentText(std::move(currentText)), m_oldHotkey(std::make_unique<HotkeyItem>()),
      m_newHotkey(std::make_unique<HotkeyItem>()) {}

CHotkeyDialogBase::~CHotkeyDialogBase() = default;

void CHotkeyDialogBase::InitHotkeyControls(const std::vector<std::pair<std::u16string, std::u16string>>& modifierRows) {
    // Parsing happens before the combo is filled, because row selection compares against
    // m_oldHotkey->modifierText.
    m_oldHotkey->Parse(m_currentText);
    m_status = m_pm.FindControl<CLabelUI>(u"status_label");
    m_enableOption = m_pm.FindControl<COptionUI>(u"hotkey_enable_option");
    m_disableOption = m_pm.FindControl<COptionUI>(u"hotkey_disable_option");
    m_enableLayout = m_pm.FindControl(u"hotkey_enable_layout");
    m_modifierCombo = m_pm.FindControl<CComboUI>(u"function_key_combo");
    m_hotkeyBtn = m_pm.FindControl<CButtonUI>(u"hotkey_btn");
    m_keyboardBtn = m_pm.FindControl<CButtonUI>(u"keyboard_btn");
    m_board = m_pm.FindControl(u"hotkey_board_layout");
    if (m_modifierCombo) {
        m_modifierCombo->SetTextStyle(m_modifierCombo->GetTextStyle() | DT_NOPREFIX);
        // If no row value matches the old modifier, the first row stays selected.
        int selected = 0;
        for (const auto& [text, value] : modifierRows) {
            const int index = m_modifierCombo->AddItem(text, 0, {}, 25);
            // ModifierValue later returns this user data (the row value), not the visible text.
            m_modifierCombo->GetListItem(index)->SetUserData(value);
            if (value == m_oldHotkey->modifierText) {
                selected = index;
            }
        }
        m_modifierCombo->SelectItem(selected, false, false);
    }
    if (m_hotkeyBtn) {
        // Tag 0 means no key. The old key's name and code replace it only when parsing produced a
        // key name.
        m_hotkeyBtn->SetTag(0);
        if (!m_oldHotkey->keyName.empty()) {
            m_hotkeyBtn->SetText(m_oldHotkey->keyName);
            m_hotkeyBtn->SetTag(m_oldHotkey->key);
        }
    }
    // The initial client size is the baseline that ToggleKeyboard adds to and subtracts from.
    const SIZE size = m_pm.GetClientSize();
    m_windowWidth = size.cx;
    m_windowHeight = size.cy;
    // Selecting "enable" enables the key-input layout and selecting "disable" greys it out. Events
    // for an option being deselected are ignored.
    for (auto [option, enable] : {std::pair{m_enableOption, true}, std::pair{m_disableOption, false}}) {
        if (option) {
            option->OnNotify += [this, enable](TNotifyUI& msg) {
                if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && static_cast<COptionUI*>(msg.pSender)->IsSelected() &&
                    m_enableLayout) {
                    m_enableLayout->SetEnabled(enable);
                }
                return true;
            };
        }
    }
    BindClick(m_pm, u"keyboard_btn", [this] { ToggleKeyboard(); });
    BindClick(m_pm, u"cancel_btn", [this] { Close(2); });
    // Every key of the on-screen keyboard records its key code (its user data).
    if (auto* board = dynamic_cast<CContainerUI*>(m_board)) {
        for (int r = 0; r < board->GetCount(); ++r) {
            auto* row = dynamic_cast<CContainerUI*>(board->GetItemAt(r));
            for (int k = 0; row && k < row->GetCount(); ++k) {
                CControlUI* key = row->GetItemAt(k);
                key->OnNotify += [this, key](TNotifyUI& msg) {
                    if (msg.sType == DUI_MSGTYPE_CLICK && m_hotkeyBtn) {
                        // from_chars leaves code at 0 when the user data does not start with
                        // digits. Such a key records tag 0, which Validate refuses.
                        const std::string digits = Utf16ToUtf8(key->GetUserData());
                        unsigned code = 0;
                        std::from_chars(digits.data(), digits.data() + digits.size(), code);
                        m_hotkeyBtn->SetText(key->GetText());
                        m_hotkeyBtn->SetTag(code);
                    }
                    return true;
                };
            }
        }
    }
}

LRESULT CHotkeyDialogBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // Keys are recorded only while "enable" is selected. A key that IsHotkeyKey rejects resets the
    // button to the placeholder with tag 0.
    if (uMsg == WM_KEYDOWN && m_enableOption && m_enableOption->IsSelected() && m_hotkeyBtn) {
        const auto key = static_cast<unsigned>(wParam);
        if (IsHotkeyKey(key)) {
            RecordKey(key);
        } else {
            m_hotkeyBtn->SetText(kNoKey);
            m_hotkeyBtn->SetTag(0);
        }
    }
    // Every message, including recorded key presses, still reaches the base window.
    return CustomWindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void CHotkeyDialogBase::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == u"closebtn") {
        Close(2);
        return;
    }
    CustomWindowImplBase::Notify(msg);
}

void CHotkeyDialogBase::RecordKey(unsigned virtualKey) {
    if (m_hotkeyBtn) {
        // The tag holds the virtual-key code, and BuildText writes that number into the hotkey
        // text.
        m_hotkeyBtn->SetText(VirtualKeyToText(virtualKey));
        m_hotkeyBtn->SetTag(virtualKey);
    }
}

std::u16string CHotkeyDialogBase::GetStatusText() const {
    return m_status ? m_status->GetText() : std::u16string();
}

void CHotkeyDialogBase::ShowStatus(std::u16string_view text) {
    if (m_status) {
        m_status->SetTextColor(kRed);
        m_status->SetText(text);
    }
}

std::u16string CHotkeyDialogBase::ModifierValue() const {
    // A missing combo or an empty selection gives an empty modifier, which Validate then limits to
    // F1 through F10.
    if (!m_modifierCombo || m_modifierCombo->GetCurSel() < 0) {
        return {};
    }
    return m_modifierCombo->GetListItem(m_modifierCombo->GetCurSel())->GetUserData();
}

unsigned CHotkeyDialogBase::KeyCode() const {
    return m_hotkeyBtn ? static_cast<unsigned>(m_hotkeyBtn->GetTag()) : 0;
}

bool CHotkeyDialogBase::HotkeyDisabled() const {
    return m_disableOption && m_disableOption->IsSelected();
}

bool CHotkeyDialogBase::ReadChangedHotkey(std::u16string& text) {
    if (!Validate()) {
        return false;
    }
    // Resetting first means a disabled hotkey leaves nothing from an earlier parse in m_newHotkey.
    m_newHotkey->Reset();
    if (!HotkeyDisabled()) {
        m_newHotkey->Parse(BuildText());
    }
    text = m_newHotkey->storedValue;
    // Validate has passed, but parsing can still produce no stored value; that case is refused
    // with the same message.
    if (!HotkeyDisabled() && text.empty()) {
        ShowStatus(u"按键不能为空，请直接在键盘上输入");
        return false;
    }
    // Saving the same text as before, for example "" when the hotkey was already off, closes the
    // dialog with 1 and sends nothing.
    if (text == m_currentText) {
        Close(1);
        return false;
    }
    return true;
}

bool CHotkeyDialogBase::Validate() {
    if (HotkeyDisabled()) {
        return true;
    }
    const std::u16string keyText = m_hotkeyBtn ? m_hotkeyBtn->GetText() : std::u16string();
    // An empty label, the placeholder or tag 0 all count as no key.
    if (keyText.empty() || keyText == kNoKey || KeyCode() == 0) {
        ShowStatus(u"按键不能为空，请直接在键盘上输入");
        return false;
    }
    const std::u16string modifier = ModifierValue();
    // The reserved check uses the key's label, not its code, joined to the modifier value by "_".
    if (IsReservedHotkey(modifier + u"_" + keyText)) {
        ShowStatus(kHotkeyTaken);
        return false;
    }
    // Without a modifier, only codes VK_F1 through VK_F10 pass. F11, or the letter A on its own,
    // is refused.
    if (modifier.empty() && (KeyCode() < VK_F1 || KeyCode() > VK_F10)) {
        ShowStatus(u"不使用功能键的话，只支持F1~F10");
        return false;
    }
    return true;
}

std::u16string CHotkeyDialogBase::BuildText() const {
    if (HotkeyDisabled()) {
        return {};
    }
    const std::u16string modifier = ModifierValue();
    // Modifier value "Ctrl" with key code 65 gives "Ctrl_65". No modifier with F5 (code 116) gives
    // "116".
    return (modifier.empty() ? modifier : modifier + u"_") + AsciiToUtf16(std::to_string(KeyCode()));
}

void CHotkeyDialogBase::ToggleKeyboard() {
    if (!m_board) {
        return;
    }
    const GlobalData& data = GlobalData::GetInstance();
    const int delta = data.adaptDpi ? data.ScaleToDpi(kBoardHeight) : kBoardHeight;
    // The board's own visibility decides the direction, so each call reverses the previous one.
    const bool show = !m_board->IsOwnVisible();
    m_board->SetVisible(show);
    // m_windowHeight accumulates. For example, 300 becomes 440 when the board opens with an
    // unscaled 140, and goes back to 300 when it closes.
    m_windowHeight += show ? delta : -delta;
    ResizeClient(m_windowWidth, m_windowHeight);
    if (m_keyboardBtn) {
        // While the board is open the button takes the collapse look; when it is folded away, the
        // popup look.
        m_keyboardBtn->ApplyAttributeList(show ? kStyleKeyboardCollapse : kStyleKeyboardPopup);
    }
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}
