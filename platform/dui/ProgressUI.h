#pragma once

#include "platform/dui/LabelUI.h"

// A bar filled from min to max by its value ("forecolor" or "foreimage"), with the label's text.
class CProgressUI : public CLabelUI {
public:
    std::u16string_view GetClass() const override { return u"ProgressUI"; }

    int GetMinValue() const { return m_min; }
    void SetMinValue(int value);
    int GetMaxValue() const { return m_max; }
    void SetMaxValue(int value);
    int GetValue() const { return m_value; }
    void SetValue(int value);
    bool IsHorizontal() const { return m_horizontal; }
    void SetHorizontal(bool horizontal = true);
    ARGB GetForeColor() const { return m_foreColor; }
    void SetForeColor(ARGB color);
    void SetForeImage(std::u16string_view image);
    // The filled part of the bar in window pixels.
    RECT GetForeRect() const;

    void PaintStatusImage(HDC hDC) override;
    void SetAttribute(std::u16string_view name, std::u16string_view value) override;

private:
    int m_min = 0;
    int m_max = 100;
    int m_value = 0;
    bool m_horizontal = true;
    ARGB m_foreColor = 0xFF3A84FF;
    std::u16string m_foreImage;
};
