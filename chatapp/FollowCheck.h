#pragma once

#include "chatapp/FollowPanels.h"
#include "chatapp/SupportIM.h"
#include "platform/win/WinTypes.h"

// The follow check of the main window: every 200 ms it classifies the window in front, decides the
// follow state (GlobalData::followState: 0 nothing docked, 1 the followed chat app or a panel in
// front, 2 another window in front) and docks, shows or hides the panels. The main window runs
// OnFollowCheck from its follow timer while both panels exist, and OnCleanTimer every 10 minutes.
// UI thread only.
class FollowCheck {
public:
    FollowCheck() = default;
    // The panels (not owned; either may be null).
    void SetPanels(IFollowPanel* faqWnd, ISearchBoxPanel* searchBox);

    void OnFollowCheck();
    void UpdateFollowState();
    void ApplyFollowEntry(FollowEntry* entry);
    void SetFollowState(int state);
    // true: the search box and the knowledge-base window dock at the current entry; false: both hide.
    void ShowFollowWnd(bool show);
    void HideFollowWnd();
    void OnCleanTimer();

private:
    IFollowPanel* m_faqWnd = nullptr;
    ISearchBoxPanel* m_searchBox = nullptr;
};
