// The local document dialogs over the account database: the category editor's checks, moves and
// save-and-new, and the add dialog's files, category texts and confirmation.

#include "DocumentTestSupport.h"

#include "kbwindow/FaqSortMessages.h"
#include "media/dialogs/LocalDocumentWnds.h"
#include "media/dialogs/LocalFileListItemEditUI.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/ComboUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/testing/UiTestHarness.h"

#include <gmock/gmock.h>

namespace {

using namespace doctest;
using ::testing::ElementsAre;

// Three local categories are made: 合同 (id 1, top level), 模板 (id 2, under 1) and 素材 (id 3, top
// level). The cache is reloaded so the dialogs see them.
class LocalDocumentWndsTest : public DocumentServiceTest {
protected:
    void SetUp() override {
        DocumentServiceTest::SetUp();
        m_faq = std::make_unique<RecordingWindow>(u"parlavox_FaqListWnd");
        // The second argument is the parent id, with 0 for top level, as the combo text 合同 ▶ 模板
        // shows later.
        ASSERT_EQ(Db().AddLocalFileGroup(u"合同", 0), 1);  // 1
        ASSERT_EQ(Db().AddLocalFileGroup(u"模板", 1), 1);  // 2
        ASSERT_EQ(Db().AddLocalFileGroup(u"素材", 0), 1);  // 3
        GlobalData::GetInstance().ReloadDocumentCache();
    }
    void TearDown() override {
        if (m_hwnd && IsWindow(m_hwnd)) {
            DestroyWindow(m_hwnd);
        }
        DocumentServiceTest::TearDown();
    }
    // Fills in the owner, then creates and pumps the category dialog. Each call overwrites m_hwnd,
    // so only the latest dialog is destroyed in TearDown.
    CAddLocalFileCateWnd* OpenCate(LocalCateFields fields) {
        fields.faqWnd = m_faq->Handle();
        auto* window = WindowImplBase::New<CAddLocalFileCateWnd>(fields);
        m_hwnd = window->Create(nullptr, u"本地文档分类", UI_WNDSTYLE_DIALOG, 0);
        Ui().PumpUntilIdle();
        return window;
    }
    // Returns the text of each combo item in list order.
    std::vector<std::u16string> ComboTexts(CComboUI* combo) {
        std::vector<std::u16string> out;
        for (int i = 0; i < combo->GetCount(); ++i) {
            out.push_back(combo->GetListItem(i)->GetText());
        }
        return out;
    }
    // Selects the item whose tag equals the id. With no match the selection stays as it was; if
    // several match, the last one wins.
    void SelectParent(CComboUI* combo, int id) {
        for (int i = 0; i < combo->GetCount(); ++i) {
            if (static_cast<int>(combo->GetListItem(i)->GetTag()) == id) {
                combo->SelectItem(i, false, false);
            }
        }
    }

    std::unique_ptr<RecordingWindow> m_faq;
    HWND m_hwnd = nullptr;
};

// Duplicates are judged per parent. 模板 is refused under 1, and 云文档 is refused at top level yet
// free under 1.
TEST_F(LocalDocumentWndsTest, NamesAreCheckedPerParent) {
    auto* window = OpenCate({});
    const struct {
        std::u16string name;
        int parent;
        std::u16string status;
    } cases[] = {
        {u"  ", 0, u"请输入分类名"},
        {u"合同", 0, u"该分类名已存在，请重新输入"},
        {u"云文档", 0, u"该分类名已存在，请重新输入"},
        {u"模板", 1, u"该分类名已存在，请重新输入"},
        {std::u16string(21, u'名'), 0, u"分类名超长（最大20）"},
    };
    for (const auto& c : cases) {
        window->GetEdit()->SetText(c.name);
        SelectParent(window->GetCombo(), c.parent);
        // A refused name leaves the dialog open with the reason in its status line, so one dialog
        // serves every case.
        window->OnSave(false);
        EXPECT_EQ(window->GetStatus(), c.status) << Utf16ToUtf8(c.name);
    }
    EXPECT_FALSE(IsLocalCategoryNameUsed(u"云文档", 1));
    // The same name under another parent, twice through save-and-new.
    window->GetEdit()->SetText(u"模板");
    SelectParent(window->GetCombo(), 3);
    // Save-and-new clears the edit but keeps parent 3, so the twenty-character name also lands
    // under 素材. That gives two WM_FILE_CATE messages and 模板 as the first child.
    window->OnSave(true);
    window->GetEdit()->SetText(std::u16string(20, u'名'));
    window->OnSave(true);
    Ui().PumpUntilIdle();
    EXPECT_EQ(window->GetStatus(), u"");
    EXPECT_EQ(window->GetEdit()->GetText(), u"");
    EXPECT_EQ(static_cast<int>(window->GetCombo()->GetListItem(window->GetCombo()->GetCurSel())->GetTag()), 3);
    EXPECT_EQ(m_faq->Count(WM_FILE_CATE), 2u);
    const DocumentCate* material = GlobalData::GetInstance().documentConf.FindCategory(3, false);
    ASSERT_EQ(material->SubCates.size(), 2u);
    EXPECT_EQ(material->SubCates[0]->Name, u"模板");
}

TEST_F(LocalDocumentWndsTest, ACategoryWithChildrenKeepsItsParentAndAnUnchangedOneWritesNothing) {
    // Category 1 has the child 模板. So the parent combo is disabled with a hint, and it offers only
    // the empty item and 素材, leaving out 合同 itself and its child.
    auto* window = OpenCate({false, 1, u"合同", 0, true, nullptr});
    EXPECT_FALSE(window->GetCombo()->IsEnabled());
    EXPECT_EQ(window->GetStatus(), u"提示：当前分类已有子分类，不能再修改为其它分类的子分类");
    EXPECT_THAT(ComboTexts(window->GetCombo()), ElementsAre(u"", u"素材"));
    // Saving with nothing changed closes the dialog and posts no WM_FILE_CATE.
    window->OnSave(false);
    Ui().PumpUntilIdle();
    EXPECT_FALSE(IsWindow(m_hwnd));
    EXPECT_EQ(m_faq->Count(WM_FILE_CATE), 0u);

    // A first-level category without children moves under another.
    auto* move = OpenCate({false, 3, u"素材", 0, false, nullptr});
    SelectParent(move->GetCombo(), 1);
    move->OnSave(false);
    Ui().PumpUntilIdle();
    EXPECT_EQ(m_faq->Count(WM_FILE_CATE), 1u);
    // The cache shows the move: category 3 now has parent 1.
    EXPECT_EQ(GlobalData::GetInstance().documentConf.FindCategory(3, false)->ParentId, 1);
}

TEST_F(LocalDocumentWndsTest, TheAddDialogListsReadableFilesUnderTheChosenCategory) {
    const fs::path folder = m_home / "files";
    fs::create_directories(folder);
    std::ofstream(folder / "empty.txt");
    std::ofstream(folder / "one.txt") << "1";
    std::ofstream(folder / "two.pdf") << "22";
    auto files = std::make_shared<std::vector<DocumentInfo>>();
    // The dialog starts on category 2, the category shown in the confirmation and stored in each
    // result. The shared vector receives the added files.
    auto* window = WindowImplBase::New<CAddLocalFileWnd>(2, files);
    m_hwnd = window->Create(nullptr, kTitleAddLocalFile, UI_WNDSTYLE_DIALOG, 0);
    Ui().PumpUntilIdle();
    EXPECT_THAT(ComboTexts(window->GetCombo()),
                ElementsAre(u"本地文档", u"合同", u"合同\u3000▶\u3000模板", u"素材"));
    // Of five paths only one.txt and two.pdf are kept: the empty file, the missing one and the
    // repeated one.txt are dropped.
    window->AddFiles({FromFsPath(folder / "empty.txt"), FromFsPath(folder / "one.txt"),
                      FromFsPath(folder / "missing.txt"), FromFsPath(folder / "two.pdf"),
                      FromFsPath(folder / "one.txt")});
    ASSERT_EQ(window->Files().size(), 2u);
    // A second click on a remove button before the list is rebuilt removes nothing more.
    window->AddFiles({FromFsPath(folder / "empty.txt")});
    std::ofstream(folder / "three.txt") << "333";
    window->AddFiles({FromFsPath(folder / "three.txt")});
    ASSERT_EQ(window->Files().size(), 3u);
    // Both clicks land before the list is rebuilt, yet the count goes from 3 to 2, and one.txt,
    // the first row, is the one removed.
    window->GetRow(0)->removeButton->Activate();
    window->GetRow(0)->removeButton->Activate();
    Ui().PumpUntilIdle();
    ASSERT_EQ(window->Files().size(), 2u);
    EXPECT_EQ(window->Files()[0].FileName, u"two.pdf");
    CEditUI* title = window->GetRow(1)->titleEdit;
    title->SetText(u"报价");
    // The test sends the text-changed notice that typing would raise, and the new title 报价 then
    // reaches the second file.
    window->GetPaintManager().SendNotify(title, DUI_MSGTYPE_TEXTCHANGED);
    // The prepared IDYES answers the confirmation that OnAdd asks, whose text gives the count and
    // the category path.
    Ui().MessageBoxes().Answer(IDYES);
    window->OnAdd();
    Ui().PumpUntilIdle();
    EXPECT_EQ(Ui().MessageBoxes().Requests().back().text,
              u"确实要添加本地文档吗？\n\n添加文档数量：2\n\n添加到分类：合同\u3000▶\u3000模板");
    ASSERT_EQ(files->size(), 2u);
    EXPECT_EQ((*files)[1].FileName, u"报价");
    EXPECT_EQ((*files)[1].CategoryId, 2);
}

TEST_F(LocalDocumentWndsTest, LongSubCategoryTextsAreCutAroundTheSeparator) {
    const std::u16string parent(36, u'父');
    const std::u16string child(10, u'子');
    const std::u16string sep = u"\u3000▶\u3000";
    // The parent part is cut to 20 characters plus an ellipsis. For example 36 父 give 20 + 3 + 3 +
    // 10 = 36 characters, which stay whole.
    EXPECT_EQ(CutPathCategoryText(parent + sep + child), std::u16string(20, u'父') + u"..." + sep + child);
    const std::u16string longChild(30, u'子');
    // With a 30-character child the total is 20 + 3 + 3 + 30 = 56, over 44, so it is cut to 44
    // characters (18 of the child) plus an ellipsis.
    EXPECT_EQ(CutPathCategoryText(parent + sep + longChild),
              (std::u16string(20, u'父') + u"..." + sep + longChild).substr(0, 44) + u"...");
    EXPECT_EQ(CutPathCategoryText(u"短" + sep + u"名"), u"短" + sep + u"名");
}

} // namespace
