#include "app/StartSeams.h"

#include "app/SettingSeams.h"
#include "bulk/dialogs/AiChatWnd.h"
#include "bulk/dialogs/ExportFaqWnd.h"
#include "bulk/dialogs/TemplateFileWnd.h"
#include "bulk/dialogs/UploadFileWnd.h"
#include "bulk/dialogs/UploadModeWnd.h"
#include "chatapp/FloatWnd.h"
#include "chatapp/HotkeyManager.h"
#include "data/ConfigManager.h"
#include "editors/EditorDialogs.h"
#include "editors/EditorSupport.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/UiTexts.h"
#include "kbwindow/FaqSortMessages.h"
#include "kbwindow/FaqSortWnd.h"
#include "kbwindow/GlobalSearchWnd.h"
#include "kbwindow/ManagerServices.h"
#include "kbwindow/MiniChatDialog.h"
#include "media/dialogs/ModEmoticonWnd.h"
#include "media/dialogs/DocumentDialogs.h"
#include "media/dialogs/ViewImageWnd.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/MessageData.h"
#include "platform/win/Window.h"
#include "service/TaskManager.h"
#include "service/TaskReplies.h"
#include "shell/LaterWindows.h"
#include "shell/MainWnd.h"
#include "shell/SyncFaqInfoWnd.h"
#include "shell/SettingServices.h"
#include "shell/UpgradeCheck.h"

namespace {

// The windows of the start, by handle: the toolkit owns their objects and frees each after its
// window is destroyed.
struct StartWindows {
    HWND main = nullptr;
    HWND miniChat = nullptr;
    HWND faqSort = nullptr;
    HWND floatWnd = nullptr;
    HWND globalSearch = nullptr;
};
StartWindows g_windows;

// The dialogs the knowledge-base window opens that exist in this build.
void OpenFaqDialog(const FaqDialogRequest& request) {
    if (OpenEditorDialog(request) || OpenMediaDialog(request) || OpenDocumentDialog(request)) {
        return;
    }
    switch (request.message) {
    case WM_SHOW_VIEW_IMAGE:
        OpenViewImageWnd(request.owner, request.images, request.index);
        break;
    case WM_SHOW_SETTING:
        OpenSettingWindow();
        break;
    case WM_IMPORT_MODE_AI:
        OpenAiChatWnd();
        break;
    case WM_SHOW_GUIDE:
        RunGuideWindow();
        break;
    case WM_SHOW_IMPORT_MODE:
        OpenUploadModeWnd(request.owner);
        break;
    case WM_SHOW_TEMPLATE:
        OpenTemplateFileWnd(request.id, request.owner);
        break;
    case WM_SHOW_EXPORT:
        OpenExportFaqWnd(request.owner, request.kind, request.scope);
        break;
    case WM_IMPORT_MODE_EXCEL:
    case WM_IMPORT_MODE_PACKAGE:
        OpenUploadFileWnd({request.message == WM_IMPORT_MODE_EXCEL ? 1 : 2, request.scope, request.owner});
        break;
    default:
        Logger::GetInstance().Info("(Faq Wnd) dialog " + std::to_string(request.message) + " is not in this build");
        break;
    }
}

FaqSortServices MakeFaqSortServices() {
    FaqSortServices services;
    services.queueTask = [](std::unique_ptr<HttpTask> task) { TaskManager::GetInstance().AddTask(std::move(task)); };
    services.taskMessage = [] {
        const std::unique_ptr<TaskReply> reply = TakeMessageData<TaskReply>();
        return reply ? reply->message : std::u16string();
    };
    services.openDialog = &OpenFaqDialog;
    services.showFloatWnd = [] {
        if (CMainWnd* main = CMainWnd::GetInstance()) {
            main->ShowFloatWnd();
        }
    };
    services.hideFollowWnd = [] {
        if (CMainWnd* main = CMainWnd::GetInstance()) {
            main->HideFollowWnd();
        }
    };
    services.showContactPage = &ShowContactUsPage;
    services.runSyncWindow = &RunSyncWindow;
    services.startImageDownload = [] {
        const GlobalData& data = GlobalData::GetInstance();
        // A sync window closed by the exit or the session end asks on the program's way out.
        const CMainWnd* main = CMainWnd::GetInstance();
        if (!data.loggedIn || !main || main->IsEnding()) {
            return;
        }
        TaskManager::GetInstance().StartDownloadImageThread(Utf8ToUtf16(data.loginUser.loginInfo.contactQRCodeUrl));
    };
    return services;
}

void Destroy(HWND& hwnd) {
    if (hwnd && IsWindow(hwnd)) {
        DestroyWindow(hwnd);
    }
    hwnd = nullptr;
}

// Every window of the program's own classes, whoever made it.
std::vector<std::u16string> ProgramClassNames() {
    std::vector<std::u16string> names;
    for (std::u16string_view cppName : kRuleWindows) {
        names.push_back(WindowClassNameOf(cppName));
    }
    for (std::u16string_view special : {u"CFaqSortWnd", u"CMiniChatDialog", u"CRegisterWebWnd", u"CMainWnd"}) {
        names.push_back(WindowClassNameOf(special));
    }
    return names;
}

} // namespace

bool RunUpgradeCheck() {
    return RunStartUpgradeCheck();
}

SyncWindowOutcome RunFirstSyncWindow() {
    return RunSyncWindow(nullptr);
}

HWND CreateMainWindow() {
    auto* mainWnd = WindowImplBase::New<CMainWnd>();
    if (!mainWnd->Create(nullptr, u"parlavox", UI_WNDSTYLE_FRAME, 0)) {
        Logger::GetInstance().Error("the main window cannot be created");
        return nullptr;
    }
    mainWnd->CenterWindow();
    g_windows = StartWindows{};
    g_windows.main = mainWnd->GetHWND();
    return g_windows.main;
}

void CreatePanels() {
    CMainWnd* mainWnd = CMainWnd::GetInstance();
    if (!mainWnd) {
        return;
    }
    Logger& log = Logger::GetInstance();
    // Files a reply editor attaches may also become local documents, through the main window's
    // knowledge-base window (there may be none yet or any more).
    GetEditorServices().addLocalFiles = [](const std::vector<DocumentInfo>& files) {
        CMainWnd* main = CMainWnd::GetInstance();
        if (main && main->GetFaqSortWnd()) {
            main->GetFaqSortWnd()->AddLocalFiles(files);
        }
    };
    // The phrase manager's way to the settings page of the phrase bar.
    GetManagerServices().openSettings = [](int page) { OpenSettingWindow(page); };
    InstallSettingServices(&OpenFaqDialog);
    // Made hidden: the next step hides the docked panels anyway, and a window shown for a moment
    // would flicker.
    auto* miniChat = WindowImplBase::New<CMiniChatDialog>();
    if (miniChat->Create(nullptr, kTitleMiniChat, WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW)) {
        g_windows.miniChat = miniChat->GetHWND();
        mainWnd->SetMiniChat(miniChat);
    } else {
        log.Error("the search box cannot be created");
        miniChat = nullptr;
    }

    CFaqSortWnd* faqSort = CreateFaqSortWnd(MakeFaqSortServices());
    if (faqSort) {
        g_windows.faqSort = faqSort->GetHWND();
        mainWnd->SetFaqSortWnd(faqSort);
        faqSort->SetSearchBox(miniChat);
        if (miniChat) {
            miniChat->SetFaqSortWnd(faqSort);
        }
    } else {
        log.Error("the knowledge-base window cannot be created");
    }

    auto* floatWnd = WindowImplBase::New<CFloatWnd>(faqSort);
    if (floatWnd->Create(nullptr, kTitleFloat, 0, WS_EX_WINDOWEDGE)) {
        g_windows.floatWnd = floatWnd->GetHWND();
        mainWnd->SetFloatWnd(floatWnd);
    } else {
        log.Error("the floating button cannot be created");
    }

    auto* globalSearch = WindowImplBase::New<CGlobalSearchWnd>();
    if (globalSearch->Create(nullptr, kTitleGlobalSearch, 0, WS_EX_WINDOWEDGE)) {
        g_windows.globalSearch = globalSearch->GetHWND();
        globalSearch->SetPanels(g_windows.faqSort, g_windows.miniChat);
        mainWnd->SetGlobalSearch(globalSearch);
    } else {
        log.Error("the global search window cannot be created");
    }
}

void PrepareWindowsAfterStart() {
    CMainWnd* mainWnd = CMainWnd::GetInstance();
    if (!mainWnd) {
        return;
    }
    GlobalData& data = GlobalData::GetInstance();
    ConfigManager& config = ConfigManager::GetInstance();
    SystemSetting& setting = config.GetSystemSetting();
    mainWnd->HideFollowWnd();
    if (setting.showFloat && mainWnd->GetFloatWnd()) {
        mainWnd->GetFloatWnd()->ShowFloat(setting.winMode);
    } else if (setting.winMode == 2 && !setting.showFloat && mainWnd->GetFaqSortWnd()) {
        mainWnd->GetFaqSortWnd()->SwitchToStandby();
    }
    TaskManager::GetInstance().StartDownloadImageThread(Utf8ToUtf16(data.loginUser.loginInfo.contactQRCodeUrl));
    HotkeyManager::GetInstance().RegisterAll();
    config.ApplyFollowConfig();
    if (setting.firstRun) {
        RunGuideWindow();
        // Saved with the settings later.
        setting.firstRun = false;
    }
}

int RunMainMessageLoop() {
    return RunMessageLoop();
}

void TearDownWindows() {
    Destroy(g_windows.globalSearch);
    Destroy(g_windows.floatWnd);
    Destroy(g_windows.faqSort);
    Destroy(g_windows.miniChat);
    // The session was lost before the loop: the main window never got to close itself.
    Destroy(g_windows.main);
    // Whatever window of the program is left (one its owner should have closed) goes too.
    for (const std::u16string& className : ProgramClassNames()) {
        for (const HWND left : FindAllWindows(className)) {
            Logger::GetInstance().Warn("window of class " + Utf16ToUtf8(className) + " still open at the end");
            DestroyWindow(left);
        }
    }
    // The objects of the windows destroyed now are freed on the next turn of the loop: this one.
    ProcessPendingWork();
}
