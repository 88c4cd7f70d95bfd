// The category views: the drill-down bar, the top-level bar with foldable category rows, the tree,
// the add tag and empty states, the tags' widths, the departments and the redraw.

#include "KbTestSupport.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/LabelUI.h"

#include <gmock/gmock.h>

namespace {

using kbtest::KbWindowTest;
using kbtest::Setting;
using ::testing::ElementsAre;

// Adds nothing to KbWindowTest; every test here works through the window and helpers that fixture
// sets up, and a leading "*" in Tags() marks the selected tag.
class CategoriesTest : public KbWindowTest {};

TEST_F(CategoriesTest, TheDrillDownBarGoesIntoACategoryAndBackOut) {
    // Drill-down mode opens at the top level with the first category, 售前咨询, selected; the ✚ tag
    // closes the bar because the default rights allow editing.
    Open(CFaqSortWnd::kModeDrillDown);
    CTagUIContainer* bar = window->GetCurrentTagBar();
    CListUI* list = window->GetCurrentList();
    EXPECT_THAT(Tags(bar), ElementsAre(u"*售前咨询", u"售后服务", u"物流", u"✚"));
    EXPECT_THAT(Rows(list), ElementsAre(u"01. 发货时间", u"02. 包邮吗", u"03. 有优惠吗"));

    ClickTag(20); // has sub-categories: the bar shows them behind a back tag, which stands selected
    EXPECT_THAT(Tags(bar), ElementsAre(u"*<售后服务", u"退换货", u"退款", u"✚"));
    // The back tag's tooltip and its arrow-prefixed text both name the category being left, so the
    // user sees where a click returns.
    EXPECT_EQ(bar->Tags().front()->option->GetToolTip(), u"点击返回上级分类【售后服务】");
    EXPECT_EQ(bar->Tags().front()->text, u"\U0001F880 售后服务");
    // With the back tag selected, the list holds only the replies filed directly under 售后服务, not
    // those of its sub-categories.
    EXPECT_THAT(Rows(list), ElementsAre(u"01. 售后电话", u"02. 保修政策"));

    // Selecting a sub-category moves the "*" off the back tag; the bar's tags themselves stay the
    // same.
    ClickTag(21);
    EXPECT_THAT(Tags(bar), ElementsAre(u"<售后服务", u"*退换货", u"退款", u"✚"));
    EXPECT_THAT(Rows(list), ElementsAre(u"01. 怎么退货", u"02. 换货流程"));

    ClickTag(20); // the back tag: the top level again, the category left selected
    EXPECT_THAT(Tags(bar), ElementsAre(u"售前咨询", u"*售后服务", u"物流", u"✚"));
    EXPECT_THAT(Rows(list), ElementsAre(u"01. 售后电话", u"02. 保修政策"));
    // After climbing back, a new category would be created at the top level (parent 0), even
    // though 售后服务 is still the category shown.
    EXPECT_EQ(window->GetParentForNewCategory(window->GetCurrentCategoryId()), 0);
}

TEST_F(CategoriesTest, TheTopLevelBarListsSubCategoriesAsFoldableRowsNumberedOn) {
    // Top-level mode never drills in: clicking 20 keeps the top-level tags and lists the
    // category's own replies, then each sub-category as a header row with its reply count,
    // numbering running on across them (03, 04, 05).
    Open(CFaqSortWnd::kModeTopLevel);
    CTagUIContainer* bar = window->GetCurrentTagBar();
    CListUI* list = window->GetCurrentList();
    ClickTag(20);
    EXPECT_THAT(Tags(bar), ElementsAre(u"售前咨询", u"*售后服务", u"物流", u"✚"));
    EXPECT_EQ(bar->FindTag(20)->text, u"\U0001F4C1 售后服务"); // a folder in front: it has sub-categories
    EXPECT_EQ(bar->FindTag(10)->text, u"售前咨询");
    EXPECT_THAT(Rows(list), ElementsAre(u"[售后服务（2）]", u"01. 售后电话", u"02. 保修政策", u"[退换货（2）]",
                                        u"03. 怎么退货", u"04. 换货流程", u"[退款（1）]", u"05. 退款多久到账"));

    // A click on a category row folds it; the state is kept as an exception to the setting.
    auto* folder = static_cast<CFaqListItemUI*>(list->GetItemAt(3));
    // It takes a full press and release on the header's answer label to fold; the list is checked
    // only after both.
    Mouse(WM_LBUTTONDOWN, Center(folder->GetAnswerLabel()), MK_LBUTTON);
    Mouse(WM_LBUTTONUP, Center(folder->GetAnswerLabel()));
    Settle();
    // Only the two replies of 退换货 gain the "-" of a hidden row; the other sub-category, 退款, stays
    // open.
    EXPECT_THAT(Rows(list), ElementsAre(u"[售后服务（2）]", u"01. 售后电话", u"02. 保修政策", u"[退换货（2）]",
                                        u"-03. 怎么退货", u"-04. 换货流程", u"[退款（1）]", u"05. 退款多久到账"));
    // The header's arrow switches to the folded glyph.
    EXPECT_EQ(folder->GetArrowButton()->GetText(), u"\U0001F782");
    GlobalData& data = GlobalData::GetInstance();
    // Folding 21 records it in foldExceptions, the categories whose fold differs from the setting,
    // and also sets the cached category's Folded flag.
    EXPECT_EQ(data.foldExceptions, (std::set<int32_t>{21}));
    EXPECT_TRUE(data.faqConf.FindCategory(21)->Folded);
    // The clicked header also becomes the selected row of the list.
    EXPECT_EQ(folder->IsSelected(), true);

    // Shown again, the category keeps its fold; the arrow unfolds it.
    ClickTag(10);
    ClickTag(20);
    folder = static_cast<CFaqListItemUI*>(list->GetItemAt(3));
    // Item 4 is 怎么退货, the first reply under the folded header, still hidden after the rebuild.
    EXPECT_FALSE(list->GetItemAt(4)->IsVisible());
    folder->GetArrowButton()->Activate();
    Settle();
    EXPECT_TRUE(list->GetItemAt(4)->IsVisible());
    // Unfolding brings 21 back in line with the setting, so its exception is dropped and the set
    // is empty again.
    EXPECT_TRUE(data.foldExceptions.empty());
}

TEST_F(CategoriesTest, TheTreeShowsTwoLevelsAndThePathOfTheCategoryShown) {
    // With catefoldmode on, sub-categories start folded in the tree, as the hidden 退换货 and 退款
    // nodes show.
    Setting().catefoldmode = true;
    Open(CFaqSortWnd::kModeTree);
    CTreeViewUI* tree = window->GetTree(1);
    // Five nodes: the three top-level categories plus the two sub-categories of 售后服务, flattened in
    // display order.
    ASSERT_EQ(tree->GetCount(), 5);
    std::vector<std::u16string> nodes;
    for (int i = 0; i < tree->GetCount(); ++i) {
        auto* node = static_cast<CTreeNodeUI*>(tree->GetItemAt(i));
        // Hidden nodes get a "-" prefix so one ElementsAre checks names and visibility together.
        nodes.push_back((node->IsVisible() ? u"" : u"-") + node->GetItemText());
    }
    // Folders start collapsed with the setting on.
    EXPECT_THAT(nodes, ElementsAre(u"售前咨询", u"售后服务", u"-退换货", u"-退款", u"物流"));
    // The first node is selected on open and its replies fill the list.
    EXPECT_EQ(tree->GetCurSel(), 0);
    EXPECT_THAT(Rows(window->GetCurrentList()), ElementsAre(u"01. 发货时间", u"02. 包邮吗", u"03. 有优惠吗"));
    // For a top-level category the path label shows just its name.
    EXPECT_EQ(Find<CLabelUI>(u"pub_cate_bar_label")->GetText(), u"售前咨询");

    auto* refunds = static_cast<CTreeNodeUI*>(tree->GetItemAt(3));
    // The parent is expanded first so 退款's node is visible and has a position the mouse can hit.
    static_cast<CTreeNodeUI*>(tree->GetItemAt(1))->Expand(true);
    Settle();
    Mouse(WM_LBUTTONDOWN, Center(refunds), MK_LBUTTON);
    Mouse(WM_LBUTTONUP, Center(refunds));
    Settle();
    EXPECT_EQ(window->GetCurrentCategoryId(), 22);
    EXPECT_THAT(Rows(window->GetCurrentList()), ElementsAre(u"01. 退款多久到账"));
    // For a sub-category the path joins parent and child with " > ".
    EXPECT_EQ(Find<CLabelUI>(u"pub_cate_bar_label")->GetText(), u"售后服务 > 退款");
    // A category created from 22 would be placed under its parent 20, not under 22 itself.
    EXPECT_EQ(window->GetParentForNewCategory(22), 20);

    // The pane's buttons hide and show the tree.
    Find<CButtonUI>(u"pub_cate_tree_hide_btn")->Activate();
    Settle();
    // Hiding takes away the whole category pane and swaps which of the two toggle buttons is
    // visible.
    EXPECT_FALSE(Find(u"pub_cate_layout")->IsOwnVisible());
    EXPECT_TRUE(Find(u"pub_cate_tree_show_btn")->IsOwnVisible());
    EXPECT_FALSE(Find(u"pub_cate_tree_hide_btn")->IsOwnVisible());
}

TEST_F(CategoriesTest, TheAddTagAndTheEmptyListButtonNameTheirOwnTarget) {
    // A builder made and dropped at once only empties the cache, so the sample is rebuilt from a
    // clean slate before 35 is added.
    cachetest::FaqCacheBuilder(GlobalData::GetInstance().faqConf); // (clears)
    kbtest::BuildSampleKnowledge(GlobalData::GetInstance().faqConf);
    // Category 35 gets no replies, so selecting it later reaches the empty-list state.
    auto node = std::make_unique<KnowledgeNode>(KnowledgeNode::kCategory);
    node->Id = 35;
    node->Type = 1;
    node->AnswerOrName = u"新品";
    KnowledgeNode* fresh = node.get();
    // AddCategory returns 0 here; the id map entry for 35 is set by hand next to it.
    ASSERT_EQ(GlobalData::GetInstance().faqConf.AddCategory(node, 1), 0);
    GlobalData::GetInstance().faqConf.categoryMap[35] = fresh;

    // The chosen department gives the window a group id to hand on even while the public tab is
    // shown.
    GlobalData::GetInstance().loginUser.faqGroup = DepartmentChoice{9, u"三组", 0};
    Open(CFaqSortWnd::kModeTopLevel);
    ClickTag(20);
    // A right click on the sub-category row of 退换货 leaves that category as the menu's target.
    Post(WM_FAQ_MENU, 21, 1);
    EXPECT_EQ(window->GetMenuCategoryId(), 21);

    // The ✚ click must not move the selection: 售后服务 stays selected both in the bar's record and on
    // its option.
    ClickTag(0, true); // ✚
    EXPECT_EQ(window->GetCurrentTagBar()->GetSelectedId(), 20);
    EXPECT_TRUE(window->GetCurrentTagBar()->FindTag(20)->option->IsSelected());
    // Exactly one dialog request is recorded, the one for adding a category.
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].message, static_cast<UINT>(WM_SHOW_ADDCATE));
    EXPECT_EQ(dialogs[0].parentId, 0); // a top-level category, not one under 售后服务
    // Opened on the public tab, the editor still knows the department shown, for its group scope.
    EXPECT_EQ(dialogs[0].groupId, 9);

    ClickTag(35);
    CListUI* list = window->GetCurrentList();
    // An empty category hides the list behind the empty layout; with the edit right the add button
    // shows and the tip does not.
    EXPECT_FALSE(list->IsOwnVisible());
    EXPECT_TRUE(Find(u"pub_faq_empty_layout")->IsOwnVisible());
    auto* add = Find<CButtonUI>(u"pub_faq_empty_add_btn");
    EXPECT_TRUE(add->IsOwnVisible());
    EXPECT_FALSE(Find(u"pub_faq_empty_tip_label")->IsOwnVisible());
    Post(WM_FAQ_MENU, 101, 0); // a reply of another category was right-clicked before
    // Although reply 101 became the menu target, the empty-state button adds to the category
    // shown, 35, at the start of its list (insertAfter 0).
    add->Activate();
    Settle();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1].message, static_cast<UINT>(WM_SHOW_ADDFAQ));
    EXPECT_EQ(dialogs[1].parentId, 35);
    EXPECT_EQ(dialogs[1].insertAfter, 0);
    EXPECT_EQ(dialogs[1].caption, u"新建话术");
}

TEST_F(CategoriesTest, WithoutTheEditRightThereIsNoAddTagAndAnEmptyScopeShowsTheTip) {
    GlobalData& data = GlobalData::GetInstance();
    // With every right withdrawn the bar loses its ✚ tag.
    AllRights(false);
    data.loginUser.faqGroup = DepartmentChoice{9, u"三组", 0};
    Open(CFaqSortWnd::kModeTopLevel);
    EXPECT_THAT(Tags(window->GetCurrentTagBar()), ElementsAre(u"*售前咨询", u"售后服务", u"物流"));

    Find<COptionUI>(u"grp_faq_option")->Activate();
    Settle();
    // Scope 3 is the group tab that grp_faq_option selects.
    EXPECT_EQ(window->GetShownScope(), 3);
    EXPECT_TRUE(window->GetTagBar(3)->Tags().empty()); // department 9 has no categories
    EXPECT_FALSE(window->GetList(3)->IsOwnVisible());
    EXPECT_TRUE(Find(u"grp_faq_empty_layout")->IsOwnVisible());
    // Without the edit right the empty state shows the tip in place of the add button.
    EXPECT_TRUE(Find(u"grp_faq_empty_tip_label")->IsOwnVisible());
    EXPECT_FALSE(Find(u"grp_faq_empty_add_btn")->IsOwnVisible());
}

TEST_F(CategoriesTest, TagsAreAsWideAsTheirNameWithinTheBar) {
    // This builder is kept, so after clearing the cache it fills it with just three categories.
    cachetest::FaqCacheBuilder build(GlobalData::GetInstance().faqConf);
    build.Category(1, 1, u"A");
    build.Category(2, 1, u"一个非常非常长的分类名称，长到一行都放不下它的全部文字内容");
    build.Category(3, 1, u"售后");
    Open(CFaqSortWnd::kModeTopLevel);
    CTagUIContainer* bar = window->GetCurrentTagBar();
    // The room a tag may take is the layout width less 7.
    const int available = bar->GetLayoutWidth() - 7;
    const auto& tags = bar->Tags();
    // A one-letter name is padded up to the minimum width of 35.
    EXPECT_EQ(tags[0]->option->GetFixedWidth(), 35);
    // The long name is capped at the room less 12, and since its text can't show whole, the
    // tooltip carries the full name.
    EXPECT_EQ(tags[1]->option->GetFixedWidth(), available - 12);
    EXPECT_EQ(tags[1]->option->GetToolTip(), tags[1]->text);
    // Other tags are their measured text width plus 16, at least 35: text 24 wide gives 40, text
    // 10 wide gives 35.
    EXPECT_EQ(tags[2]->option->GetFixedWidth(), std::max(35, tags[2]->width + 16));
    // The ✚ tag is exactly as wide as the font size.
    EXPECT_EQ(tags[3]->option->GetFixedWidth(), Setting().fontSize); // ✚
    // The long name has a line of its own; the others flow around it.
    EXPECT_EQ(tags[0]->line, 0);
    EXPECT_EQ(tags[1]->line, 1);
    EXPECT_EQ(tags[2]->line, 2);
    EXPECT_EQ(bar->GetLineCount(), 2);
    // Content height is three lines of fontSize + 6 plus 24; with fontSize 14 that is 3 × 20 + 24
    // = 84.
    EXPECT_EQ(bar->GetContentHeight(), 3 * (Setting().fontSize + 6) + 24);
}

TEST_F(CategoriesTest, TheDepartmentMenuSwitchesTheGroupScope) {
    GlobalData& data = GlobalData::GetInstance();
    // The second department's long name exercises truncation both in the menu and on the tab
    // option.
    data.loginUser.groupList = {UserGroup{7, "客服一组", false, 0, {}},
                                UserGroup{8, "客服二组（夜班与节假日值班）", false, 0, {}}};
    data.loginUser.faqGroup = DepartmentChoice{7, u"客服一组", 0};
    Open(CFaqSortWnd::kModeTopLevel);
    EXPECT_TRUE(Find(u"switch_group_faq_btn")->IsOwnVisible());
    EXPECT_EQ(Find(u"grp_faq_option")->GetText(), u"客服一组");

    // The menu choice is set before the button opens the menu; MENU_DEPARTMENT_FIRST + 2 here
    // picks the second entry, department 8.
    ui.Menus().Choose(MENU_DEPARTMENT_FIRST + 2);
    Find<CButtonUI>(u"switch_group_faq_btn")->Activate();
    Settle();
    const std::vector<TrackedMenu> menus = ui.Menus().Tracked();
    ASSERT_EQ(menus.size(), 1u);
    ASSERT_EQ(menus[0].items.size(), 2u);
    EXPECT_EQ(menus[0].items[0].text, u"客服一组");
    // The department chosen when the menu opened carries the check mark.
    EXPECT_TRUE(menus[0].items[0].IsChecked());
    // Menu entries keep their first 10 characters and add "...".
    EXPECT_EQ(menus[0].items[1].text, u"客服二组（夜班与节假...");
    EXPECT_EQ(window->GetShownScope(), 3);
    EXPECT_EQ(data.loginUser.faqGroup.id, 8);
    // Switching keeps the former department in previousId and brings the group tab to the front.
    EXPECT_EQ(data.loginUser.faqGroup.previousId, 7);
    EXPECT_THAT(Tags(window->GetTagBar(3)), ElementsAre(u"*客服二组", u"✚"));
    EXPECT_THAT(Rows(window->GetList(3)), ElementsAre(u"01. 二组欢迎语"));
    // Cut to leave the top row its room, told whole by the tooltip.
    EXPECT_EQ(Find(u"grp_faq_option")->GetText(), u"客服二…");
    EXPECT_EQ(Find(u"grp_faq_option")->GetToolTip(), u"客服二组（夜班与节假日值班）");
}

TEST_F(CategoriesTest, ColourChangesRedrawTheBarsKeepingTheirSelection) {
    Open(CFaqSortWnd::kModeDrillDown);
    ClickTag(20);
    ClickTag(22);
    // wParam 12 with lParam 1 sets the public scope's colour; the drilled level and the selected
    // 退款 survive the redraw.
    Post(WM_SET_CATE_COLOR, 12, 1);
    EXPECT_EQ(Setting().cateColorPub, 12);
    CTagUIContainer* bar = window->GetCurrentTagBar();
    EXPECT_THAT(Tags(bar), ElementsAre(u"<售后服务", u"退换货", u"*退款", u"✚"));
    // An unselected tag carries the colour as its text colour in its markup.
    EXPECT_NE(bar->Tags()[1]->attributes.find(u"textcolor=\"#ff1677ff\""), std::u16string::npos);
    Setting().cateColorAdapt = true;
    // With cateColorAdapt on, the redraw moves the colour into a translucent background and turns
    // the text white.
    Post(WM_CATE_REDRAW);
    EXPECT_NE(bar->Tags()[1]->attributes.find(u"bkcolor=\"#961677ff\""), std::u16string::npos);
    EXPECT_NE(bar->Tags()[1]->attributes.find(u"textcolor=\"#FFffffff\""), std::u16string::npos);
    // An unknown colour falls back to the scope's own.
    Post(WM_SET_CATE_COLOR, 99, 1);
    EXPECT_EQ(Setting().cateColorPub, 12);
}

TEST_F(CategoriesTest, ASyncThatDeletesTheCategoryDrilledIntoFallsBackToTheTopLevel) {
    // The manual sync brings what another agent did meanwhile: 售后服务 deleted with its
    // sub-categories. The sync window has reloaded the cache when it closes.
    Open(CFaqSortWnd::kModeDrillDown, [](FaqSortServices& services) {
        // The sync hook rebuilds the cache with only 10 and 30 and one reply each, then returns
        // the outcome the window reports as done.
        services.runSyncWindow = [](HWND) {
            cachetest::FaqCacheBuilder build(GlobalData::GetInstance().faqConf);
            build.Category(10, 1, u"售前咨询");
            build.Category(30, 1, u"物流");
            build.Reply({101, 10, u"发货时间", u"亲，付款后 48 小时内发货"}).ShowOrder = 1;
            build.Reply({301, 30, u"查物流", u"订单页可以查看物流信息"}).ShowOrder = 2;
            return SyncWindowOutcome{1, 1};
        };
    });
    CTagUIContainer* bar = window->GetCurrentTagBar();
    // Drilling into 售后服务 and selecting 退换货 sets up the state the sync removes.
    ClickTag(20);
    ClickTag(21);
    ASSERT_THAT(Tags(bar), ElementsAre(u"<售后服务", u"*退换货", u"退款", u"✚"));

    Post(WM_COMMAND, MENU_MANUAL_SYNC);
    // The sync ends with the completion message box.
    ASSERT_FALSE(ui.MessageBoxes().Requests().empty());
    EXPECT_EQ(ui.MessageBoxes().Requests().back().text, u"知识库同步完成。");

    // With 20 gone, the bar falls back to the top level and selects the first remaining category.
    EXPECT_THAT(Tags(bar), ElementsAre(u"*售前咨询", u"物流", u"✚"));
    EXPECT_EQ(bar->GetParentId(), 0);
    const TagItem* first = bar->FindTag(10);
    // ASSERT guards the dereference in the next check.
    ASSERT_TRUE(first && first->option);
    EXPECT_TRUE(first->option->IsSelected());
    CListUI* list = window->GetCurrentList();
    EXPECT_TRUE(list->IsOwnVisible());
    EXPECT_THAT(Rows(list), ElementsAre(u"01. 发货时间"));
    EXPECT_EQ(window->GetParentForNewCategory(window->GetCurrentCategoryId()), 0);
    // The rebuilt bar stays usable: clicking 物流 loads its reply.
    ClickTag(30);
    EXPECT_THAT(Rows(list), ElementsAre(u"01. 查物流"));
}

TEST_F(CategoriesTest, ASyncThatMovesTheCategoryDrilledIntoFallsBackToTheTopLevel) {
    // The manual sync brings what another agent did meanwhile; the sync window has reloaded the
    // cache when it closes. Public: 20 售后服务 (21 退换货, 22 退款) between 10 售前咨询 and 30 物流.
    // Group (department 7): 50 客服一组 (51 新人培训) and 70 值班.
    using Build = std::function<void(cachetest::FaqCacheBuilder&)>;
    // Each case gives the scope to open, the category to drill into, the cache after the sync, and
    // the bar and list expected then.
    struct Case {
        std::string name;
        int scope;
        int drilled;
        Build after;
        std::vector<std::u16string> tags;
        std::vector<std::u16string> rows;
    };
    const std::vector<Case> cases = {
        {"to the private scope",
         1,
         20,
         [](cachetest::FaqCacheBuilder& build) {
             // 20 and its sub-categories move to scope 2, so the public bar keeps only 售前咨询 and
             // 物流.
             build.Category(10, 1, u"售前咨询");
             build.Category(30, 1, u"物流");
             build.Category(20, 2, u"售后服务");
             build.Category(21, 2, u"退换货", 20);
             build.Category(22, 2, u"退款", 20);
             build.Reply({101, 10, u"发货时间", u"亲，付款后 48 小时内发货"}).ShowOrder = 1;
         },
         {u"*售前咨询", u"物流", u"✚"},
         {u"01. 发货时间"}},
        {"under another category",
         1,
         20,
         [](cachetest::FaqCacheBuilder& build) {
             // 21 and 22 become top level and 20 moves under 30, so the bar lists the promoted
             // categories among the others.
             build.Category(10, 1, u"售前咨询");
             build.Category(21, 1, u"退换货");
             build.Category(22, 1, u"退款");
             build.Category(30, 1, u"物流");
             build.Category(20, 1, u"售后服务", 30);
             build.Reply({101, 10, u"发货时间", u"亲，付款后 48 小时内发货"}).ShowOrder = 1;
         },
         {u"*售前咨询", u"退换货", u"退款", u"物流", u"✚"},
         {u"01. 发货时间"}},
        {"to another department",
         3,
         50,
         [](cachetest::FaqCacheBuilder& build) {
             // 50 and 51 move to department 8, leaving only 70 in department 7.
             build.Category(50, 3, u"客服一组", 0, 8);
             build.Category(51, 3, u"新人培训", 50, 8);
             build.Category(70, 3, u"值班", 0, 7);
             build.Reply({701, 70, u"值班电话", u"值班电话 400-000-0001"}).ShowOrder = 1;
         },
         {u"*值班", u"✚"},
         {u"01. 值班电话"}},
    };
    GlobalData& data = GlobalData::GetInstance();
    // Department 7 makes the group tab show 50 and 70 before the sync.
    data.loginUser.faqGroup = DepartmentChoice{7, u"客服一组", 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the sample again, because the previous case's sync replaced the
        // cache.
        kbtest::BuildSampleKnowledge(data.faqConf);
        // Passing false keeps the sample in place, adding department 7's categories on top of it.
        cachetest::FaqCacheBuilder more(data.faqConf, false);
        more.Category(51, 3, u"新人培训", 50, 7);
        more.Category(70, 3, u"值班", 0, 7);
        Open(CFaqSortWnd::kModeDrillDown, [&c](FaqSortServices& services) {
            services.runSyncWindow = [&c](HWND) {
                cachetest::FaqCacheBuilder build(GlobalData::GetInstance().faqConf);
                c.after(build);
                return SyncWindowOutcome{1, 1};
            };
        });
        // Cases in scope 3 switch to the group tab before drilling in.
        if (c.scope == 3) {
            Find<COptionUI>(u"grp_faq_option")->Activate();
            Settle();
        }
        CTagUIContainer* bar = window->GetCurrentTagBar();
        ClickTag(c.drilled);
        // Precondition: the bar is drilled into the case's category before the sync.
        ASSERT_EQ(bar->GetParentId(), c.drilled);

        Post(WM_COMMAND, MENU_MANUAL_SYNC);
        ASSERT_FALSE(ui.MessageBoxes().Requests().empty());
        EXPECT_EQ(ui.MessageBoxes().Requests().back().text, u"知识库同步完成。");

        EXPECT_EQ(Tags(bar), c.tags);
        EXPECT_EQ(bar->GetParentId(), 0);
        EXPECT_EQ(window->GetParentForNewCategory(window->GetCurrentCategoryId()), 0);
        CListUI* list = window->GetCurrentList();
        EXPECT_TRUE(list->IsOwnVisible());
        EXPECT_EQ(Rows(list), c.rows);
        // The window is destroyed and messages drained so the next case opens a fresh one.
        DestroyWindow(Hwnd());
        ui.PumpUntilIdle();
        window = nullptr;
    }
}

} // namespace
