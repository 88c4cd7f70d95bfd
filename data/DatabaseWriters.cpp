// Writers of the rows the service mirrors into the account database.
#include "data/DatabaseManager.h"

#include "data/CloudDocument.h"
#include "data/ConfigManager.h"
#include "chatapp/ReplyClipboard.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/Pinyin.h"
#include "foundation/SystemUtils.h"
#include "foundation/TextUtils.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Tags passed to LogSqlException with each failure, one per writer, so a logged error shows which
// call raised it.
constexpr int kSiteDeleteRows = 86;
constexpr int kSiteReplaceCategories = 155;
constexpr int kSiteReplaceFaqs = 243;
constexpr int kSiteReplaceEmoticonGroups = 311;
constexpr int kSiteReplaceEmoticons = 380;
constexpr int kSiteUpdateSendCounts = 425;
constexpr int kSiteReplaceCloudGroups = 501;
constexpr int kSiteDeleteCloudFiles = 569;
constexpr int kSiteSaveCloudFiles = 628;
constexpr int kSiteSavePhrases = 691;
constexpr int kSiteUpdateShowOrder = 731;
constexpr int kSiteDeleteCloudFileRow = 981;
constexpr int kSiteClearAll = 1674;
constexpr int kSiteRunInTransaction = 1702;
constexpr int kSiteQuickAnswers = 7;
constexpr int kSitePurge = 8;

// The tables whose rows are deleted by id.
constexpr std::array<std::string_view, 5> kIdTables = {"T_Cate_Info", "T_Faq_Info", "T_Emoticon_Group",
                                                       "T_Emoticon_Info", "T_File_Group_Cloud"};

bool IsIdTable(std::string_view table) {
    return std::find(kIdTables.begin(), kIdTables.end(), table) != kIdTables.end();
}

std::string AccountUser() {
    return Utf16ToUtf8(GlobalData::GetInstance().GetAccountUser());
}

std::string AccountCompany() {
    return Utf16ToUtf8(GlobalData::GetInstance().GetAccountCompany());
}

// Full pinyin and initials of a wide text, through the ANSI code page.
std::pair<std::string, std::string> PinyinOf(std::u16string_view text) {
    // The text is converted to the ANSI code page first, because GetPinyin takes that form; the
    // initials come back through the out parameter.
    std::string initials;
    std::string full = GetPinyin(Utf16ToAnsi(text), initials);
    return {std::move(full), std::move(initials)};
}

// Splits a Save's list: deletions by id, the rest to store (a deletion and a store of one id in
// one list end with the row stored, since the deletions run first).
template <typename Row>
void SplitDeletions(const std::vector<Row>& rows, std::vector<int32_t>& deleted, std::vector<Row>& kept) {
    for (const Row& row : rows) {
        if (row.delFlag == 1) {
            deleted.push_back(row.id);
        } else {
            kept.push_back(row);
        }
    }
}

// One statement for every row, in one transaction; a failure rolls every row of the call back.
template <typename Row, typename Bind>
bool WriteRows(SqliteDatabase& db, int site, std::string_view sql, const std::vector<Row>& rows, Bind bind) {
    // An empty list commits nothing and opens no transaction.
    if (rows.empty()) {
        return true;
    }
    try {
        SqliteTransaction transaction(db);
        SqliteStatement statement(db);
        // The statement is prepared once; each row rebinds every parameter and is stepped, and the
        // reset lets the same prepared statement take the next row.
        statement.Prepare(sql);
        for (const Row& row : rows) {
            bind(statement, row);
            statement.Step();
            statement.Reset();
        }
        statement.Finalize();
        transaction.Commit();
        return true;
    } catch (const SqliteException& e) {
        // On any failure the transaction is not committed, so none of the call's rows stay
        // written.
        LogSqlException(site, e);
        return false;
    }
}

// Binds the seven columns common to category-like tables; CreateDate is the write time, not a
// value from the row.
void BindCategory(SqliteStatement& s, const CateRow& row, const std::string& now) {
    s.BindInt(1, row.id);
    s.BindText(2, row.name);
    s.BindInt(3, row.type);
    s.BindInt(4, row.parentId);
    s.BindInt(5, row.showOrder);
    s.BindText(6, now);
    s.BindText(7, row.updateDate);
}

// Only a file whose size is above zero is removed; the error code keeps a failed removal from
// throwing.
bool DeleteFileIfNotEmpty(const std::u16string& path) {
    if (GetFileSize64(path) <= 0) {
        return false;
    }
    std::error_code ec;
    return fs::remove(ToFsPath(path), ec);
}

} // namespace

// Ids that are zero or negative are dropped before the statement runs. For example, {3, 0, -2, 7}
// deletes only rows 3 and 7, and a list made only of such ids still returns true.
bool DatabaseManager::DeleteRowsById(const std::vector<int32_t>& ids, std::string_view table) {
    if (ids.empty()) {
        return true;
    }
    if (!IsIdTable(table)) {
        Logger::GetInstance().Error("refused to delete rows of table " + std::string(table));
        return false;
    }
    std::vector<int32_t> positive;
    std::copy_if(ids.begin(), ids.end(), std::back_inserter(positive), [](int32_t id) { return id > 0; });
    std::lock_guard lock(m_lock);
    const std::string sql = "DELETE FROM " + std::string(table) + " WHERE Id = ?";
    return WriteRows(m_db, kSiteDeleteRows, sql, positive, [](SqliteStatement& s, int32_t id) { s.BindInt(1, id); });
}

// Deletions run before the replace, and both always run: ReplaceCategories is evaluated first in
// the return, so a failed delete never skips it, yet either failure makes the result false.
bool DatabaseManager::SaveCategories(const std::vector<CateRow>& rows) {
    std::lock_guard lock(m_lock);
    std::vector<int32_t> deleted;
    std::vector<CateRow> kept;
    SplitDeletions(rows, deleted, kept);
    const bool deletedOk = DeleteRowsById(deleted, "T_Cate_Info");
    return ReplaceCategories(kept) && deletedOk;
}

bool DatabaseManager::SaveFaqs(const std::vector<FaqItem>& items) {
    std::lock_guard lock(m_lock);
    std::vector<int32_t> deleted;
    std::vector<FaqItem> kept;
    SplitDeletions(items, deleted, kept);
    const bool deletedOk = DeleteRowsById(deleted, "T_Faq_Info");
    return ReplaceFaqs(kept) && deletedOk;
}

bool DatabaseManager::SaveEmoticonGroups(const std::vector<CateRow>& rows) {
    std::lock_guard lock(m_lock);
    std::vector<int32_t> deleted;
    std::vector<CateRow> kept;
    SplitDeletions(rows, deleted, kept);
    const bool deletedOk = DeleteRowsById(deleted, "T_Emoticon_Group");
    return ReplaceEmoticonGroups(kept) && deletedOk;
}

bool DatabaseManager::SaveEmoticons(const std::vector<EmoticonRow>& rows) {
    std::lock_guard lock(m_lock);
    std::vector<int32_t> deleted;
    std::vector<EmoticonRow> kept;
    SplitDeletions(rows, deleted, kept);
    const bool deletedOk = DeleteRowsById(deleted, "T_Emoticon_Info");
    return ReplaceEmoticons(kept) && deletedOk;
}

// Unlike the other Save methods, the result is the count of rows handed in, deletions included,
// whatever the two writes return.
int DatabaseManager::SaveCloudFileGroups(const std::vector<CateRow>& rows) {
    std::lock_guard lock(m_lock);
    std::vector<int32_t> deleted;
    std::vector<CateRow> kept;
    SplitDeletions(rows, deleted, kept);
    DeleteRowsById(deleted, "T_File_Group_Cloud");
    ReplaceCloudFileGroups(kept);
    return static_cast<int>(rows.size());
}

// REPLACE deletes a row with the same Id and inserts anew, so CreateDate becomes the current time
// on every save, and UserId and CompanyId come from the current account.
bool DatabaseManager::ReplaceCategories(const std::vector<CateRow>& rows) {
    std::lock_guard lock(m_lock);
    const std::string now = GetLocalTimeText();
    const std::string user = AccountUser();
    const std::string company = AccountCompany();
    return WriteRows(m_db, kSiteReplaceCategories,
                     "REPLACE INTO T_Cate_Info (Id, Name, Type, ParentId, ShowOrder, CreateDate, UpdateDate, UserId, "
                     "CompanyId, GroupId) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?);",
                     rows, [&](SqliteStatement& s, const CateRow& row) {
                         BindCategory(s, row, now);
                         s.BindText(8, user);
                         s.BindText(9, company);
                         s.BindInt(10, row.groupId);
                     });
}

// Columns left out of the list, SendCount and LastClickDate, return to their defaults, because
// REPLACE reinserts the whole row. QuickAnswer is written as 0, so SetQuickAnswers has to run
// after a save to restore the flags.
bool DatabaseManager::ReplaceFaqs(const std::vector<FaqItem>& items) {
    std::lock_guard lock(m_lock);
    const std::string now = GetLocalTimeText();
    const std::string user = AccountUser();
    const std::string company = AccountCompany();
    return WriteRows(
        m_db, kSiteReplaceFaqs,
        "REPLACE INTO T_Faq_Info (Id, Type, ParentId, Question, QuestionColor, Answer, ShowOrder, QuickAnswer, Image, "
        "Media, QuestionPy, QuestionPyShort, AnswerPy, AnswerPyShort, CreateDate, UpdateDate, UserId, CompanyId, "
        "GroupId) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);",
        items, [&](SqliteStatement& s, const FaqItem& item) {
            const std::u16string answer = item.GetAnswerWithImageTags();
            const auto [questionPy, questionPyShort] = PinyinOf(Utf8ToUtf16(item.question));
            // Placeholders are replaced before the answer's pinyin is taken, so the stored answer
            // keeps them while its pinyin columns are computed from the replaced text.
            const auto [answerPy, answerPyShort] = PinyinOf(ReplaceFaqPlaceholders(answer));
            s.BindInt(1, item.id);
            s.BindInt(2, item.type);
            s.BindInt(3, item.categoryId);
            s.BindText(4, item.question);
            s.BindText(5, item.questionColor);
            s.BindText(6, Utf16ToUtf8(answer));
            s.BindInt(7, item.showOrder);
            s.BindInt(8, 0);
            s.BindText(9, JoinStrings(item.images, "|||"));
            // An empty media list is stored as an empty string rather than as JSON.
            s.BindText(10, item.medias.empty() ? std::string() : MediaListToJson(item.medias));
            s.BindText(11, questionPy);
            s.BindText(12, questionPyShort);
            s.BindText(13, answerPy);
            s.BindText(14, answerPyShort);
            s.BindText(15, now);
            s.BindText(16, item.updateDate);
            s.BindText(17, user);
            s.BindText(18, company);
            s.BindInt(19, item.groupId);
        });
}

bool DatabaseManager::ReplaceEmoticonGroups(const std::vector<CateRow>& rows) {
    std::lock_guard lock(m_lock);
    const std::string now = GetLocalTimeText();
    const std::string user = AccountUser();
    return WriteRows(m_db, kSiteReplaceEmoticonGroups,
                     "REPLACE INTO T_Emoticon_Group (Id, Name, Type, ParentId, ShowOrder, CreateDate, UpdateDate, "
                     "UserId, GroupId) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?);",
                     rows, [&](SqliteStatement& s, const CateRow& row) {
                         BindCategory(s, row, now);
                         s.BindText(8, user);
                         s.BindInt(9, row.groupId);
                     });
}

// Name and SendCount are not in the column list, so a replaced emoticon falls back to the table's
// default SendCount of 0.
bool DatabaseManager::ReplaceEmoticons(const std::vector<EmoticonRow>& rows) {
    std::lock_guard lock(m_lock);
    const std::string now = GetLocalTimeText();
    const std::string user = AccountUser();
    return WriteRows(m_db, kSiteReplaceEmoticons,
                     "REPLACE INTO T_Emoticon_Info (Id, Type, ParentId, Title, Path, ShowOrder, CreateDate, "
                     "UpdateDate, UserId, GroupId) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?);",
                     rows, [&](SqliteStatement& s, const EmoticonRow& row) {
                         s.BindInt(1, row.id);
                         s.BindInt(2, row.type);
                         s.BindInt(3, row.parentId);
                         s.BindText(4, row.title);
                         s.BindText(5, row.path);
                         s.BindInt(6, row.showOrder);
                         s.BindText(7, now);
                         s.BindText(8, row.updateDate);
                         s.BindText(9, user);
                         s.BindInt(10, row.groupId);
                     });
}

// No user or company is written to cloud groups; CreateDate is the write time, as in the other
// replaces.
bool DatabaseManager::ReplaceCloudFileGroups(const std::vector<CateRow>& rows) {
    std::lock_guard lock(m_lock);
    const std::string now = GetLocalTimeText();
    return WriteRows(m_db, kSiteReplaceCloudGroups,
                     "REPLACE INTO T_File_Group_Cloud (Id, Type, ParentId, ShowOrder, Name, CreateDate, UpdateDate) "
                     "values (?, ?, ?, ?, ?, ?, ?);",
                     rows, [&](SqliteStatement& s, const CateRow& row) {
                         s.BindInt(1, row.id);
                         s.BindInt(2, row.type);
                         s.BindInt(3, row.parentId);
                         s.BindInt(4, row.showOrder);
                         s.BindText(5, row.name);
                         s.BindText(6, now);
                         s.BindText(7, row.updateDate);
                     });
}

// Holds no lock and opens no transaction; callers run it inside theirs. The statement is prepared
// on each call and finalized after its step, so the same object can be prepared again for the next
// row.
void DatabaseManager::ReplaceFileRow(SqliteStatement& statement, const FileRowData& row) {
    const std::string now = GetLocalTimeText();
    statement.Prepare(
        "REPLACE INTO T_File_Info (FilePath, FileType, FileName, ServerPath, ServerId, ShowOrder, "
        "CreateDate, SyncFlag, ServerType, UpdateDate, GroupId) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);");
    statement.BindText(1, Utf16ToUtf8(row.FilePath));
    statement.BindInt(2, row.FileType);
    statement.BindText(3, Utf16ToUtf8(row.FileName));
    statement.BindText(4, Utf16ToUtf8(row.ServerPath));
    statement.BindInt(5, row.ServerId);
    statement.BindInt(6, row.ShowOrder);
    statement.BindText(7, now);
    statement.BindInt(8, row.SyncFlag);
    statement.BindInt(9, row.ServerType);
    // A row without an update date takes the write time, the same value as CreateDate.
    statement.BindText(10, row.UpdateDate.empty() ? now : Utf16ToUtf8(row.UpdateDate));
    statement.BindInt(11, row.GroupId);
    statement.Step();
    statement.Finalize();
}

void DatabaseManager::DeleteCloudFileRow(const std::u16string& filePath) {
    std::lock_guard lock(m_lock);
    try {
        SqliteStatement statement(m_db);
        // Only rows with ServerType 0 are removed. The named parameter is bound by its position,
        // 1. A failure is logged and not reported to the caller.
        statement.Prepare("DELETE FROM T_File_Info WHERE FilePath = @FilePath AND ServerType = 0");
        statement.BindText(1, Utf16ToUtf8(filePath));
        statement.Step();
    } catch (const SqliteException& e) {
        LogSqlException(kSiteDeleteCloudFileRow, e);
    }
}

bool DatabaseManager::DeleteCloudFiles(const std::vector<FileRow>& rows) {
    if (rows.empty()) {
        return true;
    }
    std::lock_guard lock(m_lock);
    std::vector<std::u16string> copies;
    try {
        SqliteTransaction transaction(m_db);
        SqliteStatement statement(m_db);
        // All rows are deleted in one transaction. The local copies are collected and removed only
        // after the commit, so a failed delete leaves every file in place.
        statement.Prepare("DELETE FROM T_File_Info WHERE FilePath = @FilePath AND ServerType = 0");
        for (const FileRow& row : rows) {
            const DocumentInfo document = MakeCloudDocumentInfo(row);
            statement.BindText(1, Utf16ToUtf8(document.FilePath));
            statement.Step();
            statement.Reset();
            copies.push_back(document.AbsolutePath);
        }
        statement.Finalize();
        transaction.Commit();
    } catch (const SqliteException& e) {
        LogSqlException(kSiteDeleteCloudFiles, e);
        return false;
    }
    for (const std::u16string& copy : copies) {
        // Only copies with a size above zero are removed; the return value is ignored, so a copy
        // that cannot be deleted does not change the result.
        DeleteFileIfNotEmpty(copy);
    }
    return true;
}

// The previous state of a stored cloud document is read from the database under the lock, not from
// the document cache, which belongs to the UI thread while this runs on the sync thread.
bool DatabaseManager::SaveCloudFiles(const std::vector<FileRow>& rows) {
    if (rows.empty()) {
        return true;
    }
    std::lock_guard lock(m_lock);
    try {
        SqliteTransaction transaction(m_db);
        SqliteStatement lookup(m_db);
        SqliteStatement statement(m_db);
        for (const FileRow& row : rows) {
            const DocumentInfo document = MakeCloudDocumentInfo(row);
            struct Stored {
                std::u16string filePath;
                std::u16string serverPath;
            };
            std::vector<Stored> previous;
            // Earlier rows of the same server object are found by ServerId; an id of zero or less
            // has no previous rows to compare.
            if (document.ServerId > 0) {
                lookup.Prepare("SELECT FilePath, ServerPath FROM T_File_Info WHERE ServerId = ? AND ServerType = 0");
                lookup.BindInt(1, document.ServerId);
                while (lookup.FetchRow()) {
                    previous.push_back(
                        {Utf8ToUtf16(lookup.GetText("FilePath")), Utf8ToUtf16(lookup.GetText("ServerPath"))});
                }
                lookup.Finalize();
            }
            FileRowData data;
            data.FileName = document.FileName;
            data.FilePath = document.FilePath;
            data.ServerPath = document.ServerPath;
            data.ServerId = document.ServerId;
            data.ShowOrder = 0;
            data.FileType = row.mediaType;
            data.SyncFlag = 0;
            data.ServerType = DocumentInfo::kCloud;
            data.UpdateDate = Utf8ToUtf16(row.updateDate);
            data.GroupId = row.categoryId;
            // The new row is written first, keyed by FilePath, before the earlier rows of the same
            // ServerId are examined.
            ReplaceFileRow(statement, data);

            bool moved = false;
            for (const Stored& old : previous) {
                // The row just written, unchanged in path and server path, needs no cleanup.
                if (old.filePath == document.FilePath && old.serverPath == document.ServerPath) {
                    continue;
                }
                // A renamed or moved document, or a replaced object: the old row goes either way, so
                // the document is never listed twice.
                if (old.filePath != document.FilePath) {
                    // This delete takes the lock again and runs inside this transaction, so it is
                    // rolled back with the rest on failure.
                    DeleteCloudFileRow(old.filePath);
                }
                const std::u16string oldCopy = CloudFileAbsolutePath(old.filePath);
                // A different server path means the stored object itself changed, so the old local
                // copy is removed instead of reused.
                if (old.serverPath != document.ServerPath) {
                    std::error_code ec;
                    fs::remove(ToFsPath(oldCopy), ec);
                } else if (!moved && oldCopy != document.AbsolutePath && GetFileSize64(oldCopy) > 0) {
                    const fs::path target = ToFsPath(document.AbsolutePath);
                    std::error_code ec;
                    fs::create_directories(target.parent_path(), ec);
                    fs::remove(target, ec);
                    fs::rename(ToFsPath(oldCopy), target, ec);
                    moved = !ec;
                }
            }
        }
        // Every lookup is also finalized inside the loop; this covers the case where the last row
        // had no ServerId to look up.
        lookup.Finalize();
        statement.Finalize();
        transaction.Commit();
        return true;
    } catch (const SqliteException& e) {
        LogSqlException(kSiteSaveCloudFiles, e);
        return false;
    }
}

bool DatabaseManager::SavePhrases(const std::vector<PhraseRow>& rows) {
    // Writes into the global phrase list, which this call rebuilds.
    return SavePhrases(rows, GlobalData::GetInstance().phrases);
}

bool DatabaseManager::SavePhrases(const std::vector<PhraseRow>& rows, std::vector<Phrase>& phrases) {
    // An empty list returns before the in-memory list is cleared, so the current phrases stay.
    if (rows.empty()) {
        return true;
    }
    std::lock_guard lock(m_lock);
    phrases.clear();
    std::vector<const PhraseRow*> kept;
    for (const PhraseRow& row : rows) {
        // Rows with no positive id or no text are left out of both the list and the table. For
        // example, ids {5, 0, 9} give phrase 5 with ShowOrder 1 and phrase 9 with ShowOrder 2.
        if (row.id <= 0 || row.phrase.empty()) {
            continue;
        }
        Phrase phrase;
        phrase.Id = row.id;
        phrase.Text = Utf8ToUtf16(row.phrase);
        // The order counter below increments in the same row order, so the stored ShowOrder equals
        // the in-memory one.
        phrase.ShowOrder = static_cast<int>(kept.size()) + 1;
        phrase.Extra = 0;
        phrases.push_back(std::move(phrase));
        kept.push_back(&row);
    }
    const std::string now = GetLocalTimeText();
    int order = 0;
    return WriteRows(
        m_db, kSiteSavePhrases,
        "REPLACE INTO T_Phrase_Info (Id, Phrase, ShowOrder, CreateDate, UpdateDate) values (?, ?, ?, ?, ?);", kept,
        [&](SqliteStatement& s, const PhraseRow* row) {
            s.BindInt(1, row->id);
            s.BindText(2, row->phrase);
            s.BindInt(3, ++order);
            s.BindText(4, now);
            s.BindText(5, now);
        });
}

// The service's id list is parsed into integers and every id bound; a piece that is not a whole
// number is left out.
void DatabaseManager::SetQuickAnswers(std::string_view idText) {
    std::lock_guard lock(m_lock);
    // Every flag is cleared first, so an empty or wholly invalid list leaves no quick answers.
    ExecuteSql("UPDATE T_Faq_Info SET QuickAnswer = 0 WHERE QuickAnswer = 1");
    std::vector<std::string> pieces;
    SplitString(idText, ",", pieces);
    std::vector<int64_t> ids;
    for (const std::string& piece : pieces) {
        int64_t id = 0;
        const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), id);
        // The whole piece must parse, and from_chars does not skip spaces. For example, "12,abc,7"
        // flags 12 and 7, while " 7" with a leading space is logged and skipped; the logged text
        // is cut to 32 characters.
        if (ec == std::errc() && end == piece.data() + piece.size()) {
            ids.push_back(id);
        } else {
            Logger::GetInstance().Warn("quick answer id ignored: " + piece.substr(0, 32));
        }
    }
    WriteRows(m_db, kSiteQuickAnswers, "UPDATE T_Faq_Info SET QuickAnswer = 1 WHERE Id = ?", ids,
              [](SqliteStatement& s, int64_t id) { s.BindInt(1, id); });
}

bool DatabaseManager::UpdateSendCounts(const std::vector<ClickNum>& counts) {
    std::lock_guard lock(m_lock);
    // The named parameters are bound by position in order of appearance: @SendCount is 1,
    // @LastClickDate is 2, @Id is 3.
    return WriteRows(m_db, kSiteUpdateSendCounts,
                     "UPDATE T_Faq_Info SET SendCount = @SendCount, LastClickDate = @LastClickDate WHERE Id = @Id",
                     counts, [](SqliteStatement& s, const ClickNum& count) {
                         s.BindInt(1, count.clickNum);
                         s.BindText(2, count.lastClickDate);
                         s.BindInt(3, count.answerId);
                     });
}

bool DatabaseManager::UpdateFaqShowOrder(const std::map<int32_t, int32_t>& orders) {
    std::lock_guard lock(m_lock);
    // The map's key is the FAQ id and its value the new order; the copy lets the writer take a
    // vector, and rows are updated in ascending id order.
    const std::vector<std::pair<int32_t, int32_t>> entries(orders.begin(), orders.end());
    return WriteRows(m_db, kSiteUpdateShowOrder, "UPDATE T_Faq_Info SET ShowOrder = ? WHERE Id = ?", entries,
                     [](SqliteStatement& s, const std::pair<int32_t, int32_t>& entry) {
                         s.BindInt(1, entry.second);
                         s.BindInt(2, entry.first);
                     });
}

// The company and user texts are bound, never written into the statement.
int DatabaseManager::PurgeForeignRows() {
    std::lock_guard lock(m_lock);
    GlobalData& data = GlobalData::GetInstance();
    const std::string company = Utf16ToUtf8(data.accountCompany);
    const std::string user = Utf16ToUtf8(data.accountUser);
    // Rows of another company are removed, but rows whose CompanyId is empty or NULL stay, because
    // their LENGTH check is not true. Type 2 rows go when they belong to another user or have no
    // user.
    const std::array<std::pair<const char*, const std::string*>, 4> statements = {{
        {"DELETE FROM T_Faq_Info WHERE CompanyId <> ? AND LENGTH(CompanyId) > 0", &company},
        {"DELETE FROM T_Cate_Info WHERE CompanyId <> ? AND LENGTH(CompanyId) > 0", &company},
        {"DELETE FROM T_Faq_Info WHERE Type = 2 AND (UserId <> ? OR UserId IS NULL)", &user},
        {"DELETE FROM T_Cate_Info WHERE Type = 2 AND (UserId <> ? OR UserId IS NULL)", &user},
    }};
    for (const auto& [sql, value] : statements) {
        const int result = ExecuteBound(kSitePurge, sql, {*value});
        // The first negative result stops the purge and is returned as it is; earlier deletes are
        // not undone.
        if (result < 0) {
            return result;
        }
    }
    ConfigManager& config = ConfigManager::GetInstance();
    // On a group change, Type 3 rows of four tables are removed. The new department id is stored
    // and both group update dates are cleared only after all four deletes succeed.
    if (config.IsGroupChanged()) {
        for (const char* sql :
             {"DELETE FROM T_Cate_Info WHERE Type = 3", "DELETE FROM T_Faq_Info WHERE Type = 3",
              "DELETE FROM T_Emoticon_Group WHERE Type = 3", "DELETE FROM T_Emoticon_Info WHERE Type = 3"}) {
            const int result = ExecuteSql(sql);
            if (result < 0) {
                return result;
            }
        }
        SystemSetting& setting = config.GetSystemSetting();
        setting.departmentId = data.loginUser.loginInfo.user.groupId;
        setting.groupupdatedate.clear();
        setting.emoticongroupupdatedate.clear();
    }
    return 1;
}

bool DatabaseManager::RunInTransaction(const std::function<bool()>& body) {
    std::lock_guard lock(m_lock);
    try {
        SqliteTransaction transaction(m_db);
        // A false result from the body rolls back everything it wrote and returns false.
        if (!body()) {
            transaction.Rollback();
            return false;
        }
        transaction.Commit();
        return true;
    } catch (const SqliteException& e) {
        LogSqlException(kSiteRunInTransaction, e);
        return false;
    }
}

bool DatabaseManager::ClearAll() {
    std::lock_guard lock(m_lock);
    try {
        SqliteStatement statement(m_db);
        // The seven deletes run in this order with no transaction around them, so a failure stops
        // the list with the earlier ones already run. Only ServerType 0 file rows are cleared, and
        // T_File_Group and T_Search_History are not touched.
        for (const char* sql : {"DELETE FROM T_Cate_Info", "DELETE FROM T_Faq_Info", "DELETE FROM T_File_Group_Cloud",
                                "DELETE FROM T_File_Info WHERE ServerType = 0", "DELETE FROM T_Phrase_Info",
                                "DELETE FROM T_Emoticon_Group", "DELETE FROM T_Emoticon_Info"}) {
            statement.SqlStatement(sql);
        }
        return true;
    } catch (const SqliteException& e) {
        LogSqlException(kSiteClearAll, e);
        return false;
    }
}
