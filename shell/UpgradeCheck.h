#pragma once

#include "foundation/ModelRecords.h"
#include "platform/win/WinTypes.h"
#include "service/ApiResult.h"

#include <nlohmann/json.hpp>

#include <string_view>

// The upgrade check against the service, the installer file it announces, and the two ways the
// upgrade window is reached: the program start and the settings window's check button.

// {"upgrade", "newestVersion", "newestUrl", "newestMd5", "newestMessage", "newestForce"}, every key
// optional; "upgrade" must be a JSON boolean and the others strings (type error 302 otherwise).
void from_json(const nlohmann::json& value, UpgradeInfo& info);

// A GET of the service address of the path (10 s); never throws.
ApiResult<UpgradeInfo> CheckUpgrade(std::u16string_view path);

// True when the installer file exists and its MD5 is the held record's newestMd5. The digest is
// compared without regard to letter case: a service that writes it in upper case still names the
// same file.
bool IsUpgradeFileValid();

// Makes the downloaded installer executable and starts it from its path alone, with no shell and
// no opener to fall back on; false when it could not be started.
bool StartUpgradeInstaller();

// The check of the start: "/client/upgrade/check", and the upgrade window for a valid record.
// True ends the start (the installer was started, or the update is forced).
bool RunStartUpgradeCheck();

// The settings window's check button: an open upgrade window is brought forward; otherwise the web
// site opens, "/client/upgrade/latest" is asked, and the window or a box with the answer shows.
void CheckUpgradeFromSettings(HWND owner);

// Texts of the upgrade window and of the check.
inline constexpr std::u16string_view kUpgradeVersionPrefix = u"新版本 ";
inline constexpr std::u16string_view kUpgradeDefaultMessage = u"修复一些已知问题";
inline constexpr std::u16string_view kUpgradeDownloading = u"下载中...";
inline constexpr std::u16string_view kUpgradeUpToDate = u"当前版本已经是最新版本";
inline constexpr std::u16string_view kUpgradeCheckFailed = u"检查更新失败，请稍后再试";
inline constexpr std::u16string_view kUpgradeStartFailed = u"安装程序无法启动，请稍后再试或到官网下载新版本";
