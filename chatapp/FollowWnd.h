#pragma once

#include "foundation/CustomWindowImplBase.h"
#include "platform/dui/ListContainerElementUI.h"
#include "platform/dui/ListUI.h"

#include <functional>
#include <string>
#include <vector>

class CCheckBoxUI;

// One listed application window of the follow chooser.
struct AppEntry {
    HWND hwnd = nullptr;
    HICON icon = nullptr;
    std::u16string className;
    std::u16string title;
    std::u16string processPath;
};

// A row of the chooser: a check mark, the application's picture and the window title.
class CAppListItemUI : public CListContainerElementUI {
public:
    static constexpr int kRowHeight = 36;

    CAppListItemUI(HWND chooser, const AppEntry& entry, bool checked);
    std::u16string_view GetClass() const override { return u"AppListItemUI"; }
    void DoEvent(TEventUI& event) override;
    bool IsChecked() const;
    void SetChecked(bool checked);
    HWND Window() const { return reinterpret_cast<HWND>(GetTag()); }

private:
    HWND m_chooser;
    CCheckBoxUI* m_check = nullptr;
};

// The follow chooser: the visible windows of applications that are not supported chat apps; the
// ticked ones are followed and docked to like chat apps (the generic profile, sent to by pasting).
class CFollowWnd : public CustomWindowImplBase {
public:
    // Single instance: brings an open chooser to the front, else runs a new one modally.
    // hidePanels hides both docked panels (the main window's HideFollowWnd).
    static void Open(std::function<void()> hidePanels);

    explicit CFollowWnd(std::function<void()> hidePanels = {}) : m_hidePanels(std::move(hidePanels)) {}

    std::u16string GetWindowClassName() const override;
    std::u16string GetSkinFile() override;
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    void ListApps();
    // Whether the window is one the agent may pick; a kept window is added to the entries.
    bool EnumFilter(HWND hwnd);
    void AddAppEntry(const std::u16string& className, const std::u16string& title, HWND hwnd);
    void OnSubmit();
    CListUI* AppList() const { return m_appList; }
    // The entries of the last listing, in row order.
    static const std::vector<AppEntry>& Entries();

private:
    std::function<void()> m_hidePanels;
    CListUI* m_appList = nullptr;
    HWND m_menuWindow = nullptr;
};

// The command of the row menu: "复制应用地址".
inline constexpr UINT kCommandCopyAppPath = 2024;
