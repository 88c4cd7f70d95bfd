/*
 * Exercises the client's background transfers against the standin service: packing and uploading
 * the log and crash dumps, image uploads to object storage under a policy, object names for cloud
 * documents, the installer download, image downloads, downloads that the service redirects to
 * storage, and the image download pass. The fixture places files where the service serves them,
 * lists folders in sorted order and makes a small PNG. Its TearDown empties the service's data
 * folders and the GlobalData sets that downloads fill, so each test starts clean. Most tests
 * prepare files, run a TaskManager job or a direct call, wait with RunUntil, then inspect the
 * recorded requests and local files.
 */
#include "SyncTestSupport.h"

#include "foundation/Digest.h"
#include "foundation/Endpoints.h"
#include "foundation/UiTexts.h"
#include "foundation/WindowMessages.h"
#include "foundation/ZipUtils.h"
#include "service/BackgroundTransfers.h"
#include "service/ObjectStorage.h"
#include "service/SyncSteps.h"
#include "tests/fixtures/ImageFixtures.h"

#include <thread>

using namespace synctest;

namespace {

// The service, the database and the m_home folder come from ServiceDbTest; this fixture adds
// transfer cleanup and file helpers.
class BackgroundTransfers : public ServiceDbTest {
protected:
    // Switches redirected downloads off again and empties the service's uploads, objects and files
    // folders. The error code is ignored because a folder may never have been made, and files is
    // recreated because Serve writes under it.
    void TearDown() override {
        Service().SetDownloadsThroughStorage(false);
        std::error_code ec;
        for (const char* folder : {"uploads", "objects", "files"}) {
            fs::remove_all(StandinEnvironment::Get().Folder() / "data" / folder, ec);
        }
        fs::create_directories(StandinEnvironment::Get().Folder() / "data" / "files", ec);
        // Resets the shared flag and name sets that transfers fill, so no test sees another's
        // downloaded or missing names.
        GlobalData& data = GlobalData::GetInstance();
        data.logUploadDue = false;
        data.downloadedImages.Clear();
        data.missingFiles.Clear();
        data.imagesToDownload.Clear();
        ServiceDbTest::TearDown();
    }

    // The name is UTF-8 and goes through u8path, so Chinese or nested names land correctly; parent
    // folders are created first.
    static void Serve(const std::string& name, const std::string& bytes) {
        const fs::path path = StandinEnvironment::Get().Folder() / "data" / "files" / fs::u8path(name);
        fs::create_directories(path.parent_path());
        dbtest::WriteBytes(path, bytes);
    }
    static fs::path Folder(const std::u16string& path) { return ToFsPath(path); }
    // A missing folder yields an empty list: the error code stops the loop instead of throwing.
    static std::vector<std::string> Names(const fs::path& folder) {
        std::vector<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            names.push_back(it->path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // A small picture (the image pass makes thumbnails of what it fetched).
    std::string Png() const {
        // A real 16 by 16 PNG, read back as bytes, so thumbnailing has an image it can decode.
        const fs::path path = fixtures::SaveQuadrants(m_home / "quadrants.png", 16, 16, ImageFormat::Png);
        return dbtest::ReadBytes(path);
    }
    fs::path Dumps() const { return m_home / "dumps"; }
    fs::path ArchiveAtService() const { return StandinEnvironment::Get().Folder() / "data" / "uploads" / "log.zip"; }
};

TEST_F(BackgroundTransfers, TheLogAndAtMostNineteenDumpsGoUpInOneArchive) {
    GlobalData& data = GlobalData::GetInstance();
    // Puts the previous run's log where the upload expects it and marks the upload as due.
    fs::create_directories(Folder(data.systemConf.GetLogsPath()));
    dbtest::WriteBytes(Folder(data.systemConf.GetLogDatPath()), "the previous run");
    data.logUploadDue = true;
    fs::create_directories(Dumps());
    // 25 dumps whose numbers are padded to two digits, so name order is numeric order: crash01
    // sorts before crash10.
    for (int i = 1; i <= 25; ++i) {
        dbtest::WriteBytes(Dumps() / ((i < 10 ? "crash0" : "crash") + std::to_string(i) + ".dmp"), "dump");
    }
    // Not a .dmp file, so it must stay out of the archive and stay in place.
    dbtest::WriteBytes(Dumps() / "notes.txt", "not a dump");

    // StartLogUpload starts one background job; a second call while it runs returns false.
    ASSERT_TRUE(TaskManager::GetInstance().StartLogUpload(Dumps()));
    EXPECT_FALSE(TaskManager::GetInstance().StartLogUpload(Dumps())); // one at a time
    ASSERT_TRUE(RunUntil([] { return Server().CountRequests("/client/upload/log") == 1; }));
    // Waits for the transfer thread before looking at files it may still be deleting.
    TaskManager::GetInstance().WaitTransfers();

    const standin::RecordedRequest upload = Server().Requests("/client/upload/log").at(0);
    ASSERT_EQ(upload.files.size(), 1u);
    EXPECT_EQ(upload.files[0].name, "uploadFiles");
    EXPECT_EQ(upload.files[0].fileName, "log.zip");
    const fs::path unpacked = m_home / "unpacked";
    fs::create_directories(unpacked);
    // Unpacks the copy the service stored, with the target folder given with a trailing separator.
    ASSERT_TRUE(ExtractZipFile(FromFsPath(ArchiveAtService()), FromFsPath(unpacked) + u"/"));
    const std::vector<std::string> entries = Names(unpacked);
    // Twenty entries: the first nineteen dumps in name order plus the log, stored as log.log.
    ASSERT_EQ(entries.size(), 20u);
    EXPECT_EQ(entries.front(), "crash01.dmp");
    EXPECT_EQ(entries[18], "crash19.dmp");
    EXPECT_EQ(entries.back(), "log.log");
    EXPECT_EQ(dbtest::ReadBytes(unpacked / "log.log"), "the previous run");
    // What was zipped is gone; the other dumps wait for the next start.
    EXPECT_EQ(Names(Dumps()), (std::vector<std::string>{"crash20.dmp", "crash21.dmp", "crash22.dmp", "crash23.dmp",
                                                        "crash24.dmp", "crash25.dmp", "notes.txt"}));
    // After a successful upload both the log source and the local zip are gone.
    EXPECT_FALSE(fs::exists(Folder(data.systemConf.GetLogDatPath())));
    EXPECT_FALSE(fs::exists(Folder(data.systemConf.GetLogZipPath())));
}

// The upload is due but there is no log and the dump folder is empty, so nothing is packed and
// nothing is sent.
TEST_F(BackgroundTransfers, NothingToUploadLeavesNoArchiveAndSendsNothing) {
    GlobalData::GetInstance().logUploadDue = true;
    fs::create_directories(Dumps());
    UploadLogs(Dumps());
    EXPECT_EQ(Server().CountRequests("/client/upload/log"), 0u);
    EXPECT_FALSE(fs::exists(Folder(GlobalData::GetInstance().systemConf.GetLogZipPath())));
}

TEST_F(BackgroundTransfers, AnArchiveTheServiceAlreadyHasIsDroppedAndAFailedOneKept) {
    const fs::path archive = Folder(GlobalData::GetInstance().systemConf.GetLogZipPath());
    fs::create_directories(archive.parent_path());
    fs::create_directories(Dumps());
    struct Case {
        std::string reply;
        bool kept;
    };
    // Both replies have code 0 and differ only in the message: a busy message keeps the zip for a
    // later start, while the message that the file already exists drops it as delivered.
    for (const Case& item :
         {Case{R"({"code":0,"message":"服务繁忙"})", true}, Case{R"({"code":0,"message":"文件已存在"})", false}}) {
        SCOPED_TRACE(item.reply);
        // Rewritten before each case, since the second case expects it to be deleted.
        dbtest::WriteBytes(archive, "PK waiting from an earlier start");
        // Every request gets the scripted reply, so the outcome depends on the message alone.
        Server().SetInterceptor([&](const standin::RecordedRequest&, httplib::Response& response) {
            response.set_content(item.reply, "application/json");
            return true;
        });
        UploadLogs(Dumps());
        EXPECT_EQ(fs::exists(archive), item.kept);
    }
}

TEST_F(BackgroundTransfers, AnImageGoesThroughTheMd5CheckTheUploadAndTheContentCheck) {
    GlobalData& data = GlobalData::GetInstance();
    // Kind 3 is not a known policy kind and gets an error text; the image kind returns empty on
    // success and fills imageUploadPolicy.
    EXPECT_EQ(GetUploadPolicy(3), u"上传凭证类型无效");
    ASSERT_EQ(GetUploadPolicy(kUploadPolicyImage), u"");
    EXPECT_EQ(data.imageUploadPolicy.dir, "images/");
    EXPECT_EQ(data.imageUploadPolicy.host, Service().ObjectStorageUrl());

    const std::string png = Png();
    const fs::path image = m_home / "photo.png";
    dbtest::WriteBytes(image, png);
    const std::string path = image.string();
    const std::string md5 = GetFileMd5(path);
    const std::string objectName = data.imageUploadPolicy.dir + "b7e1.png";
    ResultWindow dialog;
    // Queues an HttpTask whose reply is posted to the dialog window; an empty api gives no service
    // URL, as for the storage upload.
    auto queue = [&](int kind, const std::string& api, FieldMap fields) {
        auto task = std::make_unique<HttpTask>(kind, 0, 0, api.empty() ? std::string() : Url(api), std::move(fields));
        task->replyWindow = dialog.Handle();
        TaskManager::GetInstance().AddTask(std::move(task));
    };
    // Tasks run in order on the HTTP thread; each step waits for its reply before the next is
    // queued.
    TaskManager::GetInstance().StartHttpThread();

    // New to the service: checked, uploaded, then its content checked, one reply at a time.
    queue(200, "/client/answer/image/check/md5", {{"md5", md5}});
    ASSERT_TRUE(RunUntil([&] { return dialog.Count() == 1; }));
    EXPECT_EQ(dialog.All()[0].message, WM_IMAGE_MD5_CHECKED);
    EXPECT_EQ(dialog.All()[0].wParam, 1u);
    EXPECT_EQ(*dialog.All()[0].Value<std::u16string>(), u"");

    // The storage upload takes the local path and the object name and reports the object name
    // back.
    queue(202, "", {{"image", path}, {"ossPath", objectName}});
    ASSERT_TRUE(RunUntil([&] { return dialog.Count() == 2; }));
    EXPECT_EQ(dialog.All()[1].message, WM_IMAGE_OSS_UPLOADED);
    EXPECT_EQ(dialog.All()[1].wParam, 1u);
    EXPECT_EQ(*dialog.All()[1].Value<std::string>(), objectName);

    // The content check sends the object name, md5 and size, and reports the object name back as
    // UTF-16.
    queue(201, "/client/answer/image/content",
          {{"ossPath", objectName}, {"md5", md5}, {"size", std::to_string(fs::file_size(image))}});
    ASSERT_TRUE(RunUntil([&] { return dialog.Count() == 3; }));
    EXPECT_EQ(dialog.All()[2].message, WM_IMAGE_CONTENT_CHECKED);
    EXPECT_EQ(dialog.All()[2].wParam, 1u);
    EXPECT_EQ(*dialog.All()[2].Value<std::u16string>(), Utf8ToUtf16(objectName));

    // The same image again: the service knows it, so the dialog needs no upload.
    queue(200, "/client/answer/image/check/md5", {{"md5", md5}});
    ASSERT_TRUE(RunUntil([&] { return dialog.Count() == 4; }));
    // This time the md5 check returns the object name recorded by the content check.
    EXPECT_EQ(*dialog.All()[3].Value<std::u16string>(), Utf8ToUtf16(objectName));

    std::vector<std::string> order;
    for (const standin::RecordedRequest& request : Server().Requests()) {
        order.push_back(request.path);
    }
    // The policy is fetched once, first; the repeated check needs no second upload.
    EXPECT_EQ(order, (std::vector<std::string>{"/client/image/policy", "/client/answer/image/check/md5", "/oss",
                                               "/client/answer/image/content", "/client/answer/image/check/md5"}));
    const standin::RecordedRequest upload = Server().Requests("/oss").at(0);
    // The multipart form carries exactly the policy's fields.
    EXPECT_EQ(upload.FieldNames(), (std::vector<std::string>{"OSSAccessKeyId", "key", "policy", "signature"}));
    // The storage is another host: the policy authorises the upload, the session stays at the service.
    for (const char* header : {"token", "userId", "companyId"}) {
        EXPECT_FALSE(upload.HasHeader(header)) << header;
    }
    // The file part is named file and holds the image bytes unchanged.
    EXPECT_EQ(upload.files.at(0).name, "file");
    EXPECT_EQ(upload.files.at(0).content, png);

    // A file that is not there is never announced to the storage.
    EXPECT_FALSE(UploadImageToOss(FromFsPath(m_home / "gone.png"), u"images/gone.png"));
    EXPECT_FALSE(HttpUploadToOss(nullptr, FromFsPath(m_home / "gone.png"), u"images/gone.png", data.imageUploadPolicy));
    EXPECT_EQ(Server().CountRequests("/oss"), 1u);
}

TEST_F(BackgroundTransfers, TheStorageAnswerDecidesTheAttempts) {
    ASSERT_EQ(GetUploadPolicy(kUploadPolicyImage), u"");
    const fs::path image = m_home / "photo.png";
    dbtest::WriteBytes(image, "bytes");
    // A redirect of the storage leads the upload to "/oss/moved", which takes a GET and a POST alike;
    // only a redirect that keeps the method (307, 308) brings the file there.
    for (const char* method : {"GET", "POST"}) {
        Server().Route(
            method, "/oss/moved",
            [](const standin::RecordedRequest&, httplib::Response& response) { response.status = 204; },
            standin::RouteOptions::Open());
    }
    // Per case: the status set on /oss, whether it is a redirect, whether the upload should
    // succeed, and how many /oss requests it should take.
    struct Case {
        int status;
        bool redirect;
        bool uploaded;
        size_t attempts;
    };
    // A 500 is retried up to three attempts; 401 and 404 end after one; a redirect is followed
    // once, and only 307 keeps the POST so the file arrives.
    for (const Case& item :
         {Case{0, false, true, 1}, Case{500, false, false, 3}, Case{401, false, false, 1}, Case{404, false, false, 1},
          Case{301, true, false, 1}, Case{302, true, false, 1}, Case{303, true, false, 1}, Case{307, true, true, 1}}) {
        SCOPED_TRACE(item.status);
        // Clears requests and faults, so the counts and the fault belong to this case alone.
        Server().ClearRequests();
        Server().ClearFaults();
        if (item.redirect) {
            Server().SetFault("/oss", standin::Fault::Redirect(Service().ObjectStorageUrl() + "/moved", item.status));
        } else if (item.status != 0) {
            Server().SetFault("/oss", standin::Fault::Status(item.status));
        }
        EXPECT_EQ(UploadImageToOss(FromFsPath(image), u"images/photo.png"), item.uploaded);
        EXPECT_EQ(Server().CountRequests("/oss"), item.attempts);
        if (item.redirect) {
            const std::vector<standin::RecordedRequest> moved = Server().Requests("/oss/moved");
            ASSERT_EQ(moved.size(), 1u);
            // 301, 302 and 303 turn the follow-up into a GET; the moved route answers it with 204,
            // but no file was sent, so the upload counts as failed.
            EXPECT_EQ(moved[0].method, item.uploaded ? "POST" : "GET");
        }
    }
    // The storage's refusals never end the session.
    EXPECT_TRUE(GlobalData::GetInstance().loggedIn.load());
}

TEST_F(BackgroundTransfers, ObjectNamesForCloudDocumentsComeUnderThePolicyFolder) {
    GlobalData& data = GlobalData::GetInstance();
    ASSERT_EQ(GetUploadPolicy(kUploadPolicyCloud), u"");
    // Two local names, for category 40, get object names under the cloud policy's folder with
    // their extensions kept.
    ASSERT_EQ(GetUploadObjectNames({u"手册.pdf", u"价目表.xlsx"}, 40), u"");
    EXPECT_EQ(data.uploadObjectNames, (std::vector<std::u16string>{u"cloud/doc-1.pdf", u"cloud/doc-2.xlsx"}));
    const standin::RecordedRequest request = Server().Requests("/client/cloud/path").at(0);
    EXPECT_EQ(request.Field("categoryId"), "40");
    EXPECT_EQ(request.Field("dir"), "cloud/");

    // A malformed reply returns the path error text with the HTTP failure appended, and leaves the
    // name list empty.
    Server().SetFault("/client/cloud/path", standin::Fault::Malformed());
    EXPECT_EQ(GetUploadObjectNames({u"手册.pdf"}, 40), u"上传路径获取失败，请稍候再试\n\nHTTP请求失败");
    EXPECT_TRUE(data.uploadObjectNames.empty());
    // A failing policy fetch returns its error text and leaves the cloud policy's host empty.
    Server().SetFault("/client/cloud/policy", standin::Fault::Status(500));
    EXPECT_EQ(GetUploadPolicy(kUploadPolicyCloud), u"上传凭证获取失败，请稍候再试");
    EXPECT_TRUE(data.cloudUploadPolicy.host.empty());
}

TEST_F(BackgroundTransfers, TheInstallerDownloadTellsTheUpgradeWindowWhenItEnds) {
    // A window of the upgrade window's class, so the download can find it by class name and post
    // its end.
    ResultWindow upgrade(WindowClassNameOf(u"CUpgradeWnd"));
    Serve("setup/parlavox-setup.exe", "installer");
    const std::u16string url = Utf8ToUtf16(Url("/client/answer/image?url=setup/parlavox-setup.exe"));
    // The installer is fetched through the service's image endpoint, with its path in the url
    // query.
    ASSERT_TRUE(TaskManager::GetInstance().StartUpgradeDownload(url));
    ASSERT_TRUE(RunUntil([&] { return upgrade.Count() == 1; }));
    TaskManager::GetInstance().WaitTransfers();
    EXPECT_EQ(upgrade.All()[0].message, WM_DOWNLOAD_UPGRADE_END);
    // The installer lands at the configured setup path.
    EXPECT_EQ(dbtest::ReadBytes(ToFsPath(GlobalData::GetInstance().systemConf.GetSetupExePath())), "installer");
}

TEST_F(BackgroundTransfers, ADownloadReachesItsPlaceWholeOrNotAtAll) {
    GlobalData& data = GlobalData::GetInstance();
    Serve("faqdata/images/a.png", "first");
    const std::u16string url = FaqImageUrl(3, u"faqdata/images/a.png");
    // The last argument forces a fresh download; with false, a copy already present is returned
    // without asking the service.
    const std::u16string local = DownloadImageFile(url, u"faqdata/images/a.png", false);
    ASSERT_FALSE(local.empty());
    EXPECT_EQ(dbtest::ReadBytes(ToFsPath(local)), "first");
    // Present: no second request unless forced.
    Serve("faqdata/images/a.png", "second");
    EXPECT_EQ(DownloadImageFile(url, u"faqdata/images/a.png", false), local);
    // Still one request: the second call found the file and did not fetch it.
    EXPECT_EQ(Server().CountRequests("/client/answer/image"), 1u);
    EXPECT_EQ(DownloadImageFile(url, u"faqdata/images/a.png", true), local);
    EXPECT_EQ(dbtest::ReadBytes(ToFsPath(local)), "second");

    // Not on the service: nothing at the final path, and the name is not asked for again.
    EXPECT_EQ(DownloadImageFile(FaqImageUrl(0, u"gone.png"), u"gone.png", false), u"");
    // Cache file names come from MakeCacheFileName under the images folder, so that path is
    // checked.
    EXPECT_FALSE(fs::exists(ToFsPath(data.systemConf.GetImagesPath() + MakeCacheFileName(u"gone.png"))));
    EXPECT_TRUE(data.missingFiles.Contains(u"gone.png"));
    // An empty URL fails at once and logs the reason.
    EXPECT_EQ(DownloadImageFile(u"", u"x.png", false), u"");
    EXPECT_NE(Log().find("DownloadImageFile: empty url or image name"), std::string::npos);
    // No temporary file is left behind by the successful or the failed downloads.
    EXPECT_TRUE(Names(Folder(data.systemConf.GetTempPath())).empty());
}

TEST_F(BackgroundTransfers, TwoDownloadsOfOneNameAtOnceNeverShareATemporaryFile) {
    GlobalData& data = GlobalData::GetInstance();
    const std::string bytes(2 * 1024 * 1024, 'z');
    Serve("big.png", bytes);
    const std::u16string url = FaqImageUrl(0, u"big.png");
    std::u16string first;
    std::u16string second;
    // Counts finished threads, so the loop keeps advancing the clock until both have returned.
    std::atomic<int> finished{0};
    {
        // Each jthread joins at the end of the block, so first and second are set before they are
        // read.
        std::jthread a([&] {
            first = DownloadImageFile(url, u"big.png", true);
            ++finished;
        });
        std::jthread b([&] {
            second = DownloadImageFile(url, u"big.png", true);
            ++finished;
        });
        // Their 300 ms pauses pass on the test's clock.
        while (finished.load() < 2) {
            // The downloads wait on the UI clock, so the test advances it in 50 ms steps while
            // they run.
            Ui().Clock().AdvanceBy(50);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Both forced downloads ask the service, end at the same local path and leave the full bytes
    // there.
    EXPECT_EQ(Server().CountRequests("/client/answer/image"), 2u);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second);
    EXPECT_EQ(dbtest::ReadBytes(ToFsPath(first)), bytes);
    EXPECT_TRUE(Names(Folder(data.systemConf.GetTempPath())).empty());
}

// The service keeps its files in an object storage on another origin and answers each download
// with a redirect to it; the contact picture the login reply names lies there too. Every kind of
// download arrives whole, and nothing of the session reaches the storage.
TEST_F(BackgroundTransfers, EveryDownloadThroughTheStorageArrivesWithoutTheSessionThere) {
    GlobalData& data = GlobalData::GetInstance();
    Service().SetDownloadsThroughStorage(true);
    const std::string time = "1700000000";
    // Logs in with a time-signed token and the password's MD5 to get the contact picture URL from
    // the reply.
    const ResultData login = HttpPost(Url("/client/login"), {{"userId", standin::kSampleAccount},
                                                             {"token", SignWithAppToken(time)},
                                                             {"time", time},
                                                             {"pwd", Md5Hex(standin::kSamplePassword)}});
    ASSERT_TRUE(login.success);
    const std::string contact = nlohmann::json::parse(login.body)["items"].value("contactQRCodeUrl", "");
    // The picture URL starts with the service's own origin.
    EXPECT_EQ(contact.rfind("https://localhost:" + std::to_string(Server().Port()) + "/", 0), 0u) << contact;

    struct Case {
        const char* kind;
        std::string file;                         // under the service's files
        std::function<std::u16string()> download; // the local copy, "" on failure
    };
    // Four download kinds, each returning its local copy or an empty string; the contact picture
    // case works out the cache path itself from the picture URL.
    const std::vector<Case> cases = {
        {"reply image", "faqdata/images/r.png", [] { return DownloadFaqImage(true, u"faqdata/images/r.png", 101); }},
        {"emoticon", "emoticon/e.png",
         [&] { return DownloadEmoticonFile(u"emoticon/e.png", FromFsPath(m_home / "emoticons" / "e.png")); }},
        {"cloud document", "cloud/manual.pdf",
         [&] {
             DownloadProgress job;
             job.objectName = u"cloud/manual.pdf";
             job.localPath = FromFsPath(m_home / "cloudfile" / "manual.pdf");
             return DownloadCloudFile(&job);
         }},
        {"contact picture", standin::kStorageContactPicture,
         [&] {
             DownloadImages(ImageDownloadPlan{Utf8ToUtf16(contact), {}, {}});
             const std::u16string local = data.systemConf.GetImagesPath() + MakeCacheFileName(Utf8ToUtf16(contact));
             return FileNotEmpty(local) ? local : std::u16string();
         }},
    };
    const std::string png = Png();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Each case appends its kind to the PNG, so a mixed-up file would not match.
        const std::string bytes = png + c.kind;
        Serve(c.file, bytes);
        Server().ClearRequests();
        const std::u16string local = c.download();
        ASSERT_FALSE(local.empty());
        EXPECT_EQ(dbtest::ReadBytes(ToFsPath(local)), bytes);
        // Exactly one storage request per download, keyed by the file under files/.
        const std::vector<standin::RecordedRequest> stored = Service().StorageRequests();
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].path, standin::kStorageFilePath);
        EXPECT_EQ(stored[0].QueryParam("key"), "files/" + c.file);
        for (const char* header : {"token", "userId", "companyId"}) {
            EXPECT_FALSE(stored[0].HasHeader(header)) << header;
        }
        // What the service itself was asked carried the session.
        for (const standin::RecordedRequest& request : Server().Requests()) {
            if (request.path != standin::kStorageFilePath) {
                EXPECT_EQ(request.Header("token"), standin::kSampleToken) << request.path;
            }
        }
    }

    // A file the storage does not have is missing under the name the service was asked for.
    Server().ClearRequests();
    // A file the storage does not have yields an empty local path.
    EXPECT_EQ(DownloadFaqImage(true, u"faqdata/images/gone.png", 101), u"");
    EXPECT_TRUE(data.missingFiles.Contains(u"faqdata/images/gone.png"));
    EXPECT_EQ(Service().StorageRequests().size(), 1u) << "a 404 is not asked again";
}

TEST_F(BackgroundTransfers, TheImagePassFetchesReplyImagesAndEmoticonsNotYetLocal) {
    GlobalData& data = GlobalData::GetInstance();
    {
        SyncMarks marks;
        DirectSyncStore store;
        // Syncs knowledge scope 2 and emoticon scope 1 into the database, so the pass has a reply
        // image and an emoticon to find.
        ASSERT_TRUE(SyncKnowledgeScope(2, u"", marks, store)); // reply 101 shows "faqdata/images/hello.png"
        ASSERT_TRUE(SyncEmoticonScope(1, u"", marks, store));  // emoticon 1 is "emoticon/smile.png"
    }
    Serve("faqdata/images/hello.png", Png());
    Serve("emoticon/smile.png", Png());
    // A name queued directly is fetched in the same pass.
    data.imagesToDownload.Insert(u"asked.png");
    Serve("asked.png", Png());
    ResultWindow knowledgeBase;
    // The knowledge base window is where WM_DOWNLOAD_EMOTICON_OK is posted.
    data.faqSortWindow = knowledgeBase.Handle();
    // Reloads the emoticon cache so the pass sees the emoticon just synced.
    data.ReloadEmoticonCache();

    // Only one image thread at a time: the second start returns false.
    ASSERT_TRUE(TaskManager::GetInstance().StartDownloadImageThread());
    EXPECT_FALSE(TaskManager::GetInstance().StartDownloadImageThread());
    // Waits for the thread to finish, polling at the 50 given to RunUntil, then joins the
    // transfers and pumps the UI so posted messages arrive.
    ASSERT_TRUE(RunUntil([] { return !TaskManager::GetInstance().DownloadImageThreadRunning(); }, 50));
    TaskManager::GetInstance().WaitTransfers();
    Ui().PumpUntilIdle();

    for (const std::u16string name : {u"faqdata/images/hello.png", u"emoticon/smile.png", u"asked.png"}) {
        EXPECT_TRUE(data.downloadedImages.Contains(name)) << Utf16ToUtf8(name);
    }
    EXPECT_TRUE(FileNotEmpty(data.systemConf.GetImagesPath() + MakeCacheFileName(u"faqdata/images/hello.png")));
    ASSERT_EQ(knowledgeBase.Of(WM_DOWNLOAD_EMOTICON_OK).size(), 1u);
    EXPECT_EQ(knowledgeBase.Of(WM_DOWNLOAD_EMOTICON_OK)[0].wParam, 1u);
    const auto replyImage = Server().Requests("/client/answer/image");
    ASSERT_FALSE(replyImage.empty());
    // The reply image is requested with the id of its reply, 101.
    EXPECT_EQ(replyImage[0].QueryParam("id"), "101");

    // A second pass asks for nothing it has.
    Server().ClearRequests();
    ASSERT_TRUE(TaskManager::GetInstance().StartDownloadImageThread());
    ASSERT_TRUE(RunUntil([] { return !TaskManager::GetInstance().DownloadImageThreadRunning(); }, 50));
    // All three names are already downloaded, so the second pass requests no reply image.
    EXPECT_EQ(Server().CountRequests("/client/answer/image"), 0u);
}

} // namespace
