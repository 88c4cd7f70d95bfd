// The own package as an agent moves knowledge with it, on an X server (Xvfb with openbox, started by
// run-under-x; Qt on xcb), clicked by xdotool: the private replies of one account are exported
// through the export window, the agent signs in as a second account on a machine without the
// first one's pictures, and the file goes in through the import chooser and the import window.
// The replies then show in the second account's knowledge-base window after its sync.
#include "E2eSupport.h"
#include "TestSupport.h"
#include "BulkX11Test.h"

#include "bulk/dialogs/ExportFaqWnd.h"
#include "bulk/dialogs/UploadFileWnd.h"
#include "bulk/dialogs/UploadModeWnd.h"
#include "kbwindow/FaqListItemUI.h"
#include "kbwindow/FaqSortMessages.h"
#include "kbwindow/FaqSortWnd.h"
#include "platform/dui/ListUI.h"
#include "service/BackgroundTransfers.h"
#include "shell/SyncFaqInfoWnd.h"

#include <nlohmann/json.hpp>

namespace {

using namespace editortest;
using json = nlohmann::json;

// Above one batch of 500, so that the import sends two.
constexpr int kPlainReplies = 600;

struct SpecialReply {
    const char* question;
    const char* answer;
    const char* images;
};
// What the package's lines must carry through unchanged.
const SpecialReply kSpecial[] = {
    {"逗号, 和 \"引号\"", "a,b \"c\"，中文标点；还有 ' 单引号", ""},
    {"换行", "第一行\r\n第二行\n第三行", ""},
    {"^J 标记", "保留^J原样", ""},
    {"共享图片一", "看图#图1#", "rt/共享 图.png"},
    {"共享图片二", "同一张图#图1#和另一张#图2#", "rt/共享 图.png|||rt/独有.png"},
};

class PackageRoundTripX11Test : public x11clicks::BulkX11Test {
protected:
    void SetUp() override {
        BulkX11Test::SetUp();
        GlobalData::GetInstance().canExportPrivate = true;
        m_folder = m_home / "transfer";
        fs::create_directories(m_folder);
    }

    void TearDown() override {
        for (const HWND hwnd : m_opened) {
            if (hwnd && IsWindow(hwnd)) {
                DestroyWindow(hwnd);
            }
        }
        Pump();
        GlobalData::GetInstance().canExportPrivate = false;
        LoginUserConf& user = GlobalData::GetInstance().loginUser;
        user.SetRequestParam("token", standin::kSampleToken);
        user.SetRequestParam("userId", "1001");
        BulkX11Test::TearDown();
    }

    // The first account: a private category with a sub-category, 600 plain replies and the special
    // ones, and the pictures they name in the pictures folder.
    void FillFirstAccount() {
        std::string sql = "INSERT INTO T_Cate_Info (Id, Name, Type, ParentId, ShowOrder, GroupId) VALUES "
                          "(30, '搬家', 2, 0, 4, 0), (31, '报价', 2, 30, 1, 0)";
        View().Exec(sql);
        sql = "INSERT INTO T_Faq_Info (Id, Type, ParentId, Question, Answer, ShowOrder, GroupId, Image) VALUES ";
        for (int i = 0; i < kPlainReplies; ++i) {
            sql += (i ? "," : "") + std::string("(") + std::to_string(1000 + i) + ", 2, " + (i % 2 ? "30" : "31") +
                   ", '问题" + std::to_string(i) + "', '回复" + std::to_string(i) + "', " + std::to_string(i + 1) +
                   ", 0, '')";
        }
        int id = 2000;
        for (const SpecialReply& reply : kSpecial) {
            const int rowId = id++;
            sql += ", (" + std::to_string(rowId) + ", 2, 30, " + Quote(reply.question) + ", " + Quote(reply.answer) +
                   ", " + std::to_string(rowId + 1) + ", 0, " + Quote(reply.images) + ")";
        }
        View().Exec(sql);
        fs::create_directories(ToFsPath(GlobalData::GetInstance().systemConf.GetImagesPath()));
        for (const char16_t* ref : {u"rt/共享 图.png", u"rt/独有.png"}) {
            testsupport::WriteFile(ToFsPath(GetLocalImagePath(ref)),
                                   std::string("\x89PNG\r\n\x1a\n", 8) + Utf16ToUtf8(ref) + std::string(64, 'x'));
        }
        GlobalData::GetInstance().ReloadFaqCache();
    }
    static std::string Quote(const std::string& text) {
        std::string quoted = "'";
        for (const char c : text) {
            quoted += c == '\'' ? std::string("''") : std::string(1, c);
        }
        return quoted + "'";
    }

    // The second account on another machine: its own fresh database, no pictures, and an empty
    // private scope at the service.
    void SignInAsSecondAccount() {
        Db().Close();
        GlobalData& data = GlobalData::GetInstance();
        data.account = u"second@acme";
        OpenAccountDatabase();
        const fs::path images = ToFsPath(data.systemConf.GetImagesPath());
        fs::remove_all(images);
        fs::create_directories(images);
        data.faqConf.Clear();
        data.ReloadFaqCache();
        Service().EditData([](json& service) {
            for (const char* list : {"answers", "categories"}) {
                json kept = json::array();
                for (const json& row : service[list]) {
                    if (row.value("type", 0) != 2) {
                        kept.push_back(row);
                    }
                }
                service[list] = std::move(kept);
            }
        });
    }

    // The second account as the stand-in knows it: its own session, in the same company.
    void StartSecondSession() {
        Service().EditData([](json& service) {
            json user = service["accounts"][0]["user"];
            user["id"] = "1002";
            user["fullName"] = "second@acme";
            service["accounts"].push_back({{"password", "second"},
                                           {"token", "standin-session-second"},
                                           {"user", user},
                                           {"login", json::object()}});
        });
        LoginUserConf& user = GlobalData::GetInstance().loginUser;
        user.SetRequestParam("token", "standin-session-second");
        user.SetRequestParam("userId", "1002");
    }

    // Exports the private scope through the export window into target; the status it ended with.
    std::u16string ExportThroughWindow(const fs::path& target) {
        auto* exportWnd = WindowImplBase::New<CExportFaqWnd>(2, 2);
        m_opened.push_back(exportWnd->Create(nullptr, CExportFaqWnd::CaptionOf(2), UI_WNDSTYLE_DIALOG, 0));
        exportWnd->CenterWindow();
        const std::string xexport = XWindowNamed(Utf16ToUtf8(CExportFaqWnd::CaptionOf(2)));
        EXPECT_FALSE(xexport.empty()) << "the export window did not appear on the X server";
        Ui().FileDialogs().Answer({FromFsPath(target)});
        ClickOn(xexport, exportWnd->GetPaintManager(), u"selectfilebtn");
        ClickOn(xexport, exportWnd->GetPaintManager(), u"exportbtn");
        Until([&] {
            return exportWnd->StatusText().ends_with(u"成功") || exportWnd->StatusText().starts_with(u"导出失败");
        });
        std::u16string status = exportWnd->StatusText();
        DestroyWindow(exportWnd->GetHWND());
        Pump();
        return status;
    }

    // The second account's knowledge-base window, its import chooser clicked for the own format,
    // and the import window that opens through the window's dialog seam (what the program's opener
    // does, without the modal run). Null when a step failed (said by the test's expectations).
    struct ImportWindows {
        CFaqSortWnd* kb = nullptr;
        CUploadFileWnd* import = nullptr;
        std::string ximport;
    };
    ImportWindows OpenPackageImport() {
        m_importWnd = nullptr;
        FaqSortServices kbServices;
        kbServices.queueTask = [](std::unique_ptr<HttpTask> task) {
            TaskManager::GetInstance().AddTask(std::move(task));
        };
        kbServices.runSyncWindow = &RunSyncWindow;
        kbServices.openDialog = [this](const FaqDialogRequest& request) {
            EXPECT_EQ(request.message, static_cast<UINT>(WM_IMPORT_MODE_PACKAGE));
            m_importWnd = WindowImplBase::New<CUploadFileWnd>(UploadFileFields{2, request.scope, request.owner});
            m_opened.push_back(m_importWnd->Create(nullptr, CUploadFileWnd::GetImportTitle(2), UI_WNDSTYLE_DIALOG, 0));
            m_importWnd->CenterWindow();
        };
        ImportWindows windows;
        windows.kb = CreateFaqSortWnd(std::move(kbServices));
        EXPECT_NE(windows.kb, nullptr);
        if (!windows.kb) {
            return windows;
        }
        m_opened.push_back(windows.kb->GetHWND());
        Pump();

        auto* chooser = WindowImplBase::New<CUploadModeWnd>(windows.kb->GetHWND());
        m_opened.push_back(chooser->Create(nullptr, u"导入话术", UI_WNDSTYLE_DIALOG, 0));
        chooser->CenterWindow();
        const std::string xchooser = XWindowNamed("导入话术");
        EXPECT_FALSE(xchooser.empty()) << "the chooser did not appear on the X server";
        ClickOn(xchooser, chooser->GetPaintManager(), u"select_zip_btn");
        EXPECT_TRUE(Until([&] { return m_importWnd != nullptr; })) << "the chooser did not lead to the import window";
        windows.import = m_importWnd;
        if (windows.import) {
            windows.ximport = XWindowNamed(Utf16ToUtf8(CUploadFileWnd::GetImportTitle(2)));
            EXPECT_FALSE(windows.ximport.empty()) << "the import window did not appear on the X server";
        }
        return windows;
    }

    fs::path m_folder;
    std::vector<HWND> m_opened;
    CUploadFileWnd* m_importWnd = nullptr;
};

TEST_F(PackageRoundTripX11Test, ExportedRepliesImportedIntoASecondAccountShowInItsKnowledgeBaseWindow) {
    FillFirstAccount();
    const size_t exported = static_cast<size_t>(kPlainReplies) + std::size(kSpecial) + 2;

    // Export: the private scope into a package chosen in the save dialog.
    auto* exportWnd = WindowImplBase::New<CExportFaqWnd>(2, 2);
    m_opened.push_back(exportWnd->Create(nullptr, CExportFaqWnd::CaptionOf(2), UI_WNDSTYLE_DIALOG, 0));
    exportWnd->CenterWindow();
    const std::string xexport = XWindowNamed(Utf16ToUtf8(CExportFaqWnd::CaptionOf(2)));
    ASSERT_FALSE(xexport.empty()) << "the export window did not appear on the X server";
    const fs::path package = m_folder / "个人知识库.kalvendo";
    Ui().FileDialogs().Answer({FromFsPath(package)});
    ClickOn(xexport, exportWnd->GetPaintManager(), u"selectfilebtn");
    ClickOn(xexport, exportWnd->GetPaintManager(), u"exportbtn");
    ASSERT_TRUE(Until([&] { return exportWnd->StatusText().ends_with(u"，成功"); }))
        << Utf16ToUtf8(exportWnd->StatusText());
    EXPECT_EQ(exportWnd->StatusText(), u"导出话术" + Utf8ToUtf16(std::to_string(exported)) + u"，图片2/2，成功");
    DestroyWindow(exportWnd->GetHWND());
    Pump();

    ASSERT_NO_FATAL_FAILURE(SignInAsSecondAccount());

    // The second account's knowledge-base window, the chooser, the import window: the file, the
    // private scope, the confirmation.
    const ImportWindows windows = OpenPackageImport();
    ASSERT_TRUE(windows.import && !windows.ximport.empty());
    CFaqSortWnd* kb = windows.kb;
    CUploadFileWnd* importWnd = windows.import;
    const std::string& ximport = windows.ximport;
    CPaintManagerUI& pm = importWnd->GetPaintManager();
    Ui().FileDialogs().Answer({FromFsPath(package)});
    ClickOn(ximport, pm, u"selectfilebtn");
    ClickOn(ximport, pm, u"priFaqOption");
    ASSERT_EQ(importWnd->ChosenScope(), 2);
    Ui().MessageBoxes().Answer(IDYES);
    ClickOn(ximport, pm, u"uploadbtn");
    ASSERT_TRUE(Until([&] {
        return !importWnd->IsBusy() && !importWnd->StatusText().empty() &&
               importWnd->StatusText().starts_with(u"导入结果");
    })) << Utf16ToUtf8(importWnd->StatusText());
    EXPECT_EQ(importWnd->StatusText(),
              u"导入结果，" + Utf8ToUtf16(std::to_string(exported)) + u" 成功，0 失败，0 重复");
    // Two batches; the shared picture uploaded once, with the other one.
    EXPECT_EQ(Server().CountRequests("/client/answer/upload/json"), 2u);
    EXPECT_EQ(Server().CountRequests("/oss"), 2u);

    // The import asked the knowledge-base window for a sync; the replies come with it.
    const CFaqConf& faqs = GlobalData::GetInstance().faqConf;
    int moving = 0;
    ASSERT_TRUE(Until([&] {
        for (const auto& [id, node] : faqs.categoryMap) {
            if (node->Type == 2 && node->ParentId == 0 && node->AnswerOrName == u"搬家") {
                moving = node->Id;
            }
        }
        if (moving == 0) {
            return false;
        }
        const std::vector<std::u16string> rows = ShownQuestions(kb, moving);
        return std::find(rows.begin(), rows.end(), u"共享图片二") != rows.end() &&
               std::find(rows.begin(), rows.end(), u"问题599") != rows.end();
    })) << "the imported replies did not reach the knowledge-base window";

    // The same knowledge: the special replies' texts and pictures as they left.
    for (const SpecialReply& reply : kSpecial) {
        const KnowledgeNode* found = nullptr;
        for (const auto& [id, node] : faqs.replyMap) {
            if (node->Question == Utf8ToUtf16(reply.question)) {
                found = node;
            }
        }
        ASSERT_NE(found, nullptr) << reply.question;
        // The program keeps line breaks as CR LF, however they came.
        EXPECT_EQ(found->AnswerOrName, ConvertToCrLf(Utf8ToUtf16(reply.answer))) << reply.question;
        EXPECT_EQ(SplitImageList(found->Image).size(), SplitImageList(Utf8ToUtf16(reply.images)).size())
            << reply.question;
    }
}

// Pictures make the journey under both extensions: 300 replies with a picture each (100 pictures,
// each shown by three replies), exported to ".kalvendo" and to ".zip", each file imported into a
// second account that has none of them. Every
// picture goes to the storage with a content check that names its reference, and every imported
// reply's picture resolves at the service after the sync, with the bytes that left.
TEST_F(PackageRoundTripX11Test, EveryPictureOfAnImportResolvesAfterTheSyncUnderEitherExtension) {
    constexpr int kPictured = 300;
    constexpr int kPictures = 100;
    std::string sql = "INSERT INTO T_Cate_Info (Id, Name, Type, ParentId, ShowOrder, GroupId) VALUES "
                      "(40, '图库', 2, 0, 5, 0)";
    View().Exec(sql);
    sql = "INSERT INTO T_Faq_Info (Id, Type, ParentId, Question, Answer, ShowOrder, GroupId, Image) VALUES ";
    std::map<std::string, std::string> pictures; // question -> the picture's bytes
    std::map<std::string, std::string> files;    // reference -> bytes
    for (int i = 0; i < kPictured; ++i) {
        const std::string n = std::to_string(i);
        const std::string k = std::to_string(i % kPictures);
        const std::string ref = "rt/图-" + k + ".png";
        sql += (i ? "," : "") + std::string("(") + std::to_string(3000 + i) + ", 2, 40, '看图" + n + "', '图#图1#', " +
               std::to_string(i + 1) + ", 0, '" + ref + "')";
        files[ref] = std::string("\x89PNG\r\n\x1a\n", 8) + "picture " + k + std::string(64 + i % kPictures, 'x');
        pictures["看图" + n] = files[ref];
    }
    fs::create_directories(ToFsPath(GlobalData::GetInstance().systemConf.GetImagesPath()));
    for (const auto& [ref, bytes] : files) {
        testsupport::WriteFile(ToFsPath(GetLocalImagePath(Utf8ToUtf16(ref))), bytes);
    }
    View().Exec(sql);
    GlobalData::GetInstance().ReloadFaqCache();

    const std::vector<std::string> names = {"图库.kalvendo", "图库.zip"};
    for (const std::string& name : names) {
        // With the two private replies the account had before.
        EXPECT_EQ(ExportThroughWindow(m_folder / name), u"导出话术302，图片100/100，成功") << name;
    }
    ASSERT_TRUE(testsupport::ReadFile(m_folder / "图库.zip").starts_with("PK"));
    ASSERT_NO_FATAL_FAILURE(StartSecondSession());

    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // A second account that has none of the pictures, nor does the service.
        ASSERT_NO_FATAL_FAILURE(SignInAsSecondAccount());
        Service().EditData([](json& service) { service.erase("imageRefs"); });
        Server().ClearRequests();

        const ImportWindows windows = OpenPackageImport();
        ASSERT_TRUE(windows.import && !windows.ximport.empty());
        CUploadFileWnd* importWnd = windows.import;
        const std::string& ximport = windows.ximport;
        CPaintManagerUI& pm = importWnd->GetPaintManager();
        Ui().FileDialogs().Answer({FromFsPath(m_folder / name)});
        ClickOn(ximport, pm, u"selectfilebtn");
        ClickOn(ximport, pm, u"priFaqOption");
        Ui().MessageBoxes().Answer(IDYES);
        ClickOn(ximport, pm, u"uploadbtn");
        // A hundred pictures, each through the storage.
        ASSERT_TRUE(e2e::WaitUntil(
            [&] {
                Pump();
                return !importWnd->IsBusy() && importWnd->StatusText().starts_with(u"导入结果");
            },
            120000))
            << Utf16ToUtf8(importWnd->StatusText());
        EXPECT_EQ(importWnd->StatusText(), u"导入结果，302 成功，0 失败，0 重复");

        // Each picture went to the storage, and its content check named its reference.
        std::set<std::string> named;
        for (const auto& check : Server().Requests("/client/answer/image/content")) {
            EXPECT_TRUE(check.HasField("objectName"));
            named.insert(check.Field("objectName"));
        }
        std::set<std::string> refs;
        for (const auto& [ref, bytes] : files) {
            refs.insert(ref);
        }
        EXPECT_EQ(named, refs);
        EXPECT_EQ(Server().CountRequests("/client/answer/image/content"), static_cast<size_t>(kPictures));
        EXPECT_EQ(Server().CountRequests("/oss"), static_cast<size_t>(kPictures));

        // The sync brings the replies; every picture they name is the service's, with its bytes.
        const CFaqConf& faqs = GlobalData::GetInstance().faqConf;
        std::vector<const KnowledgeNode*> imported;
        ASSERT_TRUE(Until([&] {
            imported.clear();
            for (const auto& [id, node] : faqs.replyMap) {
                if (node->Question.starts_with(u"看图")) {
                    imported.push_back(node);
                }
            }
            return imported.size() == static_cast<size_t>(kPictured);
        })) << "the imported replies did not come with the sync: "
            << imported.size();
        std::map<std::u16string, std::string> downloaded; // stored path -> the bytes the service gave
        int resolved = 0;
        for (const KnowledgeNode* reply : imported) {
            const std::vector<std::u16string> stored = SplitImageList(reply->Image);
            ASSERT_EQ(stored.size(), 1u) << Utf16ToUtf8(reply->Question);
            // Fetched from the service, whatever the cache holds; replies that share a picture share it.
            if (!downloaded.count(stored[0])) {
                const std::u16string local = DownloadFaqImage(true, stored[0], reply->Id);
                ASSERT_FALSE(local.empty()) << Utf16ToUtf8(reply->Question) << " names " << Utf16ToUtf8(stored[0]);
                downloaded[stored[0]] = testsupport::ReadFile(ToFsPath(local));
            }
            EXPECT_TRUE(downloaded[stored[0]] == pictures[Utf16ToUtf8(reply->Question)])
                << Utf16ToUtf8(reply->Question);
            ++resolved;
        }
        EXPECT_EQ(downloaded.size(), static_cast<size_t>(kPictures));
        EXPECT_EQ(resolved, kPictured);

        for (const HWND hwnd : m_opened) {
            if (hwnd && IsWindow(hwnd)) {
                DestroyWindow(hwnd);
            }
        }
        m_opened.clear();
        Pump();
    }
}

} // namespace
