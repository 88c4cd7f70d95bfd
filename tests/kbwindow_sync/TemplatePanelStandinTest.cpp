// The template panel of the knowledge-base window against the stand-in, through the task thread:
// the groups asked for each time the tab is shown, the templates of the chosen group with their
// numbering, a failed request that leaves the panel as it was, templates that arrive for a group
// the agent has left, and the view button that asks for the template window.

#include "SyncTestSupport.h"

#include "data/ConfigManager.h"
#include "foundation/GlobalData.h"
#include "foundation/SkinArchive.h"
#include "kbwindow/FaqSortMessages.h"
#include "kbwindow/FaqSortWnd.h"
#include "kbwindow/TemplateFileListItemUI.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/TreeViewUI.h"
#include "service/TaskManager.h"

namespace {

using namespace synctest;
using json = nlohmann::json;

// Path the groups request is sent to; tests read and count the requests recorded for it through
// FieldsOf and Server().CountRequests.
constexpr const char* kGroupsPath = "/client/template/sync/category";
// Path the templates request of a group goes to; each such request carries the group's id as an
// "id" field, "0" for the all-templates node.
constexpr const char* kFilesPath = "/client/template/sync";

// Builds the real window over seeded server data. HTTP tasks go to the task manager's thread, and
// dialog requests are only recorded in m_dialogs, so tests can check what would open without any
// dialog appearing.
class TemplatePanelStandinTest : public ServiceDbTest {
protected:
    // Order matters here. The base SetUp supplies m_home and the service data. The data is seeded
    // before the window exists, so its first requests already see it. The UI is pumped until idle
    // so each test starts from a shown, laid-out window.
    void SetUp() override {
        ServiceDbTest::SetUp();
        fs::create_directories(m_home / "logs");
        Logger::GetInstance().SetLogsFolder(m_home / "logs");
        // A failed assertion here ends SetUp with m_window still null, which TearDown checks
        // before destroying anything.
        ASSERT_TRUE(OpenSkinArchive(u"" PARLAVOX_SKIN_ARCHIVE));
        ConfigManager::GetInstance().GetSystemSetting().firstRunAtStart = false;
        // Two groups: 电商模板 with two templates, 教育模板 with one.
        Service().EditData([](json& data) {
            data["templateGroups"] = json::array({{{"id", 3}, {"name", "电商模板"}}, {{"id", 4}, {"name", "教育模板"}}});
            data["templateFiles"] =
                json::array({{{"templateFileId", 31}, {"templateGroupId", 3}, {"faqCount", 12},
                              {"templateFileName", "售后"}, {"remark", "退换货与发票"}},
                             {{"templateFileId", 32}, {"templateGroupId", 3}, {"faqCount", 5},
                              {"templateFileName", "售前"}, {"remark", ""}},
                             {{"templateFileId", 41}, {"templateGroupId", 4}, {"faqCount", 8},
                              {"templateFileName", "招生"}, {"remark", "报名答疑"}}});
        });
        // Started before the window is created so that any task the window queues has a thread to
        // run it; TearDown shuts it down again.
        TaskManager::GetInstance().StartHttpThread();
        FaqSortServices services;
        // Ownership of each task moves to the task manager.
        services.queueTask = [](std::unique_ptr<HttpTask> task) { TaskManager::GetInstance().AddTask(std::move(task)); };
        services.openDialog = [this](const FaqDialogRequest& request) { m_dialogs.push_back(request); };
        m_window = CreateFaqSortWnd(std::move(services));
        ASSERT_NE(m_window, nullptr);
        SetWindowPos(m_window->GetHWND(), nullptr, 0, 0, 360, 640, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        Ui().PumpUntilIdle();
    }

    void TearDown() override {
        // Held requests are released first so that no task is still waiting on the server when the
        // task thread is shut down below.
        Release();
        if (m_window && IsWindow(m_window->GetHWND())) {
            DestroyWindow(m_window->GetHWND());
        }
        Ui().PumpUntilIdle();
        TaskManager::GetInstance().Shutdown();
        // The template cache is global and outlives the window; clearing it keeps one test's
        // groups and templates out of the next.
        GlobalData::GetInstance().GetTemplateConf().Clear(false);
        Server().ClearFaults();
        ConfigManager::GetInstance().ResetForTest();
        CPaintManagerUI::ClearResourceZip();
        ServiceDbTest::TearDown();
    }

    CPaintManagerUI& PM() { return m_window->GetPaintManager(); }
    // Activates the named side-tab option and pumps messages, so its handlers have run and any
    // requests they queue are on their way.
    void ShowTab(const char16_t* name) {
        PM().FindControl<COptionUI>(name)->Activate();
        Ui().PumpUntilIdle();
    }
    // Node texts in tree order; index 0 is the all-templates node and the seeded groups follow it.
    std::vector<std::u16string> TreeTexts() {
        std::vector<std::u16string> texts;
        CTreeViewUI* tree = m_window->GetTemplateTree();
        for (int i = 0; i < tree->GetCount(); ++i) {
            texts.push_back(tree->GetNodeAt(i)->GetItemText());
        }
        return texts;
    }
    // Title text of each row with its numbering; every list item is taken to be a template row.
    std::vector<std::u16string> RowTitles() {
        std::vector<std::u16string> titles;
        CListUI* list = m_window->GetTemplateList();
        for (int i = 0; i < list->GetCount(); ++i) {
            titles.push_back(static_cast<CTemplateFileListItemUI*>(list->GetItemAt(i))->GetTitleLabel()->GetText());
        }
        return titles;
    }
    // Selects the node and sends the same item-click notification a real click produces. It does
    // not pump, so callers wait with RunUntil for the request and its reply.
    void ClickGroup(int index) {
        CTreeViewUI* tree = m_window->GetTemplateTree();
        tree->SelectItem(index, false, false);
        PM().SendNotify(tree->GetNodeAt(index), DUI_MSGTYPE_ITEMCLICK);
    }

    CFaqSortWnd* m_window = nullptr;
    std::vector<FaqDialogRequest> m_dialogs;
};

TEST_F(TemplatePanelStandinTest, GroupsAreAskedEachTimeTheTabIsShownAndTheFirstGroupsTemplatesFollow) {
    // Two passes: each showing of the tab must add one groups request and one templates request,
    // while the tree and the list end up the same each time.
    for (size_t shown = 1; shown <= 2; ++shown) {
        ShowTab(u"side_template_option");
        ASSERT_TRUE(RunUntil([&] { return FieldsOf(kFilesPath).size() == shown && RowTitles().size() == 3; })) << shown;
        const auto groups = FieldsOf(kGroupsPath);
        ASSERT_EQ(groups.size(), shown);
        // The groups request carries only a type field of "0".
        EXPECT_EQ(groups.back(), (std::map<std::string, std::string>{{"type", "0"}}));
        EXPECT_EQ(TreeTexts(), (std::vector<std::u16string>{u"全部模板", u"电商模板", u"教育模板"}));
        EXPECT_EQ(m_window->GetTemplateTree()->GetCurSel(), 0);
        // The first group ("全部模板", id 0) is asked for at once.
        EXPECT_EQ(FieldsOf(kFilesPath).back(), (std::map<std::string, std::string>{{"id", "0"}, {"type", "0"}}));
        // The all-templates list joins both groups' templates in seed order, numbered from 1.
        EXPECT_EQ(RowTitles(), (std::vector<std::u16string>{u"1. 售后", u"2. 售前", u"3. 招生"}));
        // The tab asked for again while it shows asks nothing.
        m_window->OnSideTemplateTab(PM().FindControl<COptionUI>(u"side_template_option"));
        Ui().PumpUntilIdle();
        EXPECT_EQ(Server().CountRequests(kGroupsPath), shown);
        ShowTab(u"side_faq_option");
    }
    // Shown twice: asked twice; the tree holds each group once.
    EXPECT_EQ(FieldsOf(kGroupsPath).size(), 2u);
}

TEST_F(TemplatePanelStandinTest, AGroupShowsItsTemplatesAndALoneTemplateHasNoNumber) {
    ShowTab(u"side_template_option");
    ASSERT_TRUE(RunUntil([&] { return RowTitles().size() == 3; }));
    struct Case {
        int index;
        std::string id;
        std::vector<std::u16string> titles;
    };
    // Node 1 is the group with id 3, whose two templates are numbered. Node 2 is the group with id
    // 4, whose single template is shown without a number.
    for (const Case& c : {Case{1, "3", {u"1. 售后", u"2. 售前"}}, Case{2, "4", {u"招生"}}}) {
        ClickGroup(c.index);
        ASSERT_TRUE(RunUntil([&] { return RowTitles() == c.titles; })) << c.id;
        // The latest templates request names the clicked group's id.
        EXPECT_EQ(FieldsOf(kFilesPath).back().at("id"), c.id);
    }
    // Row 0 is now the lone template of group 4. Its count label is built from faqCount 8, and its
    // remark is shown as seeded.
    auto* row = static_cast<CTemplateFileListItemUI*>(m_window->GetTemplateList()->GetItemAt(0));
    EXPECT_EQ(row->GetCountLabel()->GetText(), u"该模板拥有 8 条话术");
    EXPECT_EQ(row->GetRemarkLabel()->GetText(), u"报名答疑");
    // The view button shows only while the pointer is over its row.
    EXPECT_FALSE(row->GetViewButton()->IsVisible());
    TEventUI event;
    event.Type = UIEVENT_MOUSEENTER;
    row->DoEvent(event);
    EXPECT_TRUE(row->GetViewButton()->IsVisible());
    event.Type = UIEVENT_MOUSELEAVE;
    event.ptMouse = {-1, -1};
    row->DoEvent(event);
    EXPECT_FALSE(row->GetViewButton()->IsVisible());

    // A right click on the tree's free area asks for the window's popup menu with no group.
    PM().SendNotify(m_window->GetTemplateTree(), DUI_MSGTYPE_MENU);
    Ui().PumpUntilIdle();
    // -1 stands for no group, since the notification came from the tree itself and not from a
    // node.
    EXPECT_EQ(m_window->GetMenuCategoryId(), -1);
}

// The first load succeeds. Then both paths answer 500, the tab is shown again and group 2 is
// clicked, so one failed groups reply and one failed templates reply arrive.
TEST_F(TemplatePanelStandinTest, AFailedRequestLeavesTheTreeAndTheListAsTheyWere) {
    ShowTab(u"side_template_option");
    ASSERT_TRUE(RunUntil([&] { return RowTitles().size() == 3; }));
    Server().SetFault(kGroupsPath, standin::Fault::Status(500));
    Server().SetFault(kFilesPath, standin::Fault::Status(500));
    ShowTab(u"side_faq_option");
    ShowTab(u"side_template_option");
    ASSERT_TRUE(RunUntil([&] { return Server().CountRequests(kGroupsPath) == 2; }));
    ClickGroup(2);
    ASSERT_TRUE(RunUntil([&] { return Server().CountRequests(kFilesPath) == 2; }));
    // The request count only shows that the request was sent; pumping lets the failed reply reach
    // the panel before its state is read.
    Ui().PumpUntilIdle();
    EXPECT_EQ(TreeTexts(), (std::vector<std::u16string>{u"全部模板", u"电商模板", u"教育模板"}));
    EXPECT_EQ(RowTitles(), (std::vector<std::u16string>{u"1. 售后", u"2. 售前", u"3. 招生"}));
}

TEST_F(TemplatePanelStandinTest, TemplatesOfAGroupLeftMeanwhileDoNotReplaceTheChosenGroupsList) {
    ShowTab(u"side_template_option");
    ASSERT_TRUE(RunUntil([&] { return RowTitles().size() == 3; }));
    // The agent picks 电商模板 and at once 教育模板; 电商模板's templates arrive while 教育模板 is chosen.
    HoldRequests([](const standin::RecordedRequest& request) { return request.path == kFilesPath && request.Field("id") == "4"; }, 1);
    ClickGroup(1);
    ClickGroup(2);
    // Waits on the cache, not the list: the id-3 reply is processed and stored, even though the
    // list must not change.
    ASSERT_TRUE(RunUntil([&] { return Held() == 1 && GlobalData::GetInstance().GetTemplateConf().FindGroup(3)->files.size() == 2; }));
    Ui().PumpUntilIdle();
    EXPECT_EQ(RowTitles(), (std::vector<std::u16string>{u"1. 售后", u"2. 售前", u"3. 招生"})) << "the list stays until 教育模板's answer";
    // Only the released id-4 reply may replace the list.
    Release();
    ASSERT_TRUE(RunUntil([&] { return RowTitles() == std::vector<std::u16string>{u"招生"}; }));
}

TEST_F(TemplatePanelStandinTest, TheViewButtonAsksForTheTemplateWindowOfACachedTemplate) {
    ShowTab(u"side_template_option");
    ASSERT_TRUE(RunUntil([&] { return RowTitles().size() == 3; }));
    // Row 1 of the all-templates list is template 32.
    auto* row = static_cast<CTemplateFileListItemUI*>(m_window->GetTemplateList()->GetItemAt(1));
    PM().SendNotify(row->GetViewButton(), DUI_MSGTYPE_CLICK);
    ASSERT_TRUE(RunUntil([&] { return m_dialogs.size() == 1; }));
    EXPECT_EQ(m_dialogs[0].message, static_cast<UINT>(WM_SHOW_TEMPLATE));
    EXPECT_EQ(m_dialogs[0].id, 32);
    EXPECT_EQ(m_dialogs[0].caption, u"查看模板");
    EXPECT_EQ(m_dialogs[0].owner, m_window->GetHWND());
    // A template the cache no longer holds opens nothing.
    ::PostMessage(m_window->GetHWND(), WM_SHOW_TEMPLATE, 99, 0);
    Ui().PumpUntilIdle();
    EXPECT_EQ(m_dialogs.size(), 1u);
}

} // namespace
