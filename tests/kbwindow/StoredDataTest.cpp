// The knowledge-base window over the account database: edit results reload the cache and rebuild
// the views, an order result is written to the database, and folds survive a reload.

#include "chatapp/HotkeyManager.h"
#include "data/SearchEngine.h"
#include "foundation/SkinArchive.h"
#include "kbwindow/EmoticonPanel.h"
#include "kbwindow/FaqListItemUI.h"
#include "kbwindow/FaqSortMessages.h"
#include "kbwindow/FaqSortWnd.h"
#include "kbwindow/TagUIContainer.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/HorizontalLayoutUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/TileLayoutUI.h"
#include "platform/dui/VerticalLayoutUI.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "platform/win/testing/UiTestHarness.h"
#include "service/HttpTask.h"
#include "tests/data/DatabaseTestSupport.h"

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;

// Each test builds a fresh database from the template and a window over it. GlobalData and the
// settings are singletons, so SetUp sets the fields these tests depend on and TearDown resets
// them.
class StoredDataTest : public dbtest::DatabaseTest {
protected:
    void SetUp() override {
        dbtest::DatabaseTest::SetUp();
        ASSERT_TRUE(OpenFromTemplate());
        ASSERT_TRUE(OpenSkinArchive(u"" PARLAVOX_SKIN_ARCHIVE));
        GlobalData& data = GlobalData::GetInstance();
        // The login user is a creator with all three edit rights set; TearDown clears these again.
        data.loginUser.loginInfo.user.creator = true;
        data.canEditPublic = data.canEditPrivate = data.canEditGroup = true;
        data.foldExceptions.clear();
        data.periodicSyncRunning = false;
        Setting().firstRunAtStart = false;
        // Top-level tag bars with fold mode on make categories open folded, which is why the first
        // rows listed in the first test carry the hidden mark.
        Setting().cateMode = CFaqSortWnd::kModeTopLevel;
        Setting().catefoldmode = true;
        // Category 1 is top-level (ParentId 0) and category 2 sits under it. Replies 10, 11 and 12
        // belong to category 1 in that ShowOrder, and reply 20 belongs to category 2.
        Exec("INSERT INTO T_Cate_Info (Id, Name, Type, ParentId, ShowOrder) VALUES (1, '售后', 1, 0, 1), "
             "(2, '退货', 1, 1, 1)");
        Exec("INSERT INTO T_Faq_Info (Id, Type, ParentId, Question, Answer, ShowOrder) VALUES "
             "(10, 1, 1, '电话', '400', 1), (11, 1, 1, '地址', '上海', 2), (12, 1, 1, '时间', '九点', 3), "
             "(20, 1, 2, '退货', '七天', 1)");
        // The cache is read before the window is made, so the window builds its lists from these
        // rows.
        data.ReloadFaqCache();
        FaqSortServices services;
        // Tasks are kept instead of sent, and dialog requests are recorded, so a test can inspect
        // what the window asked for.
        services.queueTask = [this](std::unique_ptr<HttpTask> task) { tasks.push_back(std::move(task)); };
        services.openDialog = [this](const FaqDialogRequest& request) { dialogs.push_back(request); };
        window = CreateFaqSortWnd(std::move(services));
        ASSERT_TRUE(window);
        SetWindowPos(window->GetHWND(), nullptr, 0, 0, 360, 640, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        Settle();
    }
    void TearDown() override {
        // The window is destroyed and its closing messages are pumped before the singletons it
        // reads are reset.
        DestroyWindow(window->GetHWND());
        ui.PumpUntilIdle();
        GlobalData& data = GlobalData::GetInstance();
        data.faqConf.Clear();
        data.foldExceptions.clear();
        data.loginUser.loginInfo.user = LoginUser{};
        data.canEditPublic = data.canEditPrivate = data.canEditGroup = false;
        HotkeyManager::GetInstance().ResetForTest();
        CPaintManagerUI::ClearResourceZip();
        dbtest::DatabaseTest::TearDown();
    }
    // The first pump delivers posted messages, the layout may post more, and the second pump
    // delivers those.
    void Settle() {
        ui.PumpUntilIdle();
        window->GetPaintManager().UpdateLayout();
        ui.PumpUntilIdle();
    }
    // Lists the current list as text. A hidden row gets a leading "-". A category row shows its
    // answer field in brackets, which holds the name with its count, and a reply row shows its
    // question. For example, folded reply 10 gives "-电话".
    std::vector<std::u16string> Rows() {
        std::vector<std::u16string> out;
        CListUI* list = window->GetCurrentList();
        for (int i = 0; i < list->GetCount(); ++i) {
            auto* row = static_cast<CFaqListItemUI*>(list->GetItemAt(i));
            out.push_back((row->IsVisible() ? u"" : u"-") +
                          (row->IsCategoryRow() ? u"[" + row->Data().answer + u"]" : row->Data().question));
        }
        return out;
    }

    UiTestHarness ui;
    CFaqSortWnd* window = nullptr;
    std::vector<std::unique_ptr<HttpTask>> tasks;
    std::vector<FaqDialogRequest> dialogs;
};

// The rows start folded because of the fold setting. ExpandAllCategories opens every category,
// then the arrow of row 0 folds 售后 again, so only the reply under 退货 is shown.
TEST_F(StoredDataTest, AnEditResultReloadsTheCacheAndKeepsTheViewAndItsFolds) {
    // Folded by the setting; the agent unfolds 退货.
    EXPECT_THAT(Rows(), ElementsAre(u"[售后（3）]", u"-电话", u"-地址", u"-时间", u"[退货（1）]", u"-退货"));
    window->ExpandAllCategories(window->GetCurrentList());
    auto* folder = static_cast<CFaqListItemUI*>(window->GetCurrentList()->GetItemAt(0));
    folder->GetArrowButton()->Activate();
    Settle();
    EXPECT_THAT(Rows(), ElementsAre(u"[售后（3）]", u"-电话", u"-地址", u"-时间", u"[退货（1）]", u"退货"));

    // The task thread stored an edited reply before it posted its result.
    Exec("UPDATE T_Faq_Info SET Question = '客服电话' WHERE Id = 10");
    // The wParam carries the reply id. The cache still holds the old question until the handler
    // rereads the database.
    PostMessage(window->GetHWND(), WM_MODFAQ_OK, 10, 0);
    Settle();
    EXPECT_EQ(GlobalData::GetInstance().faqConf.FindFaq(10)->Question, u"客服电话");
    // The renamed reply keeps its place, and both the fold of 售后 and the open 退货 survive the
    // reload.
    EXPECT_THAT(Rows(), ElementsAre(u"[售后（3）]", u"-客服电话", u"-地址", u"-时间", u"[退货（1）]", u"退货"));
}

// The cases run in order in one window, so the deleted case works on reply 11 after the edited
// case has already renamed it.
TEST_F(StoredDataTest, AnEditResultHandledWhileTheReplyMenuIsOpenLeavesTheMenuToTheReloadedCache) {
    // The menu's loop delivers what was posted meanwhile: here the result of an edit made in
    // another window, which reloads the cache and frees every reply the menu was opened with.
    struct Case {
        const char* name;
        std::string stored;
        UINT result;
        bool replyLeft;
    };
    const std::vector<Case> cases = {
        {"edited", "UPDATE T_Faq_Info SET Question = '门店地址' WHERE Id = 11", WM_MODFAQ_OK, true},
        {"deleted", "DELETE FROM T_Faq_Info WHERE Id = 11", WM_DELFAQ_OK, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CListUI* list = window->GetCurrentList();
        // Once expanded, rows 0 to 3 are 售后, 电话, 地址 and 时间, so row 2 is reply 11.
        window->ExpandAllCategories(list);
        Settle();
        ASSERT_EQ(static_cast<CFaqListItemUI*>(list->GetItemAt(2))->GetId(), 11);
        dialogs.clear();
        const size_t menus = ui.Menus().Tracked().size();
        // This runs when the menu is tracked. It stores the change, posts its result and runs a
        // nested loop, so the window handles the result while the menu is still open.
        ui.Menus().onTrack = [&](const TrackedMenu&) {
            Exec(c.stored);
            PostMessage(window->GetHWND(), c.result, 11, 0);
            ui.RunNestedLoop();
        };
        // The command that the tracked menu will return is set before the menu is opened by
        // WM_FAQ_MENU.
        ui.Menus().Choose(TREE_ITEM_FAQ_MODIFY);
        PostMessage(window->GetHWND(), WM_FAQ_MENU, 11, 0);
        Settle();
        // The hook is cleared so that later menus in this test do not run it.
        ui.Menus().onTrack = nullptr;

        ASSERT_EQ(ui.Menus().Tracked().size(), menus + 1);
        list = window->GetCurrentList();
        if (c.replyLeft) {
            // The reply's fresh row is selected again, and the command opens its editor.
            ASSERT_EQ(list->GetCurSel(), 2);
            EXPECT_EQ(static_cast<CFaqListItemUI*>(list->GetItemAt(2))->Data().question, u"门店地址");
            ASSERT_EQ(dialogs.size(), 1u);
            EXPECT_EQ(dialogs[0].message, static_cast<UINT>(WM_SHOW_MODFAQ));
            EXPECT_EQ(dialogs[0].id, 11);
        } else {
            // Gone: the command opens nothing.
            EXPECT_EQ(list->GetCurSel(), -1);
            // With reply 11 gone, the count of 售后 falls from 3 to 2, and every row is visible
            // because the list was expanded.
            EXPECT_THAT(Rows(), ElementsAre(u"[售后（2）]", u"电话", u"时间", u"[退货（1）]", u"退货"));
            EXPECT_TRUE(dialogs.empty());
        }
    }
}

TEST_F(StoredDataTest, AnOrderResultIsWrittenToTheDatabase) {
    window->ExpandAllCategories(window->GetCurrentList());
    Settle();
    window->SelectRow(window->GetCurrentList(), 3); // 时间
    // Moving reply 12 to the top only queues a task; the database is not yet changed.
    PostMessage(window->GetHWND(), WM_FAQ_COMMAND, TREE_ITEM_FAQ_TOP, 0);
    Settle();
    ASSERT_EQ(tasks.size(), 1u);
    // The new order of category 1 puts 12 first, followed by 10 and 11 in their old order.
    EXPECT_EQ(tasks[0]->fields.at("answerIds"), "12,10,11");
    // Posting the result with wParam 1 is what writes ShowOrder to the database.
    PostMessage(window->GetHWND(), WM_SORTFAQ, 1, 0);
    Settle();
    EXPECT_EQ(Column("SELECT Id FROM T_Faq_Info WHERE ParentId = 1 ORDER BY ShowOrder"),
              (std::vector<std::string>{"12", "10", "11"}));
    // And a reload keeps it.
    GlobalData::GetInstance().ReloadFaqCache();
    EXPECT_EQ(GlobalData::GetInstance().faqConf.FindCategory(1)->Replies.front()->Id, 12);
}

TEST_F(StoredDataTest, ASearchWhoseHitsAreSentIsRecordedOnceLowerCasedAndCanBeCleared) {
    // Both new questions in category 1 contain "WiFi", so a search for it hits exactly these two.
    Exec("INSERT INTO T_Faq_Info (Id, Type, ParentId, Question, Answer, ShowOrder) VALUES "
         "(30, 1, 1, 'WiFi密码', '前台有', 4), (31, 1, 1, 'WiFi名称', '店名', 5)");
    GlobalData& data = GlobalData::GetInstance();
    data.ReloadFaqCache();
    auto* edit = window->GetPaintManager().FindControl<CEditUI>(u"search_edit");
    // Sets the text and notifies, then advances the harness clock by 500 ms so the timed search
    // runs, and settles again for its results.
    auto search = [&](std::u16string_view text) {
        edit->SetText(text);
        window->GetPaintManager().SendNotify(edit, DUI_MSGTYPE_TEXTCHANGED);
        Settle();
        ui.AdvanceBy(500);
        Settle();
    };
    // Collects the history words row by row; each row is a horizontal layout of word controls.
    auto words = [&] {
        std::vector<std::u16string> out;
        auto* layout = window->GetPaintManager().FindControl<CVerticalLayoutUI>(u"search_history_word_layout");
        for (int r = 0; r < layout->GetCount(); ++r) {
            auto* row = static_cast<CHorizontalLayoutUI*>(layout->GetItemAt(r));
            for (int i = 0; i < row->GetCount(); ++i) {
                out.push_back(row->GetItemAt(i)->GetText());
            }
        }
        return out;
    };
    search(u"WiFi");
    ASSERT_EQ(window->GetSearchEngine().FaqHitCount(), 2u);
    // Both hits sent by double click from the results: one record.
    PostMessage(window->GetHWND(), WM_FAQ_DOUBLE_CLICK, 30, kFaqListKeywordSearch);
    PostMessage(window->GetHWND(), WM_FAQ_DOUBLE_CLICK, 31, kFaqListKeywordSearch);
    Settle();
    EXPECT_EQ(Column("SELECT Word || ':' || SendCount FROM T_Search_History"), (std::vector<std::string>{"wifi:1"}));
    EXPECT_THAT(words(), ElementsAre(u"wifi"));
    // A double click elsewhere than the results records nothing; the next search is recorded again.
    PostMessage(window->GetHWND(), WM_FAQ_DOUBLE_CLICK, 30, kFaqListCategory);
    Settle();
    // The trailing space and the lower case still yield the word "wifi", which the later count of
    // 2 in a single row confirms.
    search(u"wifi ");
    PostMessage(window->GetHWND(), WM_FAQ_COMMAND, TREE_ITEM_ENTER_TO_EDIT, 31);
    Settle();
    EXPECT_EQ(Column("SELECT Word || ':' || SendCount FROM T_Search_History"), (std::vector<std::string>{"wifi:1"}))
        << "the search page is not shown: the menu's input records nothing";
    // Shows the search page. With the page shown, the same command records the search and raises
    // the count from 1 to 2.
    window->GetPaintManager().FindControl<COptionUI>(u"search_faq_option")->Activate();
    Settle();
    PostMessage(window->GetHWND(), WM_FAQ_COMMAND, TREE_ITEM_ENTER_TO_EDIT, 31);
    Settle();
    EXPECT_EQ(Column("SELECT Word || ':' || SendCount FROM T_Search_History"), (std::vector<std::string>{"wifi:2"}));

    // The answers are queued in order: the first click is declined and the second is confirmed.
    ui.MessageBoxes().Answer(IDNO);
    ui.MessageBoxes().Answer(IDYES);
    CControlUI* clear = window->GetPaintManager().FindControl(u"search_history_clear_btn");
    window->GetPaintManager().SendNotify(clear, DUI_MSGTYPE_CLICK);
    Settle();
    EXPECT_THAT(words(), ElementsAre(u"wifi"));
    window->GetPaintManager().SendNotify(clear, DUI_MSGTYPE_CLICK);
    Settle();
    EXPECT_EQ(ui.MessageBoxes().Requests().back().text, u"确实要清空搜索历史吗？");
    EXPECT_TRUE(Column("SELECT Word FROM T_Search_History").empty());
    EXPECT_TRUE(words().empty());
}

TEST_F(StoredDataTest, InputAndSendOfTheSearchPagesReplyMenuBothRecordTheSearch) {
    struct Case {
        UINT command;
        std::u16string keyword;
        int replyId;
    };
    // "电话" hits only reply 10 and "地址" hits only reply 11, which the hit count checks before the
    // menu opens.
    const std::vector<Case> cases = {{TREE_ITEM_ENTER_TO_EDIT, u"电话", 10}, {TREE_ITEM_SEND, u"地址", 11}};
    window->GetPaintManager().FindControl<COptionUI>(u"search_faq_option")->Activate();
    Settle();
    auto* edit = window->GetPaintManager().FindControl<CEditUI>(u"search_edit");
    for (const Case& c : cases) {
        edit->SetText(c.keyword);
        window->GetPaintManager().SendNotify(edit, DUI_MSGTYPE_TEXTCHANGED);
        Settle();
        ui.AdvanceBy(500);
        Settle();
        ASSERT_EQ(window->GetSearchEngine().FaqHitCount(), 1u) << Utf16ToUtf8(c.keyword);
        ui.Menus().Choose(c.command);
        PostMessage(window->GetHWND(), WM_FAQ_MENU, c.replyId, 0);
        Settle();
    }
    // The query has no ORDER BY, so the order of its rows is not fixed.
    EXPECT_THAT(Column("SELECT Word || ':' || SendCount FROM T_Search_History"),
                ::testing::UnorderedElementsAre("电话:1", "地址:1"));
}

TEST_F(StoredDataTest, AnEmoticonEditResultShowsTheStoredTitleOnItsTile) {
    Exec("INSERT INTO T_Emoticon_Group (Id, Type, ParentId, ShowOrder, Name) VALUES (11, 1, 0, 1, '问候')");
    Exec("INSERT INTO T_Emoticon_Info (Id, Type, ParentId, ShowOrder, Title, Name, Path) VALUES "
         "(101, 1, 11, 1, '您好', 'a.png', 'emoticon/a.png')");
    GlobalData& data = GlobalData::GetInstance();
    data.ReloadEmoticonCache();
    window->GetPaintManager().FindControl<COptionUI>(u"side_image_option")->Activate();
    Settle();
    auto title = [&] {
        // Reads the second child of the first tile in TileList(1), or returns an empty string when
        // there is no tile.
        auto* tile = static_cast<CContainerUI*>(window->Emoticons()->TileList(1)->GetItemAt(0));
        return tile ? tile->GetItemAt(1)->GetText() : std::u16string();
    };
    EXPECT_EQ(title(), u"您好");

    // The task thread stored the changed emoticon before it posted its result.
    Exec("UPDATE T_Emoticon_Info SET Title = 'a||| |||c' WHERE Id = 101");
    // The result carries no id, so the page is redrawn from what the handler reloads.
    PostMessage(window->GetHWND(), WM_MOD_EMOTICON_OK, 0, 0);
    Settle();
    // The stored title is shown exactly as stored, separators included.
    EXPECT_EQ(title(), u"a||| |||c");
    // TearDown does not clear the emoticon cache, so the public groups loaded here are removed
    // before the next test.
    data.GetEmoticonConf().ClearGroups(data.GetEmoticonConf().publicGroups);
}

} // namespace
