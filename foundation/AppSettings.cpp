/*
 * Keeps the values set by the program in one process-wide map, guarded by a mutex. Get consults
 * this map before the environment and the default; Set and Reset only change the map.
 */
#include "foundation/AppSettings.h"

#include <cstdlib>
#include <map>
#include <mutex>

namespace {

std::mutex g_lock;

std::map<std::string, std::string, std::less<>>& Overrides() {
    // std::less<> lets find search with the string_view key without building a std::string.
    static std::map<std::string, std::string, std::less<>> overrides;
    return overrides;
}

} // namespace

std::string AppSettings::EnvironmentName(const SettingDecl& decl) {
    std::string name = "PARLAVOX_";
    for (char c : decl.key) {
        // Only ASCII lower-case letters are raised, so "db_key" becomes "PARLAVOX_DB_KEY".
        name += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return name;
}

std::string AppSettings::Get(const SettingDecl& decl) {
    {
        std::lock_guard lock(g_lock);
        auto& overrides = Overrides();
        if (auto it = overrides.find(decl.key); it != overrides.end()) {
            return it->second;
        }
    }
    if (const char* env = std::getenv(EnvironmentName(decl).c_str()); env && *env) {
        return env;
    }
    return std::string(decl.defaultValue);
}

void AppSettings::Set(const SettingDecl& decl, std::string value) {
    std::lock_guard lock(g_lock);
    Overrides()[std::string(decl.key)] = std::move(value);
}

void AppSettings::Reset(const SettingDecl& decl) {
    std::lock_guard lock(g_lock);
    auto& overrides = Overrides();
    if (auto it = overrides.find(decl.key); it != overrides.end()) {
        overrides.erase(it);
    }
}
