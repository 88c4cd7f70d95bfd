#pragma once

#include "platform/win/WinTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Where the system keeps its files, and the handles through which windows reach each other.
// Two roots: the program folder (read-only assets: skins, the template database, the JSON tables)
// and the data folder (everything written: settings, databases, downloads, logs, work files).
// Every path is a new wide text with "/" separators; folders end with "/".
class SystemConf {
public:
    SystemConf() = default;
    virtual ~SystemConf() = default;

    // Program folder, filled on first use (an empty answer is retried on the next call).
    std::u16string GetAppPath();
    // Data folder; read on every call, so tests and the start may move it.
    std::u16string GetDataPath() const;

    // Program folder.
    std::u16string GetDbPath() const; // the template database copied into each account folder

    // Data folder.
    std::u16string GetUsersPath() const;
    std::u16string GetConfPath() const;     // machine settings file
    std::u16string GetSetupExePath() const; // downloaded installer
    std::u16string GetCloudFilePath() const;
    std::u16string GetEmoticonPath() const;
    std::u16string GetImagesPath() const; // reply images, emoticon files and their thumbnails
    std::u16string GetCoversPath() const; // video cover images
    std::u16string GetTempPath() const;
    std::u16string GetTempImagesPath() const;
    std::u16string GetExportCsvPath() const;
    std::u16string GetExportZipPath() const;
    std::u16string GetExportPackagePath() const;
    std::u16string GetLogsPath() const;
    std::u16string GetLogDatPath() const;
    std::u16string GetLogZipPath() const;

    // Creates the images, covers, temp, cloudfile, emoticon and users folders, stopping at the
    // first that cannot be made (reported and false), then the logs folder, whose failure only
    // the logger notices. Called once at start before the login window.
    bool CreateDataFolders();
    // Shows the text of a folder that could not be made; the program start installs the message
    // box here. Unset, the text goes to the log.
    std::function<void(std::u16string_view text)> folderErrorReporter;

    // Logs the system version and whether the process runs with administrator rights (root);
    // once after login, at log level 1 only.
    void LogOsInfo();

    // The hidden main window, stored by the program start.
    HWND mainWnd = nullptr;
    // The chat-app window being followed, set by the follow check.
    HWND followWnd = nullptr;
    // The Windows major version is below 10; never on this build.
    bool win10lesser = false;
    // 1 when the process runs with administrator (root) rights.
    int32_t runAsAdmin = 0;

private:
    std::u16string ProgramRoot() const;

    std::u16string m_appPath;
};
