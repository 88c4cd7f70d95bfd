#pragma once

#include "data/ConfigManager.h"
#include "foundation/Ciphers.h"
#include "foundation/GlobalData.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace bench {

// A machine that remembers the account and logs in by itself, with no account data yet: a fresh
// data folder at home holding only the last login.
inline void PrepareRememberedLogin(const std::filesystem::path& home, std::u16string_view account,
                                   std::u16string_view password) {
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    ::setenv("PARLAVOX_HOME", home.c_str(), 1);
    GlobalData::GetInstance().systemConf = SystemConf();
    ConfigManager& config = ConfigManager::GetInstance();
    config.ResetForTest();
    LastLoginConfig& last = config.GetLastLogin();
    last.account = std::u16string(account);
    last.password = EncryptPassword(password);
    last.saveinfo = true;
    last.autologin = true;
    config.SaveLastLoginConfig();
}

} // namespace bench
