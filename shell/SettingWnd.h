#pragma once

#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"

#include <functional>
#include <string>
#include <vector>

class CButtonUI;
class CControlUI;
class CCheckBoxUI;
class CEditUI;
class COptionUI;
class CTabLayoutUI;

// The settings window: nine pages of the agent's per-account settings, the machine settings
// (remembered password, automatic login, DPI adaptation, start with the desktop) and the global
// hotkeys. Most changes are stored and saved at once; the layout, the category fold state and the
// DPI adaptation keep a pending value for the next start and restart the program after asking.
class CSettingWnd : public CustomWindowImplBase {
public:
    explicit CSettingWnd(int page = 0) : m_page(page) {}
    ~CSettingWnd() override;

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CSettingWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CSettingWnd"); }
    void InitWindow() override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    // Turns to a page by number: pages 0 to 5 and 8; the AI search and advanced pages only by their
    // options.
    void SelectPage(int page);
    int GetPage() const;
    void SaveSettings();
    // The tag-order popup's choice: the scope for a position; swaps it with the position that held
    // the scope and tells the knowledge-base window. The settings record only: the file is written
    // by the next save.
    void SetTagOrder(int position, int scope);
    void UpdateGlobalSearchHotkeyText();

    HWND GetTagOrderWnd() const { return m_tagOrderWnd; }
    HWND GetColorWnd() const { return m_colorWnd; }

private:
    // A group of mutually exclusive options saved into the per-account file at once.
    struct OptionGroup {
        std::vector<std::pair<COptionUI*, int>> options;
        std::function<void(int)> store;
        std::function<void()> notify;
        COptionUI* current = nullptr;
    };
    // A group whose change needs a restart: the question, then the pending value.
    struct RestartGroup {
        std::vector<std::pair<COptionUI*, int>> options;
        std::u16string question;
        std::function<void(int)> storePending;
        COptionUI* active = nullptr;
    };

    template <class T = CControlUI> T* Find(std::u16string_view name) { return m_pm.FindControl<T>(name); }
    void Bind(std::u16string_view name, std::function<void()> onClick);
    void BindCheck(std::u16string_view name, std::function<void(CCheckBoxUI*)> onChange);
    void AddOptionGroup(std::vector<std::pair<std::u16string_view, int>> options, int stored,
                        std::function<void(int)> store, std::function<void()> notify = {});
    void AddRestartGroup(std::vector<std::pair<std::u16string_view, int>> options, int active, std::u16string question,
                         std::function<void(int)> storePending);
    void OnOptionGroup(OptionGroup& group, COptionUI* option);
    void OnRestartGroup(RestartGroup& group, COptionUI* option);
    int AskRestart(std::u16string_view question);

    void InitPages();
    void InitAccountPage();
    void InitCommonPage();
    void InitUiPage();
    void InitFollowPage();
    void InitImExportPage();
    void InitFaqPage();
    void InitAiPage();
    void InitAdvancedPage();
    void InitAboutPage();

    void OnAdaptDpi(CCheckBoxUI* box);
    void OnPhraseLenChanged();
    void OnCateColorClick(int scope, CButtonUI* button);
    void OnSetCateColor(int colorId, int scope);
    void OnTagButtonClick(int position);
    void BuildSupportedAppList();
    void OnSupportedAppChanged(CCheckBoxUI* box);
    void OnAllAppsChanged(CCheckBoxUI* box);
    void OpenImportWindow(int kind);
    void OpenExportWindow(int kind);
    void OpenDialog(UINT message, int kind);
    void ShowPopupBelow(HWND popup, CControlUI* button);
    HWND FaqSortWindow() const;

    int m_page = 0;
    CTabLayoutUI* m_tabs = nullptr;
    std::vector<COptionUI*> m_pageOptions;
    std::vector<OptionGroup> m_optionGroups;
    std::vector<RestartGroup> m_restartGroups;
    std::vector<CCheckBoxUI*> m_appBoxes;
    std::vector<std::u16string> m_appIds; // the joined ids of each box
    HWND m_tagOrderWnd = nullptr;
    HWND m_colorWnd = nullptr;
    bool m_fillingApps = false;
};

// The side-tab buttons show the scope name and carry the scope as their tag; the popup sits under
// the clicked one.
inline constexpr int kTagOrderPopupGap = 6;
