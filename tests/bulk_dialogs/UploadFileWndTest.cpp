// The import window against the stand-in: a package whose missing picture is uploaded before its
// rows, a package imported into a department, the refusals of the file checks and of the sheet's
// size, and a damaged package.

#include "EditorTestSupport.h"
#include "TestSupport.h"

#include "bulk/PackageFormat.h"
#include "bulk/dialogs/UploadFileWnd.h"
#include "foundation/FileUtils.h"
#include "foundation/WindowMessages.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/ComboUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/OptionUI.h"

#include <nlohmann/json.hpp>

namespace {

using namespace editortest;
namespace fs = std::filesystem;

// Each test writes its files under a folder of its own and opens at most one import window, which
// m_window points to.
class UploadFileWndTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        // The process id in the name keeps parallel test processes from sharing the folder.
        m_folder = fs::temp_directory_path() / ("parlavox-import-" + std::to_string(::getpid()));
        // The temp and images folders stand for the exporting machine's folders. MakePackage reads
        // the pictures from images.
        fs::create_directories(m_folder / "from" / "temp");
        fs::create_directories(m_folder / "from" / "images");
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing during teardown.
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
        // A package that failed to write would make the later checks meaningless, so the outcome
        // is checked here.
        EXPECT_EQ(WritePackage(rows, FromFsPath(target), from).outcome, ExportOutcome::Done);
        return target;
    }
    CUploadFileWnd* Open(int mode, int scope) {
        // The mode picks the kind of file accepted and the title; the scope picks where the rows
        // go. In these tests, scope 2 sends no ownerId, while scope 3 shows a department choice.
        auto* window = WindowImplBase::New<CUploadFileWnd>(UploadFileFields{mode, scope, Owner()});
        const HWND hwnd = window->Create(nullptr, CUploadFileWnd::GetImportTitle(mode), UI_WNDSTYLE_DIALOG, 0);
        EXPECT_TRUE(hwnd);
        m_windows.push_back(hwnd);
        Ui().PumpUntilIdle();
        m_window = window;
        return window;
    }
    // This presses the same button an agent would; it reads whatever path is set at that moment.
    void Upload() { m_window->GetPaintManager().FindControl<CButtonUI>(u"uploadbtn")->Activate(); }
    CPaintManagerUI& Pm() { return m_window->GetPaintManager(); }

    fs::path m_folder;
    CUploadFileWnd* m_window = nullptr;
};

TEST_F(UploadFileWndTest, APackageUploadsItsMissingPictureThenItsRows) {
    // Each row holds category, subcategory, question, answer, picture references separated by
    // "|||", and colour. The third row names imp/gone.png, for which the package holds no file.
    const fs::path package = MakePackage({{u"导入", u"", u"有图", u"看图", u"imp/猫.png", u""},
                                          {u"导入", u"子类", u"无图", u"a,b \"c\"", u"", u"FF0000"},
                                          {u"导入", u"", u"又有图", u"x", u"imp/狗.png|||imp/gone.png", u""}},
                                         "p.kalvendo");
    Open(2, 2);
    m_window->SetFilePath(FromFsPath(package));
    Upload();
    // Right after the press, the window is busy and the global importRunning flag is set. Both are
    // cleared once the import ends.
    EXPECT_TRUE(m_window->IsBusy());
    EXPECT_TRUE(GlobalData::GetInstance().importRunning.load());
    ASSERT_TRUE(RunUntil([&] { return !m_window->IsBusy(); }));
    EXPECT_EQ(m_window->StatusText(), u"导入结果，3 成功，0 失败，0 重复");
    EXPECT_FALSE(GlobalData::GetInstance().importRunning.load());

    const auto checks = FieldsOf("/client/answer/image/check");
    ASSERT_EQ(checks.size(), 1u);
    // One check carries both references that have files, joined by a comma in this order.
    // imp/gone.png is never asked about.
    EXPECT_EQ(checks[0].at("image"), "imp/狗.png,imp/猫.png");
    // Every missing picture goes to the storage and its content check names its reference; no
    // MD5 pre-check, which would let the second of two equal pictures go unnamed.
    EXPECT_EQ(Server().CountRequests("/client/answer/image/check/md5"), 0u);
    // The two pictures have equal bytes but are still uploaded twice, once per reference.
    EXPECT_EQ(Server().CountRequests("/oss"), 2u);
    const auto contentChecks = FieldsOf("/client/answer/image/content");
    ASSERT_EQ(contentChecks.size(), 2u);
    // Each stored picture's storage path is keyed by the reference its content check named, so the
    // rows can be matched to it below.
    std::map<std::string, std::string> stored;
    for (const auto& check : contentChecks) {
        stored[check.at("objectName")] = check.at("ossPath");
    }
    ASSERT_EQ(stored.size(), 2u);
    ASSERT_EQ(stored.count("imp/猫.png"), 1u);
    ASSERT_EQ(stored.count("imp/狗.png"), 1u);
    const auto batches = FieldsOf("/client/answer/upload/json");
    ASSERT_EQ(batches.size(), 1u);
    // The type sent is the scope the window was opened with, 2.
    EXPECT_EQ(batches[0].at("type"), "2");
    EXPECT_EQ(batches[0].at("questionColor"), "FFFFFF");
    EXPECT_EQ(batches[0].count("ownerId"), 0u);
    // All three rows, including the one with a missing picture, go in a single batch.
    EXPECT_EQ(nlohmann::json::parse(batches[0].at("json")).size(), 3u);
    // The owner gets exactly one sync request for the whole import.
    EXPECT_EQ(OwnerGot().Of(WM_PERIOD_SYNC).size(), 1u);

    // What the next sync brings: the rows refer to the stored pictures; a reference the package
    // held no file for has none.
    std::map<std::string, nlohmann::json> imported;
    const nlohmann::json data = Service().Snapshot();
    for (const nlohmann::json& row : data["answers"]) {
        // Rows are keyed by question, so the three imported questions must be distinct for the map
        // to hold them all.
        imported[row.value("question", "")] = row.value("images", nlohmann::json::array());
    }
    EXPECT_EQ(imported["有图"], nlohmann::json::array({stored["imp/猫.png"]}));
    EXPECT_EQ(imported["无图"], nlohmann::json::array());
    EXPECT_EQ(imported["又有图"], nlohmann::json::array({stored["imp/狗.png"]}));
}

// The department chosen owns what is imported: its own category of a name takes the rows, and
// another department's category of the same name gets none.
TEST_F(UploadFileWndTest, APackageImportedIntoADepartmentGoesToItsCategoriesOnly) {
    const fs::path package =
        MakePackage({{u"二组", u"", u"部门的问", u"部门的答", u"", u""}, {u"一组", u"", u"同名分类", u"答", u"", u""}},
                    "g.kalvendo");
    // Scope 3 shows the department choice; with scope 2, the group layout is not checked.
    Open(2, 3);
    EXPECT_TRUE(Pm().FindControl(u"group_layout")->IsVisible());
    auto* combo = Pm().FindControl<CComboUI>(u"groupcombo");
    ASSERT_EQ(combo->GetCount(), 2);
    // The first department is selected by default, so the test switches to the second one
    // explicitly.
    EXPECT_EQ(combo->GetListItem(combo->GetCurSel())->GetText(), u"一组");
    combo->SelectItem(1, false, false);
    EXPECT_EQ(combo->GetListItem(1)->GetText(), u"二组");
    m_window->SetFilePath(FromFsPath(package));
    Upload();
    ASSERT_TRUE(RunUntil([&] { return !m_window->IsBusy(); }));
    EXPECT_EQ(m_window->StatusText(), u"导入结果，2 成功，0 失败，0 重复");
    // The confirmation box names the target knowledge base between blank lines.
    EXPECT_NE(BoxTexts().back().find(u"\n\n导入到：部门知识库\n\n"), std::u16string::npos);

    const auto batches = FieldsOf("/client/answer/upload/json");
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].at("type"), "3");
    // Scope 3 adds the chosen department's id as ownerId, which is absent for scope 2.
    EXPECT_EQ(batches[0].at("ownerId"), "8");

    const nlohmann::json data = Service().Snapshot();
    std::map<int, nlohmann::json> categories;
    for (const nlohmann::json& row : data["categories"]) {
        categories[row.value("id", 0)] = row;
    }
    std::map<std::string, int> categoryOf;
    for (const nlohmann::json& row : data["answers"]) {
        categoryOf[row.value("question", "")] = row.value("categoryId", 0);
    }
    // The department's own category takes its row.
    EXPECT_EQ(categoryOf["部门的问"], 7);
    const nlohmann::json& named = categories[categoryOf["同名分类"]];
    // The existing category of the same name, with id 6, is not used. The row goes to a category
    // of that name with type 3 in group 8.
    EXPECT_NE(named.value("id", 0), 6);
    EXPECT_EQ(named.value("name", ""), "一组");
    EXPECT_EQ(named.value("type", 0), 3);
    EXPECT_EQ(named.value("groupId", 0), 8);
}

// A sheet below 5 bytes or above 50 MB is refused with its own size, and the path stays as it was.
TEST_F(UploadFileWndTest, ASheetOutsideTheSizesIsRefusedWithItsSize) {
    // Mode 1 takes sheets, so the size checks apply when a file is picked, not when the import
    // starts.
    Open(1, 2);
    const fs::path four = m_folder / "four.xls";
    const fs::path five = m_folder / "five.xls";
    const fs::path largest = m_folder / "largest.xlsx";
    const fs::path over = m_folder / "over.xlsx";
    testsupport::WriteFile(four, "1234");
    testsupport::WriteFile(five, "12345");
    // 52,428,800 bytes is exactly 50 × 1024 × 1024. It is accepted, so the upper bound includes
    // it. One byte more is refused, and it shows as "50.0 MB" because the size is rounded to one
    // decimal.
    for (const auto& [path, size] : {std::pair{largest, 52'428'800}, std::pair{over, 52'428'801}}) {
        testsupport::WriteFile(path, "");
        fs::resize_file(path, size);
    }
    const std::u16string limits = u"文件添加失败，您选择的文件超过大小限制\n\n- 文件大小应在 5 B ~ 50 MB 之间";
    const struct {
        fs::path path;
        std::u16string box; // empty: accepted
    } cases[] = {
        {four, limits + u"\n- 您的文件大小为 4 B"},
        {five, u""},
        {over, limits + u"\n- 您的文件大小为 50.0 MB"},
        {m_folder / "missing.xls", limits + u"\n- 您的文件大小为 0 B"},
        {largest, u""},
    };
    // This holds the last accepted path. A refused file leaves the path edit at this value, which
    // starts empty.
    std::u16string shown;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        // The box count from before the pick shows whether this pick added a box.
        const size_t boxes = BoxTexts().size();
        // The file dialog is answered in advance with this case's path.
        Ui().FileDialogs().Answer({FromFsPath(c.path)});
        Pm().FindControl<CButtonUI>(u"selectfilebtn")->Activate();
        Ui().PumpUntilIdle();
        if (c.box.empty()) {
            EXPECT_EQ(BoxTexts().size(), boxes);
            shown = FromFsPath(c.path);
        } else {
            ASSERT_EQ(BoxTexts().size(), boxes + 1);
            EXPECT_EQ(BoxTexts().back(), c.box);
            // A refusal uses an error icon and is system-modal.
            EXPECT_EQ(Ui().MessageBoxes().Requests().back().style, static_cast<UINT>(MB_ICONERROR | MB_SYSTEMMODAL));
        }
        EXPECT_EQ(Pm().FindControl<CEditUI>(u"filepathedit")->GetText(), shown);
    }
}

// A line too long to be a reply is skipped and counted as failed; the rows around it go in
// batches read as they are sent.
TEST_F(UploadFileWndTest, ALineBeyondTheBoundIsCountedAsFailed) {
    // The first line is longer than kPackageLineBytes because of its x run alone, before the other
    // fields are counted.
    std::string csv = "长行,,太长," + std::string(kPackageLineBytes, 'x') + ",,\r\n";
    // 501 valid rows make one full batch of 500 and a second batch of 1.
    for (int i = 0; i < 501; ++i) {
        csv += "导入,,问题" + std::to_string(i) + ",回复,,\r\n";
    }
    testsupport::WriteFile(m_folder / "export.csv", csv);
    const fs::path package = m_folder / "long.zip";
    ASSERT_TRUE(CreateZipFile(FromFsPath(package), u"export.csv", FromFsPath(m_folder / "export.csv")));
    Open(2, 2);
    m_window->SetFilePath(FromFsPath(package));
    // The confirmation box is answered yes in advance so the import proceeds.
    Ui().MessageBoxes().Answer(IDYES);
    Upload();
    ASSERT_TRUE(RunUntil([&] { return !m_window->IsBusy(); }));
    // The skipped line counts as one failure and does not stop the rows after it.
    EXPECT_EQ(m_window->StatusText(), u"导入结果，501 成功，1 失败，0 重复");
    const auto batches = FieldsOf("/client/answer/upload/json");
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(batches[0].at("json")).size(), 500u);
    EXPECT_EQ(nlohmann::json::parse(batches[1].at("json")).size(), 1u);
    // The long line never reaches a batch.
    EXPECT_EQ(batches[0].at("json").find("太长"), std::string::npos);
}

// Each case is refused in the status text alone: no box opens, and the window does not turn busy.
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
    // A 33-byte file of filler with the package extension fails to decrypt. A text file with a zip
    // extension fails to unzip.
    testsupport::WriteFile(m_folder / "short.kalvendo", std::string(33, 'x'));
    testsupport::WriteFile(m_folder / "text.zip", "no zip");
    Open(2, 2);
    for (const auto& [name, text] : {std::pair{"short.kalvendo", u"解密失败"}, std::pair{"text.zip", u"解压缩失败"}}) {
        m_window->SetFilePath(FromFsPath(m_folder / name));
        Upload();
        // Both failures are reported only once the background work ends, so the test waits for the
        // window to become idle.
        ASSERT_TRUE(RunUntil([&] { return !m_window->IsBusy(); }));
        EXPECT_EQ(m_window->StatusText(), text);
    }
    // Neither damaged file sent any rows.
    EXPECT_EQ(Server().CountRequests("/client/answer/upload/json"), 0u);
}

} // namespace
