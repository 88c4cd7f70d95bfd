#pragma once

#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"

#include <array>
#include <memory>
#include <vector>

class CComboUI;
class CContainerUI;
class CControlUI;
class CTreeViewUI;

// The emoticon picker of the reply editor: up to 9 emoticons of the cache, chosen by type, department
// and group, shown in a bar of 9 slots in the order they were ticked. It sends nothing; the opener
// reads the chosen ids once the modal run ended with 1.
class CSelectEmoticonWnd : public CustomWindowImplBase {
public:
    static constexpr size_t kMaxChosen = 9;

    // The chosen ids also go to result, which outlives the window (the toolkit frees the window as
    // it closes).
    explicit CSelectEmoticonWnd(HWND opener, std::shared_ptr<std::vector<int>> result = {})
        : m_opener(opener), m_result(std::move(result)) {}

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CSelectEmoticonWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CSelectEmoticonWnd"); }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;

    // The tree for the chosen type (and department).
    void LoadGroups();
    // The tiles of one group.
    void ShowGroup(int groupId);
    // A tile's box turned on or off.
    void OnTileChecked(int id, bool checked);
    // The emoticon of a bar slot taken out again.
    void OnSlotClicked(int slot);
    void RefreshBar();
    void OnOk();
    void OnCancel();

    const std::vector<int>& Chosen() const { return m_chosen; }
    CTreeViewUI* GetTree() const { return m_tree; }
    CContainerUI* GetTiles() const { return m_tiles; }

private:
    HWND m_opener = nullptr;
    std::shared_ptr<std::vector<int>> m_result;
    std::vector<int> m_chosen;
    std::array<CControlUI*, kMaxChosen> m_slots{};
    CComboUI* m_typeCombo = nullptr;
    CComboUI* m_groupCombo = nullptr;
    CTreeViewUI* m_tree = nullptr;
    CContainerUI* m_tiles = nullptr;
};

// Runs the picker modally over the parent ("选择表情图"); the chosen ids in order when it ended with
// 1, else nothing.
std::vector<int> PickEmoticons(HWND parent);
