// The category editor against the stand-in: the parent list, the refusals that send nothing, the
// exact add and rename requests, save-and-new, and a refusal of the service.

#include "EditorTestSupport.h"

#include "editors/AddFaqCateWnd.h"
#include "foundation/WindowMessages.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/ComboUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/OptionUI.h"

#include <httplib.h>

namespace {

using namespace editortest;
using ::testing::ElementsAre;
using Fields = std::map<std::string, std::string>;

// Fixture for the category dialog: it opens one dialog at a time, keeps the window and its handle,
// and drives it through its named controls. The tests then check the requests recorded by
// Server(), the owner's messages and the local T_Cate_Info table.
class AddFaqCateWndTest : public EditorTest {
protected:
    // The owner is set before construction, so every dialog reports to the fixture's owner window.
    // The title follows addMode: the add title when true, the modify title otherwise.
    CAddFaqCateWnd* Open(AddFaqCateFields fields) {
        fields.owner = Owner();
        m_window = Make<CAddFaqCateWnd>(fields, fields.addMode ? u"新建分类" : u"修改分类");
        m_hwnd = m_window->GetHWND();
        return m_window;
    }
    CPaintManagerUI& Pm() { return m_window->GetPaintManager(); }
    // Every typed name goes into cate_edit. Click and Choose activate controls as a user would, so
    // the dialog's own handlers run.
    void Type(std::u16string_view name) { Pm().FindControl<CEditUI>(u"cate_edit")->SetText(name); }
    void Click(std::u16string_view name) { Pm().FindControl<CButtonUI>(name)->Activate(); }
    void Choose(std::u16string_view option) { Pm().FindControl<COptionUI>(option)->Activate(); }
    // Reads the parent combo's items in order, index 0 first, so the expected lists include the
    // empty first entry.
    std::vector<std::u16string> ComboTexts() {
        std::vector<std::u16string> texts;
        CComboUI* combo = m_window->GetParentCombo();
        for (int i = 0; i < combo->GetCount(); ++i) {
            texts.push_back(combo->GetListItem(i)->GetText());
        }
        return texts;
    }
    // Tests take back() as the newest add request and size() as the number sent so far.
    std::vector<Fields> Adds() const { return FieldsOf("/client/category/add"); }

    CAddFaqCateWnd* m_window = nullptr;
    // The handle is kept apart from the window object because Closed and DestroyWindow take the
    // handle.
    HWND m_hwnd = nullptr;
};

// Scope 2 lists an empty entry, then the parents. A 20-character name is shown whole with no
// tooltip; a 21-character one is cut and gets "...", with the full name as tooltip. The tag of
// each item carries the category id.
TEST_F(AddFaqCateWndTest, TheParentListShowsTwentyCharactersWholeAndCutsTwentyOne) {
    Open({.scope = 2});
    EXPECT_THAT(ComboTexts(), ElementsAre(u"", kName20, kName20 + u"...", u"售后"));
    CComboUI* combo = m_window->GetParentCombo();
    EXPECT_EQ(combo->GetListItem(1)->GetToolTip(), u"");
    EXPECT_EQ(combo->GetListItem(2)->GetToolTip(), kName21);
    EXPECT_EQ(combo->GetListItem(2)->GetTag(), 3u);
    // DT_NOPREFIX makes an '&' in a name draw as itself rather than as an accelerator mark.
    EXPECT_TRUE(combo->GetTextStyle() & DT_NOPREFIX);
}

// With scope 3 and group 7, the list holds only that department's top categories. Choosing
// pub_option rebuilds the list for the public scope.
TEST_F(AddFaqCateWndTest, TheGroupScopeOffersOnlyTheDialogsOwnDepartment) {
    Open({.scope = 3, .groupId = 7});
    EXPECT_THAT(ComboTexts(), ElementsAre(u"", u"一组"));
    Choose(u"pub_option");
    EXPECT_THAT(ComboTexts(), ElementsAre(u"", u"售前"));
}

// When the public right is off, the public choice is hidden and the dialog falls back to the
// private option, which ChosenScope reports as 2.
TEST_F(AddFaqCateWndTest, WithoutThePublicRightTheDialogStartsPrivate) {
    GlobalData::GetInstance().canEditPublic = false;
    Open({.scope = 1});
    EXPECT_FALSE(Pm().FindControl<COptionUI>(u"pub_option")->IsVisible());
    EXPECT_TRUE(Pm().FindControl<COptionUI>(u"pri_option")->IsSelected());
    EXPECT_EQ(m_window->ChosenScope(), 2);
}

// Cases: sub-category chosen with no parent picked; a name of spaces only; an existing name padded
// with spaces, so the check runs on the trimmed name; and a department name already taken in group
// 7.
TEST_F(AddFaqCateWndTest, RefusedInputSendsNothingAndSaysWhy) {
    struct Case {
        int scope;
        int groupId;
        bool sub;
        std::u16string name;
        std::u16string box;
    };
    const Case cases[] = {
        {2, 0, true, u"新分类", u"请选择上级分类"},
        {2, 0, false, u"   ", u"请输入分类名"},
        {2, 0, false, u" 售后 ", u"该分类名已存在，请重新输入"},
        {3, 7, false, u"一组", u"该分类名已存在，请重新输入"},
    };
    for (const Case& c : cases) {
        // The expected box text names the failing case in the output.
        SCOPED_TRACE(Utf16ToUtf8(c.box));
        Open({.scope = c.scope, .groupId = c.groupId});
        if (c.sub) {
            Choose(u"sub_cate_option");
        }
        Type(c.name);
        // Counting before the click lets the assertion demand exactly one new box rather than some
        // total.
        const size_t boxes = BoxTexts().size();
        Click(u"save_cate_btn");
        // Pumping lets any work posted by the click run before the checks.
        Ui().PumpUntilIdle();
        ASSERT_EQ(BoxTexts().size(), boxes + 1);
        EXPECT_EQ(BoxTexts().back(), c.box);
        EXPECT_FALSE(Closed(m_hwnd));
        // v_layout enabled means the refusal did not leave the dialog in its busy state.
        EXPECT_TRUE(Pm().FindControl(u"v_layout")->IsEnabled());
        // Each case destroys its dialog before the next opens, so Pm() and m_hwnd refer to the new
        // one.
        DestroyWindow(m_hwnd);
    }
    // Checked once after all cases: no refusal may have sent an add.
    EXPECT_TRUE(Server().Requests("/client/category/add").empty());
}

// Each accepted add sends exactly the shown fields, with the name trimmed. parentId is the opened
// one only when a sub-category is chosen. ownerId is sent only for the department scope. "A&B"
// goes out unchanged.
TEST_F(AddFaqCateWndTest, AnAddSendsTheTrimmedNameAndTellsTheOwner) {
    struct Case {
        AddFaqCateFields opened;
        bool sub;
        std::u16string typed;
        Fields sent;
    };
    const Case cases[] = {
        {{.scope = 2}, false, u"  新分类  ", {{"type", "2"}, {"parentId", "0"}, {"getFlag", "1"}, {"name", "新分类"}}},
        {{.scope = 2, .parentId = 4},
         true,
         u"换货",
         {{"type", "2"}, {"parentId", "4"}, {"getFlag", "1"}, {"name", "换货"}}},
        // A top-level name is taken only within the same department: 二组 belongs to department 8.
        {{.scope = 3, .groupId = 7},
         false,
         u"二组",
         {{"type", "3"}, {"parentId", "0"}, {"ownerId", "7"}, {"getFlag", "1"}, {"name", "二组"}}},
        {{.scope = 2}, false, u"A&B", {{"type", "2"}, {"parentId", "0"}, {"getFlag", "1"}, {"name", "A&B"}}},
    };
    // Requests and owner messages accumulate across cases, so the expected counts grow by one each
    // round.
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.typed));
        Open(c.opened);
        if (c.sub) {
            Choose(u"sub_cate_option");
        }
        Type(c.typed);
        Click(u"save_cate_btn");
        // Read straight after the click, while the request is still pending, so the caption is the
        // busy one.
        EXPECT_EQ(Pm().FindControl<CButtonUI>(u"save_cate_btn")->GetText(), u"提交中");
        // The dialog closes itself only after the service accepts the add.
        ASSERT_TRUE(RunUntil([&] { return Closed(m_hwnd); }));
        ASSERT_EQ(Adds().size(), ++sent);
        EXPECT_EQ(Adds().back(), c.sent);
        EXPECT_EQ(OwnerGot().Of(WM_ADDCATE_OK).size(), sent);
    }
    // No success case may raise a message box.
    EXPECT_TRUE(BoxTexts().empty());
    // The new sub-category is written to the local table under parent 4 exactly once.
    EXPECT_EQ(Count("T_Cate_Info WHERE Name = '换货' AND ParentId = 4"), 1);
}

// Save-and-new keeps the dialog open. Each round empties the name box and appends the new category
// as the last parent, so it can be chosen at once.
TEST_F(AddFaqCateWndTest, SaveAndNewThreeTimesSendsThreeRequestsAndOffersEachNewParent) {
    Open({.scope = 2});
    for (const char16_t* name : {u"甲", u"乙", u"丙"}) {
        Type(name);
        Click(u"save_cate_btn_new");
        // v_layout turning enabled again marks the end of each round's request.
        ASSERT_TRUE(RunUntil([&] { return Pm().FindControl(u"v_layout")->IsEnabled(); }));
        EXPECT_EQ(Pm().FindControl<CEditUI>(u"cate_edit")->GetText(), u"");
        EXPECT_EQ(ComboTexts().back(), name);
    }
    EXPECT_FALSE(Closed(m_hwnd));
    std::vector<std::string> names;
    for (const Fields& fields : Adds()) {
        names.push_back(fields.at("name"));
    }
    EXPECT_THAT(names, ElementsAre("甲", "乙", "丙"));
    EXPECT_EQ(OwnerGot().Of(WM_ADDCATE_OK).size(), 3u);
    // The new categories are parents at once: the id of the row is the service's.
    const std::string id = View().One("SELECT Id FROM T_Cate_Info WHERE Name = '丙'");
    // The last combo item's tag must equal the Id the local table holds for 丙, the id that came
    // back from the service.
    EXPECT_EQ(std::to_string(m_window->GetParentCombo()->GetListItem(ComboTexts().size() - 1)->GetTag()), id);
}

// The edit mode hides the category row and the save-and-new button. Saving the name it opened with
// just closes. A real rename sends one update with categoryId and a parentId of 0 for a top
// category, then posts WM_MODCATE_OK and rewrites the local row.
TEST_F(AddFaqCateWndTest, ARenameSendsTheCategoryAndAnUnchangedNameClosesWithoutARequest) {
    Open({.addMode = false, .categoryId = 5, .nameAtOpen = u"退货", .scope = 2, .parentId = 4});
    EXPECT_FALSE(Pm().FindControl(u"category_layout")->IsVisible());
    EXPECT_FALSE(Pm().FindControl(u"save_cate_btn_new")->IsVisible());
    Click(u"save_cate_btn");
    Ui().PumpUntilIdle();
    EXPECT_TRUE(Closed(m_hwnd));
    EXPECT_TRUE(Server().Requests("/client/category/update").empty());
    EXPECT_TRUE(OwnerGot().All().empty());

    // A category the service holds (the stand-in's 我的话术).
    Open({.addMode = false, .categoryId = 10, .nameAtOpen = u"我的话术", .scope = 2});
    Type(u"退换货");
    Click(u"save_cate_btn");
    ASSERT_TRUE(RunUntil([&] { return Closed(m_hwnd); }));
    ASSERT_EQ(FieldsOf("/client/category/update").size(), 1u);
    EXPECT_EQ(FieldsOf("/client/category/update")[0],
              (Fields{{"type", "2"}, {"parentId", "0"}, {"categoryId", "10"}, {"getFlag", "1"}, {"name", "退换货"}}));
    EXPECT_EQ(OwnerGot().Of(WM_MODCATE_OK).size(), 1u);
    EXPECT_EQ(View().One("SELECT Name FROM T_Cate_Info WHERE Id = 10"), "退换货");
}

// The interceptor answers only the add path, with code 0 and a message. Every other path returns
// false and is left alone.
TEST_F(AddFaqCateWndTest, ARefusalOfTheServiceIsShownAndTheDialogStaysAsItWas) {
    Server().SetInterceptor([](const standin::RecordedRequest& request, httplib::Response& response) {
        if (request.path == "/client/category/add") {
            response.set_content(R"({"code":0,"message":"分类数量已达上限"})", "application/json");
            return true;
        }
        return false;
    });
    Open({.scope = 2});
    Type(u"新分类");
    Click(u"save_cate_btn");
    // The service's message reaches the user inside a box, possibly with more text around it,
    // hence the substring check.
    ASSERT_TRUE(RunUntil([&] { return !BoxTexts().empty(); }));
    EXPECT_THAT(Utf16ToUtf8(BoxTexts().back()), ::testing::HasSubstr("分类数量已达上限"));
    EXPECT_FALSE(Closed(m_hwnd));
    // After the refusal the button caption, the enabled layout and the typed name are as before
    // the click, so the user can retry.
    EXPECT_EQ(Pm().FindControl<CButtonUI>(u"save_cate_btn")->GetText(), u"保存");
    EXPECT_TRUE(Pm().FindControl(u"v_layout")->IsEnabled());
    EXPECT_EQ(Pm().FindControl<CEditUI>(u"cate_edit")->GetText(), u"新分类");
    EXPECT_TRUE(OwnerGot().All().empty());
}

// Without the private edit right, a scope-2 save stops at one permission box and sends nothing.
TEST_F(AddFaqCateWndTest, WithoutTheEditRightNothingIsSent) {
    GlobalData::GetInstance().canEditPrivate = false;
    Open({.scope = 2});
    Type(u"新分类");
    Click(u"save_cate_btn");
    Ui().PumpUntilIdle();
    EXPECT_THAT(BoxTexts(), ElementsAre(u"您没有编辑知识库的权限"));
    EXPECT_TRUE(Server().Requests("/client/category/add").empty());
}

} // namespace
