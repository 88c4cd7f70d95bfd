/*
 * Runs the knowledge-base sync on a worker thread: the three reply scopes, quick replies, hotkeys,
 * send counts, phrases, cloud documents and emoticons, most of them fetched page by page and
 * written to a sync store. FaqSyncRequest captures what the run needs from the application on the
 * calling thread. FaqSyncWorker owns the thread and stops and joins it. SyncRun performs the steps
 * in a fixed order, posts WM_SYNC_PROGRESS to the request's window, and ends with exactly one
 * WM_THREADFINISH or WM_THREADFINISH_NG carrying a FaqSyncOutcome, which ApplyFaqSyncOutcome
 * copies into the shared application data. A manual run writes into a staged store that is
 * committed only once every step has succeeded.
 */
#include "service/FaqSyncWorker.h"

#include "foundation/DateTime.h"
#include "foundation/Endpoints.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/SystemUtils.h"
#include "foundation/TextUtils.h"
#include "foundation/WindowMessages.h"
#include "platform/win/Window.h"
#include "service/HttpTransport.h"
#include "service/TypedCalls.h"

#include <algorithm>
#include <array>
#include <sstream>

namespace {

// The page size of the send-count requests. It is sent as pageSize and also used to turn totalNum
// into the number of further pages; the reply and emoticon pages use kSyncPageSize instead.
constexpr int kClickPageSize = 500;

// Indexed by scope - 1 (scope 1 public, 2 private, 3 group), like the date arrays of the request
// and the change marks of the outcome.
constexpr std::array<std::u16string_view, 3> kKnowledgeNames = {u"公共知识库", u"个人知识库", u"部门知识库"};
constexpr std::array<std::u16string_view, 3> kEmoticonNames = {u"公共表情", u"个人表情", u"部门表情"};
constexpr std::array<std::string_view, 3> kScopeLogNames = {"pulic", "private", "group"};

std::u16string Number(int value) {
    return AsciiToUtf16(std::to_string(value));
}

// One run: its request, its store and what it learned.
class SyncRun {
public:
    // Holds the request by reference, so the request must outlive the run, as the worker's own
    // request does. Both flags are copied into the outcome up front, so even a failed run tells
    // the receiver which kind of run it was.
    SyncRun(const FaqSyncRequest& request, std::stop_token stop)
        : m_request(request), m_stop(std::move(stop)), m_manual(request.manualSync) {
        m_outcome.firstSync = request.firstSync;
        m_outcome.manualSync = request.manualSync;
    }

    void Execute();

private:
    // A manual run writes into m_staged, so the old rows stay until Commit. Every other run writes
    // through m_direct as each page arrives.
    SyncStore& Store() { return m_manual ? static_cast<SyncStore&>(m_staged) : m_direct; }
    // A manual run sends an empty change date whatever was stored, so its requests do not depend
    // on the marks left by earlier runs.
    std::u16string Date(const std::u16string& stored) const { return m_manual ? std::u16string() : stored; }
    bool Stopped() const { return m_stop.stop_requested(); }

    // Posted rather than sent, so the worker never waits on the window; the progress travels as
    // message data. Callers pass -1 and a null label for the parts they leave as they were; for
    // example, Done keeps the label and only sets the value to 1 of the range 1 that Step set.
    void Show(std::optional<std::u16string> label, int maximum = -1, int value = -1) {
        PostMessage(m_request.window, WM_SYNC_PROGRESS, 0, 0,
                    MakeMessageData(SyncProgress{std::move(label), maximum, value}));
    }
    void Step(std::u16string_view label) { Show(std::u16string(label), 1, 0); }
    void Done() { Show(std::nullopt, -1, 1); }

    void Finish();
    void Fail(const std::string& step);

    bool SyncScope(int scope);
    bool SyncKnowledge(int scope, const std::u16string& date);
    bool SyncEmoticons();
    bool SyncEmoticonScope(int scope, const std::u16string& date);
    bool SyncQuickReplies();
    bool SyncFaqHotkeys();
    bool SyncClickNums();

    const FaqSyncRequest& m_request;
    std::stop_token m_stop;
    bool m_manual;
    DirectSyncStore m_direct;
    StagedSyncStore m_staged;
    FaqSyncOutcome m_outcome;
    std::vector<Phrase> m_phrases;
    std::vector<ReplyHotkeyEntry> m_hotkeys;
};

// Moves m_outcome into the message, so Fail must be the last thing a run does; every caller in
// Execute returns right after it.
void SyncRun::Fail(const std::string& step) {
    Logger::GetInstance().Info("(Sync Wnd) POST MSG : WM_THREADFINISH_NG (" + step + ")(TO Self)");
    m_outcome.succeeded = false;
    m_outcome.failedStep = step;
    if (m_manual) {
        // Nothing of the run was written, so nothing of it is to be taken in either.
        m_outcome.marks = SyncMarks();
        m_outcome.phrases.reset();
        m_outcome.hotkeys.reset();
    }
    PostMessage(m_request.window, WM_THREADFINISH_NG, 0, 0, MakeMessageData(std::move(m_outcome)));
}

// Like Fail, this moves m_outcome away, so it is called once, as the last step of Execute.
void SyncRun::Finish() {
    Show(u"同步完成，正在刷新画面......", 1, 1);
    Logger::GetInstance().Info("(Sync Wnd) POST MSG : WM_THREADFINISH (sync OK)(TO Self)");
    m_outcome.succeeded = true;
    PostMessage(m_request.window, WM_THREADFINISH, 0, 0, MakeMessageData(std::move(m_outcome)));
}

void SyncRun::Execute() {
    // First and manual runs also refresh quick replies and send counts. Only a first sync fetches
    // hotkeys and the network emoticons.
    const bool firstOrManual = m_request.firstSync || m_manual;
    if (m_manual) {
        Step(u"正在准备手动同步......");
        // A manual run first checks that the service answers. A code other than 1 ends the run
        // before anything is staged.
        if (HttpGetResult<Dummy>(Utf16ToUtf8(ServiceUrl(kApiPing))).code != 1) {
            Fail("manual sync fail, server offline");
            return;
        }
    }
    struct ScopeStep {
        std::u16string_view label;
        const char* failure;
    };
    constexpr ScopeStep kScopes[] = {{u"正在同步公共知识库......", "public knowledge"},
                                     {u"正在同步个人知识库......", "private knowledge"},
                                     {u"正在同步部门知识库......", "group knowledge"}};
    // Scopes run in the order 1 to 3. A stop seen between two scopes is reported as a failure of
    // the scope about to start, and in a direct run what earlier scopes wrote stays written.
    for (int scope = 1; scope <= 3; ++scope) {
        const ScopeStep& step = kScopes[scope - 1];
        Step(step.label);
        if (Stopped() || !SyncScope(scope)) {
            Fail(step.failure);
            return;
        }
    }
    if (firstOrManual) {
        Step(u"正在同步快捷回复......");
        if (Stopped() || !SyncQuickReplies()) {
            Fail("quick faq");
            return;
        }
        Done();
    }
    if (m_request.firstSync) {
        Step(u"正在同步话术发送快捷键......");
        if (Stopped() || !SyncFaqHotkeys()) {
            Fail("faq hotkey");
            return;
        }
        m_outcome.hotkeys = m_hotkeys;
        Done();
    }
    if (firstOrManual) {
        Step(u"正在同步发送统计......");
        if (Stopped() || !SyncClickNums()) {
            Fail("faq send stat");
            return;
        }
    }
    Step(u"正在同步短语......");
    if (Stopped() || !SyncPhraseList(Store(), m_phrases)) {
        Fail("phrase");
        return;
    }
    if (!m_manual) {
        // Written already: the list in memory follows the database even if a later step fails.
        m_outcome.phrases = m_phrases;
    }
    Done();
    if (m_request.cloudEnabled) {
        Step(u"正在同步云文档......");
        // SyncCloudList reports a failure as a negative number.
        if (Stopped() || SyncCloudList(Date(m_request.dates.cloud), true, Store()) < 0) {
            Fail("cloud");
            return;
        }
        Done();
    }
    Step(u"正在同步表情......");
    if (Stopped() || !SyncEmoticons()) {
        Fail("emoticon");
        return;
    }
    Done();
    if (m_request.firstSync) {
        Show(u"正在同步表情图......", 2, 0);
        // The network emoticon groups are not written to the store. They, and the emoticons of the
        // first group, travel in the outcome and are merged by ApplyFaqSyncOutcome.
        std::vector<CateRow> groups;
        if (Stopped() || !SyncEmoticonGroupList(groups)) {
            Fail("network emoticon category");
            return;
        }
        Show(std::nullopt, -1, 1);
        // With no groups, networkGroups is still set, to an empty list, while networkEmoticons
        // stays unset.
        if (!groups.empty()) {
            std::vector<EmoticonRow> emoticons;
            const int32_t first = groups.front().id;
            if (Stopped() || !SyncEmoticonList(first, emoticons)) {
                Fail("netword emoticon");
                return;
            }
            m_outcome.networkGroupId = first;
            m_outcome.networkEmoticons = std::move(emoticons);
        }
        m_outcome.networkGroups = std::move(groups);
        Show(std::nullopt, -1, 2);
    }
    if (m_manual) {
        // Everything arrived: the old rows give way to the new ones in one step, or stay.
        Show(u"正在清空本地知识库......", 1, 0);
        // A stop requested this late still prevents the commit, so a stopped manual run changes
        // nothing in the database.
        if (Stopped() || !m_staged.Commit()) {
            Fail("manual sync commit");
            return;
        }
        Done();
    }
    // Set here for every run that succeeds. For a manual run this is the first time, because its
    // phrases only became the stored ones with the commit.
    m_outcome.phrases = std::move(m_phrases);
    Finish();
}

bool SyncRun::SyncScope(int scope) {
    const SYSTEMTIME start = GetLocalTime();
    // Each scope sends its own stored change date; for example, scope 2 sends dates.knowledge[1],
    // or an empty date in a manual run.
    const bool ok = SyncKnowledge(scope, Date(m_request.dates.knowledge[static_cast<size_t>(scope - 1)]));
    Logger::GetInstance().Info(
        ElapsedText(std::string(kScopeLogNames[static_cast<size_t>(scope - 1)]) + " knowledge update elapsed ", start));
    return ok;
}

bool SyncRun::SyncKnowledge(int scope, const std::u16string& date) {
    Logger& log = Logger::GetInstance();
    const std::string type = std::to_string(scope);
    const std::string narrowDate = Utf16ToUtf8(date);
    // Scope 3 has category and answer endpoints of its own. Scopes 1 and 2 share one endpoint and
    // are told apart by the type field.
    const ApiResult<CategorySync> categories =
        HttpPostResult<CategorySync>(ServiceUrl(scope == 3 ? kApiCategorySyncGroup : kApiCategorySync),
                                     {{"type", type}, {"lastChangeDate", narrowDate}});
    if (categories.code != 1) {
        log.Warn("knowledge (type " + type + ") update category fail");
        return false;
    }
    const std::u16string answerUrl = ServiceUrl(scope == 3 ? kApiAnswerSyncGroup : kApiAnswerSync);
    // The first answer page is requested with offset 0 and startId 0. Each later page sends the id
    // of the last answer received as startId, with the offset growing by kSyncPageSize.
    const ApiResult<AnswerPage> first = HttpPostResult<AnswerPage>(
        answerUrl, {{"type", type}, {"offset", "0"}, {"lastChangeDate", narrowDate}, {"startId", "0"}});
    if (first.code != 1) {
        log.Warn("knowledge (type " + type + ") update answer fail");
        return false;
    }
    const size_t index = static_cast<size_t>(scope - 1);
    // A reply without a change date leaves this scope's mark as it already was in the outcome.
    if (!categories.items.lastChangeDate.empty()) {
        m_outcome.marks.faqLastChange[index] = Utf8ToUtf16(categories.items.lastChangeDate);
    }
    // Only the first category reply of the run comes before every row the run reads; a later
    // stamp would skip what changed on the service in between.
    if ((m_request.firstSync || m_manual) && scope == 1 && !categories.items.syncStartDate.empty()) {
        m_outcome.marks.syncStartDate = Utf8ToUtf16(categories.items.syncStartDate);
    }
    // Categories and the first answer page are saved only after both requests have succeeded, so a
    // failure in either request writes nothing for this scope.
    Store().SaveCategories(categories.items.categories);
    const int categoryCount = static_cast<int>(categories.items.categories.size());
    const int total = first.items.totalNum;
    Store().SaveFaqs(first.items.answers);
    int fetched = static_cast<int>(first.items.answers.size());
    int startId = first.items.answers.empty() ? 0 : first.items.answers.back().id;
    // The number of requests after the first one, each sent at offset kSyncPageSize * i for i from
    // 1 upward.
    const int pages = ExtraPages(total, kSyncPageSize);
    const std::u16string name = u"正在同步" + std::u16string(kKnowledgeNames[index]);
    if (total == 0) {
        Show(name + u"......", 1, 1);
        return true;
    }
    // Evaluated anew on each call, so the label always shows the current fetched count; the
    // category count appears on both sides of the slash.
    auto label = [&] {
        return name + u"，分类 " + Number(categoryCount) + u" / " + Number(categoryCount) + u"，话术 " + Number(total) +
               u" / " + Number(fetched) + u"......";
    };
    Show(label(), total, fetched);
    for (int i = 1; i <= pages; ++i) {
        if (Stopped()) {
            return false;
        }
        const ApiResult<AnswerPage> page =
            HttpPostResult<AnswerPage>(answerUrl, {{"type", type},
                                                   {"offset", std::to_string(kSyncPageSize * i)},
                                                   {"lastChangeDate", narrowDate},
                                                   {"startId", std::to_string(startId)}});
        if (page.code != 1) {
            log.Warn("knowledge (type " + type + ") update answer fail");
            return false;
        }
        Store().SaveFaqs(page.items.answers);
        // An empty page ends the paging before pages runs out, for when the service holds fewer
        // answers than totalNum announced.
        if (page.items.answers.empty()) {
            break;
        }
        startId = page.items.answers.back().id;
        // Capped at total so the bar never passes its maximum. For example, with total 250 and
        // fetched 240, a page of 20 answers shows 250 rather than 260.
        fetched = std::min(total, fetched + static_cast<int>(page.items.answers.size()));
        Show(label(), -1, fetched);
    }
    // Fills the bar to total even when the paging ended early.
    Show(label(), -1, total);
    return true;
}

bool SyncRun::SyncEmoticons() {
    const SYSTEMTIME start = GetLocalTime();
    bool ok = true;
    for (int scope = 1; scope <= 3 && ok; ++scope) {
        const size_t index = static_cast<size_t>(scope - 1);
        // Stops at the first scope that fails. Each elapsed time is measured from the start of the
        // whole emoticon sync, so the logged times grow from one scope to the next.
        ok = !Stopped() && SyncEmoticonScope(scope, Date(m_request.dates.emoticon[index]));
        Logger::GetInstance().Info(
            ElapsedText(std::string(kScopeLogNames[index]) + " emoticon update elapsed ", start));
    }
    return ok;
}

bool SyncRun::SyncEmoticonScope(int scope, const std::u16string& date) {
    Logger& log = Logger::GetInstance();
    const std::string type = std::to_string(scope);
    const std::string narrowDate = Utf16ToUtf8(date);
    const ApiResult<EmoticonCategorySync> groups = HttpPostResult<EmoticonCategorySync>(
        ServiceUrl(kApiEmoticonSyncCategory), {{"type", type}, {"lastChangeDate", narrowDate}});
    if (groups.code != 1) {
        log.Warn("emoticon group (type " + type + ") sync category fail, error msg : " + groups.message);
        return false;
    }
    const std::u16string url = ServiceUrl(kApiEmoticonSyncImage);
    const ApiResult<EmoticonPage> first =
        HttpPostResult<EmoticonPage>(url, {{"type", type}, {"offset", "0"}, {"lastChangeDate", narrowDate}});
    if (first.code != 1) {
        log.Warn("emoticon (type " + type + ") update fail, error msg : " + first.message);
        return false;
    }
    Store().SaveEmoticonGroups(groups.items.emoticonGroups);
    const int groupCount = static_cast<int>(groups.items.emoticonGroups.size());
    const int total = first.items.totalNum;
    Store().SaveEmoticons(first.items.emoticons);
    int fetched = static_cast<int>(first.items.emoticons.size());
    const std::u16string name = u"正在同步" + std::u16string(kEmoticonNames[static_cast<size_t>(scope - 1)]);
    if (total == 0) {
        Show(name + u"......", 1, 1);
        return true;
    }
    auto label = [&] {
        return name + u"，分类 " + Number(groupCount) + u" / " + Number(groupCount) + u"，表情 " + Number(total) +
               u" / " + Number(fetched) + u"......";
    };
    Show(label(), total, fetched);
    // Emoticon pages are requested by offset alone, without the startId that the answer pages
    // send.
    const int pages = ExtraPages(total, kSyncPageSize);
    for (int i = 1; i <= pages; ++i) {
        if (Stopped()) {
            return false;
        }
        const ApiResult<EmoticonPage> page = HttpPostResult<EmoticonPage>(
            url, {{"type", type}, {"offset", std::to_string(kSyncPageSize * i)}, {"lastChangeDate", narrowDate}});
        if (page.code != 1) {
            log.Warn("emoticon (type " + type + ") update fail, error msg : " + page.message);
            return false;
        }
        Store().SaveEmoticons(page.items.emoticons);
        fetched = std::min(total, fetched + static_cast<int>(page.items.emoticons.size()));
        Show(label(), -1, fetched);
    }
    Show(label(), -1, total);
    return true;
}

bool SyncRun::SyncQuickReplies() {
    const SYSTEMTIME start = GetLocalTime();
    const ApiResult<AnswerIds> reply =
        HttpPostResult<AnswerIds>(ServiceUrl(kApiQuickAnswerSync) + u"?random=" + GetTickText(), FieldMap());
    if (reply.code != 1) {
        Logger::GetInstance().Info("快捷回复更新出错，错误信息为：" + reply.message);
        return false;
    }
    Store().SetQuickAnswers(reply.items.answerIds);
    Logger::GetInstance().Info(ElapsedText("quick faq update elapsed ", start));
    return true;
}

bool SyncRun::SyncFaqHotkeys() {
    const SYSTEMTIME start = GetLocalTime();
    Show(u"正在同步快捷键......", 1, 0);
    const ApiResult<FaqHotkeyList> reply =
        HttpPostResult<FaqHotkeyList>(ServiceUrl(kApiAnswerHotkeySync) + u"?random=" + GetTickText(), FieldMap());
    if (reply.code != 1) {
        Logger::GetInstance().Info(reply.message);
        return false;
    }
    // The hotkeys are kept only in m_hotkeys and are not written to a store. Execute copies them
    // into the outcome, and the UI thread loads them into the hotkey manager.
    m_hotkeys.clear();
    for (const FaqHotkey& row : reply.items.hotkeys) {
        m_hotkeys.push_back(ReplyHotkeyEntry{row.id, row.faqId, Utf8ToUtf16(row.hotkey)});
    }
    Show(std::nullopt, -1, 1);
    Logger::GetInstance().Info(ElapsedText("faq hotkey update elapsed ", start));
    return true;
}

bool SyncRun::SyncClickNums() {
    Logger& log = Logger::GetInstance();
    const SYSTEMTIME start = GetLocalTime();
    Show(u"正在同步发送统计......");
    const std::u16string url = ServiceUrl(kApiClickNumSync);
    const std::string pageSize = std::to_string(kClickPageSize);
    const ApiResult<ClickNumPage> first = HttpPostResult<ClickNumPage>(url, {{"offset", "0"}, {"pageSize", pageSize}});
    if (first.code != 1) {
        log.Info("发送统计更新出错，错误信息为：" + first.message);
        return false;
    }
    // Counts are reset only after the first page has arrived, so a failed first request leaves the
    // old counts in place; the later pages are applied on top.
    Store().ResetSendCounts();
    Store().UpdateSendCounts(first.items.clickNums);
    const int total = first.items.totalNum;
    int fetched = static_cast<int>(first.items.clickNums.size());
    const int pages = ExtraPages(total, kClickPageSize);
    auto label = [&] { return u"正在同步发送统计，" + Number(total) + u" / " + Number(fetched) + u"......"; };
    // A send-count list that fits in one page shows no progress bar.
    if (pages > 0) {
        Show(label(), total, fetched);
    }
    for (int i = 1; i <= pages; ++i) {
        if (Stopped()) {
            return false;
        }
        const ApiResult<ClickNumPage> page =
            HttpPostResult<ClickNumPage>(url, {{"offset", std::to_string(kClickPageSize * i)}, {"pageSize", pageSize}});
        if (page.code != 1) {
            log.Info("发送统计更新出错，错误信息为：" + page.message);
            return false;
        }
        Store().UpdateSendCounts(page.items.clickNums);
        fetched = std::min(total, fetched + static_cast<int>(page.items.clickNums.size()));
        Show(label(), -1, fetched);
    }
    log.Info(ElapsedText("send stat update elapsed ", start));
    return true;
}

} // namespace

FaqSyncRequest FaqSyncRequest::FromApplication(HWND window) {
    GlobalData& data = GlobalData::GetInstance();
    FaqSyncRequest request;
    request.window = window;
    // Both flags are read from atomics once, on the calling thread, so the run keeps the kind it
    // started as even if the flags change later.
    request.firstSync = data.firstSyncRunning.load();
    request.manualSync = data.manualSyncRunning.load();
    request.cloudEnabled = data.loginUser.loginInfo.cloudFlag;
    request.dates = SyncDates::FromSettings();
    return request;
}

FaqSyncWorker::FaqSyncWorker(FaqSyncRequest request) : m_request(std::move(request)) {}

FaqSyncWorker::~FaqSyncWorker() {
    Stop();
}

// A second Start while the thread exists does nothing. After Stop the thread is joined and no
// longer joinable, so Start would run the sync again.
void FaqSyncWorker::Start() {
    if (m_thread.joinable()) {
        return;
    }
    // The lambda captures this, so the worker must outlive the thread; the destructor calls Stop,
    // which joins the thread before the members are destroyed.
    m_thread = std::jthread([this](std::stop_token stop) { Run(m_request, stop); });
    std::ostringstream id;
    id << m_thread.get_id();
    Logger::GetInstance().Info("Line " + std::to_string(__LINE__) + " new thread " + id.str() + " (sync faq)");
}

void FaqSyncWorker::Stop() {
    if (m_thread.joinable()) {
        // The run checks the token between steps and pages, and the TransferStopScope in Run also
        // ends the request in flight, so join waits at most for the request under way.
        m_thread.request_stop();
        m_thread.join();
    }
}

void FaqSyncWorker::Run(const FaqSyncRequest& request, std::stop_token stop) {
    // A stop also ends the request under way.
    TransferStopScope transferStop(stop);
    SyncRun(request, stop).Execute();
}

// Runs with the outcome of either finish message. Fields left unset are skipped, so a failed run
// hands over only what it had set before failing.
void ApplyFaqSyncOutcome(const FaqSyncOutcome& outcome) {
    GlobalData& data = GlobalData::GetInstance();
    ApplySyncMarks(outcome.marks);
    if (outcome.phrases) {
        data.phrases = *outcome.phrases;
    }
    if (outcome.hotkeys) {
        HotkeyManager::GetInstance().LoadReplyHotkeys(*outcome.hotkeys);
    }
    if (outcome.networkGroups) {
        data.MergeSyncedEmoticonGroups(*outcome.networkGroups);
    }
    if (outcome.networkEmoticons) {
        data.MergeSyncedEmoticons(outcome.networkGroupId, *outcome.networkEmoticons);
    }
    // syncHasNewData is raised only by a run that finished. A failed direct run may still have
    // handed over its phrases, hotkeys and marks above.
    if (outcome.succeeded) {
        data.syncHasNewData = true;
    }
}
