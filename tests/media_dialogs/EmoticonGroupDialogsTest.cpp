// The emoticon group editor and the emoticon target dialog: which scopes the agent's rights offer,
// the name rules, the requests they queue and what the knowledge-base window hears of a result.

#include "data/EmoticonConf.h"
#include "foundation/GlobalData.h"
#include "foundation/SkinArchive.h"
#include "foundation/TextUtils.h"
#include "foundation/WindowMessages.h"
#include "media/dialogs/AddEmoticonGroupWnd.h"
#include "media/dialogs/SelectEmoticonGroupWnd.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/ComboUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/WindowImplBase.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/MessageData.h"
#include "platform/win/testing/UiTestHarness.h"
#include "service/HttpTask.h"
#include "service/TaskReplies.h"

#include <gtest/gtest.h>

namespace {

using Fields = std::map<std::string, std::string>;

// SetRights maps pub, pri and grp onto the public, private and department edit flags. Each id in
// editDepartments becomes one of the agent's departments with edit:group.
struct Rights {
    bool pub = true;
    bool pri = true;
    bool grp = true;
    // Departments with "edit:group"; 30 is always a department of the agent without it.
    std::vector<int> editDepartments{10, 20};
};

// One fixture serves both dialogs. SetUp loads the skin archive, logs an agent in with every right
// and fills the emoticon cache with groups of three scopes. TearDown destroys any open window,
// empties all four group lists and clears the login, so each test starts from nothing.
class EmoticonGroupDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(OpenSkinArchive(u"" PARLAVOX_SKIN_ARCHIVE));
        GlobalData& data = GlobalData::GetInstance();
        data.loggedIn = true;
        SetRights({});
        // The target dialog's department combo starts on this department, 20.
        data.loginUser.emoticonGroup.id = 20;
        // This id is sent as userId in group-move requests.
        data.loginUser.loginInfo.user.id = "u-7";
        // Public 1 "问候" and 2 (a child of 1); private 11 "常用" and 12 "客气"; department 21
        // "问候" of department 10, 22 "售后" and 23 "问候" of department 20.
        AddGroup(1, 1, u"问候", 0, 0);
        AddGroup(2, 1, u"子分类", 1, 0);
        AddGroup(11, 2, u"常用", 0, 0);
        AddGroup(12, 2, u"客气", 0, 0);
        AddGroup(21, 3, u"问候", 0, 10);
        AddGroup(22, 3, u"售后", 0, 20);
        AddGroup(23, 3, u"问候", 0, 20);
    }
    void TearDown() override {
        if (IsWindow(m_hwnd)) {
            DestroyWindow(m_hwnd);
        }
        m_ui.PumpUntilIdle();
        GlobalData& data = GlobalData::GetInstance();
        EmoticonConf& conf = data.GetEmoticonConf();
        for (int type = 0; type <= 3; ++type) {
            // Type lists 0 to 3 are all cleared, so groups added by any test are dropped.
            conf.ClearGroups(*conf.ListOfType(type));
        }
        data.loggedIn = false;
        data.canEditPublic = data.canEditPrivate = data.canEditGroup = false;
        data.loginUser.loginInfo.user = {};
        data.loginUser.emoticonGroup = {};
        CPaintManagerUI::ClearResourceZip();
    }
    // GroupId is the owning department of a department group, and 0 for public and private groups.
    static void AddGroup(int id, int type, std::u16string name, int parent, int department) {
        auto group = std::make_unique<EmoticonGroup>();
        group->Id = id;
        group->Type = type;
        group->Name = std::move(name);
        group->ParentId = parent;
        group->GroupId = department;
        GlobalData::GetInstance().GetEmoticonConf().AddGroup(group);
    }
    static void SetRights(const Rights& rights) {
        GlobalData& data = GlobalData::GetInstance();
        data.canEditPublic = rights.pub;
        data.canEditPrivate = rights.pri;
        data.canEditGroup = rights.grp;
        LoginUser& user = data.loginUser.loginInfo.user;
        user.groups.clear();
        for (int id : rights.editDepartments) {
            user.groups.push_back({id, "部门" + std::to_string(id), false, 0, {"edit:group"}});
        }
        // Department 30 is added with view only, so every rights set includes a department the
        // agent belongs to but cannot edit.
        user.groups.push_back({30, "部门30", false, 0, {"view"}});
    }
    // The task sender only stores each HttpTask in m_tasks. Tests then read the requests and
    // answer by posting reply messages themselves. m_hwnd and m_pm always refer to the window
    // opened last.
    template <class Window, class WindowFields> Window* Open(const WindowFields& fields, std::u16string_view title) {
        auto* window = WindowImplBase::New<Window>(
            fields, [this](std::unique_ptr<HttpTask> task) { m_tasks.push_back(std::move(task)); });
        m_hwnd = window->Create(nullptr, title, UI_WNDSTYLE_DIALOG, 0);
        EXPECT_TRUE(m_hwnd);
        m_pm = &window->GetPaintManager();
        m_ui.PumpUntilIdle();
        return window;
    }
    bool Shown(std::u16string_view name) { return m_pm->FindControl(name)->IsVisible(); }
    bool Chosen(std::u16string_view name) { return m_pm->FindControl<COptionUI>(name)->IsSelected(); }
    // Activate runs the button's click the way a user would, and pumping lets posted messages and
    // message boxes happen before the next check.
    void Click(std::u16string_view name) {
        m_pm->FindControl<CButtonUI>(name)->Activate();
        m_ui.PumpUntilIdle();
    }
    static std::vector<std::u16string> Texts(const CComboUI* combo) {
        std::vector<std::u16string> texts;
        for (int i = 0; i < combo->GetCount(); ++i) {
            texts.push_back(combo->GetListItem(i)->GetText());
        }
        return texts;
    }
    // Posts a service answer carrying the given text, the way a task reply arrives, then pumps so
    // the dialog handles it.
    void Reply(UINT message, std::u16string text = {}) {
        auto reply = std::make_unique<TaskReply>();
        reply->message = std::move(text);
        PostMessage(m_hwnd, message, 0, 0, std::move(reply));
        m_ui.PumpUntilIdle();
    }

    UiTestHarness m_ui;
    RecordingWindow m_owner;
    std::vector<std::unique_ptr<HttpTask>> m_tasks;
    CPaintManagerUI* m_pm = nullptr;
    HWND m_hwnd = nullptr;
};

// --- group editor ---

TEST_F(EmoticonGroupDialogsTest, TheRightsDecideTheScopesOfANewGroup) {
    const struct {
        Rights rights;
        int scope;
        bool pubShown, grpShown;
        const char16_t* chosen;
    } cases[] = {
        {{}, 1, true, true, u"pubFaqOption"},
        {{}, 3, true, true, u"grpFaqOption"},
        {{false, true, false, {}}, 1, false, false, u"priFaqOption"},
        {{false, true, false, {}}, 3, false, false, u"priFaqOption"},
    };
    // Without the public and department rights, the dialog hides both of those options and falls
    // back to private, whatever scope was asked for.
    for (const auto& c : cases) {
        SetRights(c.rights);
        Open<CAddEmoticonGroupWnd>(AddEmoticonGroupFields{true, 0, u"", c.scope, 0, 20, nullptr}, u"新建分类");
        EXPECT_TRUE(Shown(u"category_layout"));
        EXPECT_EQ(Shown(u"pubFaqOption"), c.pubShown);
        EXPECT_EQ(Shown(u"grpFaqOption"), c.grpShown);
        EXPECT_TRUE(Chosen(c.chosen)) << Utf16ToUtf8(c.chosen);
        DestroyWindow(m_hwnd);
        m_ui.PumpUntilIdle();
    }
}

// Names are trimmed before they are compared. In department 20, " 问候 " matches group 23, while
// department 10 may reuse 售后 from department 20. A private name that exists only in other scopes
// is accepted. A rename that is unchanged after trimming sends nothing and closes the dialog.
TEST_F(EmoticonGroupDialogsTest, TheNameRulesDecideWhatIsSent) {
    const struct {
        const char* what;
        bool add;
        int scope;
        int department;
        std::u16string nameAtOpen;
        std::u16string typed;
        const char16_t* box; // null: no box
        bool sent;
    } cases[] = {
        {"blank name", true, 2, 0, u"", u"   ", u"请输入分类名", false},
        {"taken in the scope", true, 2, 0, u"", u"常用", u"该分类名已存在，请重新输入", false},
        {"taken in another scope only", true, 2, 0, u"", u"问候", nullptr, true},
        {"taken in the same department", true, 3, 20, u"", u"售后", u"该分类名已存在，请重新输入", false},
        {"taken in another department only", true, 3, 20, u"", u" 问候 ", u"该分类名已存在，请重新输入", false},
        {"another department's name", true, 3, 10, u"", u"售后", nullptr, true},
        {"rename unchanged but spaces", false, 2, 0, u"常用", u"  常用 ", nullptr, false},
        {"rename to a taken name", false, 2, 0, u"常用", u"客气", u"该分类名已存在，请重新输入", false},
    };
    for (const auto& c : cases) {
        m_tasks.clear();
        // Message-box requests pile up across the loop, so each case compares against the count
        // taken before it.
        const size_t boxes = m_ui.MessageBoxes().Requests().size();
        auto* window = Open<CAddEmoticonGroupWnd>(
            AddEmoticonGroupFields{c.add, c.add ? 0 : 11, c.nameAtOpen, c.scope, 0, c.department, nullptr},
            u"分类");
        m_pm->FindControl<CEditUI>(u"faqcateedit")->SetText(c.typed);
        window->Save();
        m_ui.PumpUntilIdle();
        EXPECT_EQ(m_tasks.size(), c.sent ? 1u : 0u) << c.what;
        if (c.box) {
            ASSERT_EQ(m_ui.MessageBoxes().Requests().size(), boxes + 1) << c.what;
            EXPECT_EQ(m_ui.MessageBoxes().Requests().back().text, c.box) << c.what;
        } else {
            EXPECT_EQ(m_ui.MessageBoxes().Requests().size(), boxes) << c.what;
        }
        // Only an unchanged rename closes by itself.
        EXPECT_EQ(IsWindow(m_hwnd), !(c.what == std::string("rename unchanged but spaces"))) << c.what;
        if (IsWindow(m_hwnd)) {
            DestroyWindow(m_hwnd);
        }
        m_ui.PumpUntilIdle();
    }
}

// ownerId is sent only for a department the agent can edit. Department 20 has edit:group and
// department 30 only view, so the request for 30 has no ownerId. A rename adds categoryId and uses
// kind 61 and the update URL instead of 60 and the add URL.
TEST_F(EmoticonGroupDialogsTest, TheRequestNamesTheDepartmentOnlyWithItsRight) {
    const struct {
        bool add;
        int department;
        Fields fields;
        int kind;
    } cases[] = {
        {true, 20, {{"type", "3"}, {"parentId", "0"}, {"getFlag", "1"}, {"name", "新组"}, {"ownerId", "20"}}, 60},
        {true, 30, {{"type", "3"}, {"parentId", "0"}, {"getFlag", "1"}, {"name", "新组"}}, 60},
        {false, 20,
         {{"type", "3"}, {"parentId", "0"}, {"getFlag", "1"}, {"name", "新组"}, {"ownerId", "20"}, {"categoryId", "22"}},
         61},
    };
    for (const auto& c : cases) {
        m_tasks.clear();
        auto* window = Open<CAddEmoticonGroupWnd>(
            AddEmoticonGroupFields{c.add, c.add ? 0 : 22, c.add ? u"" : u"售后", 3, 0, c.department, m_owner.Handle()},
            u"分类");
        m_pm->FindControl<CEditUI>(u"faqcateedit")->SetText(u"新组");
        window->Save();
        ASSERT_EQ(m_tasks.size(), 1u);
        EXPECT_EQ(m_tasks[0]->kind, c.kind);
        EXPECT_EQ(m_tasks[0]->fields, c.fields);
        EXPECT_NE(m_tasks[0]->url.find(c.add ? "/client/emoticon/group/add" : "/client/emoticon/group/update"),
                  std::string::npos);
        // The form stays disabled while a request is pending.
        EXPECT_FALSE(m_pm->FindControl(u"v_layout")->IsEnabled());
        DestroyWindow(m_hwnd);
        m_ui.PumpUntilIdle();
    }
}

// A refusal shows the service's text in a box, enables the form again and restores the save
// button's text. A second save with an OK reply then posts OK to the owner once and closes the
// dialog.
TEST_F(EmoticonGroupDialogsTest, AFailedSaveStaysOpenAndASavedOneTellsTheOwner) {
    auto* window =
        Open<CAddEmoticonGroupWnd>(AddEmoticonGroupFields{true, 0, u"", 2, 0, 0, m_owner.Handle()}, u"新建分类");
    m_pm->FindControl<CEditUI>(u"faqcateedit")->SetText(u"新组");
    window->Save();
    Reply(WM_ADD_EMOTICON_GROUP_NG, u"名称不合规");
    ASSERT_FALSE(m_ui.MessageBoxes().Requests().empty());
    EXPECT_NE(m_ui.MessageBoxes().Requests().back().text.find(u"名称不合规"), std::u16string::npos);
    EXPECT_TRUE(m_pm->FindControl(u"v_layout")->IsEnabled());
    EXPECT_EQ(m_pm->FindControl<CButtonUI>(u"saveFaqCatebtn")->GetText(), u"保存");
    window->Save();
    Reply(WM_ADD_EMOTICON_GROUP_OK);
    EXPECT_EQ(m_owner.Count(WM_ADD_EMOTICON_GROUP_OK), 1u);
    EXPECT_FALSE(IsWindow(m_hwnd));
}

// --- target group ---

TEST_F(EmoticonGroupDialogsTest, AnEmoticonsTargetListsLeaveOutItsOwnGroupAndSubGroups) {
    // Emoticon 5 of private group 11.
    auto* window = Open<CSelectEmoticonGroupWnd>(SelectEmoticonGroupFields{5, 5, 11, 0, 2, m_owner.Handle()},
                                                 u"复制表情");
    // The second field, 5, is the emoticon id that comes back in wParam, and 11 is its own private
    // group.
    EXPECT_TRUE(Shown(u"category_layout"));
    // The emoticon's own group 11 is left out, so only 12 follows the empty first item.
    EXPECT_EQ(Texts(window->GetCategoryCombo()), (std::vector<std::u16string>{u"", u"客气"}));
    Click(u"public_option");
    // Only group 1 is offered; its child 2 is not.
    EXPECT_EQ(Texts(window->GetCategoryCombo()), (std::vector<std::u16string>{u"", u"问候"}));
    Click(u"group_option");
    EXPECT_TRUE(Shown(u"group_layout"));
    // Departments with the edit right only, starting on the emoticon page's department.
    EXPECT_EQ(Texts(window->GetGroupCombo()), (std::vector<std::u16string>{u"部门10", u"部门20"}));
    // Index 1 is department 20, the emoticon page's department.
    EXPECT_EQ(window->GetGroupCombo()->GetCurSel(), 1);
    EXPECT_EQ(Texts(window->GetCategoryCombo()), (std::vector<std::u16string>{u"", u"售后", u"问候"}));
    window->OnOk();
    // OK on the empty first item only sets the status text; no request is queued.
    EXPECT_EQ(window->GetStatusText(), u"请选择分类");
    EXPECT_TRUE(m_tasks.empty());

    // Index 2 is group 23, which is sent as categoryId.
    window->GetCategoryCombo()->SelectItem(2, false, true);
    window->OnOk();
    ASSERT_EQ(m_tasks.size(), 1u);
    EXPECT_EQ(m_tasks[0]->kind, 70);
    EXPECT_EQ(m_tasks[0]->fields,
              (Fields{{"type", "2"}, {"emoticonId", "5"}, {"categoryId", "23"}, {"getFlag", "1"}}));
    Reply(WM_CLONE_EMOTICON_OK);
    const auto told = m_owner.Messages(WM_CLONE_EMOTICON_OK);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].wParam, 5u);
    EXPECT_EQ(told[0].lParam, 3); // the chosen scope
    EXPECT_FALSE(IsWindow(m_hwnd));
}

TEST_F(EmoticonGroupDialogsTest, AMovedEmoticonTellsTheOwnerWithoutAScopeAndAFailureStaysOpen) {
    // The first field differs from the copy case (6 instead of 5), and with it the kind of request
    // and reply messages.
    auto* window = Open<CSelectEmoticonGroupWnd>(SelectEmoticonGroupFields{6, 5, 11, 0, 2, m_owner.Handle()},
                                                 u"移动表情");
    window->GetCategoryCombo()->SelectItem(1, false, true);
    window->OnOk();
    ASSERT_EQ(m_tasks.size(), 1u);
    EXPECT_EQ(m_tasks[0]->kind, 71);
    // A refusal keeps the dialog open, puts the service text in the status line and leaves the
    // form enabled for another OK.
    Reply(WM_MOVE_EMOTICON_NG, u"分类不存在");
    EXPECT_NE(window->GetStatusText().find(u"分类不存在"), std::u16string::npos);
    EXPECT_TRUE(m_pm->FindControl(u"v_layout")->IsEnabled());
    window->OnOk();
    Reply(WM_MOVE_EMOTICON_OK);
    const auto told = m_owner.Messages(WM_MOVE_EMOTICON_OK);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].wParam, 5u);
    // A move reports lParam 0, where a copy reports the chosen scope.
    EXPECT_EQ(told[0].lParam, 0);
}

// Moving a whole group hides the category list and asks before sending. Kind 65 is sent only when
// the answer is yes and the target differs from the source scope and department.
TEST_F(EmoticonGroupDialogsTest, AGroupGoesElsewhereOnlyAfterTheQuestion) {
    const struct {
        const char* what;
        Rights rights;
        int sourceScope;
        int sourceDepartment;
        const char16_t* click; // null: stay on the option chosen at start
        int answer;
        const char16_t* startsOn;
        bool sent;
        Fields fields;
    } cases[] = {
        {"no private right starts on public", {true, false, true, {10, 20}}, 3, 20, nullptr, IDYES, u"public_option",
         true, {{"emoticonGroupId", "22"}, {"type", "1"}, {"groupId", "20"}, {"userId", "u-7"}}},
        {"only the department left", {false, false, true, {10, 20}}, 2, 0, nullptr, IDYES, u"group_option", true,
         {{"emoticonGroupId", "22"}, {"type", "3"}, {"groupId", "20"}, {"userId", "u-7"}}},
        {"own scope and department", {true, true, true, {10, 20}}, 3, 20, u"group_option", IDYES, u"private_option",
         false, {}},
        {"another department", {true, true, true, {10, 20}}, 3, 10, u"group_option", IDYES, u"private_option", true,
         {{"emoticonGroupId", "22"}, {"type", "3"}, {"groupId", "20"}, {"userId", "u-7"}}},
        {"answered no", {true, true, true, {10, 20}}, 1, 0, nullptr, IDNO, u"private_option", false, {}},
    };
    for (const auto& c : cases) {
        m_tasks.clear();
        SetRights(c.rights);
        // The starting option follows the rights: private when allowed, otherwise public,
        // otherwise department.
        auto* window = Open<CSelectEmoticonGroupWnd>(
            SelectEmoticonGroupFields{8, 22, 0, c.sourceDepartment, c.sourceScope, m_owner.Handle()}, u"移动表情分类");
        EXPECT_FALSE(Shown(u"category_layout")) << c.what;
        EXPECT_TRUE(Chosen(c.startsOn)) << c.what;
        if (c.click) {
            Click(c.click);
        }
        // The answer is queued before OnOk so the harness gives it to the question box.
        m_ui.MessageBoxes().Answer(c.answer);
        window->OnOk();
        m_ui.PumpUntilIdle();
        EXPECT_EQ(m_ui.MessageBoxes().Requests().back().text, u"确实要移动表情分类吗？") << c.what;
        ASSERT_EQ(m_tasks.size(), c.sent ? 1u : 0u) << c.what;
        if (c.sent) {
            EXPECT_EQ(m_tasks[0]->kind, 65);
            // groupId is 20 in every sent case, the combo's starting department, even when the
            // target is public.
            EXPECT_EQ(m_tasks[0]->fields, c.fields) << c.what;
        }
        if (IsWindow(m_hwnd)) {
            DestroyWindow(m_hwnd);
        }
        m_ui.PumpUntilIdle();
    }
}

} // namespace
