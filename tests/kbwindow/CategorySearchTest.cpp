// Locating a reply, the category search of the side tab, and what the category actions hand to
// their dialogs.

#include "KbTestSupport.h"
#include "data/SearchEngine.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/UIMarkup.h"

#include <gmock/gmock.h>

namespace {

using kbtest::KbWindowTest;
using kbtest::Setting;
using ::testing::ElementsAre;

class CategorySearchTest : public KbWindowTest {
protected:
    // Category search lives on the side tab that side_search_option selects.
    void OpenCategorySearch() {
        Open(CFaqSortWnd::kModeTopLevel);
        Find<COptionUI>(u"side_search_option")->Activate();
        Settle();
    }
    CListUI* Results() { return Find<CListUI>(u"search_category_list"); }
    // The search runs only after a delay, so after the text-changed notify the ui clock is
    // advanced by 500 and the window settles again.
    void Search(std::u16string_view text) {
        Find<CEditUI>(u"search_category_edit")->SetText(text);
        PM().SendNotify(Find(u"search_category_edit"), DUI_MSGTYPE_TEXTCHANGED);
        Settle();
        ui.AdvanceBy(500);
        Settle();
    }
    // Rows with the mark-up taken out: "[退换货（2）]", "01. 怎么退货".
    std::vector<std::u16string> ResultRows() {
        std::vector<std::u16string> out;
        for (int i = 0; i < Results()->GetCount(); ++i) {
            auto* row = static_cast<CFaqListItemUI*>(Results()->GetItemAt(i));
            // Hidden rows get "-"; category rows show their name without markup in brackets, reply
            // rows their position text plus question.
            std::u16string text = row->IsVisible() ? u"" : u"-";
            text += row->IsCategoryRow() ? u"[" + StripMarkup(row->Data().answer) + u"]"
                                         : row->GetPositionText() + row->Data().question;
            out.push_back(text);
        }
        return out;
    }
    bool EmptyShown() { return Find(u"search_category_empty_layout")->IsVisible(); }
    // Clicking a category row means activating its arrow button.
    void ClickCategoryRow(int index) {
        auto* row = static_cast<CFaqListItemUI*>(Results()->GetItemAt(index));
        row->GetArrowButton()->Activate();
        Settle();
    }
};

TEST_F(CategorySearchTest, CategoriesComeWithTheirRepliesFoldedAndMarked) {
    OpenCategorySearch();
    // Before any search the empty layout shows and the result list is hidden.
    EXPECT_TRUE(EmptyShown());
    EXPECT_FALSE(Results()->IsVisible());
    Search(u"退");
    EXPECT_FALSE(EmptyShown());
    // "退" matches both sub-categories; their replies come along folded, hence the "-".
    EXPECT_THAT(ResultRows(), ElementsAre(u"[退换货（2）]", u"-01. 怎么退货", u"-02. 换货流程", u"[退款（1）]",
                                          u"-03. 退款多久到账"));
    const FaqRowData& category = static_cast<CFaqListItemUI*>(Results()->GetItemAt(0))->Data();
    // The matched character is wrapped in colour markup, which ResultRows strips.
    EXPECT_EQ(category.answer, u"<c #FF0000>退</c>换货（2）");
    EXPECT_TRUE(category.tooltip.empty());
    EXPECT_EQ(category.listKind, kFaqListCategorySearch);
    // Result rows carry the search list kind and can't be dragged.
    EXPECT_FALSE(category.draggable);

    // Unfolding changes the result's copy only, never the cache or the agent's fold exceptions.
    GlobalData& data = GlobalData::GetInstance();
    // The cached fold is saved to prove later that unfolding left it alone.
    const bool cachedFold = data.faqConf.FindCategory(21)->Folded;
    ClickCategoryRow(0);
    EXPECT_THAT(ResultRows(),
                ElementsAre(u"[退换货（2）]", u"01. 怎么退货", u"02. 换货流程", u"[退款（1）]", u"-03. 退款多久到账"));
    EXPECT_FALSE(window->GetCategorySearchEngine().FaqResult->SubCates[0]->Folded);
    EXPECT_EQ(data.faqConf.FindCategory(21)->Folded, cachedFold);
    EXPECT_TRUE(data.foldExceptions.empty());
}

TEST_F(CategorySearchTest, ExpandAndFoldOfACategoryRowsMenuActOnTheWholeResult) {
    OpenCategorySearch();
    Search(u"退");
    GlobalData& data = GlobalData::GetInstance();
    const bool cachedFold = data.faqConf.FindCategory(21)->Folded;
    auto resultFolds = [&] {
        std::vector<bool> folds;
        for (const auto& category : window->GetCategorySearchEngine().FaqResult->SubCates) {
            folds.push_back(category->Folded);
        }
        return folds;
    };

    // The menu choice is set before the right-click is posted; expanding from 22 unfolds both
    // categories of the result, not only 22.
    ui.Menus().Choose(TREE_ITEM_CATE_EXPAND);
    Post(WM_FAQ_MENU, 22, 1);
    EXPECT_THAT(ResultRows(),
                ElementsAre(u"[退换货（2）]", u"01. 怎么退货", u"02. 换货流程", u"[退款（1）]", u"03. 退款多久到账"));
    EXPECT_THAT(resultFolds(), ElementsAre(false, false));

    // Collapsing from 21 likewise folds both.
    ui.Menus().Choose(TREE_ITEM_CATE_COLLAPSE);
    Post(WM_FAQ_MENU, 21, 1);
    EXPECT_THAT(ResultRows(), ElementsAre(u"[退换货（2）]", u"-01. 怎么退货", u"-02. 换货流程", u"[退款（1）]",
                                          u"-03. 退款多久到账"));
    EXPECT_THAT(resultFolds(), ElementsAre(true, true));
    // The result's copies fold; the lists of the replies tab keep the agent's folding.
    EXPECT_EQ(data.faqConf.FindCategory(21)->Folded, cachedFold);
    EXPECT_TRUE(data.foldExceptions.empty());
}

TEST_F(CategorySearchTest, EmptyFieldNoHitsAndClear) {
    OpenCategorySearch();
    Search(u"没有这个分类");
    // No hits give one placeholder row with id -1 rather than an empty list.
    ASSERT_EQ(Results()->GetCount(), 1);
    auto* placeholder = static_cast<CFaqListItemUI*>(Results()->GetItemAt(0));
    EXPECT_EQ(placeholder->GetId(), -1);
    EXPECT_EQ(placeholder->Data().question, u"搜索结果为空");
    EXPECT_FALSE(placeholder->Data().draggable);

    // Whitespace-only text counts as empty: no rows, list hidden, empty layout shown.
    Search(u" \n ");
    EXPECT_TRUE(EmptyShown());
    EXPECT_EQ(Results()->GetCount(), 0);
    EXPECT_FALSE(Results()->IsVisible());

    Search(u"物流");
    ASSERT_EQ(Results()->GetCount(), 2);
    EXPECT_TRUE(Find(u"search_category_clear_btn")->IsVisible());
    // The clear button empties the text and the results, drops FaqResult and hides itself.
    PM().SendNotify(Find(u"search_category_clear_btn"), DUI_MSGTYPE_CLICK);
    Settle();
    EXPECT_TRUE(EmptyShown());
    EXPECT_EQ(Results()->GetCount(), 0);
    EXPECT_FALSE(Find(u"search_category_clear_btn")->IsVisible());
    EXPECT_EQ(Find<CEditUI>(u"search_category_edit")->GetText(), u"");
    EXPECT_FALSE(window->GetCategorySearchEngine().FaqResult);
}

TEST_F(CategorySearchTest, ARenamedCategoryIsRenamedAndADeletedOneLeavesTheResult) {
    OpenCategorySearch();
    Search(u"退");
    ASSERT_EQ(Results()->GetCount(), 5);
    GlobalData& data = GlobalData::GetInstance();
    data.faqConf.FindCategory(21)->AnswerOrName = u"退货换货";
    // WM_FAQ_CHANGED refreshes the result from the cache: the new name appears and the folds stay.
    Post(WM_FAQ_CHANGED, 0);
    EXPECT_THAT(ResultRows(), ElementsAre(u"[退货换货（2）]", u"-01. 怎么退货", u"-02. 换货流程", u"[退款（1）]",
                                          u"-03. 退款多久到账"));
    // The sync deleted 退款 with its reply; the reloaded cache no longer holds it.
    data.faqConf.FindCategory(20)->SubCates.pop_back();
    data.faqConf.categoryMap.erase(22);
    data.faqConf.replyMap.erase(221);
    Post(WM_FAQ_CHANGED, 0);
    EXPECT_THAT(ResultRows(), ElementsAre(u"[退货换货（2）]", u"-01. 怎么退货", u"-02. 换货流程"));
}

TEST_F(CategorySearchTest, LocatingAReplyShowsItsScopeCategoryAndRowInEveryLayout) {
    // Each case gives the layout, the reply to locate, the scope expected and what the bar and
    // list show afterwards.
    struct Case {
        int mode;
        int reply;
        int scope;
        std::vector<std::u16string> tags; // the bar afterwards (none for the tree)
        int listCategory;                 // the category the list shows
    };
    const std::vector<Case> cases = {
        {CFaqSortWnd::kModeDrillDown, 211, 1, {u"<售后服务", u"*退换货", u"退款", u"✚"}, 21},
        {CFaqSortWnd::kModeDrillDown, 202, 1, {u"售前咨询", u"*售后服务", u"物流", u"✚"}, 20},
        {CFaqSortWnd::kModeTopLevel, 211, 1, {u"售前咨询", u"*售后服务", u"物流", u"✚"}, 20},
        {CFaqSortWnd::kModeTopLevel, 402, 2, {u"*我的常用", u"✚"}, 40},
        {CFaqSortWnd::kModeTree, 212, 1, {}, 21},
    };
    for (const Case& c : cases) {
        // The setting is set again each round so every located category starts folded.
        Setting().catefoldmode = true; // folded by default: the located category must unfold
        kbtest::BuildSampleKnowledge(GlobalData::GetInstance().faqConf, true);
        Open(c.mode);
        // Locating starts from another side tab, so it must switch back to the replies tab.
        Find<COptionUI>(u"side_ai_option")->Activate();
        Settle();
        Post(WM_FAQ_LOCATE, static_cast<WPARAM>(c.reply));
        EXPECT_EQ(Find<CTabLayoutUI>(u"switch_side_tabs")->GetCurSel(), 0) << c.reply;
        EXPECT_TRUE(Find<COptionUI>(u"side_faq_option")->IsSelected());
        EXPECT_EQ(window->GetShownScope(), c.scope) << c.reply;
        // Drill-down enters 21 for reply 211 but selects 20 for 202; top-level mode selects the
        // parent 20 for 211; reply 402 lives in scope 2.
        if (c.mode != CFaqSortWnd::kModeTree) {
            EXPECT_EQ(Tags(window->GetCurrentTagBar()), c.tags) << c.mode << " " << c.reply;
        } else {
            CTreeViewUI* tree = window->GetTree(1);
            EXPECT_EQ(static_cast<int>(tree->GetItemAt(tree->GetCurSel())->GetTag()), 21);
        }
        EXPECT_EQ(static_cast<int>(window->GetCurrentList()->GetTag()), c.listCategory) << c.mode;
        // The row is selected only after a delay, hence the 300 step.
        ui.AdvanceBy(300);
        Settle();
        CFaqListItemUI* row = window->GetSelectedRow();
        ASSERT_NE(row, nullptr) << c.mode << " " << c.reply;
        EXPECT_EQ(row->GetId(), c.reply);
        EXPECT_TRUE(row->IsVisible());
        // The reply's own category ends up unfolded in the cache.
        EXPECT_FALSE(GlobalData::GetInstance()
                         .faqConf.FindCategory(GlobalData::GetInstance().faqConf.FindFaq(c.reply)->ParentId)
                         ->Folded);
        DestroyWindow(Hwnd());
        ui.PumpUntilIdle();
        window = nullptr;
    }
}

TEST_F(CategorySearchTest, LocatingAReplyOfAnotherDepartmentSwitchesTheGroupTabFirst) {
    GlobalData& data = GlobalData::GetInstance();
    // Reply 601 belongs to department 8, not the one chosen.
    data.loginUser.groupList = {UserGroup{7, "客服一部"}, UserGroup{8, "客服二部"}};
    data.loginUser.faqGroup = DepartmentChoice{7, u"客服一部", 0};
    Open(CFaqSortWnd::kModeTopLevel);
    Find<COptionUI>(u"grp_faq_option")->Activate();
    Settle();
    ASSERT_EQ(Tags(window->GetCurrentTagBar()), (std::vector<std::u16string>{u"*客服一组", u"✚"}));
    Find<COptionUI>(u"pub_faq_option")->Activate();
    Settle();
    // Locating from the public tab switches the department to 8, keeps 7 as previousId and renames
    // the group option.
    Post(WM_FAQ_LOCATE, 601);
    EXPECT_EQ(data.loginUser.faqGroup.id, 8);
    EXPECT_EQ(data.loginUser.faqGroup.previousId, 7);
    EXPECT_EQ(data.loginUser.faqGroup.name, u"客服二部");
    EXPECT_EQ(window->GetShownScope(), 3);
    EXPECT_EQ(Find<COptionUI>(u"grp_faq_option")->GetText(), u"客服二部");
    EXPECT_EQ(Tags(window->GetCurrentTagBar()), (std::vector<std::u16string>{u"*客服二组", u"✚"}));
    ui.AdvanceBy(300);
    Settle();
    ASSERT_NE(window->GetSelectedRow(), nullptr);
    EXPECT_EQ(window->GetSelectedRow()->GetId(), 601);
}

TEST_F(CategorySearchTest, CategoryActionsHandTheirDialogsCutNamesAndCaptions) {
    GlobalData& data = GlobalData::GetInstance();
    const std::u16string longName = u"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十";
    data.faqConf.FindCategory(30)->AnswerOrName = longName;
    Open(CFaqSortWnd::kModeTopLevel);
    Post(WM_SHOW_DELCATE, 30);
    Post(WM_SHOW_CLONECATE, 30);
    Post(WM_SHOW_MOVECATE, 30);
    ASSERT_EQ(dialogs.size(), 3u);
    // The delete prompt cuts the name to 25 characters plus "..." and warns that sub-categories
    // and replies go too.
    EXPECT_EQ(dialogs[0].text, u"确实要删除分类吗？\n\n分类：" + longName.substr(0, 25) +
                                   u"...\n\n注意：删除分类时会清空其下的所有子分类和话术！！！");
    // The copy dialog cuts to 20 characters, the move dialog to 25.
    EXPECT_EQ(dialogs[1].text, longName.substr(0, 20) + u"...");
    EXPECT_EQ(dialogs[1].caption, u"复制分类");
    EXPECT_EQ(dialogs[2].text, longName.substr(0, 25) + u"...");
    EXPECT_EQ(dialogs[2].caption, u"移动分类");

    // A chooser already open for moving comes to the front; one open for copying does not count.
    RecordingWindow copying(u"parlavox_SelectCateWnd", u"复制分类");
    // A chooser titled for copying doesn't count, so a fourth request is made; one titled for
    // moving makes no request and is brought to the front.
    Post(WM_SHOW_MOVECATE, 30);
    EXPECT_EQ(dialogs.size(), 4u);
    RecordingWindow moving(u"parlavox_SelectCateWnd", u"移动分类");
    Post(WM_SHOW_MOVECATE, 30);
    EXPECT_EQ(dialogs.size(), 4u);
    EXPECT_EQ(GetActiveOwnWindow(), moving.Handle());

    // The sort of the group scope names it; without a category it sorts the level shown.
    Post(WM_SHOW_SORTCATE, 50);
    ASSERT_EQ(dialogs.size(), 5u);
    EXPECT_EQ(dialogs.back().caption, u"分类排序（部门知识库）");
    EXPECT_EQ(dialogs.back().scope, 3);
    EXPECT_EQ(dialogs.back().groupId, 7);
    // With 0 the sort covers the level shown: public scope, parent 0.
    Post(WM_SHOW_SORTCATE, 0);
    ASSERT_EQ(dialogs.size(), 6u);
    EXPECT_EQ(dialogs.back().caption, u"分类排序（公共知识库）");
    EXPECT_EQ(dialogs.back().scope, 1);
    EXPECT_EQ(dialogs.back().parentId, 0);

    // Without the right to edit, modify, delete and the sort of the level shown do nothing.
    AllRights(false);
    Post(WM_SHOW_MODCATE, 10);
    Post(WM_SHOW_DELCATE, 10);
    Post(WM_SHOW_SORTCATE, 0);
    // No new requests were made.
    EXPECT_EQ(dialogs.size(), 6u);
}

} // namespace
