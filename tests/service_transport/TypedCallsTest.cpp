#include "StandinFixture.h"

#include "data/ConfigManager.h"
#include "foundation/Digest.h"
#include "foundation/Endpoints.h"
#include "service/TypedCalls.h"

#include <httplib.h>

namespace {

// The same handler answers both POST and GET. body is captured by copy because the route outlives
// this call.
void AnswerWith(const std::string& path, const std::string& body) {
    StandinEnvironment::Get().Server().Route("POST", path,
                                             [body](const standin::RecordedRequest&, httplib::Response& response) {
                                                 response.set_content(body, "application/json");
                                             },
                                             {false});
    StandinEnvironment::Get().Server().Route("GET", path,
                                             [body](const standin::RecordedRequest&, httplib::Response& response) {
                                                 response.set_content(body, "application/json");
                                             },
                                             {false});
}

} // namespace

using TypedCalls = StandinTest;

TEST_F(TypedCalls, FailuresBecomeCodesAndMessagesByTheCallKind) {
    AnswerWith("/client/test/refused", R"({"code":0,"message":"分类名称重复"})");
    AnswerWith("/client/test/empty", "");
    AnswerWith("/client/test/bad-member", R"({"code":1,"items":{"categories":"x"}})");

    // A POST failure keeps code 0 and a message fixed for each kind of failure. An unreadable GET
    // reply instead gives code -1 with the parser's own text. Both log the address together with
    // the parse error.
    const ApiResult<CategorySync> refused = HttpPostResult<CategorySync>(Url("/client/test/refused"), {});
    EXPECT_EQ(refused.code, 0);
    EXPECT_EQ(refused.message, "分类名称重复");

    const ApiResult<CategorySync> empty = HttpPostResult<CategorySync>(Url("/client/test/empty"), {});
    EXPECT_EQ(empty.code, 0);
    EXPECT_EQ(empty.message, "HTTP请求失败");
    EXPECT_NE(
        Log().find("HTTP POST " + Url("/client/test/empty") + " fail to parse response: [json.exception.parse_error"),
        std::string::npos);
    const ApiResult<Dummy> emptyGet = HttpGetResult<Dummy>(Url("/client/test/empty"));
    EXPECT_EQ(emptyGet.code, -1);
    EXPECT_NE(emptyGet.message.find("[json.exception.parse_error.101]"), std::string::npos) << emptyGet.message;
    EXPECT_NE(Log().find("HTTP GET " + Url("/client/test/empty") + " fail to parse response: "), std::string::npos);

    // One member of the wrong type, here a string where the categories list belongs, fails the
    // whole reply, not just that member.
    const ApiResult<CategorySync> badMember = HttpPostResult<CategorySync>(Url("/client/test/bad-member"), {});
    EXPECT_EQ(badMember.code, 0) << "a wrong member type fails the whole reply";
    EXPECT_EQ(badMember.message, "HTTP请求失败");

    // A 500 gives code 500 on GET but 0 on POST. Both messages show 0-500, read as transport code
    // then status, as the 28-0 time-out below shows.
    Server().SetFault("/client/ping", standin::Fault::Status(500));
    const ApiResult<Dummy> get500 = HttpGetResult<Dummy>(Url("/client/ping"));
    EXPECT_EQ(get500.code, 500);
    EXPECT_EQ(get500.message, "请求失败（错误码：0-500）");
    Server().SetFault("/client/echo", standin::Fault::Status(500));
    const ApiResult<Dummy> post500 = HttpPostResult<Dummy>(Url("/client/echo"), {});
    EXPECT_EQ(post500.code, 0);
    EXPECT_EQ(post500.message, "请求失败（错误码：0-500）");

    Server().SetFault("/client/echo", standin::Fault::Malformed());
    EXPECT_EQ(HttpPostResult<Dummy>(Url("/client/echo"), {}).message, "HTTP请求失败");
    // A 401 gives the log-in-again message. An upload with no file gives its own message.
    Server().SetFault("/client/echo", standin::Fault::Status(401));
    EXPECT_EQ(HttpPostResult<Dummy>(Url("/client/echo"), {}).message, "请重新登录");
    EXPECT_EQ(HttpPostFileResult<ImportResult>(Url("/client/answer/upload"), {}).message, "没有文件需要上传");
}

// The address of a reply that is not JSON goes to the log like every other: without its secrets
// (the sign-up finish carries its session in the query).
TEST_F(TypedCalls, AnUnreadableReplyLogsItsAddressWithoutItsSecrets) {
    AnswerWith("/client/test/empty", "");
    // Values of JSESSIONID and of the percent-encoded key become ***, while step=3 stays. Keys are
    // logged as written.
    const std::string post = Url("/client/test/empty?JSESSIONID=sess-secret&step=3");
    EXPECT_EQ(HttpPostResult<Dummy>(post, {}).message, "HTTP请求失败");
    const std::string get = Url("/client/test/empty?to%6Ben=token-secret");
    EXPECT_EQ(HttpGetResult<Dummy>(get).code, -1);
    const std::string log = Log();
    EXPECT_NE(log.find("HTTP POST " + Url("/client/test/empty?JSESSIONID=***&step=3") + " fail to parse response: "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("HTTP GET " + Url("/client/test/empty?to%6Ben=***") + " fail to parse response: "),
              std::string::npos)
        << log;
    // Neither secret value may appear anywhere in the log.
    for (const char* secret : {"sess-secret", "token-secret"}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
}

TEST_F(TypedCalls, WideAndNarrowAddressesSendTheSameRequest) {
    // The wide address is converted, and both requests must match in body and headers.
    // /client/echo answers code 1.
    const ApiResult<Dummy> narrow = HttpPostResult<Dummy>(Url("/client/echo"), {{"k", "v"}});
    const ApiResult<Dummy> wide = HttpPostResult<Dummy>(Utf8ToUtf16(Url("/client/echo")), {{"k", "v"}});
    EXPECT_EQ(narrow.code, 1);
    EXPECT_EQ(wide.code, 1);
    const auto requests = Server().Requests("/client/echo");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, requests[1].body);
    EXPECT_EQ(requests[0].headers, requests[1].headers);
}

TEST_F(TypedCalls, JsonPostCarriesTheParametersAndItsBodyUnchanged) {
    const std::string body = R"({"dir":"cloud/","categoryId":4,"paths":["a b.txt","中.pdf"]})";
    const ApiResult<Dummy> result = HttpPostJsonResult(Url("/client/echo"), body);
    EXPECT_EQ(result.code, 1);
    const standin::RecordedRequest request = Server().Requests("/client/echo").at(0);
    EXPECT_EQ(request.body, body);
    EXPECT_EQ(request.Header("Content-Type"), "application/json");
    EXPECT_EQ(request.Header("userId"), "1001");
    EXPECT_EQ(request.Field("categoryId"), "4");
}

TEST_F(TypedCalls, AFormFarAboveEightKilobytesReachesTheRouteWhole) {
    // What a batch of 500 package rows weighs: well above the 8192 bytes the library's form limit allows.
    std::string json = "[";
    // Each row holds commas, quotes, &, =, + and %, so the form encoding is exercised. 500 rows
    // pass 32768 bytes, four times the 8192 limit.
    for (int i = 0; i < 500; ++i) {
        json += std::string(i ? "," : "") + R"({"answer":"a,b \"c\" 中文 & = + %","categoryName":"导入","img":"",)" +
                R"("question":"问题)" + std::to_string(i) + R"(","questionColor":"","subCategoryName":""})";
    }
    json += "]";
    ASSERT_GT(json.size(), 8192u * 4);
    const ApiResult<ImportResult> result = HttpPostResult<ImportResult>(
        Url("/client/answer/upload/json"), {{"type", "2"}, {"questionColor", ""}, {"json", json}});
    EXPECT_EQ(result.code, 1) << result.message;
    EXPECT_EQ(result.items.successNum, 500);
    // The route must receive the json field unchanged and count all 500 rows.
    EXPECT_EQ(Server().Requests("/client/answer/upload/json").at(0).Field("json"), json);
}

TEST_F(TypedCalls, MultipartReplyIsRead) {
    const std::filesystem::path file = StandinEnvironment::Get().Folder() / "import.csv";
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the upload reads it.
    std::ofstream(file) << "q,a\n";
    const ApiResult<ImportResult> result = HttpPostFileResult<ImportResult>(
        Url("/client/answer/upload"), {{"uploadFiles", file.string()}, {"type", "1"}, {"questionColor", ""}});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.items.successNum, 1);
    EXPECT_EQ(result.items.importResult, "导入完成");
    EXPECT_TRUE(std::filesystem::exists(StandinEnvironment::Get().Folder() / "data" / "uploads" / "import.csv"));
}

// The login the program performs, then the first sync of the public scope in pages, an edit, and
// the sync after it that brings back only the edited reply with a later date.
TEST_F(TypedCalls, EditOnTheServiceComesBackInTheNextSyncWithALaterDate) {
    const std::string time = "1700000000";
    // The login signs the time with the app token and sends the password as an MD5 hex digest. The
    // reply must carry the sample token and user id 1001.
    const ResultData login = HttpPost(Url("/client/login"), {{"userId", standin::kSampleAccount},
                                                             {"token", SignWithAppToken(time)},
                                                             {"time", time},
                                                             {"pwd", Md5Hex(standin::kSamplePassword)}});
    ASSERT_TRUE(login.success);
    const nlohmann::json reply = nlohmann::json::parse(login.body);
    ASSERT_EQ(reply["code"], 1) << login.body;
    EXPECT_EQ(reply["items"]["token"], standin::kSampleToken);
    EXPECT_EQ(reply["items"]["user"]["id"], "1001");

    const ApiResult<CategorySync> categories =
        HttpPostResult<CategorySync>(ServiceUrl(kApiCategorySync), {{"type", "1"}, {"lastChangeDate", ""}});
    ASSERT_EQ(categories.code, 1);
    EXPECT_EQ(categories.items.categories.size(), 2u);
    // The lastChangeDate of this first category sync is the watermark that the later answer sync
    // asks from.
    const std::string watermark = categories.items.lastChangeDate;
    ASSERT_FALSE(watermark.empty());

    std::vector<FaqItem> all;
    int startId = 0;
    // offset grows by 50 per page, and startId is the last id seen. The loop ends at an empty page
    // or after five pages, and the 60 rows gathered must run from id 1 to id 60.
    for (int page = 0; page < 5; ++page) {
        const ApiResult<AnswerPage> answers =
            HttpPostResult<AnswerPage>(ServiceUrl(kApiAnswerSync), {{"type", "1"},
                                                                    {"offset", std::to_string(50 * page)},
                                                                    {"lastChangeDate", ""},
                                                                    {"startId", std::to_string(startId)}});
        ASSERT_EQ(answers.code, 1);
        EXPECT_EQ(answers.items.totalNum, 60);
        if (answers.items.answers.empty()) {
            break;
        }
        all.insert(all.end(), answers.items.answers.begin(), answers.items.answers.end());
        startId = answers.items.answers.back().id;
    }
    ASSERT_EQ(all.size(), 60u);
    EXPECT_EQ(all.front().id, 1);
    EXPECT_EQ(all.back().id, 60);

    // The two image paths are joined with |||, and the row read back holds them as two entries.
    // GetAnswerWithImageTags appends #图2# for the second image after the #图1# already in the
    // answer.
    const ApiResult<AnswerPage> edited = HttpPostResult<AnswerPage>(
        ServiceUrl(kApiAnswerUpdate), {{"answerId", "7"},
                                       {"type", "1"},
                                       {"categoryId", "2"},
                                       {"getFlag", "1"},
                                       {"localId", ""},
                                       {"question", "怎么退货？"},
                                       {"answer", "七天内可退 & 换#图1#"},
                                       {"questionColor", "FF0000"},
                                       {"img", "faqdata/images/a.png|||faqdata/images/b.png"}});
    ASSERT_EQ(edited.code, 1) << edited.message;
    ASSERT_EQ(edited.items.answers.size(), 1u);
    EXPECT_GT(edited.items.answers[0].updateDate, watermark);

    // Asking from the watermark must return only the edited row 7, with a date above both the
    // watermark and all[6] from the first sync.
    const ApiResult<AnswerPage> after = HttpPostResult<AnswerPage>(
        ServiceUrl(kApiAnswerSync), {{"type", "1"}, {"offset", "0"}, {"lastChangeDate", watermark}, {"startId", "0"}});
    ASSERT_EQ(after.code, 1);
    ASSERT_EQ(after.items.answers.size(), 1u);
    const FaqItem& row = after.items.answers[0];
    EXPECT_EQ(row.id, 7);
    EXPECT_EQ(row.question, "怎么退货？");
    EXPECT_EQ(row.categoryId, 2);
    EXPECT_EQ(row.images, (std::vector<std::string>{"faqdata/images/a.png", "faqdata/images/b.png"}));
    EXPECT_EQ(row.GetAnswerWithImageTags(), u"七天内可退 & 换#图1##图2#");
    EXPECT_GT(row.updateDate, watermark);
    EXPECT_GT(row.updateDate, all[6].updateDate);
}

TEST_F(TypedCalls, SupportedAppTableComesEncipheredWithinItsTimeLimit) {
    ConfigManager& config = ConfigManager::GetInstance();
    // ResetForTest empties the table, and the hooks are installed again. A transport second of 50
    // ms sets the fetch's time limit.
    config.ResetForTest();
    InstallServiceHooks();
    SetTransportSecondLength(std::chrono::milliseconds(50));
    config.FetchSupportImConfig();
    ASSERT_NE(config.FindProfileById(u"StandinChat"), nullptr);
    const standin::RecordedRequest request = Server().Requests("/client/support/im/v2").at(0);
    EXPECT_EQ(request.query, "version=3");
    EXPECT_EQ(request.Header("token"), standin::kSampleToken);

    // An answer slower than the whole limit ends the fetch after one try; the table stays as it was.
    config.ResetForTest();
    Server().ClearRequests();
    // The delayed answer ends the fetch after a single request. The log shows transport code 28,
    // libcurl's time-out, with status 0, and the table stays empty.
    Server().SetFault("/client/support/im/v2", standin::Fault::Delay(1500));
    config.FetchSupportImConfig();
    EXPECT_TRUE(config.GetProfiles().empty());
    EXPECT_EQ(Server().CountRequests("/client/support/im/v2"), 1u);
    EXPECT_NE(Log().find("fail to server follow config (enc), code 28-0"), std::string::npos);

    // Quick failures are retried within the limit.
    Server().ClearRequests();
    // A cut-off body fails quickly, so the fetch retries within the limit, three requests in all.
    Server().SetFault("/client/support/im/v2", standin::Fault::CutBody());
    config.FetchSupportImConfig();
    EXPECT_EQ(Server().CountRequests("/client/support/im/v2"), 3u);
    // The table is reset again so later tests start empty. StandinTest::TearDown restores the
    // second length.
    config.ResetForTest();
}
