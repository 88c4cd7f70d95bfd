#pragma once

#include "kbwindow/DragListItemUI.h"

#include <string>

class CLabelUI;

// One row of the sort dialog: a category or emoticon group, which the agent drags up or down.
class CCateListItemUI : public CDragListItemUI {
public:
    CCateListItemUI() = default;

    std::u16string_view GetClass() const override { return u"CateListItemUI"; }

    void CreateItem(int id, int showOrder, const std::u16string& name);

    int GetId() const { return m_id; }
    int GetShowOrder() const { return m_showOrder; }
    const std::u16string& GetName() const { return m_name; }
    // Names over 30 characters end after 27 with "...".
    std::u16string GhostText() const override;

    void DoEvent(TEventUI& event) override;

protected:
    int DragStartDistance() const override;
    int GhostStep() const override;
    int GhostFont() const override;

private:
    int m_id = 0;
    int m_showOrder = 0;
    std::u16string m_name;
    CLabelUI* m_label = nullptr;
};
