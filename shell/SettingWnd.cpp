/*
 * Builds the settings window and keeps the program's stored settings in step with its controls.
 * InitWindow links each page option to its tab. It then lets every page's Init method fill the
 * option groups, which store and save at once, and the restart groups, which ask first, then store
 * a pending value, save and restart the program. Only after that does it bind the group handlers
 * and turn to the requested page. SaveSettings reads every control it finds into ConfigManager,
 * writes everything once, and then updates autorun, hotkeys, the phrase bar, the knowledge-base
 * window and the docked chat window. The supported-app checkboxes change the follow configuration
 * directly.
 */
#include "shell/SettingWnd.h"

#include "chatapp/FaqSender.h"
#include "chatapp/FollowManager.h"
#include "chatapp/HotkeyManager.h"
#include "data/ConfigManager.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/SystemUtils.h"
#include "foundation/UiHelpers.h"
#include "kbwindow/FaqSortMessages.h"
#include "kbwindow/FaqSortWnd.h"
#include "kbwindow/MiniChatDialog.h"
#include "kbwindow/PanelMessages.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/CheckBoxUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/TabLayoutUI.h"
#include "platform/desktop/Input.h"
#include "platform/win/Window.h"
#include "shell/MainWnd.h"
#include "shell/SessionEnd.h"
#include "shell/SettingServices.h"
#include "shell/TagOrderWnd.h"

namespace {

// The page options in the order of the pages of "settingtabgroup".
constexpr std::u16string_view kPageOptions[] = {u"AccountOption", u"CommonOption",   u"UIOption",
                                                u"FollowOption",  u"ImExportOption", u"FaqOption",
                                                u"AIOption",      u"AdvancedOption", u"AboutOption"};

// A system-modal Yes/No box; AskRestart goes on only when the answer is IDYES.
constexpr UINT kBoxStyle = MB_SYSTEMMODAL | MB_ICONINFORMATION | MB_YESNO;

} // namespace

// PostMessage queues the close, so the popups close after this destructor has returned. The
// IsWindow check skips handles whose windows are already gone.
CSettingWnd::~CSettingWnd() {
    // The popups are owned by this window: they go with it.
    for (const HWND popup : {m_colorWnd, m_tagOrderWnd}) {
        if (popup && ::IsWindow(popup)) {
            ::PostMessage(popup, WM_CLOSE);
        }
    }
}

// A name the layout lacks binds nothing and raises no error. Only click notifications reach
// onClick; every other notification type passes through untouched.
void CSettingWnd::Bind(std::u16string_view name, std::function<void()> onClick) {
    if (CControlUI* control = Find(name)) {
        control->OnNotify += [onClick = std::move(onClick)](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_CLICK) {
                onClick();
            }
            return true;
        };
    }
}

// The box pointer is captured, so the callback receives the very checkbox that changed. It runs on
// both checking and unchecking, and the callback reads the new state itself.
void CSettingWnd::BindCheck(std::u16string_view name, std::function<void(CCheckBoxUI*)> onChange) {
    if (auto* box = Find<CCheckBoxUI>(name)) {
        box->OnNotify += [box, onChange = std::move(onChange)](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_SELECTCHANGED) {
                onChange(box);
            }
            return true;
        };
    }
}

namespace {

// The options of a group by name, each with its value; names the layout lacks are left out.
template <class Find>
std::vector<std::pair<COptionUI*, int>> LookUpOptions(const std::vector<std::pair<std::u16string_view, int>>& named,
                                                      Find find) {
    // Layout order is kept and missing names drop out. Example: {{"a",0},{"b",1}} with only "a" in
    // the layout gives one entry, (a,0).
    std::vector<std::pair<COptionUI*, int>> options;
    for (const auto& [name, value] : named) {
        if (auto* option = find(name)) {
            options.emplace_back(option, value);
        }
    }
    return options;
}

// Selects the option of the value without an event; that option, or null when none has it.
COptionUI* SelectOptionOf(const std::vector<std::pair<COptionUI*, int>>& options, int value) {
    // The first option with a matching value wins. A stored value no member carries, such as 5 in
    // a 0/1 group, selects nothing and returns null.
    for (const auto& [option, optionValue] : options) {
        if (optionValue == value) {
            option->Selected(true, false);
            return option;
        }
    }
    return nullptr;
}

} // namespace

// Only records the group; its handlers are bound later in InitWindow, once every page has added
// its groups.
void CSettingWnd::AddOptionGroup(std::vector<std::pair<std::u16string_view, int>> options, int stored,
                                 std::function<void(int)> store, std::function<void()> notify) {
    OptionGroup group;
    group.store = std::move(store);
    group.notify = std::move(notify);
    group.options = LookUpOptions(options, [this](std::u16string_view name) { return Find<COptionUI>(name); });
    // When no option carries the stored value, current is null, so the first choice the agent
    // makes is stored.
    group.current = SelectOptionOf(group.options, stored);
    m_optionGroups.push_back(std::move(group));
}

// active is the option of the value the program is running with now. A new choice is never stored
// as the current value, only handed to storePending for the next start.
void CSettingWnd::AddRestartGroup(std::vector<std::pair<std::u16string_view, int>> options, int active,
                                  std::u16string question, std::function<void(int)> storePending) {
    RestartGroup group;
    group.question = std::move(question);
    group.storePending = std::move(storePending);
    group.options = LookUpOptions(options, [this](std::u16string_view name) { return Find<COptionUI>(name); });
    group.active = SelectOptionOf(group.options, active);
    m_restartGroups.push_back(std::move(group));
}

void CSettingWnd::OnOptionGroup(OptionGroup& group, COptionUI* option) {
    // Selecting one option also sends an event from the option left behind; that event and a
    // reselection of the current option are ignored, so nothing is saved twice.
    if (!option->IsSelected() || option == group.current) {
        return;
    }
    // An option that is not a member of this group stores nothing.
    for (const auto& [member, value] : group.options) {
        if (member == option) {
            group.current = option;
            group.store(value);
            // The file is saved before notify runs, so whatever notify wakes up reads the stored
            // value.
            ConfigManager::GetInstance().SaveLoginConfig();
            if (group.notify) {
                group.notify();
            }
            return;
        }
    }
}

// Returns the message box result, which callers compare with IDYES.
int CSettingWnd::AskRestart(std::u16string_view question) {
    return ShowMessageBox(m_hWnd, question, kProductCaption, kBoxStyle);
}

void CSettingWnd::OnRestartGroup(RestartGroup& group, COptionUI* option) {
    if (!option->IsSelected() || option == group.active) {
        return;
    }
    // On No, the previous option is reselected without an event, so the visible choice goes back.
    // When active is null there is nothing to go back to: the new option stays shown, but nothing
    // is stored.
    if (AskRestart(group.question) != IDYES) {
        if (group.active) {
            group.active->Selected(true, false);
        }
        return;
    }
    for (const auto& [member, value] : group.options) {
        if (member == option) {
            group.active = option;
            // The pending value is stored first, and SaveSettings then writes it together with
            // every other control before RestartProgram starts the new process and asks the main
            // window to exit.
            group.storePending(value);
            SaveSettings();
            RestartProgram();
            return;
        }
    }
}

// The order matters: page options are bound first, then the pages build their groups, then the
// group handlers are bound, and only then is a page selected, so the first page switch already
// finds every handler in place.
void CSettingWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    if (auto* title = Find<CLabelUI>(u"title")) {
        title->SetText(kTitleSetting);
    }
    m_tabs = Find<CTabLayoutUI>(u"settingtabgroup");
    // Every page option gets a slot, null when the layout lacks it, so index i always matches tab
    // i and SelectPage can index by page number.
    for (size_t i = 0; i < std::size(kPageOptions); ++i) {
        auto* option = Find<COptionUI>(kPageOptions[i]);
        m_pageOptions.push_back(option);
        if (!option) {
            continue;
        }
        option->OnNotify += [this, option, i](TNotifyUI& msg) {
            // Deselection events are ignored; only the option becoming selected turns the tab.
            if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && option->IsSelected() && m_tabs) {
                m_tabs->SelectItem(static_cast<int>(i));
            }
            return true;
        };
    }
    InitPages();
    // Every option group and restart group reacts to its own members.
    for (OptionGroup& group : m_optionGroups) {
        for (const auto& [option, value] : group.options) {
            // The group is captured by reference. This stays valid because nothing is added to
            // m_optionGroups or m_restartGroups after InitPages, so the vectors never reallocate
            // once the handlers exist.
            option->OnNotify += [this, &group, option](TNotifyUI& msg) {
                if (msg.sType == DUI_MSGTYPE_SELECTCHANGED) {
                    OnOptionGroup(group, option);
                }
                return true;
            };
        }
    }
    for (RestartGroup& group : m_restartGroups) {
        for (const auto& [option, value] : group.options) {
            option->OnNotify += [this, &group, option](TNotifyUI& msg) {
                if (msg.sType == DUI_MSGTYPE_SELECTCHANGED) {
                    OnRestartGroup(group, option);
                }
                return true;
            };
        }
    }
    // The page asked for at construction is applied now that the controls exist.
    const int first = m_page;
    m_page = -1;
    SelectPage(first);
    // When that page could not be turned to and the tab layout has no selection at all, the first
    // page is shown instead.
    if (GetPage() < 0 && m_tabs) {
        SelectPage(0);
    }
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Pages fill in tab order; each Init method may add option groups and restart groups.
void CSettingWnd::InitPages() {
    // Every group is complete before the handlers bind, so the vectors no longer move.
    m_optionGroups.reserve(16);
    // Reserving space here does not prevent moves during filling; the references are taken only
    // after InitPages has returned.
    m_restartGroups.reserve(4);
    InitAccountPage();
    InitCommonPage();
    InitUiPage();
    InitFollowPage();
    InitImExportPage();
    InitFaqPage();
    InitAiPage();
    InitAdvancedPage();
    InitAboutPage();
}

int CSettingWnd::GetPage() const {
    // Without a tab layout, this returns the last number that was asked for.
    return m_tabs ? m_tabs->GetCurSel() : m_page;
}

void CSettingWnd::SelectPage(int page) {
    // The number is recorded even without a tab layout, so GetPage still answers.
    m_page = page;
    // Turning to the page already shown does nothing, which avoids selection events that would
    // bring no change.
    if (!m_tabs || m_tabs->GetCurSel() == page) {
        return;
    }
    // Pages 6 and 7 fall to default and are only recorded; a number outside 0 to 8 is ignored in
    // the same way.
    switch (page) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 8:
        // A page whose option the layout lacks is not turned to.
        if (COptionUI* option = m_pageOptions[static_cast<size_t>(page)]) {
            option->Selected(true);
            // An option already selected (its page left by number before) sends no event.
            m_tabs->SelectItem(page);
        }
        break;
    default:
        break;
    }
}

// wParam and lParam carry the colour id and scope for WM_SET_CATE_COLOR, the page number for
// WM_SETTING_SELECT_PAGE, and the position and scope for WM_SET_TAG_ORDER. A std::exception thrown
// by these handlers is logged and the message counts as handled, returning 0, so it never leaves
// the window procedure. Any other message goes to the base class.
LRESULT CSettingWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    Logger& log = Logger::GetInstance();
    try {
        switch (uMsg) {
        case WM_SET_CATE_COLOR:
            bHandled = TRUE;
            log.Info("CSettingWnd::HandleCustomMessage : WM_SET_CATE_COLOR");
            OnSetCateColor(static_cast<int>(wParam), static_cast<int>(lParam));
            return 0;
        case WM_SETTING_SELECT_PAGE:
            bHandled = TRUE;
            SelectPage(static_cast<int>(wParam));
            return 0;
        case WM_SEARCH_HOTKEY_CHANGED:
            bHandled = TRUE;
            UpdateGlobalSearchHotkeyText();
            return 0;
        case WM_SET_TAG_ORDER:
            bHandled = TRUE;
            log.Info("CSettingWnd::HandleCustomMessage : WM_SET_TAG_ORDER");
            SetTagOrder(static_cast<int>(wParam), static_cast<int>(lParam));
            return 0;
        default:
            break;
        }
    } catch (const std::exception& e) {
        log.Error(std::string("CSettingWnd::HandleCustomMessage : ") + e.what());
        bHandled = TRUE;
        return 0;
    }
    return CustomWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

HWND CSettingWnd::FaqSortWindow() const {
    // The handle is published through GlobalData; it is checked with IsWindow because that window
    // may already be destroyed.
    const HWND faqSort = GlobalData::GetInstance().faqSortWindow.load();
    return faqSort && ::IsWindow(faqSort) ? faqSort : nullptr;
}

namespace {

// fallback is the stored value, so a checkbox missing from the layout leaves its setting
// unchanged.
bool IsChecked(CCheckBoxUI* box, bool fallback) {
    return box ? box->GetCheck() : fallback;
}

// The chat window last seen in front comes to the top, so that the next follow check docks the
// panels anew beside it.
void BringFollowedAppToFront() {
    const HWND front = FollowManager::GetInstance().frontWindow;
    // Nothing happens when no chat window has been seen, or when it is gone, hidden, minimised or
    // maximised.
    if (!front || !::IsWindow(front) || !::IsWindowVisible(front) || ::IsIconic(front) || ::IsZoomed(front)) {
        return;
    }
    GlobalData::GetInstance().followState = -1;
    ::BringWindowToTop(front);
    ::SetForegroundWindow(front);
}

} // namespace

// A control missing from the layout keeps its stored value. All fields are written first, then one
// SaveAll runs, and only after that are the other windows told, so they read the saved state.
void CSettingWnd::SaveSettings() {
    ConfigManager& config = ConfigManager::GetInstance();
    SystemSetting& setting = config.GetSystemSetting();
    HotkeyManager& hotkeys = HotkeyManager::GetInstance();

    // The system autorun state is changed only when the box differs from it, so an unchanged box
    // writes nothing.
    if (auto* autorun = Find<CCheckBoxUI>(u"windowautorun"); autorun && autorun->GetCheck() != IsAutoRunEnabled()) {
        SetAutoRun(autorun->GetCheck());
    }
    LastLoginConfig& last = config.GetLastLogin();
    last.saveinfo = IsChecked(Find<CCheckBoxUI>(u"savepassword"), last.saveinfo);
    last.autologin = IsChecked(Find<CCheckBoxUI>(u"autologin"), last.autologin);
    setting.restoreclipboard = IsChecked(Find<CCheckBoxUI>(u"restoreclipboard"), setting.restoreclipboard);

    // The member-function pointers let a single loop enable or disable each of the three fixed
    // hotkeys.
    struct FixedHotkey {
        std::u16string_view box;
        bool* enabled;
        bool (HotkeyManager::*registerIt)();
        void (HotkeyManager::*unregisterIt)();
    };
    const FixedHotkey fixed[] = {
        {u"EnableHotKeyShowHideSide", &hotkeys.enableShowHideSide, &HotkeyManager::RegisterShowHideSide,
         &HotkeyManager::UnregisterShowHideSide},
        {u"EnableHotKeyFocusSide", &hotkeys.enableFocusSide, &HotkeyManager::RegisterFocusSide,
         &HotkeyManager::UnregisterFocusSide},
        {u"EnableHotKeyFocusMini", &hotkeys.enableFocusMini, &HotkeyManager::RegisterFocusMini,
         &HotkeyManager::UnregisterFocusMini},
    };
    for (const FixedHotkey& key : fixed) {
        auto* box = Find<CCheckBoxUI>(key.box);
        // A missing box or an unchanged state leaves the hotkey registration alone.
        if (!box || box->GetCheck() == *key.enabled) {
            continue;
        }
        *key.enabled = box->GetCheck();
        if (*key.enabled) {
            // The registration sits between clearing and reporting conflicts, so the report that
            // follows concerns this key.
            hotkeys.ClearConflicts();
            (hotkeys.*key.registerIt)();
            hotkeys.ReportConflicts();
        } else {
            (hotkeys.*key.unregisterIt)();
        }
    }

    if (auto* showPhrase = Find<CCheckBoxUI>(u"ShowPhrase");
        showPhrase && showPhrase->GetCheck() != setting.showphrase) {
        setting.showphrase = showPhrase->GetCheck();
        NotifyPhraseBarLayoutChanged();
    }
    // The new values are read into locals first, so dockChanged compares them with the stored ones
    // before they are overwritten. layoutleft is saved but does not count as a docking change.
    const bool bottom = IsChecked(Find<CCheckBoxUI>(u"bottomshow"), setting.SorbBottom);
    const bool right = IsChecked(Find<CCheckBoxUI>(u"rightshow"), setting.SorbRight);
    const bool attachLeft = IsChecked(Find<CCheckBoxUI>(u"attachleft"), setting.FaqAttachLeft);
    const bool dockChanged =
        bottom != setting.SorbBottom || right != setting.SorbRight || attachLeft != setting.FaqAttachLeft;
    setting.SorbBottom = bottom;
    setting.layoutleft = IsChecked(Find<CCheckBoxUI>(u"layoutleft"), setting.layoutleft);
    setting.SorbRight = right;
    setting.FaqAttachLeft = attachLeft;

    // The font code is copied before the setters below change it; the copy decides after the save
    // whether the knowledge-base window needs a resync.
    const std::u16string fontBefore = setting.fontCode;
    const auto selected = [this](std::u16string_view name) {
        const auto* option = Find<COptionUI>(name);
        return option && option->IsSelected();
    };
    // The options are tested in the order small, huge, min, max; when none is selected, big is the
    // default, the same fallback that InitFaqPage uses when it reads the setting.
    if (selected(u"fontSmallOption")) {
        setting.SetFontSizeSmall();
    } else if (selected(u"fontHugeOption")) {
        setting.SetFontSizeHuge();
    } else if (selected(u"fontMinOption")) {
        setting.SetFontSizeMin();
    } else if (selected(u"fontMaxOption")) {
        setting.SetFontSizeMax();
    } else {
        setting.SetFontSizeBig();
    }
    const bool iconBefore = setting.cateIcon;
    setting.cateIcon = IsChecked(Find<CCheckBoxUI>(u"ShowCateIcon"), setting.cateIcon);

    config.SaveAll();

    CMainWnd* main = CMainWnd::GetInstance();
    if (main && main->GetMiniChat()) {
        main->GetMiniChat()->UpdatePanelButtons();
    }
    // The knowledge-base window resyncs only when the font or the category-icon setting actually
    // changed.
    if ((fontBefore != setting.fontCode || iconBefore != setting.cateIcon) && main && main->GetFaqSortWnd()) {
        main->GetFaqSortWnd()->SyncFaqInfoReceiveProc();
    }
    // The chat window is brought forward only when a docking choice changed, winMode is 1, no
    // float window is shown, and a main window exists.
    if (dockChanged && setting.winMode == 1 && !setting.showFloat && main) {
        BringFollowedAppToFront();
    }
}

void CSettingWnd::OnSupportedAppChanged(CCheckBoxUI* box) {
    // Events that arrive while the app list is being filled are ignored, so filling the list does
    // not write configuration.
    if (m_fillingApps) {
        return;
    }
    ConfigManager& config = ConfigManager::GetInstance();
    for (size_t i = 0; i < m_appBoxes.size(); ++i) {
        if (m_appBoxes[i] != box) {
            continue;
        }
        // Each id in the joined list is updated on its own. Example: "a,b" gives
        // UpdateFollowSorb(check, "a") and then UpdateFollowSorb(check, "b"); with no comma left,
        // the rest is taken whole and the loop ends.
        std::u16string_view ids = m_appIds[i];
        while (!ids.empty()) {
            const size_t comma = ids.find(u',');
            config.UpdateFollowSorb(box->GetCheck(), ids.substr(0, comma));
            ids = comma == std::u16string_view::npos ? std::u16string_view() : ids.substr(comma + 1);
        }
    }
    // The file is saved even when the box was not found in the list.
    config.SaveLoginConfig();
    const SystemSetting& setting = config.GetSystemSetting();
    if (setting.winMode == 1 && !setting.showFloat) {
        BringFollowedAppToFront();
    }
}

void CSettingWnd::OnAllAppsChanged(CCheckBoxUI* box) {
    // The state applies to every listed box and to every profile ConfigManager holds, so profiles
    // with no box of their own change as well; the file is saved once at the end.
    const bool on = box->GetCheck();
    for (CCheckBoxUI* app : m_appBoxes) {
        app->SetCheck(on);
    }
    ConfigManager& config = ConfigManager::GetInstance();
    for (const auto& profile : config.GetProfiles()) {
        config.UpdateFollowSorb(on, profile->id);
    }
    config.SaveLoginConfig();
    const SystemSetting& setting = config.GetSystemSetting();
    if (setting.winMode == 1 && !setting.showFloat) {
        BringFollowedAppToFront();
    }
}
