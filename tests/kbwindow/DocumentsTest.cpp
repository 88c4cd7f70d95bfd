// The document panel of the knowledge-base window over an account database: the tree, the rows,
// the search and filter, the menus, the openers of the document dialogs and the local adds.
#include "chatapp/HotkeyManager.h"
#include "data/ConfigManager.h"
#include "data/DatabaseManager.h"
#include "foundation/GlobalData.h"
#include "foundation/SkinArchive.h"
#include "kbwindow/FaqSortMessages.h"
#include "kbwindow/FaqSortWnd.h"
#include "kbwindow/LocalFileListItemUI.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/TreeViewUI.h"
#include "platform/win/MessageData.h"
#include "platform/win/testing/UiTestHarness.h"
#include "service/EntityRecords.h"
#include "service/HttpTask.h"
#include "tests/data/DatabaseTestSupport.h"

#include <gmock/gmock.h>

#include <fstream>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

// Fixture for the documents page: a template database with one cloud category (40) holding two
// cloud files and a local tree 合同 → 模板 holding four files, and a window whose services only record
// the HTTP tasks and dialog requests they get, so tests can check them without a network or real
// dialogs.
class DocumentsTest : public dbtest::DatabaseTest {
protected:
    // The database rows and the document cache are filled before CreateFaqSortWnd, so the tree and
    // list the window builds at creation already hold them.
    void SetUp() override {
        dbtest::DatabaseTest::SetUp();
        ASSERT_TRUE(OpenFromTemplate());
        ASSERT_TRUE(OpenSkinArchive(u"" PARLAVOX_SKIN_ARCHIVE));
        GlobalData& data = GlobalData::GetInstance();
        // With this right, cloud rows get their buttons and an empty cloud category gets its add
        // button; tests clear it to see both go.
        data.canManageCloud = true;
        data.loginUser.loginInfo.cloudFlag = true;
        data.periodicSyncRunning = false;
        Setting().firstRunAtStart = false;
        Setting().cateMode = CFaqSortWnd::kModeTopLevel;
        // Every file the tests make lives under this directory of the test's home, so a test may
        // delete one to make it "missing".
        m_files = m_home / "files";
        fs::create_directories(m_files);

        // Cloud: 产品手册 (40) with 说明书.pdf and 报价单.xlsx, not downloaded. Local: 合同 (1) with
        // its child 模板 (2).
        CateRow category;
        // 40 is also the category CloudRow gives every cloud file, so both cloud documents land
        // here.
        category.id = 40;
        category.name = "产品手册";
        category.showOrder = 1;
        Db().SaveCloudFileGroups({category});
        // The media ids 501 and 502 are what the download dialog and the cloud remove task carry
        // later (502 is 报价单, 501 is 说明书).
        Db().SaveCloudFiles({CloudRow(1, 501, "说明书", "cloud/manual.pdf", 5), CloudRow(2, 502, "报价单",
                                                                                        "cloud/price.xlsx", 3)});
        // A new category takes the next id: 1 and 2.
        ASSERT_EQ(Db().AddLocalFileGroup(u"合同", 0), 1);
        ASSERT_EQ(Db().AddLocalFileGroup(u"模板", m_contracts), 1);
        // The spaces and the digits in this name give the search test its multi-word matches.
        AddLocal("采购 合同 2024.docx", m_contracts);
        AddLocal("销售合同.pdf", m_contracts);
        AddLocal("宣传 视频.mp4", m_templates);
        AddLocal("备注", m_templates); // no extension: "other"
        // The global document cache is what the panel reads; anything added to the database after
        // this point needs another reload and a rebuild to show.
        data.ReloadDocumentCache();

        FaqSortServices services;
        // Tasks are kept, not run: a test reads their kind and fields to see what would have been
        // sent.
        services.queueTask = [this](std::unique_ptr<HttpTask> task) { tasks.push_back(std::move(task)); };
        services.openDialog = [this](const FaqDialogRequest& request) { dialogs.push_back(request); };
        window = CreateFaqSortWnd(std::move(services));
        ASSERT_TRUE(window);
        // The window is shown with a real size so layout gives controls positions and visibility
        // that Shown can test.
        SetWindowPos(window->GetHWND(), nullptr, 0, 0, 360, 640, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        Settle();
        auto* tab = window->GetPaintManager().FindControl<COptionUI>(u"side_file_option");
        ASSERT_TRUE(tab);
        // The documents page is one of the side tabs; selecting it brings the tree and list to the
        // front.
        tab->Selected(true);
        Settle();
    }
    void TearDown() override {
        // The window is destroyed and its messages pumped before the globals below are reset, so
        // its teardown still sees the state it ran with.
        DestroyWindow(window->GetHWND());
        ui.PumpUntilIdle();
        GlobalData& data = GlobalData::GetInstance();
        // Resets every global SetUp or a test changed, since GlobalData and the hotkey manager are
        // singletons shared by the next test.
        data.faqConf.Clear();
        data.canManageCloud = false;
        data.loginUser.loginInfo.cloudFlag = false;
        data.thumbnailFailures.clear();
        HotkeyManager::GetInstance().ResetForTest();
        CPaintManagerUI::ClearResourceZip();
        dbtest::DatabaseTest::TearDown();
    }

    // Builds a cloud record in category 40; type is stored as given.
    static FileRow CloudRow(int id, int mediaId, const std::string& title, const std::string& object, int type) {
        FileRow row;
        row.id = id;
        row.mediaId = mediaId;
        row.mediaType = type;
        row.title = title;
        row.objectName = object;
        row.categoryId = 40;
        return row;
    }
    // A file of a few bytes, registered as a local document of the category.
    std::u16string AddLocal(const std::string& name, int category) {
        // Writes an 8-byte file and registers it; EXPECT rather than ASSERT because a gtest ASSERT
        // can't sit in a function that returns a value.
        const std::u16string path = MakeFile(name, 8);
        DocumentInfo document = DocumentInfo::FromPath(path, u"");
        document.CategoryId = category;
        EXPECT_TRUE(Db().AddLocalFiles({document}));
        return path;
    }
    std::u16string MakeFile(const std::string& name, size_t size) {
        const fs::path path = m_files / fs::u8path(name);
        // The temporary stream truncates any earlier file and closes at the end of the statement,
        // so the bytes are on disk before the path is returned.
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
        return FromFsPath(path);
    }

    // Pumps, lays out, then pumps again, so messages queued by the layout pass also run before a
    // test checks anything.
    void Settle() {
        ui.PumpUntilIdle();
        window->GetPaintManager().UpdateLayout();
        ui.PumpUntilIdle();
    }
    // PostMessage only queues; the Settle makes the handler run before Post returns.
    void Post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        PostMessage(window->GetHWND(), message, wParam, lParam);
        Settle();
    }
    // Sets the text and then sends the text-changed notification the panel's search reacts to, as
    // typing would.
    void Search(std::u16string_view text) {
        auto* edit = window->GetPaintManager().FindControl<CEditUI>(u"search_file_edit");
        edit->SetText(text);
        window->GetPaintManager().SendNotify(edit, DUI_MSGTYPE_TEXTCHANGED);
        Settle();
    }
    // Selects the tree node with the key and id, as a click does.
    void SelectNode(std::u16string_view key, int id) {
        CTreeViewUI* tree = window->GetDocumentTree();
        // The tree's items are walked as one flat list, roots and categories alike; a node matches
        // when its user data ("all", "cloud" or "local") and its tag id both match.
        for (int i = 0; i < tree->GetCount(); ++i) {
            CControlUI* node = tree->GetItemAt(i);
            if (node->GetUserData() == key && static_cast<int>(node->GetTag()) == id) {
                window->GetPaintManager().SendNotify(node, DUI_MSGTYPE_ITEMCLICK);
                Settle();
                return;
            }
        }
        // A missing node is reported but doesn't abort the test, so later checks still run.
        ADD_FAILURE() << "no node";
    }
    // The rows' names as shown.
    std::vector<std::u16string> Names() {
        std::vector<std::u16string> out;
        CListUI* list = window->GetDocumentList();
        for (int i = 0; i < list->GetCount(); ++i) {
            out.push_back(static_cast<CLocalFileListItemUI*>(list->GetItemAt(i))->GetNameLabel()->GetText());
        }
        return out;
    }
    CLocalFileListItemUI* Row(int index) {
        return static_cast<CLocalFileListItemUI*>(window->GetDocumentList()->GetItemAt(index));
    }
    // A control counts as shown only when it and every ancestor are visible; a control that
    // doesn't exist is never shown (the loop doesn't run and control is null).
    bool Shown(std::u16string_view name) {
        CControlUI* control = window->GetPaintManager().FindControl(name);
        for (CControlUI* c = control; c; c = c->GetParent()) {
            if (!c->IsVisible()) {
                return false;
            }
        }
        return control != nullptr;
    }

    UiTestHarness ui;
    CFaqSortWnd* window = nullptr;
    fs::path m_files;
    // The ids AddLocalFileGroup is expected to give the two local categories in SetUp.
    int m_contracts = 1;
    int m_templates = 2;
    std::vector<std::unique_ptr<HttpTask>> tasks;
    std::vector<FaqDialogRequest> dialogs;
};

// The flat tree runs all documents first, then the cloud root with its category, then the local
// root with its two; the "all" view lists cloud rows before local ones, each in the order checked
// here.
TEST_F(DocumentsTest, TheTreeListsBothRootsAndAllDocumentsAreListedFirst) {
    CTreeViewUI* tree = window->GetDocumentTree();
    std::vector<std::u16string> nodes;
    for (int i = 0; i < tree->GetCount(); ++i) {
        nodes.push_back(static_cast<CTreeNodeUI*>(tree->GetItemAt(i))->GetItemText());
    }
    EXPECT_THAT(nodes, ElementsAre(u"全部文档", u"云文档", u"产品手册", u"本地文档", u"合同", u"模板"));
    EXPECT_THAT(Names(), ElementsAre(u"【云】报价单.xlsx", u"【云】说明书.pdf", u"采购 合同 2024.docx", u"销售合同.pdf",
                                     u"备注", u"宣传 视频.mp4"));
}

TEST_F(DocumentsTest, CloudRowsCarryTheirMarkAndMissingLocalFilesAreMarkedRed) {
    // The file is deleted after the list was built; selecting another node and back rebuilds the
    // rows so the missing file is noticed.
    fs::remove(m_files / fs::u8path("销售合同.pdf"));
    SelectNode(u"local", m_contracts);
    SelectNode(u"all", 0);
    // A cloud copy not yet downloaded is no missing file.
    EXPECT_EQ(Names()[0], u"【云】报价单.xlsx");
    // The cloud row has a zero colour, unlike the explicit black of an existing local file: an
    // undownloaded cloud copy isn't treated as missing.
    EXPECT_EQ(Row(0)->GetNameLabel()->GetTextColor(), 0u);
    EXPECT_EQ(Names()[3], u"（文件不存在） 销售合同.pdf");
    // Row 3 is 销售合同.pdf: a red ARGB colour and the prefix in its name.
    EXPECT_EQ(Row(3)->GetNameLabel()->GetTextColor(), 0xFFFF0000u);
    EXPECT_EQ(Row(2)->GetNameLabel()->GetTextColor(), 0xFF000000u);
    EXPECT_TRUE(Row(0)->HasButtons());

    // Without the right to manage cloud documents their rows have no buttons; local rows keep theirs.
    GlobalData::GetInstance().canManageCloud = false;
    // The right is read when rows are built, so the list must be rebuilt for the change to show.
    window->RebuildDocumentList();
    EXPECT_FALSE(Row(0)->HasButtons());
    EXPECT_TRUE(Row(2)->HasButtons());
}

// Each case replaces the search text; every star-separated word must occur in the name, each match
// is wrapped in red markup, and surrounding spaces are trimmed ("  说明  " finds 说明书).
TEST_F(DocumentsTest, SearchWordsJoinedByAStarMustAllOccurInTheFileName) {
    const struct {
        std::u16string_view text;
        std::vector<std::u16string> names;
    } cases[] = {
        {u"合同*2024", {u"采购 <c #FF0000>合同</c> <c #FF0000>2024</c>.docx"}},
        {u"合同", {u"采购 <c #FF0000>合同</c> 2024.docx", u"销售<c #FF0000>合同</c>.pdf"}},
        {u"合同*2023", {}},
        {u"  说明  ", {u"【云】<c #FF0000>说明</c>书.pdf"}},
    };
    for (const auto& c : cases) {
        Search(c.text);
        EXPECT_EQ(Names(), c.names) << Utf16ToUtf8(c.text);
    }
}

TEST_F(DocumentsTest, TheTypeFilterKeepsItsKindsOnly) {
    // The kinds on either side of the documents' codes: plain text (the last of them), a picture
    // (the code below) and an archive (the code above).
    AddLocal("须知.txt", m_templates);
    AddLocal("门店.jpg", m_templates);
    AddLocal("资料.zip", m_templates);
    // The three files are added after the window was built, so the cache reload and list rebuild
    // are needed before filtering.
    GlobalData::GetInstance().ReloadDocumentCache();
    window->RebuildDocumentList();
    Settle();
    const struct {
        UINT command;
        std::vector<std::u16string> names;
    } cases[] = {
        // 文稿
        {2346, {u"【云】报价单.xlsx", u"【云】说明书.pdf", u"采购 合同 2024.docx", u"销售合同.pdf", u"须知.txt"}},
        {2347, {u"门店.jpg"}},      // 图片
        {2348, {u"资料.zip"}},      // 压缩包
        {2349, {u"备注"}},          // 其他
        {2345, {u"宣传 视频.mp4"}}, // 影音
        // 所有
        {2344,
         {u"【云】报价单.xlsx", u"【云】说明书.pdf", u"采购 合同 2024.docx", u"销售合同.pdf", u"备注", u"宣传 视频.mp4",
          u"资料.zip", u"门店.jpg", u"须知.txt"}},
    };
    // Each command is posted as a filter choice; the "all" filter lists the three new files after
    // the seeded ones.
    for (const auto& c : cases) {
        Post(WM_FAQ_COMMAND, c.command);
        EXPECT_EQ(Names(), c.names) << c.command;
    }
}

TEST_F(DocumentsTest, AnEmptyViewOffersTheAddButtonUnlessASearchFoundNothing) {
    // Parent 0 makes it a top-level local category; its id comes from the database, so it is
    // looked up under the local root (Roots[1]) below.
    Db().AddLocalFileGroup(u"空分类", 0);
    GlobalData::GetInstance().ReloadDocumentCache();
    window->RebuildDocumentTree();
    const DocumentCate* empty = nullptr;
    for (const auto& category : GlobalData::GetInstance().documentConf.Roots[1]->SubCates) {
        if (category->Name == u"空分类") {
            empty = category.get();
        }
    }
    ASSERT_TRUE(empty);
    SelectNode(u"local", empty->Id);
    // An empty category offers the add button instead of a tip or an empty list.
    EXPECT_TRUE(Shown(u"file_empty_add_btn"));
    EXPECT_FALSE(Shown(u"file_empty_tip_label"));
    EXPECT_FALSE(Shown(u"file_list"));

    SelectNode(u"all", 0);
    // A search with no hits shows the tip, not the add button, even though "all" is the view.
    Search(u"没有这个");
    EXPECT_FALSE(Shown(u"file_empty_add_btn"));
    EXPECT_TRUE(Shown(u"file_empty_tip_label"));

    // The add button of an empty cloud category asks for the right to manage cloud documents.
    Search(u"");
    Db().SaveCloudFileGroups({[] {
        CateRow row;
        row.id = 41;
        row.name = "空云分类";
        return row;
    }()});
    GlobalData::GetInstance().ReloadDocumentCache();
    window->RebuildDocumentTree();
    SelectNode(u"cloud", 41);
    EXPECT_TRUE(Shown(u"file_empty_add_btn"));
    GlobalData::GetInstance().canManageCloud = false;
    window->RebuildDocumentList();
    EXPECT_FALSE(Shown(u"file_empty_add_btn"));
    EXPECT_TRUE(Shown(u"file_empty_tip_label"));
}

TEST_F(DocumentsTest, RightClickOnACloudCategorySelectsItOnceTheMenuClosed) {
    // Here lParam 1 goes with the cloud category and 2 with local ones; nothing is chosen, so the
    // menu closes without a command and the category is still selected.
    Post(WM_FILE_CATE_MENU, 40, 1); // dismissed
    EXPECT_EQ(window->GetDocumentScope(), u"cloud");
    EXPECT_EQ(window->GetDocumentCategoryId(), 40);
    EXPECT_THAT(Names(), ElementsAre(u"【云】报价单.xlsx", u"【云】说明书.pdf"));
    const TrackedMenu menu = ui.Menus().Tracked().back();
    std::vector<std::u16string> items;
    for (const MenuItem& item : menu.items) {
        items.push_back(item.IsSeparator() ? u"-" : item.text);
    }
    EXPECT_THAT(items, ElementsAre(u"修改", u"删除", u"-", u"排序", u"-", u"添加"));

    // The root's menu leaves the category at 0.
    Post(WM_FILE_CATE_MENU, static_cast<WPARAM>(-1), -1);
    EXPECT_EQ(window->GetDocumentCategoryId(), 0);
    items.clear();
    const TrackedMenu rootMenu = ui.Menus().Tracked().back();
    for (const MenuItem& item : rootMenu.items) {
        items.push_back(item.IsSeparator() ? u"-" : item.text);
    }
    EXPECT_THAT(items, ElementsAre(u"添加云文档分类", u"-", u"添加本地文档分类"));
}

TEST_F(DocumentsTest, MenuCommandsOpenTheDocumentDialogsWithTheirTargets) {
    // A queued Choose answers the next menu tracked: this first menu closes empty, the next one
    // (合同) gets modify, and the one for 40 gets sort.
    Post(WM_FILE_CATE_MENU, static_cast<WPARAM>(m_templates), 2);
    ui.Menus().Choose(TREE_ITEM_LOCAL_FILE_CATE_MODIFY);
    Post(WM_FILE_CATE_MENU, static_cast<WPARAM>(m_contracts), 2);
    ui.Menus().Choose(TREE_ITEM_CLOUD_FILE_CATE_SORT);
    Post(WM_FILE_CATE_MENU, 40, 1);
    // Category 40 is selected by the menu just dismissed, so the cloud add targets it.
    Post(WM_FAQ_COMMAND, TREE_ITEM_CLOUD_FILE_ADD);
    ASSERT_EQ(dialogs.size(), 3u);
    EXPECT_EQ(dialogs[0].message, WM_SHOW_MOD_LOCAL_FILE_CATE);
    EXPECT_EQ(dialogs[0].id, m_contracts);
    // 合同 has 模板 as its child, so the edit dialog is told it has children.
    EXPECT_TRUE(dialogs[0].hasChildren);
    EXPECT_EQ(dialogs[0].text, u"合同");
    EXPECT_EQ(dialogs[1].message, WM_SHOW_SORT_CLOUD_FILE_CATE);
    EXPECT_EQ(dialogs[1].kind, 2);
    EXPECT_EQ(dialogs[1].caption, u"分类排序（云文档）");
    EXPECT_EQ(dialogs[2].message, WM_SHOW_ADD_CLOUD_FILE);
    EXPECT_EQ(dialogs[2].id, 40);

    // A local category's add proposes its top-level category as the parent.
    dialogs.clear();
    SelectNode(u"local", m_templates);
    Post(WM_FAQ_COMMAND, TREE_ITEM_LOCAL_FILE_CATE_ADD);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].message, WM_SHOW_ADD_LOCAL_FILE_CATE);
    EXPECT_EQ(dialogs[0].parentId, m_contracts);
    // The rename of a cloud category needs one selected.
    dialogs.clear();
    // The selection is now the local 模板, so there is no cloud category to rename and no dialog
    // opens.
    Post(WM_FAQ_COMMAND, TREE_ITEM_CLOUD_FILE_CATE_MODIFY);
    EXPECT_THAT(dialogs, IsEmpty());
}

TEST_F(DocumentsTest, ADoubleClickDownloadsAnUncachedCloudDocumentFirst) {
    // Row 0 is 报价单 (media id 502), which hasn't been downloaded, so a double click asks to
    // download it first.
    window->GetPaintManager().SendNotify(Row(0), DUI_MSGTYPE_ITEMDBCLICK);
    Settle();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].message, WM_SHOW_DOWNLOAD_CLOUD_FILE);
    EXPECT_THAT(dialogs[0].documentIds, ElementsAre(502));
    EXPECT_EQ(dialogs[0].text, u"该云文档尚未下载，请先下载云文档，再发送云文档");

    // The search popup's list of ids opens the same window.
    PostMessage(window->GetHWND(), WM_SHOW_DOWNLOAD_CLOUD_FILE, 0, 0,
                MakeMessageData(std::vector<int32_t>{502, 501}));
    Settle();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_THAT(dialogs[1].documentIds, ElementsAre(502, 501));
}

TEST_F(DocumentsTest, TheEditButtonOpensTheDocumentEditWithItsRecord) {
    SelectNode(u"local", m_contracts);
    window->GetPaintManager().SendNotify(Row(1)->GetEditButton(), DUI_MSGTYPE_CLICK);
    Settle();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].message, WM_SHOW_MOD_FILE);
    // Row 1 of 合同 is 销售合同.pdf; the dialog gets the title without its extension and the row's key
    // as its path.
    EXPECT_EQ(dialogs[0].text, u"销售合同");
    EXPECT_EQ(dialogs[0].parentId, m_contracts);
    EXPECT_FALSE(dialogs[0].cloud);
    EXPECT_EQ(dialogs[0].path, Row(1)->GetKey());
}

TEST_F(DocumentsTest, AddingKnownFilesNamesThemAndAddsTheOthers) {
    const std::u16string known = FromFsPath(m_files / fs::u8path("销售合同.pdf"));
    const std::u16string fresh = MakeFile("新文件.txt", 3);
    SelectNode(u"local", m_templates);
    Post(WM_FAQ_COMMAND, TREE_ITEM_LOCAL_FILE_ADD);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].message, WM_SHOW_ADD_LOCAL_FILE);
    EXPECT_EQ(dialogs[0].id, m_templates);
    std::vector<DocumentInfo> picked{DocumentInfo::FromPath(known, u""), DocumentInfo::FromPath(fresh, u"新文件")};
    for (DocumentInfo& document : picked) {
        document.CategoryId = m_templates;
    }
    // The dialog's accept callback is called as the dialog would call it: the already stored path
    // is reported in one message box, the fresh file is added to 模板.
    dialogs[0].acceptLocalFiles(picked);
    Settle();
    ASSERT_EQ(ui.MessageBoxes().Requests().size(), 1u);
    EXPECT_EQ(ui.MessageBoxes().Requests()[0].text, u"以下文件已存在，请勿重复添加：\n\n销售合同.pdf\n");
    EXPECT_THAT(Names(), ElementsAre(u"备注", u"宣传 视频.mp4", u"新文件.txt"));
    const DocumentInfo* stored = GlobalData::GetInstance().documentConf.FindDocumentByPath(fresh, false);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->CategoryId, m_templates);
    // The list file follows the database.
    EXPECT_NE(dbtest::ReadBytes(LocalList()).find(".txt\r\n"), std::string::npos);
}

TEST_F(DocumentsTest, RemovingDocumentsAsksFirst) {
    SelectNode(u"local", m_contracts);
    // The no answers the first box only, so the first click removes nothing and the second click,
    // confirmed, removes row 0.
    ui.MessageBoxes().Answer(IDNO);
    window->GetPaintManager().SendNotify(Row(0)->GetRemoveButton(), DUI_MSGTYPE_CLICK);
    Settle();
    // The category lists its sub-category's documents too.
    EXPECT_EQ(Names().size(), 4u);
    window->GetPaintManager().SendNotify(Row(0)->GetRemoveButton(), DUI_MSGTYPE_CLICK);
    Settle();
    EXPECT_THAT(Names(), ElementsAre(u"销售合同.pdf", u"备注", u"宣传 视频.mp4"));
    // Removing a local document leaves the file on disk, as the box text says.
    EXPECT_TRUE(fs::exists(m_files / fs::u8path("采购 合同 2024.docx")));
    EXPECT_EQ(ui.MessageBoxes().Requests()[1].text,
              u"确实要移除本地文档吗？\n\n本地文档：采购 合同 2024.docx\n\n提示：本地文档关联的电脑文件不受影响");

    // A cloud document goes through the task queue.
    SelectNode(u"cloud", 40);
    // Row 1 of category 40 is 说明书 (media id 501); a cloud removal becomes a queued task carrying
    // that id.
    window->GetPaintManager().SendNotify(Row(1)->GetRemoveButton(), DUI_MSGTYPE_CLICK);
    Settle();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0]->kind, 29);
    EXPECT_EQ(tasks[0]->fields.at("id"), "501");
}

TEST_F(DocumentsTest, DeletingALocalCategoryRemovesItsDocuments) {
    Post(WM_FILE_CATE_MENU, static_cast<WPARAM>(m_templates), 2);
    // The first menu is dismissed; the queued delete answers the second one for the same category.
    ui.Menus().Choose(TREE_ITEM_LOCAL_FILE_CATE_DELETE);
    Post(WM_FILE_CATE_MENU, static_cast<WPARAM>(m_templates), 2);
    EXPECT_EQ(window->GetDocumentCategoryId(), 0);
    EXPECT_FALSE(GlobalData::GetInstance().documentConf.FindCategory(m_templates, false));
    EXPECT_EQ(GlobalData::GetInstance().documentConf.FindDocumentByPath(
                  FromFsPath(m_files / fs::u8path("备注")), false),
              nullptr);
}

} // namespace

namespace {

TEST_F(DocumentsTest, AnOpenDocumentDialogComesToTheFrontInsteadOfASecondOne) {
    SelectNode(u"cloud", 40);
    const struct {
        const char16_t* dialogClass;
        UINT message;
        WPARAM wParam;
    } cases[] = {
        {u"parlavox_AddLocalFileCateWnd", WM_SHOW_ADD_LOCAL_FILE_CATE, 0},
        {u"parlavox_AddLocalFileCateWnd", WM_SHOW_MOD_LOCAL_FILE_CATE, 1},
        {u"parlavox_AddLocalFileWnd", WM_SHOW_ADD_LOCAL_FILE, 0},
        {u"parlavox_AddCloudFileCateWnd", WM_SHOW_ADD_CLOUD_FILE_CATE, 0},
        {u"parlavox_AddCloudFileCateWnd", WM_SHOW_MOD_CLOUD_FILE_CATE, 0},
        {u"parlavox_AddCloudFileWnd", WM_SHOW_ADD_CLOUD_FILE, 0},
    };
    for (const auto& c : cases) {
        dialogs.clear();
        {
            // While a window of the dialog's class exists, the open message makes no new request;
            // once it is destroyed at the end of this scope, the same message opens the dialog.
            RecordingWindow open(c.dialogClass);
            Post(c.message, c.wParam);
            EXPECT_TRUE(dialogs.empty()) << c.message;
        }
        Post(c.message, c.wParam);
        ASSERT_EQ(dialogs.size(), 1u) << c.message;
        EXPECT_EQ(dialogs[0].message, c.message);
    }
}

} // namespace
