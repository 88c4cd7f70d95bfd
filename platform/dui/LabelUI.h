#pragma once

#include "platform/dui/ControlUI.h"

// A text: font of the window's table, colour, alignment, padding, one line with an ellipsis or
// word-wrapped, plain or with the mark-up of UIMarkup.h ("showhtml"). With "autocalcwidth" (or
// "autocalcheight") the label asks its layout for the size of its text.
class CLabelUI : public CControlUI {
public:
    CLabelUI();

    std::u16string_view GetClass() const override { return u"LabelUI"; }

    void SetText(std::u16string_view text) override;
    int GetFont() const { return m_font; }
    void SetFont(int font);
    ARGB GetTextColor() const { return m_textColor; }
    void SetTextColor(ARGB color);
    ARGB GetDisabledTextColor() const { return m_disabledTextColor; }
    void SetDisabledTextColor(ARGB color);
    UINT GetTextStyle() const { return m_textStyle; }
    void SetTextStyle(UINT style);
    RECT GetTextPadding() const; // scaled
    void SetTextPadding(RECT padding);
    bool IsShowHtml() const { return m_showHtml; }
    void SetShowHtml(bool showHtml = true);
    bool GetAutoCalcWidth() const { return m_autoCalcWidth; }
    void SetAutoCalcWidth(bool autoCalc);
    bool GetAutoCalcHeight() const { return m_autoCalcHeight; }
    void SetAutoCalcHeight(bool autoCalc);

    // The text's size in pixels without padding: one line, or wrapped at maxWidth with word break.
    SIZE GetTextExtent(int maxWidth = 9999) const;

    SIZE EstimateSize(SIZE available) override;
    void PaintText(HDC hDC) override;
    void SetAttribute(std::u16string_view name, std::u16string_view value) override;

protected:
    ARGB CurrentTextColor() const;

    int m_font = -1;
    ARGB m_textColor = 0;
    ARGB m_disabledTextColor = 0;
    UINT m_textStyle = DT_VCENTER | DT_SINGLELINE;
    RECT m_rcTextPadding{};
    bool m_showHtml = false;
    bool m_autoCalcWidth = false;
    bool m_autoCalcHeight = false;

    // Measuring is the dear part of filling long lists; the last answer is kept.
    mutable std::u16string m_measuredText;
    mutable int m_measuredKey[4] = {-1, -1, -1, -1};
    mutable SIZE m_measured{};
};
