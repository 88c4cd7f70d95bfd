#pragma once

#include "chatapp/HotkeyItem.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The global-search hotkey of an account that never chose one. Not Alt+Space: the common Linux
// desktops (openbox, GNOME, KDE, Xfce) keep that for their window menu, and a new agent would meet
// the conflict box at every start.
inline constexpr std::u16string_view kDefaultGlobalSearchHotkey = u"Ctrl_Alt_32";

// One reply hotkey of the service's hotkey list.
struct ReplyHotkeyEntry {
    int id = 0;
    int faqId = 0;
    std::u16string hotkey;
};

// What a WM_HOTKEY id stands for, for the main window's dispatch.
struct HotkeyCommand {
    enum Kind { None, FocusMini, FocusSide, ShowHideSide, GlobalSearch, SendReply };
    Kind kind = None;
    int replyId = 0;
    unsigned key = 0;
};

// The registry of every global hotkey of the logged-in account: three fixed hotkeys (focus the
// search box Alt+Z, focus the knowledge-base window Alt+W, show or hide Alt+X), the global-search
// hotkey and the per-reply hotkeys. All are registered on the main window (SystemConf::mainWnd),
// which receives WM_HOTKEY. Used on the UI thread; LoadReplyHotkeys also on the first-sync worker
// while the UI waits for it.
class HotkeyManager {
public:
    static HotkeyManager& GetInstance();

    // The configurable hotkey of the global search window ("Alt_32" unless the settings say else);
    // null after UnregisterAll until the settings create it again.
    HotkeyItem* GetGlobalSearchItem() { return m_globalSearch.get(); }
    // Creates the global-search item when there is none yet and returns it.
    HotkeyItem& EnsureGlobalSearchItem();
    HotkeyItem* GetFocusMiniItem() { return m_focusMini.get(); }
    HotkeyItem* GetFocusSideItem() { return m_focusSide.get(); }
    HotkeyItem* GetShowHideSideItem() { return m_showHideSide.get(); }

    // Start-up: the fixed hotkeys, the global search, the reply hotkeys, then one conflict report.
    void RegisterAll();
    // Each creates its item on first use and registers it only while its enable flag is on.
    bool RegisterFocusMini();
    bool RegisterFocusSide();
    bool RegisterShowHideSide();
    void UnregisterFocusMini();
    void UnregisterFocusSide();
    void UnregisterShowHideSide();
    void UnregisterGlobalSearch();
    // Drops items without a reply or whose reply is gone; registers the others not yet registered.
    void RegisterReplyHotkeys();
    // One system-modal box listing every hotkey that failed since the list was last emptied.
    void ReportConflicts();
    void ClearConflicts() { m_conflicts.clear(); }
    const std::vector<std::u16string>& Conflicts() const { return m_conflicts; }

    // The service's list; a later entry with a text already present is dropped.
    void LoadReplyHotkeys(const std::vector<ReplyHotkeyEntry>& entries);
    HotkeyItem* FindByReplyId(int replyId);
    // The reply hotkey stored under a text ("Ctrl_65"), or null.
    HotkeyItem* FindByText(std::u16string_view text);
    // The service took a reply's new hotkey: the entry of the old text keeps its text with reply id
    // 0 (the next RegisterReplyHotkeys drops it); the new text's entry, made on window when missing,
    // goes to the reply. Gives the reply that held the new text before (0: none).
    int AssignReplyHotkey(std::u16string_view oldText, std::u16string_view newText, int replyId, HWND window);
    const std::map<std::u16string, std::unique_ptr<HotkeyItem>>& ReplyHotkeys() const { return m_replyHotkeys; }
    HotkeyCommand CommandOf(uintptr_t hotkeyId) const;

    // Logout, session end and exit: every item unregistered and freed.
    void UnregisterAll();
    // Process end: every registered hotkey released, the table and the conflict list emptied.
    void ReleaseAll();

    // The knowledge cache answers whether a reply exists; until it is set every reply counts as
    // present.
    void SetReplyLookup(std::function<bool(int replyId)> lookup) { m_replyExists = std::move(lookup); }

    // Back to the state after construction (tests, and the next account in the same process).
    void ResetForTest();

    // Enable flags of the three fixed hotkeys, kept in the account settings.
    bool enableFocusMini = true;
    bool enableFocusSide = true;
    bool enableShowHideSide = true;

private:
    HotkeyManager();
    bool RegisterFixed(std::unique_ptr<HotkeyItem>& item, bool enabled, char16_t letter, std::u16string_view title,
                       std::u16string_view atomName);
    void UnregisterItem(HotkeyItem* item);
    bool ReplyExists(int replyId) const;

    std::unique_ptr<HotkeyItem> m_focusMini;
    std::unique_ptr<HotkeyItem> m_focusSide;
    std::unique_ptr<HotkeyItem> m_showHideSide;
    std::map<std::u16string, std::unique_ptr<HotkeyItem>> m_replyHotkeys;
    std::vector<std::u16string> m_conflicts;
    std::unique_ptr<HotkeyItem> m_globalSearch;
    std::function<bool(int)> m_replyExists;
};
