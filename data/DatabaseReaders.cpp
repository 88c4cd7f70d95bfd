// Loaders of the caches and readers of the account database.
#include "data/DatabaseManager.h"

#include "data/ConfigManager.h"
#include "data/EmoticonConf.h"
#include "data/FaqConf.h"
#include "foundation/Constants.h"
#include "foundation/Logger.h"
#include "foundation/ModelRecords.h"
#include "foundation/TextUtils.h"

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr int kSiteMaxUpdateDate = 1169;
constexpr int kSiteFaqImageIndex = 1197;
constexpr int kSiteEmoticonPathIndex = 1220;
constexpr int kSiteQuickAnswers = 1240;
constexpr int kSiteEmoticonTree = 1380;
constexpr int kSiteKnowledgeCategories = 1438;
constexpr int kSiteKnowledgeReplies = 1513;
constexpr int kSiteDocumentTree = 1583;
constexpr int kSiteSearchHistory = 813;

// The tables that have a scope and the service's update time.
constexpr std::array<std::string_view, 4> kScopedTables = {"T_Cate_Info", "T_Faq_Info", "T_Emoticon_Group",
                                                           "T_Emoticon_Info"};

// Deletes the rows that hang from missing parents, one transaction, in ascending id order.
void DeleteOrphans(SqliteDatabase& db, const std::set<int32_t>& missing,
                   const std::vector<std::string_view>& statements, std::string_view logText) {
    // With nothing missing, no transaction is opened.
    if (missing.empty()) {
        return;
    }
    // All deletions share one transaction, so they are committed together.
    SqliteTransaction transaction(db);
    SqliteStatement statement(db);
    for (const int32_t id : missing) {
        // Ids of zero or below are neither deleted nor logged.
        if (id <= 0) {
            continue;
        }
        // Each statement takes the id as its only parameter. For the knowledge tree, the replies
        // under that parent go first, then the category row with that id.
        for (const std::string_view sql : statements) {
            statement.Prepare(sql);
            statement.BindInt(1, id);
            statement.Step();
            statement.Finalize();
        }
        Logger::GetInstance().Info(std::string(logText) + std::to_string(id));
    }
    transaction.Commit();
}

// The reply rows of the tree in table order; the tree's order is ParentId and ShowOrder ascending,
// Id descending.
constexpr std::string_view kSelectReplies =
    "SELECT Id, Type, ParentId, Question, Answer, ShowOrder, QuickAnswer, SendCount, LastClickDate, Image, Media, "
    "QuestionPy, QuestionPyShort, AnswerPy, AnswerPyShort, QuestionColor, UpdateDate, GroupId FROM T_Faq_Info";
constexpr std::string_view kInTreeOrder = " ORDER BY ParentId ASC, ShowOrder ASC, Id DESC";

// A value of a sort column of the reply query, of the kinds whose order the database and this
// program agree on: NULL first, then whole numbers by size.
struct SortValue {
    bool null = true;
    int64_t number = 0;

    // NULL sorts before any number and equals another NULL. With a NULL and b equal to 5, a < b is
    // true and b < a is false; with both NULL, both are false.
    bool operator<(const SortValue& other) const {
        if (null || other.null) {
            return null && !other.null;
        }
        return number < other.number;
    }
};

// sortable is cleared by a value of another kind (a fraction, a text, a blob).
SortValue SortValueAt(const SqliteStatement& row, int index, bool& sortable) {
    // Only NULL and integer values are handled here; a stored 2.5 or a text clears sortable, and
    // the caller then rereads the rows with the database's ORDER BY.
    switch (row.ColumnTypeAt(index)) {
    case sqlite_type::kNull:
        return {};
    case sqlite_type::kInteger:
        return {false, row.GetInt64At(index)};
    default:
        sortable = false;
        return {};
    }
}

// The sort keys are the stored column values, compared as the database would compare them; the
// node carries the reply itself.
struct ReplyRow {
    SortValue parentId;
    SortValue showOrder;
    SortValue id;
    std::unique_ptr<KnowledgeNode> node;
};

// Equal keys compare false both ways, so each tier falls through to the next. Ids sort descending,
// as Id DESC does: of (parent 3, order 1, id 7) and (3, 1, 9), id 9 comes first.
bool InTreeOrder(const ReplyRow& a, const ReplyRow& b) {
    if (a.parentId < b.parentId || b.parentId < a.parentId) {
        return a.parentId < b.parentId;
    }
    if (a.showOrder < b.showOrder || b.showOrder < a.showOrder) {
        return a.showOrder < b.showOrder;
    }
    return b.id < a.id;
}

// sortable is only ever cleared here, never set, so the caller must start it true.
std::vector<ReplyRow> ReadReplies(SqliteStatement& statement, const std::string& sql, bool folded, bool& sortable) {
    std::vector<ReplyRow> rows;
    statement.Prepare(sql);
    // Column positions are resolved once for the prepared statement and reused for every row.
    const KnowledgeNode::RowColumns columns(statement, KnowledgeNode::kReply);
    while (statement.FetchRow()) {
        ReplyRow& row = rows.emplace_back();
        row.parentId = SortValueAt(statement, columns.parentId, sortable);
        row.showOrder = SortValueAt(statement, columns.showOrder, sortable);
        row.id = SortValueAt(statement, columns.id, sortable);
        row.node = std::make_unique<KnowledgeNode>(statement, columns, KnowledgeNode::kReply, folded);
    }
    statement.Finalize();
    return rows;
}

} // namespace

void DatabaseManager::LoadKnowledgeTree(CFaqConf& cache, RecentUseStats* recentUse) {
    std::lock_guard lock(m_lock);
    Logger& log = Logger::GetInstance();
    const bool folded = ConfigManager::GetInstance().GetSystemSetting().catefoldmode;
    std::set<int32_t> missing;
    // site follows the phase, so the log tells whether the category query or the reply query
    // failed.
    int site = kSiteKnowledgeCategories;
    try {
        SqliteStatement statement(m_db);
        statement.Prepare("SELECT Id, Name, Type, ParentId, ShowOrder, GroupId, UpdateDate FROM T_Cate_Info ORDER BY "
                          "Type ASC, ParentId ASC, ShowOrder ASC, Id DESC");
        const KnowledgeNode::RowColumns categoryColumns(statement, KnowledgeNode::kCategory);
        while (statement.FetchRow()) {
            auto node = std::make_unique<KnowledgeNode>(statement, categoryColumns, KnowledgeNode::kCategory, folded);
            // Only types 1 to 3 enter the tree; other rows are dropped without being counted as
            // orphans.
            if (node->Type < 1 || node->Type > 3) {
                continue;
            }
            KnowledgeNode* raw = node.get();
            // When AddCategory takes the node, node is left empty. When it does not, a nonzero
            // result is queued for the orphan deletion below, and the node is freed at the end of
            // this pass.
            const int32_t result = cache.AddCategory(node, raw->Type);
            if (!node) {
                if (raw->Id > 0) {
                    // Only a taken node with a positive id is indexed; raw stays valid because the
                    // cache now owns the node.
                    cache.categoryMap[raw->Id] = raw;
                }
            } else if (result != 0) {
                missing.insert(result);
            }
        }
        statement.Finalize();

        site = kSiteKnowledgeReplies;
        // The rows are read in table order and sorted here: the database sorted whole rows, which
        // made it copy every text of the table twice more. Values whose order only the database
        // knows (fractions, texts) leave the sort to it.
        bool sortable = true;
        std::vector<ReplyRow> rows = ReadReplies(statement, std::string(kSelectReplies), folded, sortable);
        if (sortable) {
            // stable_sort keeps table order among rows whose three keys are all equal.
            std::stable_sort(rows.begin(), rows.end(), InTreeOrder);
        } else {
            // The first read is discarded whole and the query is repeated with ORDER BY; sortable
            // is not looked at again.
            rows.clear();
            rows = ReadReplies(statement, std::string(kSelectReplies) + std::string(kInTreeOrder), folded, sortable);
        }

        std::vector<std::pair<int32_t, KnowledgeNode*>> registered;
        registered.reserve(rows.size());
        for (ReplyRow& row : rows) {
            std::unique_ptr<KnowledgeNode>& node = row.node;
            // A reply whose category is not in the cache is skipped and its ParentId queued, so
            // the replies under that parent are deleted below.
            KnowledgeNode* category = cache.FindCategory(node->ParentId);
            if (!category) {
                missing.insert(node->ParentId);
                log.Info("dirty data (faq " + std::to_string(node->Id) + " cannot find category " +
                         std::to_string(node->ParentId) + ")");
                continue;
            }
            // A type mismatch is skipped and logged but not deleted.
            if (category->Type != node->Type) {
                log.Info("dirty data (faq " + std::to_string(node->Id) + " and category " +
                         std::to_string(node->ParentId) + ", type mismatch)");
                continue;
            }
            // The reply takes its category's GroupId, replacing the value read from its own row.
            node->GroupId = category->GroupId;
            KnowledgeNode* reply = node.get();
            category->Replies.push_back(std::move(node));
            // Replies with an id of zero or below stay in the tree but are kept out of replyMap.
            if (reply->Id > 0) {
                registered.emplace_back(reply->Id, reply);
            }
            // The dates are compared as text, byte by byte, so the test follows time order only
            // when both texts share one fixed-width format. A reply needs at least one send and a
            // last click later than the threshold to be recorded.
            if (recentUse && reply->Id >= 1 && reply->SendCount >= 1 && !reply->LastClickDate.empty() &&
                reply->LastClickDate > recentUse->thresholdDate) {
                recentUse->sendCounts[reply->Id] = reply->SendCount;
                recentUse->lastClickDates[reply->Id] = reply->LastClickDate;
            }
            if (reply->QuickAnswer == 1) {
                // Quick replies are collected in tree order.
                cache.quickReplies.push_back(reply);
            }
        }
        // The rows now hold only empty pointers and the rejected replies; clearing them frees the
        // rejected ones.
        rows.clear();
        // Entered in id order, each at the map's end, rather than at random places; of two rows
        // of one id the later stays, as when entered one by one.
        std::stable_sort(registered.begin(), registered.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // With end() as the hint and keys in ascending order, each insertion belongs at the end
        // and costs amortized constant time; of two equal ids, the later one in the stable order
        // overwrites the earlier.
        for (const auto& [id, reply] : registered) {
            cache.replyMap.insert_or_assign(cache.replyMap.end(), id, reply);
        }

        // The deletions run after every query has been finalized, inside the same lock.
        DeleteOrphans(m_db, missing,
                      {"DELETE FROM T_Faq_Info WHERE ParentId = ?", "DELETE FROM T_Cate_Info WHERE Id = ?"},
                      "delte dirty faq / sub-cate in missing cate ");
    } catch (const SqliteException& e) {
        // What was loaded before the failure stays in the cache.
        LogSqlException(site, e);
    }
}

void DatabaseManager::LoadQuickAnswers(CFaqConf& cache) {
    std::lock_guard lock(m_lock);
    try {
        SqliteStatement statement(m_db);
        // Only ids are read; an id that the cache does not hold is skipped. Replies found are
        // appended to whatever quickReplies already holds.
        statement.Prepare("SELECT Id FROM T_Faq_Info WHERE QuickAnswer = 1 ORDER BY ParentId ASC, ShowOrder ASC");
        while (statement.FetchRow()) {
            if (KnowledgeNode* reply = cache.FindFaq(statement.GetInt("Id"))) {
                reply->QuickAnswer = 1;
                cache.quickReplies.push_back(reply);
            }
        }
    } catch (const SqliteException& e) {
        LogSqlException(kSiteQuickAnswers, e);
    }
}

void DatabaseManager::LoadEmoticonTree(EmoticonConf& cache) {
    std::lock_guard lock(m_lock);
    Logger& log = Logger::GetInstance();
    std::set<int32_t> missing;
    try {
        SqliteStatement statement(m_db);
        statement.Prepare(
            "SELECT Id, Name, Type, ParentId, ShowOrder, GroupId FROM T_Emoticon_Group ORDER BY Type ASC, "
            "ParentId ASC, ShowOrder ASC, Id DESC");
        while (statement.FetchRow()) {
            auto group = std::make_unique<EmoticonGroup>();
            group->Id = statement.GetInt("Id");
            group->Name = Utf8ToUtf16(statement.GetText("Name"));
            group->Type = statement.GetInt("Type");
            group->ParentId = statement.GetInt("ParentId");
            group->ShowOrder = statement.GetInt("ShowOrder");
            group->GroupId = statement.GetInt("GroupId");
            // Groups are read ordered by Type and ParentId before any emoticon, so the emoticon
            // queries below can find every group the cache accepted.
            cache.AddGroup(group);
        }
        statement.Finalize();

        // Titled emoticons first, in title order, then the untitled ones.
        for (const char* sql : {"SELECT Id, Type, ParentId, Title, Path, ShowOrder, GroupId FROM T_Emoticon_Info WHERE "
                                "Title != '' ORDER BY ParentId ASC, Title ASC, ShowOrder ASC, Id DESC",
                                "SELECT Id, Type, ParentId, Title, Path, ShowOrder, GroupId FROM T_Emoticon_Info WHERE "
                                "Title = '' ORDER BY ParentId ASC, Title ASC, ShowOrder ASC, Id DESC"}) {
            statement.Prepare(sql);
            while (statement.FetchRow()) {
                auto emoticon = std::make_unique<Emoticon>();
                emoticon->Id = statement.GetInt("Id");
                emoticon->Title = Utf8ToUtf16(statement.GetText("Title"));
                // The lowercased title is kept only for titled emoticons.
                if (!emoticon->Title.empty()) {
                    emoticon->TitleLower = ToLowerW(emoticon->Title);
                }
                emoticon->Path = Utf8ToUtf16(statement.GetText("Path"));
                emoticon->Type = statement.GetInt("Type");
                emoticon->ParentId = statement.GetInt("ParentId");
                emoticon->ShowOrder = statement.GetInt("ShowOrder");
                emoticon->GroupId = statement.GetInt("GroupId");
                // The local file and thumbnail paths are both derived from the stored Path.
                emoticon->LocalFile = GetLocalImagePath(emoticon->Path);
                emoticon->LocalThumbnail = GetLocalThumbnailPath(emoticon->Path);
                EmoticonGroup* group = cache.FindGroup(emoticon->ParentId);
                // An emoticon whose group is not in the cache is skipped and its ParentId queued
                // for deletion below.
                if (!group) {
                    missing.insert(emoticon->ParentId);
                    log.Info("dirty data (emoticon " + std::to_string(emoticon->Id) + " cannot find category " +
                             std::to_string(emoticon->ParentId) + ")");
                    continue;
                }
                // A type mismatch is skipped and logged but not deleted.
                if (group->Type != emoticon->Type) {
                    log.Info("dirty data (emoticon " + std::to_string(emoticon->Id) + " and category " +
                             std::to_string(emoticon->ParentId) + ", type mismatch)");
                    continue;
                }
                const int32_t id = emoticon->Id;
                // AttachEmoticon moves ownership into the group, and the pointer it returns is
                // indexed by id; a repeated id replaces the earlier entry.
                cache.emoticonMap[id] = cache.AttachEmoticon(*group, std::move(emoticon));
            }
            statement.Finalize();
        }

        DeleteOrphans(m_db, missing, {"DELETE FROM T_Emoticon_Info WHERE ParentId = ?"},
                      "delte dirty emoticon in missing cate ");
    } catch (const SqliteException& e) {
        LogSqlException(kSiteEmoticonTree, e);
    }
}

void DatabaseManager::LoadDocumentTree(DocumentConf& cache) {
    std::lock_guard lock(m_lock);
    // Both roots exist before any row is read: the cloud root has type 1 and the local root type
    // 2.
    auto cloudRoot = std::make_unique<DocumentCate>();
    cloudRoot->Name = std::u16string(kDocCloud);
    cloudRoot->Type = 1;
    cloudRoot->Cloud = true;
    auto localRoot = std::make_unique<DocumentCate>();
    localRoot->Name = std::u16string(kDocLocal);
    localRoot->Type = 2;
    localRoot->Cloud = false;
    cache.Roots.push_back(std::move(cloudRoot));
    cache.Roots.push_back(std::move(localRoot));
    try {
        SqliteStatement statement(m_db);
        // Cloud groups are read first, then local ones. Each query renames its columns, so the one
        // DocumentCate constructor reads both, with Cloud telling them apart.
        for (const char* sql :
             {"SELECT Id, Name, Type, ShowOrder, UpdateDate, ParentId, 1 AS Cloud FROM "
              "T_File_Group_Cloud ORDER BY ParentId ASC, ShowOrder ASC",
              "SELECT GroupId AS Id, GroupName AS Name, 2 AS Type, ShowOrder, UpdateDate, ParentId, 0 "
              "AS Cloud FROM T_File_Group ORDER BY ParentId ASC, ShowOrder ASC"}) {
            statement.Prepare(sql);
            while (statement.FetchRow()) {
                auto category = std::make_unique<DocumentCate>(statement);
                // A parent of 0 finds the root of the kind.
                if (DocumentCate* parent = cache.FindCategory(category->ParentId, category->Cloud)) {
                    parent->SubCates.push_back(std::move(category));
                }
            }
            statement.Finalize();
        }
        statement.Prepare("SELECT FilePath, FileType, FileName, ServerPath, ServerType, ServerId, ShowOrder, "
                          "UpdateDate, GroupId AS CategoryId FROM T_File_Info ORDER BY ServerType ASC, FileName ASC");
        while (statement.FetchRow()) {
            auto document = std::make_unique<DocumentInfo>(statement);
            // A document is matched to a category of its own kind, cloud or local, and takes that
            // category's Type; an unmatched document is dropped.
            if (DocumentCate* category = cache.FindCategory(document->CategoryId, document->IsCloud)) {
                document->CateType = category->Type;
                category->Documents.push_back(std::move(document));
            }
        }
    } catch (const SqliteException& e) {
        LogSqlException(kSiteDocumentTree, e);
    }
}

void DatabaseManager::LoadSearchHistory(std::vector<SearchHistoryItem>& items) {
    std::lock_guard lock(m_lock);
    try {
        SqliteStatement statement(m_db);
        // Most-sent words come first, then the newest, then the highest id; rows are appended to
        // items.
        statement.Prepare("SELECT Id, Word, SendCount, UpdateDate FROM T_Search_History ORDER BY SendCount DESC, "
                          "UpdateDate DESC, Id DESC");
        while (statement.FetchRow()) {
            SearchHistoryItem item;
            item.Id = statement.GetInt("Id");
            item.Word = Utf8ToUtf16(statement.GetText("Word"));
            item.SendCount = statement.GetInt("SendCount");
            item.UpdateDate = Utf8ToUtf16(statement.GetText("UpdateDate"));
            items.push_back(std::move(item));
        }
    } catch (const SqliteException& e) {
        LogSqlException(kSiteSearchHistory, e);
    }
}

std::u16string DatabaseManager::GetMaxUpdateDate(int32_t scope, std::string_view table) {
    // The table name is joined into the SQL text, so only the four listed names are accepted. Any
    // other name is logged and gives an empty result without taking the lock.
    if (std::find(kScopedTables.begin(), kScopedTables.end(), table) == kScopedTables.end()) {
        Logger::GetInstance().Error("refused to read the update date of table " + std::string(table));
        return std::u16string();
    }
    std::lock_guard lock(m_lock);
    try {
        SqliteStatement statement(m_db);
        // Id > 0 leaves rows with an id of zero or below out of the maximum.
        statement.Prepare("SELECT MAX(UpdateDate) AS UpdateDate FROM " + std::string(table) +
                          " WHERE Id > 0 AND Type = ?");
        statement.BindInt(1, scope);
        if (statement.FetchRow()) {
            return Utf8ToUtf16(statement.GetText("UpdateDate"));
        }
    } catch (const SqliteException& e) {
        LogSqlException(kSiteMaxUpdateDate, e);
    }
    return std::u16string();
}

void DatabaseManager::LoadFaqImageIndex(std::map<std::u16string, int32_t>& index) {
    std::lock_guard lock(m_lock);
    try {
        SqliteStatement statement(m_db);
        statement.Prepare("SELECT Id, Image FROM T_Faq_Info WHERE Image <> ''");
        while (statement.FetchRow()) {
            const int32_t id = statement.GetInt("Id");
            std::vector<std::u16string> names;
            // A single Image value can list several names, split at kImageListSeparator.
            SplitW(names, Utf8ToUtf16(statement.GetText("Image")), kImageListSeparator, true, false);
            for (std::u16string& name : names) {
                // emplace keeps the first id for a name that several replies use.
                index.emplace(std::move(name), id);
            }
        }
    } catch (const SqliteException& e) {
        LogSqlException(kSiteFaqImageIndex, e);
    }
}

void DatabaseManager::LoadEmoticonPathIndex(std::map<std::u16string, int32_t>& index) {
    std::lock_guard lock(m_lock);
    try {
        SqliteStatement statement(m_db);
        // Only emoticons of types 1 to 3 are indexed.
        statement.Prepare("SELECT Id, Path FROM T_Emoticon_Info WHERE Type IN (1, 2, 3)");
        while (statement.FetchRow()) {
            std::u16string path = Utf8ToUtf16(statement.GetText("Path"));
            if (!path.empty()) {
                // Empty paths are skipped, and for a repeated path the first id is kept.
                index.emplace(std::move(path), statement.GetInt("Id"));
            }
        }
    } catch (const SqliteException& e) {
        LogSqlException(kSiteEmoticonPathIndex, e);
    }
}
