// The message switch and the commands: menu commands after their menu, commands before login,
// edit results while a sync runs, hotkey texts, the dialog openers and the menus they come from.

#include "KbTestSupport.h"

#include <gmock/gmock.h>

namespace {

using kbtest::KbWindowTest;
using kbtest::Setting;
using ::testing::ElementsAre;

class MessagesTest : public KbWindowTest {
protected:
    // Flattens the menu tracked at position index, counted from zero in the order menus were
    // tracked during the test, into one string per item. A separator becomes "-" and a greyed item
    // gets a "~" prefix, so a greyed 新建话术 reads "~新建话术". An index past the end returns an empty
    // vector, which makes an ElementsAre check fail instead of reading out of range.
    std::vector<std::u16string> MenuTexts(size_t index) {
        std::vector<std::u16string> texts;
        const std::vector<TrackedMenu> menus = ui.Menus().Tracked();
        if (index >= menus.size()) {
            return texts;
        }
        for (const MenuItem& item : menus[index].items) {
            texts.push_back(item.IsSeparator() ? u"-" : (item.IsGrayed() ? u"~" : u"") + item.text);
        }
        return texts;
    }
};

// A WM_COMMAND for MENU_GUIDE is expected to be posted again as WM_FAQ_COMMAND carrying the same
// id in wParam. The guide dialog is then requested exactly once, with the 使用向导 caption.
TEST_F(MessagesTest, MenuCommandsRunAgainAfterTheirMenuHasClosed) {
    Open(CFaqSortWnd::kModeTopLevel);
    // Drops whatever opening the window posted, so the count below sees only the re-post caused by
    // this command.
    ui.ClearPosted();
    Post(WM_COMMAND, MENU_GUIDE, 0);
    const std::vector<PostedMessageRecord> again = ui.Posted(WM_FAQ_COMMAND);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].wParam, static_cast<WPARAM>(MENU_GUIDE));
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].message, static_cast<UINT>(WM_SHOW_GUIDE));
    EXPECT_EQ(dialogs[0].caption, u"使用向导");
}

// With loggedIn cleared, an add-reply command on category 10 and the hotkey-list command request
// no dialog. The guide command still opens one.
TEST_F(MessagesTest, BeforeLoginOnlyTheGuideContactSiteAndExitCommandsRun) {
    Open(CFaqSortWnd::kModeTopLevel);
    GlobalData::GetInstance().loggedIn = false;
    Post(WM_COMMAND, TREE_ITEM_FAQ_ADD, 10);
    Post(WM_COMMAND, MENU_HOTKEY_LIST, 0);
    EXPECT_TRUE(dialogs.empty());
    Post(WM_COMMAND, MENU_GUIDE, 0);
    EXPECT_EQ(dialogs.size(), 1u);
}

// Every case expects exactly one WM_PERIOD_SYNC and expects reply 101 to stay in the cache. That
// includes the two cases with inSync false: WM_ADDFAQ_OK with wParam 1, and WM_CLONEFAQ_OK.
TEST_F(MessagesTest, EditResultsWaitForARunningSyncInsteadOfReloading) {
    Open(CFaqSortWnd::kModeTopLevel);
    GlobalData& data = GlobalData::GetInstance();
    struct Case {
        UINT message;
        WPARAM wParam;
        bool inSync;
    };
    const std::vector<Case> cases = {
        {WM_ADDCATE_OK, 0, true},  {WM_MODCATE_OK, 0, true}, {WM_DELCATE_OK, 0, true}, {WM_MODFAQ_OK, 101, true},
        {WM_DELFAQ_OK, 101, true}, {WM_ADDFAQ_OK, 0, true},  {WM_ADDFAQ_OK, 1, false}, {WM_CLONEFAQ_OK, 0, false},
    };
    for (const Case& c : cases) {
        data.periodicSyncRunning = c.inSync;
        // Cleared for each case, so the count of WM_PERIOD_SYNC belongs to this message alone.
        ui.ClearPosted();
        Post(c.message, c.wParam);
        EXPECT_EQ(ui.Posted(WM_PERIOD_SYNC).size(), 1u) << c.message;
        // The cache was not reloaded under the sync's feet.
        EXPECT_TRUE(data.faqConf.FindFaq(101)) << c.message;
    }
}

// The stored hotkey form "Ctrl_49" must appear on the row's label as "Ctrl+1". After ResetForTest
// empties the hotkeys, the same notification must hide the label.
TEST_F(MessagesTest, AChangedHotkeyReachesEveryRowOfItsReply) {
    Open(CFaqSortWnd::kModeTopLevel);
    HotkeyManager::GetInstance().LoadReplyHotkeys({ReplyHotkeyEntry{1, 102, u"Ctrl_49"}});
    Post(WM_FAQ_HOTKEY_CHANGED, 102);
    CFaqListItemUI* row = RowOf(window->GetCurrentList(), 102);
    EXPECT_EQ(row->GetHotkeyLabel()->GetText(), u"Ctrl+1");
    EXPECT_TRUE(row->GetHotkeyLabel()->IsOwnVisible());
    // The row pointer taken above is reused after the reset, so the test also expects the row to
    // be updated in place rather than rebuilt.
    HotkeyManager::GetInstance().ResetForTest();
    Post(WM_FAQ_HOTKEY_CHANGED, 102);
    EXPECT_FALSE(row->GetHotkeyLabel()->IsOwnVisible());
}

// The reply's text in the confirmation is the question, two spaces, then the answer. A long pair
// is cut and ends with "...". A blank question with a CRLF-only answer and an image shows 【图片】.
TEST_F(MessagesTest, TheDeleteConfirmationNamesTheReplyShortly) {
    GlobalData& data = GlobalData::GetInstance();
    KnowledgeNode* reply = data.faqConf.FindFaq(101);
    struct Case {
        std::u16string question;
        std::u16string answer;
        std::u16string image;
        std::string media;
        std::u16string shown;
    };
    const std::vector<Case> cases = {
        {u"发货时间", u"付款后发货", u"", "", u"发货时间  付款后发货"},
        {u"一个很长很长的问题", u"以及一个同样很长很长很长很长的答案", u"", "",
         u"一个很长很长的问题  以及一个同样很长很长很长很长..."},
        {u"", u"\r\n\r\n", u"a.png", "", u"【图片】"},
    };
    // The window opens after the reply pointer is taken, so the loop's field changes act on the
    // node the window's cache holds.
    Open(CFaqSortWnd::kModeTopLevel);
    for (const Case& c : cases) {
        reply->Question = c.question;
        reply->AnswerOrName = c.answer;
        reply->Image = c.image;
        reply->Media = c.media;
        dialogs.clear();
        Post(WM_SHOW_DELFAQ, 101);
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].text,
                  u"确实要删除话术吗？\n\n话术：" + c.shown + u"\n\n提示：话术误删除后，请通过后台回收站找回")
            << Utf16ToUtf8(c.question);
        EXPECT_EQ(dialogs[0].caption, u"删除话术");
    }
}

// While a window with the settings dialog's class and title exists, a second WM_SHOW_SETTING
// requests no new dialog and makes that window the active one.
TEST_F(MessagesTest, AnOpenDialogIsBroughtToTheFrontInsteadOfASecond) {
    Open(CFaqSortWnd::kModeTopLevel);
    Post(WM_SHOW_SETTING);
    EXPECT_EQ(dialogs.size(), 1u);
    RecordingWindow open(u"parlavox_SettingWnd", u"设置");
    Post(WM_SHOW_SETTING);
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(GetActiveOwnWindow(), open.Handle());
}

TEST_F(MessagesTest, TheReplyMenuDependsOnTheRightsAndTheView) {
    Open(CFaqSortWnd::kModeTopLevel);
    Post(WM_FAQ_MENU, 101, 0);
    // MenuTexts(0) because this is the first menu tracked in the test. Each later WM_FAQ_MENU
    // tracks another menu, hence indexes 1 and 2 below.
    EXPECT_THAT(MenuTexts(0), ElementsAre(u"输入话术", u"发送话术", u"-", u"新建话术", u"修改话术", u"删除话术", u"-",
                                          u"自定义快捷键", u"-", u"复制话术", u"移动话术", u"-", u"置顶话术",
                                          u"置底话术", u"-", u"复制到剪贴板"));
    // Reply 101 sits in category 10, so the menu remembers that category for its commands.
    EXPECT_EQ(window->GetMenuCategoryId(), 10);

    GlobalData& data = GlobalData::GetInstance();
    // Without rights every edit, copy, move and pin entry is greyed. Input, send, the custom
    // hotkey entry and copy to clipboard stay enabled.
    AllRights(false);
    Post(WM_FAQ_MENU, 101, 0);
    EXPECT_THAT(MenuTexts(1), ElementsAre(u"输入话术", u"发送话术", u"-", u"~新建话术", u"~修改话术", u"~删除话术",
                                          u"-", u"自定义快捷键", u"-", u"~复制话术", u"~移动话术", u"-", u"~置顶话术",
                                          u"~置底话术", u"-", u"复制到剪贴板"));
    // A category row without the edit right: copying only with its right, folding in this layout.
    data.canCopyPublic = true;
    // lParam 1 asks for the category menu of category 20 instead of a reply menu.
    Post(WM_FAQ_MENU, 20, 1);
    EXPECT_THAT(MenuTexts(2), ElementsAre(u"复制分类", u"-", u"展开分类", u"折叠分类"));
    EXPECT_EQ(window->GetMenuCategoryId(), 20);
}

TEST_F(MessagesTest, ExpandAndFoldOfTheCategoryMenuActOnTheWholeList) {
    Open(CFaqSortWnd::kModeTopLevel);
    ClickTag(20);
    // The item is chosen before the menu is posted, so the tracked menu returns it and the command
    // runs right away.
    ui.Menus().Choose(TREE_ITEM_CATE_COLLAPSE);
    Post(WM_FAQ_MENU, 20, 1);
    EXPECT_THAT(Rows(window->GetCurrentList()),
                ElementsAre(u"[售后服务（2）]", u"-01. 售后电话", u"-02. 保修政策", u"[退换货（2）]", u"-03. 怎么退货",
                            u"-04. 换货流程", u"[退款（1）]", u"-05. 退款多久到账"));
    // Folding the whole list records categories 20, 21 and 22 in foldExceptions. Expanding, below,
    // empties the set and shows the second row without its "-" prefix.
    EXPECT_EQ(GlobalData::GetInstance().foldExceptions, (std::set<int32_t>{20, 21, 22}));
    ui.Menus().Choose(TREE_ITEM_CATE_EXPAND);
    Post(WM_FAQ_MENU, 20, 1);
    EXPECT_EQ(Rows(window->GetCurrentList())[1], u"01. 售后电话");
    EXPECT_TRUE(GlobalData::GetInstance().foldExceptions.empty());
}

} // namespace

namespace {

TEST_F(MessagesTest, TheEditingDialogsGetWhatTheirOpenersResolve) {
    Open(CFaqSortWnd::kModeTopLevel);
    AllRights(true);
    GlobalData& data = GlobalData::GetInstance();
    const std::u16string name30 = u"售后服务一二三四五六七八九十甲乙丙丁戊己庚辛壬癸子丑寅卯辰巳";
    // With 30 characters the name is longer than both cuts checked below: 25 plus "..." for delete
    // and move, 20 plus "..." for copy.
    ASSERT_EQ(name30.size(), 30u);
    data.faqConf.FindCategory(20)->AnswerOrName = name30;
    HotkeyManager::GetInstance().LoadReplyHotkeys({{1, 101, u"Ctrl_65"}});
    // The window shows another department than the agent's own.
    data.loginUser.faqGroup = DepartmentChoice{9, u"三组", 0};

    Post(WM_SHOW_DELCATE, 20);
    Post(WM_SHOW_MOVECATE, 20);
    Post(WM_SHOW_CLONECATE, 20);
    Post(WM_SHOW_SORTCATE, 21);
    Post(WM_SHOW_MODCATE, 21);
    Post(WM_SHOW_FAQ_HOTKEY, 101);
    ASSERT_EQ(dialogs.size(), 6u);
    EXPECT_EQ(dialogs[0].text, u"确实要删除分类吗？\n\n分类：" + name30.substr(0, 25) +
                                   u"...\n\n注意：删除分类时会清空其下的所有子分类和话术！！！");
    EXPECT_EQ(dialogs[0].id, 20);
    EXPECT_EQ(dialogs[1].text, name30.substr(0, 25) + u"..."); // move
    EXPECT_TRUE(dialogs[1].hasChildren);
    EXPECT_EQ(dialogs[2].text, name30.substr(0, 20) + u"..."); // copy
    EXPECT_EQ(dialogs[3].kind, 1);
    // Category 21's parent is 20, so the sort dialog lists the children of 20 with kind 1 and
    // scope 1.
    EXPECT_EQ(dialogs[3].parentId, 20); // the siblings of 退换货: the sub-categories of 售后服务
    EXPECT_EQ(dialogs[3].scope, 1);
    EXPECT_EQ(dialogs[4].text, u"退换货");
    EXPECT_FALSE(dialogs[4].hasChildren);
    EXPECT_EQ(dialogs[5].text, u"Ctrl_65"); // the stored value, which the dialog parses back
    // Move and copy start on the department the window shows.
    EXPECT_EQ(dialogs[1].shownDepartment, 9);
    EXPECT_EQ(dialogs[2].shownDepartment, 9);
    Post(WM_SHOW_MOVEFAQ, 101);
    ASSERT_EQ(dialogs.size(), 7u);
    EXPECT_EQ(dialogs[6].message, static_cast<UINT>(WM_SHOW_MOVEFAQ));
    EXPECT_EQ(dialogs[6].shownDepartment, 9);

    // Without the right to edit public categories, rename, delete and move do not open.
    AllRights(false);
    Post(WM_SHOW_MODCATE, 21);
    Post(WM_SHOW_DELCATE, 21);
    Post(WM_SHOW_MOVECATE, 21);
    EXPECT_EQ(dialogs.size(), 7u);
}

} // namespace
