// The quick-reply manager on the headless UI thread: the tree of the three scopes with every reply
// as a check box, the filter, what OK sends (nothing when unchanged, the ids in ascending order, the
// quick replies the tree does not show always with them), the failure line and the opener.

#include "foundation/GlobalData.h"
#include "foundation/SkinArchive.h"
#include "foundation/TextUtils.h"
#include "foundation/UiTexts.h"
#include "foundation/WindowMessages.h"
#include "kbwindow/ShortCutWnd.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/CheckBoxUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/TreeViewUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/Window.h"
#include "platform/win/testing/UiTestHarness.h"
#include "service/HttpTask.h"
#include "service/TaskReplies.h"
#include "tests/kbwindow/SampleKnowledge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;

class ShortCutWndTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skin archive's path comes from a build definition. The DPI scale is fixed at 100 so
        // pixel sizes such as the reply node height of 25 hold.
        ASSERT_TRUE(OpenSkinArchive(u"" PARLAVOX_SKIN_ARCHIVE));
        GlobalData& data = GlobalData::GetInstance();
        data.adaptDpi = true;
        data.dpiScale = 100;
        // Department 7 is the one of category 50, so 部门分类 holds 客服一组 only.
        data.loginUser.loginInfo.user.groupId = 7;
        kbtest::BuildSampleKnowledge(data.faqConf);
        // An empty category, and one whose replies are all in its sub-category.
        cachetest::FaqCacheBuilder add(data.faqConf, false);
        add.Category(70, 1, u"空分类");
        add.Category(80, 2, u"常用语");
        add.Category(81, 2, u"开场", 80);
        add.Reply({811, 81, u"开场白", u"欢迎光临"});
        // Replies 102 and 401 start as quick replies, so they are ticked in the tree.
        SetQuick({102, 401});
    }
    void TearDown() override {
        // A test may already have closed the dialog. Pumping afterwards lets the destruction
        // messages run before the shared cache and login user are reset for the next test.
        if (IsWindow(hwnd)) {
            DestroyWindow(hwnd);
        }
        ui.PumpUntilIdle();
        GlobalData& data = GlobalData::GetInstance();
        data.faqConf.Clear();
        data.loginUser.loginInfo.user = LoginUser{};
        CPaintManagerUI::ClearResourceZip();
    }

    // The quick replies as a sync leaves them: flags and the list.
    static void SetQuick(const std::vector<int>& ids) {
        CFaqConf& cache = GlobalData::GetInstance().faqConf;
        // Every reply's flag is cleared before the new ids are set, so quick replies from an
        // earlier case never linger. The list follows the order of ids.
        cache.quickReplies.clear();
        for (auto& [id, reply] : cache.replyMap) {
            reply->QuickAnswer = 0;
        }
        for (const int id : ids) {
            KnowledgeNode* reply = cache.FindFaq(id);
            // An ASSERT in a void helper only returns from the helper; the test itself goes on.
            ASSERT_NE(reply, nullptr) << id;
            reply->QuickAnswer = 1;
            cache.quickReplies.push_back(reply);
        }
    }
    CShortCutWnd* Open() {
        ManagerServices services;
        // Requests are collected instead of being sent, so tests can read their fields and answer
        // them by hand.
        services.queueTask = [this](std::unique_ptr<HttpTask> task) { tasks.push_back(std::move(task)); };
        window = WindowImplBase::New<CShortCutWnd>(std::move(services));
        hwnd = window->Create(nullptr, kTitleShortCut, UI_WNDSTYLE_DIALOG, 0);
        // A null return lets callers end the test with ASSERT_TRUE(Open()).
        if (!hwnd) {
            ADD_FAILURE() << "the dialog was not made";
            return nullptr;
        }
        Settle();
        return window;
    }
    void Settle() {
        ui.PumpUntilIdle();
        // A closed window has taken its object with it.
        if (IsWindow(hwnd)) {
            // After OK or a close the object is freed with its window, so layout is only updated
            // while the handle is alive. The second pump runs what the layout posted.
            window->GetPaintManager().UpdateLayout();
            ui.PumpUntilIdle();
        }
    }
    CTreeViewUI* Tree() { return window->GetTree(); }
    void ExpandAll() {
        // Expands every node, so the reply nodes become visible for Nodes and for clicks.
        Tree()->SetItemExpand(true);
        Settle();
    }
    // Every node: indent by level, "[x] " or "[ ] " in front of replies, "-" in front of a hidden one.
    std::vector<std::u16string> Nodes(bool withHidden = true) {
        std::vector<std::u16string> out;
        for (int i = 0; i < Tree()->GetNodeCount(); ++i) {
            CTreeNodeUI* node = Tree()->GetNodeAt(i);
            if (!withHidden && !node->IsVisible()) {
                continue;
            }
            std::u16string line(static_cast<size_t>(node->GetTreeLevel()) * 2, u' ');
            if (!node->IsVisible()) {
                line = u"-" + line;
            }
            // Reply nodes carry the user data "faq"; scope nodes carry "cate".
            if (node->GetUserData() == u"faq") {
                line += node->IsChecked() ? u"[x] " : u"[ ] ";
            }
            out.push_back(line + node->GetItemText());
        }
        return out;
    }
    void Check(int id, bool check) {
        CTreeNodeUI* node = window->FindReplyNode(id);
        ASSERT_NE(node, nullptr) << id;
        // Sets the box directly, with no click.
        node->SetCheck(check);
    }
    void ClickOk() {
        window->GetPaintManager().FindControl<CButtonUI>(u"okbtn")->Activate();
        Settle();
    }
    void Click(POINT pt) {
        const LPARAM at = MAKELPARAM(static_cast<unsigned>(pt.x), static_cast<unsigned>(pt.y));
        // Move, button down, then button up at one point, in the order a real click produces them.
        SendMessage(hwnd, WM_MOUSEMOVE, 0, at);
        SendMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessage(hwnd, WM_LBUTTONUP, 0, at);
        Settle();
    }
    static POINT Center(const CControlUI* control) {
        const RECT& rc = control->GetPos();
        return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    }
    std::string SentIds(size_t index = 0) const {
        return index < tasks.size() ? tasks[index]->fields.at("answerIds") : "<none>";
    }

    UiTestHarness ui;
    CShortCutWnd* window = nullptr;
    // Kept apart from the object, which the toolkit frees once the window is gone.
    HWND hwnd = nullptr;
    std::vector<std::unique_ptr<HttpTask>> tasks;
};

TEST_F(ShortCutWndTest, TheTreeHoldsTheScopesInTheirOrderWithEveryReplyAsACheckBox) {
    ASSERT_TRUE(Open());
    // Built collapsed: only the three scopes show.
    EXPECT_THAT(Nodes(false), ElementsAre(u"个人分类", u"公共分类", u"部门分类"));
    ExpandAll();
    // Replies are shown by their answer text, numbered within their category. 空分类 has no reply, so
    // it gets no node, while 常用语 stays because its sub-category holds one.
    EXPECT_THAT(Nodes(), ElementsAre(u"个人分类",                            //
                                     u"  我的常用",                          //
                                     u"    [x] 01.您好，很高兴为您服务",     //
                                     u"    [ ] 02.感谢您的光临",             //
                                     u"  常用语",                            // its replies are in its sub-category
                                     u"    开场",                            //
                                     u"      [ ] 01.欢迎光临",               //
                                     u"公共分类",                            //
                                     u"  售前咨询",                          //
                                     u"    [ ] 01.亲，付款后 48 小时内发货", //
                                     u"    [x] 02.全场满 99 元包邮",         //
                                     u"    [ ] 03.关注店铺领 5 元券",        //
                                     u"  售后服务",                          // own replies first
                                     u"    [ ] 01.售后电话 400-000-0000",    //
                                     u"    [ ] 02.整机保修一年",             //
                                     u"    退换货",                          //
                                     u"      [ ] 01.七天无理由退货，请在订单页申请", //
                                     u"      [ ] 02.请先申请换货，审核后寄回",       //
                                     u"    退款",                                    //
                                     u"      [ ] 01.退款 1-3 个工作日原路退回",      //
                                     u"  物流",                                      // no node for 空分类
                                     u"    [ ] 01.订单页可以查看物流信息",           //
                                     u"部门分类",                                    // only the agent's department
                                     u"  客服一组",                                  //
                                     u"    [ ] 01.一组为您服务"));
    CTreeNodeUI* reply = window->FindReplyNode(102);
    EXPECT_EQ(reply->GetToolTip(), u"全场满 99 元包邮");
    EXPECT_EQ(reply->GetHeight(), 25);
    EXPECT_FALSE(reply->GetVisibleFolderBtn());
    EXPECT_TRUE(reply->GetVisibleCheckBtn());
    // Scope nodes have no check box.
    const CTreeNodeUI* scope = Tree()->GetNodeAt(0);
    EXPECT_EQ(scope->GetUserData(), u"cate");
    EXPECT_FALSE(scope->GetVisibleCheckBtn());
    EXPECT_EQ(window->GetQuickIds(), (std::set<int32_t>{102, 401}));
    // Both quick replies appear in the tree, so none is kept aside as hidden.
    EXPECT_TRUE(window->GetHiddenQuickIds().empty());
}

TEST_F(ShortCutWndTest, AScopeWithoutRepliesKeepsItsNodeAndPlacesPastNineCountWithoutTheZero) {
    GlobalData& data = GlobalData::GetInstance();
    // No category belongs to department 9, yet 部门分类 stays as the last node, with no children.
    data.loginUser.loginInfo.user.groupId = 9; // a department without categories
    cachetest::FaqCacheBuilder add(data.faqConf, false);
    add.Category(90, 1, u"十二条");
    for (int i = 1; i <= 12; ++i) {
        add.Reply({900 + i, 90, u"问" + AsciiToUtf16(std::to_string(i)), u"回复" + AsciiToUtf16(std::to_string(i))});
    }
    ASSERT_TRUE(Open());
    ExpandAll();
    // Numbers are zero-padded to two digits: 5 gives "05." and 12 gives "12.".
    EXPECT_EQ(window->FindReplyNode(905)->GetItemText(), u"05.回复5");
    EXPECT_EQ(window->FindReplyNode(912)->GetItemText(), u"12.回复12");
    EXPECT_EQ(Nodes().back(), u"部门分类");
}

TEST_F(ShortCutWndTest, AClickOnTheTextOrOnTheBoxTurnsTheCheckOverOnce) {
    ASSERT_TRUE(Open());
    ExpandAll();
    CTreeNodeUI* node = window->FindReplyNode(103);
    ASSERT_FALSE(node->IsChecked());
    // A click on the text toggles the check once and a click on the box toggles it back, so
    // neither click is counted twice.
    Click(Center(node->GetItemButton()));
    EXPECT_TRUE(node->IsChecked());
    Click(Center(node->GetCheckBox()));
    EXPECT_FALSE(node->IsChecked());
}

TEST_F(ShortCutWndTest, TheFilterShowsOnlyCheckedRepliesAndLeavesAnUncheckedOneUntilItChangesAgain) {
    ASSERT_TRUE(Open());
    ExpandAll();
    auto* filter = window->GetPaintManager().FindControl<CCheckBoxUI>(u"showShortCut");
    filter->SetCheck(true);
    Settle();
    std::vector<std::u16string> replies;
    for (const std::u16string& line : Nodes(false)) {
        if (line.find(u"[") != std::u16string::npos) {
            replies.push_back(line);
        }
    }
    EXPECT_THAT(replies, ElementsAre(u"    [x] 01.您好，很高兴为您服务", u"    [x] 02.全场满 99 元包邮"));
    // The filter hides only replies; categories stay visible.
    EXPECT_TRUE(Tree()->GetNodeAt(1)->IsVisible()); // categories stay

    // A reply unchecked while the filter is on stays visible until the filter is applied again,
    // here by turning it off and back on.
    Check(102, false);
    Settle();
    EXPECT_TRUE(window->FindReplyNode(102)->IsVisible());
    filter->SetCheck(false);
    filter->SetCheck(true);
    Settle();
    EXPECT_FALSE(window->FindReplyNode(102)->IsVisible());
    filter->SetCheck(false);
    Settle();
    // With the filter off, unchecked replies such as 103 show again.
    EXPECT_TRUE(window->FindReplyNode(103)->IsVisible());
}

TEST_F(ShortCutWndTest, OkWithoutChangesClosesAndSendsNothing) {
    ASSERT_TRUE(Open());
    // Checking and then unchecking returns to the starting set, so OK closes the dialog and queues
    // nothing.
    Check(103, true);
    Check(103, false);
    ClickOk();
    EXPECT_TRUE(tasks.empty());
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(ShortCutWndTest, OkSendsTheCheckedIdsInAscendingOrder) {
    struct Case {
        std::vector<int> quick; // before the dialog opens
        std::vector<int> checked;
        std::vector<int> unchecked;
        std::string sent;
    };
    // Ids go out in ascending order, whatever their order in the tree. Unchecking every quick
    // reply sends an empty list. 601 belongs to department 8, which the tree does not show, yet it
    // is always sent along.
    const Case cases[] = {
        {{102, 401}, {}, {102, 401}, ""},       // every quick reply unchecked
        {{}, {811, 301}, {}, "301,811"},        // ascending, whatever the tree order
        {{102}, {401, 221}, {102}, "221,401"},  //
        {{601, 102}, {}, {102}, "601"},         // another department's stays
        {{601, 102}, {501}, {}, "102,501,601"}, //
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        SetQuick(c.quick);
        tasks.clear();
        ASSERT_TRUE(Open());
        for (const int id : c.checked) {
            Check(id, true);
        }
        for (const int id : c.unchecked) {
            Check(id, false);
        }
        ClickOk();
        ASSERT_EQ(tasks.size(), 1u);
        // The request's kind and extra values are pinned exactly as the dialog sets them.
        EXPECT_EQ(tasks[0]->kind, 9);
        EXPECT_EQ(tasks[0]->extra1, 1);
        EXPECT_EQ(tasks[0]->extra2, 0);
        EXPECT_THAT(tasks[0]->url, ::testing::EndsWith("/client/quickAnswer/update"));
        EXPECT_EQ(tasks[0]->fields, (std::map<std::string, std::string>{{"answerIds", c.sent}}));
        // The answer is addressed to the dialog, which stays open until it arrives, so each case
        // closes the dialog itself.
        EXPECT_EQ(tasks[0]->replyWindow, hwnd);
        // Open until the service answers.
        EXPECT_TRUE(IsWindow(hwnd));
        DestroyWindow(hwnd);
        ui.PumpUntilIdle();
    }
}

TEST_F(ShortCutWndTest, IdsTwelveAndFiveGoOutAsFiveThenTwelve) {
    GlobalData& data = GlobalData::GetInstance();
    cachetest::FaqCacheBuilder add(data.faqConf, false);
    add.Category(95, 1, u"排序");
    add.Reply({12, 95, u"十二", u"第十二"});
    add.Reply({5, 95, u"五", u"第五"});
    SetQuick({});
    ASSERT_TRUE(Open());
    Check(12, true);
    Check(5, true);
    ClickOk();
    // The ids are sorted as numbers, so 5 comes before 12 even though "12" would sort first as
    // text.
    EXPECT_EQ(SentIds(), "5,12");
}

TEST_F(ShortCutWndTest, ARefusedSaveShowsItsTextAndTheDialogStaysForAnotherTry) {
    ASSERT_TRUE(Open());
    Check(103, true);
    ClickOk();
    auto reply = std::make_unique<TaskReply>();
    reply->message = u"快捷回复数量超过限制";
    // A refusal carrying a message shows that text. The dialog stays open and the cache keeps 103
    // unchanged.
    PostMessage(hwnd, WM_QUICKANSWER_NG, 0, 0, std::move(reply));
    Settle();
    EXPECT_EQ(window->GetStatusText(), u"快捷回复数量超过限制");
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(GlobalData::GetInstance().faqConf.FindFaq(103)->QuickAnswer, 0);

    // A refusal with no message shows the standard failure text instead. OK can then queue a
    // second request.
    PostMessage(hwnd, WM_QUICKANSWER_NG, 0, 0, std::make_unique<TaskReply>());
    Settle();
    EXPECT_THAT(Utf16ToUtf8(window->GetStatusText()), ::testing::StartsWith("快捷回复更新失败，请稍候再试"));
    ClickOk();
    EXPECT_EQ(tasks.size(), 2u);
}

TEST_F(ShortCutWndTest, CancelAndTheCloseButtonCloseWithoutARequest) {
    for (const char16_t* button : {u"cancelbtn", u"closebtn"}) {
        ASSERT_TRUE(Open());
        Check(103, true);
        // Each of the two buttons closes the dialog without a request, even after a change.
        window->GetPaintManager().FindControl<CButtonUI>(button)->Activate();
        ui.PumpUntilIdle();
        EXPECT_FALSE(IsWindow(hwnd)) << Utf16ToUtf8(button);
    }
    EXPECT_TRUE(tasks.empty());
}

TEST_F(ShortCutWndTest, TheOpenerRunsOneDialogModallyAndBringsAnOpenOneToTheFront) {
    HWND seen = nullptr;
    std::u16string title;
    RecordingWindow closer{u"parlavox_TestCloser", u"",
                           [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
                               if (message == WM_USER + 1) {
                                   // Runs while the dialog's modal loop is going. A second open
                                   // returns -1 and only brings the open dialog to the front;
                                   // WM_CLOSE then ends the loop.
                                   seen = FindWindow(u"parlavox_ShortCutWnd");
                                   title = GetWindowText(seen);
                                   EXPECT_EQ(OpenShortCutWnd(nullptr), -1);
                                   EXPECT_EQ(GetActiveOwnWindow(), seen);
                                   PostMessage(seen, WM_CLOSE);
                                   return 0;
                               }
                               return std::nullopt;
                           }};
    // Posted before the call, so the modal loop is the one that delivers it, while the dialog is
    // up.
    PostMessage(closer.Handle(), WM_USER + 1);
    OpenShortCutWnd(nullptr);
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(title, u"快捷回复管理");
    // Once the modal call returns, no dialog window remains.
    EXPECT_FALSE(FindWindow(u"parlavox_ShortCutWnd"));
}

} // namespace
