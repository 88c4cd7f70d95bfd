#pragma once

#include "platform/dui/OptionUI.h"

// An option without a group: each click turns it over.
class CCheckBoxUI : public COptionUI {
public:
    std::u16string_view GetClass() const override { return u"CheckBoxUI"; }

    bool GetCheck() const { return IsSelected(); }
    void SetCheck(bool check, bool sendNotify = true) { Selected(check, sendNotify); }
};
