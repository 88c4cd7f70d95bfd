// The template window against the stand-in: the preview request and its rows, the hint of an
// already imported template, the tooltip bound of an answer, and the import through the import
// window in template mode, which the stand-in carries out.

#include "EditorTestSupport.h"

#include "bulk/dialogs/TemplateFileWnd.h"
#include "bulk/dialogs/UploadFileWnd.h"
#include "foundation/GlobalData.h"
#include "foundation/WindowMessages.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/ListUI.h"

#include <nlohmann/json.hpp>

namespace {

using namespace editortest;
using json = nlohmann::json;

// The endpoint the window asks for a template's preview replies; the tests count and read the
// requests sent to it.
constexpr const char* kAnswerPath = "/client/template/answer";

// Each test opens the window for template 31, so SetUp must seed both the global cache and the
// service's answers under that id.
class TemplateFileWndTest : public EditorTest {
protected:
    // Template 31 gets three replies on the service. Their answers are 7, 90 and 91 characters
    // long, so the second and third sit on either side of the tooltip bound. Only the third has a
    // picture, and its text does not name it.
    void SetUp() override {
        EditorTest::SetUp();
        // The cache as the template panel leaves it: group 3 with template 31 ("售后", 12 replies).
        TemplateConf& templates = GlobalData::GetInstance().GetTemplateConf();
        auto group = std::make_unique<TemplateGroup>();
        group->id = 3;
        group->name = u"电商模板";
        auto file = std::make_unique<TemplateFile>();
        file->id = 31;
        file->groupId = 3;
        file->name = u"售后";
        file->replyCount = 12;
        group->files.push_back(std::move(file));
        templates.groups.push_back(std::move(group));
        // The answers are keyed by the template id as a string, "31".
        Service().EditData([](json& data) {
            data["templateAnswers"]["31"] = json::array(
                {{{"question", "退货"}, {"answer", "七天无理由退货"}, {"images", json::array()}},
                 {{"question", "发票"}, {"answer", std::string(90, 'a')}, {"images", json::array()}},
                 {{"question", "换货"}, {"answer", std::string(91, 'b')}, {"images", json::array({"t/x.png"})}}});
        });
    }
    void TearDown() override {
        EditorTest::TearDown();
        // The cache is a process-wide singleton, so it is emptied here. Otherwise the group and
        // the ids recorded by an import would leak into the next test.
        GlobalData::GetInstance().GetTemplateConf().Clear(false);
    }
    // Without a callback, openImport stays empty. The handle goes into m_windows with the test's
    // other windows, and the pump lets the window send its preview request before the test reads
    // anything.
    CTemplateFileWnd* Open(bool imported, CTemplateFileWnd::OpenImport openImport = {}) {
        auto* window = WindowImplBase::New<CTemplateFileWnd>(TemplateFileFields{31, imported, Owner()},
                                                             CTemplateFileWnd::QueueTask{}, std::move(openImport));
        const HWND hwnd = window->Create(nullptr, kTitleTemplateFile, UI_WNDSTYLE_DIALOG, 0);
        EXPECT_TRUE(hwnd);
        m_windows.push_back(hwnd);
        Ui().PumpUntilIdle();
        return window;
    }
    static CListUI* List(CTemplateFileWnd* window) {
        // This returns null if the layout has no control of that name.
        return window->GetPaintManager().FindControl<CListUI>(u"template_file_faq_list");
    }
    static CTemplateFaqListItemUI* Row(CTemplateFileWnd* window, int index) {
        // The cast assumes every item the list holds is a CTemplateFaqListItemUI.
        return static_cast<CTemplateFaqListItemUI*>(List(window)->GetItemAt(index));
    }
};

TEST_F(TemplateFileWndTest, ThePreviewIsAskedForAndShowsTheRepliesNumbered) {
    CTemplateFileWnd* window = Open(false);
    // The label is the cached name followed by the cached reply count in brackets. It does not
    // wait for the preview, so it shows 12 while the service holds only three replies.
    EXPECT_EQ(window->GetPaintManager().FindControl<CLabelUI>(u"template_file_name_label")->GetText(), u"售后 (12)");
    // This is the hint for a template not yet imported, shown before any reply arrives.
    EXPECT_EQ(window->StatusText(), u"展示前20条话术，导入模板后可在知识库查看全部");
    // The preview arrives asynchronously, so the test waits until all three rows are listed.
    ASSERT_TRUE(RunUntil([&] { return List(window)->GetCount() == 3; }));
    // Exactly one request was sent, carrying the template id 31 and type 0.
    EXPECT_EQ(FieldsOf(kAnswerPath), (std::vector<std::map<std::string, std::string>>{{{"id", "31"}, {"type", "0"}}}));
    // Rows are numbered from 1 in the order the service returned them.
    EXPECT_EQ(Row(window, 0)->GetQuestionLabel()->GetText(), u"1. 退货");
    EXPECT_EQ(Row(window, 2)->GetQuestionLabel()->GetText(), u"3. 换货");
    // An image the text does not name gets its tag behind the answer.
    EXPECT_EQ(Row(window, 2)->GetAnswerLabel()->GetText(), u"" + std::u16string(91, u'b') + u"#图1#");
    // The tooltip bound: an answer of 90 characters has none, one of more has itself.
    EXPECT_EQ(Row(window, 1)->GetAnswerLabel()->GetToolTip(), u"");
    // For the 91-character answer, the tooltip is the shown text including the image tag behind
    // it, not only the raw answer.
    EXPECT_EQ(Row(window, 2)->GetAnswerLabel()->GetToolTip(), Row(window, 2)->GetAnswerLabel()->GetText());
}

TEST_F(TemplateFileWndTest, AnImportedTemplateSaysSoWhileThePreviewStillLoads) {
    CTemplateFileWnd* window = Open(true);
    EXPECT_EQ(window->StatusText(), u"您已经导入过该模板");
    ASSERT_TRUE(RunUntil([&] { return List(window)->GetCount() == 3; }));
    // The loaded rows do not replace the imported hint with the preview hint.
    EXPECT_EQ(window->StatusText(), u"您已经导入过该模板");
}

TEST_F(TemplateFileWndTest, AFailedPreviewLeavesTheListEmptyAndTheHint) {
    // Every preview request now gets a 500 reply.
    Server().SetFault(kAnswerPath, standin::Fault::Status(500));
    CTemplateFileWnd* window = Open(false);
    // Waiting for the request alone is not enough. The extra pump lets the window handle the
    // failed reply before the list is checked.
    ASSERT_TRUE(RunUntil([&] { return Server().CountRequests(kAnswerPath) == 1; }));
    Ui().PumpUntilIdle();
    EXPECT_EQ(List(window)->GetCount(), 0);
    EXPECT_EQ(window->StatusText(), u"展示前20条话术，导入模板后可在知识库查看全部");
    // The fault is cleared so that it cannot reach the following tests.
    Server().ClearFaults();
}

TEST_F(TemplateFileWndTest, TheImportWindowCopiesTheTemplateAndTheWindowNotesIt) {
    std::vector<HWND> imports;
    // This callback takes the place of the real opener and receives the owner, the template name
    // and the template id. Each window it makes is recorded in imports, so the test can count how
    // many opened.
    CTemplateFileWnd* window = Open(false, [&](HWND owner, const std::u16string& name, int id) {
        // What the opener does, without the modal run.
        auto* import = WindowImplBase::New<CUploadFileWnd>(UploadFileFields{3, 2, owner, name, id});
        imports.push_back(import->Create(nullptr, CUploadFileWnd::GetImportTitle(3), UI_WNDSTYLE_DIALOG, 0));
        m_windows.push_back(imports.back());
    });
    auto* importButton = window->GetPaintManager().FindControl<CButtonUI>(u"template_file_import_btn");
    // Pressing the button calls openImport once.
    importButton->Activate();
    Ui().PumpUntilIdle();
    ASSERT_EQ(imports.size(), 1u);
    // A second press while the import window is open brings it to the front instead.
    importButton->Activate();
    Ui().PumpUntilIdle();
    EXPECT_EQ(imports.size(), 1u);

    // The handle leads back to the import window object so that its controls can be read and
    // driven.
    auto* import = static_cast<CUploadFileWnd*>(WindowImplBase::FromHandle(imports[0]));
    ASSERT_NE(import, nullptr);
    EXPECT_EQ(import->GetPaintManager().FindControl<CLabelUI>(u"template_label")->GetText(), u"售后");
    // The confirmation box is answered yes in advance, so OnUpload goes on to the request.
    Ui().MessageBoxes().Answer(IDYES);
    import->OnUpload();
    ASSERT_TRUE(RunUntil([&] { return window->StatusText() == u"模板话术导入成功，请前往知识库查看"; }));
    const auto requests = FieldsOf("/client/answer/upload/template");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].at("id"), "31");
    // The type is the scope, 2, that the callback passed to UploadFileFields; the id is the
    // template's.
    EXPECT_EQ(requests[0].at("type"), "2");
    // A successful import marks template 31 as selected in the global cache.
    EXPECT_TRUE(GlobalData::GetInstance().GetTemplateConf().IsSelected(31));
    // After the import, the owner is told to sync.
    ASSERT_TRUE(RunUntil([&] { return !OwnerGot().Of(WM_PERIOD_SYNC).empty(); }));
    ASSERT_TRUE(RunUntil([&] { return Closed(imports[0]); })) << "the import window closes itself";
    // The stand-in holds the template's three replies in the private scope now.
    int copied = 0;
    const json snapshot = Service().Snapshot();
    // Only the rows of type 2 whose question is 退货 or 换货 are counted, so the expected count is 2.
    for (const json& row : snapshot["answers"]) {
        copied += row.value("type", 0) == 2 && (row.value("question", "") == "退货" || row.value("question", "") == "换货");
    }
    EXPECT_EQ(copied, 2);

    // A second import adds the id again; the template still counts as imported.
    const auto& used = GlobalData::GetInstance().GetTemplateConf().usedIds;
    // usedIds may hold an id more than once; the count taken before the message lets the test see
    // the one entry it adds.
    const auto before = std::count(used.begin(), used.end(), 31);
    ::PostMessage(window->GetHWND(), WM_FAQ_UPLOAD_RESULT, 1, 0);
    Ui().PumpUntilIdle();
    // One more success result with wParam 1 appends 31 again instead of ignoring the duplicate.
    EXPECT_EQ(std::count(used.begin(), used.end(), 31), before + 1);
}

TEST_F(TemplateFileWndTest, TheOpenerBringsAnOpenTemplateWindowForwardAndOpensNothingForAnUnknownTemplate) {
    // An id missing from the cache returns -1 and creates no window, as the FindWindow check by
    // class name shows.
    EXPECT_EQ(OpenTemplateFileWnd(99, Owner()), -1);
    EXPECT_EQ(::FindWindow(WindowClassNameOf(u"CTemplateFileWnd")), nullptr);
    CTemplateFileWnd* open = Open(false);
    ::SetForegroundWindow(Owner());
    // The owner is made foreground first, so the check below shows that the opener itself brought
    // the open window forward. With the window already open, the opener still returns -1.
    EXPECT_EQ(OpenTemplateFileWnd(31, Owner()), -1);
    EXPECT_EQ(GetActiveOwnWindow(), open->GetHWND());
}

} // namespace
