// The reply lists at work: reordering by drag and drop with the order request and its result, moves
// across categories, the keys, and the ways a reply goes into the chat app.

#include "KbTestSupport.h"
#include "foundation/FileUtils.h"
#include "foundation/ModelRecords.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/TileLayoutUI.h"
#include "platform/win/VirtualKeys.h"
#include "service/AiChatClient.h"
#include "service/TaskReplies.h"

#include <gmock/gmock.h>

#include <atomic>

namespace {

using kbtest::KbWindowTest;
using kbtest::Setting;
using ::testing::ElementsAre;

// Adds helpers that read a category's stored reply order and rows of the current list.
class ListsTest : public KbWindowTest {
protected:
    // Reply ids of a category, in the order its Replies hold them; the category must exist,
    // because FindCategory's result is dereferenced.
    std::vector<int> OrderOf(int categoryId) {
        std::vector<std::pair<int, int>> orders;
        for (const auto& reply : GlobalData::GetInstance().faqConf.FindCategory(categoryId)->Replies) {
            orders.emplace_back(reply->ShowOrder, reply->Id);
        }
        std::vector<int> ids;
        for (const auto& [order, id] : orders) {
            ids.push_back(id);
        }
        return ids;
    }
    // The row at an index of the current list; the static_cast assumes every item there, category
    // rows included, is a CFaqListItemUI.
    CFaqListItemUI* Row(int index) { return static_cast<CFaqListItemUI*>(window->GetCurrentList()->GetItemAt(index)); }
    // Key down only, with lParam 0; Send settles afterwards.
    void Key(UINT vk) { Send(WM_KEYDOWN, vk, 0); }
};

TEST_F(ListsTest, DraggingARowReordersByTheRowsItPassesUpAndDownAlike) {
    Open(CFaqSortWnd::kModeDrillDown);
    CListUI* list = window->GetCurrentList();
    // The row height of 30 is the unit that the dy values below are measured in.
    ASSERT_EQ(Row(0)->GetHeight(), 30);
    struct Case {
        int row;
        int dy;
        std::vector<std::u16string> rows;
    };
    // The cases run in turn on the same list, each starting from the previous result. After 0 by
    // 35 the rows read 包邮吗, 发货时间, 有优惠吗, and 0 by 70 then carries 包邮吗 past two rows to the end.
    const std::vector<Case> cases = {
        {0, 20, {u"01. 发货时间", u"02. 包邮吗", u"03. 有优惠吗"}},  // not a drag: less than a line
        {0, 35, {u"01. 包邮吗", u"02. 发货时间", u"03. 有优惠吗"}},  // past one row
        {0, 70, {u"01. 发货时间", u"02. 有优惠吗", u"03. 包邮吗"}},  // over two rows
        {2, -35, {u"01. 发货时间", u"02. 包邮吗", u"03. 有优惠吗"}}, // back up by one
        {2, -200, {u"01. 有优惠吗", u"02. 发货时间", u"03. 包邮吗"}},
    };
    size_t requests = 0;
    for (const Case& c : cases) {
        Drag(Row(c.row), c.dy);
        EXPECT_EQ(Rows(list), c.rows) << c.row << " by " << c.dy;
        // A 20-pixel move is less than a line, so the rows stay and no order request is added.
        if (c.dy == 20) {
            EXPECT_EQ(tasks.size(), requests);
            continue;
        }
        ++requests;
        ASSERT_EQ(tasks.size(), requests);
        // Each order request has the same kind, goes to the sort endpoint and names this window
        // for its reply.
        EXPECT_EQ(tasks.back()->kind, 15);
        EXPECT_NE(tasks.back()->url.find("/client/answer/update/sort"), std::string::npos);
        EXPECT_EQ(tasks.back()->replyWindow, Hwnd());
    }
    // Task 1 comes from 0 by 70. The ids of 发货时间, 包邮吗 and 有优惠吗 are 101, 102 and 103, so the order
    // 发货时间, 有优惠吗, 包邮吗 is sent as 101,103,102.
    EXPECT_EQ(TaskFields(1).at("answerIds"), "101,103,102");
    EXPECT_EQ(TaskFields(1).at("type"), "1");
    EXPECT_EQ(TaskFields(1).count("ownerId"), 0u);
    // The dropped row is the selected one.
    EXPECT_EQ(list->GetCurSel(), 0);
}

TEST_F(ListsTest, AnOrderResultAppliesExactlyTheOrderSentForItsCategory) {
    Open(CFaqSortWnd::kModeDrillDown);
    Drag(Row(0), 70); // 售前咨询: 102, 103, 101
    ASSERT_EQ(tasks.size(), 1u);
    // Before the answer comes the agent moves on: another category, another drag.
    ClickTag(30);
    Find<COptionUI>(u"pri_faq_option")->Activate();
    Settle();
    Drag(Row(1), -35); // 我的常用: 402, 401
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(TaskFields(1).at("type"), "2");
    EXPECT_EQ(TaskFields(1).at("answerIds"), "402,401");

    // The first success result applies category 10's order only; category 40 keeps its stored
    // order until its own result comes.
    Post(WM_SORTFAQ, 1);
    EXPECT_THAT(OrderOf(10), ElementsAre(102, 103, 101));
    EXPECT_THAT(OrderOf(40), ElementsAre(401, 402)); // not yet answered
    auto& replies = GlobalData::GetInstance().faqConf.FindCategory(10)->Replies;
    EXPECT_EQ(replies.front()->Id, 102); // the cache's own order follows
    // The second success applies category 40's order and leaves nothing pending.
    Post(WM_SORTFAQ, 1);
    EXPECT_THAT(OrderOf(40), ElementsAre(402, 401));
    EXPECT_TRUE(window->PendingOrders().empty());
}

TEST_F(ListsTest, AFailedOrderShowsTheServicesMessageAndTheStoredOrderAgain) {
    Open(CFaqSortWnd::kModeDrillDown);
    Drag(Row(0), 35);
    EXPECT_THAT(Rows(window->GetCurrentList()), ElementsAre(u"01. 包邮吗", u"02. 发货时间", u"03. 有优惠吗"));
    // Set before the failure result, so the message box shows this text.
    taskMessage = u"排序太频繁";
    Post(WM_SORTFAQ, 0);
    const std::vector<MessageBoxRequest> boxes = ui.MessageBoxes().Requests();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"排序太频繁");
    EXPECT_EQ(boxes[0].caption, u"Verbika客服聊天助手");
    // After the failure the list shows the stored order again, which the drag never changed.
    EXPECT_THAT(Rows(window->GetCurrentList()), ElementsAre(u"01. 发货时间", u"02. 包邮吗", u"03. 有优惠吗"));
    EXPECT_THAT(OrderOf(10), ElementsAre(101, 102, 103));
}

TEST_F(ListsTest, TheGroupOrderNamesTheDepartmentOnlyForAnAgentWhoMayEditIt) {
    struct Case {
        const char* name;
        bool creator;
        std::vector<std::string> permissions;
        bool owner;
    };
    // Both cases expect ownerId; the agent without any right is checked after the loop.
    const std::vector<Case> cases = {
        {"creator", true, {}, true},
        {"edit:group of the department", false, {"edit:group"}, true},
    };
    for (const Case& c : cases) {
        GlobalData& data = GlobalData::GetInstance();
        data.loginUser.loginInfo.user.creator = c.creator;
        // Group 7 with the case's permissions and the FAQ department set to the same id, which is
        // where ownerId "7" comes from.
        data.loginUser.loginInfo.user.groups = {UserGroup{7, "客服一组", false, 0, c.permissions}};
        data.loginUser.faqGroup = DepartmentChoice{7, u"客服一组", 0};
        // Rebuilt each round because the previous round's drag may have changed the order. Reply
        // 502 is then added to category 50 and to replyMap, so the group list has a second row to
        // drag.
        kbtest::BuildSampleKnowledge(data.faqConf);
        data.faqConf.FindCategory(50)->Replies.push_back(std::make_unique<KnowledgeNode>(KnowledgeNode::kReply));
        KnowledgeNode& extra = *data.faqConf.FindCategory(50)->Replies.back();
        extra.Id = 502;
        extra.ParentId = 50;
        extra.Type = 3;
        extra.GroupId = 7;
        extra.Question = u"一组结束语";
        data.faqConf.replyMap[502] = &extra;
        // Only this round's request is counted.
        tasks.clear();
        Open(CFaqSortWnd::kModeDrillDown);
        Find<COptionUI>(u"grp_faq_option")->Activate();
        Settle();
        Drag(Row(1), -35);
        ASSERT_EQ(tasks.size(), 1u) << c.name;
        EXPECT_EQ(TaskFields(0).at("type"), "3");
        EXPECT_EQ(TaskFields(0).count("ownerId") == 1, c.owner) << c.name;
        if (c.owner) {
            EXPECT_EQ(TaskFields(0).at("ownerId"), "7");
        }
        // Destroyed so the next round's Open makes a new window; TearDown's IsWindow check skips a
        // window that is already gone.
        DestroyWindow(Hwnd());
        ui.PumpUntilIdle();
    }
    // Without the right the rows do not even drag.
    GlobalData& data = GlobalData::GetInstance();
    // No creator flag and no groups: the group list's rows cannot be dragged, so no request is
    // queued.
    data.loginUser.loginInfo.user.creator = false;
    data.loginUser.loginInfo.user.groups.clear();
    tasks.clear();
    Open(CFaqSortWnd::kModeDrillDown);
    Find<COptionUI>(u"grp_faq_option")->Activate();
    Settle();
    Drag(Row(1), -35);
    EXPECT_TRUE(tasks.empty());
}

TEST_F(ListsTest, DroppingOnAnotherCategorysRowMovesTheReplyThenSendsThatCategorysOrder) {
    // In top-level mode category rows head their replies, and the reply numbers run on across the
    // whole list.
    Open(CFaqSortWnd::kModeTopLevel);
    ClickTag(20);
    CListUI* list = window->GetCurrentList();
    ASSERT_THAT(Rows(list), ElementsAre(u"[售后服务（2）]", u"01. 售后电话", u"02. 保修政策", u"[退换货（2）]",
                                        u"03. 怎么退货", u"04. 换货流程", u"[退款（1）]", u"05. 退款多久到账"));
    // Onto its own category's row: nothing moves.
    Drag(Row(2), -65);
    EXPECT_THAT(Rows(list), ElementsAre(u"[售后服务（2）]", u"01. 售后电话", u"02. 保修政策", u"[退换货（2）]",
                                        u"03. 怎么退货", u"04. 换货流程", u"[退款（1）]", u"05. 退款多久到账"));
    EXPECT_TRUE(tasks.empty());

    Drag(Row(1), 170); // onto 退款's row: to the end of its block
    EXPECT_THAT(Rows(list), ElementsAre(u"[售后服务（2）]", u"01. 保修政策", u"[退换货（2）]", u"02. 怎么退货",
                                        u"03. 换货流程", u"[退款（1）]", u"04. 退款多久到账", u"05. 售后电话"));
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0]->kind, 23);
    EXPECT_NE(tasks[0]->url.find("/client/answer/move"), std::string::npos);
    // Reply 201 (售后电话) goes to category 22 (退款), and the request carries only these three fields.
    EXPECT_EQ(TaskFields(0),
              (std::map<std::string, std::string>{{"answerId", "201"}, {"categoryId", "22"}, {"getFlag", "1"}}));

    // The move is stored: the target's order as the drop left it follows.
    Post(WM_MOVEFAQ_OK);
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[1]->kind, 15);
    // Category 22's order as the drop left it: its own 221 first, then 201 at the end.
    EXPECT_EQ(TaskFields(1).at("answerIds"), "221,201");

    // Within a category the order goes at once.
    Drag(Row(3), 35);
    ASSERT_EQ(tasks.size(), 3u);
    EXPECT_EQ(TaskFields(2).at("answerIds"), "212,211");
}

// A category of hundreds of replies: only the rows in view make their controls; a row brought into
// view by the keys shows its reply's texts, and the order a drag sends names every reply.
TEST_F(ListsTest, ALongCategoryBuildsTheRowsInViewAndItsOrderNamesEveryReply) {
    std::vector<cachetest::ReplyRow> more;
    std::vector<std::string> order = {"211", "212"};
    // 600 more replies in category 21, ids 5000 to 5599, each with a two-line answer; order lists
    // every id of category 21 in the order a drag should send.
    for (int i = 0; i < 600; ++i) {
        const std::string id = std::to_string(5000 + i);
        more.push_back({5000 + i, 21, u"问题" + AsciiToUtf16(id), u"第一行\n答案" + AsciiToUtf16(id)});
        order.push_back(id);
    }
    GlobalData::GetInstance().faqConf.Clear();
    kbtest::BuildSampleKnowledge(GlobalData::GetInstance().faqConf, false, more);
    Open(CFaqSortWnd::kModeTopLevel);
    ClickTag(20);
    CListUI* list = window->GetCurrentList();
    // [售后服务（2）] 201 202 [退换货（602）] 211 212 5000 ... 5599 [退款（1）] 221
    ASSERT_EQ(list->GetCount(), 608);
    EXPECT_TRUE(Row(1)->HasControls());
    EXPECT_FALSE(Row(300)->HasControls());
    EXPECT_FALSE(Row(607)->HasControls());

    // Asked for, a control of a row never in view is there with the row's texts.
    EXPECT_EQ(Row(300)->GetPositionLabel()->GetText(), u"299. ");
    EXPECT_EQ(Row(300)->GetAnswerLabel()->GetText(), u"第一行 答案5294");
    EXPECT_EQ(Row(300)->GetQuestionLabel()->GetToolTip(), u"问题5294\n\n第一行\n答案5294");

    // End selects the last row, 607, and brings it into view, which builds its controls; its
    // position is 608 rows minus 3 category rows = 605.
    Key(VK_END);
    ASSERT_EQ(list->GetCurSel(), 607);
    EXPECT_TRUE(Row(607)->HasControls());
    EXPECT_EQ(Row(607)->GetPositionLabel()->GetText(), u"605. ");
    EXPECT_EQ(Row(607)->GetAnswerLabel()->GetText(), u"退款 1-3 个工作日原路退回");
    EXPECT_EQ(Row(607)->GetAnswerLabel()->GetToolTip(), u"退款多久到账\n\n退款 1-3 个工作日原路退回");
    EXPECT_GT(Row(607)->GetPositionLabel()->GetFixedWidth(), 0);

    // The last reply of 退换货, in view at the bottom, goes up past one row.
    Drag(Row(605), -35);
    ASSERT_EQ(tasks.size(), 1u);
    // The expected order swaps its last two ids: 5598,5599 becomes 5599,5598.
    std::swap(order[order.size() - 1], order[order.size() - 2]);
    std::string ids;
    for (const std::string& id : order) {
        ids += (ids.empty() ? "" : ",") + id;
    }
    EXPECT_EQ(TaskFields(0).at("answerIds"), ids);
    // 5599 now sits one row higher, at row 604, with position 603.
    EXPECT_EQ(Row(604)->GetId(), 5599);
    EXPECT_EQ(Row(604)->GetPositionText(), u"603. ");
}

TEST_F(ListsTest, AFailedMoveShowsItsErrorAndTheStoredPlaces) {
    Open(CFaqSortWnd::kModeTopLevel);
    ClickTag(20);
    // The same drop as in the move test, 售后电话 onto 退款's row; the failure result then restores the
    // stored places.
    Drag(Row(1), 170);
    Post(WM_MOVEFAQ_NG);
    const std::vector<MessageBoxRequest> boxes = ui.MessageBoxes().Requests();
    ASSERT_EQ(boxes.size(), 1u);
    // rfind with start 0 checks that the text begins with the message, since more text may follow
    // it.
    EXPECT_EQ(boxes[0].text.rfind(u"话术移动失败，请稍候再试", 0), 0u);
    EXPECT_THAT(Rows(window->GetCurrentList()),
                ElementsAre(u"[售后服务（2）]", u"01. 售后电话", u"02. 保修政策", u"[退换货（2）]", u"03. 怎么退货",
                            u"04. 换货流程", u"[退款（1）]", u"05. 退款多久到账"));
}

TEST_F(ListsTest, KeysWalkTheVisibleRowsFoldCategoriesAndChangeTheCategory) {
    Chat();
    Open(CFaqSortWnd::kModeTopLevel);
    ClickTag(20);
    CListUI* list = window->GetCurrentList();
    // The first Down lands on row 0, the first category row.
    Key(VK_DOWN);
    EXPECT_EQ(list->GetCurSel(), 0);
    Key(VK_RETURN); // a category row folds
    EXPECT_THAT(Rows(list), ElementsAre(u"[售后服务（2）]", u"-01. 售后电话", u"-02. 保修政策", u"[退换货（2）]",
                                        u"03. 怎么退货", u"04. 换货流程", u"[退款（1）]", u"05. 退款多久到账"));
    // From row 0, Down skips rows 1 and 2, which the fold hid, and stops on row 3.
    Key(VK_DOWN);
    EXPECT_EQ(list->GetCurSel(), 3);
    Key(VK_END);
    EXPECT_EQ(list->GetCurSel(), 7);
    Key(VK_HOME);
    EXPECT_EQ(list->GetCurSel(), 0);
    // Up at the top row stays on row 0.
    Key(VK_UP);
    EXPECT_EQ(list->GetCurSel(), 0);

    // Right moves to the next category tag, 30, selects its option and refills the same list.
    Key(VK_RIGHT);
    EXPECT_EQ(window->GetCurrentTagBar()->GetSelectedId(), 30);
    EXPECT_TRUE(window->GetCurrentTagBar()->FindTag(30)->option->IsSelected());
    EXPECT_THAT(Rows(list), ElementsAre(u"01. 查物流"));
    Key(VK_RIGHT); // never onto the add tag
    EXPECT_EQ(window->GetCurrentTagBar()->GetSelectedId(), 30);
    Key(VK_LEFT);
    EXPECT_EQ(window->GetCurrentTagBar()->GetSelectedId(), 20);
    // A chat window was ready, yet none of these keys sent anything, not even Return on a category
    // row.
    EXPECT_TRUE(ChatSaw().empty());
}

TEST_F(ListsTest, EnterPutsTheSelectedReplyInNotTheOneLastRightClicked) {
    Chat();
    Open(CFaqSortWnd::kModeTopLevel);
    CListUI* list = window->GetCurrentList();
    Post(WM_FAQ_MENU, 103, 0); // right-clicked (its row selected again), menu dismissed
    EXPECT_EQ(window->GetMenuReplyId(), 103);
    EXPECT_EQ(list->GetCurSel(), 2);
    // Up from row 2 selects row 1, reply 102, moving away from the menu's reply 103.
    Key(VK_UP);
    EXPECT_EQ(list->GetCurSel(), 1);
    Key(VK_RETURN);
    EXPECT_EQ(window->GetReplyToSend(), 102);
    // Into the input box only: no Enter follows the paste.
    EXPECT_THAT(ChatSaw(), ElementsAre("paste 全场满 99 元包邮"));

    // A menu's own "输入话术" still uses its reply.
    ui.Menus().Choose(TREE_ITEM_ENTER_TO_EDIT);
    desktop->ClearEvents();
    Post(WM_FAQ_MENU, 103, 0);
    EXPECT_THAT(ChatSaw(), ElementsAre("paste 关注店铺领 5 元券"));
}

TEST_F(ListsTest, TheHotkeySendWaitsForTheModifiersToBeReleased) {
    Chat();
    Open(CFaqSortWnd::kModeTopLevel);
    Setting().senddirecthotkey = true;
    struct Case {
        const char* name;
        int ctrlHeldFor; // key-state questions answered "down"
        uint64_t waited;
    };
    // Each case reports Ctrl down for the first ctrlHeldFor questions; waited is the sleep
    // measured on the test clock. Three looks give 300, and holding on stops at 500.
    const std::vector<Case> cases = {{"released at once", 0, 0}, {"after three looks", 3, 300}, {"held on", 99, 500}};
    for (const Case& c : cases) {
        auto asked = std::make_shared<std::atomic<int>>(0);
        // Only Ctrl is ever reported held; the shared counter counts the questions asked during
        // the send.
        ui.System().keyState = [asked, held = c.ctrlHeldFor](unsigned vk) -> std::optional<bool> {
            if (vk == VK_CONTROL) {
                return (*asked)++ < held;
            }
            return false;
        };
        desktop->ClearEvents();
        const uint64_t slept = ui.Clock().SleptMs();
        Post(WM_SEND_FAQ_HOTKEY, 101);
        // Cleared after the post, so later checks get the default key state.
        ui.System().keyState = nullptr;
        // Even when the wait ends at 500 ms with Ctrl still held, the reply is pasted and Enter
        // follows.
        EXPECT_EQ(ui.Clock().SleptMs() - slept, c.waited) << c.name;
        EXPECT_THAT(ChatSaw(), ElementsAre("paste 亲，付款后 48 小时内发货", "enter")) << c.name;
    }
    // A reply that is gone is reported, not sent.
    Post(WM_SEND_FAQ_HOTKEY, 999);
    const std::vector<MessageBoxRequest> boxes = ui.MessageBoxes().Requests();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"话术不存在 或 已删除");
}

// The hotkey's key may still be down as its send types; a send by double-click leaves a key of that
// code alone (the agent typing).
TEST_F(ListsTest, TheHotkeySendAloneWaitsForTheHotkeysKey) {
    Chat();
    Open(CFaqSortWnd::kModeTopLevel);
    Setting().senddirecthotkey = true;
    Setting().senddirect = true;
    // Counts the log lines that mention waiting for the hotkey's key.
    const auto keyWaits = [&] {
        const std::string log = Log();
        size_t count = 0;
        for (size_t at = log.find("and the hotkey's key"); at != std::string::npos;
             at = log.find("and the hotkey's key", at + 1)) {
            ++count;
        }
        return count;
    };
    // Held for the hotkey send: the reply is sent and exactly one such wait is logged.
    desktop->SetHotkeyKeyHeld(true, 3);
    Post(WM_SEND_FAQ_HOTKEY, 101);
    EXPECT_THAT(ChatSaw(), ElementsAre("paste 亲，付款后 48 小时内发货", "enter"));
    EXPECT_EQ(keyWaits(), 1u);

    // Held again with no second argument; the double-click send logs no further wait and still
    // sends.
    desktop->SetHotkeyKeyHeld(true);
    desktop->ClearEvents();
    Post(WM_FAQ_DOUBLE_CLICK, 101);
    EXPECT_THAT(ChatSaw(), ElementsAre("paste 亲，付款后 48 小时内发货", "enter"));
    EXPECT_EQ(keyWaits(), 1u);
    desktop->SetHotkeyKeyHeld(false);
}

TEST_F(ListsTest, ADoubleClickOrTheSendButtonSendsTheRowsReply) {
    Chat();
    Setting().senddirect = false;
    Setting().senddirecticon = true;
    Open(CFaqSortWnd::kModeTopLevel);
    CFaqListItemUI* row = Row(2);
    // Press, release, double-click and release on the answer label; senddirect is off, so the
    // double-click pastes without Enter.
    Mouse(WM_LBUTTONDOWN, Center(row->GetAnswerLabel()), MK_LBUTTON);
    Mouse(WM_LBUTTONUP, Center(row->GetAnswerLabel()));
    Mouse(WM_LBUTTONDBLCLK, Center(row->GetAnswerLabel()), MK_LBUTTON);
    Mouse(WM_LBUTTONUP, Center(row->GetAnswerLabel()));
    Settle();
    EXPECT_THAT(ChatSaw(), ElementsAre("paste 关注店铺领 5 元券"));

    // The clicked row alone keeps its send button, which sends as the setting says.
    EXPECT_TRUE(row->GetSendButton()->IsOwnVisible());
    EXPECT_FALSE(Row(0)->GetSendButton()->IsOwnVisible());
    desktop->ClearEvents();
    // The button's send ends with Enter, unlike the double-click, and reply 103 is then remembered
    // for category 10.
    row->GetSendButton()->Activate();
    Settle();
    EXPECT_THAT(ChatSaw(), ElementsAre("paste 关注店铺领 5 元券", "enter"));
    EXPECT_EQ(window->GetRememberedReply(10), 103);
}

TEST_F(ListsTest, AnImageClickOpensThePreviewUnlessADoubleClickFollows) {
    Open(CFaqSortWnd::kModeTopLevel);
    ui.System().SetDoubleClickTime(400);
    // Two image paths with lParam 1; the preview later opens at index 1, so lParam carries the
    // clicked image's index.
    PostMessage(Hwnd(), WM_FAQ_IMAGE_CLICK, 0, 1,
                MakeMessageData(std::vector<std::u16string>{u"/img/a.png", u"/img/b.png"}));
    Settle();
    // With a 400 ms double-click time, no preview is open at 449 ms; it opens one millisecond
    // later.
    ui.AdvanceBy(449);
    EXPECT_TRUE(dialogs.empty());
    ui.AdvanceBy(1);
    Settle();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].message, static_cast<UINT>(WM_SHOW_VIEW_IMAGE));
    EXPECT_THAT(dialogs[0].images, ElementsAre(u"/img/a.png", u"/img/b.png"));
    EXPECT_EQ(dialogs[0].index, 1);
    EXPECT_EQ(dialogs[0].caption, u"查看图片");

    PostMessage(Hwnd(), WM_FAQ_IMAGE_CLICK, 0, 0, MakeMessageData(std::vector<std::u16string>{u"/img/c.png"}));
    Settle();
    ui.AdvanceBy(200);
    // lParam -1 is the second click; coming 200 ms after the first, it cancels the pending
    // preview, so nothing opens even 2 s later.
    Post(WM_FAQ_IMAGE_CLICK, 0, -1); // the second click of a double click
    ui.AdvanceBy(2000);
    Settle();
    EXPECT_EQ(dialogs.size(), 1u);
}

TEST_F(ListsTest, TopAndBottomMoveTheSelectedReplyWithinItsCategory) {
    Open(CFaqSortWnd::kModeTopLevel);
    ClickTag(20);
    CListUI* list = window->GetCurrentList();
    // Row 4 is 怎么退货 (211), first reply of 退换货.
    window->SelectRow(list, 4); // 怎么退货
    // Bottom moves it only past 換货流程 within its own category and sends 212,211; Top then puts it
    // back and sends 211,212.
    Post(WM_FAQ_COMMAND, TREE_ITEM_FAQ_BOTTOM);
    EXPECT_THAT(Rows(list), ElementsAre(u"[售后服务（2）]", u"01. 售后电话", u"02. 保修政策", u"[退换货（2）]",
                                        u"03. 换货流程", u"04. 怎么退货", u"[退款（1）]", u"05. 退款多久到账"));
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(TaskFields(0).at("answerIds"), "212,211");
    Post(WM_FAQ_COMMAND, TREE_ITEM_FAQ_TOP);
    EXPECT_THAT(Rows(list), ElementsAre(u"[售后服务（2）]", u"01. 售后电话", u"02. 保修政策", u"[退换货（2）]",
                                        u"03. 怎么退货", u"04. 换货流程", u"[退款（1）]", u"05. 退款多久到账"));
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(TaskFields(1).at("answerIds"), "211,212");
}

} // namespace

namespace {

TEST_F(ListsTest, ARefusedCategoryOrderShowsTheServicesMessageOrTheOperationError) {
    Open(CFaqSortWnd::kModeDrillDown);
    // The first refusal shows taskMessage; once it is cleared, the second shows a fixed error text
    // with more after it.
    taskMessage = u"排序太频繁";
    Post(WM_SORTCATE_NG);
    taskMessage.clear();
    Post(WM_SORTCATE_NG);
    const std::vector<MessageBoxRequest> boxes = ui.MessageBoxes().Requests();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, u"排序太频繁");
    EXPECT_EQ(boxes[0].caption, u"Verbika客服聊天助手");
    EXPECT_THAT(Utf16ToUtf8(boxes[1].text), ::testing::StartsWith("分类排序失败，请稍候再试"));
}

} // namespace

namespace {

TEST_F(ListsTest, AListAndATagBarShowTheirScrollBarOnlyWhileThePointerIsOverThem) {
    Open(CFaqSortWnd::kModeDrillDown);
    CListUI* list = window->GetCurrentList();
    ASSERT_TRUE(list && list->GetVerticalScrollBar());
    const RECT rc = list->GetPos();
    struct Case {
        POINT point;
        bool shown;
    };
    // Points around the list's rectangle: inside, 40 px right of it, 5 px below it, and 2 px right
    // of its edge, on the bar's strip.
    const std::vector<Case> cases = {
        {{rc.left + 5, rc.top + 5}, true},
        {{rc.right + 40, rc.top + 5}, false},  // beside the list, past its bar's strip
        {{rc.left + 5, rc.bottom + 5}, false}, // below it
        {{rc.right + 2, rc.top + 5}, true},    // on the bar's strip
    };
    for (const Case& c : cases) {
        // Each hover arrives as a message with the point attached and is pumped before the bar is
        // checked.
        PostMessage(window->GetHWND(), WM_FAQ_HOVER, 101, 0, MakeMessageData(c.point));
        ui.PumpUntilIdle();
        EXPECT_EQ(list->GetVerticalScrollBar()->IsOwnVisible(), c.shown) << c.point.x << "," << c.point.y;
    }

    // A tag bar hears of the pointer itself.
    CTagUIContainer* bar = window->GetCurrentTagBar();
    ASSERT_TRUE(bar && bar->GetVerticalScrollBar());
    const RECT tags = bar->GetPos();
    // The tag bar is told through real mouse moves: shown over the bar, hidden once the pointer
    // moves down into the list.
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(tags.left + 3, tags.top + 3));
    EXPECT_TRUE(bar->GetVerticalScrollBar()->IsOwnVisible());
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(rc.left + 5, rc.bottom - 5));
    EXPECT_FALSE(bar->GetVerticalScrollBar()->IsOwnVisible());
}

// The window with a data folder of its own, where reply 102's picture has its thumbnail.
class ListsEverywhereTest : public ListsTest {
protected:
    void SetUp() override {
        ListsTest::SetUp();
        // A second temporary folder becomes the data home through the environment, set after the
        // base SetUp.
        std::string pattern = (std::filesystem::temp_directory_path() / "parlavox-lists-XXXXXX").string();
        m_home = ::mkdtemp(pattern.data());
        ::setenv("PARLAVOX_HOME", m_home.c_str(), 1);
        GlobalData& data = GlobalData::GetInstance();
        // systemConf is reset once the home is set, the thumbnail for a.png is written where
        // GetLocalThumbnailPath says, and reply 102 is given that image.
        data.systemConf = SystemConf();
        const std::filesystem::path thumbnail = ToFsPath(GetLocalThumbnailPath(u"a.png"));
        std::filesystem::create_directories(thumbnail.parent_path());
        std::ofstream(thumbnail, std::ios::binary) << "picture";
        data.faqConf.FindFaq(102)->Image = u"a.png";
        AiChatClient::GetInstance().ResetForTest();
    }
    void TearDown() override {
        // Base teardown runs first, while the home variable still names the folder that is removed
        // last.
        ListsTest::TearDown();
        AiChatClient::GetInstance().ResetForTest();
        ::unsetenv("PARLAVOX_HOME");
        GlobalData::GetInstance().systemConf = SystemConf();
        std::filesystem::remove_all(m_home);
    }
    // Sets the edit's text, sends the text-changed notice, then advances the clock 500 ms and
    // settles, so the search has run before the checks.
    void TypeInto(std::u16string_view edit, std::u16string_view text) {
        Find<CEditUI>(edit)->SetText(text);
        PM().SendNotify(Find(edit), DUI_MSGTYPE_TEXTCHANGED);
        Settle();
        ui.AdvanceBy(500);
        Settle();
    }
    void ShowOption(std::u16string_view option) {
        Find<COptionUI>(option)->Activate();
        Settle();
    }

private:
    std::filesystem::path m_home;
};

TEST_F(ListsEverywhereTest, AHotkeyChangeAndThePictureOptionReachEveryListShowingTheReply) {
    Setting().showfaqimage = true;
    Open(CFaqSortWnd::kModeTopLevel);
    ShowOption(u"search_faq_option");
    TypeInto(u"search_edit", u"包邮");
    // Reply 102 gets a send count, so after the change message it appears in the most-used list.
    FaqSender::GetInstance().RecentUse().sendCounts = {{102, 5}};
    Post(WM_TOPUSED_CHANGED);
    ShowOption(u"side_search_option");
    TypeInto(u"search_category_edit", u"售前");
    ShowOption(u"side_ai_option");
    Find<CEditUI>(u"search_ai_edit")->SetText(u"包邮吗");
    PM().SendNotify(Find(u"search_ai_search_btn"), DUI_MSGTYPE_CLICK);
    Settle();
    auto chosen = std::make_unique<AiSearchReply>();
    chosen->kind = 93;
    chosen->code = 1;
    chosen->ids = {102};
    // The AI result names 102 and carries the window's current serial.
    PostMessage(Hwnd(), WM_AI_SEARCH_RESULT, 1, window->GetAiSerial(), std::move(chosen));
    Settle();

    // The reply's row in each list that shows it.
    const std::vector<std::pair<std::string, std::u16string>> lists = {{"replies", u"pub_faq_list"},
                                                                       {"keyword search", u"search_list"},
                                                                       {"most used", u"last_click_answer_list"},
                                                                       {"category search", u"search_category_list"},
                                                                       {"AI search", u"search_ai_list"}};
    std::vector<CFaqListItemUI*> rows;
    for (const auto& [name, list] : lists) {
        CFaqListItemUI* row = RowOf(Find<CListUI>(list), 102);
        ASSERT_NE(row, nullptr) << name;
        EXPECT_TRUE(row->GetTileLayout()->IsOwnVisible()) << name;
        rows.push_back(row);
    }

    // Hotkey Ctrl_49 for reply 102; after one change message the row in each list shows it as
    // Ctrl+1.
    HotkeyManager::GetInstance().LoadReplyHotkeys({ReplyHotkeyEntry{1, 102, u"Ctrl_49"}});
    Post(WM_FAQ_HOTKEY_CHANGED, 102);
    Setting().showfaqimage = false;
    // With pictures off, each row's tile layout is hidden and its height shrinks to the header's.
    Post(WM_FAQ_IMAGE_OPTION, 0);
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(lists[i].first);
        EXPECT_EQ(rows[i]->GetHotkeyLabel()->GetText(), u"Ctrl+1");
        EXPECT_TRUE(rows[i]->GetHotkeyLabel()->IsOwnVisible());
        EXPECT_FALSE(rows[i]->GetTileLayout()->IsOwnVisible());
        EXPECT_EQ(rows[i]->GetFixedHeight(), rows[i]->GetHeaderHeight());
    }
    // With hotkeys cleared and pictures back on, the label is hidden and the tiles are shown again
    // in every list.
    HotkeyManager::GetInstance().ResetForTest();
    Post(WM_FAQ_HOTKEY_CHANGED, 102);
    Setting().showfaqimage = true;
    Post(WM_FAQ_IMAGE_OPTION, 1);
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(lists[i].first);
        EXPECT_FALSE(rows[i]->GetHotkeyLabel()->IsOwnVisible());
        EXPECT_TRUE(rows[i]->GetTileLayout()->IsOwnVisible());
    }
}

} // namespace
