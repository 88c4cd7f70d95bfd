// The sort dialog against the stand-in: the rows of a level, drags measured in rows, finishing
// with and without a change, and a refused order reaching the knowledge-base window.

#include "EditorTestSupport.h"

#include "editors/CateListItemUI.h"
#include "editors/SortCateWnd.h"
#include "foundation/WindowMessages.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/ListUI.h"
#include "service/TaskReplies.h"

#include <httplib.h>

namespace {

using namespace editortest;
using ::testing::ElementsAre;
using Fields = std::map<std::string, std::string>;

// Each test opens the sort dialog on one level of categories or emoticon groups and works it with
// mouse messages sent straight to its window.
class SortCateWndTest : public EditorTest {
protected:
    CSortCateWnd* Open(SortCateFields fields) {
        fields.owner = Owner();
        // Open fixes the title and owner, then sizes the dialog to 340 by 460 so its rows have the
        // heights the drag cases count on.
        fields.title = u"分类排序";
        auto* window = WindowImplBase::New<CSortCateWnd>(fields);
        m_hwnd = window->Create(nullptr, fields.title, UI_WNDSTYLE_DIALOG, 0);
        EXPECT_TRUE(m_hwnd);
        m_windows.push_back(m_hwnd);
        ::SetWindowPos(m_hwnd, nullptr, 0, 0, 340, 460, SWP_NOZORDER | SWP_NOACTIVATE);
        Ui().PumpUntilIdle();
        // Laid out at once, so GetRow(...)->GetPos() gives real positions before the first drag.
        window->GetPaintManager().UpdateLayout();
        m_window = window;
        return window;
    }
    // The point is packed into lParam as a mouse message carries it, with the button state in
    // wParam.
    void Mouse(UINT message, POINT pt, WPARAM keys = 0) {
        ::SendMessage(m_hwnd, message, keys, MAKELPARAM(static_cast<unsigned>(pt.x), static_cast<unsigned>(pt.y)));
    }
    // A drag of a row by dy pixels, in steps as a hand moves a mouse.
    void Drag(int rowIndex, int dy) {
        // The drag starts at the row's middle, after a move without buttons, as a real pointer
        // arrives before it presses.
        const RECT& rc = m_window->GetRow(rowIndex)->GetPos();
        const POINT pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        Mouse(WM_MOUSEMOVE, pt);
        Mouse(WM_LBUTTONDOWN, pt, MK_LBUTTON);
        // Six moves cover dy in equal parts: for dy 60 they step through 10, 20 and so on up to 60
        // pixels.
        const int steps = 6;
        for (int i = 1; i <= steps; ++i) {
            Mouse(WM_MOUSEMOVE, POINT{pt.x, pt.y + dy * i / steps}, MK_LBUTTON);
        }
        // Released at the full offset; the layout is redone so RowIds and later drags see the new
        // order.
        Mouse(WM_LBUTTONUP, POINT{pt.x, pt.y + dy});
        Ui().PumpUntilIdle();
        m_window->GetPaintManager().UpdateLayout();
    }
    void Finish() { m_window->GetPaintManager().FindControl<CButtonUI>(u"closebtn")->Activate(); }

    CSortCateWnd* m_window = nullptr;
    HWND m_hwnd = nullptr;
};

TEST_F(SortCateWndTest, DragsMoveRowsByWholeRowHeights) {
    struct Case {
        int row;
        int dy;
        std::vector<int> ids;
    };
    // Rows 25 pixels high: 60 pixels are two places, 20 pixels start no drag at all.
    const Case cases[] = {
        {0, 60, {3, 4, 2}},
        {0, 20, {2, 3, 4}},
        {0, 400, {3, 4, 2}},
        {2, -30, {2, 4, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + " by " + std::to_string(c.dy));
        // Each case gets a fresh dialog, starting from the order 2, 3, 4 of the personal scope.
        Open({.scope = 2});
        ASSERT_THAT(m_window->RowIds(), ElementsAre(2, 3, 4));
        Drag(c.row, c.dy);
        EXPECT_EQ(m_window->RowIds(), c.ids);
        DestroyWindow(m_hwnd);
    }
}

TEST_F(SortCateWndTest, AnUnchangedOrderOrASingleRowClosesWithoutARequest) {
    // Stored orders equal to the ids make the shown order 2, 3, 4 the stored one, so finishing
    // changes nothing; the cache reload makes the dialog read it.
    View().Exec("UPDATE T_Cate_Info SET ShowOrder = Id WHERE Type = 2");
    GlobalData::GetInstance().ReloadFaqCache();
    Open({.scope = 2});
    Finish();
    Ui().PumpUntilIdle();
    EXPECT_TRUE(Closed(m_hwnd));

    Open({.scope = 2, .parentId = 4}); // 售后 has 退货 alone
    EXPECT_THAT(m_window->RowIds(), ElementsAre(5));
    Finish();
    Ui().PumpUntilIdle();
    EXPECT_TRUE(Closed(m_hwnd));
    // Neither case sent a sort request.
    EXPECT_TRUE(Server().Requests("/client/category/update/sort").empty());
}

TEST_F(SortCateWndTest, AChangedOrderIsSentAndTheDialogClosesAtOnce) {
    Open({.scope = 2});
    // The last row moved up two places gives 4, 2, 3, which is sent as categoryIds in that order.
    Drag(2, -60);
    EXPECT_THAT(m_window->RowIds(), ElementsAre(4, 2, 3));
    Finish();
    Ui().PumpUntilIdle();
    // The dialog has closed before the request goes out, so the request count is waited for
    // afterwards.
    EXPECT_TRUE(Closed(m_hwnd));
    ASSERT_TRUE(RunUntil([&] { return Server().CountRequests("/client/category/update/sort") == 1; }));
    EXPECT_THAT(FieldsOf("/client/category/update/sort"), ElementsAre(Fields{{"type", "2"}, {"categoryIds", "4,2,3"}}));

    // The department's level names the department.
    AddCategories({{8, "三组", 3, 0, 0, 7}});
    GlobalData::GetInstance().ReloadFaqCache();
    Open({.scope = 3, .groupId = 7});
    EXPECT_THAT(m_window->RowIds(), ElementsAre(8, 6)); // 二组 is department 8's
    Drag(0, 30);
    Finish();
    ASSERT_TRUE(RunUntil([&] { return Server().CountRequests("/client/category/update/sort") == 2; }));
    // A department's order carries its id as ownerId; the first request had none.
    EXPECT_EQ(FieldsOf("/client/category/update/sort")[1],
              (Fields{{"type", "3"}, {"categoryIds", "6,8"}, {"ownerId", "7"}}));
}

TEST_F(SortCateWndTest, AnOrderTheServiceRefusesReachesTheKnowledgeBaseWindowWithItsMessage) {
    // The test service answers the sort with code 0 and a message, which counts as a refusal.
    Server().SetInterceptor([](const standin::RecordedRequest& request, httplib::Response& response) {
        if (request.path == "/client/category/update/sort") {
            response.set_content(R"({"code":0,"message":"排序太频繁"})", "application/json");
            return true;
        }
        return false;
    });
    Open({.scope = 2});
    Drag(0, 30);
    Finish();
    // The refusal reaches the owner as WM_SORTCATE_NG carrying the TaskReply with the service's
    // message, and no WM_PERIOD_SYNC follows.
    ASSERT_TRUE(RunUntil([&] { return !OwnerGot().Of(WM_SORTCATE_NG).empty(); }));
    const auto got = OwnerGot().Of(WM_SORTCATE_NG);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_NE(got[0].As<TaskReply>(), nullptr);
    EXPECT_EQ(got[0].As<TaskReply>()->message, u"排序太频繁");
    EXPECT_TRUE(OwnerGot().Of(WM_PERIOD_SYNC).empty());
}

TEST_F(SortCateWndTest, EmoticonGroupsOfTheScopeAndDepartmentAreSortedAndARefusalIsReported) {
    EmoticonConf& conf = GlobalData::GetInstance().GetEmoticonConf();
    // Adds an emoticon group to the global conf with its id, scope type, stored order, name and
    // department.
    auto add = [&](int id, int type, int order, const char16_t* name, int department) {
        auto group = std::make_unique<EmoticonGroup>();
        group->Id = id;
        group->Type = type;
        group->ShowOrder = order;
        group->Name = name;
        group->GroupId = department;
        conf.AddGroup(group);
    };
    add(51, 3, 1, u"售后", 7);
    add(52, 3, 2, u"销售", 8);
    add(53, 3, 3, u"通用", 7);
    add(54, 1, 1, u"公共", 0);
    // Only sorts without ownerId, the public ones, are refused; the department sort goes through.
    Server().SetInterceptor([](const standin::RecordedRequest& request, httplib::Response& response) {
        const bool owner = std::any_of(request.fields.begin(), request.fields.end(),
                                       [](const auto& field) { return field.first == "ownerId"; });
        if (request.path == "/client/emoticon/group/sort" && !owner) {
            response.set_content(R"({"code":0,"message":"排序太频繁"})", "application/json");
            return true;
        }
        return false;
    });
    // Kind 3 sorts emoticon groups. Scope 3 of department 7 lists 51 and 53, leaving out
    // department 8's 52 and the public 54.
    Open({.kind = 3, .scope = 3, .groupId = 7});
    EXPECT_THAT(m_window->RowIds(), ElementsAre(51, 53));
    Drag(0, 30);
    Finish();
    ASSERT_TRUE(RunUntil([&] { return Server().CountRequests("/client/emoticon/group/sort") == 1; }));
    // Dragged down one row, the order 53, 51 is sent to the emoticon endpoint with ownerId 7.
    EXPECT_THAT(FieldsOf("/client/emoticon/group/sort"),
                ElementsAre(Fields{{"type", "3"}, {"categoryIds", "53,51"}, {"ownerId", "7"}}));

    // A public order names no department; its refusal reaches the window as a category order's does.
    Open({.kind = 3, .scope = 1});
    EXPECT_THAT(m_window->RowIds(), ElementsAre(54));
    Finish();
    EXPECT_EQ(Server().CountRequests("/client/emoticon/group/sort"), 1) << "one row: nothing to send";
    // A second public group, with the same stored order 1 as group 54.
    add(55, 1, 1, u"第二", 0);
    Open({.kind = 3, .scope = 1});
    Finish(); // equal orders count as a change
    ASSERT_TRUE(RunUntil([&] { return !OwnerGot().Of(WM_SORTCATE_NG).empty(); }));
    EXPECT_EQ(OwnerGot().Of(WM_SORTCATE_NG)[0].As<TaskReply>()->message, u"排序太频繁");
    // The conf is global, so every group added here is cleared for later tests.
    for (int type = 1; type <= 3; ++type) {
        conf.ClearGroups(*conf.ListOfType(type));
    }
}

} // namespace
