#include "app/ProgramStart.h"

#include "app/AppModule.h"
#include "app/CrashDump.h"
#include "app/ProgramThreads.h"
#include "data/ConfigManager.h"
#include "foundation/AtomicFile.h"
#include "foundation/Constants.h"
#include "foundation/CustomWindowImplBase.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/SkinArchive.h"
#include "foundation/UiHelpers.h"
#include "foundation/UiTexts.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/MessageBox.h"
#include "chatapp/HotkeyManager.h"
#include "platform/win/Window.h"
#include "service/HttpTransport.h"
#include "shell/LoginWnd.h"
#include "shell/SessionEnd.h"
#include "shell/ShellMessages.h"

#include <optional>

namespace {

// An end asked for from outside (a signal) before the main window exists: the start stops at its
// next step.
bool g_exitRequested = false;

constexpr std::u16string_view kSkinFailedText = u"窗口资源初始化失败";
constexpr std::u16string_view kIconFileName = u"parlavox.png";

void ShowStartBox(std::u16string_view text, UINT icon = MB_ICONINFORMATION) {
    ShowMessageBox(nullptr, text, kProductCaption, MB_SYSTEMMODAL | icon);
}

bool OpenSkin() {
    GlobalData& data = GlobalData::GetInstance();
    CPaintManagerUI::SetInstancePath(data.systemConf.GetAppPath());
    if (!OpenSkinArchive(GetSkinArchivePath())) {
        ShowStartBox(kSkinFailedText);
        return false;
    }
    return true;
}

void RunLoginWindow() {
    auto* login = WindowImplBase::New<CLoginWnd>();
    if (!login->Create(nullptr, kTitleLogin, UI_WNDSTYLE_DIALOG, 0)) {
        Logger::GetInstance().Error("the login window cannot be created");
        return;
    }
    login->CenterWindow();
    login->ShowModal();
}

void LoadConfigurationTables() {
    ConfigManager& config = ConfigManager::GetInstance();
    config.LoadSupportImConfig();
    const std::u16string emojiFile =
        GlobalData::GetInstance().systemConf.GetAppPath() + std::u16string(kSupportEmojiFile);
    config.LoadSupportEmojiConfig(ReadFileToString(emojiFile));
}

// The windows of the logged-in program and its message loop.
void RunWindows(const StartSeams& seams) {
    GlobalData& data = GlobalData::GetInstance();
    const HWND mainWnd = seams.createMainWindow ? seams.createMainWindow() : nullptr;
    if (!mainWnd) {
        Logger::GetInstance().Info("start: no main window, the program ends after the login");
        return;
    }
    data.systemConf.mainWnd = mainWnd;
    if (seams.createPanels) {
        seams.createPanels();
    }
    if (data.loggedIn && seams.afterWindows) {
        seams.afterWindows();
    }
    if (g_exitRequested) {
        Logger::GetInstance().Info("start: exit requested before the message loop");
    } else if (!IsWindow(mainWnd)) {
        // The program ended while its windows were made (the tray's exit or a session end while the
        // guide was open): the main window has said what there was to say. Its quit ends the loop
        // at once.
        Logger::GetInstance().Info("start: the main window ended before the message loop");
        RunMessageLoop();
    } else if (!data.loggedIn) {
        // The session-end message would reach a main window whose loop never runs.
        ShowStartBox(kMsgSessionLost, MB_ICONERROR);
    } else {
        if (!data.loginUser.loginInfo.message.empty()) {
            CLoginWnd::ShowLoginMsgWnd(nullptr);
        }
        if (seams.messageLoop) {
            seams.messageLoop();
        }
    }
    if (seams.teardown) {
        seams.teardown();
    }
    HotkeyManager::GetInstance().UnregisterAll();
}

} // namespace

bool InstallProgramIcon() {
    const std::optional<std::string> picture = CPaintManagerUI::LoadResource(kProgramIconImage);
    if (!picture || picture->empty()) {
        return false;
    }
    const std::u16string path = GlobalData::GetInstance().systemConf.GetTempPath() + std::u16string(kIconFileName);
    AtomicFileWriter writer(ToFsPath(path), 0644);
    if (!writer.Open() || !writer.Write(picture->data(), picture->size()) || !writer.Commit()) {
        return false;
    }
    SetProgramIconFile(ToFsPath(path));
    return true;
}

void RequestProgramExit() {
    // A box or dialog open now would hold the exit in its own loop.
    CancelModalRuns();
    if (const HWND mainWnd = GlobalData::GetInstance().systemConf.mainWnd) {
        // As the tray's "退出": the settings are saved first.
        PostMessage(mainWnd, WM_COMMAND, IDM_EXIT_APP, 0);
        return;
    }
    // Before the main window the open modal window (login, sync, guide) ends, and with it the start.
    g_exitRequested = true;
    CloseAllProgramWindows();
}

int RunProgram(const StartOptions& options, const StartSeams& seams) {
    g_exitRequested = false;
    AllowModalRuns();
    if (!AcquireSingleInstance(options.arguments, options.lockOptions)) {
        return 0;
    }
    // The lock goes with the end of the start, however it ends, as it would with the process; the
    // threads of the task manager are stopped and joined first.
    struct EndOfProgram {
        ~EndOfProgram() {
            StopProgramThreads();
            ProcessPendingWork();
            AppModule::GetInstance().instanceLock.Release();
        }
    } endOfProgram;
    PrepareProgramThreads();
    ConnectPlatformLogToLogger();
    if (!AppModule::GetInstance().Init()) {
        return 0;
    }
    const std::unique_ptr<ExceptionHandler> crashHandler = InstallCrashHandler();
    GlobalData& data = GlobalData::GetInstance();
    InstallServiceHooks();
    if (!data.InitConf()) {
        return 0;
    }
    if (!OpenSkin()) {
        return 0;
    }
    data.LogMonitorDpi();
    data.systemConf.folderErrorReporter = [](std::u16string_view text) { ShowStartBox(text); };
    data.systemConf.CreateDataFolders();
    if (!InstallProgramIcon()) {
        Logger::GetInstance().Warn("start: the program icon could not be installed");
    }

    RunLoginWindow();
    if (!data.loggedIn || g_exitRequested) {
        return 0;
    }
    data.systemConf.LogOsInfo();
    if (data.agentId.empty() && seams.checkUpgrade && seams.checkUpgrade()) {
        return 0;
    }
    LoadConfigurationTables();

    data.firstSyncRunning = true;
    SyncWindowOutcome sync;
    if (seams.firstSync) {
        sync = seams.firstSync();
    }
    data.awaitingSync = false;
    data.firstSyncRunning = false;
    if (g_exitRequested) {
        return 0;
    }
    if (!data.loggedIn) {
        ShowStartBox(kMsgSessionLost, MB_ICONERROR);
        return 0;
    }
    // The sync window closes itself either way: without this the agent would take a half-filled
    // knowledge base for the whole one. The dates stayed unset, so the next sync asks again.
    if (sync.modalCode == 1 && sync.result != 1) {
        ShowStartBox(kMsgSyncFailed, MB_ICONERROR);
    }
    RunWindows(seams);
    data.systemConf.mainWnd = nullptr;
    return 0;
}
