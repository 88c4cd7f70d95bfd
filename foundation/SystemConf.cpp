/*
 * Builds every path of the system from two roots: the program folder, cached after its first
 * non-empty answer, and the data folder, read afresh on each call. Relative folder constants are
 * joined onto them with "/" separators. Only creating the data folders and logging the system
 * details have side effects.
 */
#include "foundation/SystemConf.h"

#include "foundation/AppFolders.h"
#include "foundation/Constants.h"
#include "foundation/FileUtils.h"
#include "foundation/Logger.h"
#include "foundation/SystemUtils.h"
#include "foundation/TextUtils.h"

#include <unistd.h>

#include <array>

namespace {

constexpr std::u16string_view kFolderErrorText = u"目录创建失败。请您手动创建以下目录：\n\n";

// The folder constants are written with "\"; paths on this system use "/".
std::u16string Join(std::u16string root, std::u16string_view relative) {
    if (!root.empty() && root.back() != u'/') {
        root += u'/';
    }
    for (const char16_t c : relative) {
        root += c == u'\\' ? u'/' : c;
    }
    return root;
}

// Adds the trailing "/" the path getters rely on; an empty folder stays empty.
std::u16string FolderText(const std::filesystem::path& folder) {
    std::u16string text = FromFsPath(folder);
    if (!text.empty() && text.back() != u'/') {
        text += u'/';
    }
    return text;
}

} // namespace

std::u16string SystemConf::ProgramRoot() const {
    // A const getter cannot fill the cache, so until GetAppPath has stored the program folder,
    // this looks it up again on each call.
    return m_appPath.empty() ? FolderText(GetProgramFolder()) : m_appPath;
}

std::u16string SystemConf::GetAppPath() {
    if (m_appPath.empty()) {
        m_appPath = FolderText(GetProgramFolder());
    }
    return m_appPath;
}

std::u16string SystemConf::GetDataPath() const {
    return FolderText(GetDataFolder());
}

std::u16string SystemConf::GetDbPath() const {
    // The database path hangs under the program folder, unlike GetUsersPath, which joins the same
    // users folder onto the data folder.
    return Join(Join(ProgramRoot(), kUsersFolder), kDbFileName);
}

std::u16string SystemConf::GetUsersPath() const {
    return Join(GetDataPath(), kUsersFolder);
}
std::u16string SystemConf::GetConfPath() const {
    return Join(GetUsersPath(), kConfFileName);
}
std::u16string SystemConf::GetSetupExePath() const {
    return Join(GetDataPath(), kSetupFile);
}
std::u16string SystemConf::GetCloudFilePath() const {
    return Join(GetDataPath(), kCloudFileFolder);
}
std::u16string SystemConf::GetEmoticonPath() const {
    return Join(GetDataPath(), kEmoticonFolder);
}
std::u16string SystemConf::GetImagesPath() const {
    return Join(GetDataPath(), kImagesFolder);
}
std::u16string SystemConf::GetCoversPath() const {
    return Join(GetDataPath(), kCoversFolder);
}
std::u16string SystemConf::GetTempPath() const {
    return Join(GetDataPath(), kTempFolder);
}
std::u16string SystemConf::GetTempImagesPath() const {
    // "images\\" is joined like the constants, giving "<temp>/images/".
    return Join(GetTempPath(), u"images\\");
}
std::u16string SystemConf::GetExportCsvPath() const {
    return Join(GetTempPath(), kExportCsvName);
}
std::u16string SystemConf::GetExportZipPath() const {
    return Join(GetTempPath(), kExportZipName);
}
std::u16string SystemConf::GetExportPackagePath() const {
    return Join(GetTempPath(), kExportPackageName);
}
std::u16string SystemConf::GetLogsPath() const {
    return Join(GetDataPath(), kLogsFolder);
}
std::u16string SystemConf::GetLogDatPath() const {
    return Join(GetLogsPath(), kOldLogFileName);
}
std::u16string SystemConf::GetLogZipPath() const {
    return Join(GetLogsPath(), kLogArchiveName);
}

bool SystemConf::CreateDataFolders() {
    // The order matters: the first folder that cannot be made stops the loop, and the later ones
    // are not attempted.
    const std::array<std::u16string, 6> folders = {GetImagesPath(),    GetCoversPath(),   GetTempPath(),
                                                   GetCloudFilePath(), GetEmoticonPath(), GetUsersPath()};
    for (const std::u16string& folder : folders) {
        if (!CreateDirectories(folder)) {
            const std::u16string text = std::u16string(kFolderErrorText) + folder;
            // With a reporter set, the failure goes only to it and is not also logged.
            if (folderErrorReporter) {
                folderErrorReporter(text);
            } else {
                Logger::GetInstance().ErrorW(text);
            }
            return false;
        }
    }
    // The result is ignored, so a missing logs folder never fails the start.
    CreateDirectories(GetLogsPath());
    return true;
}

void SystemConf::LogOsInfo() {
    // Root is what administrator rights were on Windows: the sender's routes depend on it.
    runAsAdmin = ::geteuid() == 0 ? 1 : 0;
    std::string text = "os info : " + Utf16ToUtf8(GetOsVersionText());
    text += ", win10lesser=";
    text += win10lesser ? "1" : "0";
    text += ", run as admin=" + std::to_string(runAsAdmin);
    if (Logger::GetInstance().GetLevel() == 1) {
        Logger::GetInstance().Write(text);
    }
}
