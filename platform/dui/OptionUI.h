#pragma once

#include "platform/dui/ButtonUI.h"

// A button that stays selected. Options of one "group" are a radio group: selecting one clears
// the others. Every change of the selection sends "selectchanged" (unless asked not to).
class COptionUI : public CButtonUI {
public:
    ~COptionUI() override;

    std::u16string_view GetClass() const override { return u"OptionUI"; }

    const std::u16string& GetGroup() const { return m_group; }
    void SetGroup(std::u16string_view group);
    bool IsSelected() const { return m_selected; }
    virtual void Selected(bool selected, bool sendNotify = true);
    bool Activate() override;

    void SetSelectedImage(std::u16string_view image);
    void SetSelectedHotImage(std::u16string_view image);
    void SetSelectedTextColor(ARGB color) { m_selectedTextColor = color; }
    void SetSelectedBkColor(ARGB color) { m_selectedBkColor = color; }

    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
    void SetAttribute(std::u16string_view name, std::u16string_view value) override;

protected:
    ARGB StateBkColor() const override;
    ARGB StateTextColor() const override;
    const std::u16string* StateImage() const override;

    std::u16string m_group;
    bool m_selected = false;
    std::u16string m_selectedImage;
    std::u16string m_selectedHotImage;
    ARGB m_selectedTextColor = 0;
    ARGB m_selectedBkColor = 0;
    ARGB m_selectedHotBkColor = 0;
};
