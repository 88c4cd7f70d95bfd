#pragma once

#include "platform/dui/ListContainerElementUI.h"

#include <string>

class CButtonUI;
class CLabelUI;
class CPhraseWnd;

// One row of the phrase manager's list: the place number, the phrase and its delete button. The
// agent drags a row up or down to reorder; the row only reports the drag ("dragbegin", "dragging",
// "dragend") and paints a ghost of itself under the pointer meanwhile. Its owner reads the press and
// drop points and moves it.
class CPhraseListItemUI : public CListContainerElementUI {
public:
    CPhraseListItemUI() = default;
    ~CPhraseListItemUI() override;

    std::u16string_view GetClass() const override { return u"PhraseListItemUI"; }

    // index is the 1-based place in the list; the delete button's click goes to the owner's
    // OnDeletePhrase.
    void CreateItem(int index, int id, const std::u16string& text, CPhraseWnd* owner);
    // The place changed: the number text and label follow.
    void SetItemIndex(int index);

    int GetItemIndex() const { return m_index; }
    int GetPhraseId() const { return m_id; }
    const std::u16string& GetIndexText() const { return m_indexText; }
    const std::u16string& GetPhraseText() const { return m_text; }
    CLabelUI* GetIndexLabel() const { return m_indexLabel; }
    CLabelUI* GetPhraseLabel() const { return m_phraseLabel; }
    CButtonUI* GetDeleteButton() const { return m_deleteButton; }
    // Where the last drag went down and where it was last seen (window pixels).
    POINT GetDownPoint() const { return m_downPoint; }
    POINT GetLastPoint() const { return m_lastPoint; }
    bool IsDragging() const { return m_dragging; }
    // The mark-up the ghost shows.
    std::u16string GhostText() const;
    RECT GetGhostRect() const { return m_ghost; }

    void DoEvent(TEventUI& event) override;
    void DoPostPaint(HDC hDC, const RECT& rcPaint) override;

private:
    void ReleaseCapture();

    int m_index = 0;
    int m_id = 0;
    std::u16string m_indexText;
    std::u16string m_text;
    CLabelUI* m_indexLabel = nullptr;
    CLabelUI* m_phraseLabel = nullptr;
    CButtonUI* m_deleteButton = nullptr;

    bool m_pressed = false;
    bool m_dragging = false;
    bool m_captured = false;
    POINT m_downPoint{};
    POINT m_lastPoint{};
    POINT m_ghostPoint{};
    RECT m_ghost{};
};

// "05. " for place 5, "12. " for place 12.
std::u16string FormatPhraseIndex(int index);
