/*
 * Asks the service for the upgrade record, parses it into UpgradeInfo and stores it in GlobalData.
 * When the stored record is valid, it runs the upgrade window modally. That window reads the
 * record from GlobalData, so the record must be stored before RunUpgradeWindow is called.
 * IsUpgradeFileValid and StartUpgradeInstaller both work on the installer path from the system
 * configuration: the first compares that file with the record's digest, and the second launches
 * it.
 */
#include "shell/UpgradeCheck.h"

#include "foundation/Endpoints.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/SystemUtils.h"
#include "foundation/TextUtils.h"
#include "foundation/UiHelpers.h"
#include "foundation/UiTexts.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Shell.h"
#include "platform/win/Window.h"
#include "service/TypedCalls.h"
#include "shell/UpgradeWnd.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr int kUpgradeCheckTimeoutSeconds = 10;

// The upgrade window on the record GlobalData holds, modal; its exit flag afterwards.
int RunUpgradeWindow() {
    // The window writes into this local variable, so the flag can still be read after ShowModal
    // once the window object is gone; a window that is never created leaves it at 0.
    int exitFlag = 0;
    auto* window = WindowImplBase::New<CUpgradeWnd>(&exitFlag);
    if (!window->Create(nullptr, kTitleUpgrade, UI_WNDSTYLE_DIALOG, 0)) {
        Logger::GetInstance().Error("the upgrade window cannot be created");
        return exitFlag;
    }
    window->CenterWindow();
    window->ShowModal();
    return exitFlag;
}

int ShowUpgradeBox(HWND owner, std::u16string_view text) {
    return ShowMessageBox(owner, text, kProductCaption, MB_SYSTEMMODAL | MB_ICONINFORMATION);
}

} // namespace

void from_json(const nlohmann::json& value, UpgradeInfo& info) {
    // A reply that is not a JSON object leaves every field of info as it was.
    if (!value.is_object()) {
        return;
    }
    if (const auto upgrade = value.find("upgrade"); upgrade != value.end()) {
        // A string such as "true" throws rather than being converted.
        if (!upgrade->is_boolean()) {
            ThrowJsonTypeError(*upgrade, "boolean");
        }
        info.upgrade = upgrade->get<bool>();
    }
    ReadJsonKey(value, "newestVersion", info.newestVersion);
    ReadJsonKey(value, "newestUrl", info.newestUrl);
    ReadJsonKey(value, "newestMd5", info.newestMd5);
    ReadJsonKey(value, "newestMessage", info.newestMessage);
    ReadJsonKey(value, "newestForce", info.newestForce);
}

ApiResult<UpgradeInfo> CheckUpgrade(std::u16string_view path) {
    const std::string url = Utf16ToUtf8(ServiceUrl(path));
    return typed_call_detail::ReadReply<UpgradeInfo>(HttpGet(url, kUpgradeCheckTimeoutSeconds), "HTTP GET ", url, true);
}

bool IsUpgradeFileValid() {
    const GlobalData& data = GlobalData::GetInstance();
    const std::u16string setup = data.systemConf.GetSetupExePath();
    std::error_code ec;
    // A missing path, a missing file or an empty expected digest each give false before any
    // hashing, so an empty newestMd5 can never match.
    if (setup.empty() || !fs::is_regular_file(ToFsPath(setup), ec) || data.upgradeInfo.newestMd5.empty()) {
        return false;
    }
    const std::string digest = GetFileMd5(Utf16ToUtf8(setup));
    // An empty digest, meaning the file could not be hashed, is false even if the record's digest
    // would compare equal.
    return !digest.empty() && ToLowerA(digest) == ToLowerA(data.upgradeInfo.newestMd5);
}

bool StartUpgradeInstaller() {
    const fs::path setup = ToFsPath(GlobalData::GetInstance().systemConf.GetSetupExePath());
    std::error_code ec;
    // The add option keeps the file's other permission bits; if this fails, nothing is launched.
    fs::permissions(setup, fs::perms::owner_exec, fs::perm_options::add, ec);
    if (ec) {
        Logger::GetInstance().Error("the installer cannot be made executable: " + ec.message());
        return false;
    }
    // The absolute path alone: posix_spawnp takes it as it is, without a PATH search or a shell.
    return StartProcess({fs::absolute(setup, ec).string()});
}

bool RunStartUpgradeCheck() {
    GlobalData& data = GlobalData::GetInstance();
    const ApiResult<UpgradeInfo> result = CheckUpgrade(kApiUpgradeCheck);
    // Any code other than 1 ends the check quietly with false, and the start goes on.
    if (result.code != 1) {
        return false;
    }
    // The record replaces the held one before validation, so an invalid answer still overwrites
    // it.
    data.upgradeInfo = result.items;
    if (!data.upgradeInfo.IsValid()) {
        return false;
    }
    // Only an exit flag of 1 ends the start; cancelling an update that is not forced leaves 0.
    return RunUpgradeWindow() == 1;
}

void CheckUpgradeFromSettings(HWND owner) {
    // An upgrade window that is already open is only brought forward, so two never run at once.
    if (const HWND open = FindWindow(WindowClassNameOf(u"CUpgradeWnd"))) {
        SetForegroundWindow(open);
        return;
    }
    // The home page opens before the check, whatever the check then answers.
    ShellOpen(HomePageUrl());
    const ApiResult<UpgradeInfo> result = CheckUpgrade(kApiUpgradeLatest);
    if (result.code != 1) {
        // The service's message is shown, with kUpgradeCheckFailed as the fallback text.
        ShowUpgradeBox(owner, FormatOperationError(Utf8ToUtf16(result.message), kUpgradeCheckFailed));
        return;
    }
    GlobalData& data = GlobalData::GetInstance();
    data.upgradeInfo = result.items;
    if (!data.upgradeInfo.IsValid()) {
        ShowUpgradeBox(owner, kUpgradeUpToDate);
        return;
    }
    // The exit flag is not read here: a running program ends through the WM_EXIT_APP that the
    // install button posts to the main window.
    RunUpgradeWindow();
}
