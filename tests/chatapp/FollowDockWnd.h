#pragma once

#include "chatapp/FollowDock.h"
#include "chatapp/FollowPanels.h"
#include "foundation/CustomWindowImplBase.h"

#include <memory>

// A plain window that docks beside the chat app in the knowledge-base window's place, so the
// follow tests need no knowledge base: the follow and pin buttons, docked, hidden and switched between follow
// and standby mode by FollowDock.
class CFollowDockWnd : public CustomWindowImplBase, public IFollowPanel {
public:
    std::u16string GetWindowClassName() const override;
    std::u16string GetSkinFile() override;
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    // IFollowPanel
    HWND GetHWND() const override { return m_hWnd; }
    void ShowFollow(HWND hwnd, HWND topHwnd) override;
    void HideFollow() override;
    void SwitchToStandby() override;
    void SwitchToFollow() override;
    void ClickFollowButton() override;

    void SetSearchBox(ISearchBoxPanel* searchBox);
    FollowDock* Dock() { return m_dock.get(); }

private:
    std::unique_ptr<FollowDock> m_dock;
    ISearchBoxPanel* m_searchBox = nullptr;
};
