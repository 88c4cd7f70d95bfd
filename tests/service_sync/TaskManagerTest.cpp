/*
 * Drives TaskManager, which takes queued HttpTasks one at a time on its HTTP thread and calls each
 * URL on the test server. It stores any rows the reply carries, then posts a result message with
 * attached data to the task's replyWindow, and ResultWindow records those messages. Tests queue
 * tasks, start the thread and let RunUntil pump messages and move the clock, then compare
 * messages, parameters, reply data and database rows. Further tests cover stopping the thread, a
 * 401 that ends the session, and click statistics that must be neither lost nor sent twice across
 * refusals and the session's end. The start hooks and the shared send queue are covered last.
 */
#include "SyncTestSupport.h"

#include "chatapp/FaqSender.h"
#include "foundation/Digest.h"
#include "foundation/Endpoints.h"
#include "foundation/WindowMessages.h"
#include "platform/win/Clock.h"
#include "service/SyncSteps.h"
#include "service/TaskReplies.h"
#include "tests/fixtures/UnansweredPort.h"
#include "tools/standin/StandinService.h"

#include <future>
#include <mutex>
#include <set>
#include <utility>

using namespace synctest;

namespace {

class TaskQueue : public ServiceDbTest {
protected:
    // The singleton is shared by all tests; ServiceDbTest's TearDown shuts it down and clears its
    // send runner.
    static TaskManager& Manager() { return TaskManager::GetInstance(); }

    // Url turns a path into an address on the test server; an empty path stays an empty URL, as
    // kind 202 needs.
    static void Queue(int kind, const std::string& path, FieldMap fields, HWND window) {
        auto task = std::make_unique<HttpTask>(kind, 0, 0, path.empty() ? std::string() : Url(path), std::move(fields));
        task->replyWindow = window;
        Manager().AddTask(std::move(task));
    }

    // Writes the given bytes to a file in the test's home and returns its path, for fields that
    // name a file to upload.
    std::string MakeFile(const std::string& name, const std::string& bytes) {
        const fs::path path = m_home / name;
        dbtest::WriteBytes(path, bytes);
        return path.string();
    }
};

// All three tasks are queued before the thread starts, so all are waiting when it first looks.
TEST_F(TaskQueue, TasksRunOneAtATimeInQueueOrderAtLeast100MsApart) {
    ResultWindow window;
    std::mutex lock;
    std::vector<std::pair<int, uint64_t>> starts;
    // The observer runs on the HTTP thread, hence the lock around starts.
    Manager().SetTaskStartObserver([&](const HttpTask& task) {
        std::lock_guard guard(lock);
        starts.emplace_back(task.kind, GetTickCount64());
    });
    Queue(9, "/client/quickAnswer/update", {{"answerIds", "1,2"}}, window.Handle());
    Queue(15, "/client/answer/update/sort", {{"type", "1"}, {"answerIds", "2,1"}}, window.Handle());
    Queue(18, "/client/answer/clone", {{"answerId", "1"}, {"categoryId", "2"}, {"getFlag", "1"}}, window.Handle());
    Manager().StartHttpThread();
    ASSERT_TRUE(RunUntil([&] { return window.Count() == 3; }));
    // Cleared before starts and lock go out of scope, since the manager outlives the test.
    Manager().SetTaskStartObserver(nullptr);

    std::vector<UINT> messages;
    for (const Delivered& item : window.All()) {
        messages.push_back(item.message);
    }
    EXPECT_EQ(messages, (std::vector<UINT>{WM_QUICKANSWER_OK, WM_SORTFAQ, WM_CLONEFAQ_OK}));
    std::vector<std::string> paths;
    for (const standin::RecordedRequest& request : Server().Requests()) {
        paths.push_back(request.path);
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"/client/quickAnswer/update", "/client/answer/update/sort",
                                               "/client/answer/clone"}));
    ASSERT_EQ(starts.size(), 3u);
    // Each start must come at least 100 ms after the one before.
    for (size_t i = 1; i < starts.size(); ++i) {
        EXPECT_GE(starts[i].second - starts[i - 1].second, 100u) << i;
    }
}

TEST_F(TaskQueue, AStopLetsTheTaskUnderWayFinishAndLeavesTheRestQueued) {
    ResultWindow window;
    std::promise<void> arrived;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The interceptor parks the server thread inside the first request until release is set, so
    // the task is known to be under way.
    Server().SetInterceptor([&](const standin::RecordedRequest& request, httplib::Response&) {
        if (request.path == "/client/quickAnswer/update") {
            arrived.set_value();
            released.wait();
        }
        return false;
    });
    Queue(9, "/client/quickAnswer/update", {{"answerIds", "1"}}, window.Handle());
    Queue(15, "/client/answer/update/sort", {{"type", "1"}, {"answerIds", "1"}}, window.Handle());
    Manager().StartHttpThread();
    ASSERT_TRUE(RunUntil([&] { return Server().CountRequests("/client/quickAnswer/update") == 1; }));
    // The request was recorded; this also waits until the interceptor itself was reached.
    arrived.get_future().wait();
    // Stopping while the first task waits on its reply must let it finish but take no further
    // task.
    Manager().StopHttpThread();
    release.set_value();
    ASSERT_TRUE(RunUntil([&] { return window.Count() == 1; }));
    // A second of clock gives the thread the time it would need to start the next task, had it not
    // stopped.
    Ui().AdvanceBy(1000);
    EXPECT_EQ(window.All()[0].message, WM_QUICKANSWER_OK);
    // The sort task is still queued and never reached the server.
    EXPECT_EQ(Manager().QueuedTaskCount(), 1u);
    EXPECT_EQ(Server().CountRequests("/client/answer/update/sort"), 0u);

    // Shutdown drops the queued task without posting anything for it.
    Manager().Shutdown();
    EXPECT_EQ(Manager().QueuedTaskCount(), 0u);
    EXPECT_EQ(window.Count(), 1u);
}

TEST_F(TaskQueue, ASessionEndStopsTheThreadAndKicksOffOnce) {
    ResultWindow main;
    ResultWindow window;
    GlobalData::GetInstance().systemConf.mainWnd = main.Handle();
    // Every call to this path is answered with 401.
    Server().SetFault("/client/quickAnswer/update", standin::Fault::Status(401));
    Manager().StartHttpThread();
    Queue(9, "/client/quickAnswer/update", {{"answerIds", "1"}}, window.Handle());
    // The requester gets its failure message and the main window one kick-off; the session is
    // marked logged out and the thread has stopped itself.
    ASSERT_TRUE(RunUntil([&] { return window.Count() == 1 && main.Count() == 1; }));
    EXPECT_EQ(window.All()[0].message, WM_QUICKANSWER_NG);
    EXPECT_EQ(main.All()[0].message, WM_KICK_OFF);
    EXPECT_FALSE(GlobalData::GetInstance().loggedIn.load());
    EXPECT_FALSE(Manager().HttpThreadRunning());

    // A task queued after the session ended is never run.
    Queue(15, "/client/answer/update/sort", {{"type", "1"}, {"answerIds", "1"}}, window.Handle());
    // A second passes with no thread to take the task, so it stays queued and unsent.
    Ui().AdvanceBy(1000);
    EXPECT_EQ(Manager().QueuedTaskCount(), 1u);
    EXPECT_EQ(window.Count(), 1u);
    EXPECT_EQ(Server().CountRequests("/client/answer/update/sort"), 0u);
}

// An emoticon group the stand-in holds as deleted by another agent.
constexpr int kDeletedEmoticonGroup = 301;

// One row per task type: the call, then the message and its parameters.
struct TaskRow {
    // kind selects how the HTTP thread builds the call and reads the reply.
    int kind;
    std::string path;
    FieldMap fields;
    UINT message; // 0: none is posted to the requester
    // wParam and lParam are those expected on the last message the requester gets.
    WPARAM wParam;
    LPARAM lParam;
    // Extra checks on the data attached to that message; empty when message and parameters are
    // enough.
    std::function<void(const Delivered&)> check;
};

TEST_F(TaskQueue, EveryTaskTypeStoresItsRowsThenPostsItsMessage) {
    // The rows the edits change are local first.
    {
        // Syncing scopes 1 and 2 and emoticon scope 1 puts the rows the edits touch into the local
        // database; requests are cleared so the counts below start at zero.
        SyncMarks marks;
        DirectSyncStore store;
        ASSERT_TRUE(SyncKnowledgeScope(1, u"", marks, store));
        ASSERT_TRUE(SyncKnowledgeScope(2, u"", marks, store));
        ASSERT_TRUE(SyncEmoticonScope(1, u"", marks, store));
        Server().ClearRequests();
    }
    // Group 301 exists on the server only as deleted, so deleting it fails with the service's
    // message.
    Service().EditData([](nlohmann::json& data) {
        data["emoticonGroups"].push_back({{"id", kDeletedEmoticonGroup},
                                          {"name", "已删表情"},
                                          {"type", 1},
                                          {"parentId", 0},
                                          {"showOrder", 2},
                                          {"delFlag", 1},
                                          {"updateDate", "2024-01-02 03:04:05"}});
    });
    // The logged-in user's id, as the clone, move and AI import fields send it.
    const std::string userId = GlobalData::GetInstance().loginUser.GetRequestParams().at("userId");
    ResultWindow knowledgeBase;
    // Tasks that ask the knowledge-base window for a sync post WM_PERIOD_SYNC to this window.
    GlobalData::GetInstance().faqSortWindow = knowledgeBase.Handle();
    const std::string sheet = MakeFile("话术.xlsx", "sheet");
    // The streaming task keeps only a pointer to stream, which lives to the end of the test.
    StreamRequest stream;

    // A missing TaskReply is recorded as a failure, and a static empty reply is returned so the
    // caller's check can still read fields.
    auto reply = [](const Delivered& got) -> const TaskReply& {
        const TaskReply* record = got.As<TaskReply>();
        EXPECT_NE(record, nullptr);
        static const TaskReply empty;
        return record ? *record : empty;
    };
    // text checks a TextReply, wide a plain u16string value, import an ImportReply's success
    // count.
    auto text = [&](std::u16string expected) {
        return [expected](const Delivered& got) {
            const TextReply* record = got.As<TextReply>();
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->text, expected);
        };
    };
    auto wide = [](std::u16string expected) {
        return [expected](const Delivered& got) {
            ASSERT_NE(got.Value<std::u16string>(), nullptr);
            EXPECT_EQ(*got.Value<std::u16string>(), expected);
        };
    };
    auto import = [](int success) {
        return [success](const Delivered& got) {
            const ImportReply* record = got.As<ImportReply>();
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->successNum, success);
        };
    };
    // Rows run in this order. The registration steps chain: step 1's SMS id feeds step 2, and step
    // 2's session id feeds the finish address. The category add's wParam 21 and the answer add's
    // lParam 202 are the ids the service gave, the same ids the stored rows are looked up by
    // below.
    const std::vector<TaskRow> rows = {
        {1,
         "/client/category/add",
         {{"type", "1"}, {"parentId", "0"}, {"getFlag", "1"}, {"name", "新分类"}},
         WM_ADDCATE_OK,
         21,
         0,
         [&](const Delivered& got) { EXPECT_EQ(reply(got).code, 1); }},
        {2,
         "/client/category/update",
         {{"type", "1"}, {"parentId", "1"}, {"categoryId", "2"}, {"getFlag", "1"}, {"name", "改名"}},
         WM_MODCATE_OK,
         0,
         0,
         {}},
        {3, "/client/category/delete", {{"getFlag", "1"}, {"categoryId", "10"}}, WM_DELCATE_OK, 0, 0, {}},
        {4,
         "/client/answer/add",
         {{"type", "1"},
          {"categoryId", "1"},
          {"getFlag", "1"},
          {"localId", ""},
          {"answer", "新回复"},
          {"question", "新问题"},
          {"questionColor", ""},
          {"img", ""}},
         WM_ADDFAQ_OK,
         0,
         202,
         {}},
        {5,
         "/client/answer/update",
         {{"type", "1"},
          {"categoryId", "2"},
          {"getFlag", "1"},
          {"localId", ""},
          {"answer", "您好，这是第8条回复。"},
          {"question", "改过"},
          {"questionColor", ""},
          {"img", ""},
          {"answerId", "8"}},
         WM_MODFAQ_OK,
         0,
         0,
         {}},
        {6, "/client/answer/delete", {{"getFlag", "1"}, {"answerId", "7"}}, WM_DELFAQ_OK, 0, 0, {}},
        {23,
         "/client/answer/move",
         {{"answerId", "9"}, {"categoryId", "2"}, {"getFlag", "1"}},
         WM_MOVEFAQ_OK,
         0,
         0,
         {}},
        {60,
         "/client/emoticon/group/add",
         {{"type", "1"}, {"parentId", "0"}, {"getFlag", "1"}, {"name", "新组"}},
         WM_ADD_EMOTICON_GROUP_OK,
         0,
         0,
         {}},
        {61,
         "/client/emoticon/group/update",
         {{"type", "1"}, {"parentId", "0"}, {"getFlag", "1"}, {"name", "改组"}, {"categoryId", "300"}},
         WM_MOD_EMOTICON_CATEGORY_OK,
         0,
         0,
         {}},
        // A group another agent deleted meanwhile.
        {62,
         "/client/emoticon/group/delete",
         {{"getFlag", "1"}, {"categoryId", std::to_string(kDeletedEmoticonGroup)}},
         WM_DEL_EMOTICON_CATEGORY_NG,
         0,
         0,
         [&](const Delivered& got) { EXPECT_EQ(reply(got).message, u"分类不存在"); }},
        {66,
         "/client/emoticon/add",
         {{"type", "1"}, {"parentId", "300"}, {"getFlag", "1"}, {"title", "新表情"}, {"path", "e/n.png"}},
         WM_ADD_EMOTICON_OK,
         0,
         0,
         {}},
        {67,
         "/client/emoticon/update",
         {{"emoticonId", "1"}, {"getFlag", "1"}, {"title", "大笑"}, {"path", "emoticon/smile.png"}},
         WM_MOD_EMOTICON_OK,
         0,
         0,
         {}},
        {68, "/client/emoticon/delete", {{"getFlag", "1"}, {"emoticonId", "90"}}, WM_DEL_EMOTICON_OK, 0, 0, {}},
        // Into the group added above.
        {71,
         "/client/emoticon/move",
         {{"type", "1"}, {"emoticonId", "1"}, {"categoryId", "901"}, {"getFlag", "1"}},
         WM_MOVE_EMOTICON_OK,
         0,
         0,
         {}},
        {9, "/client/quickAnswer/update", {{"answerIds", "1,2"}}, WM_QUICKANSWER_OK, 0, 0, {}},
        {10, "/client/answer/hotkey/update", {{"id", "1"}, {"hotkey", "Ctrl_49"}}, WM_FAQ_HOTKEY_CHANGED, 1, 0, {}},
        {13, "/client/click/stat/faq", {{"ids", "1_2"}}, 0, 0, 0, {}},
        {14, "/client/category/update/sort", {{"type", "1"}, {"categoryIds", "2,1"}}, 0, 0, 0, {}},
        {63, "/client/emoticon/group/sort", {{"type", "1"}, {"categoryIds", "300"}}, 0, 0, 0, {}},
        {29, "/client/cloud/delete", {{"id", "1"}}, 0, 0, 0, {}},
        {15, "/client/answer/update/sort", {{"type", "1"}, {"answerIds", "2,1"}}, WM_SORTFAQ, 1, 0, {}},
        {18,
         "/client/answer/clone",
         {{"answerId", "1"}, {"categoryId", "2"}, {"getFlag", "1"}},
         WM_CLONEFAQ_OK,
         0,
         0,
         {}},
        {24,
         "/client/category/move",
         {{"categoryId", "2"}, {"type", "1"}, {"parentId", "0"}},
         WM_MOVECATE_OK,
         0,
         0,
         {}},
        {25,
         "/client/category/clone",
         {{"categoryId", "2"}, {"type", "1"}, {"parentId", "0"}},
         WM_CLONECATE_OK,
         0,
         0,
         {}},
        {30, "/client/phrase/sort", {{"phraseIds", "2,1"}}, WM_SORT_PHRASE_OK, 0, 0, {}},
        {31,
         "/client/phrase/add",
         {{"phrase", "好的"}},
         WM_ADD_PHRASE_OK,
         0,
         0,
         [](const Delivered& got) {
             ASSERT_NE(got.As<PhraseAddReply>(), nullptr);
             EXPECT_EQ(got.As<PhraseAddReply>()->phraseId, 3);
         }},
        {33, "/client/phrase/delete", {{"phraseId", "3"}}, WM_DEL_PHRASE_OK, 0, 0, {}},
        // The sign-up steps are signed, as the sign-up window signs them.
        {40,
         "/client/register/step1",
         {{"mobile", "13800138000"},
          {"appOS", "pc2"},
          {"time", "1700000000"},
          {"token", SignWithAppToken("1700000000")}},
         WM_REGISTER_STEP1_OK,
         0,
         0,
         text(u"sms-13800138000")},
        {41,
         "/client/register/step2",
         {{"mobile", "13800138000"},
          {"smsId", "sms-13800138000"},
          {"code", standin::kSignUpSmsCode},
          {"time", "1700000000"},
          {"token", SignWithAppToken("1700000000")}},
         WM_REGISTER_STEP2_OK,
         0,
         0,
         text(u"session-sms-13800138000")},
        {42,
         "/client/register/finish?JSESSIONID=session-sms-13800138000",
         {{"companyName", "替身"},
          {"linkMan", "王"},
          {"pwd", "secret"},
          {"email", ""},
          {"agentId", "pc2"},
          {"referCode", ""},
          {"time", "1700000000"},
          {"token", SignWithAppToken("1700000000")}},
         WM_REGISTER_FINISH_OK,
         0,
         0,
         {}},
        {64,
         "/client/emoticon/group/clone",
         {{"emoticonGroupId", "300"}, {"type", "2"}, {"groupId", "0"}, {"userId", userId}},
         WM_CLONE_EMOTICON_CATEGORY_OK,
         0,
         0,
         {}},
        {65,
         "/client/emoticon/group/move",
         {{"emoticonGroupId", "300"}, {"type", "2"}, {"groupId", "0"}, {"userId", userId}},
         WM_MOVE_EMOTICON_CATEGORY_OK,
         0,
         0,
         {}},
        {70,
         "/client/emoticon/clone",
         {{"type", "1"}, {"emoticonId", "1"}, {"categoryId", "310"}, {"getFlag", "1"}},
         WM_CLONE_EMOTICON_OK,
         0,
         0,
         {}},
        {16,
         "/client/answer/upload",
         {{"type", "2"}, {"questionColor", ""}, {"uploadFiles", sheet}},
         WM_FAQ_UPLOAD_IMG_OK,
         0,
         0,
         text(u"")},
        {17,
         "/client/answer/upload",
         {{"type", "1"}, {"questionColor", ""}, {"uploadFiles", sheet}},
         WM_FAQ_UPLOAD_RESULT,
         1,
         0,
         import(1)},
        {21,
         "/client/answer/upload/json",
         {{"type", "2"},
          {"questionColor", ""},
          {"json",
           R"([{"answer":"a","categoryName":"导入","img":"","question":"q","questionColor":"","subCategoryName":""}])"}},
         WM_FAQ_UPLOAD_RESULT,
         1,
         0,
         import(1)},
        {89,
         "/client/answer/upload/template",
         {{"id", "31"}, {"type", "2"}, {"questionColor", ""}},
         WM_FAQ_UPLOAD_RESULT,
         1,
         0,
         import(1)},
        {20,
         "/client/answer/image/check",
         {{"image", "a.png,b.png"}},
         WM_IMPORT_IMAGE_CHECK_OK,
         0,
         0,
         text(u"a.png,b.png")},
        {80,
         "/client/template/sync/category",
         {{"type", "0"}},
         WM_TEMPLATE_CATEGORY,
         1,
         0,
         [](const Delivered& got) {
             ASSERT_NE(got.As<TemplateGroupsReply>(), nullptr);
             EXPECT_EQ(got.As<TemplateGroupsReply>()->groups.at(0).name, "电商模板");
         }},
        {81,
         "/client/template/sync",
         {{"id", "3"}, {"type", "0"}},
         WM_TEMPLATE_FILE,
         1,
         3,
         [](const Delivered& got) {
             ASSERT_NE(got.As<TemplateFilesReply>(), nullptr);
             EXPECT_EQ(got.As<TemplateFilesReply>()->files.at(0).templateFileId, 31);
         }},
        {82,
         "/client/template/answer",
         {{"id", "31"}, {"type", "0"}},
         WM_TEMPLATE_ANSWER,
         1,
         0,
         [](const Delivered& got) {
             ASSERT_NE(got.As<TemplateAnswersReply>(), nullptr);
             EXPECT_EQ(got.As<TemplateAnswersReply>()->answers.at(0).answer, u"请申请退货#图1#");
         }},
        {91,
         "/client/ai/status",
         {},
         WM_AI_STATUS,
         1,
         0,
         [](const Delivered& got) {
             ASSERT_NE(got.As<AiStatusReply>(), nullptr);
             EXPECT_EQ(got.As<AiStatusReply>()->tip, u"AI 已开通");
         }},
        {95, "/client/ai/status/refresh", {}, WM_AI_STATUS_REFRESH, 1, 0, {}},
        {92, "/client/ai/open", {}, WM_AI_OPEN_RESULT, 1, 0, {}},
        {93,
         "/client/ai/search",
         {{"keyword", "退货"}},
         WM_AI_SEARCH_RESULT,
         1,
         0,
         [](const Delivered& got) {
             ASSERT_NE(got.As<AiSearchReply>(), nullptr);
             // 7 appears twice in the expected ids: the reply's ids are passed on as they came,
             // repeats included.
             EXPECT_EQ(got.As<AiSearchReply>()->ids, (std::vector<int32_t>{7, 3, 7}));
         }},
        {96, "/client/ai/search", {{"keyword", "退货"}}, WM_AI_SEARCH_RESULT, 1, 0, {}},
        {94, "/client/ai/search/stream", {{"keyword", "退货"}, {"ids", "7,3"}}, WM_AI_SEARCH_STREAM, 2, 0, {}},
        {101,
         "/client/ai/file",
         {{"uploadFiles", sheet}},
         WM_AI_FILE_UPLOADED,
         1,
         0,
         [](const Delivered& got) {
             ASSERT_NE(got.As<AiFileReply>(), nullptr);
             EXPECT_EQ(got.As<AiFileReply>()->objectKey, "ai/话术.xlsx");
         }},
        // An import of a conversation the service never had is refused.
        {102,
         "/client/ai/import",
         {{"chatId", "77"},
          {"ids", "1"},
          {"type", "2"},
          {"userId", userId},
          {"groupId", "-1"},
          {"categoryId", "10"},
          {"questionColor", ""}},
         WM_AI_IMPORT_RESULT,
         0,
         0,
         {}},
        {200, "/client/answer/image/check/md5", {{"md5", std::string(32, '0')}}, WM_IMAGE_MD5_CHECKED, 1, 0, wide(u"")},
        {201,
         "/client/answer/image/content",
         {{"ossPath", "images/none.png"}, {"md5", Md5Hex("x")}, {"size", "1"}},
         WM_IMAGE_CONTENT_CHECKED,
         0,
         0,
         wide(u"图片内容检查失败")},
        {202,
         "",
         {{"image", sheet}},
         WM_IMAGE_OSS_UPLOADED,
         0,
         0,
         [](const Delivered& got) { EXPECT_EQ(got.data, nullptr); }},
    };

    // One window per row, so every message can be traced to the task that caused it.
    std::vector<std::unique_ptr<ResultWindow>> windows;
    for (const TaskRow& row : rows) {
        windows.push_back(std::make_unique<ResultWindow>());
        auto task =
            std::make_unique<HttpTask>(row.kind, 0, 0, row.path.empty() ? std::string() : Url(row.path), row.fields);
        task->replyWindow = windows.back()->Handle();
        // Kind 94 streams its chunks to the stream's target window, here the row's own, through a
        // request object the task only points at.
        if (row.kind == 94) {
            stream.targetWindow = windows.back()->Handle();
            task->stream = true;
            task->streamRequest = &stream;
        }
        Manager().AddTask(std::move(task));
    }
    Manager().StartHttpThread();
    // Tasks run in order and the last row always posts, so its message means every task has run.
    ASSERT_TRUE(RunUntil([&] { return Manager().QueuedTaskCount() == 0 && windows.back()->Count() == 1; }));
    // The task after the last one ran has posted; let the last pause pass and nothing more come.
    Ui().AdvanceBy(500);

    for (size_t i = 0; i < rows.size(); ++i) {
        const TaskRow& row = rows[i];
        SCOPED_TRACE("task type " + std::to_string(row.kind));
        // The streaming window gets chunks before its end message; only WM_AI_SEARCH_STREAM
        // messages are compared, the last being the end with wParam 2.
        const std::vector<Delivered> got = row.kind == 94 ? windows[i]->Of(WM_AI_SEARCH_STREAM) : windows[i]->All();
        // The statistics report, the category and group sorts and the cloud delete post nothing to
        // the requester on success.
        if (row.message == 0) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        ASSERT_FALSE(got.empty());
        // Only the final message a requester got is compared with its row.
        const Delivered& last = got.back();
        EXPECT_EQ(last.message, row.message);
        EXPECT_EQ(last.wParam, row.wParam);
        EXPECT_EQ(last.lParam, row.lParam);
        if (row.check) {
            row.check(last);
        }
    }
    // The stream row's index is searched for rather than fixed, so rows can be reordered.
    const size_t streamRow = static_cast<size_t>(
        std::find_if(rows.begin(), rows.end(), [](const TaskRow& row) { return row.kind == 94; }) - rows.begin());
    EXPECT_GT(windows.at(streamRow)->Of(WM_AI_SEARCH_STREAM).size(), 1u); // chunks, then the end
    // Sorts, cloud deletes, category moves and copies ask the knowledge-base window for a sync.
    EXPECT_EQ(knowledgeBase.Of(WM_PERIOD_SYNC).size(), 5u);

    // The rows successful edits returned, stored before their messages.
    EXPECT_EQ(View().One("SELECT Name FROM T_Cate_Info WHERE Id = 21"), "新分类");
    EXPECT_EQ(View().One("SELECT Name FROM T_Cate_Info WHERE Id = 2"), "改名");
    EXPECT_EQ(Count("T_Cate_Info WHERE Id = 10"), 0);
    // Answer 202 was added, 8 edited, 7 deleted, and 9 moved under category 2.
    EXPECT_EQ(View().One("SELECT Question FROM T_Faq_Info WHERE Id = 202"), "新问题");
    EXPECT_EQ(View().One("SELECT Question FROM T_Faq_Info WHERE Id = 8"), "改过");
    EXPECT_EQ(Count("T_Faq_Info WHERE Id = 7"), 0);
    EXPECT_EQ(View().One("SELECT ParentId FROM T_Faq_Info WHERE Id = 9"), "2");
    EXPECT_EQ(View().One("SELECT Name FROM T_Emoticon_Group WHERE Id = 300"), "改组");
    // Emoticon 1 was first renamed, then moved into group 901; one query checks both.
    EXPECT_EQ(View().One("SELECT Title || ' ' || ParentId FROM T_Emoticon_Info WHERE Id = 1"), "大笑 901");
    // 91 is the id the server gave the added emoticon.
    EXPECT_EQ(View().One("SELECT Title FROM T_Emoticon_Info WHERE Id = 91"), "新表情");
    EXPECT_EQ(Server().CountRequests("/client/click/stat/faq"), 1u);
    // The session id went into the finish address's query string, not a form field.
    EXPECT_EQ(Server().Requests("/client/register/finish").at(0).QueryParam("JSESSIONID"), "session-sms-13800138000");
}

TEST_F(TaskQueue, FailuresCarryTheServiceMessageAndStoreNothing) {
    // Every request, whatever its path, is answered with code 0 and one message.
    Server().SetInterceptor([](const standin::RecordedRequest&, httplib::Response& response) {
        response.set_content(R"({"code":0,"message":"服务繁忙"})", "application/json");
        return true;
    });
    ResultWindow knowledgeBase;
    GlobalData::GetInstance().faqSortWindow = knowledgeBase.Handle();
    // Nothing was synced first, so the tables start empty and must stay so.
    const std::vector<TaskRow> rows = {
        {1,
         "/client/category/add",
         {{"type", "1"}, {"parentId", "0"}, {"getFlag", "1"}, {"name", "x"}},
         WM_ADDCATE_NG,
         0,
         0,
         {}},
        {4,
         "/client/answer/add",
         {{"type", "1"},
          {"categoryId", "1"},
          {"getFlag", "1"},
          {"localId", ""},
          {"answer", "x"},
          {"question", "x"},
          {"questionColor", ""},
          {"img", ""}},
         WM_ADDFAQ_NG,
         0,
         0,
         {}},
        {66,
         "/client/emoticon/add",
         {{"type", "1"}, {"parentId", "300"}, {"getFlag", "1"}, {"title", "x"}, {"path", "e/x.png"}},
         WM_ADD_EMOTICON_NG,
         0,
         0,
         {}},
        {14, "/client/category/update/sort", {{"type", "1"}, {"categoryIds", "2,1"}}, WM_SORTCATE_NG, 0, 0, {}},
        // reported as a category order
        {63, "/client/emoticon/group/sort", {{"type", "1"}, {"categoryIds", "300"}}, WM_SORTCATE_NG, 0, 0, {}},
        {29, "/client/cloud/delete", {{"id", "501"}}, WM_DEL_CLOUD_FILE_NG, 0, 0, {}},
        {15, "/client/answer/update/sort", {{"type", "1"}, {"answerIds", "2,1"}}, WM_SORTFAQ, 0, 0, {}},
        {24,
         "/client/category/move",
         {{"categoryId", "2"}, {"type", "1"}, {"parentId", "0"}},
         WM_MOVECATE_NG,
         0,
         0,
         {}},
        {31, "/client/phrase/add", {{"phrase", "x"}}, WM_ADD_PHRASE_NG, 0, 0, {}},
        {91, "/client/ai/status", {}, WM_AI_STATUS, static_cast<WPARAM>(-1), 0, {}},
        {21,
         "/client/answer/upload/json",
         {{"type", "2"},
          {"questionColor", ""},
          {"json",
           R"([{"answer":"a","categoryName":"导入","img":"","question":"q","questionColor":"","subCategoryName":""}])"}},
         WM_FAQ_UPLOAD_RESULT,
         0,
         0,
         {}},
        {200, "/client/answer/image/check/md5", {{"md5", Md5Hex("x")}}, WM_IMAGE_MD5_CHECKED, 0, 0, {}},
    };
    std::vector<std::unique_ptr<ResultWindow>> windows;
    for (const TaskRow& row : rows) {
        windows.push_back(std::make_unique<ResultWindow>());
        Queue(row.kind, row.path, row.fields, windows.back()->Handle());
    }
    Manager().StartHttpThread();
    ASSERT_TRUE(RunUntil([&] { return windows.back()->Count() == 1; }));
    Ui().AdvanceBy(500);
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("task type " + std::to_string(rows[i].kind));
        if (rows[i].message == 0) {
            EXPECT_EQ(windows[i]->Count(), 0u);
            continue;
        }
        ASSERT_EQ(windows[i]->Count(), 1u);
        const Delivered& got = windows[i]->All()[0];
        EXPECT_EQ(got.message, rows[i].message);
        // Some failures keep the success message and tell by wParam: WM_SORTFAQ with 0 instead of
        // 1, WM_AI_STATUS with -1.
        EXPECT_EQ(got.wParam, rows[i].wParam);
        // Kind 200 carries the service message as a plain string; every other row carries a
        // TaskReply with code 0.
        if (rows[i].kind == 200) {
            ASSERT_NE(got.Value<std::u16string>(), nullptr);
            EXPECT_EQ(*got.Value<std::u16string>(), u"服务繁忙");
        } else {
            ASSERT_NE(got.As<TaskReply>(), nullptr);
            EXPECT_EQ(got.As<TaskReply>()->code, 0);
            EXPECT_EQ(got.As<TaskReply>()->message, u"服务繁忙");
        }
        // A failed phrase add reports phrase id 0.
        if (rows[i].kind == 31) {
            EXPECT_EQ(got.As<PhraseAddReply>()->phraseId, 0);
        }
    }
    // No failed task asks the knowledge-base window for a sync.
    EXPECT_EQ(knowledgeBase.Count(), 0u);
    EXPECT_EQ(Count("T_Cate_Info"), 0);
    EXPECT_EQ(Count("T_Faq_Info"), 0);
    EXPECT_EQ(Count("T_Emoticon_Info"), 0);
}

TEST_F(TaskQueue, StatisticsThatCannotHaveArrivedGoWithTheNextReport) {
    // A second server on a port where nothing listens yet.
    const standin::CertificateFiles& certs = StandinEnvironment::Get().Certificates();
    standin::StandinServer::Options options{certs.serverCert, certs.serverKey};
    // ClosedPort gives a port with no listener yet, so the first report is refused at connection
    // and its counts cannot have reached the service.
    options.port = ClosedPort();
    standin::StandinServer statistics(options);
    // Every token is accepted.
    statistics.SetTokenCheck([](const std::string&) { return true; });
    std::vector<std::string> received;
    std::mutex lock;
    const int status = 500; // the service got the report, whatever it answered
    statistics.Route("POST", "/client/click/stat/faq",
                     [&](const standin::RecordedRequest& request, httplib::Response& response) {
                         std::lock_guard guard(lock);
                         received.push_back(request.Field("ids"));
                         response.status = status;
                         response.set_content(R"({"code":1,"message":"ok"})", "application/json");
                     });
    // Counts are kept per address, as "id_count" pairs joined by commas.
    const std::string url = "https://127.0.0.1:" + std::to_string(options.port) + "/client/click/stat/faq";
    auto report = [&](const std::string& ids) {
        auto task = std::make_unique<HttpTask>(13, 0, 0, url, FieldMap{{"ids", ids}});
        Manager().AddTask(std::move(task));
    };
    Manager().StartHttpThread();
    report("7_2,9_1"); // refused: the service cannot have seen it
    // One thread takes tasks in order: once this one is taken, the refused report has ended.
    Manager().AddTask(std::make_unique<HttpTask>(13, 0, 0, url + "-probe", FieldMap{{"ids", "0_1"}}));
    ASSERT_TRUE(RunUntil([&] { return Manager().QueuedTaskCount() == 0; }));
    // The pause after the probe passes before the server starts listening.
    Ui().AdvanceBy(200);

    ASSERT_TRUE(statistics.Start());
    // The kept "7_2,9_1" merges with "7_1": id 7 adds up to 3 and id 9 stays 1, so the server
    // receives "7_3,9_1".
    report("7_1");
    ASSERT_TRUE(RunUntil([&] {
        std::lock_guard guard(lock);
        return received.size() == 1;
    }));
    report("8_1"); // the one before reached the service: it is not sent again
    ASSERT_TRUE(RunUntil([&] {
        std::lock_guard guard(lock);
        return received.size() == 2;
    }));
    Manager().Shutdown();
    statistics.Stop();
    // The 500 answer still means the service got the report, so "8_1" went alone.
    EXPECT_EQ(received, (std::vector<std::string>{"7_3,9_1", "8_1"}));
}

TEST_F(TaskQueue, ReportsMadeNowStopAtTheFirstTheServiceRefuses) {
    // A refused session would be refused every report after it: those are not tried, and come
    // back with the refused one. Another failure stops nothing.
    struct Case {
        const char* name;
        int firstAnswer;
        bool secondAsked;
        std::vector<std::string> left; // the paths whose counts come back
    };
    const std::string first = "/client/click/stat/cloud"; // the addresses go in their order
    const std::string second = "/client/click/stat/faq";
    const std::vector<Case> cases = {
        {"401", 401, false, {first, second}},
        {"403", 403, false, {first, second}},
        {"a failure after the service got the report", 500, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restored for each case so every case starts logged in.
        GlobalData::GetInstance().loggedIn = true;
        Server().SetFault(first, standin::Fault::Status(c.firstAnswer));
        // Id 31 counted once at the first address, id 7 twice at the second.
        const ClickStatsByUrl reports = {{Url(first), {{"31", 1}}}, {Url(second), {{"7", 2}}}};

        // The deadline is far enough off that time never ends a run here.
        const ClickStatsByUrl left =
            ReportClickStatsNow(reports, std::chrono::steady_clock::now() + std::chrono::seconds(30));
        Server().ClearFaults();

        // The first address is asked once in every case; the second only when the first answer was
        // not a refusal.
        EXPECT_EQ(Server().CountRequests(first), 1u);
        EXPECT_EQ(Server().CountRequests(second), c.secondAsked ? 1u : 0u);
        ClickStatsByUrl expected;
        for (const std::string& path : c.left) {
            // The expected leftover is the full counts of each listed address.
            expected[Url(path)] = reports.at(Url(path));
        }
        EXPECT_EQ(left, expected);
        Server().ClearRequests();
    }
}

TEST_F(TaskQueue, TheEndOfASessionTakesBackTheReportUnderWayUnlessItMayHaveArrived) {
    // The task thread is making a report when the session ends; the end waits for it within its
    // budget and stops it then. Its counts come back when the service did not count them, and
    // never when it may have: a count is neither lost nor sent twice. A report that outlives the
    // end hands its counts to the end's keeper instead, once.
    struct Case {
        const char* name;
        bool unreachable;                 // the network is down: the connection hangs before the request
        bool outlivesTheEnd;              // the task thread is held before the request until the end gave up
        int answer;                       // what the service answers once the end waits (0: nothing in time)
        std::chrono::milliseconds budget; // of the end
        std::string takenBack;            // the counts the end gets, besides those still queued
        std::string keptLate;             // the counts the keeper gets after the end
    };
    using namespace std::chrono_literals;
    const std::vector<Case> cases = {
        {"on its way to a service it cannot reach", true, false, 0, 300ms, "7_2,9_1", ""},
        {"refused by the service", false, false, 401, 10s, "7_2,9_1", ""},
        {"counted by the service", false, false, 200, 10s, "", ""},
        {"sent, and the time is up before the answer", false, false, 0, 300ms, "", ""},
        {"still under way when the time is up, and not sent", false, true, 0, 300ms, "", "7_2,9_1"},
    };
    const std::string path = "/client/click/stat/faq";
    ResultWindow main;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalData::GetInstance().loggedIn = true;
        GlobalData::GetInstance().systemConf.mainWnd = main.Handle();
        // A port whose connections hang, used as the address only in the unreachable case.
        fixtures::UnansweredPort unreachable;
        const std::string url = (c.unreachable ? unreachable.BaseUrl() : Server().BaseUrl()) + path;
        // Held counts across cases, so the wait below needs this case's starting count.
        const int heldBefore = Held();
        // Every report to the path is held at the server until Release.
        HoldRequests([&](const standin::RecordedRequest& request) { return request.path == path; });
        // Of the answers, only 401 needs a fault; 200 is the server's normal answer.
        if (c.answer != 0 && c.answer != 200) {
            Server().SetFault(path, standin::Fault::Status(c.answer));
        }
        bool waited = false;
        // Runs when the end starts waiting for the report under way. In a case with an answer it
        // releases the held request, so the service answers within the budget; otherwise the
        // request stays held past it.
        Manager().SetClickStatWaitObserver([&] {
            waited = true;
            if (c.answer != 0) {
                Release();
            }
        });
        std::promise<void> takenOff;
        std::promise<void> goOn;
        std::shared_future<void> wentOn = goOn.get_future().share();
        if (c.outlivesTheEnd) {
            // Only the first task start blocks: std::exchange returns true once and leaves the
            // flag false.
            Manager().SetTaskStartObserver([&, first = true](const HttpTask&) mutable {
                if (std::exchange(first, false)) {
                    takenOff.set_value();
                    wentOn.wait();
                }
            });
        }
        std::mutex keptLock;
        std::vector<ClickStatsByUrl> keptLate;
        auto keeper = [&](const ClickStatsByUrl& counts) {
            std::lock_guard guard(keptLock);
            keptLate.push_back(counts);
        };
        // The first report is under way when the end comes; the second, "3_1", is still queued and
        // always comes back.
        Manager().AddTask(std::make_unique<HttpTask>(13, 0, 0, url, FieldMap{{"ids", "7_2,9_1"}}));
        Manager().AddTask(std::make_unique<HttpTask>(13, 0, 0, url, FieldMap{{"ids", "3_1"}}));
        Manager().StartHttpThread();
        // Each case waits until its report is where the end must find it: held at the task start,
        // connected to the silent port, or held at the server.
        if (c.outlivesTheEnd) {
            takenOff.get_future().wait();
        } else if (c.unreachable) {
            ASSERT_TRUE(unreachable.WaitTaken(1));
        } else {
            ASSERT_TRUE(RunUntil([&] { return Held() == heldBefore + 1; }));
        }

        // The end may wait until now plus the case's budget; late counts go to keeper.
        const ClickStatsByUrl taken =
            Manager().TakePendingClickStats(std::chrono::steady_clock::now() + c.budget, keeper);
        // Once the end has returned, everything held goes on: the late task, the held request and
        // the silent port.
        goOn.set_value();
        Release();
        unreachable.Release();
        // Shutdown comes before the observers are cleared, so none runs after they are removed.
        Manager().Shutdown();
        Manager().SetClickStatWaitObserver(nullptr);
        Manager().SetTaskStartObserver(nullptr);
        Server().SetInterceptor(nullptr);
        Server().ClearFaults();

        EXPECT_TRUE(waited);
        const auto counts = taken.find(url);
        ASSERT_NE(counts, taken.end());
        // For "7_2,9_1" the expected map is 7→2 and 9→1, and id 3 then gets one more for the
        // queued report.
        std::map<std::string, int64_t> expected = ParseClickStats(c.takenBack);
        ++expected["3"]; // still queued when the session ended
        EXPECT_EQ(JoinClickStats(counts->second), JoinClickStats(expected));
        std::vector<ClickStatsByUrl> expectedLate;
        // Only the late case hands counts to the keeper, in one call.
        if (!c.keptLate.empty()) {
            expectedLate.push_back({{url, ParseClickStats(c.keptLate)}});
        }
        EXPECT_EQ(keptLate, expectedLate);
        // The report under way went out at most once, the queued one never.
        EXPECT_EQ(Server().CountRequests(path), c.unreachable || c.outlivesTheEnd ? 0u : 1u);
        Server().ClearRequests();
    }
    GlobalData::GetInstance().systemConf.mainWnd = nullptr;
}

TEST_F(TaskQueue, TheProgramStartHooksStartTheHttpThreadAndFetchImagesASendMissed) {
    GlobalData& data = GlobalData::GetInstance();
    // InstallHooks fills GlobalData's startHttpThread and FaqSender's imageDownloader, which the
    // test then calls as program start and a send would.
    TaskManager::InstallHooks();
    data.startHttpThread();
    EXPECT_TRUE(Manager().HttpThreadRunning());
    data.imagesToDownload.Insert(u"missing.png");
    // The image is first marked as to be downloaded, then the downloader asks the server for it by
    // its name in the url query.
    FaqSender::GetInstance().imageDownloader(u"missing.png");
    // Steps of 50 ms until the download thread has ended.
    ASSERT_TRUE(RunUntil([] { return !Manager().DownloadImageThreadRunning(); }, 50));
    EXPECT_EQ(Server().Requests("/client/answer/image").at(0).QueryParam("url"), "missing.png");
    // Hooks and shared sets are cleared so later tests find none.
    data.startHttpThread = nullptr;
    FaqSender::GetInstance().imageDownloader = nullptr;
    data.imagesToDownload.Clear();
    data.missingFiles.Clear();
}

TEST_F(TaskQueue, TheOneSendQueueRunsEverySendEvenWhileItsThreadIsEnding) {
    std::mutex lock;
    std::map<int, std::vector<int>> seen;
    // The runner replaces real sending and runs on the send queue's thread, hence the lock.
    Manager().SetSendRunner([&](SendTask& send) {
        std::lock_guard guard(lock);
        seen[send.focusPause].push_back(send.msgPause);
    });
    // FaqSender and TaskManager share one queue object.
    EXPECT_EQ(&FaqSender::GetInstance().Queue(), &Manager().Sends());
    constexpr int kProducers = 4;
    constexpr int kSends = 300;
    {
        // jthreads join when the block ends, so every push is made before WaitIdle.
        std::vector<std::jthread> producers;
        for (int p = 0; p < kProducers; ++p) {
            producers.emplace_back([p] {
                for (int i = 0; i < kSends; ++i) {
                    auto send = std::make_unique<SendTask>();
                    // focusPause marks the producer and msgPause the sequence number, so seen
                    // groups each producer's sends in push order.
                    send->focusPause = p;
                    send->msgPause = i;
                    Manager().PushSendTask(std::move(send));
                    if (i % 5 == 0) {
                        std::this_thread::yield(); // let the thread find the queue empty now and then
                    }
                }
            });
        }
    }
    Manager().Sends().WaitIdle();
    // All 4 × 300 = 1200 sends arrive, each producer's in its own order.
    ASSERT_EQ(seen.size(), static_cast<size_t>(kProducers));
    for (const auto& [producer, numbers] : seen) {
        ASSERT_EQ(numbers.size(), static_cast<size_t>(kSends)) << producer;
        EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end())) << producer;
    }
    // Once idle, the queue's thread has ended.
    EXPECT_FALSE(Manager().Sends().Running());
}

} // namespace
