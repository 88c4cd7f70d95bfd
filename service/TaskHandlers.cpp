// The handlers of the HTTP task thread, one family per kind of reply: each performs its one call,
// stores the rows a successful edit returns before it posts, and posts one message whose record
// carries the result to the window that queued the task.
#include "data/DatabaseManager.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/WindowMessages.h"
#include "platform/win/Window.h"
#include "service/TaskManager.h"
#include "service/TaskReplies.h"

#include <charconv>
#include <vector>

namespace {

// One row of a handler's table, linking a task kind to the message posted when the call succeeds
// and the one posted when it fails.
struct ResultMessages {
    int kind;
    UINT ok;
    UINT ng;
};

// A result carried as a wParam of 1 or -1 instead of an _OK and _NG pair.
constexpr WPARAM kFailedMinusOne = static_cast<WPARAM>(-1);

// Linear scan that returns the success message of the first row whose kind matches. It returns 0
// when the kind is not in the table, and Post then sends nothing.
UINT OkOf(const ResultMessages* table, size_t count, int kind) {
    for (size_t i = 0; i < count; ++i) {
        if (table[i].kind == kind) {
            return table[i].ok;
        }
    }
    return 0;
}

// Works like OkOf but returns the failure message; 0 for an unknown kind likewise posts nothing.
UINT NgOf(const ResultMessages* table, size_t count, int kind) {
    for (size_t i = 0; i < count; ++i) {
        if (table[i].kind == kind) {
            return table[i].ng;
        }
    }
    return 0;
}

// Builds the reply that every family shares: the task kind, the service's result code and its
// message converted from UTF-8 to UTF-16. Callers add their own fields, and most of them do so
// only when the code is 1.
template <class Reply, class Items>
std::unique_ptr<Reply> MakeReply(const HttpTask& task, const ApiResult<Items>& result) {
    auto reply = std::make_unique<Reply>();
    reply->kind = task.kind;
    reply->code = result.code;
    reply->message = Utf8ToUtf16(result.message);
    return reply;
}

// A message of 0 posts nothing, and the reply is then destroyed when data goes out of scope here.
// The reply goes to the window recorded in the task, not to a fixed window.
void Post(const HttpTask& task, UINT message, WPARAM wParam, LPARAM lParam, std::unique_ptr<MessageData> data) {
    if (message != 0) {
        PostMessage(task.replyWindow, message, wParam, lParam, std::move(data));
    }
}

// The common shape of the edit families: rows stored on success, then the _OK or _NG message.
template <class Items, class Store, class Params>
void RunEdit(const HttpTask& task, const ResultMessages* table, size_t count, Store store, Params params) {
    // Blocks the task thread until the call returns, so the next queued task waits behind it.
    const ApiResult<Items> result = HttpPostResult<Items>(task.url, task.fields);
    auto reply = MakeReply<TaskReply>(task, result);
    // Only code 1 counts as success. Every other code posts the _NG message with wParam and lParam
    // both 0 and stores nothing.
    if (result.code == 1) {
        store(result.items);
        // params reads the same items that were just stored, so the ids it puts in wParam or
        // lParam match the stored rows.
        const auto [wParam, lParam] = params(result.items);
        Post(task, OkOf(table, count, task.kind), wParam, lParam, std::move(reply));
    } else {
        Post(task, NgOf(table, count, task.kind), 0, 0, std::move(reply));
    }
}

using Params = std::pair<WPARAM, LPARAM>;

} // namespace

// Parses comma-separated "id_count" pairs, cutting each pair at its last underscore so an id may
// itself hold underscores. Repeated ids are summed. For example, "a_b_3,c_2,c_5" gives {"a_b": 3,
// "c": 7}.
std::map<std::string, int64_t> ParseClickStats(const std::string& text) {
    std::map<std::string, int64_t> counts;
    std::vector<std::string> pairs;
    SplitString(text, ",", pairs);
    for (const std::string& pair : pairs) {
        const size_t cut = pair.rfind('_');
        int64_t count = 0;
        // A pair is skipped when it has no underscore, starts with one (empty id) or has a count
        // that does not parse or overflows int64_t.
        if (cut == std::string::npos || cut == 0 ||
            std::from_chars(pair.data() + cut + 1, pair.data() + pair.size(), count).ec != std::errc()) {
            continue;
        }
        counts[pair.substr(0, cut)] += count;
    }
    return counts;
}

// Inverse of ParseClickStats. The map orders ids, so {"b": 1, "a": 3} gives "a_3,b_1", and an
// empty map gives an empty string.
std::string JoinClickStats(const std::map<std::string, int64_t>& counts) {
    std::string text;
    for (const auto& [id, count] : counts) {
        if (!text.empty()) {
            text += ',';
        }
        text += id + "_" + std::to_string(count);
    }
    return text;
}

// Kinds 1, 2 and 3 add, change and remove a category. On success the returned categories are
// saved, and only an add (kind 1) puts the new category's id into wParam.
void TaskManager::RunCategoryTask(HttpTask& task) {
    static constexpr ResultMessages kTable[] = {
        {1, WM_ADDCATE_OK, WM_ADDCATE_NG}, {2, WM_MODCATE_OK, WM_MODCATE_NG}, {3, WM_DELCATE_OK, WM_DELCATE_NG}};
    RunEdit<CategorySync>(
        task, kTable, std::size(kTable),
        [](const CategorySync& items) { DatabaseManager::GetInstance().SaveCategories(items.categories); },
        [&](const CategorySync& items) {
            // The lambda captures task by reference; this is safe because RunEdit calls it before
            // returning.
            return Params{task.kind == 1 ? static_cast<WPARAM>(items.categoryId) : 0, 0};
        });
}

// Kinds 4, 5, 6 and 23 map to add, change, remove and move of an answer. Only an add (kind 4) puts
// an id in lParam: the first returned answer's id, or 0 when the service returned none.
void TaskManager::RunAnswerTask(HttpTask& task) {
    static constexpr ResultMessages kTable[] = {{4, WM_ADDFAQ_OK, WM_ADDFAQ_NG},
                                                {5, WM_MODFAQ_OK, WM_MODFAQ_NG},
                                                {6, WM_DELFAQ_OK, WM_DELFAQ_NG},
                                                {23, WM_MOVEFAQ_OK, WM_MOVEFAQ_NG}};
    RunEdit<AnswerPage>(
        task, kTable, std::size(kTable),
        [](const AnswerPage& items) { DatabaseManager::GetInstance().SaveFaqs(items.answers); },
        [&](const AnswerPage& items) {
            const LPARAM first = items.answers.empty() ? 0 : items.answers.front().id;
            return Params{0, task.kind == 4 ? first : 0};
        });
}

// Kinds 60 to 62. Success posts with wParam and lParam both 0, because the window gets nothing
// beyond the stored groups and the reply.
void TaskManager::RunEmoticonGroupTask(HttpTask& task) {
    static constexpr ResultMessages kTable[] = {{60, WM_ADD_EMOTICON_GROUP_OK, WM_ADD_EMOTICON_GROUP_NG},
                                                {61, WM_MOD_EMOTICON_CATEGORY_OK, WM_MOD_EMOTICON_CATEGORY_NG},
                                                {62, WM_DEL_EMOTICON_CATEGORY_OK, WM_DEL_EMOTICON_CATEGORY_NG}};
    RunEdit<EmoticonCategorySync>(
        task, kTable, std::size(kTable),
        [](const EmoticonCategorySync& items) {
            DatabaseManager::GetInstance().SaveEmoticonGroups(items.emoticonGroups);
        },
        [](const EmoticonCategorySync&) {
            return Params{0, 0};
        });
}

// Kinds 66, 67, 68 and 71 follow the same pattern as the group handler, with the returned
// emoticons saved.
void TaskManager::RunEmoticonTask(HttpTask& task) {
    static constexpr ResultMessages kTable[] = {{66, WM_ADD_EMOTICON_OK, WM_ADD_EMOTICON_NG},
                                                {67, WM_MOD_EMOTICON_OK, WM_MOD_EMOTICON_NG},
                                                {68, WM_DEL_EMOTICON_OK, WM_DEL_EMOTICON_NG},
                                                {71, WM_MOVE_EMOTICON_OK, WM_MOVE_EMOTICON_NG}};
    RunEdit<EmoticonPage>(
        task, kTable, std::size(kTable),
        [](const EmoticonPage& items) { DatabaseManager::GetInstance().SaveEmoticons(items.emoticons); },
        [](const EmoticonPage&) {
            return Params{0, 0};
        });
}

namespace {

// Both outcomes go out as WM_FAQ_UPLOAD_RESULT, with wParam 1 for success and 0 for failure. The
// three counts and the import text are copied only on success.
void PostImportResult(const HttpTask& task, const ApiResult<ImportResult>& result) {
    auto reply = MakeReply<ImportReply>(task, result);
    if (result.code == 1) {
        reply->successNum = result.items.successNum;
        reply->errorNum = result.items.errorNum;
        reply->duplicateNum = result.items.duplicateNum;
        reply->importResult = Utf8ToUtf16(result.items.importResult);
    }
    Post(task, WM_FAQ_UPLOAD_RESULT, result.code == 1 ? 1 : 0, 0, std::move(reply));
}

template <class Items, class Text>
void RunTextTask(const HttpTask& task, ApiResult<Items> result, UINT ok, UINT ng, Text text) {
    auto reply = MakeReply<TextReply>(task, result);
    if (result.code == 1) {
        reply->text = Utf8ToUtf16(text(result.items));
        Post(task, ok, 0, 0, std::move(reply));
    } else {
        Post(task, ng, 0, 0, std::move(reply));
    }
}

} // namespace

// Sends the fields as a file upload, unlike RunAnswerImportTask, yet posts the same reply.
void TaskManager::RunAnswerUploadTask(HttpTask& task) {
    PostImportResult(task, HttpPostFileResult<ImportResult>(task.url, task.fields));
}

// Handles both kind 21 and kind 89, as RunTask routes them.
void TaskManager::RunAnswerImportTask(HttpTask& task) {
    PostImportResult(task, HttpPostResult<ImportResult>(task.url, task.fields));
}

void TaskManager::RunRegisterStep1Task(HttpTask& task) {
    RunTextTask(task, HttpPostResult<SmsTicket>(task.url, task.fields), WM_REGISTER_STEP1_OK, WM_REGISTER_STEP1_NG,
                [](const SmsTicket& items) { return items.smsId; });
}

void TaskManager::RunRegisterStep2Task(HttpTask& task) {
    RunTextTask(task, HttpPostResult<RegisterSession>(task.url, task.fields), WM_REGISTER_STEP2_OK,
                WM_REGISTER_STEP2_NG, [](const RegisterSession& items) { return items.sessionId; });
}

void TaskManager::RunImageCheckTask(HttpTask& task) {
    RunTextTask(task, HttpPostResult<MissingImages>(task.url, task.fields), WM_IMPORT_IMAGE_CHECK_OK,
                WM_IMPORT_IMAGE_CHECK_NG, [](const MissingImages& items) { return items.missingImages; });
}

void TaskManager::RunFaqImageUploadTask(HttpTask& task) {
    RunTextTask(task, HttpPostFileResult<UploadedFileName>(task.url, task.fields), WM_FAQ_UPLOAD_IMG_OK,
                WM_FAQ_UPLOAD_IMG_NG, [](const UploadedFileName& items) { return items.fileName; });
}

// A single message, WM_TEMPLATE_CATEGORY, carries both outcomes in wParam (1 or 0). Groups and the
// used value are copied only on success.
void TaskManager::RunTemplateGroupTask(HttpTask& task) {
    const ApiResult<TemplateGroups> result = HttpPostResult<TemplateGroups>(task.url, task.fields);
    auto reply = MakeReply<TemplateGroupsReply>(task, result);
    if (result.code == 1) {
        reply->groups = result.items.groups;
        reply->used = result.items.used;
    }
    Post(task, WM_TEMPLATE_CATEGORY, result.code == 1 ? 1 : 0, 0, std::move(reply));
}

void TaskManager::RunTemplateFileTask(HttpTask& task) {
    const ApiResult<TemplateFiles> result = HttpPostResult<TemplateFiles>(task.url, task.fields);
    auto reply = MakeReply<TemplateFilesReply>(task, result);
    if (result.code != 1) {
        Post(task, WM_TEMPLATE_FILE, 0, 0, std::move(reply));
        return;
    }
    // Whether the template cache holds the group is for the window to see when it takes this in.
    reply->groupId = result.items.id;
    reply->files = result.items.files;
    // On success lParam repeats the group id that is also stored in the reply.
    Post(task, WM_TEMPLATE_FILE, 1, result.items.id, std::move(reply));
}

// Copies the answers in order, converting each question to UTF-16 and taking each answer from
// GetAnswerWithImageTags. On failure the reply has no answers.
void TaskManager::RunTemplateAnswerTask(HttpTask& task) {
    const ApiResult<TemplateAnswers> result = HttpPostResult<TemplateAnswers>(task.url, task.fields);
    auto reply = MakeReply<TemplateAnswersReply>(task, result);
    if (result.code != 1) {
        Post(task, WM_TEMPLATE_ANSWER, 0, 0, std::move(reply));
        return;
    }
    reply->fileId = result.items.id;
    for (const FaqItem& item : result.items.answers) {
        TemplateFaq answer;
        answer.question = Utf8ToUtf16(item.question);
        answer.answer = item.GetAnswerWithImageTags();
        reply->answers.push_back(std::move(answer));
    }
    Post(task, WM_TEMPLATE_ANSWER, 1, 0, std::move(reply));
}

void TaskManager::RunAiStatusTask(HttpTask& task) {
    const ApiResult<AiStatus> result = HttpPostResult<AiStatus>(task.url, task.fields);
    auto reply = MakeReply<AiStatusReply>(task, result);
    // Kind 91 posts WM_AI_STATUS; any other kind (RunTask sends only 95 here) posts
    // WM_AI_STATUS_REFRESH.
    const UINT message = task.kind == 91 ? WM_AI_STATUS : WM_AI_STATUS_REFRESH;
    if (result.code != 1) {
        // This family reports failure as wParam kFailedMinusOne rather than 0.
        Post(task, message, kFailedMinusOne, 0, std::move(reply));
        return;
    }
    reply->tip = Utf8ToUtf16(result.items.tip);
    reply->prompts = result.items.prompts;
    Post(task, message, 1, 0, std::move(reply));
}

void TaskManager::RunAiSearchTask(HttpTask& task) {
    const ApiResult<AiSearchResult> result = HttpPostResult<AiSearchResult>(task.url, task.fields);
    auto reply = MakeReply<AiSearchReply>(task, result);
    if (result.code != 1) {
        // lParam carries the task's searchSerial on both outcomes, and wParam is 1 or
        // kFailedMinusOne.
        Post(task, WM_AI_SEARCH_RESULT, kFailedMinusOne, task.searchSerial, std::move(reply));
        return;
    }
    reply->ids = result.items.ids;
    Post(task, WM_AI_SEARCH_RESULT, 1, task.searchSerial, std::move(reply));
}

// Posts the add-phrase _OK or _NG pair; the new phrase id is set only on the _OK path.
void TaskManager::RunPhraseAddTask(HttpTask& task) {
    const ApiResult<NewPhraseId> result = HttpPostResult<NewPhraseId>(task.url, task.fields);
    auto reply = MakeReply<PhraseAddReply>(task, result);
    if (result.code == 1) {
        reply->phraseId = result.items.phraseId;
        Post(task, WM_ADD_PHRASE_OK, 0, 0, std::move(reply));
    } else {
        Post(task, WM_ADD_PHRASE_NG, 0, 0, std::move(reply));
    }
}

void TaskManager::RunAiFileTask(HttpTask& task) {
    // Sends the fields as a file upload; the object key is filled in only when the code is 1.
    const ApiResult<UploadedObjectKey> result = HttpPostFileResult<UploadedObjectKey>(task.url, task.fields);
    auto reply = MakeReply<AiFileReply>(task, result);
    if (result.code == 1) {
        reply->objectKey = result.items.objectKey;
    }
    Post(task, WM_AI_FILE_UPLOADED, result.code == 1 ? 1 : 0, 0, std::move(reply));
}

// No task reply is built here. The one string is the object name on success or the service's
// message on failure, and wParam tells the two apart.
void TaskManager::RunImageMd5Task(HttpTask& task) {
    const ApiResult<ImageMd5Check> result = HttpPostResult<ImageMd5Check>(task.url, task.fields);
    const bool ok = result.code == 1;
    Post(task, WM_IMAGE_MD5_CHECKED, ok ? 1 : 0, 0,
         MakeMessageData(Utf8ToUtf16(ok ? result.items.objectName : result.message)));
}

// Works like RunImageMd5Task with its own message.
void TaskManager::RunImageContentTask(HttpTask& task) {
    const ApiResult<ImageObjectName> result = HttpPostResult<ImageObjectName>(task.url, task.fields);
    const bool ok = result.code == 1;
    Post(task, WM_IMAGE_CONTENT_CHECKED, ok ? 1 : 0, 0,
         MakeMessageData(Utf8ToUtf16(ok ? result.items.objectName : result.message)));
}

// Does not go through the HTTP service. It needs both the "image" and the "ossPath" fields, and a
// missing field or a failed upload posts 0 with no data.
void TaskManager::RunOssUploadTask(HttpTask& task) {
    const auto image = task.fields.find("image");
    const auto ossPath = task.fields.find("ossPath");
    if (image == task.fields.end() || ossPath == task.fields.end()) {
        Post(task, WM_IMAGE_OSS_UPLOADED, 0, 0, nullptr);
        return;
    }
    if (UploadImageToOss(Utf8ToUtf16(image->second), Utf8ToUtf16(ossPath->second))) {
        // On success the data carries the OSS path as the original UTF-8 string, not as the UTF-16
        // copy passed to the upload.
        Post(task, WM_IMAGE_OSS_UPLOADED, 1, 0, MakeMessageData(std::string(ossPath->second)));
    } else {
        Post(task, WM_IMAGE_OSS_UPLOADED, 0, 0, nullptr);
    }
}

// RunTask calls this only when the task has both the stream flag and a streamRequest.
void TaskManager::RunStreamTask(HttpTask& task) {
    Logger::GetInstance().Info("CURL : ai online stream");
    HttpPostStream(task.url, task.fields, *task.streamRequest, task.searchSerial);
    // Posts wParam 2 with the serial once HttpPostStream has returned, whatever the outcome.
    Post(task, WM_AI_SEARCH_STREAM, 2, task.searchSerial, nullptr);
}

// True only for a failure where the request never went out or the status is one RefusesSession
// rejects. Any other failure may have been counted by the service, so it is not resent.
bool ClickStatsNotCounted(const ResultData& result) {
    return !result.success && (result.requestUnsent || RefusesSession(result.httpStatus));
}

// Sends each address's counts once, in map order, and returns what was left uncounted. For
// example, with addresses A, B and C where B's status refuses the session, A is counted, B is
// kept, and C is kept without being sent.
ClickStatsByUrl ReportClickStatsNow(const ClickStatsByUrl& reports, std::chrono::steady_clock::time_point deadline) {
    ClickStatsByUrl left;
    bool refused = false;
    for (const auto& [url, counts] : reports) {
        if (counts.empty()) {
            continue;
        }
        // Once the deadline passes or a session is refused, the remaining addresses are kept
        // without any request.
        if (refused || std::chrono::steady_clock::now() >= deadline) {
            left[url] = counts;
            continue;
        }
        // HttpPostUntil bounds this call by the same deadline as the loop.
        const ResultData result = HttpPostUntil(url, {{"ids", JoinClickStats(counts)}}, deadline);
        if (ClickStatsNotCounted(result)) {
            left[url] = counts;
        }
        // The session is gone: the service would refuse the others too.
        refused = RefusesSession(result.httpStatus);
    }
    return left;
}

void TaskManager::RunClickStatTask(HttpTask& task) {
    // Counts the service did not count go out again with the next report to the same address (or
    // with the end of the session, or to the keeper it left when it took them before this report
    // ended); a report that may have arrived is not sent twice.
    FieldMap fields = task.fields;
    // The token is taken under the lock because TakePendingClickStats may call request_stop on the
    // source at the same moment.
    std::stop_token stop;
    {
        std::lock_guard lock(m_taskLock);
        stop = m_clickStatStop.get_token();
        // Counts kept from an earlier uncounted report to this address join this one, so both go
        // out in a single request.
        const auto kept = m_keptClickStats.find(task.url);
        if (kept != m_keptClickStats.end()) {
            std::map<std::string, int64_t> counts = ParseClickStats(fields["ids"]);
            for (const auto& [id, count] : kept->second) {
                counts[id] += count;
            }
            fields["ids"] = JoinClickStats(counts);
            // Erased because those counts now travel in this report; if it fails they are stored
            // again below.
            m_keptClickStats.erase(kept);
        }
    }
    ResultData result;
    {
        // The end of a session stops the report when it cannot wait for it any longer.
        TransferStopScope transferStop(stop);
        result = HttpPost(task.url, fields);
    }
    // A report that succeeded, or that failed in a way that may still have been counted, ends here
    // with nothing kept.
    if (!ClickStatsNotCounted(result)) {
        return;
    }
    ClickStatsKeeper keeper;
    {
        std::lock_guard lock(m_taskLock);
        // The keeper is null until TakePendingClickStats installs it at the end of a session.
        // Until then, uncounted counts go back into the store for the next report.
        if (!m_lateClickStatsKeeper) {
            std::map<std::string, int64_t>& kept = m_keptClickStats[task.url];
            for (const auto& [id, count] : ParseClickStats(fields["ids"])) {
                kept[id] += count;
            }
            Logger::GetInstance().Warn("click statistics kept for the next report: " + RedactUrlForLog(task.url));
            return;
        }
        // The keeper is copied so it can be called after the lock is released.
        keeper = m_lateClickStatsKeeper;
    }
    // The keeper writes a file: not under the lock.
    Logger::GetInstance().Warn("click statistics of a report that outlived the end of the session kept: " +
                               RedactUrlForLog(task.url));
    keeper({{task.url, ParseClickStats(fields["ids"])}});
}

// Handles the kinds whose replies carry only the result code. Pair posts _OK or _NG; Flag posts
// one message with wParam 1 or 0; MinusOne does the same with kFailedMinusOne in place of 0.
// PeriodSyncOrNg posts only on failure and otherwise tells the sort window to sync.
// PairThenPeriodSync posts the pair and also syncs on success.
void TaskManager::RunDefaultTask(HttpTask& task) {
    enum class Shape { Pair, Flag, MinusOne, PeriodSyncOrNg, PairThenPeriodSync };
    struct Entry {
        int kind;
        Shape shape;
        UINT ok;
        UINT ng;
    };
    static constexpr Entry kTable[] = {
        {9, Shape::Pair, WM_QUICKANSWER_OK, WM_QUICKANSWER_NG},
        {10, Shape::Flag, WM_FAQ_HOTKEY_CHANGED, 0},
        {14, Shape::PeriodSyncOrNg, 0, WM_SORTCATE_NG},
        // An emoticon group order refused is reported as a category order is.
        {63, Shape::PeriodSyncOrNg, 0, WM_SORTCATE_NG},
        {29, Shape::PeriodSyncOrNg, 0, WM_DEL_CLOUD_FILE_NG},
        {15, Shape::Flag, WM_SORTFAQ, 0},
        {18, Shape::Pair, WM_CLONEFAQ_OK, WM_CLONEFAQ_NG},
        {24, Shape::PairThenPeriodSync, WM_MOVECATE_OK, WM_MOVECATE_NG},
        {25, Shape::PairThenPeriodSync, WM_CLONECATE_OK, WM_CLONECATE_NG},
        {30, Shape::Pair, WM_SORT_PHRASE_OK, WM_SORT_PHRASE_NG},
        {33, Shape::Pair, WM_DEL_PHRASE_OK, WM_DEL_PHRASE_NG},
        {42, Shape::Pair, WM_REGISTER_FINISH_OK, WM_REGISTER_FINISH_NG},
        {64, Shape::Pair, WM_CLONE_EMOTICON_CATEGORY_OK, WM_CLONE_EMOTICON_CATEGORY_NG},
        {65, Shape::Pair, WM_MOVE_EMOTICON_CATEGORY_OK, WM_MOVE_EMOTICON_CATEGORY_NG},
        {70, Shape::Pair, WM_CLONE_EMOTICON_OK, WM_CLONE_EMOTICON_NG},
        {92, Shape::MinusOne, WM_AI_OPEN_RESULT, 0},
        {102, Shape::Flag, WM_AI_IMPORT_RESULT, 0},
    };
    // The request is sent before the kind is looked up, so a kind missing from the table still
    // reaches the service but posts nothing.
    const ApiResult<Dummy> result = HttpPostResult<Dummy>(task.url, task.fields);
    const bool ok = result.code == 1;
    const Entry* entry = nullptr;
    // The loop does not stop at a match, so with duplicate kinds the last entry would win. Each
    // kind appears in the table only once.
    for (const Entry& candidate : kTable) {
        if (candidate.kind == task.kind) {
            entry = &candidate;
        }
    }
    if (!entry) {
        return;
    }
    GlobalData& data = GlobalData::GetInstance();
    switch (entry->shape) {
    case Shape::PeriodSyncOrNg:
        // A refused order or removal would otherwise vanish: the agent sees the old order, or the
        // document still there, with no word why.
        if (ok) {
            // On success the window that queued the task gets no message; only the sort window
            // hears of it.
            data.PostToFaqSortWnd(WM_PERIOD_SYNC, 0);
        } else {
            Post(task, entry->ng, 0, 0, MakeReply<TaskReply>(task, result));
        }
        return;
    case Shape::Pair:
        Post(task, ok ? entry->ok : entry->ng, 0, 0, MakeReply<TaskReply>(task, result));
        return;
    case Shape::PairThenPeriodSync:
        Post(task, ok ? entry->ok : entry->ng, 0, 0, MakeReply<TaskReply>(task, result));
        if (ok) {
            data.PostToFaqSortWnd(WM_PERIOD_SYNC, 0);
        }
        return;
    case Shape::Flag:
        Post(task, entry->ok, ok ? 1 : 0, 0, MakeReply<TaskReply>(task, result));
        return;
    case Shape::MinusOne:
        // Unlike Flag, this shape reports failure as kFailedMinusOne instead of 0.
        Post(task, entry->ok, ok ? 1 : kFailedMinusOne, 0, MakeReply<TaskReply>(task, result));
        return;
    }
}
