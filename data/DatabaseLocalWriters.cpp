// Writers of what exists only on this computer: search history, send counters, local documents
// and their categories.
#include "data/DatabaseManager.h"

#include "foundation/Logger.h"
#include "foundation/SystemUtils.h"
#include "foundation/TextUtils.h"

#include <algorithm>
#include <array>

namespace {

// Each writer passes its own value here to LogSqlException, so a logged SQLite failure can be
// traced to the method that raised it.
constexpr int kSiteAddSearchHistory = 766;
constexpr int kSiteClearSearchHistory = 790;
constexpr int kSiteIncSendCountById = 839;
constexpr int kSiteIncSendCountByKey = 865;
constexpr int kSiteDeleteLocalFileGroup = 899;
constexpr int kSiteUpdateLocalFileGroup = 942;
constexpr int kSiteDeleteLocalFile = 1006;
constexpr int kSiteAddLocalFileGroup = 1039;
constexpr int kSiteAddLocalFiles = 1081;
constexpr int kSiteUpdateLocalFile = 1148;

// The tables whose rows count their sends by id, and the key columns that count by key.
constexpr std::array<std::string_view, 3> kCountedByIdTables = {"T_Emoticon_Info", "T_Phrase_Info", "T_Faq_Info"};
// A table and column pair that IncSendCountByKey accepts only when it appears in kCountedByKey.
struct KeyColumn {
    std::string_view table;
    std::string_view column;
};
// Only T_File_Info rows matched by FilePath can be counted by key; any other pair is refused
// before the lock is taken.
constexpr std::array<KeyColumn, 1> kCountedByKey = {{{"T_File_Info", "FilePath"}}};

} // namespace

// No UPSERT in this SQLite: an update, and an insert when it found no row, under the one lock.
void DatabaseManager::AddSearchHistory(const std::u16string& word) {
    // Words shorter than two UTF-16 units are not recorded, so a one-character search returns
    // without touching the database.
    if (word.size() < 2) {
        return;
    }
    std::lock_guard lock(m_lock);
    try {
        const std::string text = Utf16ToUtf8(word);
        const std::string now = GetLocalTimeText();
        SqliteStatement statement(m_db);
        statement.Prepare("UPDATE T_Search_History SET SendCount=SendCount+1, UpdateDate=? WHERE Word=?");
        statement.BindText(1, now);
        statement.BindText(2, text);
        statement.Step();
        // Finalizing frees the statement so it can be prepared again for the insert, while
        // Changes() still reports the rows the update touched.
        statement.Finalize();
        // Zero changed rows means no row held this word yet. The insert sets only the word and
        // dates, leaving SendCount to the table's own default. The update and the insert run under
        // the same lock, so no other writer of this manager can add the word between them.
        if (m_db.Changes() == 0) {
            statement.Prepare("INSERT INTO T_Search_History (Word,CreateDate,UpdateDate) VALUES (?,?,?)");
            statement.BindText(1, text);
            statement.BindText(2, now);
            statement.BindText(3, now);
            statement.Step();
        }
    } catch (const SqliteException& e) {
        LogSqlException(kSiteAddSearchHistory, e);
    }
}

// Removes every history row. A failure is only logged, and the caller gets no result.
void DatabaseManager::ClearSearchHistory() {
    std::lock_guard lock(m_lock);
    try {
        SqliteStatement(m_db).SqlStatement("DELETE FROM T_Search_History");
    } catch (const SqliteException& e) {
        LogSqlException(kSiteClearSearchHistory, e);
    }
}

void DatabaseManager::IncSendCountById(int32_t id, std::string_view table) {
    if (id <= 0 || table.empty()) {
        return;
    }
    // The table name is pasted into the SQL text rather than bound, so only names listed in
    // kCountedByIdTables get through. Any other name is logged as refused and nothing runs.
    if (std::find(kCountedByIdTables.begin(), kCountedByIdTables.end(), table) == kCountedByIdTables.end()) {
        Logger::GetInstance().Error("refused to count sends in table " + std::string(table));
        return;
    }
    std::lock_guard lock(m_lock);
    try {
        SqliteStatement statement(m_db);
        // An Id that matches no row changes nothing and raises no error.
        statement.Prepare("UPDATE " + std::string(table) + " SET SendCount=SendCount+1, UpdateDate=? WHERE Id = ?");
        statement.BindText(1, GetLocalTimeText());
        statement.BindInt(2, id);
        statement.Step();
    } catch (const SqliteException& e) {
        LogSqlException(kSiteIncSendCountById, e);
    }
}

void DatabaseManager::IncSendCountByKey(std::string_view column, const std::u16string& key, std::string_view table) {
    if (column.empty() || key.empty() || table.empty()) {
        return;
    }
    // Table and column must match one listed pair together; a known table with another column is
    // still refused.
    const bool known = std::any_of(kCountedByKey.begin(), kCountedByKey.end(), [&](const KeyColumn& entry) {
        return entry.table == table && entry.column == column;
    });
    if (!known) {
        Logger::GetInstance().Error("refused to count sends in " + std::string(table) + "." + std::string(column));
        return;
    }
    std::lock_guard lock(m_lock);
    try {
        SqliteStatement statement(m_db);
        statement.Prepare("UPDATE " + std::string(table) + " SET SendCount=SendCount+1, UpdateDate=? WHERE " +
                          std::string(column) + " = ?");
        statement.BindText(1, GetLocalTimeText());
        statement.BindText(2, Utf16ToUtf8(key));
        statement.Step();
    } catch (const SqliteException& e) {
        LogSqlException(kSiteIncSendCountByKey, e);
    }
}

// The caller must already hold m_lock. The method uses the caller's statement and finalizes it, so
// the caller can prepare its next query on it. It returns the current maximum plus one, and counts
// from 0 when no row is fetched.
int32_t DatabaseManager::NextLocalGroupShowOrder(SqliteStatement& statement) {
    statement.Prepare("SELECT MAX(ShowOrder) AS MaxShowOrder FROM T_File_Group");
    const int32_t maxOrder = statement.FetchRow() ? statement.GetInt("MaxShowOrder") : 0;
    statement.Finalize();
    return maxOrder + 1;
}

int DatabaseManager::AddLocalFileGroup(const std::u16string& name, int32_t parentId) {
    std::lock_guard lock(m_lock);
    try {
        SqliteStatement statement(m_db);
        // With a current maximum ShowOrder of 5, NextLocalGroupShowOrder gives 6 and this line
        // adds one more, so the new category gets 7.
        const int32_t showOrder = NextLocalGroupShowOrder(statement) + 1;
        statement.Prepare("SELECT MAX(GroupId) AS MaxCategoryId FROM T_File_Group");
        // The new GroupId is the largest existing one plus one, for example 12 gives 13. Reading
        // the maximum and writing the row both happen under m_lock, so two calls on this manager
        // cannot pick the same id.
        const int32_t groupId = (statement.FetchRow() ? statement.GetInt("MaxCategoryId") : 0) + 1;
        statement.Finalize();
        const std::string now = GetLocalTimeText();
        statement.Prepare("REPLACE INTO T_File_Group (GroupId, GroupName, ShowOrder, CreateDate, UpdateDate, ParentId) "
                          "values (?, ?, ?, ?, ?, ?);");
        statement.BindInt(1, groupId);
        statement.BindText(2, Utf16ToUtf8(name));
        statement.BindInt(3, showOrder);
        statement.BindText(4, now);
        statement.BindText(5, now);
        statement.BindInt(6, parentId);
        statement.Step();
        // Returns 1 once the row is written and -1 on any SQLite error.
        return 1;
    } catch (const SqliteException& e) {
        LogSqlException(kSiteAddLocalFileGroup, e);
        return -1;
    }
}

int DatabaseManager::UpdateLocalFileGroup(const std::u16string& name, int32_t id, int32_t newParentId,
                                          int32_t currentParentId) {
    std::lock_guard lock(m_lock);
    try {
        SqliteStatement statement(m_db);
        const std::string now = GetLocalTimeText();
        // When the parent is unchanged, only the name and date change and the category keeps its
        // ShowOrder.
        if (newParentId == currentParentId) {
            statement.Prepare("UPDATE T_File_Group SET GroupName = ?, UpdateDate = ? WHERE GroupId = ?;");
            statement.BindText(1, Utf16ToUtf8(name));
            statement.BindText(2, now);
            statement.BindInt(3, id);
        } else {
            // A moved category comes last under its new parent.
            const int32_t showOrder = NextLocalGroupShowOrder(statement) + 1;
            statement.Prepare("UPDATE T_File_Group SET GroupName = ?, UpdateDate = ?, ParentId = ?, ShowOrder = ? "
                              "WHERE GroupId = ?;");
            statement.BindText(1, Utf16ToUtf8(name));
            statement.BindText(2, now);
            statement.BindInt(3, newParentId);
            statement.BindInt(4, showOrder);
            statement.BindInt(5, id);
        }
        // One Step runs whichever update was prepared; an id that matches no row still returns 1.
        statement.Step();
        return 1;
    } catch (const SqliteException& e) {
        LogSqlException(kSiteUpdateLocalFileGroup, e);
        return -1;
    }
}

void DatabaseManager::DeleteLocalFileGroup(int32_t id) {
    // Ids of zero or below are ignored without touching the database.
    if (id <= 0) {
        return;
    }
    std::lock_guard lock(m_lock);
    try {
        SqliteStatement statement(m_db);
        // Files are deleted first because the subquery finds their categories in T_File_Group, and
        // those rows are removed by the next statement. Only files with ServerType 1000 under the
        // category or its direct children are removed.
        statement.Prepare("DELETE FROM T_File_Info WHERE ServerType = 1000 AND GroupId IN ( SELECT GroupId FROM "
                          "T_File_Group WHERE GroupId = ? OR ParentId = ?);");
        statement.BindInt(1, id);
        statement.BindInt(2, id);
        statement.Step();
        // Removes the category itself and the categories whose ParentId is this id.
        statement.Prepare("DELETE FROM T_File_Group WHERE GroupId = ? OR ParentId = ?;");
        statement.BindInt(1, id);
        statement.BindInt(2, id);
        statement.Step();
    } catch (const SqliteException& e) {
        LogSqlException(kSiteDeleteLocalFileGroup, e);
    }
}

bool DatabaseManager::AddLocalFiles(const std::vector<DocumentInfo>& documents) {
    // An empty list counts as success and does not take the lock.
    if (documents.empty()) {
        return true;
    }
    std::lock_guard lock(m_lock);
    try {
        // Commit is reached only after every row has been written, so an exception in any
        // ReplaceFileRow skips it.
        SqliteTransaction transaction(m_db);
        SqliteStatement statement(m_db);
        statement.Prepare("SELECT MAX(ShowOrder) AS MaxShowOrder FROM T_File_Info");
        // New documents continue after the current maximum: with a maximum of 4, three documents
        // get ShowOrder 5, 6 and 7, in the list's order.
        int32_t showOrder = statement.FetchRow() ? statement.GetInt("MaxShowOrder") : 0;
        statement.Finalize();
        for (const DocumentInfo& document : documents) {
            FileRowData row;
            row.FileName = document.FileName;
            row.FilePath = document.FilePath;
            row.ServerId = 0;
            row.ShowOrder = ++showOrder;
            row.FileType = document.FileType;
            row.SyncFlag = 1;
            // Rows added here carry ServerId 0, SyncFlag 1 and the local server type, with the
            // document's CategoryId as GroupId.
            row.ServerType = DocumentInfo::kLocal;
            row.GroupId = document.CategoryId;
            ReplaceFileRow(statement, row);
        }
        transaction.Commit();
        return true;
    } catch (const SqliteException& e) {
        LogSqlException(kSiteAddLocalFiles, e);
        return false;
    }
}

bool DatabaseManager::UpdateLocalFile(const std::u16string& fileName, const std::u16string& path, int32_t categoryId) {
    std::lock_guard lock(m_lock);
    try {
        SqliteStatement statement(m_db);
        // Rows are matched by path, and only among rows with ServerType 1000.
        statement.Prepare("UPDATE T_File_Info SET FileName = ?, UpdateDate = ?, GroupId = ? WHERE FilePath = ? AND "
                          "ServerType = 1000");
        statement.BindText(1, Utf16ToUtf8(fileName));
        statement.BindText(2, GetLocalTimeText());
        statement.BindInt(3, categoryId);
        statement.BindText(4, Utf16ToUtf8(path));
        statement.Step();
        // True only means no SQLite error occurred; a path that matches no row also returns true.
        return true;
    } catch (const SqliteException& e) {
        LogSqlException(kSiteUpdateLocalFile, e);
        return false;
    }
}

void DatabaseManager::DeleteLocalFile(const std::u16string& path) {
    std::lock_guard lock(m_lock);
    try {
        SqliteStatement statement(m_db);
        // The named parameter @FilePath is bound by position 1, since it is the statement's first
        // parameter.
        statement.Prepare("DELETE FROM T_File_Info WHERE FilePath = @FilePath AND ServerType = 1000");
        statement.BindText(1, Utf16ToUtf8(path));
        statement.Step();
    } catch (const SqliteException& e) {
        LogSqlException(kSiteDeleteLocalFile, e);
    }
}
