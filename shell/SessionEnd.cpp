/*
 * Ends the program's sessions. Closing works through a fixed list of the program's own window
 * classes, built once from class stems. A restart starts a new copy of the program with the
 * restart argument, then posts WM_EXIT_APP to the main window so that the running copy exits. A
 * logout asks first, turns off auto-login in the saved settings, and then restarts.
 */
#include "shell/SessionEnd.h"

#include "chatapp/ChatAppMessages.h"
#include "data/ConfigManager.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/SystemUtils.h"
#include "foundation/UiHelpers.h"
#include "foundation/UiTexts.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Restart.h"
#include "platform/win/Window.h"

namespace {

constexpr std::u16string_view kAskLogout = u"您确定要退出，更换其他帐号登录吗？";

} // namespace

// A new window class has to be added here, or CloseAllProgramWindows leaves its windows open.
const std::vector<std::u16string>& ProgramWindowClasses() {
    // The lambda runs only on the first call; every later call returns the same vector.
    static const std::vector<std::u16string> classes = [] {
        // The sync window is not on the system's own list; ending with it open would leave its
        // worker writing the database after the program has let go of everything else.
        const char16_t* const stems[] = {u"CAddLocalFileCateWnd",
                                         u"CModFileWnd",
                                         u"CAddLocalFileWnd",
                                         u"CUpgradeWnd",
                                         u"CLoginWnd",
                                         u"CAddFaqCateWnd",
                                         u"CAddFaqItemWnd",
                                         u"CDelMsgWnd",
                                         u"CShortCutWnd",
                                         u"CSelectCateWnd",
                                         u"CRegisterWebWnd",
                                         u"CUploadFileWnd",
                                         u"CExportFaqWnd",
                                         u"CSettingWnd",
                                         u"CEmojiWnd",
                                         u"CPhraseWnd",
                                         u"CFollowWnd",
                                         u"CGuideWnd",
                                         u"CAddEmoticonGroupWnd",
                                         u"CAddEmoticonWnd",
                                         u"CModEmoticonWnd",
                                         u"CSelectEmoticonGroupWnd",
                                         u"CTemplateFileWnd",
                                         u"CSortCateWnd",
                                         u"CFaqHotKeyWnd",
                                         u"CFaqHotkeyListWnd",
                                         u"CAiChatImportWnd",
                                         u"CAiChatProcessWnd",
                                         u"CAiChatInputWnd",
                                         u"CAiChatWnd",
                                         u"CUploadModeWnd",
                                         u"CProgressWnd",
                                         u"CAddCloudFileWnd",
                                         u"CAddCloudFileCateWnd",
                                         u"CLoginMsgWnd",
                                         u"CSyncFaqInfoWnd"};
        std::vector<std::u16string> names;
        for (const char16_t* stem : stems) {
            names.push_back(WindowClassNameOf(stem));
        }
        return names;
    }();
    return classes;
}

void CloseAllProgramWindows() {
    // Windows close in the order of the list, so the sync window closes last.
    for (const std::u16string& className : ProgramWindowClasses()) {
        CloseAllWindowsOfClass(className);
    }
}

void RestartProgram() {
    const std::u16string program = FromFsPath(GetProgramFilePath());
    Logger::GetInstance().Info("restart program");
    // The new copy is started while this one still runs; if it fails to start, this copy still
    // exits.
    if (!RunProgram({program, MakeRestartArgument()})) {
        Logger::GetInstance().Warn("the program could not be started anew");
    }
    // Posted rather than sent, so the exit runs later on the main window's thread; without a main
    // window nothing is posted and the program keeps running.
    if (const HWND mainWnd = GlobalData::GetInstance().systemConf.mainWnd) {
        PostMessage(mainWnd, WM_EXIT_APP, 0, 0);
    }
}

void OnLogoutCommand() {
    Logger::GetInstance().Info("RECV MSG : WM_COMMAND (IDM_LOGOUT)");
    // The box is system-modal and has no owner; any answer other than Yes, including closing the
    // box, leaves the settings and the session unchanged.
    const int answer = ShowMessageBox(nullptr, kAskLogout, kProductCaption, MB_YESNO | MB_ICONWARNING | MB_SYSTEMMODAL);
    if (answer != IDYES) {
        return;
    }
    ConfigManager& config = ConfigManager::GetInstance();
    // Auto-login is cleared and saved before the restart, so the new copy reads the settings with
    // it already off.
    config.GetLastLogin().autologin = false;
    config.SaveAll();
    RestartProgram();
}
