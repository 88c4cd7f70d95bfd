#pragma once

#include "chatapp/SupportIM.h"
#include "data/SystemSetting.h"
#include "foundation/ModelRecords.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The remembered login of the machine settings file.
struct LastLoginConfig {
    std::u16string entryText; // the "userlist" value as read
    bool saveinfo = true;
    bool autologin = false;
    std::u16string account;  // lower case when read from the file
    std::u16string password; // enciphered, lowercase hex
};

// The one owner of the settings files and configuration tables: the account's settings record,
// the remembered login, the supported-app profiles and the send pause tables.
class ConfigManager {
public:
    static ConfigManager& GetInstance();

    SystemSetting& GetSystemSetting() { return *m_setting; }
    LastLoginConfig& GetLastLogin() { return *m_lastLogin; }

    // The account's settings file.
    void LoadLoginConfig();
    void SaveLoginConfig();
    // Copies the window layout into the record (when registered), then saves both files.
    void SaveAll();
    // The knowledge-base window registers how it copies its pane heights and width.
    void SetLayoutSaver(std::function<void()> saver) { m_layoutSaver = std::move(saver); }
    void ClearUpdateDates();
    // Whether the account's departments differ from those the file held.
    bool IsGroupChanged();

    // The machine settings file and its remembered login.
    void LoadLastLoginConfig();
    void SaveLastLoginConfig();
    void ParseUserList(std::string_view entry);
    std::u16string BuildUserList() const;

    // Paths of the account's files (the account key is the logged-in account name).
    std::u16string GetUserPath() const;
    std::u16string GetUserConfPath() const;
    std::u16string GetUserDbPath() const;
    std::u16string GetUserOldDbPath() const;
    std::u16string GetUserLocalFilePath() const;

    // The supported-app table.
    void LoadSupportImConfig();
    // Fetches the service's enciphered copy through the registered fetcher and applies it.
    void FetchSupportImConfig();
    // The service layer registers the request of the service's copy.
    void SetSupportImFetcher(std::function<ResultData()> fetcher) { m_supportImFetcher = std::move(fetcher); }
    // Processes the service's reply to the table request.
    void ApplyServiceSupportIm(const ResultData& reply);
    void ParseSupportImJson(std::string_view json);
    SupportIM* FindProfileById(std::u16string_view id);
    void UpdateFollowClickMode(int clickMode, std::u16string_view id);
    void UpdateFollowSorb(bool sorb, std::u16string_view id);
    void ApplyFollowConfig();
    const std::vector<std::unique_ptr<SupportIM>>& GetProfiles() const { return m_profiles; }
    SupportIM& GetGenericIm() { return *m_genericIm; }
    SupportIM& GetNoIm() { return *m_noIm; }

    // Send pause tables and the emoji table.
    void LoadSendIntervalConfig(std::string_view json);
    void LoadSupportEmojiConfig(std::string_view json);
    const PauseTable& GetBuiltinPauseTable() const { return *m_builtinPause; }
    const PauseTable& GetFileDefaultPauseTable() const { return *m_fileDefaultPause; }
    const std::vector<std::unique_ptr<PauseTable>>& GetAppPauseTables() const { return m_appPauses; }

    // The table built into the program, as UTF-8 JSON.
    static std::string BuiltinSupportImJson();

    // Back to the state after construction (tests, and a new account in the same process).
    void ResetForTest();

    ConfigManager(const ConfigManager&) = delete;
    ConfigManager& operator=(const ConfigManager&) = delete;

private:
    ConfigManager();
    void Construct();

    std::unique_ptr<LastLoginConfig> m_lastLogin;
    std::unique_ptr<SystemSetting> m_setting;
    std::unique_ptr<PauseTable> m_builtinPause;
    std::unique_ptr<PauseTable> m_fileDefaultPause;
    std::unique_ptr<SupportIM> m_genericIm;
    std::unique_ptr<SupportIM> m_noIm;
    std::vector<std::unique_ptr<SupportIM>> m_profiles;
    std::vector<std::unique_ptr<PauseTable>> m_appPauses;
    std::function<void()> m_layoutSaver;
    std::function<ResultData()> m_supportImFetcher;
};
