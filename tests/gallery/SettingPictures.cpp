/*
 * Creates the settings window and the tag-order popup for the gallery. The settings maker first
 * fills the global account and configuration with a sample agent. It then creates and centres the
 * window on the requested page. The popup is created with no sample data.
 */
#include "tests/gallery/SettingPictures.h"

#include "chatapp/HotkeyManager.h"
#include "data/ConfigManager.h"
#include "foundation/GlobalData.h"
#include "foundation/UiTexts.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/Window.h"
#include "shell/SettingWnd.h"
#include "shell/TagOrderWnd.h"

namespace settingpictures {

namespace {

// An agent of three departments who may manage users, with the built-in chat-app table.
void SampleAccount() {
    GlobalData& data = GlobalData::GetInstance();
    // These account fields are overwritten on every call, so each page shows the same values.
    data.version = u"3.8.2.0";
    data.canManageGroupUsers = true;
    data.canExportPublic = true;
    LoginInfo& info = data.loginUser.loginInfo;
    info.user.name = "李雷";
    info.user.admin = true;
    info.user.groups = {UserGroup{7, "客服一组", false, 0, {}}, UserGroup{8, "客服二组", false, 0, {}},
                        UserGroup{9, "售后服务部", false, 0, {}}};
    info.companyName = "星河贸易有限公司";
    info.homepage = "https://www.verbika.example";
    info.contactPhone = "400-000-0000";
    info.copyright = "2026 Verbika";
    ConfigManager& config = ConfigManager::GetInstance();
    config.GetLastLogin().account = u"lilei@xinghe";
    config.GetLastLogin().saveinfo = true;
    // The chat-app table is parsed only when no profiles exist, so repeated calls do not add it
    // twice.
    if (config.GetProfiles().empty()) {
        config.ParseSupportImJson(ConfigManager::BuiltinSupportImJson());
    }
    // The global-search hotkey item is made if absent and set to the default key, so the hotkey
    // setting has a value to show.
    HotkeyManager::GetInstance().EnsureGlobalSearchItem().Parse(kDefaultGlobalSearchHotkey);
}

} // namespace

Made SettingWnd(int page) {
    SampleAccount();
    auto* window = WindowImplBase::New<CSettingWnd>(page);
    if (!window->Create(nullptr, kTitleSetting, UI_WNDSTYLE_DIALOG, 0)) {
        return {};
    }
    window->CenterWindow();
    CPaintManagerUI& pm = window->GetPaintManager();
    // Pages 6 and 7 open only by their options.
    if (page == 6 || page == 7) {
        pm.FindControl<COptionUI>(page == 6 ? u"AIOption" : u"AdvancedOption")->Selected(true);
    }
    return {window->GetHWND(), &pm};
}

Made TagOrderWnd() {
    auto* window = WindowImplBase::New<CTagOrderWnd>();
    // The popup is created visible as a tool window and is not centred.
    if (!window->Create(nullptr, kTitleTagOrder, WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW)) {
        return {};
    }
    return {window->GetHWND(), &window->GetPaintManager()};
}

} // namespace settingpictures
