// The import window against the stand-in: a package whose missing picture is uploaded before its
// rows, the refusals of the file checks, and a damaged package.

#include "EditorTestSupport.h"
#include "TestSupport.h"

#include "bulk/PackageFormat.h"
#include "bulk/dialogs/UploadFileWnd.h"
#include "foundation/FileUtils.h"
#include "foundation/WindowMessages.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/LabelUI.h"

#include <nlohmann/json.hpp>

namespace {

using namespace editortest;
namespace fs = std::filesystem;

class UploadFileWndTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        m_folder = fs::temp_directory_path() / ("parlavox-import-" + std::to_string(::getpid()));
        fs::create_directories(m_folder / "from" / "temp");
        fs::create_directories(m_folder / "from" / "images");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_folder, ec);
        EditorTest::TearDown();
    }
    // A package written on another machine.
    fs::path MakePackage(const std::vector<PackageRow>& rows, const std::string& name) {
        PackageFolders from;
        from.workFolder = FromFsPath(m_folder / "from" / "temp") + u"/";
        from.imagesFolder = FromFsPath(m_folder / "from" / "images") + u"/";
        // Two references to the same bytes: each is a picture of its own for the rows.
        for (const char16_t* ref : {u"imp/猫.png", u"imp/狗.png"}) {
            testsupport::WriteFile(ToFsPath(from.imagesFolder + MakeCacheFileName(ref)),
                                   std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, 'x'));
        }
        const fs::path target = m_folder / name;
        EXPECT_EQ(WritePackage(rows, FromFsPath(target), from).outcome, ExportOutcome::Done);
        return target;
    }
    CUploadFileWnd* Open(int mode, int scope) {
        auto* window = WindowImplBase::New<CUploadFileWnd>(UploadFileFields{mode, scope, Owner()});
        const HWND hwnd = window->Create(nullptr, CUploadFileWnd::GetImportTitle(mode), UI_WNDSTYLE_DIALOG, 0);
        EXPECT_TRUE(hwnd);
        m_windows.push_back(hwnd);
        Ui().PumpUntilIdle();
        m_window = window;
        return window;
    }
    void Upload() { m_window->GetPaintManager().FindControl<CButtonUI>(u"uploadbtn")->Activate(); }

    fs::path m_folder;
    CUploadFileWnd* m_window = nullptr;
};

TEST_F(UploadFileWndTest, APackageUploadsItsMissingPictureThenItsRows) {
    const fs::path package = MakePackage({{u"导入", u"", u"有图", u"看图", u"imp/猫.png", u""},
                                          {u"导入", u"子类", u"无图", u"a,b \"c\"", u"", u"FF0000"},
                                          {u"导入", u"", u"又有图", u"x", u"imp/狗.png|||imp/gone.png", u""}},
                                         "p.kalvendo");
    Open(2, 2);
    m_window->SetFilePath(FromFsPath(package));
    Upload();
    EXPECT_TRUE(m_window->IsBusy());
    EXPECT_TRUE(GlobalData::GetInstance().importRunning.load());
    ASSERT_TRUE(RunUntil([&] { return !m_window->IsBusy(); }));
    EXPECT_EQ(m_window->StatusText(), u"导入结果，3 成功，0 失败，0 重复");
    EXPECT_FALSE(GlobalData::GetInstance().importRunning.load());

    const auto checks = FieldsOf("/client/answer/image/check");
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].at("image"), "imp/狗.png,imp/猫.png");
    // Every missing picture goes to the storage and its content check names its reference; no
    // MD5 pre-check, which would let the second of two equal pictures go unnamed.
    EXPECT_EQ(Server().CountRequests("/client/answer/image/check/md5"), 0u);
    EXPECT_EQ(Server().CountRequests("/oss"), 2u);
    const auto contentChecks = FieldsOf("/client/answer/image/content");
    ASSERT_EQ(contentChecks.size(), 2u);
    std::map<std::string, std::string> stored;
    for (const auto& check : contentChecks) {
        stored[check.at("objectName")] = check.at("ossPath");
    }
    ASSERT_EQ(stored.size(), 2u);
    ASSERT_EQ(stored.count("imp/猫.png"), 1u);
    ASSERT_EQ(stored.count("imp/狗.png"), 1u);
    const auto batches = FieldsOf("/client/answer/upload/json");
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].at("type"), "2");
    EXPECT_EQ(batches[0].at("questionColor"), "FFFFFF");
    EXPECT_EQ(batches[0].count("ownerId"), 0u);
    EXPECT_EQ(nlohmann::json::parse(batches[0].at("json")).size(), 3u);
    EXPECT_EQ(OwnerGot().Of(WM_PERIOD_SYNC).size(), 1u);

    // What the next sync brings: the rows refer to the stored pictures; a reference the package
    // held no file for has none.
    std::map<std::string, nlohmann::json> imported;
    const nlohmann::json data = Service().Snapshot();
    for (const nlohmann::json& row : data["answers"]) {
        imported[row.value("question", "")] = row.value("images", nlohmann::json::array());
    }
    EXPECT_EQ(imported["有图"], nlohmann::json::array({stored["imp/猫.png"]}));
    EXPECT_EQ(imported["无图"], nlohmann::json::array());
    EXPECT_EQ(imported["又有图"], nlohmann::json::array({stored["imp/狗.png"]}));
}

// A line too long to be a reply is skipped and counted as failed; the rows around it go in
// batches read as they are sent.
TEST_F(UploadFileWndTest, ALineBeyondTheBoundIsCountedAsFailed) {
    std::string csv = "长行,,太长," + std::string(kPackageLineBytes, 'x') + ",,\r\n";
    for (int i = 0; i < 501; ++i) {
        csv += "导入,,问题" + std::to_string(i) + ",回复,,\r\n";
    }
    testsupport::WriteFile(m_folder / "export.csv", csv);
    const fs::path package = m_folder / "long.zip";
    ASSERT_TRUE(CreateZipFile(FromFsPath(package), u"export.csv", FromFsPath(m_folder / "export.csv")));
    Open(2, 2);
    m_window->SetFilePath(FromFsPath(package));
    Ui().MessageBoxes().Answer(IDYES);
    Upload();
    ASSERT_TRUE(RunUntil([&] { return !m_window->IsBusy(); }));
    EXPECT_EQ(m_window->StatusText(), u"导入结果，501 成功，1 失败，0 重复");
    const auto batches = FieldsOf("/client/answer/upload/json");
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(batches[0].at("json")).size(), 500u);
    EXPECT_EQ(nlohmann::json::parse(batches[1].at("json")).size(), 1u);
    EXPECT_EQ(batches[0].at("json").find("太长"), std::string::npos);
}

TEST_F(UploadFileWndTest, FileChecksRefuseBeforeAnythingStarts) {
    Open(2, 2);
    testsupport::WriteFile(m_folder / "sheet.csv", "x");
    testsupport::WriteFile(m_folder / "noext", "x");
    const struct {
        std::u16string path;
        std::u16string text;
    } cases[] = {
        {u"", u"请选择导入文件"},
        {FromFsPath(m_folder / "missing.zip"), u"导入文件不存在"},
        {FromFsPath(m_folder / "noext"), u"未知文件类型，请选择有效的导入文件"},
        {FromFsPath(m_folder / "sheet.csv"), u"不支持的文件类型，请选择有效的导入文件"},
    };
    for (const auto& c : cases) {
        m_window->SetFilePath(c.path);
        Upload();
        EXPECT_EQ(m_window->StatusText(), c.text);
        EXPECT_FALSE(m_window->IsBusy());
    }
    EXPECT_TRUE(Ui().MessageBoxes().Requests().empty());
}

TEST_F(UploadFileWndTest, ADamagedPackageEndsWithItsReason) {
    testsupport::WriteFile(m_folder / "short.kalvendo", std::string(33, 'x'));
    testsupport::WriteFile(m_folder / "text.zip", "no zip");
    Open(2, 2);
    for (const auto& [name, text] : {std::pair{"short.kalvendo", u"解密失败"}, std::pair{"text.zip", u"解压缩失败"}}) {
        m_window->SetFilePath(FromFsPath(m_folder / name));
        Upload();
        ASSERT_TRUE(RunUntil([&] { return !m_window->IsBusy(); }));
        EXPECT_EQ(m_window->StatusText(), text);
    }
    EXPECT_EQ(Server().CountRequests("/client/answer/upload/json"), 0u);
}

} // namespace
