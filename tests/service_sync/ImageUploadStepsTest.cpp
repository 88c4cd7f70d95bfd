/*
 * Checks ImageUploadSteps, which turns one picture into a stored object path in three steps: a
 * digest pre-check, an upload to object storage and a content check. Each step is queued as an
 * HttpTask, and its reply comes back as a window message. StepsDialog pairs a recording window
 * with a steps object: the window offers each message to the steps first, then records the final
 * OK or NG message as an Outcome, together with the text ImageUploadSteps::TakeResult hands over.
 * SetUp starts the HTTP thread, so Start only queues work, and RunUntil must pump messages until
 * an Outcome appears. Assertions then read the requests the test server recorded.
 */
#include "SyncTestSupport.h"

#include "foundation/Digest.h"
#include "foundation/WindowMessages.h"
#include "service/ImageUploadSteps.h"
#include "service/ObjectStorage.h"
#include "tests/fixtures/ImageFixtures.h"

using namespace synctest;

namespace {

// A dialog as the callers are: its window hands the step results to its steps object and keeps
// what the end of each run carried.
class StepsDialog {
public:
    // ok is true only for WM_FAQ_UPLOAD_IMG_OK, when text holds the object path the picture was
    // stored under; for WM_FAQ_UPLOAD_IMG_NG text holds the failure text.
    struct Outcome {
        bool ok = false;
        std::u16string text;
    };

    // m_window is declared after m_steps, so when the window exists the lambda's m_steps is
    // already a null member, set only at the end of the body; the options' window is always
    // replaced by this dialog's own window.
    explicit StepsDialog(ImageUploadSteps::Options options = {})
        : m_window(u"parlavox_TestWnd", {}, [this](HWND, UINT message, WPARAM wParam, LPARAM) {
              // A message the steps consume ends here; before the body assigns m_steps and after
              // the destructor resets it, messages fall through to the checks below.
              if (m_steps && m_steps->HandleMessage(message, wParam)) {
                  return std::optional<LRESULT>(0);
              }
              if (message == WM_FAQ_UPLOAD_IMG_OK || message == WM_FAQ_UPLOAD_IMG_NG) {
                  // TakeResult is called while the end message is being handled, so the text taken
                  // belongs to that message; two dialogs running at once each record their own
                  // path, as the concurrent test checks.
                  m_outcomes.push_back({message == WM_FAQ_UPLOAD_IMG_OK, ImageUploadSteps::TakeResult()});
                  return std::optional<LRESULT>(0);
              }
              return std::optional<LRESULT>();
          }) {
        options.window = m_window.Handle();
        // A test that passes its own queueTask keeps it; otherwise tasks go to the TaskManager
        // singleton whose HTTP thread SetUp started.
        if (!options.queueTask) {
            options.queueTask = [](std::unique_ptr<HttpTask> task) { TaskManager::GetInstance().AddTask(std::move(task)); };
        }
        m_steps = std::make_unique<ImageUploadSteps>(std::move(options));
    }
    // Members die in reverse order, which would destroy m_window before m_steps; resetting first
    // destroys the steps while their window still exists and leaves m_steps null for any message
    // still arriving. Destroying the steps also removes a recompressed copy, as the last test
    // checks.
    ~StepsDialog() { m_steps.reset(); }

    ImageUploadSteps& Steps() { return *m_steps; }
    const std::vector<Outcome>& Outcomes() const { return m_outcomes; }

private:
    std::vector<Outcome> m_outcomes;
    std::unique_ptr<ImageUploadSteps> m_steps;
    RecordingWindow m_window;
};

class ImageUploadStepsTest : public ServiceDbTest {
protected:
    // The HTTP thread is started here because Start only queues tasks; without it no Outcome would
    // ever arrive.
    void SetUp() override {
        ServiceDbTest::SetUp();
        GlobalData::GetInstance().account = u"demo@verbika";
        ASSERT_EQ(GetUploadPolicy(kUploadPolicyImage), u"");
        TaskManager::GetInstance().StartHttpThread();
    }
    // Uploaded objects land under the server's data/objects folder and are removed after each test
    // so no test reads another's objects.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(StandinEnvironment::Get().Folder() / "data" / "objects", ec);
        Server().SetInterceptor(nullptr);
        ServiceDbTest::TearDown();
    }
    // A different side gives different bytes and so a different digest.
    fs::path Picture(const std::string& name, int side = 16) {
        return fixtures::SaveQuadrants(m_home / name, side, side, ImageFormat::Png);
    }
    std::vector<std::string> Paths() { return RequestPaths(); }
    // Later matches overwrite found, so this is the last request to path; empty when the path was
    // never asked.
    std::optional<standin::RecordedRequest> Last(const std::string& path) {
        std::optional<standin::RecordedRequest> found;
        for (const standin::RecordedRequest& request : Server().Requests()) {
            if (request.path == path) {
                found = request;
            }
        }
        return found;
    }
};

TEST_F(ImageUploadStepsTest, ANewImageIsUploadedAndCheckedAndAKnownOneOnlyPreChecked) {
    const fs::path image = Picture("photo.png");
    StepsDialog dialog;
    // Requests made before Start are dropped so Paths holds exactly this run's calls.
    Server().ClearRequests();

    dialog.Steps().Start(FromFsPath(image));
    // Each step's reply is a posted message, so the chain moves on only while RunUntil pumps.
    ASSERT_TRUE(RunUntil([&] { return dialog.Outcomes().size() == 1; }));
    ASSERT_TRUE(dialog.Outcomes()[0].ok) << Utf16ToUtf8(dialog.Outcomes()[0].text);
    const std::u16string stored = dialog.Outcomes()[0].text;
    EXPECT_TRUE(stored.starts_with(u"images/"));
    EXPECT_TRUE(stored.ends_with(u".png"));
    EXPECT_EQ(Paths(), (std::vector<std::string>{"/client/answer/image/check/md5", "/oss", "/client/answer/image/content"}));
    const std::optional<standin::RecordedRequest> content = Last("/client/answer/image/content");
    ASSERT_TRUE(content);
    // The content check carries the file's MD5, its byte size as decimal text and the same object
    // path the Outcome reports.
    EXPECT_EQ(content->Field("md5"), GetFileMd5(image.string()));
    EXPECT_EQ(content->Field("size"), std::to_string(fs::file_size(image)));
    EXPECT_EQ(Utf8ToUtf16(content->Field("ossPath")), stored);
    EXPECT_FALSE(dialog.Steps().IsRunning());

    // The same content under another name: the service knows its digest, so nothing goes up.
    const fs::path copy = m_home / "same.png";
    fs::copy_file(image, copy);
    Server().ClearRequests();
    dialog.Steps().Start(FromFsPath(copy));
    ASSERT_TRUE(RunUntil([&] { return dialog.Outcomes().size() == 2; }));
    EXPECT_TRUE(dialog.Outcomes()[1].ok);
    EXPECT_EQ(dialog.Outcomes()[1].text, stored);
    // Only the pre-check is asked; the stored path comes from its answer.
    EXPECT_EQ(Paths(), (std::vector<std::string>{"/client/answer/image/check/md5"}));
}

TEST_F(ImageUploadStepsTest, FailuresEndTheRunWithTheirTexts) {
    struct Case {
        const char* name;
        std::string failPath;
        std::string reply; // empty: status 500
        std::u16string error;
        // What IsContentRefusal must say for the resulting text: the content check's own message
        // counts as a refusal, its fallback text does not.
        bool refusal;
    };
    const Case cases[] = {
        {"pre-check refused", "/client/answer/image/check/md5", R"({"code":0,"message":"服务繁忙"})", u"服务繁忙", false},
        {"pre-check without message", "/client/answer/image/check/md5", R"({"code":0,"message":""})", u"图片检查失败",
         false},
        {"upload refused", "/oss", "", u"图片上传失败", false},
        {"content refused", "/client/answer/image/content", R"({"code":0,"message":"图片审核未通过"})",
         u"图片审核未通过", true},
        {"content check without message", "/client/answer/image/content", R"({"code":0,"message":""})",
         u"图片检查失败", false},
    };
    int serial = 0;
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        // A fresh picture each time, so the pre-check never finds an earlier upload.
        ++serial;
        // serial 1 to 5 gives sides 10, 12, 14, 16 and 18, so no two pictures share a digest.
        const fs::path image = Picture("p" + std::to_string(serial) + ".png", 8 + 2 * serial);
        // Captures item by reference and is replaced each iteration; only the failing path is
        // answered here, and false hands every other request to the server's normal routes.
        Server().SetInterceptor([&](const standin::RecordedRequest& request, httplib::Response& response) {
            if (request.path != item.failPath) {
                return false;
            }
            if (item.reply.empty()) {
                response.status = 500;
            } else {
                response.set_content(item.reply, "application/json");
            }
            return true;
        });
        // A fresh dialog per case, so Outcomes()[0] is this case's end.
        StepsDialog dialog;
        dialog.Steps().Start(FromFsPath(image));
        ASSERT_TRUE(RunUntil([&] { return dialog.Outcomes().size() == 1; }));
        EXPECT_FALSE(dialog.Outcomes()[0].ok);
        EXPECT_EQ(dialog.Outcomes()[0].text, item.error);
        EXPECT_EQ(ImageUploadSteps::IsContentRefusal(dialog.Outcomes()[0].text), item.refusal);
        EXPECT_FALSE(dialog.Steps().IsRunning());
    }
    // FailureText appends the picture number in full-width parentheses, RefusedImageText gives its
    // fixed text with the number, ProgressText shows done/total.
    EXPECT_EQ(ImageUploadSteps::FailureText(u"图片审核未通过", 2), u"图片审核未通过（图2）");
    EXPECT_EQ(ImageUploadSteps::RefusedImageText(3), u"图片经检测存在违规内容，请联系客服处理（图3）");
    EXPECT_EQ(ImageUploadSteps::ProgressText(1, 2), u"图片上传进度 1/2");
}

TEST_F(ImageUploadStepsTest, AFileWithoutExtensionIsStoredUnderADatName) {
    const fs::path picture = Picture("noext.png");
    const fs::path bare = m_home / "screenshot";
    fs::copy_file(picture, bare);
    // An account with a dot lends the name no extension of its own.
    GlobalData::GetInstance().account = u"agent@shop.example";
    StepsDialog dialog;
    dialog.Steps().Start(FromFsPath(bare));
    ASSERT_TRUE(RunUntil([&] { return dialog.Outcomes().size() == 1; }));
    ASSERT_TRUE(dialog.Outcomes()[0].ok) << Utf16ToUtf8(dialog.Outcomes()[0].text);
    EXPECT_TRUE(dialog.Outcomes()[0].text.ends_with(u".dat"));
    const std::optional<standin::RecordedRequest> upload = Last("/oss");
    ASSERT_TRUE(upload);
    EXPECT_TRUE(upload->Field("key").ends_with(".dat"));
    // The name is the prefix, 32 characters and a four-character extension from ".JPG": 7 + 32 + 4
    // = 43 characters; the dotted third argument adds no extension of its own.
    EXPECT_EQ(ImageUploadSteps::MakeObjectName(u"images/", u"1700000000", u"a.b", u"/tmp/photo.JPG").size(),
              std::u16string(u"images/").size() + 32 + 4);
}

TEST_F(ImageUploadStepsTest, TwoDialogsRunningAtOnceEachGetTheirOwnResult) {
    // The old shared slots let the second dialog's result overwrite the first one's path.
    const fs::path first = Picture("first.png", 10);
    const fs::path second = Picture("second.png", 12);
    StepsDialog one;
    // Only the second dialog overrides checkFailedText; both must still succeed, with different
    // paths.
    StepsDialog two({.checkFailedText = u"表情图检查失败"});
    one.Steps().Start(FromFsPath(first));
    two.Steps().Start(FromFsPath(second));
    ASSERT_TRUE(RunUntil([&] { return one.Outcomes().size() == 1 && two.Outcomes().size() == 1; }));
    ASSERT_TRUE(one.Outcomes()[0].ok);
    ASSERT_TRUE(two.Outcomes()[0].ok);
    EXPECT_NE(one.Outcomes()[0].text, two.Outcomes()[0].text);
    const fs::path objects = StandinEnvironment::Get().Folder() / "data" / "objects";
    // Each returned path, read under the server's objects folder, holds exactly the bytes of the
    // picture that dialog started with.
    EXPECT_EQ(dbtest::ReadBytes(objects / fs::u8path(Utf16ToUtf8(one.Outcomes()[0].text))), dbtest::ReadBytes(first));
    EXPECT_EQ(dbtest::ReadBytes(objects / fs::u8path(Utf16ToUtf8(two.Outcomes()[0].text))), dbtest::ReadBytes(second));
}

TEST_F(ImageUploadStepsTest, ARecompressedCopyIsSentAndDroppedWithTheSteps) {
    // A BMP is always recompressed for upload.
    const fs::path bmp = fixtures::SaveQuadrants(m_home / "big.bmp", 40, 40, ImageFormat::Bmp);
    // sent outlives the dialog so the copy's removal can be checked after the scope.
    std::u16string sent;
    {
        StepsDialog dialog({.recompress = true});
        dialog.Steps().Start(FromFsPath(bmp));
        // FileSent is read before any message is pumped, so the copy is made within Start itself.
        sent = dialog.Steps().FileSent();
        EXPECT_NE(sent, FromFsPath(bmp));
        EXPECT_TRUE(FileExists(sent));
        ASSERT_TRUE(RunUntil([&] { return dialog.Outcomes().size() == 1; }));
        ASSERT_TRUE(dialog.Outcomes()[0].ok);
        const std::optional<standin::RecordedRequest> content = Last("/client/answer/image/content");
        ASSERT_TRUE(content);
        // The digest sent is the copy's, not the BMP's.
        EXPECT_EQ(content->Field("md5"), GetFileMd5(Utf16ToUtf8(sent)));
    }
    // Leaving the scope destroys the dialog and its steps, which removes the copy; the source BMP
    // stays.
    EXPECT_FALSE(FileExists(sent));
    EXPECT_TRUE(fs::exists(bmp));
}

} // namespace
