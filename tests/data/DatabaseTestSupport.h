/*
 * Gives database tests a fixture and a helper connection. DatabaseTest::SetUp points PARLAVOX_HOME
 * at a fresh temporary folder named from the process id and the test name. It also resets the
 * global config and settings singletons and fills in a logged-in account, so each test starts from
 * the same state. TearDown closes the shared DatabaseManager, drops the test's own connection and
 * removes the folder. Tests open the account database through OpenFromTemplate, then inspect the
 * same file through View(), a second Connection opened lazily with the configured key, whose
 * helpers return every value as text.
 */
#pragma once

#include "data/ConfigManager.h"
#include "data/DatabaseManager.h"
#include "data/DatabaseSchema.h"
#include "foundation/AppSettings.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/TextUtils.h"
#include "platform/sqlite/Sqlite.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace dbtest {

namespace fs = std::filesystem;

using Rows = std::vector<std::vector<std::string>>;

inline std::string ReadBytes(const fs::path& path) {
    // A file that cannot be opened gives an empty string, since the failed stream's iterators
    // compare equal at once.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
    // Truncation makes the file hold exactly the given bytes, whatever it held before.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Runs statements and queries on a connection of its own (the test's view of a file).
class Connection {
public:
    // An empty key opens the file as plain.
    Connection(const fs::path& path, const std::string& key,
               SqliteDatabase::Mode mode = SqliteDatabase::Mode::ReadWrite) {
        m_db.Open(path.string(), mode);
        // The key is applied right after opening, so every later statement on this connection runs
        // on the keyed file.
        if (!key.empty()) {
            schema::KeyAccountDatabase(m_db, key);
        }
    }
    void Exec(const std::string& sql) { SqliteStatement(m_db).SqlStatement(sql); }
    Rows Query(const std::string& sql) {
        SqliteStatement statement(m_db);
        // Steps the prepared statement one row at a time and reads every column as text, so
        // numbers come back as decimal text and tests compare strings.
        statement.Prepare(sql);
        Rows rows;
        while (statement.FetchRow()) {
            std::vector<std::string> row;
            for (int i = 0; i < statement.ColumnCount(); ++i) {
                row.push_back(statement.GetTextAt(i));
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }
    std::string One(const std::string& sql) {
        const Rows rows = Query(sql);
        return rows.empty() || rows[0].empty() ? std::string("<none>") : rows[0][0];
    }
    std::vector<std::string> Column(const std::string& sql) {
        std::vector<std::string> values;
        for (const auto& row : Query(sql)) {
            // at(0) throws when a row has no column rather than reading past the end.
            values.push_back(row.at(0));
        }
        return values;
    }
    SqliteDatabase& Db() { return m_db; }

private:
    // Owned by this object, so every statement made through Db() must end before the Connection is
    // destroyed.
    SqliteDatabase m_db;
};

// A data folder of its own, a logged-in account "agent@acme", and the account database made from
// the build's template when a test opens it.
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Joining the pid and the test name keeps parallel runs and separate tests off each
        // other's files; SafeName turns slashes in parameterised names into underscores so the
        // name stays one path segment.
        m_home = fs::temp_directory_path() / ("parlavox-db-" + std::to_string(::getpid()) + "-" + SafeName(name));
        // Removes leftovers from an earlier run with the same pid and name.
        fs::remove_all(m_home);
        fs::create_directories(m_home);
        ::setenv("PARLAVOX_HOME", m_home.c_str(), 1);
        // The build's program folder, with the template database it made.
        ::setenv("PARLAVOX_PROGRAM_DIR", PARLAVOX_TEST_PROGRAM_DIR, 1);
        // These singletons outlive each test, so their state is reset here before the account
        // fields are filled in.
        GlobalData::GetInstance().systemConf = SystemConf();
        ConfigManager::GetInstance().ResetForTest();
        GlobalData& data = GlobalData::GetInstance();
        data.account = u"agent@acme";
        data.accountUser = u"agent";
        data.accountCompany = u"acme";
        data.loggedIn = true;
        data.phrases.clear();
        DocumentConf::ClearTree(data.documentConf.Roots);
        Setting().account = data.account;
        // An earlier test may leave the manager read-only; each test starts writable.
        Db().SetReadOnlyForTest(false);
        // The user folder must exist before CopyTemplate writes the live file into it.
        fs::create_directories(UserFolder());
    }
    void TearDown() override {
        Db().Close();
        Db().SetReadOnlyForTest(false);
        Db().ClearGroupColumnsAdded();
        // The test's own connection is closed before the folder is removed, so no handle stays
        // open on its files.
        m_view.reset();
        DocumentConf::ClearTree(GlobalData::GetInstance().documentConf.Roots);
        ::unsetenv("PARLAVOX_HOME");
        fs::remove_all(m_home);
    }

    static std::string SafeName(std::string name) {
        for (char& c : name) {
            if (c == '/') {
                c = '_';
            }
        }
        return name;
    }
    static DatabaseManager& Db() { return DatabaseManager::GetInstance(); }
    static SystemSetting& Setting() { return ConfigManager::GetInstance().GetSystemSetting(); }
    static std::string Key() { return AppSettings::Get(settings::kDatabaseKey); }
    static fs::path TemplateDb() { return ToFsPath(GlobalData::GetInstance().systemConf.GetDbPath()); }
    fs::path UserFolder() const { return ToFsPath(ConfigManager::GetInstance().GetUserPath()); }
    fs::path LiveDb() const { return ToFsPath(ConfigManager::GetInstance().GetUserDbPath()); }
    fs::path PlainDb() const { return ToFsPath(ConfigManager::GetInstance().GetUserOldDbPath()); }
    fs::path LocalList() const { return ToFsPath(ConfigManager::GetInstance().GetUserLocalFilePath()); }

    // Overwrites any existing live file, so calling it again resets the database to the template.
    void CopyTemplate() const { fs::copy_file(TemplateDb(), LiveDb(), fs::copy_options::overwrite_existing); }
    // What the login step does before opening: the template for a new account.
    bool OpenFromTemplate() {
        CopyTemplate();
        return Db().Open();
    }
    // A connection of the test to the live file, kept for the test.
    Connection& View() {
        // Created on first use and kept until TearDown, so all of a test's helper calls share one
        // connection keyed with the AppSettings key.
        if (!m_view) {
            m_view = std::make_unique<Connection>(LiveDb(), Key());
        }
        return *m_view;
    }
    void Exec(const std::string& sql) { View().Exec(sql); }
    Rows Query(const std::string& sql) { return View().Query(sql); }
    std::string One(const std::string& sql) { return View().One(sql); }
    std::vector<std::string> Column(const std::string& sql) { return View().Column(sql); }
    // Makes a statement of the given table fail for one id, to see a writer roll back.
    void FailInsertsOf(const std::string& table, int id) {
        // The trigger aborts only the insert whose new Id equals id. Its name is fail_ followed by
        // the table, so it can be made once per table.
        Exec("CREATE TRIGGER fail_" + table + " BEFORE INSERT ON " + table + " WHEN NEW.Id = " + std::to_string(id) +
             " BEGIN SELECT RAISE(ABORT, 'injected'); END;");
    }

    fs::path m_home;
    std::unique_ptr<Connection> m_view;
};

} // namespace dbtest
