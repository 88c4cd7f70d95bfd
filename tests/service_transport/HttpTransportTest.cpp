#include "StandinFixture.h"

#include "foundation/UiHelpers.h"
#include "platform/win/PlatformLog.h"
#include "platform/win/testing/UiTestHarness.h"
#include "service/ServiceMessages.h"
#include "service/ServiceOrigin.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <thread>

namespace {

// The header lines of a request block, without the request line.
std::vector<std::string> HeaderLines(const std::string& block) {
    std::vector<std::string> lines;
    std::istringstream in(block);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::string Narrow(const std::u16string& text) {
    return Utf16ToUtf8(text);
}

} // namespace

using HttpTransport = StandinTest;

TEST_F(HttpTransport, HeaderLinesAreTheRequestParametersInKeyOrder) {
    const ResultData result = HttpPost(Url("/client/echo"), {{"b", "2"}, {"a", "1"}});
    ASSERT_TRUE(result.success) << Narrow(result.message);
    const std::vector<TransferAttempt> attempts = Attempts();
    ASSERT_EQ(attempts.size(), 1u);
    const std::vector<std::string> lines = HeaderLines(attempts[0].requestHeaders);
    const std::vector<std::string> expected = {"agentId: A7",
                                               "companyId: 88",
                                               "diskid: 00:11:22:33:44:55",
                                               "os: Debian GNU/Linux 12",
                                               std::string("token: ") + standin::kSampleToken,
                                               "userId: 1001",
                                               "version: 9.9.9.9"};
    std::vector<std::string> ours;
    for (const std::string& line : lines) {
        for (const std::string& want : expected) {
            if (line == want) {
                ours.push_back(line);
            }
        }
    }
    EXPECT_EQ(ours, expected) << attempts[0].requestHeaders;
    EXPECT_EQ(attempts[0].requestHeaders.rfind("POST /client/echo HTTP/1.1\r\n", 0), 0u);
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("User-Agent", 0) == 0; }),
        0);

    const standin::RecordedRequest request = Server().Requests("/client/echo").at(0);
    EXPECT_EQ(request.Header("diskid"), "00:11:22:33:44:55");
    EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_FALSE(request.HasHeader("Expect"));
}

TEST_F(HttpTransport, FormBodyEscapesValuesButNotKeys) {
    const ResultData result =
        HttpPost(Url("/client/echo"), {{"q&a", "x&y z"}, {"text", "中 文+=%"}, {"safe", "AZaz09-._~"}, {"empty", ""}});
    ASSERT_TRUE(result.success);
    const standin::RecordedRequest request = Server().Requests("/client/echo").at(0);
    EXPECT_EQ(request.body, "empty=&q&a=x%26y%20z&safe=AZaz09-._~&text=%E4%B8%AD%20%E6%96%87%2B%3D%25");
    // The query-value encoder differs on purpose: a blank is "+" and "-._~" are escaped.
    EXPECT_EQ(UrlEncode("a b-c._~中"), "a+b%2Dc%2E%5F%7E%E4%B8%AD");
}

TEST_F(HttpTransport, PostWithoutFieldsSendsAnEmptyBodyAndNeverReadsStandardInput) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const std::string bait = "STANDARD-INPUT-MUST-NOT-BE-SENT";
    ASSERT_EQ(::write(pipeFds[1], bait.data(), bait.size()), static_cast<ssize_t>(bait.size()));
    ::close(pipeFds[1]);
    const int savedStdin = ::dup(STDIN_FILENO);
    ::dup2(pipeFds[0], STDIN_FILENO);
    const ResultData result = HttpPost(Url("/client/echo"), {});
    ::dup2(savedStdin, STDIN_FILENO);
    ::close(savedStdin);
    ::close(pipeFds[0]);

    ASSERT_TRUE(result.success) << Narrow(result.message);
    const standin::RecordedRequest request = Server().Requests("/client/echo").at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_TRUE(request.body.empty());
    EXPECT_EQ(request.Header("Content-Length"), "0");
}

TEST_F(HttpTransport, ResultMessagesByOutcome) {
    struct Case {
        standin::Fault fault;
        bool success;
        int transportCode;
        int status;
        std::u16string message;
    };
    const std::vector<Case> cases = {
        {standin::Fault(), true, 0, 200, u"请求成功"},
        {standin::Fault::Status(204), false, 0, 204, u"请求失败（错误码：0-204）"},
        {standin::Fault::Status(500), false, 0, 500, u"请求失败（错误码：0-500）"},
        {standin::Fault::Status(403), false, 0, 403, u"请重新登录"},
        {standin::Fault::Status(401), false, 0, 401, u"请重新登录"},
        {standin::Fault::Delay(900), false, CURLE_OPERATION_TIMEDOUT, 0, u"请求失败（错误码：28-0）"},
    };
    for (const Case& c : cases) {
        Server().SetFault("/client/echo", c.fault);
        const ResultData result = HttpPost(Url("/client/echo"), {{"a", "1"}});
        EXPECT_EQ(result.success, c.success) << c.fault.status;
        EXPECT_EQ(result.transportCode, c.transportCode) << c.fault.status;
        EXPECT_EQ(result.httpStatus, c.status);
        EXPECT_EQ(result.message, c.message) << Narrow(result.message);
        EXPECT_EQ(result.body.empty(), !c.success);
        const LastServiceResult last = GetLastServiceResult();
        EXPECT_EQ(last.transportCode, c.transportCode);
        EXPECT_EQ(last.httpStatus, c.status);
    }
    EXPECT_EQ(FormatOperationError(u"", u"保存失败"), u"保存失败（错误码：28-0）");
}

TEST_F(HttpTransport, TimeoutsOfFortyFiveSecondsOrLessBecomeSixty) {
    EXPECT_EQ(EffectiveTimeoutSeconds(10), 60);
    EXPECT_EQ(EffectiveTimeoutSeconds(45), 60);
    EXPECT_EQ(EffectiveTimeoutSeconds(46), 46);
    EXPECT_EQ(EffectiveTimeoutSeconds(600), 600);
    // A GET asked for 10 s still waits for an answer that takes 25 s.
    Server().SetFault("/client/ping", standin::Fault::Delay(250));
    const ResultData result = HttpGet(Url("/client/ping"), 10);
    EXPECT_TRUE(result.success) << Narrow(result.message);
    EXPECT_EQ(Server().CountRequests("/client/ping"), 1u);
}

TEST_F(HttpTransport, PostIsNotSentAgainOnceItMayHaveReachedTheService) {
    struct Case {
        standin::Fault fault;
        int code;
    };
    const std::vector<Case> cases = {{standin::Fault::Delay(900), CURLE_OPERATION_TIMEDOUT},
                                     {standin::Fault::CutBody(), CURLE_PARTIAL_FILE}};
    for (const Case& c : cases) {
        Server().ClearRequests();
        Server().SetFault("/client/echo", c.fault);
        Server().SetFault("/client/ping", c.fault);
        EXPECT_EQ(HttpPost(Url("/client/echo"), {{"a", "1"}}).transportCode, c.code);
        EXPECT_EQ(Server().CountRequests("/client/echo"), 1u) << c.code;
        EXPECT_EQ(HttpGet(Url("/client/ping"), 60).transportCode, c.code);
        EXPECT_EQ(Server().CountRequests("/client/ping"), 3u) << c.code;
    }
}

TEST_F(HttpTransport, ThreeAttemptsAgainstAClosedPort) {
    const std::string url = "https://127.0.0.1:" + std::to_string(ClosedPort()) + "/client/ping";
    const ResultData get = HttpGet(url, 60);
    EXPECT_EQ(get.transportCode, CURLE_COULDNT_CONNECT);
    EXPECT_EQ(get.message, u"请求失败（错误码：7-0）");
    const ResultData post = HttpPost(url, {{"a", "1"}});
    EXPECT_EQ(post.transportCode, CURLE_COULDNT_CONNECT);
    const std::vector<TransferAttempt> attempts = Attempts();
    ASSERT_EQ(attempts.size(), 6u);
    for (const TransferAttempt& attempt : attempts) {
        EXPECT_EQ(attempt.transportCode, CURLE_COULDNT_CONNECT);
    }
}

TEST_F(HttpTransport, SelfSignedServerFailsAndLaterCallsStillVerify) {
    standin::CertificateFiles selfSigned;
    std::string error;
    ASSERT_TRUE(standin::MakeSelfSignedCertificate(StandinEnvironment::Get().Folder() / "certs", selfSigned, &error))
        << error;
    standin::StandinServer impostor({selfSigned.serverCert, selfSigned.serverKey});
    impostor.Route("GET", "/client/ping", [](const standin::RecordedRequest&, httplib::Response&) {}, {false});
    ASSERT_TRUE(impostor.Start());

    const ResultData first = HttpGet(impostor.BaseUrl() + "/client/ping", 60);
    EXPECT_FALSE(first.success);
    EXPECT_EQ(first.transportCode, CURLE_PEER_FAILED_VERIFICATION);
    EXPECT_EQ(first.message, u"请求失败（错误码：60-0）");
    EXPECT_TRUE(GlobalData::GetInstance().tlsVerifyPeer.load());
    EXPECT_TRUE(HttpGet(Url("/client/ping"), 60).success);
    const ResultData again = HttpPost(impostor.BaseUrl() + "/client/ping", {});
    EXPECT_EQ(again.transportCode, CURLE_PEER_FAILED_VERIFICATION);
    EXPECT_EQ(impostor.CountRequests("/client/ping"), 0u) << "no request ever passed the failed handshake";
    impostor.Stop();
}

TEST_F(HttpTransport, RedirectsStayOnHttps) {
    Server().SetFault("/client/echo",
                      standin::Fault::Redirect("http://127.0.0.1:" + std::to_string(Server().Port()) + "/client/ping"));
    const ResultData plain = HttpPost(Url("/client/echo"), {});
    EXPECT_FALSE(plain.success);
    EXPECT_EQ(plain.transportCode, CURLE_UNSUPPORTED_PROTOCOL);
    Server().SetFault("/client/echo", standin::Fault::Redirect(Url("/client/ping")));
    EXPECT_TRUE(HttpPost(Url("/client/echo"), {}).success);
}

// A host name is the same in any letter case: an address that spells the service's host in
// another case than its base gets the session, and one on another host gets none.
TEST_F(HttpTransport, TheServicesHostIsItsOriginInAnyLetterCase) {
    Server().Route(
        "GET", "/client/test/landing",
        [](const standin::RecordedRequest&, httplib::Response& response) {
            response.set_content("landed", "text/plain");
        },
        standin::RouteOptions::Open());
    const std::string port = std::to_string(Server().Port());
    struct Case {
        std::string base;
        std::string host;
        bool session;
    };
    const std::vector<Case> cases = {
        {"https://LocalHost:" + port, "localhost", true},       {"https://localhost:" + port, "LOCALHOST", true},
        {"https://LOCALHOST:" + port + "/", "LocalHost", true}, {"https://LocalHost:" + port, "127.0.0.1", false},
        {"https://127.0.0.1:" + port, "LocalHost", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base + " and " + c.host);
        AppSettings::Set(settings::kServiceBase, c.base);
        Server().ClearRequests();
        const std::string url = "https://" + c.host + ":" + port + "/client/test/landing";
        EXPECT_EQ(IsServiceOrigin(url), c.session);
        EXPECT_TRUE(HttpGet(url, 60).success);
        const std::vector<standin::RecordedRequest> sent = Server().Requests("/client/test/landing");
        EXPECT_EQ(sent.size(), 1u);
        for (const standin::RecordedRequest& request : sent) {
            EXPECT_EQ(request.Header("token"), c.session ? standin::kSampleToken : "");
        }
    }
    AppSettings::Set(settings::kServiceBase, Server().BaseUrl());
}

TEST_F(HttpTransport, SessionEndsOnceWhenManyCallsSeeTheRefusal) {
    UiTestHarness ui;
    RecordingWindow mainWindow(u"parlavoxWnd");
    GlobalData& data = GlobalData::GetInstance();
    data.systemConf.mainWnd = mainWindow.Handle();
    data.loggedIn = true;
    std::atomic<int> stops{0};
    SetHttpThreadStopper([&stops] { ++stops; });
    Server().SetFault("/client/echo", standin::Fault::Status(401));

    std::vector<ResultData> results(6);
    {
        std::vector<std::jthread> callers;
        for (ResultData& result : results) {
            callers.emplace_back([&result] { result = HttpPost(StandinEnvironment::Get().Url("/client/echo"), {}); });
        }
    }
    for (const ResultData& result : results) {
        EXPECT_EQ(result.message, u"请重新登录");
        EXPECT_EQ(result.httpStatus, 401);
    }
    EXPECT_FALSE(data.loggedIn.load());
    EXPECT_EQ(data.lastHttpStatus.load(), 401);
    EXPECT_EQ(stops.load(), 6) << "every call tells the task thread to stop";
    ui.PumpUntilIdle();
    EXPECT_EQ(mainWindow.Count(WM_KICK_OFF), 1u);

    // A later refusal after the session ended posts nothing more.
    Server().SetFault("/client/echo", standin::Fault::Status(403));
    EXPECT_EQ(HttpPost(Url("/client/echo"), {}).message, u"请重新登录");
    ui.PumpUntilIdle();
    EXPECT_EQ(mainWindow.Count(WM_KICK_OFF), 1u);
    EXPECT_EQ(data.lastHttpStatus.load(), 401);
}

TEST_F(HttpTransport, SecretsNeverReachTheLogAndBodiesAreCut) {
    const std::string longText(5000, 'z');
    Server().Route("POST", "/client/test/secret-reply",
                   [longText](const standin::RecordedRequest&, httplib::Response& response) {
                       response.set_content(
                           R"({"code":1,"items":{"token":"reply-secret-token","policyBase64":"cG9saWN5",)"
                           R"("signature":"sig-secret","note":")" +
                               longText + "\"}}",
                           "application/json");
                   },
                   {false});
    // The sign-up finish carries its session in the query.
    ASSERT_TRUE(HttpPost(Url("/client/test/secret-reply?JSESSIONID=sess-secret&step=3"),
                         {{"pwd", "pwd-secret"}, {"time", "123"}})
                    .success);
    ASSERT_TRUE(HttpPostJson(Url("/client/echo"), {{"Authorization", "Bearer auth-secret"}},
                             R"({"password":"json-secret","name":"ok"})")
                    .success);
    const std::string log = Log();
    for (const char* secret : {standin::kSampleToken, "pwd-secret", "reply-secret-token", "sig-secret", "cG9saWN5",
                               "auth-secret", "json-secret", "sess-secret"}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
    EXPECT_NE(log.find("http post " + Url("/client/test/secret-reply?JSESSIONID=***&step=3") +
                       ", timeout: 60, headers: agentId=A7&"),
              std::string::npos);
    EXPECT_NE(log.find("url: " + Url("/client/test/secret-reply?JSESSIONID=***&step=3") + ", curl code: 0"),
              std::string::npos);
    EXPECT_NE(log.find("pwd=***&time=123&"), std::string::npos);
    EXPECT_NE(log.find("\"name\":\"ok\""), std::string::npos);
    EXPECT_NE(log.find("...("), std::string::npos);
    EXPECT_EQ(log.find(longText), std::string::npos);
    EXPECT_LT(log.size(), 4000u);

    EXPECT_EQ(RedactBodyForLog(R"({"user":{"token" : "t1"},"list":["token"]})"),
              R"({"user":{"token" : "***"},"list":["token"]})");
    EXPECT_EQ(RedactBodyForLog("userId=u&pwd=p&token=t"), "userId=u&pwd=***&token=***");
    // A signed link in a reply (the login's contact picture) is an address like any other.
    EXPECT_EQ(
        RedactBodyForLog(R"({"items":{"contactQRCodeUrl":"https://s/o?key=a&Signature=sig","list":["ftp://u:p@h/"]}})"),
        R"({"items":{"contactQRCodeUrl":"https://s/o?key=a&Signature=***","list":["ftp://***@h/"]}})");
    EXPECT_EQ(RedactBodyForLog(R"({"url":"https:\/\/s\/o?Signature=sig"})"),
              R"({"url":"https:\/\/s\/o?Signature=***"})");
}

// However an address spells a secret, the log gets it masked: names of the query, the fragment
// and path parameters compared after percent-decoding and without regard to case, pairs parted by
// "&" or ";" but a secret's query value read to the next "&", and the user information after a
// scheme however many slashes follow it, as libcurl reads it.
TEST(TransportLog, AnAddressReachesTheLogWithItsSecretsMasked) {
    struct Case {
        std::string url;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {"https://h/p?token=t1&x=1", "https://h/p?token=***&x=1"},
        {"https://h/p?TOKEN=t1", "https://h/p?TOKEN=***"},
        {"https://h/p?to%6Ben=t1&a=b", "https://h/p?to%6Ben=***&a=b"},
        {"https://h/p?%54oken=t1", "https://h/p?%54oken=***"},
        {"https://h/p?%70wd=p1", "https://h/p?%70wd=***"},
        {"https://h/client/register/finish?JSESSIONID=s1", "https://h/client/register/finish?JSESSIONID=***"},
        {"https://h/p?a=1;jsessionid=s1", "https://h/p?a=1;jsessionid=***"},
        {"https://h/app;jsessionid=s1?x=1", "https://h/app;jsessionid=***?x=1"},
        {"https://h/app;JSESSIONID=s1", "https://h/app;JSESSIONID=***"},
        {"https://h/app;JSession%49d=s1/next", "https://h/app;JSession%49d=***/next"},
        {"https://h/a;v=1;jsessionid=s1/b;x=2", "https://h/a;v=1;jsessionid=***/b;x=2"},
        {"https://user:pass@h:8443/p?x=1", "https://***@h:8443/p?x=1"},
        {"https://h:443@elsewhere.example/p", "https://***@elsewhere.example/p"},
        {"https://h/p#access_token=t1&state=2", "https://h/p#access_token=***&state=2"},
        {"https://h/oss/object?key=a.png&OSSAccessKeyId=k1&Signature=s1&Expires=9",
         "https://h/oss/object?key=a.png&OSSAccessKeyId=***&Signature=***&Expires=9"},
        // A name's last escape, at the very end of the name.
        {"https://h/p?toke%6E=t1", "https://h/p?toke%6E=***"},
        {"https://h/p#a=1;access_token=t1", "https://h/p#a=1;access_token=***"},
        // The server reads a value to the next "&", whatever ";" it holds.
        {"https://h/p?token=t2;x=t2b&y=1", "https://h/p?token=***&y=1"},
        {"https://h/p?a=1;jsessionid=s1;x=s1b&b=2", "https://h/p?a=1;jsessionid=***&b=2"},
        {"https://h/p#access_token=t1;x=t1b&state=2", "https://h/p#access_token=***&state=2"},
        {"https://h/p?a=x;y&token=t1", "https://h/p?a=x;y&token=***"},
        // libcurl reads user information after any number of slashes.
        {"https:/user:pw1@h/p", "https:/***@h/p"},
        {"https:///user:pw1@h/p", "https:///***@h/p"},
        {"https:user:pw1@h/p", "https:***@h/p"},
        // A second "://" in the path is a path, and an address of its own.
        {"https:/h/app;jsessionid=s1/go/https://o/p", "https:/h/app;jsessionid=***/go/https://o/p"},
        {"h/app;jsessionid=s1/go/https://o/p", "h/app;jsessionid=***/go/https://o/p"},
        {"https://h/app;jsessionid=s1/to/https://u:pw1@o/p;jsessionid=s2",
         "https://h/app;jsessionid=***/to/https://***@o/p;jsessionid=***"},
        // Nothing secret: as it is.
        {"https://h/client/answer/image?url=a%2Fb.png&id=3", "https://h/client/answer/image?url=a%2Fb.png&id=3"},
        {"https://h/p?x=1#part", "https://h/p?x=1#part"},
        {"https://h/p?mail=a@b.c", "https://h/p?mail=a@b.c"},
        {"https://h/a@b/c", "https://h/a@b/c"},
        {"faqdata/images/icon@2x.png", "faqdata/images/icon@2x.png"},
        {"https://h/p?token", "https://h/p?token"},
        {"faqdata/images/a.png", "faqdata/images/a.png"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RedactUrlForLog(c.url), c.logged) << c.url;
    }

    // The layer below the service writes addresses by the same rule once the program connects it,
    // and before that only their scheme and host.
    const std::string url = "https://user:pass@h:8443/app;jsessionid=s1?token=t1#x";
    SetPlatformUrlRedactor(nullptr);
    EXPECT_EQ(PlatformLoggedUrl(url), "https://h:8443");
    InstallServiceHooks();
    EXPECT_EQ(PlatformLoggedUrl(url), "https://***@h:8443/app;jsessionid=***?token=***#x");
}

// A JSON body is masked by what it says, not by how it spells it: names and addresses are read
// with their escapes, and a secret member's value is masked whatever its type.
TEST(TransportLog, ABodyReachesTheLogWithItsSecretsMasked) {
    struct Case {
        std::string body;
        std::string logged;
    };
    const std::vector<Case> cases = {
        // A signed link as a common Java library writes it.
        {R"({"url":"https://b.oss.example/o.png?OSSAccessKeyId\u003dK1\u0026Expires\u003d1\u0026Signature\u003dS1"})",
         R"({"url":"https://b.oss.example/o.png?OSSAccessKeyId\u003d***\u0026Expires\u003d1\u0026Signature\u003d***"})"},
        {R"({"u":"https:\/\/user:pw1@h\/p"})", R"({"u":"https:\/\/***@h\/p"})"},
        {R"({"u":"https\u003a//user:pw1\u0040h/p?a=1\u0026to%6Ben=t1"})",
         R"({"u":"https\u003a//***\u0040h/p?a=1\u0026to%6Ben=***"})"},
        {R"({"to\u006ben":"t1","n":"v"})", R"({"to\u006ben":"***","n":"v"})"},
        {R"({"pass\u0077ord" : "p1"})", R"({"pass\u0077ord" : "***"})"},
        // Values that are not strings.
        {R"({"token":12345678,"n":1})", R"({"token":"***","n":1})"},
        {R"({"password":{"v":"p1"},"n":1})", R"({"password":"***","n":1})"},
        {R"({"tokens":["t1","t2"],"n":[1]})", R"({"tokens":"***","n":[1]})"},
        {R"({"token":{"a":"}","b":[1,{"c":"]"}]},"n":"v"})", R"({"token":"***","n":"v"})"},
        {R"({"token": -1.5e3 ,"n":1})", R"({"token": "***" ,"n":1})"},
        {R"([{"token":12},{"token":{"x":[]}}])", R"([{"token":"***"},{"token":"***"}])"},
        // Cut off inside the value.
        {R"({"token":{"a":"b")", R"({"token":"***")"},
        {R"({"token":12)", R"({"token":"***")"},
        {R"({"u":"https://h/p?token=t1)", R"({"u":"https://h/p?token=***)"},
        // A value with ";" inside, and escapes inside a masked value.
        {R"({"u":"https://h/p?token=t2;x=t2b&y=1"})", R"({"u":"https://h/p?token=***&y=1"})"},
        {R"({"u":"https://h/p?token=a\"b\u0026c=1"})", R"({"u":"https://h/p?token=***\u0026c=1"})"},
        {R"({"u":"https://h/\u4e2d?token=t1&x=\ud83d\ude00"})", R"({"u":"https://h/\u4e2d?token=***&x=\ud83d\ude00"})"},
        // Nothing secret: as it is.
        {R"({"token":null,"ok":true,"pwd":false})", R"({"token":null,"ok":true,"pwd":false})"},
        {R"({"note":"to\u006ben","n":"https:\/\/h\/p?x=1"})", R"({"note":"to\u006ben","n":"https:\/\/h\/p?x=1"})"},
        {R"({"tok\u0000en":"v"})", R"({"tok\u0000en":"v"})"},
        // A form body: values read to the next "&".
        {"userId=u&pwd=p;q&to%6Ben=t", "userId=u&pwd=***&to%6Ben=***"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RedactBodyForLog(c.body), c.logged) << c.body;
    }
}

namespace {

constexpr std::string_view kSecret = "S3CR3T";

// Random addresses that carry kSecret only where a reader of the address finds a secret: user
// information, secret path parameters, query and fragment values of secret names.
class SecretAddresses {
public:
    explicit SecretAddresses(unsigned seed) : m_random(seed) {}

    std::string Next() {
        std::string url = Pick({"https://", "https:/", "https:///", "https:", "HTTPS://", ""});
        if (!url.empty() && Chance(2)) {
            url += Pick({"u", "user", ""}) + ":" + std::string(kSecret) + "@";
        }
        url += Pick({"h", "h:8443", "a@h"});
        for (int i = Below(4); i > 0; --i) {
            url += "/" + Pick({"a", "a@b", "app;jsessionid=" + std::string(kSecret),
                               "x;v=1;JSESSIONID=" + std::string(kSecret) + ";w=2", "https:", "", "go"});
        }
        if (Chance(4)) {
            url += "/https://" + Pick({"", "u:" + std::string(kSecret) + "@"}) + "o/p";
        }
        for (const char* part : {"?", "#"}) {
            if (Chance(2)) {
                url += part + Pairs();
            }
        }
        return url;
    }

    // The text as a JSON string's content, each character spelled one of the ways JSON allows.
    std::string JsonSpelling(std::string_view text) {
        std::string out;
        for (const char c : text) {
            if (Chance(3) || c == '"' || c == '\\') {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
                out += escape;
            } else if (c == '/' && Chance(2)) {
                out += "\\/";
            } else {
                out += c;
            }
        }
        return out;
    }

    // A secret's name in an address, where a server decodes "%XX".
    std::string SecretName() {
        return Pick({"token", "TOKEN", "to%6Ben", "toke%6E", "%74oken", "access_token", "Signature", "OSSAccessKeyId",
                     "pwd", "jsessionid", "Authorization"});
    }
    // A secret's name as a JSON member.
    std::string SecretMember() {
        return Pick({"token", "TOKEN", "access_token", "Signature", "OSSAccessKeyId", "pwd", "password", "policy"});
    }

    std::string Pick(const std::vector<std::string>& choices) { return choices[Below(choices.size())]; }
    bool Chance(int oneIn) { return Below(oneIn) == 0; }
    int Below(size_t count) { return static_cast<int>(m_random() % count); }

private:
    std::string Pairs() {
        std::string pairs;
        for (int i = 1 + Below(4); i > 0; --i) {
            if (!pairs.empty()) {
                pairs += Pick({"&", ";"});
            }
            if (Chance(2)) {
                pairs += SecretName() + "=" + std::string(kSecret);
                if (Chance(3)) {
                    pairs += ";x=" + std::string(kSecret);
                }
            } else {
                pairs += Pick({"a", "x", "url"}) + "=" + Pick({"1", "a;b", "a%2Fb", "https://h/p", ""});
            }
        }
        return pairs;
    }

    std::mt19937 m_random;
};

} // namespace

// The same rules over many random spellings: the secret never reaches the log, and a JSON body's
// log stays JSON.
TEST(TransportLog, NoSpellingOfASecretReachesTheLog) {
    SecretAddresses make(48);
    for (int i = 0; i < 3000; ++i) {
        const std::string url = make.Next();
        const std::string logged = RedactUrlForLog(url);
        ASSERT_EQ(logged.find(kSecret), std::string::npos) << url << "\n" << logged;

        // A JSON string is an address when it holds "://" or starts with a scheme and a slash.
        const bool address = url.find("://") != std::string::npos || ToLowerA(url).starts_with("https:/");
        std::string body = "{\"k\":\"" + make.JsonSpelling(address ? url : "x") + "\",\"" +
                           make.JsonSpelling(make.SecretMember()) + "\":" +
                           make.Pick({"\"" + make.JsonSpelling(std::string(kSecret)) + "\"", "7777777",
                                      "[\"" + std::string(kSecret) + "\",7777777]",
                                      "{\"v\":\"" + std::string(kSecret) + "\",\"w\":[{}]}"}) +
                           "}";
        const std::string bodyLogged = RedactBodyForLog(body);
        nlohmann::json parsed;
        ASSERT_NO_THROW(parsed = nlohmann::json::parse(bodyLogged)) << body << "\n" << bodyLogged;
        const std::string said = parsed.dump();
        ASSERT_EQ(said.find(kSecret), std::string::npos) << body << "\n" << bodyLogged;
        ASSERT_EQ(said.find("7777777"), std::string::npos) << body << "\n" << bodyLogged;
    }
}

TEST_F(HttpTransport, NameLookupFallbackUsesTheConfiguredAddressesOnly) {
    GlobalData& data = GlobalData::GetInstance();
    const std::string host = StandinEnvironment::UnresolvableHost();
    const std::string base = "https://" + host + ":" + std::to_string(Server().Port());
    const std::string url = base + "/client/ping";
    // The pins stand for the service's own host, which alone gets the session.
    AppSettings::Set(settings::kServiceBase, base);

    // Without configured addresses there is no fallback: three failed lookups.
    ResetResolvePinsForTest();
    EXPECT_EQ(HttpGet(url, 60).transportCode, CURLE_COULDNT_RESOLVE_HOST);
    EXPECT_TRUE(data.systemNameLookup.load());
    EXPECT_EQ(Attempts().size(), 3u);

    AppSettings::Set(settings::kResolvePins, host + ":" + std::to_string(Server().Port()) + ":127.0.0.1");
    ResetResolvePinsForTest();
    const ResultData pinned = HttpGet(url, 60);
    EXPECT_TRUE(pinned.success) << Narrow(pinned.message);
    EXPECT_FALSE(data.systemNameLookup.load());
    EXPECT_EQ(Attempts().size(), 5u) << "one failed lookup, then the pinned address";
    EXPECT_NE(Log().find("set resolve host for " + url), std::string::npos);
    // Later requests carry the pins from their first attempt; certificates are still checked.
    EXPECT_TRUE(HttpGet(url, 60).success);
    EXPECT_EQ(Attempts().size(), 6u);

    data.systemNameLookup = true;
    AppSettings::Reset(settings::kResolvePins);
    AppSettings::Set(settings::kServiceBase, Server().BaseUrl());
    ResetResolvePinsForTest();

    std::string resolvedHost;
    std::string port;
    EXPECT_EQ(ResolveHostAddress(" https://127.0.0.1:8443/a,b;c \r\n", resolvedHost, port), "127.0.0.1");
    EXPECT_EQ(resolvedHost, "127.0.0.1");
    EXPECT_EQ(port, "8443");
    EXPECT_EQ(ResolveHostAddress("localhost", resolvedHost, port), "127.0.0.1");
    EXPECT_EQ(port, "443");
    EXPECT_EQ(ResolveHostAddress("https://:80/", resolvedHost, port), "");
}
