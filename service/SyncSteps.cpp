/*
 * Runs the sync steps that copy the service's data into the local database, and provides the two
 * stores they write through. Each step posts form fields with HttpPostResult, treats a reply code
 * other than 1 as failure, and hands the received rows to a SyncStore; dates and changed flags
 * collect in a SyncMarks that ApplySyncMarks later copies into GlobalData. DirectSyncStore passes
 * each call straight to DatabaseManager, while StagedSyncStore only collects rows and writes them
 * in Commit, inside one RunInTransaction call. Paged steps read offset 0 first and use its
 * totalNum with ExtraPages to count the remaining pages.
 */
#include "service/SyncSteps.h"

#include "data/ConfigManager.h"
#include "data/DatabaseManager.h"
#include "foundation/DateTime.h"
#include "foundation/Endpoints.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/SystemUtils.h"
#include "foundation/TextUtils.h"
#include "service/TypedCalls.h"

#include <algorithm>

namespace {

std::string Text(int value) {
    return std::to_string(value);
}

std::string Narrow(std::u16string_view text) {
    return Utf16ToUtf8(text);
}

std::u16string Wide(const std::string& text) {
    return Utf8ToUtf16(text);
}

// An empty reply value leaves the slot as it was, so a reply that omits a date cannot blank a date
// an earlier step set.
void KeepIfGiven(std::u16string& slot, const std::string& value) {
    if (!value.empty()) {
        slot = Wide(value);
    }
}

// Only scope 3 has paths of its own; scopes 1 and 2 share one path and the "type" field tells them
// apart.
std::u16string_view KnowledgeCategoryPath(int scope) {
    return scope == 3 ? kApiCategorySyncGroup : kApiCategorySync;
}

std::u16string_view KnowledgeAnswerPath(int scope) {
    return scope == 3 ? kApiAnswerSyncGroup : kApiAnswerSync;
}

// Splits a list of rows by their deletion flag.
void SplitByDeletion(const std::vector<FileRow>& rows, std::vector<FileRow>& deleted, std::vector<FileRow>& kept) {
    // Only delFlag 1 marks a row as deleted; any other value sends it to kept.
    for (const FileRow& row : rows) {
        (row.delFlag == 1 ? deleted : kept).push_back(row);
    }
}

// The end line is logged whether the step succeeded or not, and the step's own result is passed
// back unchanged.
template <class Step> bool TimedStep(std::string_view startLine, std::string_view endLine, Step step) {
    Logger& log = Logger::GetInstance();
    log.Info(startLine);
    const SYSTEMTIME start = GetLocalTime();
    const bool ok = step();
    log.Info(ElapsedText(endLine, start));
    return ok;
}

} // namespace

// --- Marks and dates ---

void ApplySyncMarks(const SyncMarks& marks) {
    GlobalData& data = GlobalData::GetInstance();
    // Start dates and per-scope dates are written only when non-empty, so a step that failed or
    // never ran keeps the previous value.
    if (!marks.syncStartDate.empty()) {
        data.syncStartTime = marks.syncStartDate;
    }
    if (!marks.emoticonStartDate.empty()) {
        data.emoticonSyncStartTime = marks.emoticonStartDate;
    }
    // Index i holds scope i + 1, the order the sync steps use when they fill faqLastChange and
    // emoticonLastChange.
    for (size_t i = 0; i < 3; ++i) {
        if (!marks.faqLastChange[i].empty()) {
            data.faqSyncDates[i] = marks.faqLastChange[i];
        }
        if (!marks.emoticonLastChange[i].empty()) {
            data.emoticonSyncDates[i] = marks.emoticonLastChange[i];
        }
    }
    // The changed flags are written unconditionally: when CheckSyncChanged did not succeed,
    // marks.changed keeps its value-initialized false entries and all three flags become false.
    data.syncChangedPublic = marks.changed[0];
    data.syncChangedPrivate = marks.changed[1];
    data.syncChangedGroup = marks.changed[2];
}

// The arrays are ordered public, private, group, so index scope - 1 matches the scope numbers the
// steps take.
SyncDates SyncDates::FromSettings() {
    const SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
    SyncDates dates;
    dates.knowledge = {setting.publicupdatedate, setting.privateupdatedate, setting.groupupdatedate};
    dates.emoticon = {setting.emoticonpublicupdatedate, setting.emoticonprivateupdatedate,
                      setting.emoticongroupupdatedate};
    dates.cloud = setting.cloudupdatedate;
    return dates;
}

std::string ElapsedText(std::string_view text, const SYSTEMTIME& start) {
    return std::string(text) + std::to_string(DiffMilliseconds(start, GetLocalTime())) + "ms";
}

int ExtraPages(int total, int pageSize) {
    // A non-positive page size returns 0 before the division, and a total that fits in the first
    // page needs no further requests.
    if (total <= pageSize || pageSize <= 0) {
        return 0;
    }
    // The sum reduces to total - 1 without overflowing: total 120 with page 50 gives 119 / 50 = 2
    // extra pages, at offsets 50 and 100; total 100 gives 1.
    return (total - pageSize + pageSize - 1) / pageSize;
}

// --- Stores ---

bool DirectSyncStore::SaveCategories(const std::vector<CateRow>& rows) {
    return DatabaseManager::GetInstance().SaveCategories(rows);
}

bool DirectSyncStore::SaveFaqs(const std::vector<FaqItem>& items) {
    return DatabaseManager::GetInstance().SaveFaqs(items);
}

bool DirectSyncStore::SaveEmoticonGroups(const std::vector<CateRow>& rows) {
    return DatabaseManager::GetInstance().SaveEmoticonGroups(rows);
}

bool DirectSyncStore::SaveEmoticons(const std::vector<EmoticonRow>& rows) {
    return DatabaseManager::GetInstance().SaveEmoticons(rows);
}

int DirectSyncStore::SaveCloudFileGroups(const std::vector<CateRow>& rows) {
    return DatabaseManager::GetInstance().SaveCloudFileGroups(rows);
}

bool DirectSyncStore::SaveCloudFiles(const std::vector<FileRow>& deleted, const std::vector<FileRow>& kept) {
    DatabaseManager& db = DatabaseManager::GetInstance();
    // Deletions run first, and the save still runs when they failed; the result is true only when
    // both succeeded.
    const bool deletedOk = db.DeleteCloudFiles(deleted);
    return db.SaveCloudFiles(kept) && deletedOk;
}

bool DirectSyncStore::SavePhrases(const std::vector<PhraseRow>& rows, std::vector<Phrase>& phrases) {
    return DatabaseManager::GetInstance().SavePhrases(rows, phrases);
}

bool DirectSyncStore::SetQuickAnswers(const std::string& idText) {
    // The call's outcome is not checked, so this always reports success.
    DatabaseManager::GetInstance().SetQuickAnswers(idText);
    return true;
}

bool DirectSyncStore::ResetSendCounts() {
    // Any non-negative ExecuteSql result counts as success; the statement zeroes SendCount on
    // every row of T_Faq_Info.
    return DatabaseManager::GetInstance().ExecuteSql("UPDATE T_Faq_Info SET SendCount = 0") >= 0;
}

bool DirectSyncStore::UpdateSendCounts(const std::vector<ClickNum>& counts) {
    return DatabaseManager::GetInstance().UpdateSendCounts(counts);
}

bool StagedSyncStore::SaveCategories(const std::vector<CateRow>& rows) {
    // Appends, so the pages of every call accumulate until Commit; nothing touches the database
    // and the call always succeeds.
    m_categories.insert(m_categories.end(), rows.begin(), rows.end());
    return true;
}

bool StagedSyncStore::SaveFaqs(const std::vector<FaqItem>& items) {
    m_faqs.insert(m_faqs.end(), items.begin(), items.end());
    return true;
}

bool StagedSyncStore::SaveEmoticonGroups(const std::vector<CateRow>& rows) {
    m_emoticonGroups.insert(m_emoticonGroups.end(), rows.begin(), rows.end());
    return true;
}

bool StagedSyncStore::SaveEmoticons(const std::vector<EmoticonRow>& rows) {
    m_emoticons.insert(m_emoticons.end(), rows.begin(), rows.end());
    return true;
}

int StagedSyncStore::SaveCloudFileGroups(const std::vector<CateRow>& rows) {
    m_cloudGroups.insert(m_cloudGroups.end(), rows.begin(), rows.end());
    // Returns the number of rows given, which SyncCloudList adds to its count.
    return static_cast<int>(rows.size());
}

bool StagedSyncStore::SaveCloudFiles(const std::vector<FileRow>& deleted, const std::vector<FileRow>& kept) {
    m_cloudDeleted.insert(m_cloudDeleted.end(), deleted.begin(), deleted.end());
    m_cloudKept.insert(m_cloudKept.end(), kept.begin(), kept.end());
    return true;
}

bool StagedSyncStore::SavePhrases(const std::vector<PhraseRow>& rows, std::vector<Phrase>& phrases) {
    // Replaces rather than appends: only the last call's rows are kept, and m_havePhrases lets
    // Commit tell an empty list from no phrase step at all.
    m_phrases = rows;
    m_havePhrases = true;
    // The list the UI thread takes in is the one the writer will keep.
    phrases.clear();
    for (const PhraseRow& row : rows) {
        // Rows with id 0 or less, or with empty text, are dropped, and ShowOrder counts only kept
        // rows: ids 5, 0, 7 give 5 with order 1 and 7 with order 2.
        if (row.id > 0 && !row.phrase.empty()) {
            Phrase phrase;
            phrase.Id = row.id;
            phrase.Text = Wide(row.phrase);
            phrase.ShowOrder = static_cast<int>(phrases.size()) + 1;
            phrases.push_back(std::move(phrase));
        }
    }
    return true;
}

bool StagedSyncStore::SetQuickAnswers(const std::string& idText) {
    m_quickAnswers = idText;
    m_haveQuickAnswers = true;
    return true;
}

bool StagedSyncStore::ResetSendCounts() {
    // Counts gathered before the reset are discarded, so Commit writes only those added after the
    // last reset, once SendCount has been zeroed.
    m_resetSendCounts = true;
    m_sendCounts.clear();
    return true;
}

bool StagedSyncStore::UpdateSendCounts(const std::vector<ClickNum>& counts) {
    m_sendCounts.insert(m_sendCounts.end(), counts.begin(), counts.end());
    return true;
}

bool StagedSyncStore::Commit() {
    DatabaseManager& db = DatabaseManager::GetInstance();
    // The lambda's result is what RunInTransaction receives; the && chains stop at the first
    // failing write, so later writes are skipped. The cloud group save returns a count rather than
    // a flag, so it does not affect ok.
    return db.RunInTransaction([&] {
        std::vector<Phrase> unused;
        // ClearAll runs first, so the staged rows replace the synced data instead of being added
        // to it.
        bool ok = db.ClearAll() && db.SaveCategories(m_categories) && db.SaveFaqs(m_faqs) &&
                  db.SaveEmoticonGroups(m_emoticonGroups) && db.SaveEmoticons(m_emoticons);
        if (ok) {
            db.SaveCloudFileGroups(m_cloudGroups);
            ok = db.DeleteCloudFiles(m_cloudDeleted) && db.SaveCloudFiles(m_cloudKept) &&
                 (!m_havePhrases || db.SavePhrases(m_phrases, unused));
        }
        if (ok && m_haveQuickAnswers) {
            db.SetQuickAnswers(m_quickAnswers);
        }
        // Send counts are written only together with a staged reset; counts staged without
        // ResetSendCounts are not written.
        if (ok && m_resetSendCounts) {
            ok = db.ExecuteSql("UPDATE T_Faq_Info SET SendCount = 0") >= 0 && db.UpdateSendCounts(m_sendCounts);
        }
        return ok;
    });
}

// --- Steps ---

bool CheckSyncChanged(int flag, const std::u16string& publicDate, const std::u16string& privateDate,
                      const std::u16string& groupDate, SyncMarks& marks) {
    // The flag is checked before any request, so an unknown flag sends nothing and leaves marks
    // untouched.
    if (flag != 1 && flag != 3) {
        return false;
    }
    const ApiResult<SyncCheck> reply = HttpPostResult<SyncCheck>(
        ServiceUrl(kApiSyncCheck),
        {{"flag", Text(flag)}, {"pub", Narrow(publicDate)}, {"pri", Narrow(privateDate)}, {"grp", Narrow(groupDate)}});
    if (reply.code != 1) {
        return false;
    }
    // Flag 1 fills the knowledge start date and flag 3 the emoticon start date; an empty reply
    // date keeps the previous one.
    KeepIfGiven(flag == 1 ? marks.syncStartDate : marks.emoticonStartDate, reply.items.syncStartDate);
    // Each flag is true only for a reply value of exactly 1.
    marks.changed = {reply.items.changed.pub == 1, reply.items.changed.pri == 1, reply.items.changed.grp == 1};
    return true;
}

bool SyncKnowledgeScope(int scope, const std::u16string& lastChangeDate, SyncMarks& marks, SyncStore& store) {
    Logger& log = Logger::GetInstance();
    const std::string date = Narrow(lastChangeDate);
    const std::string categoryFail = "knowledge (type " + Text(scope) + ") update category fail";
    const ApiResult<CategorySync> categories = HttpPostResult<CategorySync>(
        ServiceUrl(KnowledgeCategoryPath(scope)), {{"type", Text(scope)}, {"lastChangeDate", date}});
    if (categories.code != 1) {
        log.Warn(categoryFail);
        return false;
    }
    // scope - 1 indexes the per-scope dates; at throws std::out_of_range for a scope outside 1..3,
    // after the category request has already been sent.
    std::u16string& scopeDate = marks.faqLastChange.at(static_cast<size_t>(scope - 1));
    KeepIfGiven(scopeDate, categories.items.lastChangeDate);
    // The categories are stored before the date check, whatever that check decides, and the
    // store's result is not checked.
    store.SaveCategories(categories.items.categories);
    // Nothing changed since the stored date: the replies need not be asked for.
    if (!lastChangeDate.empty() && !scopeDate.empty() && lastChangeDate > scopeDate) {
        // The comparison is strict and lexicographic on UTF-16 text, so equal dates still fetch
        // the replies; it orders them as dates only when both share one fixed-width format.
        return true;
    }
    const std::u16string answerUrl = ServiceUrl(KnowledgeAnswerPath(scope));
    const ApiResult<AnswerPage> first = HttpPostResult<AnswerPage>(
        answerUrl, {{"type", Text(scope)}, {"offset", "0"}, {"lastChangeDate", date}, {"startId", "0"}});
    if (first.code != 1) {
        // A failed first page logs the same text as a failed category request.
        log.Warn(categoryFail);
        return false;
    }
    store.SaveFaqs(first.items.answers);
    // startId is the id of the last answer received; an empty first page leaves it at 0.
    int startId = first.items.answers.empty() ? 0 : first.items.answers.back().id;
    const int pages = ExtraPages(first.items.totalNum, kSyncPageSize);
    for (int i = 1; i <= pages; ++i) {
        // Each page sends both its offset, 50 times its number, and the id of the last answer on
        // the page before.
        const ApiResult<AnswerPage> page = HttpPostResult<AnswerPage>(answerUrl, {{"type", Text(scope)},
                                                                                  {"offset", Text(kSyncPageSize * i)},
                                                                                  {"lastChangeDate", date},
                                                                                  {"startId", Text(startId)}});
        if (page.code != 1) {
            log.Warn("knowledge (type " + Text(scope) + ") update answer fail");
            return false;
        }
        // An empty page ends the loop early and the step still succeeds, so fewer pages than
        // ExtraPages counted may be fetched.
        if (page.items.answers.empty()) {
            break;
        }
        startId = page.items.answers.back().id;
        store.SaveFaqs(page.items.answers);
    }
    return true;
}

bool SyncPublicKnowledge(const std::u16string& storedDate, SyncMarks& marks, SyncStore& store) {
    return TimedStep("Progress: start sync public knowledge", "progress: finish sync public knowledge, elapsed ",
                     [&] { return SyncKnowledgeScope(1, storedDate, marks, store); });
}

bool SyncPrivateKnowledge(const std::u16string& storedDate, SyncMarks& marks, SyncStore& store) {
    return TimedStep("progress: start sync private knowledge", "progress: finish sync private knowledge, elapsed ",
                     [&] { return SyncKnowledgeScope(2, storedDate, marks, store); });
}

bool SyncGroupKnowledge(const std::u16string& storedDate, SyncMarks& marks, SyncStore& store) {
    return TimedStep("progress: start sync group knowledge", "progress: finish sync group knowledge, elapsed ",
                     [&] { return SyncKnowledgeScope(3, storedDate, marks, store); });
}

// Works like SyncKnowledgeScope, but all scopes share one group path and one image path, no
// startId is sent, and an empty page does not end the loop early.
bool SyncEmoticonScope(int scope, const std::u16string& lastChangeDate, SyncMarks& marks, SyncStore& store) {
    Logger& log = Logger::GetInstance();
    const std::string date = Narrow(lastChangeDate);
    const ApiResult<EmoticonCategorySync> groups = HttpPostResult<EmoticonCategorySync>(
        ServiceUrl(kApiEmoticonSyncCategory), {{"type", Text(scope)}, {"lastChangeDate", date}});
    if (groups.code != 1) {
        log.Warn("emoticon group (type " + Text(scope) + ") update fail");
        return false;
    }
    std::u16string& scopeDate = marks.emoticonLastChange.at(static_cast<size_t>(scope - 1));
    KeepIfGiven(scopeDate, groups.items.lastChangeDate);
    store.SaveEmoticonGroups(groups.items.emoticonGroups);
    // The same strict lexicographic test as the knowledge step: a stored date later than the
    // service's stops the step after the groups.
    if (!lastChangeDate.empty() && !scopeDate.empty() && lastChangeDate > scopeDate) {
        return true;
    }
    const std::u16string url = ServiceUrl(kApiEmoticonSyncImage);
    const ApiResult<EmoticonPage> first =
        HttpPostResult<EmoticonPage>(url, {{"type", Text(scope)}, {"offset", "0"}, {"lastChangeDate", date}});
    if (first.code != 1) {
        log.Warn("emoticon (type " + Text(scope) + ") sync fail");
        return false;
    }
    store.SaveEmoticons(first.items.emoticons);
    // Every page ExtraPages counts is requested; a failed one returns false, with the earlier
    // pages already stored.
    const int pages = ExtraPages(first.items.totalNum, kSyncPageSize);
    for (int i = 1; i <= pages; ++i) {
        const int offset = kSyncPageSize * i;
        const ApiResult<EmoticonPage> page = HttpPostResult<EmoticonPage>(
            url, {{"type", Text(scope)}, {"offset", Text(offset)}, {"lastChangeDate", date}});
        if (page.code != 1) {
            log.Warn("emoticon (type " + Text(scope) + ", offset" + Text(offset) + ") update fail");
            return false;
        }
        store.SaveEmoticons(page.items.emoticons);
    }
    return true;
}

bool SyncPublicEmoticon(const std::u16string& storedDate, SyncMarks& marks, SyncStore& store) {
    return TimedStep("Progress: start sync public emoticon", "progress: finish sync public emoticon, elapsed ",
                     [&] { return SyncEmoticonScope(1, storedDate, marks, store); });
}

bool SyncPrivateEmoticon(const std::u16string& storedDate, SyncMarks& marks, SyncStore& store) {
    return TimedStep("progress: start sync private emoticon", "progress: finish sync private emoticon, elapsed ",
                     [&] { return SyncEmoticonScope(2, storedDate, marks, store); });
}

bool SyncGroupEmoticon(const std::u16string& storedDate, SyncMarks& marks, SyncStore& store) {
    return TimedStep("progress: start sync group emoticon", "progress: finish sync group emoticon, elapsed ",
                     [&] { return SyncEmoticonScope(3, storedDate, marks, store); });
}

int SyncCloudList(const std::u16string& lastChangeDate, bool cloudEnabled, SyncStore& store) {
    // When switched off, this returns 0 at once, with no request and no log line, the same value
    // as an empty sync.
    if (!cloudEnabled) {
        return 0;
    }
    Logger& log = Logger::GetInstance();
    log.Info("progress: start sync cloud list");
    const SYSTEMTIME start = GetLocalTime();
    const FieldMap fields{{"lastChangeDate", Narrow(lastChangeDate)}};
    const ApiResult<CategorySync> categories =
        HttpPostResult<CategorySync>(ServiceUrl(kApiCloudCategorySync) + u"?random=" + GetTickText(), fields);
    if (categories.code != 1) {
        log.Warn("fail to update cloud list, error message: " + categories.message);
        return -1;
    }
    // The categories are stored before the document request, so a failure there returns -1 with
    // the categories already in the store.
    const int categoryCount = store.SaveCloudFileGroups(categories.items.categories);
    const ApiResult<CloudList> documents =
        HttpPostResult<CloudList>(ServiceUrl(kApiCloudSync) + u"?random=" + GetTickText(), fields);
    if (documents.code != 1) {
        log.Warn("fail to update cloud list, error message: " + documents.message);
        return -1;
    }
    int documentCount = 0;
    // An empty document list stores nothing and counts 0; otherwise every row is counted, deleted
    // or kept, and the store's result is not checked.
    if (!documents.items.clouds.empty()) {
        std::vector<FileRow> deleted;
        std::vector<FileRow> kept;
        SplitByDeletion(documents.items.clouds, deleted, kept);
        store.SaveCloudFiles(deleted, kept);
        documentCount = static_cast<int>(documents.items.clouds.size());
    }
    log.Info(ElapsedText("progress: finish sync cloud list, elapsed ", start));
    // With the staged store, 3 category rows and 10 document rows return 13.
    return categoryCount + documentCount;
}

bool SyncPhraseList(SyncStore& store, std::vector<Phrase>& phrases) {
    Logger& log = Logger::GetInstance();
    log.Info("progress: start sync phrase list");
    const SYSTEMTIME start = GetLocalTime();
    const ApiResult<PhraseList> reply = HttpPostResult<PhraseList>(ServiceUrl(kApiPhraseSync), FieldMap());
    if (reply.code != 1) {
        log.Warn("fail to update phrase list, error message: " + reply.message);
        return false;
    }
    // The store's result is ignored: once the reply succeeded the step returns true, and phrases
    // holds what the store put in it.
    store.SavePhrases(reply.items.phrases, phrases);
    log.Info(ElapsedText("progress: finish sync phrase list, elapsed ", start));
    return true;
}

bool SyncEmoticonGroupList(std::vector<CateRow>& groups) {
    Logger& log = Logger::GetInstance();
    log.Info("progress: start sync emoticon group list (type:0)");
    const ApiResult<NetworkEmoticonGroups> reply =
        HttpPostResult<NetworkEmoticonGroups>(ServiceUrl(kApiEmoticonSyncCategory), {{"type", "0"}});
    if (reply.code != 1) {
        log.Warn("fail to sync emoticon group list (type:0), error message: " + reply.message);
        return false;
    }
    groups = reply.items.groups;
    return true;
}

bool SyncEmoticonList(int groupId, std::vector<EmoticonRow>& emoticons) {
    Logger& log = Logger::GetInstance();
    log.Info("progress: start sync emoticon list (group:" + Text(groupId) + ")");
    const ApiResult<NetworkEmoticonPage> reply =
        HttpPostResult<NetworkEmoticonPage>(ServiceUrl(kApiEmoticonSyncImage), {{"parentId", Text(groupId)}});
    if (reply.code != 1) {
        log.Warn("fail to sync emoticon list (group:" + Text(groupId) + "), error message: " + reply.message);
        return false;
    }
    emoticons = reply.items.emoticons;
    return true;
}
