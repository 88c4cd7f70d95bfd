// The add-emoticons dialog against the stand-in: which files join the list, the keywords sent, a
// picture the service already knows, a refused picture, and a failed add that loses nothing.

#include "DocumentTestSupport.h"

#include "data/ConfigManager.h"
#include "data/EmoticonConf.h"
#include "foundation/Digest.h"
#include "foundation/FileUtils.h"
#include "foundation/WindowMessages.h"
#include "media/dialogs/AddEmoticonWnd.h"
#include "media/dialogs/LocalFileListItemEditUI.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/ComboUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/testing/UiTestHarness.h"
#include "tests/fixtures/ImageFixtures.h"

namespace {

using namespace doctest;

class AddEmoticonWndTest : public DocumentServiceTest {
protected:
    void SetUp() override {
        DocumentServiceTest::SetUp();
        m_owner = std::make_unique<RecordingWindow>(u"parlavox_FaqListWnd");
        // The agent's own group 常用, in the cache and at the service alike.
        auto group = std::make_unique<EmoticonGroup>();
        group->Id = 11;
        group->Type = 2;
        group->Name = u"常用";
        const nlohmann::json served{{"id", group->Id},     {"name", Utf16ToUtf8(group->Name)},
                                    {"type", group->Type}, {"parentId", 0},
                                    {"groupId", 0},        {"showOrder", 1},
                                    {"delFlag", 0},        {"updateDate", "2024-01-02 03:04:05"}};
        Service().EditData([&](nlohmann::json& data) { data["emoticonGroups"].push_back(served); });
        GlobalData::GetInstance().GetEmoticonConf().AddGroup(group);
        m_source = m_home / "source";
        fs::create_directories(m_source);
        TaskManager::GetInstance().StartHttpThread();
    }
    void TearDown() override {
        // The window object goes with its window; only the handle tells whether it still lives.
        if (IsWindow(m_hwnd)) {
            DestroyWindow(m_hwnd);
        }
        Ui().PumpUntilIdle();
        m_owner.reset();
        EmoticonConf& conf = GlobalData::GetInstance().GetEmoticonConf();
        conf.ClearGroups(*conf.ListOfType(2));
        ConfigManager::GetInstance().GetSystemSetting().emoticonautokeyword = true;
        DocumentServiceTest::TearDown();
    }
    CAddEmoticonWnd* Open(int groupId) {
        m_window = WindowImplBase::New<CAddEmoticonWnd>(AddEmoticonFields{2, groupId, 0, m_owner->Handle()});
        m_hwnd = m_window->Create(nullptr, kTitleAddEmoticon, UI_WNDSTYLE_DIALOG, 0);
        EXPECT_TRUE(m_hwnd);
        Ui().PumpUntilIdle();
        return m_window;
    }
    // A picture of its own content (the side makes it differ from the others).
    std::u16string Picture(const std::string& name, int side) {
        return FromFsPath(fixtures::SaveQuadrants(m_source / fs::u8path(name), side, side, ImageFormat::Png));
    }
    std::u16string Sized(const std::string& name, uintmax_t size) {
        std::ofstream(m_source / fs::u8path(name), std::ios::binary).put('x');
        fs::resize_file(m_source / fs::u8path(name), size);
        return FromFsPath(m_source / fs::u8path(name));
    }
    void Keyword(int row, std::u16string_view text) {
        CEditUI* edit = m_window->GetRow(row)->titleEdit;
        edit->SetText(text);
        m_window->GetPaintManager().SendNotify(edit, DUI_MSGTYPE_TEXTCHANGED);
    }
    std::u16string AddText() { return m_window->GetPaintManager().FindControl<CButtonUI>(u"addbtn")->GetText(); }
    size_t Boxes() { return Ui().MessageBoxes().Requests().size(); }

    std::unique_ptr<RecordingWindow> m_owner;
    CAddEmoticonWnd* m_window = nullptr;
    HWND m_hwnd = nullptr;
    fs::path m_source;
};

TEST_F(AddEmoticonWndTest, OnlyPicturesOfTheAllowedSizeJoinOnceEach) {
    Open(11);
    const std::u16string hello = Picture("hello.png", 16);
    const size_t boxes = Boxes();
    m_window->AddFiles({hello, Sized("empty.png", 0), Sized("big.png", 6'000'000), Sized("notes.txt", 100), hello});
    Ui().PumpUntilIdle();
    ASSERT_EQ(m_window->Items().size(), 1u);
    EXPECT_EQ(m_window->Items()[0].Title, u"hello");
    // One size box for the pick, with the last refused size.
    ASSERT_EQ(Boxes(), boxes + 1);
    EXPECT_EQ(Ui().MessageBoxes().Requests().back().text,
              FormatFileTooLarge(u"表情图添加失败，您选择的文件超过大小限制\n\n- 文件大小应在 5 B ~ 5 MB 之间", 6'000'000));
    // The bounds themselves are allowed.
    m_window->AddFiles({Sized("five.gif", 5), Sized("max.gif", 5'242'880), Sized("over.gif", 5'242'881)});
    Ui().PumpUntilIdle();
    ASSERT_EQ(m_window->Items().size(), 3u);

    // Without the file-name option the keyword stays empty; the row's edit writes the keyword.
    ConfigManager::GetInstance().GetSystemSetting().emoticonautokeyword = false;
    m_window->AddFiles({Picture("other.png", 18)});
    ASSERT_EQ(m_window->Items().size(), 4u);
    EXPECT_EQ(m_window->Items().back().Title, u"");
    Keyword(3, u"你好");
    EXPECT_EQ(m_window->Items()[3].Title, u"你好");

    // A second click on a remove button before the list is rebuilt removes nothing more.
    m_window->GetRow(0)->removeButton->Activate();
    m_window->GetRow(0)->removeButton->Activate();
    Ui().PumpUntilIdle();
    ASSERT_EQ(m_window->Items().size(), 3u);
    EXPECT_EQ(m_window->Items()[0].Title, u"five");
}

TEST_F(AddEmoticonWndTest, PicturesAreUploadedOnceAndAddedWithTheirKeywordsInOneRequest) {
    // A single picture goes without the count question.
    Open(11);
    const std::u16string known = Picture("known.png", 20);
    m_window->AddFiles({known});
    const size_t boxes = Boxes();
    m_window->OnAdd();
    ASSERT_TRUE(RunUntil([&] { return m_owner->Count(WM_ADD_EMOTICON_OK) == 1; }));
    EXPECT_EQ(Boxes(), boxes);
    Ui().PumpUntilIdle();
    EXPECT_FALSE(IsWindow(m_hwnd));

    // Three pictures, the second with the content the service now holds: it is neither uploaded
    // nor checked again.
    Open(11);
    fs::copy_file(ToFsPath(known), m_source / "again.png");
    m_window->AddFiles({Picture("a.png", 10), FromFsPath(m_source / "again.png"), Picture("c.png", 14)});
    Keyword(0, u"a");
    Keyword(1, u"");
    Keyword(2, u"c");
    Server().ClearRequests();
    Ui().MessageBoxes().Answer(IDYES);
    m_window->OnAdd();
    EXPECT_EQ(Ui().MessageBoxes().Requests().back().text,
              u"确实要添加表情图吗？\n\n添加表情图数量：3\n\n添加到表情图分类：常用");
    ASSERT_TRUE(RunUntil([&] { return m_owner->Count(WM_ADD_EMOTICON_OK) == 2; }));
    EXPECT_EQ(RequestPaths(), (std::vector<std::string>{"/client/image/policy", "/client/answer/image/check/md5", "/oss",
                                                 "/client/answer/image/content", "/client/answer/image/check/md5",
                                                 "/client/answer/image/check/md5", "/oss",
                                                 "/client/answer/image/content", "/client/emoticon/add"}));
    const std::vector<standin::RecordedRequest> adds = Server().Requests("/client/emoticon/add");
    ASSERT_EQ(adds.size(), 1u);
    const standin::RecordedRequest* add = &adds[0];
    EXPECT_EQ(add->Field("title"), "a||| |||c");
    EXPECT_EQ(add->Field("type"), "2");
    EXPECT_EQ(add->Field("parentId"), "11");
    EXPECT_FALSE(add->HasField("ownerId"));
    // Each picture now has its cached copy under its stored name.
    const std::string paths = add->Field("path");
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t end = paths.find("|||", start);
        const std::string stored = paths.substr(start, end == std::string::npos ? std::string::npos : end - start);
        EXPECT_TRUE(FileExists(GetLocalImagePath(Utf8ToUtf16(stored)))) << stored;
        start = end + 3;
    }
    EXPECT_EQ(Count("T_Emoticon_Info WHERE ParentId = 11"), 4);
}

TEST_F(AddEmoticonWndTest, ARefusedPictureAndAFailedAddKeepTheRowsForAnotherTry) {
    Open(11);
    // Sizes no other test uses, so the service knows neither picture yet; the second one's
    // content check is refused.
    const std::u16string bad = Picture("bad.png", 26);
    m_window->AddFiles({Picture("good.png", 24), bad});
    const std::string badMd5 = GetFileMd5(Utf16ToUtf8(bad));
    Server().SetInterceptor([badMd5](const standin::RecordedRequest& request, httplib::Response& response) {
        if (request.path != "/client/answer/image/content" || request.Field("md5") != badMd5) {
            return false;
        }
        response.set_content(R"({"code":0,"message":"图片审核未通过"})", "application/json");
        return true;
    });
    Ui().MessageBoxes().Answer(IDYES);
    m_window->OnAdd();
    ASSERT_TRUE(RunUntil([&] { return AddText() == u"保存"; }));
    EXPECT_EQ(Ui().MessageBoxes().Requests().back().text, u"图片审核未通过（图2）");
    EXPECT_FALSE(m_window->Items()[0].Path.empty());
    EXPECT_TRUE(m_window->Items()[1].Path.empty());
    // Refused content is not sent again from this dialog.
    const size_t added = Server().CountRequests("/client/answer/image/check/md5");
    m_window->OnAdd();
    EXPECT_EQ(Ui().MessageBoxes().Requests().back().text, u"图片经检测存在违规内容，请联系客服处理（图2）");
    EXPECT_EQ(Server().CountRequests("/client/answer/image/check/md5"), added);

    // Without it the add goes out; the service refuses it, and the dialog keeps its row.
    m_window->GetRow(1)->removeButton->Activate();
    Ui().PumpUntilIdle();
    ASSERT_EQ(m_window->Items().size(), 1u);
    Server().SetInterceptor([](const standin::RecordedRequest& request, httplib::Response& response) {
        if (request.path == "/client/emoticon/add") {
            response.set_content(R"({"code":0,"message":"分类已删除"})", "application/json");
            return true;
        }
        return false;
    });
    m_window->OnAdd();
    ASSERT_TRUE(RunUntil([&] { return Server().CountRequests("/client/emoticon/add") == 1 && AddText() == u"保存"; }));
    EXPECT_NE(Ui().MessageBoxes().Requests().back().text.find(u"分类已删除"), std::u16string::npos);
    EXPECT_TRUE(IsWindow(m_hwnd));
    ASSERT_EQ(m_window->Items().size(), 1u);
    EXPECT_FALSE(m_window->Items()[0].Path.empty());

    // Another try sends only the add again.
    Server().SetInterceptor(nullptr);
    Server().ClearRequests();
    m_window->OnAdd();
    ASSERT_TRUE(RunUntil([&] { return m_owner->Count(WM_ADD_EMOTICON_OK) == 1; }));
    EXPECT_EQ(RequestPaths(), (std::vector<std::string>{"/client/emoticon/add"}));
}

TEST_F(AddEmoticonWndTest, NoGroupChosenStopsTheAddAndACancelWithRowsAsksFirst) {
    Open(0);
    m_window->AddFiles({Picture("x.png", 10)});
    m_window->OnAdd();
    EXPECT_EQ(Ui().MessageBoxes().Requests().back().text, u"请选择表情图所属的分类");
    EXPECT_EQ(Server().CountRequests("/client/image/policy"), 0u);
    EXPECT_EQ(CAddEmoticonWnd::JoinTitles({}), u"");

    // Cancelling with rows asks first; the caption's close button does the same.
    Ui().MessageBoxes().Answer(IDNO);
    m_window->GetPaintManager().FindControl<CButtonUI>(u"closebtn")->Activate();
    Ui().PumpUntilIdle();
    EXPECT_EQ(Ui().MessageBoxes().Requests().back().text, u"确实要取消添加表情吗？");
    EXPECT_TRUE(IsWindow(m_hwnd));
    Ui().MessageBoxes().Answer(IDYES);
    m_window->OnCancel();
    Ui().PumpUntilIdle();
    EXPECT_FALSE(IsWindow(m_hwnd));
}

} // namespace
