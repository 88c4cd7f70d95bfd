/*
 * Opens, checks, repairs and upgrades the account's encrypted database, and runs single statements
 * on the one shared connection, guarded by a recursive lock. Open drops any earlier connection.
 * When the keyed file is absent, it first turns an older plain file into the keyed one. It then
 * opens the file with the key and a large page cache and runs the integrity and table check. A
 * file that fails the check is set aside and replaced by a copy of the template, and the schema
 * upgrade then runs as one transaction. Database errors are caught inside each operation, logged
 * with a site number and returned as false or a result code.
 */
#include "data/DatabaseManager.h"

#include "data/ConfigManager.h"
#include "data/DatabaseSchema.h"
#include "data/LocalFileList.h"
#include "foundation/AppSettings.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/SystemUtils.h"
#include "foundation/TextUtils.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Sites of the operations of this file in the error log.
constexpr int kSiteOpen = 1;
constexpr int kSiteCheck = 2;
constexpr int kSiteUpgrade = 3;
constexpr int kSiteExecute = 4;
constexpr int kSiteClose = 5;
constexpr int kSiteMigrate = 6;

// The page cache of the connection, enough for the whole file of a large knowledge base (50,000
// replies take about 70 MB); it grows only as pages are read.
constexpr int kPageCacheKiB = 128 * 1024;

// The narrow form of the filesystem path built from the UTF-16 text, which is the form the
// database open calls take.
std::string Utf8Path(const std::u16string& path) {
    return ToFsPath(path).string();
}

// Success means remove raised no error; fs::remove reports no error for a path that does not
// exist, so a missing file also counts as removed.
bool RemoveFile(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
    return !ec;
}

// A name beside the broken file that no earlier repair used.
fs::path AsideName(const fs::path& live) {
    // Only the digits of the local time text are kept, so separators such as colons or spaces
    // never reach the file name.
    std::string stamp = GetLocalTimeText();
    std::string digits;
    for (const char c : stamp) {
        if (c >= '0' && c <= '9') {
            digits += c;
        }
    }
    const fs::path base = live.string() + ".broken-" + digits;
    fs::path candidate = base;
    std::error_code ec;
    // Appends -2, -3 and so on until a name is free: when base and base-2 both exist, base-3 is
    // returned. An error from exists ends the loop as if the name were free.
    for (int n = 2; fs::exists(candidate, ec); ++n) {
        candidate = base.string() + "-" + std::to_string(n);
    }
    return candidate;
}

} // namespace

// Joins the site, the result code, the description and the source position carried by the
// exception into one error line.
void LogSqlException(int site, const SqliteException& e) {
    Logger::GetInstance().Error("Line: " + std::to_string(site) + ", Code: " + std::to_string(e.Code()) + ", Error: " +
                                e.Description() + ", File: " + e.File() + ", Line Number: " + std::to_string(e.Line()));
}

int SqlFailureResult(int resultCode) {
    // Only the low byte is compared, so an extended result code counts as its primary code: any
    // read-only variant gives -1 and any permission variant gives -2.
    switch (resultCode & 0xFF) {
    case sqlite_code::kReadOnly:
        return -1;
    case sqlite_code::kPerm:
        return -2;
    default:
        return 0;
    }
}

// A function-local static, built on first use; its destructor closes the connection at program
// exit.
DatabaseManager& DatabaseManager::GetInstance() {
    static DatabaseManager instance;
    return instance;
}

DatabaseManager::~DatabaseManager() {
    CloseQuietly();
}

bool DatabaseManager::IsOpen() const {
    std::lock_guard lock(m_lock);
    return m_db.IsOpen();
}

// Holding the lock keeps the close from running under another thread's statement; a failing close
// is logged and never thrown.
void DatabaseManager::Close() {
    std::lock_guard lock(m_lock);
    try {
        m_db.Close();
    } catch (const SqliteException& e) {
        LogSqlException(kSiteClose, e);
    }
}

// Takes no lock and logs nothing; here it serves the destructor and the migration's error path.
void DatabaseManager::CloseQuietly() {
    try {
        m_db.Close();
    } catch (const SqliteException&) {
    }
}

void DatabaseManager::OpenKeyed(const std::string& utf8Path) {
    // The test flag picks read-only mode; otherwise the file is opened for reading and writing.
    m_db.Open(utf8Path, m_readOnlyForTest ? SqliteDatabase::Mode::ReadOnly : SqliteDatabase::Mode::ReadWrite);
    // The key is applied right after opening, before any statement reads a page.
    schema::KeyAccountDatabase(m_db, AppSettings::Get(settings::kDatabaseKey));
    // Every page the cipher decrypts stays decrypted in memory: the check at opening reads the
    // whole file, and the tree loads that follow read it again.
    try {
        // A negative cache_size is a size in KiB rather than a page count, so this asks for 131072
        // KiB, that is 128 MiB.
        SqliteStatement(m_db).SqlStatement("PRAGMA cache_size = -" + std::to_string(kPageCacheKiB) + ";");
    } catch (const SqliteException&) {
        // A file the key cannot read refuses the setting; the check that follows finds it.
    }
}

bool DatabaseManager::Open() {
    std::lock_guard lock(m_lock);
    // Calling Close while holding the lock works because the mutex is recursive; any connection
    // already open is dropped before the account's file is opened.
    Close();
    ConfigManager& config = ConfigManager::GetInstance();
    // With no account there is no database: nothing is opened and the caller gets false.
    if (config.GetSystemSetting().account.empty()) {
        return false;
    }
    const std::u16string livePath = config.GetUserDbPath();
    try {
        // Migration runs only when the keyed file is absent; when there is no plain file either,
        // the opening fails instead of creating an empty database.
        if (!FileExists(livePath) && !MigratePlainDatabase(config.GetUserOldDbPath(), livePath)) {
            return false;
        }
        OpenKeyed(Utf8Path(livePath));
        // Repair runs only after a failed check; a successful repair leaves the connection on the
        // template copy, already keyed and checked.
        if (!CheckDatabase() && !RepairDatabase(livePath)) {
            Close();
            return false;
        }
        // The upgrade runs only on a file that has passed the check, or on the checked template.
        if (!UpgradeSchema()) {
            Logger::GetInstance().Error("database schema upgrade failed");
            Close();
            return false;
        }
    } catch (const SqliteException& e) {
        LogSqlException(kSiteOpen, e);
        Close();
        return false;
    } catch (...) {
        Close();
        return false;
    }
    // The hook is installed only after a successful opening; it reaches the manager through
    // GetInstance and swaps the arguments into the (scope, table) order.
    GlobalData::GetInstance().maxUpdateDate = [](const char* table, int scope) {
        return DatabaseManager::GetInstance().GetMaxUpdateDate(scope, table);
    };
    return true;
}

// An older plain faq.db becomes an encrypted faq.edb with all its rows. The cipher cannot encrypt
// a plain file in place, so the rows are exported into a new keyed file, checked, and moved in.
bool DatabaseManager::MigratePlainDatabase(const std::u16string& plainPath, const std::u16string& livePath) {
    const fs::path plain = ToFsPath(plainPath);
    // The work file sits beside the plain one with .edb appended: faq.db gives faq.db.edb.
    const fs::path work = plain.string() + ".edb";
    // A work file left by an interrupted run is removed before anything else, even when there is
    // nothing to migrate.
    RemoveFile(work);
    if (!FileExists(plainPath)) {
        return false;
    }
    bool checked = false;
    try {
        // Attached files take the connection's open flags, and the export must create its file.
        m_db.Open(plain.string(), SqliteDatabase::Mode::Create);
        SqliteStatement statement(m_db);
        // The key travels as a bound parameter, not inside the SQL text.
        statement.Prepare("ATTACH DATABASE ? AS encrypted KEY ?;");
        statement.BindText(1, work.string());
        statement.BindText(2, AppSettings::Get(settings::kDatabaseKey));
        statement.Step();
        statement.Finalize();
        // The page size is set on the attached file before the export writes any page, so the new
        // file gets the schema's page size.
        statement.SqlStatement("PRAGMA encrypted.cipher_page_size = " + std::to_string(schema::kCipherPageSize) + ";");
        // sqlcipher_export copies the schema and rows of the main database into the attached one.
        statement.SqlStatement("SELECT sqlcipher_export('encrypted');");
        statement.SqlStatement("DETACH DATABASE encrypted;");
        m_db.Close();
        // The export is reopened the same way a normal opening does it, so a passing check shows
        // that a later opening can read it.
        OpenKeyed(work.string());
        checked = CheckDatabase();
        // Closed again so that the rename below moves a file no connection holds.
        m_db.Close();
    } catch (const SqliteException& e) {
        LogSqlException(kSiteMigrate, e);
        CloseQuietly();
        checked = false;
    }
    std::error_code ec;
    if (checked) {
        fs::rename(work, ToFsPath(livePath), ec);
        if (!ec) {
            // A rename that reports no error is still confirmed at the live path before the plain
            // file is deleted.
            if (!FileExists(livePath)) {
                return false;
            }
            RemoveFile(plain);
            return true;
        }
    }
    // A failed check or rename discards the work file, and the plain file stays for the next
    // opening.
    RemoveFile(work);
    return false;
}

// A live file that fails the check is kept aside (it may still hold the agent's local data) and
// replaced by the template; the replacement must pass the check too.
bool DatabaseManager::RepairDatabase(const std::u16string& livePath) {
    Logger::GetInstance().Warn("database is not available, auto fix it");
    // Closed first so that the rename moves a file no connection holds.
    Close();
    const fs::path live = ToFsPath(livePath);
    const fs::path aside = AsideName(live);
    std::error_code ec;
    // A failed rename stops the repair before anything is written at the live path.
    fs::rename(live, aside, ec);
    if (ec) {
        Logger::GetInstance().Error("cannot keep the broken database aside: " + ec.message());
        return false;
    }
    Logger::GetInstance().Warn("broken database kept as " + aside.filename().string());
    const fs::path templatePath = ToFsPath(GlobalData::GetInstance().systemConf.GetDbPath());
    // overwrite_existing lets the copy replace whatever is at the live path.
    fs::copy_file(templatePath, live, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        Logger::GetInstance().Error("cannot copy the template database: " + ec.message());
        return false;
    }
    OpenKeyed(live.string());
    // The stored update dates described the rows of the file now set aside, not the template's
    // rows, so they are cleared.
    ConfigManager::GetInstance().ClearUpdateDates();
    // A failure here returns with the template still open; Open closes it.
    if (!CheckDatabase()) {
        Logger::GetInstance().Error("the template database fails the check");
        return false;
    }
    return true;
}

bool DatabaseManager::CheckDatabase() {
    std::lock_guard lock(m_lock);
    Logger& log = Logger::GetInstance();
    bool ok = true;
    try {
        log.Info("check database available");
        SqliteStatement statement(m_db);
        statement.Prepare("PRAGMA integrity_check;");
        // integrity_check gives a single ok row for a sound file, or one row per problem found;
        // each problem is logged and makes the result false.
        while (statement.FetchRow()) {
            const std::string result = statement.GetText("integrity_check");
            if (result == "ok") {
                log.Info("database is ok");
            } else {
                log.Warn(result);
                ok = false;
            }
        }
        statement.Finalize();
        log.Info("check database table exist");
        // A table probe passes when it returns any row.
        statement.Prepare(schema::kProbeFaqTable);
        if (!statement.FetchRow()) {
            log.Warn("faq table not exist");
            ok = false;
        }
        statement.Prepare(schema::kProbeCateTable);
        if (!statement.FetchRow()) {
            log.Warn("cate table not exist");
            ok = false;
        }
    } catch (const SqliteException& e) {
        LogSqlException(kSiteCheck, e);
        // An exception, such as one from a file the key cannot decrypt, counts as a failed check
        // instead of propagating.
        ok = false;
    }
    return ok;
}

// The whole upgrade is one transaction: a failing step leaves the file as it was, and the next
// opening finds the same gaps and tries again, imports included.
bool DatabaseManager::UpgradeSchema() {
    std::lock_guard lock(m_lock);
    bool groupColumnsAdded = false;
    bool cloudGroupCreated = false;
    try {
        // Every return before Commit, the failed import included, leaves the transaction
        // uncommitted, so none of the steps stay.
        SqliteTransaction transaction(m_db);
        SqliteStatement statement(m_db);
        // A table probe: missing when the query gives no row.
        auto tableMissing = [&](std::string_view probe) {
            statement.Prepare(probe);
            const bool missing = !statement.FetchRow();
            statement.Finalize();
            return missing;
        };
        // A column probe: missing when the creation text lacks the name (case-sensitive); a table
        // without creation text lacks nothing.
        auto columnMissing = [&](std::string_view probe, std::string_view column) {
            statement.Prepare(probe);
            bool missing = false;
            if (statement.FetchRow()) {
                // The match is a substring search, so a column name contained in a longer name
                // also counts as present.
                missing = statement.GetText("sql").find(column) == std::string::npos;
            }
            statement.Finalize();
            return missing;
        };

        // All probes run before any change, so each decision reflects the file as it was opened.
        const bool faqQuestionColor = columnMissing(schema::kSqlOfFaq, "QuestionColor");
        const bool faqMedia = columnMissing(schema::kSqlOfFaq, "Media");
        const bool faqGroupId = columnMissing(schema::kSqlOfFaq, "GroupId");
        const bool faqLastClick = columnMissing(schema::kSqlOfFaq, "LastClickDate");
        const bool cateGroupId = columnMissing(schema::kSqlOfCate, "GroupId");
        const bool fileInfoMissing = tableMissing(schema::kProbeFileInfo);
        bool fileGroupIdMissing = false;
        bool fileSendCountMissing = false;
        if (!fileInfoMissing) {
            fileGroupIdMissing = columnMissing(schema::kSqlOfFileInfo, "GroupId");
            fileSendCountMissing = columnMissing(schema::kSqlOfFileInfo, "SendCount");
        }
        const bool fileGroupMissing = tableMissing(schema::kProbeFileGroup);
        const bool cloudGroupMissing = tableMissing(schema::kProbeFileGroupCloud);
        const bool emoticonGroupMissing = tableMissing(schema::kProbeEmoticonGroup);
        const bool emoticonInfoMissing = tableMissing(schema::kProbeEmoticonInfo);
        bool emoticonSendCountMissing = false;
        if (!emoticonInfoMissing) {
            emoticonSendCountMissing = columnMissing(schema::kSqlOfEmoticonInfo, "SendCount");
        }
        const bool searchHistoryMissing = tableMissing(schema::kProbeSearchHistory);
        // A missing group table is created below and then gets ParentId added, so the add runs
        // both for a new table and for an old table lacking the column.
        const bool fileGroupParentMissing =
            fileGroupMissing ? true : columnMissing(schema::kSqlOfFileGroup, "ParentId");
        const bool phraseMissing = tableMissing(schema::kProbePhraseInfo);

        auto run = [&](bool needed, std::string_view sql) {
            if (needed) {
                statement.SqlStatement(sql);
            }
        };
        run(faqQuestionColor, schema::kAddFaqQuestionColor);
        run(faqMedia, schema::kAddFaqMedia);
        run(faqGroupId, schema::kAddFaqGroupId);
        run(faqLastClick, schema::kAddFaqLastClickDate);
        run(cateGroupId, schema::kAddCateGroupId);
        // Published to m_groupColumnsAdded only after the commit.
        groupColumnsAdded = faqGroupId || cateGroupId;
        if (fileInfoMissing) {
            // A new file table is created whole, so its column adds are skipped.
            statement.SqlStatement(schema::CreateFileInfo());
        } else {
            run(fileGroupIdMissing, schema::kAddFileInfoGroupId);
            run(fileSendCountMissing, schema::kAddFileInfoSendCount);
        }
        run(fileGroupMissing, schema::CreateFileGroup());
        if (cloudGroupMissing) {
            statement.SqlStatement(schema::CreateFileGroupCloud());
            cloudGroupCreated = true;
        }
        run(phraseMissing, schema::CreatePhraseInfo());
        // Runs after CreateFileGroup, so a table created in this run already exists when the
        // column is added.
        run(fileGroupParentMissing, schema::kAddFileGroupParentId);
        run(emoticonGroupMissing, schema::CreateEmoticonGroup());
        run(emoticonInfoMissing, schema::CreateEmoticonInfo());
        run(emoticonSendCountMissing, schema::kAddEmoticonSendCount);
        run(searchHistoryMissing, schema::CreateSearchHistory());
        if (fileInfoMissing) {
            // Documents registered by an older version come over once, with the new table.
            const std::vector<DocumentInfo> documents =
                LoadLocalFileList(ConfigManager::GetInstance().GetUserLocalFilePath());
            // A failed import returns before Commit, which undoes the new tables and columns as
            // well.
            if (!AddLocalFiles(documents)) {
                return false;
            }
        }
        transaction.Commit();
    } catch (const SqliteException& e) {
        LogSqlException(kSiteUpgrade, e);
        return false;
    }
    // Set only after a successful commit and never cleared here; only ClearGroupColumnsAdded
    // clears it.
    if (groupColumnsAdded) {
        m_groupColumnsAdded.store(true);
    }
    if (cloudGroupCreated) {
        // A freshly created cloud group table is empty, so the stored cloud update date is emptied
        // rather than kept for rows the table lacks.
        ConfigManager::GetInstance().GetSystemSetting().cloudupdatedate.clear();
    }
    return true;
}

int DatabaseManager::ExecuteSql(const std::string& sql) {
    return ExecuteBound(kSiteExecute, sql, {});
}

int DatabaseManager::ExecuteBound(int site, const std::string& sql, const std::vector<std::string>& texts) {
    std::lock_guard lock(m_lock);
    try {
        SqliteStatement statement(m_db);
        statement.Prepare(sql);
        // The texts bind to parameters 1, 2 and onward, in order.
        for (size_t i = 0; i < texts.size(); ++i) {
            statement.BindText(static_cast<int>(i + 1), texts[i]);
        }
        statement.Step();
        statement.Finalize();
        // Changes counts the rows changed by this statement, so a statement that changes none
        // gives 0, the same value as an unclassified failure.
        return m_db.Changes();
    } catch (const SqliteException& e) {
        LogSqlException(site, e);
        // The failure is never thrown; its code maps to -1, -2 or 0 through SqlFailureResult.
        return SqlFailureResult(e.Code());
    }
}
