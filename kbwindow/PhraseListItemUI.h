#pragma once

#include "kbwindow/DragListItemUI.h"

#include <string>

class CButtonUI;
class CLabelUI;
class CPhraseWnd;

// One row of the phrase manager's list: the place number, the phrase and its delete button. The
// agent drags a row up or down to reorder.
class CPhraseListItemUI : public CDragListItemUI {
public:
    CPhraseListItemUI() = default;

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
    std::u16string GhostText() const override;

    void DoEvent(TEventUI& event) override;

protected:
    int DragStartDistance() const override;
    int GhostStep() const override;
    int GhostFont() const override;
    // A disabled list (a request runs) takes no new order.
    bool CanStartDrag() const override { return IsEnabled(); }
    // Only the moves the ghost follows reach the list.
    bool PassesPressedMoves() const override { return false; }

private:
    int m_index = 0;
    int m_id = 0;
    std::u16string m_indexText;
    std::u16string m_text;
    CLabelUI* m_indexLabel = nullptr;
    CLabelUI* m_phraseLabel = nullptr;
    CButtonUI* m_deleteButton = nullptr;
};

// "05. " for place 5, "12. " for place 12.
std::u16string FormatPhraseIndex(int index);
