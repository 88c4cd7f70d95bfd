#pragma once

#include "platform/dui/ListContainerElementUI.h"

#include <string>

class CLabelUI;

// One row of the sort dialog: a category or emoticon group. The agent drags it up or down; the row
// reports the drag ("dragbegin", "dragging", "dragend") and paints a ghost of itself meanwhile,
// and the dialog reads the press and drop points and moves it.
class CCateListItemUI : public CListContainerElementUI {
public:
    CCateListItemUI() = default;
    ~CCateListItemUI() override;

    std::u16string_view GetClass() const override { return u"CateListItemUI"; }

    void CreateItem(int id, int showOrder, const std::u16string& name);

    int GetId() const { return m_id; }
    int GetShowOrder() const { return m_showOrder; }
    const std::u16string& GetName() const { return m_name; }
    POINT GetStartPoint() const { return m_startPoint; }
    POINT GetCurrentPoint() const { return m_currentPoint; }
    bool IsDragging() const { return m_dragging; }
    // The mark-up the ghost shows: names over 30 characters end after 27 with "...".
    std::u16string GhostText() const;

    void DoEvent(TEventUI& event) override;
    void DoPostPaint(HDC hDC, const RECT& rcPaint) override;

private:
    void ReleaseCapture();

    int m_id = 0;
    int m_showOrder = 0;
    std::u16string m_name;
    CLabelUI* m_label = nullptr;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_captured = false;
    POINT m_startPoint{};
    POINT m_currentPoint{};
    POINT m_lastPoint{};
    RECT m_ghost{};
};
