// The account, general, interface and follow pages of the settings window, and its two popups.

#include "shell/SettingWnd.h"

#include "chatapp/FaqSender.h"
#include "chatapp/HotkeyManager.h"
#include "data/ConfigManager.h"
#include "foundation/Endpoints.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/SystemUtils.h"
#include "foundation/TextUtils.h"
#include "foundation/UiHelpers.h"
#include "kbwindow/FaqSortMessages.h"
#include "kbwindow/GlobalSearchWnd.h"
#include "kbwindow/MiniChatDialog.h"
#include "kbwindow/PanelMessages.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/CheckBoxUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/HorizontalLayoutUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/VerticalLayoutUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/Window.h"
#include "shell/LaterWindows.h"
#include "shell/MainWnd.h"
#include "shell/SessionEnd.h"
#include "shell/SettingServices.h"
#include "shell/ShellMessages.h"
#include "shell/TagOrderWnd.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace {

// Attribute list applied to each application check box built in BuildSupportedAppList; the
// 22-pixel left text padding leaves room for the 18-pixel check image drawn at the box's left
// edge.
constexpr std::u16string_view kAppBoxAttributes =
    u"cursor=\"hand\" endellipsis=\"true\" textcolor=\"#FF000000\" hottextcolor=\"#FF000000\" "
    u"selectedtextcolor=\"#FF000000\" disabledtextcolor=\"#FFbac0c5\" selecttextpadding=\"22,2,0,2\" "
    u"textpadding=\"22,2,0,2\" align=\"left\" selectedimage=\"file='image/check_selected.png' dest='0,2,18,20'\" "
    u"normalimage=\"file='image/check_normal.png' dest='0,2,18,20'\"";
// Number of application check boxes per row of the supported-app list; a short last row is padded
// with empty controls up to this count.
constexpr int kAppsPerRow = 4;

// Names of the three tag-order buttons, indexed by position 0 to 2; TagOrderSetting maps the same
// index to the stored field.
constexpr std::u16string_view kTagButtons[] = {u"TopTagFirst", u"TopTagSecond", u"TopTagThird"};

// Shared system settings; changes made through this reference reach disk only when a save call
// follows them.
SystemSetting& Setting() {
    return ConfigManager::GetInstance().GetSystemSetting();
}

// Position 0 maps to tagOrderFirst, 1 to tagOrderSecond and 2 to tagOrderThird; any other position
// gives null, so callers must check the result or pass a position already limited to 0..2.
int* TagOrderSetting(int position) {
    SystemSetting& setting = Setting();
    switch (position) {
    case 0:
        return &setting.tagOrderFirst;
    case 1:
        return &setting.tagOrderSecond;
    case 2:
        return &setting.tagOrderThird;
    default:
        return nullptr;
    }
}

// "showphraselen" takes a decimal number from 1 to 15 and nothing else.
std::optional<int> ParsePhraseLength(std::u16string_view text) {
    // The text is narrowed to UTF-8 for std::from_chars, which accepts no leading spaces and no
    // plus sign.
    const std::string narrow = Utf16ToUtf8(text);
    int value = 0;
    const auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
    // The whole string must be consumed: "12" gives 12, "12a" stops at 'a' and is rejected, "0"
    // and "16" fall outside 1..15, and a number too large for int comes back as an error.
    if (error != std::errc() || end != narrow.data() + narrow.size() || value < 1 || value > 15) {
        return std::nullopt;
    }
    return value;
}

} // namespace

// Fills the account page labels from the login info and binds its buttons; each control is looked
// up by name and skipped when the layout lacks it.
void CSettingWnd::InitAccountPage() {
    const GlobalData& data = GlobalData::GetInstance();
    const LoginInfo& info = data.loginUser.loginInfo;
    if (auto* label = Find<CLabelUI>(u"UserName")) {
        label->SetText(Utf8ToUtf16(info.user.name));
    }
    if (auto* label = Find<CLabelUI>(u"LoginAccount")) {
        label->SetText(ConfigManager::GetInstance().GetLastLogin().account);
    }
    if (auto* label = Find<CLabelUI>(u"CompanyName")) {
        label->SetText(Utf8ToUtf16(info.companyName));
    }
    const std::vector<UserGroup>& groups = info.user.groups;
    // The first group goes into GroupName; an empty group list leaves that label as the layout has
    // it.
    if (auto* label = Find<CLabelUI>(u"GroupName"); label && !groups.empty()) {
        label->SetText(Utf8ToUtf16(groups[0].name));
    }
    if (groups.size() >= 2) {
        if (CControlUI* layout = Find(u"group_layout")) {
            layout->SetVisible(true);
            // The extra-group area grows 24 pixels per extra group, at most four: three groups
            // give 48, while five or seven groups give 96, because only GroupName1 to GroupName4
            // are filled below.
            layout->SetFixedHeight(24 * static_cast<int>(std::min<size_t>(groups.size() - 1, 4)));
        }
        // i runs from 1 to at most 4, matching the labels GroupName1 to GroupName4; any further
        // groups are not shown.
        for (size_t i = 1; i < groups.size() && i < 5; ++i) {
            if (auto* label = Find<CLabelUI>(u"GroupName" + Utf8ToUtf16(std::to_string(i)))) {
                label->SetText(Utf8ToUtf16(groups[i].name));
                label->SetVisible(true);
            }
        }
    }
    // The user-management button is shown and bound only when the shared flag allows it at page
    // setup.
    if (CControlUI* userBtn = Find(u"userbtn")) {
        userBtn->SetVisible(data.canManageGroupUsers.load());
        if (data.canManageGroupUsers) {
            Bind(u"userbtn", [] { OpenAdminPage(kAdminSettingUser); });
        }
    }
    if (CControlUI* groupBtn = Find(u"groupbtn")) {
        groupBtn->SetVisible(info.user.admin);
        if (info.user.admin) {
            Bind(u"groupbtn", [] { OpenAdminPage(kAdminSettingGroup); });
        }
    }
    Bind(u"modpwdbtn", [] { OpenAdminPage(kAdminProfile); });
    // Logout is posted to the main window rather than handled here; nothing is sent when no main
    // window handle is recorded.
    Bind(u"LogoutBtn", [] {
        if (const HWND main = GlobalData::GetInstance().systemConf.mainWnd) {
            ::PostMessage(main, WM_SETTING_LOGOUT);
        }
    });
}

void CSettingWnd::InitCommonPage() {
    const LastLoginConfig& last = ConfigManager::GetInstance().GetLastLogin();
    if (auto* box = Find<CCheckBoxUI>(u"windowautorun")) {
        box->SetCheck(IsAutoRunEnabled(), false);
    }
    if (auto* box = Find<CCheckBoxUI>(u"savepassword")) {
        box->SetCheck(last.saveinfo, false);
    }
    if (auto* box = Find<CCheckBoxUI>(u"autologin")) {
        box->SetCheck(last.autologin, false);
    }
    if (auto* box = Find<CCheckBoxUI>(u"adaptdpi")) {
        box->SetCheck(GlobalData::GetInstance().adaptDpi, false);
    }
    // The boxes were set above, before these handlers are bound.
    BindCheck(u"windowautorun", [this](CCheckBoxUI*) { SaveSettings(); });
    // Turning off the saved password also clears auto-login; the auto-login handler below does the
    // reverse, so auto-login on with the password not saved is never left after either click.
    BindCheck(u"savepassword", [this](CCheckBoxUI* box) {
        if (!box->GetCheck()) {
            if (auto* autologin = Find<CCheckBoxUI>(u"autologin")) {
                autologin->SetCheck(false, false);
            }
        }
        SaveSettings();
    });
    BindCheck(u"autologin", [this](CCheckBoxUI* box) {
        if (box->GetCheck()) {
            if (auto* save = Find<CCheckBoxUI>(u"savepassword")) {
                save->SetCheck(true, false);
            }
        }
        SaveSettings();
    });
    BindCheck(u"adaptdpi", [this](CCheckBoxUI* box) { OnAdaptDpi(box); });
}

// The new DPI choice needs a restart; a click that brings the box back to the value in use does
// nothing.
void CSettingWnd::OnAdaptDpi(CCheckBoxUI* box) {
    GlobalData& data = GlobalData::GetInstance();
    if (box->GetCheck() == data.adaptDpi) {
        return;
    }
    const std::u16string_view question = data.adaptDpi
                                             ? u"取消适配系统缩放比例，需要重新启动程序才能生效。\n\n是否确定更改？"
                                             : u"适配系统缩放比例，需要重新启动程序才能生效。\n\n是否确定更改？";
    // Declining the prompt puts the box back to the value in use.
    if (AskRestart(question) != IDYES) {
        box->SetCheck(data.adaptDpi, false);
        return;
    }
    // The choice goes to adaptDpiSaved, not adaptDpi, so the running program keeps its scaling
    // until RestartProgram starts a new instance.
    data.adaptDpiSaved = !data.adaptDpi;
    SaveSettings();
    RestartProgram();
}

void CSettingWnd::InitUiPage() {
    SystemSetting& setting = Setting();
    // Stored layout modes 0 and 2 select their own option and any other value shows option 1; the
    // choice is written to cateModeToStore, so the running layout stays until a restart.
    AddRestartGroup({{u"catemodetopOption", 0}, {u"catemodetopbottomOption", 1}, {u"catemodeleftOption", 2}},
                    setting.cateMode == 0 || setting.cateMode == 2 ? setting.cateMode : 1,
                    u"改变主窗口布局，需要重新启动程序才能生效。\n\n是否确定更改？",
                    [](int value) { Setting().cateModeToStore = value; });
    // Option value 1 stands for folded, so catefoldmodeToStore becomes true only for
    // cate_mode_fold.
    AddRestartGroup({{u"cate_mode_fold", 1}, {u"cate_mode_unfold", 0}}, setting.catefoldmode ? 1 : 0,
                    u"改变分类展开折叠状态，需要重新启动程序才能生效。\n\n是否确定更改？",
                    [](int value) { Setting().catefoldmodeToStore = value == 1; });

    // Each position's stored scope becomes both the button text and its tag; SetTagOrder later
    // reads the tag back as that button's current scope.
    const int orders[] = {setting.tagOrderFirst, setting.tagOrderSecond, setting.tagOrderThird};
    for (int position = 0; position < 3; ++position) {
        if (auto* button = Find<CButtonUI>(kTagButtons[position])) {
            button->SetText(GetScopeName(orders[position], false));
            button->SetTag(static_cast<UINT_PTR>(orders[position]));
            Bind(kTagButtons[position], [this, position] { OnTagButtonClick(position); });
        }
    }

    if (auto* box = Find<CCheckBoxUI>(u"ShowCateIcon")) {
        box->SetCheck(setting.cateIcon, false);
    }
    // Each of these boxes writes its setting and saves at once, then tells the open FAQ sort
    // window, if any.
    BindCheck(u"ShowCateIcon", [this](CCheckBoxUI* box) {
        Setting().cateIcon = box->GetCheck();
        ConfigManager::GetInstance().SaveLoginConfig();
        if (const HWND faqSort = FaqSortWindow()) {
            ::PostMessage(faqSort, WM_CATE_REDRAW);
        }
    });
    if (auto* box = Find<CCheckBoxUI>(u"show_faq_image")) {
        box->SetCheck(setting.showfaqimage, false);
    }
    // The image choice goes as 1 or 0 in wParam to the FAQ sort window and, when the main window
    // has one, to the global search window.
    BindCheck(u"show_faq_image", [this](CCheckBoxUI* box) {
        Setting().showfaqimage = box->GetCheck();
        ConfigManager::GetInstance().SaveLoginConfig();
        const WPARAM on = box->GetCheck() ? 1 : 0;
        if (const HWND faqSort = FaqSortWindow()) {
            ::PostMessage(faqSort, WM_FAQ_IMAGE_OPTION, on);
        }
        if (CMainWnd* main = CMainWnd::GetInstance(); main && main->GetGlobalSearch()) {
            ::PostMessage(main->GetGlobalSearch()->GetHWND(), WM_FAQ_IMAGE_OPTION, on);
        }
    });
    if (auto* box = Find<CCheckBoxUI>(u"keyword_view_limit")) {
        box->SetCheck(setting.keywordviewlimit, false);
    }
    BindCheck(u"keyword_view_limit", [](CCheckBoxUI* box) {
        Setting().keywordviewlimit = box->GetCheck();
        ConfigManager::GetInstance().SaveLoginConfig();
    });

    // Every text change is checked at once by OnPhraseLenChanged; select-all on focus lets a typed
    // number replace the old one.
    if (auto* edit = Find<CEditUI>(u"ShowPhraseLen")) {
        edit->SetText(Utf8ToUtf16(std::to_string(setting.showphraselen)));
        edit->SetSelAllOnFocus(true);
        edit->OnNotify += [this](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_TEXTCHANGED) {
                OnPhraseLenChanged();
            }
            return true;
        };
    }
    // Stored line counts 1 to 3 select their option; any other value selects the automatic option
    // 0.
    const int lines = setting.showphraseline >= 1 && setting.showphraseline <= 3 ? setting.showphraseline : 0;
    // After the choice is stored, search-history listeners are told and the mini chat dialog, if
    // open, is asked to re-dock.
    AddOptionGroup(
        {{u"phrase_line_1", 1}, {u"phrase_line_2", 2}, {u"phrase_line_3", 3}, {u"phrase_line_auto", 0}}, lines,
        [](int value) { Setting().showphraseline = value; },
        [] {
            Logger::GetInstance().Info("OnNotifyPhraseLine");
            NotifySearchHistoryChanged();
            if (CMainWnd* main = CMainWnd::GetInstance(); main && main->GetMiniChat()) {
                ::PostMessage(main->GetMiniChat()->GetHWND(), WM_REDOCK);
            }
        });

    const GlobalData& data = GlobalData::GetInstance();
    // Index i + 1 gives scope 1 for CateColorPub, 2 for CateColorPri and 3 for CateColorGrp, the
    // same numbering OnSetCateColor maps back to a button.
    const std::pair<std::u16string_view, int> colours[] = {{u"CateColorPub", setting.cateColorPub},
                                                           {u"CateColorPri", setting.cateColorPri},
                                                           {u"CateColorGrp", setting.cateColorGrp}};
    for (int i = 0; i < 3; ++i) {
        auto* button = Find<CButtonUI>(colours[i].first);
        if (!button) {
            continue;
        }
        // A stored id with no matching colour leaves the button's background as laid out.
        if (const Color* colour = data.FindCategoryColor(colours[i].second)) {
            button->SetAttribute(u"bkcolor", colour->value);
        }
        Bind(colours[i].first, [this, i, button] { OnCateColorClick(i + 1, button); });
    }
    // Option value 1 turns on colour adapting; each change makes the FAQ sort window redraw its
    // categories.
    AddOptionGroup(
        {{u"cate_color_white", 0}, {u"cate_color_adapt", 1}}, setting.cateColorAdapt ? 1 : 0,
        [](int value) { Setting().cateColorAdapt = value == 1; },
        [this] {
            if (const HWND faqSort = FaqSortWindow()) {
                ::PostMessage(faqSort, WM_CATE_REDRAW);
            }
        });
}

// The error label is hidden first, so it reflects only the latest text; an empty edit shows no
// error and saves nothing, letting the user clear the field before typing a new number.
void CSettingWnd::OnPhraseLenChanged() {
    auto* edit = Find<CEditUI>(u"ShowPhraseLen");
    CControlUI* error = Find(u"ShowPhraseLen_err");
    if (error) {
        error->SetVisible(false);
    }
    if (!edit || edit->GetText().empty()) {
        return;
    }
    const std::optional<int> length = ParsePhraseLength(edit->GetText());
    // Invalid text shows the error and keeps the last valid stored length.
    if (!length) {
        if (error) {
            error->SetVisible(true);
        }
        return;
    }
    Setting().showphraselen = *length;
    ConfigManager::GetInstance().SaveLoginConfig();
    NotifySearchHistoryChanged();
}

// The button's position is added to this window's screen origin; the popup lands kTagOrderPopupGap
// pixels below the button's bottom edge, top-most, with its size unchanged.
void CSettingWnd::ShowPopupBelow(HWND popup, CControlUI* button) {
    RECT window{};
    ::GetWindowRect(m_hWnd, &window);
    const RECT& pos = button->GetPos();
    ::SetWindowPos(popup, HWND_TOPMOST, window.left + pos.left, window.top + pos.bottom + kTagOrderPopupGap, 0, 0,
                   SWP_SHOWWINDOW | SWP_NOSIZE);
}

// The colour picker is an optional service; it receives the handle kept from its last call and its
// result replaces that handle, and a null result leaves nothing to position.
void CSettingWnd::OnCateColorClick(int scope, CButtonUI* button) {
    const SettingServices& services = GetSettingServices();
    if (!services.colorPicker) {
        Logger::GetInstance().Info("CSettingWnd: the colour picker is not in this build");
        return;
    }
    m_colorWnd = services.colorPicker(m_colorWnd, m_hWnd, scope);
    if (m_colorWnd) {
        ShowPopupBelow(m_colorWnd, button);
    }
}

// Colour ids count from 1 and must lie within the loaded colour list; the button of scope 1 to 3
// is recoloured, and the FAQ sort window gets the id in wParam and the scope in lParam.
void CSettingWnd::OnSetCateColor(int colorId, int scope) {
    const GlobalData& data = GlobalData::GetInstance();
    if (colorId < 1 || colorId > static_cast<int>(data.colors.size())) {
        return;
    }
    const Color* colour = data.FindCategoryColor(colorId);
    const std::u16string_view name = scope == 1   ? u"CateColorPub"
                                     : scope == 2 ? u"CateColorPri"
                                     : scope == 3 ? u"CateColorGrp"
                                                  : u"";
    if (auto* button = Find<CButtonUI>(name); button && colour) {
        button->SetAttribute(u"bkcolor", colour->value);
    }
    if (const HWND faqSort = FaqSortWindow()) {
        ::PostMessage(faqSort, WM_SET_CATE_COLOR, static_cast<WPARAM>(colorId), static_cast<LPARAM>(scope));
    }
}

// One tag-order popup is kept: the stored handle is reused only when it is still a window and
// still a CTagOrderWnd, otherwise a new popup is created.
void CSettingWnd::OnTagButtonClick(int position) {
    auto* button = Find<CButtonUI>(kTagButtons[position]);
    if (!button) {
        return;
    }
    CTagOrderWnd* popup = nullptr;
    if (m_tagOrderWnd && ::IsWindow(m_tagOrderWnd)) {
        popup = dynamic_cast<CTagOrderWnd*>(WindowImplBase::FromHandle(m_tagOrderWnd));
    }
    if (!popup) {
        popup = WindowImplBase::New<CTagOrderWnd>(m_hWnd);
        // A top-most tool window from the start: a style changed on a shown window maps it anew on
        // X, and the window manager may then leave it without the focus.
        if (!popup->Create(m_hWnd, kTitleTagOrder, WS_POPUP | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                           WS_EX_TOOLWINDOW | WS_EX_TOPMOST)) {
            // The handle is cleared on failure, so the next click tries to create the popup again.
            m_tagOrderWnd = nullptr;
            return;
        }
        m_tagOrderWnd = popup->GetHWND();
    }
    // The popup is told which position it edits before it is shown.
    popup->SetPosition(position);
    ShowPopupBelow(m_tagOrderWnd, button);
}

// A new scope is taken by swapping it with the button that shows it: with scopes 1, 2, 3,
// SetTagOrder(0, 3) finds 3 at position 2 and gives 3, 2, 1, so distinct scopes stay distinct.
void CSettingWnd::SetTagOrder(int position, int scope) {
    if (position < 0 || position > 2 || scope < 1) {
        return;
    }
    auto* button = Find<CButtonUI>(kTagButtons[position]);
    int* setting = TagOrderSetting(position);
    if (!button || !setting) {
        return;
    }
    const int oldScope = static_cast<int>(button->GetTag());
    if (scope == oldScope) {
        return;
    }
    int other = -1;
    for (int i = 0; i < 3; ++i) {
        auto* candidate = Find<CButtonUI>(kTagButtons[i]);
        if (candidate && static_cast<int>(candidate->GetTag()) == scope) {
            other = i;
            break;
        }
    }
    // A scope shown by no button is ignored, so scopes can only be reordered, never replaced.
    if (other < 0) {
        return;
    }
    auto* otherButton = Find<CButtonUI>(kTagButtons[other]);
    button->SetText(GetScopeName(scope, false));
    button->SetTag(static_cast<UINT_PTR>(scope));
    *setting = scope;
    otherButton->SetText(GetScopeName(oldScope, false));
    otherButton->SetTag(static_cast<UINT_PTR>(oldScope));
    *TagOrderSetting(other) = oldScope;
    // The FAQ sort window is given the changed position in wParam and its new scope in lParam.
    if (const HWND faqSort = FaqSortWindow()) {
        ::PostMessage(faqSort, WM_SET_TAG_ORDER, static_cast<WPARAM>(position), static_cast<LPARAM>(scope));
    }
}

// Each box starts at its stored value, and a change to any of them saves all settings.
void CSettingWnd::InitFollowPage() {
    const SystemSetting& setting = Setting();
    const HotkeyManager& hotkeys = HotkeyManager::GetInstance();
    const std::pair<std::u16string_view, bool> boxes[] = {
        {u"EnableHotKeyShowHideSide", hotkeys.enableShowHideSide},
        {u"EnableHotKeyFocusSide", hotkeys.enableFocusSide},
        {u"EnableHotKeyFocusMini", hotkeys.enableFocusMini},
        {u"bottomshow", setting.SorbBottom},
        {u"rightshow", setting.SorbRight},
        {u"attachleft", setting.FaqAttachLeft},
        {u"layoutleft", setting.layoutleft},
        {u"ShowPhrase", setting.showphrase},
    };
    for (const auto& [name, checked] : boxes) {
        if (auto* box = Find<CCheckBoxUI>(name)) {
            box->SetCheck(checked, false);
        }
        BindCheck(name, [this](CCheckBoxUI*) { SaveSettings(); });
    }
    // The application boxes are built before the select-all box is set; the select-all box starts
    // checked whatever the application boxes show.
    BuildSupportedAppList();
    if (auto* all = Find<CCheckBoxUI>(u"support_all_checkbox")) {
        all->SetCheck(true, false);
    }
    BindCheck(u"support_all_checkbox", [this](CCheckBoxUI* box) { OnAllAppsChanged(box); });
    Bind(u"contact_us_btn", [] { ShowContactUsPage(); });
    Bind(u"intelligent_follow_btn", [this] {
        if (const HWND faqSort = FaqSortWindow()) {
            ::PostMessage(faqSort, WM_COMMAND, MENU_FOLLOW);
        }
    });
}

// Profiles with the same name share one box whose user data holds their ids joined by commas: two
// profiles named X with ids a and b give one box with "a,b". Its check state comes from the first
// profile of that name, and unnamed profiles are skipped.
void CSettingWnd::BuildSupportedAppList() {
    auto* list = Find<CVerticalLayoutUI>(u"supportImList");
    if (!list) {
        return;
    }
    struct Entry {
        std::u16string name;
        std::u16string ids;
        bool sorb = true;
    };
    std::vector<Entry> entries;
    for (const auto& profile : ConfigManager::GetInstance().GetProfiles()) {
        if (profile->name.empty()) {
            continue;
        }
        auto same =
            std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == profile->name; });
        if (same != entries.end()) {
            same->ids += u"," + profile->id;
        } else {
            entries.push_back({profile->name, profile->id, profile->sorb});
        }
    }
    // Rows hold kAppsPerRow boxes each: nine entries give rows of 4, 4 and 1.
    CHorizontalLayoutUI* row = nullptr;
    int inRow = 0;
    for (const Entry& entry : entries) {
        if (!row || inRow == kAppsPerRow) {
            auto fresh = std::make_unique<CHorizontalLayoutUI>();
            fresh->SetAttribute(u"height", u"22");
            fresh->SetAttribute(u"padding", u"0,3,0,0");
            row = list->Add(std::move(fresh));
            inRow = 0;
        }
        auto box = std::make_unique<CCheckBoxUI>();
        box->ApplyAttributeList(kAppBoxAttributes);
        box->SetUserData(entry.ids);
        box->SetText(entry.name);
        // Names longer than five characters get a tooltip, as the box may cut them off with an
        // ellipsis.
        if (entry.name.size() > 5) {
            box->SetToolTip(entry.name);
        }
        CCheckBoxUI* added = row->Add(std::move(box));
        added->SetCheck(entry.sorb, false);
        added->OnNotify += [this, added](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_SELECTCHANGED) {
                OnSupportedAppChanged(added);
            }
            return true;
        };
        // m_appBoxes and m_appIds grow together, so entry i of one belongs to entry i of the
        // other.
        m_appBoxes.push_back(added);
        m_appIds.push_back(entry.ids);
        ++inRow;
    }
    // The last row is filled with empty controls up to kAppsPerRow children: one box gets three
    // fillers.
    for (; row && inRow < kAppsPerRow; ++inRow) {
        row->Add(std::make_unique<CControlUI>());
    }
}
