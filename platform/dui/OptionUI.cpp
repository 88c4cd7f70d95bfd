/*
 * A button with a sticky selected state. Options with a non-empty group register with their paint
 * manager, and selecting one clears every other selected member of that group. Group membership
 * follows SetGroup, SetManager and the destructor, so the manager's list holds only live options.
 * Selected colours and images override the button's own while selected, and fall back to them when
 * unset.
 */
#include "platform/dui/OptionUI.h"

#include "platform/dui/PaintManagerUI.h"

// Leaves its group so the manager's list no longer holds this control.
COptionUI::~COptionUI() {
    if (m_manager && !m_group.empty()) {
        m_manager->RemoveOptionGroup(m_group, this);
    }
}

void COptionUI::SetGroup(std::u16string_view group) {
    if (m_group == group) {
        return;
    }
    // Leaves the old group before joining the new one; an empty name means no group.
    if (m_manager && !m_group.empty()) {
        m_manager->RemoveOptionGroup(m_group, this);
    }
    m_group = group;
    if (m_manager && !m_group.empty()) {
        m_manager->AddOptionGroup(m_group, this);
    }
    Selected(m_selected, false);
}

void COptionUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
    // When the manager changes, the option leaves the group kept by the old one.
    if (m_manager != manager && m_manager && !m_group.empty()) {
        m_manager->RemoveOptionGroup(m_group, this);
    }
    // Computed before the base call, comparing with the manager held until then.
    const bool added = manager && manager != m_manager && !m_group.empty();
    CButtonUI::SetManager(manager, parent, init);
    if (added) {
        manager->AddOptionGroup(m_group, this);
        // An option marked selected before it had a manager is reselected now, so the rest of the
        // group is cleared, silently.
        if (m_selected) {
            // The layout selected this one: the group agrees, without notifications.
            m_selected = false;
            Selected(true, false);
        }
    }
}

void COptionUI::Selected(bool selected, bool sendNotify) {
    // Repeating the current state does nothing and sends nothing.
    if (m_selected == selected) {
        return;
    }
    m_selected = selected;
    if (m_selected && m_manager && !m_group.empty()) {
        if (const std::vector<CControlUI*>* group = m_manager->GetOptionGroup(m_group)) {
            // Handlers reached through the notifications may change the group, so a copy is
            // walked. Deselecting never touches the group, so this cannot recurse further.
            const std::vector<CControlUI*> members = *group;
            for (CControlUI* member : members) {
                auto* option = dynamic_cast<COptionUI*>(member);
                if (option && option != this && option->IsSelected()) {
                    option->Selected(false, sendNotify);
                }
            }
        }
    }
    if (sendNotify && m_manager) {
        m_manager->SendNotify(this, DUI_MSGTYPE_SELECTCHANGED);
    }
    Invalidate();
}

bool COptionUI::Activate() {
    if (!CButtonUI::Activate()) {
        return false;
    }
    // A grouped option only ever selects on click, like a radio button; an ungrouped one toggles.
    if (!m_group.empty()) {
        Selected(true);
    } else {
        Selected(!m_selected);
    }
    return true;
}

void COptionUI::SetSelectedImage(std::u16string_view image) {
    m_selectedImage = image;
    Invalidate();
}

void COptionUI::SetSelectedHotImage(std::u16string_view image) {
    m_selectedHotImage = image;
    Invalidate();
}

ARGB COptionUI::StateBkColor() const {
    if (m_selected) {
        // A colour of 0 counts as unset and falls back; while hot, the selected-hot colour wins
        // over the selected one.
        if (m_hot && m_selectedHotBkColor != 0) {
            return m_selectedHotBkColor;
        }
        if (m_selectedBkColor != 0) {
            return m_selectedBkColor;
        }
    }
    return CButtonUI::StateBkColor();
}

ARGB COptionUI::StateTextColor() const {
    // The selected text colour is used only while the option is enabled.
    if (m_selected && IsEnabled() && m_selectedTextColor != 0) {
        return m_selectedTextColor;
    }
    return CButtonUI::StateTextColor();
}

const std::u16string* COptionUI::StateImage() const {
    if (m_selected) {
        if (m_hot && !m_selectedHotImage.empty()) {
            return &m_selectedHotImage;
        }
        if (!m_selectedImage.empty()) {
            return &m_selectedImage;
        }
    }
    return CButtonUI::StateImage();
}

void COptionUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
    if (name == u"group") {
        SetGroup(value);
    } else if (name == u"selected") {
        // Selection from layout attributes is silent.
        Selected(ParseBoolAttr(value), false);
    } else if (name == u"selectedimage") {
        SetSelectedImage(value);
    } else if (name == u"selectedhotimage") {
        SetSelectedHotImage(value);
    } else if (name == u"selectedtextcolor") {
        SetSelectedTextColor(ParseColorAttr(value));
    } else if (name == u"selectedbkcolor") {
        SetSelectedBkColor(ParseColorAttr(value));
    } else if (name == u"selectedhotbkcolor") {
        m_selectedHotBkColor = ParseColorAttr(value);
    } else {
        CButtonUI::SetAttribute(name, value);
    }
}
