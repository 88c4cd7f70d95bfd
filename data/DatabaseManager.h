#pragma once

#include "data/DocumentConf.h"
#include "platform/sqlite/Sqlite.h"
#include "service/EntityRecords.h"
#include "service/FaqItem.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class CFaqConf;
class EmoticonConf;
class Phrase;

// One word of the search history.
struct SearchHistoryItem {
    int32_t Id = 0;
    std::u16string Word;
    int32_t SendCount = 0;
    std::u16string UpdateDate;
};

// The reply sender's record of recently used replies, filled by the knowledge tree loader: replies
// sent after the threshold date text, with their send count and last send time.
struct RecentUseStats {
    std::string thresholdDate;
    std::map<int32_t, int32_t> sendCounts;
    std::map<int32_t, std::string> lastClickDates;
};

// Writes the error line of a caught database exception; site identifies the operation.
void LogSqlException(int site, const SqliteException& e);
// What ExecuteSql gives for a failure with this result code: -1 read-only, -2 access denied, else 0.
int SqlFailureResult(int resultCode);

// The account's encrypted database: the one connection of the process, its schema, and the typed
// writers and loaders. Every operation holds the one lock for its whole run (a transaction of one
// thread never mixes with statements of another), catches the database exception at its edge,
// logs it and rolls its own transaction back; nothing throws to the caller.
class DatabaseManager {
public:
    static DatabaseManager& GetInstance();

    // Schema and opening.
    bool Open();
    void Close();
    bool IsOpen() const;
    bool CheckDatabase();
    // True when the schema is current; a failing step is logged and leaves the rest undone.
    bool UpgradeSchema();
    // Rows changed; -1 read-only database, -2 access denied, 0 any other failure.
    int ExecuteSql(const std::string& sql);
    // Runs the operations that body calls as one transaction (theirs become parts of it): committed
    // when body answers true, rolled back otherwise or on an exception. The lock is held all the
    // while, so a body does database work only and never waits for the network.
    bool RunInTransaction(const std::function<bool()>& body);
    // Set when the upgrade added the department column; the login step empties the watermarks.
    bool GroupColumnsAdded() const { return m_groupColumnsAdded.load(); }
    void ClearGroupColumnsAdded() { m_groupColumnsAdded.store(false); }

    // Writers of mirrored data. Each gives true when everything was written.
    bool SaveCategories(const std::vector<CateRow>& rows);
    bool SaveFaqs(const std::vector<FaqItem>& items);
    bool SaveEmoticonGroups(const std::vector<CateRow>& rows);
    bool SaveEmoticons(const std::vector<EmoticonRow>& rows);
    // The number of entities given.
    int SaveCloudFileGroups(const std::vector<CateRow>& rows);
    bool DeleteRowsById(const std::vector<int32_t>& ids, std::string_view table);
    bool ReplaceCategories(const std::vector<CateRow>& rows);
    bool ReplaceFaqs(const std::vector<FaqItem>& items);
    bool ReplaceEmoticonGroups(const std::vector<CateRow>& rows);
    bool ReplaceEmoticons(const std::vector<EmoticonRow>& rows);
    bool ReplaceCloudFileGroups(const std::vector<CateRow>& rows);
    bool DeleteCloudFiles(const std::vector<FileRow>& rows);
    bool SaveCloudFiles(const std::vector<FileRow>& rows);
    void DeleteCloudFileRow(const std::u16string& filePath);
    bool SavePhrases(const std::vector<PhraseRow>& rows);
    // The same, filling the given list instead of the application's (a worker hands the list to
    // the UI thread, which owns the application's).
    bool SavePhrases(const std::vector<PhraseRow>& rows, std::vector<Phrase>& phrases);
    // The comma-separated reply ids of the quick-reply list.
    void SetQuickAnswers(std::string_view idText);
    bool UpdateSendCounts(const std::vector<ClickNum>& counts);
    bool UpdateFaqShowOrder(const std::map<int32_t, int32_t>& orders);
    // 1, or -1 (read-only) or -2 (access denied) from the first statement failing that way.
    int PurgeForeignRows();
    bool ClearAll();

    // Readers and tree loaders.
    void LoadKnowledgeTree(CFaqConf& cache, RecentUseStats* recentUse = nullptr);
    void LoadQuickAnswers(CFaqConf& cache);
    void LoadEmoticonTree(EmoticonConf& cache);
    void LoadDocumentTree(DocumentConf& cache);
    void LoadSearchHistory(std::vector<SearchHistoryItem>& items);
    // The newest UpdateDate of a scope's rows; empty when none or on failure.
    std::u16string GetMaxUpdateDate(int32_t scope, std::string_view table);
    void LoadFaqImageIndex(std::map<std::u16string, int32_t>& index);
    void LoadEmoticonPathIndex(std::map<std::u16string, int32_t>& index);

    // Writers of local data.
    void AddSearchHistory(const std::u16string& word);
    void ClearSearchHistory();
    void IncSendCountById(int32_t id, std::string_view table);
    void IncSendCountByKey(std::string_view column, const std::u16string& key, std::string_view table);
    int AddLocalFileGroup(const std::u16string& name, int32_t parentId);
    int UpdateLocalFileGroup(const std::u16string& name, int32_t id, int32_t newParentId, int32_t currentParentId);
    void DeleteLocalFileGroup(int32_t id);
    bool AddLocalFiles(const std::vector<DocumentInfo>& documents);
    // False when the write failed.
    bool UpdateLocalFile(const std::u16string& fileName, const std::u16string& path, int32_t categoryId);
    void DeleteLocalFile(const std::u16string& path);

    // Tests open the account database read-only (CI runs as root, so file modes stop nothing).
    void SetReadOnlyForTest(bool readOnly) { m_readOnlyForTest = readOnly; }

    DatabaseManager(const DatabaseManager&) = delete;
    DatabaseManager& operator=(const DatabaseManager&) = delete;

private:
    DatabaseManager() = default;
    ~DatabaseManager();

    // One T_File_Info row, the input shared by the cloud and local document writers.
    struct FileRowData {
        std::u16string FileName;
        std::u16string FilePath;
        std::u16string ServerPath;
        int32_t ServerId = 0;
        int32_t ShowOrder = 0;
        int32_t FileType = 0;
        int32_t SyncFlag = 0;
        int32_t ServerType = 0;
        std::u16string UpdateDate; // empty: now
        int32_t GroupId = 0;
    };

    void OpenKeyed(const std::string& utf8Path);
    bool MigratePlainDatabase(const std::u16string& plainPath, const std::u16string& livePath);
    bool RepairDatabase(const std::u16string& livePath);
    void CloseQuietly();
    void ReplaceFileRow(SqliteStatement& statement, const FileRowData& row);
    int32_t NextLocalGroupShowOrder(SqliteStatement& statement);
    // ExecuteSql with bound texts.
    int ExecuteBound(int site, const std::string& sql, const std::vector<std::string>& texts);

    mutable std::recursive_mutex m_lock;
    SqliteDatabase m_db;
    std::atomic<bool> m_groupColumnsAdded{false};
    bool m_readOnlyForTest = false;
};
