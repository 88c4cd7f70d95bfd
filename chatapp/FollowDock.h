#pragma once

#include "chatapp/FollowPanels.h"
#include "platform/win/WinTypes.h"

class CPaintManagerUI;

// The dock, hide and mode-switch operations of the knowledge-base window, for the window that
// stands in its place: docking beside the chat window in front (follow mode), standing alone at the
// screen edge (standby mode), and the follow ("follow_btn") and pin ("hover_btn") buttons of its
// top row ("top_menu_layout"). The window owns one and calls it from its handlers. UI thread.
class FollowDock {
public:
    // The window and its controls (pm may be null: no buttons to update).
    FollowDock(HWND window, CPaintManagerUI* pm);
    void SetSearchBox(ISearchBoxPanel* searchBox) { m_searchBox = searchBox; }

    void ShowFollow(HWND hwnd, HWND topHwnd);
    void HideFollow();
    // The dock rectangle beside a chat window's rectangle.
    RECT ComputeFollowRect(const RECT& chat) const;
    void UpdateFollowButtons();
    void SwitchToStandby();
    void SwitchToFollow();
    void OnFollowButtonClick();
    void OnPinButtonClick();
    void OnTipClick();
    // WM_REDOCK: in follow mode, beside the current chat window again.
    void Redock();

private:
    void HideSearchBox();

    HWND m_hwnd;
    CPaintManagerUI* m_pm;
    ISearchBoxPanel* m_searchBox = nullptr;
    bool m_standbyPlaced = false;
    // The top row's width with every button, in pixels.
    int m_rowWidth = 0;
};
