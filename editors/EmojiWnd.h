#pragma once

#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"

#include <string>
#include <vector>

class CButtonUI;
class CContainerUI;
class Emoji;

// The emoji of the program as a grid of buttons, ten to a row, under a row of the ones used last.
// The reply editor makes it once, shows it above its emoji button at each click and gets the
// chosen emoji's id as WM_CLICK_EMOJI; it hides itself when it loses the focus.
class CEmojiWnd : public CustomWindowImplBase {
public:
    explicit CEmojiWnd(HWND owner = nullptr) : m_owner(owner) {}
    ~CEmojiWnd() override;

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CEmojiWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CEmojiWnd"); }
    void InitWindow() override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    const std::vector<int>& RecentIds() const { return m_recentIds; }
    CContainerUI* GetGrid() const { return m_grid; }
    CContainerUI* GetRecentLayout() const { return m_recent; }
    // What a click of an emoji button does.
    void OnClickEmoji(int id);

    // At most this many recent emoji are kept.
    static constexpr size_t kRecentLimit = 8;

private:
    void BuildRecentEmoji();
    void BuildAllEmoji();
    void AddRecentEmoji(int id);
    CButtonUI* AddEmojiButton(CContainerUI& row, const Emoji* emoji);

    HWND m_owner = nullptr;
    CContainerUI* m_grid = nullptr;
    CContainerUI* m_recent = nullptr;
    std::vector<int> m_recentIds;
};

// The style the reply editor makes the popup with (a tool window without parent).
inline constexpr DWORD kEmojiWndStyle = 0x90CF0000;

// The recent ids of a "usedemoji" setting: the first eight pieces, each a number above 0 that
// names an emoji and is not there yet, in order.
std::vector<int> ParseRecentEmoji(std::u16string_view setting);
