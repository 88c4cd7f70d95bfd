#pragma once

#include "platform/dui/LabelUI.h"

#include <memory>

// A one-line text box (a Qt line edit placed over the control): tip text while empty,
// "textchanged" on every change the agent makes, "return" on Enter, password and read-only
// modes, a character limit, and select-all when it takes the focus ("autoselall").
class CEditUI : public CLabelUI {
public:
    CEditUI();
    ~CEditUI() override;

    std::u16string_view GetClass() const override { return u"EditUI"; }

    std::u16string GetText() const override;
    // Sets the text without "textchanged" (as a program change).
    void SetText(std::u16string_view text) override;
    const std::u16string& GetTipValue() const { return m_tipValue; }
    void SetTipValue(std::u16string_view tip);
    void SetTipValueColor(ARGB color);
    UINT GetMaxChar() const { return m_maxChar; }
    void SetMaxChar(UINT maxChar);
    bool IsReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);
    bool IsPasswordMode() const { return m_password; }
    void SetPasswordMode(bool password);
    void SetNumberOnly(bool numberOnly);
    bool IsSelAllOnFocus() const { return m_selAllOnFocus; }
    void SetSelAllOnFocus(bool selAll) { m_selAllOnFocus = selAll; }
    void SetSel(int start, int end);
    void SetSelAll();
    // Replaces the selection (or inserts at the caret) as if typed: "textchanged" follows.
    void SetReplaceSel(std::u16string_view text);

    bool IsStaticForCaption() const override { return false; }
    void DoInit() override;
    void SetPos(RECT rc, bool needInvalidate = true) override;
    void SetVisible(bool visible = true) override;
    void SetInternVisible(bool visible = true) override;
    void EnableChanged() override;
    void DoEvent(TEventUI& event) override;
    void PaintText(HDC hDC) override;
    void SetAttribute(std::u16string_view name, std::u16string_view value) override;

private:
    struct Impl;
    void EnsureWidget();
    void SyncWidget();

    std::unique_ptr<Impl> m_impl;
    std::u16string m_tipValue;
    ARGB m_tipValueColor = 0xFFBAC0C5;
    UINT m_maxChar = 0;
    bool m_readOnly = false;
    bool m_password = false;
    bool m_numberOnly = false;
    bool m_selAllOnFocus = false;
};
