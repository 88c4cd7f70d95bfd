// The dialogs that change cloud categories and documents by direct service calls, and the local
// document edit: what they send, when they ask for a sync, and what they show when it fails.

#include "DocumentTestSupport.h"

#include "editors/CateListItemUI.h"
#include "editors/SortCateWnd.h"
#include "foundation/WindowMessages.h"
#include "kbwindow/FaqSortMessages.h"
#include "media/dialogs/AddCloudFileCateWnd.h"
#include "media/dialogs/ModFileWnd.h"
#include "platform/dui/ComboUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/testing/UiTestHarness.h"

#include <gmock/gmock.h>

namespace {

using namespace doctest;
using ::testing::ElementsAre;

// Each test here opens one dialog. A recording window registered under the knowledge-base list's
// class name receives what the dialog posts. m_hwnd keeps that dialog's handle so TearDown can
// destroy it if the test left it open.
class DocumentEditsTest : public DocumentServiceTest {
protected:
    void SetUp() override {
        DocumentServiceTest::SetUp();
        // The dialogs get m_faq->Handle() as their target, so counts such as WM_PERIOD_SYNC are
        // read from this window.
        m_faq = std::make_unique<RecordingWindow>(u"parlavox_FaqListWnd");
        // This seeds cloud category 40, named 产品手册, with document 1 in it. That is why 产品手册 is
        // refused as a duplicate below and why the rename test uses id 40. Empty content means no
        // object file is written.
        AddCloudDocument(1, "说明书", "cloud/manual.pdf", "");
    }
    void TearDown() override {
        // A dialog that closed itself on save has already destroyed its window, so the handle is
        // checked before DestroyWindow.
        if (m_hwnd && IsWindow(m_hwnd)) {
            DestroyWindow(m_hwnd);
        }
        DocumentServiceTest::TearDown();
    }
    // Constructs the dialog and creates it with no parent. It then pumps until idle so the
    // dialog's setup has run before the test reaches its controls. Only the latest dialog's handle
    // is kept.
    template <class T, class... Args> T* Make(std::u16string_view title, Args&&... args) {
        T* window = WindowImplBase::New<T>(std::forward<Args>(args)...);
        m_hwnd = window->Create(nullptr, title, UI_WNDSTYLE_DIALOG, 0);
        EXPECT_TRUE(m_hwnd);
        Ui().PumpUntilIdle();
        return window;
    }
    // Returns the texts of every message box requested so far, oldest first, so back() is the most
    // recent one.
    std::vector<std::u16string> Boxes() {
        std::vector<std::u16string> out;
        for (const MessageBoxRequest& request : Ui().MessageBoxes().Requests()) {
            out.push_back(request.text);
        }
        return out;
    }
    // The caller must pass an edit control, because the cast is unchecked.
    void Type(CControlUI* edit, std::u16string_view text) { static_cast<CEditUI*>(edit)->SetText(text); }

    std::unique_ptr<RecordingWindow> m_faq;
    HWND m_hwnd = nullptr;
};

// Validate returns the refusal text, or an empty string when the name passes. Twenty characters
// pass and twenty-one are refused, so 20 is the inclusive limit.
TEST_F(DocumentEditsTest, TheCloudCategoryNameIsCheckedTrimmedAndSavedAgainAndAgain) {
    auto* window = Make<CAddCloudFileCateWnd>(u"添加云文档分类", true, 0, std::u16string(), m_faq->Handle());
    CControlUI* edit = window->GetPaintManager().FindControl(u"cloud_cate_edit");
    const struct {
        std::u16string name;
        std::u16string error;
    } refusals[] = {
        {u"   ", u"请输入分类名"},
        {u"产品手册", u"该分类名已存在，请重新输入"},
        {u"云文档", u"该分类名已存在，请重新输入"},
        {u"全部文档", u"该分类名已存在，请重新输入"},
        {std::u16string(21, u'名'), u"分类名超长（最大20）"},
    };
    for (const auto& refusal : refusals) {
        Type(edit, refusal.name);
        // The name is streamed as UTF-8 so a failing row shows which input it was.
        EXPECT_EQ(window->Validate(), refusal.error) << Utf16ToUtf8(refusal.name);
    }
    Type(edit, std::u16string(20, u'名'));
    EXPECT_EQ(window->Validate(), u"");

    // The surrounding spaces are gone in the recorded request ("新品"), which shows the name is
    // trimmed before it is sent.
    Type(edit, u"  新品  ");
    // OnSave(true) saves and starts anew: the dialog stays, the edit is cleared and one
    // WM_PERIOD_SYNC is posted per save, two after both.
    window->OnSave(true);
    Type(edit, u"旧品");
    window->OnSave(true);
    // Pumping lets the posted sync messages reach m_faq before they are counted.
    Ui().PumpUntilIdle();
    std::vector<std::string> sent;
    for (const standin::RecordedRequest& request : Server().Requests("/client/cloud/category/add")) {
        sent.push_back(request.Field("name"));
    }
    EXPECT_THAT(sent, ElementsAre("新品", "旧品"));
    EXPECT_EQ(m_faq->Count(WM_PERIOD_SYNC), 2u);
    EXPECT_EQ(static_cast<CEditUI*>(edit)->GetText(), u"");
    EXPECT_TRUE(IsWindow(m_hwnd));

    // A refusal of the service keeps the dialog with its name.
    Type(edit, u"新品");
    // The box is read right after OnSave without pumping, so the service's refusal is shown within
    // OnSave itself.
    window->OnSave(false);
    EXPECT_EQ(Boxes().back(), u"分类名已存在");
    EXPECT_TRUE(IsWindow(m_hwnd));
}

// In rename mode the save-and-new button is hidden. A name equal to the current one once trimmed
// closes the dialog without any update request.
TEST_F(DocumentEditsTest, ARenameToTheSameNameSendsNothing) {
    auto* window = Make<CAddCloudFileCateWnd>(u"修改云文档分类", false, 40, std::u16string(u"产品手册"), m_faq->Handle());
    EXPECT_FALSE(window->GetPaintManager().FindControl(u"save_cloud_cate_new_btn")->IsVisible());
    Type(window->GetPaintManager().FindControl(u"cloud_cate_edit"), u" 产品手册 ");
    window->OnSave(false);
    Ui().PumpUntilIdle();
    EXPECT_FALSE(IsWindow(m_hwnd));
    EXPECT_EQ(Server().CountRequests("/client/cloud/category/update"), 0u);
}

TEST_F(DocumentEditsTest, ACloudDocumentEditGoesToTheServiceAndAsksForASync) {
    ModFileFields fields;
    // Category 99 is not in the cache, so the combo falls back to item 0, and the request then
    // carries categoryId "0".
    fields.categoryId = 99; // gone from the cache: the root is chosen
    fields.title = u"说明书";
    fields.cloud = true;
    fields.serverId = 501; // the stand-in's sample document
    fields.faqWnd = m_faq->Handle();
    auto* window = Make<CModFileWnd>(u"修改文档", fields);
    EXPECT_EQ(window->GetCombo()->GetCurSel(), 0);
    // 201 characters are refused with a box and nothing is sent, which is why exactly one
    // updateMove request is expected after the second save.
    window->GetEdit()->SetText(std::u16string(201, u'字'));
    window->OnSave();
    EXPECT_EQ(Boxes().back(), u"标题超长（最大200）");
    window->GetEdit()->SetText(u"用户手册");
    window->OnSave();
    Ui().PumpUntilIdle();
    // ASSERT rather than EXPECT, since the next line indexes the first request.
    ASSERT_EQ(Server().CountRequests("/client/cloud/updateMove"), 1u);
    const standin::RecordedRequest request = Server().Requests("/client/cloud/updateMove")[0];
    EXPECT_EQ(request.Field("name"), "用户手册");
    EXPECT_EQ(request.Field("categoryId"), "0");
    EXPECT_EQ(m_faq->Count(WM_PERIOD_SYNC), 1u);
    EXPECT_FALSE(IsWindow(m_hwnd));
}

TEST_F(DocumentEditsTest, ALocalDocumentEditWhoseWriteFailsTellsTheAgent) {
    // Category 合同 and a document at this path are stored, then the cache is reloaded so the dialog
    // can find the document by its path.
    ASSERT_EQ(Db().AddLocalFileGroup(u"合同", 0), 1);
    DocumentInfo document = DocumentInfo::FromPath(u"/home/agent/合同.pdf", u"合同");
    ASSERT_TRUE(Db().AddLocalFiles({document}));
    GlobalData::GetInstance().ReloadDocumentCache();
    ModFileFields fields;
    fields.title = u"合同";
    fields.path = u"/home/agent/合同.pdf";
    fields.faqWnd = m_faq->Handle();
    auto* window = Make<CModFileWnd>(u"修改文档", fields);
    window->GetEdit()->SetText(u"合同（新）");
    // The SQLite trigger aborts every update of T_File_Info, so the dialog's write fails: one box,
    // the dialog stays open and no WM_LOCAL_FILE_CHANGED is posted.
    View().Exec("CREATE TRIGGER fail_update BEFORE UPDATE ON T_File_Info BEGIN SELECT RAISE(ABORT, 'injected'); END;");
    window->OnSave();
    Ui().PumpUntilIdle();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes().back(), u"文档修改失败，请稍候再试");
    EXPECT_TRUE(IsWindow(m_hwnd));
    EXPECT_EQ(m_faq->Count(WM_LOCAL_FILE_CHANGED), 0u);

    // With the trigger gone, the same open dialog retries. This time it also changes the category
    // through combo item 1.
    View().Exec("DROP TRIGGER fail_update;");
    window->GetCombo()->SelectItem(1, false, false); // 合同
    window->OnSave();
    Ui().PumpUntilIdle();
    EXPECT_FALSE(IsWindow(m_hwnd));
    EXPECT_EQ(m_faq->Count(WM_LOCAL_FILE_CHANGED), 1u);
    // The new name and category are read from the document cache, so a successful save refreshes
    // the cache as well as the table.
    const DocumentInfo* stored = GlobalData::GetInstance().documentConf.FindDocumentByLocalPath(fields.path);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->FileName, u"合同（新）");
    EXPECT_EQ(stored->CategoryId, 1);
}

TEST_F(DocumentEditsTest, TheCloudSortIsSentDirectlyAndARefusalKeepsTheDialog) {
    // The service holds categories 40 and 41 in that order. The local cache gets 41 here,
    // alongside 40 from SetUp, so the dialog lists both.
    Service().EditData([](nlohmann::json& data) {
        data["cloudCategories"] = nlohmann::json::array({{{"id", 40}, {"name", "产品手册"}, {"showOrder", 1}},
                                                         {{"id", 41}, {"name", "活动"}, {"showOrder", 2}}});
    });
    CateRow second;
    second.id = 41;
    second.name = "活动";
    second.showOrder = 2;
    Db().SaveCloudFileGroups({second});
    GlobalData::GetInstance().ReloadDocumentCache();
    SortCateFields fields;
    fields.title = u"分类排序（云文档）";
    fields.kind = 2;
    fields.owner = m_faq->Handle();
    auto* window = Make<CSortCateWnd>(u"分类排序（云文档）", fields);
    ASSERT_THAT(window->RowIds(), ElementsAre(40, 41));
    // Moving row 1 to index 0 only reorders the list; nothing is sent until Finish.
    window->GetList()->SetItemIndex(window->GetRow(1), 0);

    // Times(1) spoils only the next sort request, so the second Finish on the same dialog
    // succeeds.
    Server().SetFault("/client/cloud/category/sort", standin::Fault::Malformed().Times(1));
    window->Finish();
    Ui().PumpUntilIdle();
    // rfind(prefix, 0) == 0 checks that the box starts with this text; whatever follows it is not
    // checked.
    EXPECT_EQ(Boxes().back().rfind(u"云文档分类排序失败", 0), 0u);
    EXPECT_TRUE(IsWindow(m_hwnd));
    EXPECT_EQ(m_faq->Count(WM_PERIOD_SYNC), 0u);

    window->Finish();
    Ui().PumpUntilIdle();
    EXPECT_FALSE(IsWindow(m_hwnd));
    EXPECT_EQ(m_faq->Count(WM_PERIOD_SYNC), 1u);
    // The ids follow the new row order as a JSON array: 41, moved to the top, comes before 40.
    EXPECT_EQ(Server().Requests("/client/cloud/category/sort").back().Field("ids"), "[41,40]");
}

} // namespace
