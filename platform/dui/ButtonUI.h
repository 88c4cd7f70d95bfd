#pragma once

#include "platform/dui/LabelUI.h"

// A label that is pressed: images and colours per state (normal, hot, pushed, focused, disabled),
// "click" when the left button goes down and up on it (or Space while it has the focus).
class CButtonUI : public CLabelUI {
public:
    CButtonUI();

    std::u16string_view GetClass() const override { return u"ButtonUI"; }

    // Sends "click"; false when disabled.
    virtual bool Activate();

    const std::u16string& GetNormalImage() const { return m_normalImage; }
    void SetNormalImage(std::u16string_view image);
    void SetHotImage(std::u16string_view image);
    void SetPushedImage(std::u16string_view image);
    void SetFocusedImage(std::u16string_view image);
    void SetDisabledImage(std::u16string_view image);
    // Drawn over the state image in every state (a mark on a colour tile).
    void SetForeImage(std::u16string_view image);
    const std::u16string& GetForeImage() const { return m_foreImage; }
    void SetHotTextColor(ARGB color) { m_hotTextColor = color; }
    void SetPushedTextColor(ARGB color) { m_pushedTextColor = color; }
    void SetFocusedTextColor(ARGB color) { m_focusedTextColor = color; }
    void SetHotBkColor(ARGB color) { m_hotBkColor = color; }
    void SetPushedBkColor(ARGB color) { m_pushedBkColor = color; }
    bool IsHot() const { return m_hot; }
    bool IsPushed() const { return m_pushed; }

    bool IsStaticForCaption() const override { return false; }
    void DoEvent(TEventUI& event) override;
    void PaintBkColor(HDC hDC) override;
    void PaintStatusImage(HDC hDC) override;
    void PaintText(HDC hDC) override;
    void SetAttribute(std::u16string_view name, std::u16string_view value) override;

protected:
    virtual ARGB StateBkColor() const;
    virtual ARGB StateTextColor() const;
    virtual const std::u16string* StateImage() const;

    std::u16string m_normalImage;
    std::u16string m_hotImage;
    std::u16string m_pushedImage;
    std::u16string m_focusedImage;
    std::u16string m_disabledImage;
    std::u16string m_foreImage;
    ARGB m_hotTextColor = 0;
    ARGB m_pushedTextColor = 0;
    ARGB m_focusedTextColor = 0;
    ARGB m_hotBkColor = 0;
    ARGB m_pushedBkColor = 0;
    ARGB m_disabledBkColor = 0;
    bool m_hot = false;
    bool m_pushed = false;
    bool m_captured = false;
};
