#pragma once

#include "platform/win/WinTypes.h"

// The two docked panels as the follow check, the floating button and the follow chooser use them.
// The knowledge-base window (CFaqSortWnd) and the search box implement these; the chat-app tests
// dock a plain stand-in window instead.

// The knowledge-base window's dock and mode operations.
class IFollowPanel {
public:
    virtual ~IFollowPanel() = default;
    virtual HWND GetHWND() const = 0;
    // Docks beside the chat window (the rectangle of topHwnd, or of hwnd when it is null).
    virtual void ShowFollow(HWND hwnd, HWND topHwnd) = 0;
    virtual void HideFollow() = 0;
    virtual void SwitchToStandby() = 0;
    virtual void SwitchToFollow() = 0;
    // A "click" of the follow button, as if the agent had pressed it.
    virtual void ClickFollowButton() = 0;
};

// The docked search box under the chat window.
class ISearchBoxPanel {
public:
    virtual ~ISearchBoxPanel() = default;
    virtual HWND GetHWND() const = 0;
    // The search result popup of the box; null when it has none.
    virtual HWND GetPopupHWND() const = 0;
    virtual void ShowMiniSearch(HWND hwnd, HWND topHwnd, bool isWeWork) = 0;
    virtual void HideMiniSearch() = 0;
    // The phrase bar and the search-history bar follow where the agent is: foreground is the window
    // in front at this check.
    virtual void SwapBars(HWND foreground) = 0;
};
