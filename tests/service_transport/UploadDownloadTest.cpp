#include "StandinFixture.h"
#include "StandinSession.h"

#include "foundation/AtomicFile.h"
#include "foundation/FileUtils.h"
#include "foundation/TextUtils.h"
#include "service/HttpTransfers.h"

#include <httplib.h>

#include <functional>
#include <thread>

namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& path, const std::string& bytes) {
    // Parent folders are made first, so served names with a slash such as "图/好.png" can be
    // written; trunc replaces any older copy.
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Sorted so a listing compares equal whatever order the directory iteration yields.
    std::sort(names.begin(), names.end());
    return names;
}

// A served file under the stand-in's files folder, and the download address of it.
std::string Serve(const std::string& name, const std::string& bytes) {
    // u8path keeps a UTF-8 name such as "图/好.png" intact as a path.
    WriteFile(StandinEnvironment::Get().Folder() / "data" / "files" / fs::u8path(name), bytes);
    // The name is URL-encoded so its slash and non-ASCII bytes travel inside the url query
    // parameter; DownloadLandsComplete checks that the server reads back the plain name.
    return StandinEnvironment::Get().Url("/client/answer/image") + "?url=" + UrlEncode(name) + "&id=3";
}

class Transfers : public StandinTest {
protected:
    void SetUp() override {
        StandinTest::SetUp();
        // The pid suffix gives each test process its own folder, and remove_all clears what an
        // earlier run left behind.
        m_target = StandinEnvironment::Get().Folder() / ("target-" + std::to_string(::getpid()));
        fs::remove_all(m_target);
        fs::create_directories(m_target);
    }
    void TearDown() override {
        // Runs before the folder is removed, so that a write failure injected by one test cannot
        // reach the next test's downloads.
        AtomicFileWriter::InjectWriteFailureAfter(-1);
        fs::remove_all(m_target);
        StandinTest::TearDown();
    }
    // Gives the target path in the UTF-16 form that the download functions take.
    std::u16string Target(const std::string& name) const { return FromFsPath(m_target / name); }

    // posts marks the transfers that send a body; it decides whether a 307 or 308 to another
    // origin may land.
    struct Transfer {
        const char* name;
        bool posts;
        const char* method;                              // as the log names its first request
        std::function<bool(const std::string& url)> run; // true when it succeeded
    };
    // Every transfer of the program that may meet a redirect.
    std::vector<Transfer> EveryTransfer() {
        // The upload file is written before the lambdas are built; HttpPostFiles captures its path
        // by value and needs a real file to send.
        const fs::path upload = m_target / "upload.txt";
        WriteFile(upload, "upload bytes");
        return {
            {"HttpGet", false, "get", [](const std::string& url) { return HttpGet(url, 60).success; }},
            {"HttpPost", true, "post",
             [](const std::string& url) {
                 return HttpPost(url, {{"a", "1"}}).success;
             }},
            {"HttpPostJson", true, "post",
             [](const std::string& url) { return HttpPostJson(url, {}, R"({"a":1})").success; }},
            {"HttpPostFiles", true, "post",
             [upload](const std::string& url) {
                 return HttpPostFiles(url, {{"uploadFiles", upload.string()}}).success;
             }},
            {"HttpPostStream", true, "post",
             [](const std::string& url) {
                 StreamRequest request;
                 // HttpPostStream returns text rather than a ResultData, so success means getting
                 // back the landing route's body "landed".
                 return HttpPostStream(url, {{"a", "1"}}, request) == u"landed";
             }},
            {"HttpDownloadFile", false, "get",
             [this](const std::string& url) { return HttpDownloadFile(url, Target("file.bin"), 600); }},
            {"DownloadKeepingSession", false, "get",
             [this](const std::string& url) {
                 DownloadProgress progress;
                 // The unique_ptr frees the handle with curl_easy_cleanup on each return path of
                 // the lambda.
                 std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
                 return DownloadKeepingSession(&progress, curl.get(), url, Target("progress.bin"));
             }},
        };
    }

    fs::path m_target;
};

} // namespace

TEST_F(Transfers, MultipartCarriesTheFieldsAndTheFileUnderUploadFiles) {
    const fs::path file = m_target / "话术.xlsx";
    // The content starts with the test name and is followed by 3000 bytes of 0x01, so it is
    // neither empty nor plain text.
    const std::string bytes = testing::UnitTest::GetInstance()->current_test_info()->name() + std::string(3000, '\x01');
    WriteFile(file, bytes);
    const std::string path = Utf16ToUtf8(FromFsPath(file));
    const ResultData result =
        HttpPostFiles(Url("/client/answer/upload"), {{"uploadFiles", path}, {"type", "1"}, {"questionColor", ""}});
    ASSERT_TRUE(result.success) << Utf16ToUtf8(result.message);

    const standin::RecordedRequest request = Server().Requests("/client/answer/upload").at(0);
    // The empty questionColor field is still sent, and uploadFiles also travels as an ordinary
    // text field holding the path, beside the file part.
    EXPECT_EQ(request.FieldNames(), (std::vector<std::string>{"questionColor", "type", "uploadFiles"}));
    EXPECT_EQ(request.Field("uploadFiles"), path);
    ASSERT_EQ(request.files.size(), 1u);
    EXPECT_EQ(request.files[0].name, "uploadFiles");
    // Only the last path component is sent as the file name, not the whole local path.
    EXPECT_EQ(request.files[0].fileName, "话术.xlsx");
    EXPECT_EQ(request.files[0].content, bytes);
    EXPECT_EQ(request.Header("token"), standin::kSampleToken);
    EXPECT_NE(request.Header("Content-Type").find("multipart/form-data"), std::string::npos);
}

TEST_F(Transfers, MultipartWithoutAFileSendsNothing) {
    const ResultData result = HttpPostFiles(Url("/client/answer/upload"), {{"type", "1"}});
    // With no uploadFiles field the call fails before any request: transportCode stays 0 and the
    // server counts none.
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, u"没有文件需要上传");
    EXPECT_EQ(result.transportCode, 0);
    EXPECT_EQ(Server().CountRequests("/client/answer/upload"), 0u);

    const ResultData missing =
        HttpPostFiles(Url("/client/answer/upload"), {{"uploadFiles", Utf16ToUtf8(Target("nothing-here.txt"))}});
    EXPECT_FALSE(missing.success);
    // A path that does not exist still goes to libcurl, which fails to read it (CURLE_READ_ERROR,
    // 26); rfind with position 0 is a starts-with check on the message.
    EXPECT_EQ(missing.transportCode, CURLE_READ_ERROR);
    EXPECT_EQ(missing.message.rfind(u"请求失败（错误码：26-", 0), 0u);
}

TEST_F(Transfers, DownloadLandsCompleteWithNothingElseBeside) {
    const std::string bytes(200000, 'p');
    const std::string url = Serve("图/好.png", bytes);
    ASSERT_TRUE(HttpDownloadFile(url, Target("good.png"), 600));
    EXPECT_EQ(ReadFile(m_target / "good.png"), bytes);
    // A 200000-byte download lands whole, and the listing shows that only the final file remains.
    EXPECT_EQ(Entries(m_target), std::vector<std::string>{"good.png"});
    const standin::RecordedRequest request = Server().Requests("/client/answer/image").at(0);
    EXPECT_EQ(request.QueryParam("url"), "图/好.png");
    // Downloads carry their own User-Agent as well as the session token.
    EXPECT_EQ(request.Header("User-Agent"), std::string(kDownloadUserAgent));
    EXPECT_EQ(request.Header("token"), standin::kSampleToken);
}

TEST_F(Transfers, NotFoundRecordsTheMissingFileAndLeavesNothing) {
    const std::string url = Url("/client/answer/image") + "?url=" + UrlEncode("缺失/a b.png") + "&id=3";
    EXPECT_FALSE(HttpDownloadFile(url, Target("missing.png"), 600));
    // The missing file is recorded under the decoded url parameter; a single request shows that a
    // not-found answer is not tried again.
    EXPECT_TRUE(GlobalData::GetInstance().missingFiles.Contains(u"缺失/a b.png"));
    EXPECT_EQ(Server().CountRequests("/client/answer/image"), 1u);
    EXPECT_TRUE(Entries(m_target).empty());
}

TEST_F(Transfers, FailedDownloadKeepsTheOlderFileAndAFlakyOneKeepsOnlyTheGoodBytes) {
    const std::string url = Serve("flaky.bin", std::string(5000, 'g'));
    WriteFile(m_target / "flaky.bin", "older copy");
    Server().SetFault("/client/answer/image", standin::Fault::CutBody());
    // With every body cut, three requests show three attempts, and the older copy is left as it
    // was.
    EXPECT_FALSE(HttpDownloadFile(url, Target("flaky.bin"), 600));
    EXPECT_EQ(Server().CountRequests("/client/answer/image"), 3u);
    EXPECT_EQ(ReadFile(m_target / "flaky.bin"), "older copy");
    EXPECT_EQ(Entries(m_target), std::vector<std::string>{"flaky.bin"});

    Server().ClearRequests();
    // Times(1) cuts only the first answer, so the second attempt succeeds: two requests, and the
    // new 5000 bytes replace the old ones.
    Server().SetFault("/client/answer/image", standin::Fault::CutBody().Times(1));
    EXPECT_TRUE(HttpDownloadFile(url, Target("flaky.bin"), 600));
    EXPECT_EQ(Server().CountRequests("/client/answer/image"), 2u);
    EXPECT_EQ(ReadFile(m_target / "flaky.bin"), std::string(5000, 'g'));
    EXPECT_EQ(Entries(m_target), std::vector<std::string>{"flaky.bin"});

    // A full disk fails every attempt and leaves the older file alone too.
    AtomicFileWriter::InjectWriteFailureAfter(100);
    EXPECT_FALSE(HttpDownloadFile(url, Target("flaky.bin"), 600));
    // The 5000 'g' bytes from the previous step must survive the failed writes.
    EXPECT_EQ(ReadFile(m_target / "flaky.bin"), std::string(5000, 'g'));
    EXPECT_EQ(Entries(m_target), std::vector<std::string>{"flaky.bin"});
}

TEST_F(Transfers, StatusRulesOfTheTwoDownloads) {
    const std::string url = Serve("rules.bin", "content");
    struct Case {
        int status;
        size_t plainAttempts;
        size_t progressAttempts;
    };
    // Each case is a status with the attempt counts of the plain and the progress download; for
    // example 405 gets one plain attempt but three with progress, 401 gets one each, and 500 and
    // 403 get three each.
    for (const Case& c : std::vector<Case>{{405, 1, 3}, {401, 1, 1}, {500, 3, 3}, {403, 3, 3}}) {
        Server().SetFault("/client/answer/image", standin::Fault::Status(c.status));
        Server().ClearRequests();
        GlobalData::GetInstance().loggedIn = true;
        EXPECT_FALSE(HttpDownloadFile(url, Target("rules.bin"), 600));
        EXPECT_EQ(Server().CountRequests("/client/answer/image"), c.plainAttempts) << c.status;
        Server().ClearRequests();
        DownloadProgress progress;
        CURL* curl = curl_easy_init();
        // An empty session means no session headers are sent with this download.
        EXPECT_FALSE(HttpDownloadFileWithProgress(&progress, curl, url, {}, Target("rules.bin")));
        curl_easy_cleanup(curl);
        EXPECT_EQ(Server().CountRequests("/client/answer/image"), c.progressAttempts) << c.status;
        EXPECT_TRUE(GlobalData::GetInstance().loggedIn.load()) << "downloads never end the session";
        EXPECT_TRUE(Entries(m_target).empty());
    }
}

TEST_F(Transfers, ProgressIsReportedAndCancelAbortsEveryAttempt) {
    const std::string bytes(300000, 'q');
    const std::string url = Serve("progress.bin", bytes);
    DownloadProgress progress;
    std::atomic<int> reports{0};
    progress.onProgress = [&reports](double, double) { ++reports; };
    CURL* curl = curl_easy_init();
    ASSERT_TRUE(
        HttpDownloadFileWithProgress(&progress, curl, url, standintest::SampleSession(), Target("progress.bin")));
    curl_easy_cleanup(curl);
    // Once done, both total and done equal the 300000 bytes served, and the callback has fired at
    // least once.
    EXPECT_EQ(progress.total.load(), static_cast<double>(bytes.size()));
    EXPECT_EQ(progress.done.load(), static_cast<double>(bytes.size()));
    EXPECT_GT(reports.load(), 0);
    EXPECT_EQ(Server().Requests("/client/answer/image").at(0).Header("token"), standin::kSampleToken);
    // The program's parameters hold an agent id; only the caller's headers go out.
    EXPECT_EQ(Server().Requests("/client/answer/image").at(0).Header("agentId"), "") << "only the caller's headers";

    DownloadProgress cancelled;
    // cancel is set before the transfer starts, so the progress callback aborts it: libcurl
    // reports CURLE_ABORTED_BY_CALLBACK and cancelled.bin is never left in the folder.
    cancelled.cancel = 1;
    curl = curl_easy_init();
    EXPECT_FALSE(HttpDownloadFileWithProgress(&cancelled, curl, url, standintest::SampleSession(),
                                              Target("cancelled.bin")));
    curl_easy_cleanup(curl);
    EXPECT_EQ(GetLastTransfer().transportCode, CURLE_ABORTED_BY_CALLBACK);
    EXPECT_EQ(Entries(m_target), std::vector<std::string>{"progress.bin"});
}

TEST_F(Transfers, AHandleUsedAgainSendsOnlyTheHeadersOfItsNewTransfer) {
    const std::string url = Serve("again.bin", "again");
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    DownloadProgress progress;
    ASSERT_TRUE(HttpDownloadFileWithProgress(&progress, curl.get(), url, standintest::SampleSession(),
                                             Target("again.bin")));
    Server().ClearRequests();
    // Without the session the stand-in refuses the file; what matters is what was sent.
    EXPECT_FALSE(HttpDownloadFileWithProgress(&progress, curl.get(), url, {}, Target("again2.bin")));
    const std::vector<standin::RecordedRequest> sent = Server().Requests("/client/answer/image");
    ASSERT_FALSE(sent.empty());
    for (const standin::RecordedRequest& request : sent) {
        EXPECT_FALSE(request.HasHeader("token"));
    }
}

TEST_F(Transfers, DownloadsOfOneNameNeverShareATemporaryFile) {
    const std::string first(400000, '1');
    const std::string second(400000, '2');
    const std::string firstUrl = Serve("one.bin", first);
    const std::string secondUrl = Serve("two.bin", second);
    // Eight downloads to one target, alternating between the two URLs; each body is 400000 bytes
    // of a single digit, so a mixed file would show.
    std::vector<bool> done(8, false);
    {
        // The jthreads join when this block ends, before the results are checked.
        std::vector<std::jthread> downloads;
        for (size_t i = 0; i < done.size(); ++i) {
            downloads.emplace_back(
                [&, i] { done[i] = HttpDownloadFile(i % 2 ? secondUrl : firstUrl, Target("same.bin"), 600); });
        }
    }
    EXPECT_TRUE(std::all_of(done.begin(), done.end(), [](bool ok) { return ok; }));
    const std::string landed = ReadFile(m_target / "same.bin");
    EXPECT_TRUE(landed == first || landed == second) << "the file is one download whole, never a mix";
    EXPECT_EQ(Entries(m_target), std::vector<std::string>{"same.bin"});
}

// Every transfer of the program, answered by the service with a redirect: the session's header
// lines reach only the service's own origin (the stand-in under "localhost" is another origin), a
// POST's body follows a 307 only within that origin, and 301 to 303 make a POST a GET as libcurl
// makes them.
TEST_F(Transfers, NoTransferTakesTheSessionAlongARedirectToAnotherOrigin) {
    auto landing = [](const standin::RecordedRequest&, httplib::Response& response) {
        response.set_content("landed", "text/plain");
    };
    for (const char* method : {"GET", "POST"}) {
        Server().Route(method, "/client/test/source", landing, {false});
        Server().Route(method, "/client/test/landing", landing, {false});
    }
    const std::vector<Transfer> transfers = EveryTransfer();
    // The same port under the name "localhost" counts as another origin, as the comment above
    // says.
    const std::string otherOrigin = "https://localhost:" + std::to_string(Server().Port());
    for (const Transfer& transfer : transfers) {
        for (const int status : {301, 302, 303, 307, 308}) {
            for (const bool sameOrigin : {true, false}) {
                SCOPED_TRACE(std::string(transfer.name) + " " + std::to_string(status) +
                             (sameOrigin ? " within the origin" : " to another origin"));
                Server().ClearRequests();
                const std::string target = (sameOrigin ? Server().BaseUrl() : otherOrigin) + "/client/test/landing";
                Server().SetFault("/client/test/source", standin::Fault::Redirect(target, status));
                // 307 and 308 keep a POST's method and body; 301 to 303 turn it into a GET.
                const bool keepsMethod = status == 307 || status == 308;
                // Example: HttpPost answered with 307 to another origin has posts and keepsMethod
                // true and sameOrigin false, so lands is false; with 302 it lands as a GET without
                // its body.
                const bool lands = sameOrigin || !transfer.posts || !keepsMethod;
                EXPECT_EQ(transfer.run(Url("/client/test/source")), lands);

                const std::vector<standin::RecordedRequest> source = Server().Requests("/client/test/source");
                // The source sees exactly one request, carrying the token, whatever happens after
                // the redirect.
                ASSERT_EQ(source.size(), 1u) << "a redirect is an answer, never tried again";
                EXPECT_EQ(source[0].Header("token"), standin::kSampleToken);
                const std::vector<standin::RecordedRequest> landed = Server().Requests("/client/test/landing");
                ASSERT_EQ(landed.size(), lands ? 1u : 0u);
                if (!lands) {
                    continue;
                }
                const bool posted = transfer.posts && keepsMethod;
                EXPECT_EQ(landed[0].method, posted ? "POST" : "GET");
                // The landing request carries fields, files or a body only when a POST kept its
                // method.
                EXPECT_EQ(!landed[0].fields.empty() || !landed[0].files.empty() || !landed[0].body.empty(), posted);
                // Every session header reaches the landing only when it stays within the origin.
                for (const char* header : {"token", "userId", "companyId", "version", "os", "diskid", "agentId"}) {
                    EXPECT_EQ(landed[0].HasHeader(header), sameOrigin) << header;
                }
            }
        }
    }
    // A redirect that leads off HTTPS is refused as libcurl refuses its own.
    Server().SetFault("/client/test/source", standin::Fault::Redirect("http://127.0.0.1:1/client/test/landing"));
    const ResultData plain = HttpGet(Url("/client/test/source"), 60);
    // libcurl's own code for a refused protocol shows through as transportCode.
    EXPECT_EQ(plain.transportCode, CURLE_UNSUPPORTED_PROTOCOL);
    EXPECT_FALSE(HttpDownloadFile(Url("/client/test/source"), Target("plain.bin"), 600));
}

// A chain of redirects: each answer sends the next request on until "n" reaches 0. "via" names
// the origin of the next hop: the service's own, where the session's walk follows, or another,
// where libcurl follows on its own.
class RedirectChains : public Transfers {
protected:
    void SetUp() override {
        Transfers::SetUp();
        for (const char* method : {"GET", "POST"}) {
            Server().Route(
                method, "/client/test/hop",
                [](const standin::RecordedRequest& request, httplib::Response& response) {
                    // n is the number of redirects still to come; at 0 the route answers with the
                    // body that the transfers count as success.
                    const int n = std::stoi(request.QueryParam("n"));
                    if (n == 0) {
                        response.set_content("landed", "text/plain");
                        return;
                    }
                    const std::string via = request.QueryParam("via");
                    // Each hop sends the request on to the origin named by via, with n lowered by
                    // one and the same via.
                    response.set_redirect(Hop(via, n - 1, via), 302);
                },
                standin::RouteOptions::Open());
        }
    }
    // The hop on the origin "at" that has n redirects still to come.
    static std::string Hop(const std::string& at, int n, const std::string& via) {
        const std::string origin =
            at == "other" ? "https://localhost:" + std::to_string(Server().Port()) : Server().BaseUrl();
        return origin + "/client/test/hop?n=" + std::to_string(n) + "&via=" + via;
    }
};

// One bound for every transfer, however its redirects are followed: five redirects lead on, a
// sixth is refused, also when the session's walk hands the rest of the chain to libcurl.
TEST_F(RedirectChains, EveryTransferFollowsFiveRedirectsAndRefusesTheSixth) {
    struct Path {
        const char* name;
        std::string startVia; // the origin of the first request
        std::string via;      // the origin of every later one
    };
    // startVia and via pick who follows each hop: the session's walk stays on the service origin,
    // while "other" leaves the hops to libcurl.
    const std::vector<Path> paths = {
        {"the session's walk", "service", "service"},
        {"libcurl alone", "other", "other"},
        {"the walk, then libcurl", "service", "other"},
    };
    for (const Transfer& transfer : EveryTransfer()) {
        for (const Path& path : paths) {
            for (const int redirects : {5, 6}) {
                SCOPED_TRACE(std::string(transfer.name) + ", " + path.name + ", " + std::to_string(redirects));
                Server().ClearRequests();
                // Example: with 6 redirects the requests carry n = 6 down to 1, which is six
                // requests, and the redirect to n = 0 is refused, so the last n seen is "1"; with
                // 5 the requests carry n = 5 down to 0, again six, the last being "0".
                EXPECT_EQ(transfer.run(Hop(path.startVia, redirects, path.via)), redirects <= 5);
                const std::vector<standin::RecordedRequest> hops = Server().Requests("/client/test/hop");
                EXPECT_EQ(hops.size(), 6u);
                EXPECT_EQ(hops.empty() ? "" : hops.back().QueryParam("n"), redirects <= 5 ? "0" : "1");
            }
        }
    }
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        // A refused chain reports CURLE_TOO_MANY_REDIRECTS together with the 302 of the last
        // answer.
        const ResultData refused = HttpGet(Hop(path.startVia, 6, path.via), 60);
        EXPECT_EQ(refused.transportCode, CURLE_TOO_MANY_REDIRECTS);
        EXPECT_EQ(refused.httpStatus, 302);
    }
}

// The log says what each request is and reads a redirect the session's walk follows as the step it
// is, not as a failure; a redirect refused is still a failure there.
TEST_F(RedirectChains, TheLogNamesTheMethodAndEachRedirectFollowed) {
    auto landed = [](const standin::RecordedRequest&, httplib::Response& response) {
        response.set_content("landed", "text/plain");
    };
    for (const char* method : {"GET", "POST"}) {
        Server().Route(method, "/client/test/source", landed, standin::RouteOptions::Open());
        Server().Route(method, "/client/test/landing", landed, standin::RouteOptions::Open());
    }
    // The landing URL carries Signature=sig1; the log must show it only as *** and never show
    // sig1.
    const std::string landing = Url("/client/test/landing?Signature=sig1");
    for (const Transfer& transfer : EveryTransfer()) {
        SCOPED_TRACE(transfer.name);
        StandinEnvironment::Get().ClearLog();
        Server().SetFault("/client/test/source", standin::Fault::Redirect(landing, 302));
        EXPECT_TRUE(transfer.run(Url("/client/test/source")));
        const std::string log = Log();
        // The first request is logged with its lowercase method and a timeout.
        EXPECT_NE(log.find(std::string("http ") + transfer.method + " " + Url("/client/test/source") + ", timeout: "),
                  std::string::npos)
            << log;
        // The source URL must never be logged under the other method, so a followed 302 is not
        // logged as a new request of a different kind.
        EXPECT_EQ(log.find(std::string("http ") + (transfer.method == std::string("get") ? "post " : "get ") +
                           Url("/client/test/source")),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("redirect 302 followed to " + Url("/client/test/landing?Signature=***")), std::string::npos)
            << log;
        // A followed redirect must not be logged as libcurl's too-many-redirects code 47.
        EXPECT_EQ(log.find("curl code: 47"), std::string::npos) << log;
        EXPECT_EQ(log.find("sig1"), std::string::npos) << log;
    }

    StandinEnvironment::Get().ClearLog();
    EXPECT_FALSE(HttpGet(Hop("service", 6, "service"), 60).success);
    const std::string log = Log();
    size_t followed = 0;
    for (size_t at = log.find("redirect 302 followed to "); at != std::string::npos;
         at = log.find("redirect 302 followed to ", at + 1)) {
        ++followed;
    }
    // A six-redirect chain on the service origin logs five followed redirects, then a failure line
    // for the hop with n = 1, carrying code 47 and status 302.
    EXPECT_EQ(followed, 5u) << log;
    EXPECT_NE(log.find("url: " + Hop("service", 1, "service") + ", curl code: 47, http code : 302"), std::string::npos)
        << log;
}

TEST(TransferText, UrlDecodingAndTheImageAddress) {
    struct Case {
        std::string encoded;
        std::u16string decoded;
    };
    const std::vector<Case> cases = {
        {"a%2Fb.png", u"a/b.png"},
        {"a+b", u"a b"},
        {"%E4%B8%AD%e6%96%87", u"中文"},
        {"100%", u"100"},
        {"%zz1", u"zz1"},
        {"%F0%9F%98%80", u"😀"},
        {"%FF", u"?"},
        {"%E4%B8", u"??"},
        {"plain-._~", u"plain-._~"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UrlDecode(c.encoded), c.decoded) << c.encoded;
    }
    size_t pos = 0;
    EXPECT_EQ(DecodeUtf8Char("\xE4\xB8\xAD", pos), U'中');
    // DecodeUtf8Char moves pos past the bytes it read: three here.
    EXPECT_EQ(pos, 3u);

    GlobalData::GetInstance().missingFiles.Clear();
    RecordMissingFile("https://s/client/answer/image?url=a%2Fb.png&id=3");
    RecordMissingFile("https://s/client/answer/image");
    EXPECT_EQ(GlobalData::GetInstance().missingFiles.Snapshot(), std::set<std::u16string>{u"a/b.png"});

    AppSettings::Set(settings::kServiceBase, "https://svc.example");
    // Id 0 leaves out the id parameter; the encoding turns a space into "+" and "." into %2E.
    EXPECT_EQ(FaqImageUrl(0, u"图 1.png"), u"https://svc.example/client/answer/image?url=%E5%9B%BE+1%2Epng");
    EXPECT_EQ(FaqImageUrl(3, u"a.png"), u"https://svc.example/client/answer/image?url=a%2Epng&id=3");
    AppSettings::Set(settings::kServiceBase, StandinEnvironment::Get().Server().BaseUrl());
}
