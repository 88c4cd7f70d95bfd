// Move and copy against the stand-in: the targets each mode offers, what is refused before
// anything is sent, the confirmations, and the exact requests.

#include "EditorTestSupport.h"

#include "editors/SelectCateWnd.h"
#include "foundation/WindowMessages.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/ComboUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/win/MessageBox.h"

namespace {

using namespace editortest;
using ::testing::ElementsAre;
using Fields = std::map<std::string, std::string>;

// Each test opens the move-or-copy dialog for an item the test service knows, with the test's
// owner window as owner.
class SelectCateWndTest : public EditorTest {
protected:
    // The owner is set here so the dialog's result messages are recorded by OwnerGot().
    CSelectCateWnd* Open(SelectCateFields fields) {
        fields.owner = Owner();
        m_window = Make<CSelectCateWnd>(fields, u"选择");
        m_hwnd = m_window->GetHWND();
        return m_window;
    }
    CPaintManagerUI& Pm() { return m_window->GetPaintManager(); }
    void Ok() { Pm().FindControl<CButtonUI>(u"select_category_btn")->Activate(); }
    // Activates a named option as a click would, for example switching to the department scope.
    void Choose(std::u16string_view option) { Pm().FindControl<COptionUI>(option)->Activate(); }
    // Selects the row with the tag, as a click does.
    static void Pick(CComboUI* combo, int tag) {
        for (int i = 0; i < combo->GetCount(); ++i) {
            if (static_cast<int>(combo->GetListItem(i)->GetTag()) == tag) {
                combo->SelectItem(i);
                return;
            }
        }
        // The failure is non-fatal, so a missing tag is reported and the test goes on.
        ADD_FAILURE() << "no row " << tag;
    }
    // The row texts of a combo in order, the empty row included.
    static std::vector<std::u16string> Texts(CComboUI* combo) {
        std::vector<std::u16string> texts;
        for (int i = 0; i < combo->GetCount(); ++i) {
            texts.push_back(combo->GetListItem(i)->GetText());
        }
        return texts;
    }

    CSelectCateWnd* m_window = nullptr;
    HWND m_hwnd = nullptr;
};

TEST_F(SelectCateWndTest, MovingAReplyNeedsAnotherPlaceAndMayStopAtTheTopLevel) {
    // The stand-in's reply 7, here in 退货 under 售后.
    Open({.mode = 2, .id = 7, .currentParent = 5, .scope = 2});
    EXPECT_EQ(Pm().FindControl<CLabelUI>(u"owner_label")->GetText(), u"个人知识库  ▶  售后  ▶  退货");
    // The first-level list starts with an empty row, which stands for no category chosen.
    EXPECT_THAT(Texts(m_window->GetCategoryCombo()), ElementsAre(u"", kName20, kName20 + u"...", u"售后"));

    // With no first-level category chosen, the dialog refuses and says so in the status line.
    Ok();
    EXPECT_EQ(m_window->GetStatusText(), u"请选择一级分类");

    Pick(m_window->GetCategoryCombo(), 4);
    EXPECT_THAT(Texts(m_window->GetSubCategoryCombo()), ElementsAre(u"", u"退货"));
    // Category 4 with sub-category 5 is where reply 7 already is, so the save is refused with a
    // box and no request.
    Pick(m_window->GetSubCategoryCombo(), 5);
    Ok();
    Ui().PumpUntilIdle();
    EXPECT_THAT(BoxTexts(), ElementsAre(u"请选择不同的保存位置"));
    EXPECT_TRUE(Server().Requests("/client/answer/move").empty());

    // Tag 0 is the empty sub-category row, so the reply goes to category 4 itself.
    Pick(m_window->GetSubCategoryCombo(), 0);
    Ok();
    ASSERT_TRUE(RunUntil([&] { return Closed(m_hwnd); }));
    EXPECT_THAT(FieldsOf("/client/answer/move"),
                ElementsAre(Fields{{"answerId", "7"}, {"categoryId", "4"}, {"getFlag", "1"}}));
    // The owner is told once, with the moved reply's id as wParam.
    ASSERT_EQ(OwnerGot().Of(WM_MOVEFAQ_OK).size(), 1u);
    EXPECT_EQ(OwnerGot().Of(WM_MOVEFAQ_OK)[0].wParam, 7u);
}

TEST_F(SelectCateWndTest, CopyingAReplyIntoItsOwnCategoryAsksFirst) {
    // Mode 1 copies a reply; picking category 4, where the reply already is, makes the dialog ask
    // before copying.
    Open({.mode = 1, .id = 7, .currentParent = 4, .scope = 2});
    Pick(m_window->GetCategoryCombo(), 4);
    // The answer is queued before the click, since the box is modal and is answered when it opens.
    Ui().MessageBoxes().Answer(IDNO);
    Ok();
    Ui().PumpUntilIdle();
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_THAT(Utf16ToUtf8(BoxTexts()[0]), ::testing::StartsWith("确实要克隆话术吗？"));
    EXPECT_TRUE(Server().Requests("/client/answer/clone").empty());

    Ui().MessageBoxes().Answer(IDYES);
    Ok();
    ASSERT_TRUE(RunUntil([&] { return Closed(m_hwnd); }));
    EXPECT_THAT(FieldsOf("/client/answer/clone"),
                ElementsAre(Fields{{"answerId", "7"}, {"categoryId", "4"}, {"getFlag", "1"}}));
    EXPECT_EQ(OwnerGot().Of(WM_CLONEFAQ_OK).size(), 1u);
}

TEST_F(SelectCateWndTest, TheOwnerLineOfADepartmentReplyNamesTheDepartment) {
    // The agent's first department gets a six-character name, which the owner line shows as its
    // first five characters followed by "...".
    GlobalData::GetInstance().loginUser.loginInfo.user.groups[0].name = "华东客服一组";
    Open({.mode = 2, .id = 7, .currentParent = 6, .groupId = 7, .scope = 3});
    EXPECT_EQ(Pm().FindControl<CLabelUI>(u"owner_label")->GetText(), u"华东客服一...  ▶  一组");
    // Switching to the department scope shows the department choice, and the first-level list then
    // holds only department 7's categories.
    Choose(u"group_option");
    EXPECT_TRUE(Pm().FindControl(u"group_layout")->IsVisible());
    EXPECT_THAT(Texts(m_window->GetGroupCombo()), ElementsAre(u"华东客服一组", u"二组"));
    EXPECT_THAT(Texts(m_window->GetCategoryCombo()), ElementsAre(u"", u"一组"));
    // Choosing department 8 refills the first-level list with that department's categories.
    Pick(m_window->GetGroupCombo(), 8);
    EXPECT_THAT(Texts(m_window->GetCategoryCombo()), ElementsAre(u"", u"二组"));
}

TEST_F(SelectCateWndTest, TheDepartmentChoiceStartsOnTheDepartmentTheKnowledgeBaseWindowShows) {
    // The agent's own department is 一组 (7); the knowledge-base window shows 二组 (8).
    Open({.mode = 2, .id = 7, .currentParent = 6, .groupId = 7, .scope = 3, .shownGroupId = 8});
    Choose(u"group_option");
    CComboUI* groups = m_window->GetGroupCombo();
    ASSERT_GE(groups->GetCurSel(), 0);
    // The choice starts on department 8, given as shownGroupId, rather than on the agent's own
    // department 7.
    EXPECT_EQ(static_cast<int>(groups->GetListItem(groups->GetCurSel())->GetTag()), 8);
    EXPECT_THAT(Texts(m_window->GetCategoryCombo()), ElementsAre(u"", u"二组"));
}

TEST_F(SelectCateWndTest, ATopLevelCategoryWithSubCategoriesMovesOnlyToAnotherScopeOrGroup) {
    // Mode 4 moves a category. One with sub-categories may not become a sub-category, so both
    // category lists are hidden.
    Open({.mode = 4, .id = 4, .hasChildren = true, .groupId = 0, .scope = 2, .name = u"售后"});
    EXPECT_FALSE(Pm().FindControl(u"category_layout")->IsVisible());
    EXPECT_FALSE(Pm().FindControl(u"sub_category_layout")->IsVisible());
    EXPECT_EQ(m_window->GetStatusText(), u"提示：当前分类已有子分类，不能再修改为其它分类的子分类");

    // The personal top level is where category 4 already is, so this save is refused.
    Ok();
    Ui().PumpUntilIdle();
    EXPECT_THAT(BoxTexts(), ElementsAre(u"请选择不同的保存位置"));

    Choose(u"group_option");
    // A move into the department scope asks for confirmation; IDYES lets it go on.
    Ui().MessageBoxes().Answer(IDYES);
    Ok();
    ASSERT_TRUE(RunUntil([&] { return Closed(m_hwnd); }));
    ASSERT_EQ(BoxTexts().size(), 2u);
    EXPECT_EQ(BoxTexts()[1], u"确实要移动分类【售后】吗？\n\n该分类属于【个人知识库】的【一级分类】\n\n"
                             u"移动分类为【部门知识库】【一组】的【一级分类】");
    EXPECT_THAT(FieldsOf("/client/category/move"),
                ElementsAre(Fields{{"categoryId", "4"}, {"type", "3"}, {"parentId", "0"}, {"ownerId", "7"}}));
    ASSERT_EQ(OwnerGot().Of(WM_MOVECATE_OK).size(), 1u);
    EXPECT_EQ(OwnerGot().Of(WM_MOVECATE_OK)[0].wParam, 4u);
}

TEST_F(SelectCateWndTest, ACategoryIsNeverOfferedAsItsOwnParentAndTheSamePlaceInAnotherGroupIsAccepted) {
    // Mode 3 copies category 2. Compared with the reply's list, the plain kName20 row, which is
    // category 2 itself, is left out.
    Open({.mode = 3, .id = 2, .scope = 2, .name = kName20});
    EXPECT_THAT(Texts(m_window->GetCategoryCombo()), ElementsAre(u"", kName20 + u"...", u"售后"));
    EXPECT_EQ(m_window->GetStatusText(), u"提示：复制分类为一级分类时，请设置【一级分类】为空");
    Pick(m_window->GetCategoryCombo(), 4);
    // Declining the confirmation sends nothing; the box text spells out the source and the target.
    Ui().MessageBoxes().Answer(IDNO);
    Ok();
    Ui().PumpUntilIdle();
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], u"确实要复制分类【" + kName20 +
                                 u"】吗？\n\n该分类属于【个人知识库】的【一级分类】\n\n"
                                 u"复制分类为【个人知识库】的【二级分类】\n- 指定一级分类为【售后】");
    EXPECT_TRUE(Server().Requests("/client/category/clone").empty());
    DestroyWindow(m_hwnd);

    // 一组 of department 7 moved to the top level of department 8.
    Open({.mode = 4, .id = 6, .groupId = 7, .scope = 3, .name = u"一组"});
    Choose(u"group_option");
    // Department 7's top level is where this category already is, so the save is refused until
    // department 8 is picked.
    Ok();
    Ui().PumpUntilIdle();
    EXPECT_EQ(BoxTexts().back(), u"请选择不同的保存位置");
    Pick(m_window->GetGroupCombo(), 8);
    Ui().MessageBoxes().Answer(IDYES);
    Ok();
    ASSERT_TRUE(RunUntil([&] { return Closed(m_hwnd); }));
    EXPECT_THAT(FieldsOf("/client/category/move"),
                ElementsAre(Fields{{"categoryId", "6"}, {"type", "3"}, {"parentId", "0"}, {"ownerId", "8"}}));
}

TEST_F(SelectCateWndTest, AFailureShowsTheServiceMessageAndKeepsTheChoice) {
    // Another agent deleted reply 10 meanwhile.
    DeleteAtService("answers", 10);
    Open({.mode = 2, .id = 10, .currentParent = 5, .scope = 2});
    Pick(m_window->GetCategoryCombo(), 4);
    Ok();
    // The failure arrives with the request's answer, so the test waits for the status line to
    // fill.
    ASSERT_TRUE(RunUntil([&] { return !m_window->GetStatusText().empty(); }));
    EXPECT_THAT(Utf16ToUtf8(m_window->GetStatusText()), ::testing::HasSubstr("话术不存在"));
    // The status is drawn in opaque red (ARGB 0xFFFF0000).
    EXPECT_EQ(Pm().FindControl<CLabelUI>(u"statusInfo")->GetTextColor(), 0xFFFF0000u);
    // The save button reads 保存 and the chosen category stays selected, so the agent can try again
    // from the same choice.
    EXPECT_EQ(Pm().FindControl<CButtonUI>(u"select_category_btn")->GetText(), u"保存");
    EXPECT_EQ(SelectedTag(m_window->GetCategoryCombo()), 4);
    EXPECT_FALSE(Closed(m_hwnd));
}

} // namespace
