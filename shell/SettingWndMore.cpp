// The import and export, reply, AI search, advanced and about pages of the settings window.

#include "shell/SettingWnd.h"

#include "chatapp/HotkeyManager.h"
#include "data/ConfigManager.h"
#include "foundation/Endpoints.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/SystemUtils.h"
#include "foundation/TextUtils.h"
#include "foundation/UiHelpers.h"
#include "kbwindow/FaqSortMessages.h"
#include "kbwindow/FaqSortWnd.h"
#include "kbwindow/GlobalSearchWnd.h"
#include "kbwindow/MiniChatDialog.h"
#include "kbwindow/PanelMessages.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/CheckBoxUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/win/Window.h"
#include "shell/LaterWindows.h"
#include "shell/MainWnd.h"
#include "shell/SettingServices.h"

namespace {

SystemSetting& Setting() {
    return ConfigManager::GetInstance().GetSystemSetting();
}

bool MayImport() {
    const GlobalData& data = GlobalData::GetInstance();
    return data.canEditPublic || data.canEditPrivate || data.canEditGroup;
}

bool MayExport() {
    const GlobalData& data = GlobalData::GetInstance();
    return data.canExportPublic || data.canExportPrivate || data.canExportGroup;
}

HWND GlobalSearchWindow() {
    CMainWnd* main = CMainWnd::GetInstance();
    return main && main->GetGlobalSearch() ? main->GetGlobalSearch()->GetHWND() : nullptr;
}

HWND SearchBoxWindow() {
    CMainWnd* main = CMainWnd::GetInstance();
    return main && main->GetMiniChat() ? main->GetMiniChat()->GetHWND() : nullptr;
}

// Import and export open only beside the main window and the knowledge-base window.
bool PanelsForBulk(HWND faqSort) {
    const HWND main = GlobalData::GetInstance().systemConf.mainWnd;
    return main && ::IsWindow(main) && faqSort;
}

} // namespace

void CSettingWnd::OpenDialog(UINT message, int kind) {
    const SettingServices& services = GetSettingServices();
    if (!services.openDialog) {
        Logger::GetInstance().Info("CSettingWnd: dialog " + std::to_string(message) + " is not in this build");
        return;
    }
    FaqDialogRequest request;
    request.message = message;
    request.kind = kind;
    request.owner = FaqSortWindow();
    // Tab 0, 1, 2 of the knowledge-base window give scope 1, 2, 3; anything else -1.
    const auto* faqSort = dynamic_cast<CFaqSortWnd*>(WindowImplBase::FromHandle(request.owner));
    request.scope = faqSort ? faqSort->GetShownScope() : -1;
    services.openDialog(request);
}

void CSettingWnd::OpenImportWindow(int kind) {
    if (!MayImport()) {
        ShowNoEditPermissionBox(m_hWnd);
        return;
    }
    if (!PanelsForBulk(FaqSortWindow())) {
        return;
    }
    OpenDialog(kind == 1 ? WM_IMPORT_MODE_EXCEL : WM_IMPORT_MODE_PACKAGE, kind);
}

void CSettingWnd::OpenExportWindow(int kind) {
    if (!MayExport()) {
        ShowMessageBox(m_hWnd, u"您没有导出知识库的权限", kProductCaption, MB_SYSTEMMODAL | MB_ICONERROR);
        return;
    }
    if (!PanelsForBulk(FaqSortWindow())) {
        return;
    }
    OpenDialog(WM_SHOW_EXPORT, kind);
}

void CSettingWnd::InitImExportPage() {
    Bind(u"importExcel", [this] { OpenImportWindow(1); });
    Bind(u"importZip", [this] { OpenImportWindow(2); });
    Bind(u"exportExcel", [this] { OpenExportWindow(1); });
    Bind(u"exportZip", [this] { OpenExportWindow(2); });
    Bind(u"download_template_btn", [] { ShellOpen(ServiceUrl(kPageImportTemplate) + u"?random=" + GetTickText()); });
    if (CControlUI* layout = Find(u"import_ai_faq_layout")) {
        layout->SetVisible(true);
    }
    Bind(u"import_ai_faq_btn", [this] {
        if (!MayImport()) {
            ShowNoEditPermissionBox(m_hWnd);
            return;
        }
        OpenDialog(WM_IMPORT_MODE_AI, 0);
    });
}

void CSettingWnd::InitFaqPage() {
    SystemSetting& setting = Setting();
    const std::u16string_view font = setting.IsFontSizeSmall()  ? u"fontSmallOption"
                                     : setting.IsFontSizeHuge() ? u"fontHugeOption"
                                     : setting.IsFontSizeMin()  ? u"fontMinOption"
                                     : setting.IsFontSizeMax()  ? u"fontMaxOption"
                                                                : u"fontBigOption";
    for (std::u16string_view name :
         {u"fontMinOption", u"fontSmallOption", u"fontBigOption", u"fontHugeOption", u"fontMaxOption"}) {
        auto* option = Find<COptionUI>(name);
        if (!option) {
            continue;
        }
        if (name == font) {
            option->Selected(true, false);
        }
        option->OnNotify += [this, option](TNotifyUI& msg) {
            // The option left behind reports too; the chosen one saves.
            if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && option->IsSelected()) {
                SaveSettings();
            }
            return true;
        };
    }
    Bind(u"faq_manage_btn", [] { OpenAdminPage(kAdminAnswerPublic); });
    Bind(u"faq_trash_btn", [] { OpenAdminPage(kAdminTrash); });
    Bind(u"faq_stat_btn", [] { OpenAdminPage(kAdminStatistics); });

    AddOptionGroup({{u"send_enter_option", 0}, {u"send_ctrl_enter_option", 1}}, setting.sendctrl ? 1 : 0,
                   [](int value) { Setting().sendctrl = value == 1; });
    AddOptionGroup({{u"send_edit_option", 0}, {u"send_direct_option", 1}}, setting.senddirect ? 1 : 0,
                   [](int value) { Setting().senddirect = value == 1; });
    AddOptionGroup({{u"send_icon_edit_option", 0}, {u"send_icon_direct_option", 1}}, setting.senddirecticon ? 1 : 0,
                   [](int value) { Setting().senddirecticon = value == 1; });
    AddOptionGroup({{u"send_hotkey_edit_option", 0}, {u"send_hotkey_direct_option", 1}},
                   setting.senddirecthotkey ? 1 : 0, [](int value) { Setting().senddirecthotkey = value == 1; });

    if (auto* box = Find<CCheckBoxUI>(u"restoreclipboard")) {
        box->SetCheck(setting.restoreclipboard, false);
    }
    BindCheck(u"restoreclipboard", [this](CCheckBoxUI*) { SaveSettings(); });
    Bind(u"shortcutbtn", [this] {
        if (const auto& open = GetSettingServices().openShortCut) {
            open(m_hWnd);
        }
    });
    Bind(u"hotkey_manage_btn", [this] { OpenDialog(WM_SHOW_HOTKEY_LIST, 0); });
    Bind(u"phrase_manage_btn", [this] {
        const HWND searchBox = SearchBoxWindow();
        if (const auto& open = GetSettingServices().openPhrase; open && searchBox) {
            open(searchBox, m_hWnd);
        }
    });
}

void CSettingWnd::UpdateGlobalSearchHotkeyText() {
    auto* button = Find<CButtonUI>(u"global_search_hotkey_btn");
    if (!button) {
        return;
    }
    const HotkeyItem* item = HotkeyManager::GetInstance().GetGlobalSearchItem();
    button->SetText(item && item->HasKey() ? item->displayText : std::u16string(u"点击设置快捷键"));
}

void CSettingWnd::InitAiPage() {
    UpdateGlobalSearchHotkeyText();
    Bind(u"global_search_hotkey_btn", [this] {
        if (const auto& open = GetSettingServices().openAiHotKey) {
            open(m_hWnd, GlobalSearchWindow());
        }
    });
    AddOptionGroup(
        {{u"global_search_scope_ai_option", 1}, {u"global_search_scope_local_option", 0}},
        Setting().globalSearchScope == 1 ? 1 : 0, [](int value) { Setting().globalSearchScope = value; },
        [] {
            if (const HWND search = GlobalSearchWindow()) {
                ::PostMessage(search, WM_GLOBAL_SEARCH_SCOPE_CHANGED);
            }
        });
}

void CSettingWnd::InitAdvancedPage() {
    const SystemSetting& setting = Setting();
    const int interval =
        setting.sendInterval == 0 || setting.sendInterval == 2 || setting.sendInterval == 3 ? setting.sendInterval : 1;
    AddOptionGroup({{u"sendIntervalShortOption", 0},
                    {u"sendIntervalNormalOption", 1},
                    {u"sendIntervalLongOption", 2},
                    {u"sendIntervalLongerOption", 3}},
                   interval, [](int value) { Setting().sendInterval = value; });
    AddOptionGroup(
        {{u"qnSendModeNormalOption", 2}, {u"qnSendModeFastOption", 1}}, setting.sendModeQn == 2 ? 2 : 1,
        [](int value) { Setting().sendModeQn = value; },
        [] { ConfigManager::GetInstance().UpdateFollowClickMode(Setting().sendModeQn, u"AliWorkbench"); });
    AddOptionGroup({{u"simulate_click_on_option", 1}, {u"simulate_click_off_option", 0}}, setting.simulateclick ? 1 : 0,
                   [](int value) { Setting().simulateclick = value == 1; });
    AddOptionGroup({{u"video_cover_on_option", 1}, {u"video_cover_off_option", 0}}, setting.videocover ? 1 : 0,
                   [](int value) { Setting().videocover = value == 1; });
}

void CSettingWnd::InitAboutPage() {
    const GlobalData& data = GlobalData::GetInstance();
    const LoginInfo& info = data.loginUser.loginInfo;
    if (auto* label = Find<CLabelUI>(u"lblver")) {
        label->SetText(data.version);
    }
    Bind(u"CheckUpgradeBtn", [this] {
        if (const auto& check = GetSettingServices().checkUpgrade) {
            check(m_hWnd);
        } else {
            Logger::GetInstance().Info("CSettingWnd: the upgrade check is not in this build");
        }
    });
    Bind(u"ChatHelpBtn", [] { ShellOpen(HelpSiteUrl()); });
    if (auto* homepage = Find<CButtonUI>(u"homepage")) {
        if (!info.homepage.empty()) {
            homepage->SetText(Utf8ToUtf16(info.homepage));
            homepage->SetToolTip(u"进入官网");
        }
        Bind(u"homepage", [homepage] {
            const std::u16string& own = homepage->GetText();
            const std::string& site = GlobalData::GetInstance().loginUser.loginInfo.homepage;
            ShellOpen(site.empty() ? own : Utf8ToUtf16(site));
        });
    }
    if (auto* phone = Find<CLabelUI>(u"contactPhone"); phone && !info.contactPhone.empty()) {
        phone->SetText(Utf8ToUtf16(info.contactPhone));
    }
    if (CControlUI* code = Find(u"contactQRCode"); code && !info.contactQRCodeUrl.empty()) {
        const std::u16string local =
            data.systemConf.GetImagesPath() + MakeCacheFileName(Utf8ToUtf16(info.contactQRCodeUrl));
        if (FileNotEmpty(local)) {
            code->SetBkImage(local);
            // The row waits for the picture: an empty frame would say nothing.
            if (CControlUI* row = Find(u"contactQRCode_layout")) {
                row->SetVisible(true);
            }
        }
    }
    if (auto* copyright = Find<CLabelUI>(u"copyright"); copyright && !info.copyright.empty()) {
        copyright->SetText(u"Copyright © " + Utf8ToUtf16(info.copyright));
    }
    Bind(u"term_btn", [] { ShowTermsPage(); });
    Bind(u"privacy_btn", [] { ShowPrivacyPage(); });
}
