// The emoticon page: tag bars and tiles of the scopes, the tile events, the menus, the
// department switch and the download of missing network images.
#include "kbwindow/EmoticonPanel.h"
#include "platform/dui/GifAnimUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/TileLayoutUI.h"
#include "platform/win/SystemInfo.h"
#include "tests/kbwindow/KbTestSupport.h"

#include <gmock/gmock.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

using kbtest::KbWindowTest;
using ::testing::Each;

class EmoticonPanelTest : public KbWindowTest {
protected:
    void SetUp() override {
        KbWindowTest::SetUp();
        std::string pattern = (std::filesystem::temp_directory_path() / "parlavox-emoticon-XXXXXX").string();
        images = ::mkdtemp(pattern.data());
    }
    void TearDown() override {
        GlobalData::GetInstance().GetEmoticonConf().ClearGroups(GlobalData::GetInstance().GetEmoticonConf().networkGroups);
        for (int type = 1; type <= 3; ++type) {
            GlobalData::GetInstance().GetEmoticonConf().ClearGroups(
                *GlobalData::GetInstance().GetEmoticonConf().ListOfType(type));
        }
        GlobalData::GetInstance().loginUser.emoticonGroup = DepartmentChoice{};
        KbWindowTest::TearDown();
        std::filesystem::remove_all(images);
    }
    std::u16string Write(const std::string& name) {
        const auto path = images / name;
        std::ofstream(path, std::ios::binary) << "GIF89a-data";
        return Utf8ToUtf16(path.string());
    }
    std::u16string Missing(const std::string& name) { return Utf8ToUtf16((images / name).string()); }
    EmoticonGroup& AddGroup(int id, int type, const std::u16string& name, int department = 0) {
        auto group = std::make_unique<EmoticonGroup>();
        group->Id = id;
        group->Type = type;
        group->Name = name;
        group->GroupId = department;
        EmoticonGroup& ref = *group;
        GlobalData::GetInstance().GetEmoticonConf().AddGroup(group);
        return ref;
    }
    Emoticon* AddEmoticon(EmoticonGroup& group, int id, const std::u16string& title, const std::u16string& file,
                          const std::u16string& thumbnail = u"") {
        auto emoticon = std::make_unique<Emoticon>();
        emoticon->Id = id;
        emoticon->Title = title;
        emoticon->Type = group.Type;
        emoticon->GroupId = group.GroupId;
        emoticon->ParentId = group.Id;
        emoticon->LocalFile = file;
        emoticon->LocalThumbnail = thumbnail;
        emoticon->Path = u"e" + Utf8ToUtf16(std::to_string(id)) + u".gif";
        EmoticonConf& conf = GlobalData::GetInstance().GetEmoticonConf();
        Emoticon* raw = conf.AttachEmoticon(group, std::move(emoticon));
        conf.emoticonMap[raw->Id] = raw;
        return raw;
    }
    EmoticonPanel& Panel() { return *window->Emoticons(); }
    void ShowPage() {
        auto* side = Find<COptionUI>(u"side_image_option");
        ASSERT_NE(side, nullptr);
        side->Selected(true);
        Settle();
    }
    CControlUI* Still(int id) { return Find(u"emoticon_label_" + Utf8ToUtf16(std::to_string(id))); }
    void Fire(CControlUI* control, int type) {
        TEventUI event;
        event.Type = type;
        event.pSender = control;
        event.ptMouse = POINT{control->GetPos().left + 2, control->GetPos().top + 2};
        control->Event(event);
        Settle();
    }
    std::vector<std::u16string> Texts(const TrackedMenu& menu) {
        std::vector<std::u16string> out;
        for (const MenuItem& item : menu.items) {
            if (!item.IsSeparator()) {
                out.push_back((item.IsGrayed() ? u"-" : u"") + std::u16string(item.IsChecked() ? u"*" : u"") +
                              item.text);
            }
        }
        return out;
    }

    // The ids of the bar's tags whose options stand selected.
    static std::vector<int> CheckedTags(const CTagUIContainer* bar) {
        std::vector<int> ids;
        for (const auto& tag : bar->Tags()) {
            if (tag->option && tag->option->IsSelected()) {
                ids.push_back(tag->id);
            }
        }
        return ids;
    }
    // A press and release of the left button on the group's tag, as the agent clicks it.
    void ClickGroupTag(int type, int id) {
        const TagItem* tag = Panel().TagBar(type)->FindTag(id);
        ASSERT_TRUE(tag && tag->option) << "no tag " << id;
        const POINT at = Center(tag->option);
        Mouse(WM_MOUSEMOVE, at);
        Mouse(WM_LBUTTONDOWN, at, MK_LBUTTON);
        Mouse(WM_LBUTTONUP, at);
        Settle();
    }
    // A right click at a point of the window, with the context menu request that follows it.
    void RightClickAt(POINT at) {
        RECT frame{};
        GetWindowRect(Hwnd(), &frame);
        Mouse(WM_MOUSEMOVE, at);
        Mouse(WM_RBUTTONDOWN, at, MK_RBUTTON);
        Mouse(WM_RBUTTONUP, at);
        SendMessage(Hwnd(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Hwnd()),
                    MAKELPARAM(static_cast<unsigned>(frame.left + at.x), static_cast<unsigned>(frame.top + at.y)));
        Settle();
    }

    // The thread is real: wait, with a bound, until its last message closed it.
    void WaitForDownload() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        ui.PumpUntilIdle();
        while (Panel().DownloadRunning() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ui.PumpUntilIdle();
        }
    }

    std::filesystem::path images;
};

TEST_F(EmoticonPanelTest, ThePageOpensTheFirstScopeWithItsGroupsTilesAndTitleTooltips) {
    EmoticonGroup& hello = AddGroup(11, 1, u"问候");
    AddGroup(12, 1, u"空的");
    AddEmoticon(hello, 101, u"一二三四五六七八九十", Write("a.gif"), Write("thumbnail_a.gif"));
    AddEmoticon(hello, 102, u"一二三四五六七八九十百", Write("b.png"));
    ASSERT_TRUE(Open(CFaqSortWnd::kModeTopLevel));
    ShowPage();

    EXPECT_EQ(Panel().CurrentType(), 1);
    EXPECT_EQ(Tags(Panel().TagBar(1)), (std::vector<std::u16string>{u"*?", u"?", u"✚"}));
    CTileLayoutUI* tiles = Panel().TileList(1);
    ASSERT_EQ(tiles->GetCount(), 2);
    EXPECT_TRUE(tiles->IsVisible());
    EXPECT_FALSE(Panel().EmptyView(1)->IsVisible());
    // The thumbnail stands for the image; a title of 10 characters has no tooltip, one of 11 has.
    EXPECT_NE(Still(101)->GetBkImage().find(u"thumbnail_a.gif"), std::u16string::npos);
    auto title = [&](int index) { return static_cast<CContainerUI*>(tiles->GetItemAt(index))->GetItemAt(1); };
    EXPECT_EQ(title(0)->GetToolTip(), u"");
    EXPECT_EQ(title(1)->GetToolTip(), u"一二三四五六七八九十百");

    // The empty group shows the empty view with its add button for an agent who may edit.
    PostMessage(Hwnd(), WM_CLICKTAG, 12, 3);
    Settle();
    EXPECT_EQ(Panel().SelectedGroup(1), 12);
    EXPECT_EQ(tiles->GetCount(), 0);
    EXPECT_TRUE(Panel().EmptyView(1)->IsVisible());
    EXPECT_TRUE(Find(u"pub_emoticon_empty_add_btn")->IsVisible());
}

TEST_F(EmoticonPanelTest, HoverMakesTheAnimationOnceAndPlaysOneAtATime) {
    EmoticonGroup& group = AddGroup(11, 1, u"问候");
    AddEmoticon(group, 101, u"甲", Write("a.gif"), Write("thumbnail_a.gif"));
    AddEmoticon(group, 102, u"乙", Write("b.gif"), Write("thumbnail_b.gif"));
    AddEmoticon(group, 103, u"丙", Write("c.png"));
    ASSERT_TRUE(Open(CFaqSortWnd::kModeTopLevel));
    ShowPage();
    auto gifs = [&] {
        std::vector<std::string> out;
        CTileLayoutUI* tiles = Panel().TileList(1);
        for (int i = 0; i < tiles->GetCount(); ++i) {
            auto* tile = static_cast<CContainerUI*>(tiles->GetItemAt(i));
            for (int k = 0; k < tile->GetCount(); ++k) {
                if (auto* gif = dynamic_cast<CGifAnimUI*>(tile->GetItemAt(k))) {
                    out.push_back(std::to_string(gif->GetTag()) + (gif->IsVisible() ? " shown" : " hidden"));
                }
            }
        }
        return out;
    };
    Fire(Still(101), UIEVENT_MOUSEENTER);
    EXPECT_EQ(gifs(), (std::vector<std::string>{"101 shown"}));
    EXPECT_FALSE(Still(101)->IsVisible());
    Fire(Still(102), UIEVENT_MOUSEENTER);
    EXPECT_EQ(gifs(), (std::vector<std::string>{"101 hidden", "102 shown"}));
    EXPECT_TRUE(Still(101)->IsVisible());
    Fire(Still(101), UIEVENT_MOUSEENTER);
    EXPECT_EQ(gifs(), (std::vector<std::string>{"101 shown", "102 hidden"})) << "made once";
    // A still image that is no GIF stops every animation; leaving the list does too.
    Fire(Still(103), UIEVENT_MOUSEENTER);
    EXPECT_EQ(gifs(), (std::vector<std::string>{"101 hidden", "102 hidden"}));
    Fire(Still(101), UIEVENT_MOUSEENTER);
    Fire(Panel().TileList(1), UIEVENT_MOUSELEAVE);
    EXPECT_EQ(gifs(), (std::vector<std::string>{"101 hidden", "102 hidden"}));
}

TEST_F(EmoticonPanelTest, AClickPreviewsAfterTheDoubleClickTimeAndADoubleClickSendsInstead) {
    EmoticonGroup& group = AddGroup(11, 1, u"问候");
    AddEmoticon(group, 101, u"甲", Write("a.gif"), Write("thumbnail_a.gif"));
    AddEmoticon(group, 102, u"乙", Missing("b.gif"));
    ASSERT_TRUE(Open(CFaqSortWnd::kModeTopLevel));
    ShowPage();
    FaqSender& sender = FaqSender::GetInstance();
    Chat();

    ui.System().SetDoubleClickTime(400);
    Fire(Still(101), UIEVENT_BUTTONDOWN);
    EXPECT_EQ(window->PreviewImages(), std::vector<std::u16string>{Write("a.gif")});
    ui.AdvanceBy(449);
    Settle();
    EXPECT_TRUE(dialogs.empty());
    ui.AdvanceBy(1);
    Settle();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].message, static_cast<UINT>(WM_SHOW_VIEW_IMAGE));

    dialogs.clear();
    Fire(Still(101), UIEVENT_BUTTONDOWN);
    Fire(Still(101), UIEVENT_DBLCLICK);
    ui.AdvanceBy(500);
    Settle();
    EXPECT_TRUE(dialogs.empty()) << "a double click opens no preview";
    sender.Queue().WaitIdle();
    EXPECT_EQ(sender.emoticonSendCounts[101], 1);
    // The placeholder of a missing image sends nothing.
    Fire(Still(102), UIEVENT_DBLCLICK);
    EXPECT_EQ(sender.emoticonSendCounts.count(102), 0u);
}

TEST_F(EmoticonPanelTest, TheEmoticonMenuGreysWhatTheAgentMayNotDo) {
    EmoticonGroup& group = AddGroup(11, 1, u"问候");
    AddEmoticon(group, 101, u"甲", Write("a.gif"));
    ASSERT_TRUE(Open(CFaqSortWnd::kModeTopLevel));
    ShowPage();
    const struct {
        bool rights;
        std::vector<std::u16string> items;
    } cases[] = {
        {true, {u"修改表情", u"删除表情", u"复制表情", u"移动表情", u"添加表情", u"复制到剪贴板"}},
        {false, {u"-修改表情", u"-删除表情", u"-复制表情", u"-移动表情", u"-添加表情", u"复制到剪贴板"}},
    };
    for (const auto& c : cases) {
        AllRights(c.rights);
        const size_t before = ui.Menus().Tracked().size();
        Fire(Still(101), UIEVENT_RBUTTONDOWN);
        ASSERT_EQ(ui.Menus().Tracked().size(), before + 1);
        EXPECT_EQ(Texts(ui.Menus().Tracked().back()), c.items) << c.rights;
        EXPECT_EQ(Panel().MenuEmoticon(), 101);
    }
    // "修改表情" opens the edit dialog with the emoticon's fields.
    AllRights(true);
    ui.Menus().Choose(EMOTICON_MODIFY);
    Fire(Still(101), UIEVENT_RBUTTONDOWN);
    Settle();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].message, static_cast<UINT>(WM_SHOW_MOD_EMOTICON));
    EXPECT_EQ(dialogs[0].id, 101);
    EXPECT_EQ(dialogs[0].text, u"甲");
    EXPECT_EQ(dialogs[0].caption, u"修改表情");
}

TEST_F(EmoticonPanelTest, TheDepartmentMenuNeedsTwoDepartmentsAndChecksTheCurrent) {
    GlobalData& data = GlobalData::GetInstance();
    AddGroup(31, 3, u"客服部", 7);
    AddGroup(32, 3, u"销售部", 8);
    data.loginUser.emoticonGroup = DepartmentChoice{7, u"客服部", 0};
    const struct {
        std::vector<UserGroup> departments;
        std::vector<std::u16string> items;
    } cases[] = {
        {{UserGroup{7, "客服部", false, 0, {}}}, {}},
        {{UserGroup{7, "客服部", false, 0, {}}, UserGroup{8, "一个名字很长很长的销售部门", false, 0, {}}},
         {u"*客服部", u"一个名字很长很长的销..."}},
    };
    for (const auto& c : cases) {
        data.loginUser.groupList = c.departments;
        ASSERT_TRUE(Open(CFaqSortWnd::kModeTopLevel));
        ShowPage();
        const size_t before = ui.Menus().Tracked().size();
        Panel().OnSwitchGroupImage();
        Settle();
        EXPECT_EQ(Panel().CurrentType(), 3);
        if (c.items.empty()) {
            EXPECT_EQ(ui.Menus().Tracked().size(), before);
        } else {
            ASSERT_EQ(ui.Menus().Tracked().size(), before + 1);
            EXPECT_EQ(Texts(ui.Menus().Tracked().back()), c.items);
        }
        DestroyWindow(Hwnd());
        ui.PumpUntilIdle();
        window = nullptr;
    }
    // Choosing the second department in the menu rebuilds the group scope for it.
    ASSERT_TRUE(Open(CFaqSortWnd::kModeTopLevel));
    ShowPage();
    ui.Menus().onTrack = [this](const TrackedMenu& menu) {
        for (const MenuItem& item : menu.items) {
            if (item.text == u"一个名字很长很长的销...") {
                ui.Menus().Choose(item.id);
            }
        }
    };
    Panel().OnSwitchGroupImage();
    ui.Menus().onTrack = nullptr;
    Settle();
    EXPECT_EQ(data.loginUser.emoticonGroup.id, 8);
    EXPECT_EQ(Panel().SelectedGroup(3), 32);
}

TEST_F(EmoticonPanelTest, TheDownloadThreadWorksOnACopyAndAlwaysEnds) {
    EmoticonGroup& net = AddGroup(5, 0, u"热门");
    AddEmoticon(net, 501, u"甲", Write("n1.gif"));
    AddEmoticon(net, 502, u"乙", Missing("n2.gif"));
    ASSERT_TRUE(Open(CFaqSortWnd::kModeTopLevel));
    std::atomic<int> calls{0};
    Panel().SetDownloader([&](std::u16string_view, std::u16string_view local) {
        ++calls;
        std::ofstream(std::filesystem::path(std::u16string(local)), std::ios::binary) << "GIF89a";
        return std::u16string();
    });
    ShowPage();
    PostMessage(Hwnd(), WM_CLICKTAG, 0, 0);
    Panel().OnScopeTab(0, nullptr);
    Settle();
    // The placeholder of 502 asked for a download; the thread fetched it and the tile took it.
    WaitForDownload();
    Settle();
    EXPECT_FALSE(Panel().DownloadRunning());
    EXPECT_EQ(calls.load(), 1);
    EXPECT_NE(Still(502)->GetBkImage().find(u"n2.gif"), std::u16string::npos);

    // All images on disk: nothing fetched; no network group: the thread ends at once. Either way
    // its handle is closed so the next request starts a new one.
    for (bool withGroup : {true, false}) {
        if (!withGroup) {
            Panel().TagBar(0)->SetSelectedId(-1);
        }
        PostMessage(Hwnd(), WM_DOWNLOAD_EMOTICON, 0, 0);
        WaitForDownload();
        Settle();
        EXPECT_FALSE(Panel().DownloadRunning()) << withGroup;
        EXPECT_EQ(calls.load(), 1) << withGroup;
    }
    EXPECT_NE(Log().find("close thread"), std::string::npos);
}

TEST_F(EmoticonPanelTest, TheSortDialogOfEmoticonGroupsIsKindThreeWithTheScopeInItsTitle) {
    AddGroup(21, 2, u"我的");
    ASSERT_TRUE(Open(CFaqSortWnd::kModeTopLevel));
    ShowPage();
    Panel().OnScopeTab(2, nullptr);
    Settle();
    Send(WM_COMMAND, EMOTICON_GROUP_SORT);
    Settle();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].message, static_cast<UINT>(WM_SHOW_SORT_EMOTICON_GROUP));
    EXPECT_EQ(dialogs[0].kind, 3);
    EXPECT_EQ(dialogs[0].scope, 2);
    EXPECT_EQ(dialogs[0].caption, u"分类排序（个人表情）");
}

TEST_F(EmoticonPanelTest, TheOpenersHandTheEmoticonDialogsTheirSubject) {
    EmoticonGroup& mine = AddGroup(21, 2, u"我的");
    AddEmoticon(mine, 201, u"好的", Write("ok.gif"));
    ASSERT_TRUE(Open(CFaqSortWnd::kModeTopLevel));
    ShowPage();
    Panel().OnScopeTab(2, nullptr);
    Settle();
    const struct {
        UINT message;
        int id;
        int kind, requestId, parentId, scope;
    } cases[] = {
        {WM_SHOW_ADD_EMOTICON_GROUP, 0, 0, 0, 0, 2},
        {WM_SHOW_MOD_EMOTICON_GROUP, 21, 0, 21, 0, 2},
        {WM_SHOW_ADD_EMOTICON, 0, 0, 21, 0, 2}, // the bar's group
        {WM_SHOW_CLONE_EMOTICON, 201, 5, 201, 21, 2},
        {WM_SHOW_MOVE_EMOTICON, 201, 6, 201, 21, 2},
        {WM_SHOW_CLONE_EMOTICON_GROUP, 21, 7, 21, 0, 2},
        {WM_SHOW_MOVE_EMOTICON_GROUP, 21, 8, 21, 0, 2},
    };
    for (const auto& c : cases) {
        dialogs.clear();
        PostMessage(Hwnd(), c.message, static_cast<WPARAM>(c.id), 0);
        Settle();
        ASSERT_EQ(dialogs.size(), 1u) << c.message;
        EXPECT_EQ(dialogs[0].kind, c.kind) << c.message;
        EXPECT_EQ(dialogs[0].id, c.requestId) << c.message;
        EXPECT_EQ(dialogs[0].parentId, c.parentId) << c.message;
        EXPECT_EQ(dialogs[0].scope, c.scope) << c.message;
        EXPECT_EQ(dialogs[0].owner, Hwnd()) << c.message;
    }
    // An id the cache lacks opens nothing.
    dialogs.clear();
    for (UINT message : {WM_SHOW_MOD_EMOTICON, WM_SHOW_CLONE_EMOTICON, WM_SHOW_MOVE_EMOTICON_GROUP}) {
        PostMessage(Hwnd(), message, 999, 0);
    }
    Settle();
    EXPECT_TRUE(dialogs.empty());

    // The heights the agent gave the bars come back (as after the first sync).
    kbtest::Setting().tagHeightEmoticonPri = 77;
    Panel().TagBar(2)->SetFixedHeight(30);
    Panel().ApplyStoredBarHeights();
    EXPECT_EQ(Panel().TagBar(2)->GetFixedHeight(), 77);
}

TEST_F(EmoticonPanelTest, AClickOnAnotherGroupTagLeavesOnlyThatTagSelected) {
    EmoticonGroup& hello = AddGroup(11, 1, u"问候");
    EmoticonGroup& thanks = AddGroup(12, 1, u"感谢");
    AddGroup(13, 1, u"再见");
    AddGroup(21, 2, u"我的");
    AddGroup(22, 2, u"收藏");
    AddEmoticon(hello, 101, u"你好", Write("a.gif"));
    AddEmoticon(thanks, 102, u"谢谢", Write("b.gif"));
    ASSERT_TRUE(Open(CFaqSortWnd::kModeTopLevel));
    ShowPage();
    CTagUIContainer* bar = Panel().TagBar(1);
    EXPECT_EQ(CheckedTags(bar), std::vector<int>{11});

    ClickGroupTag(1, 12);
    EXPECT_EQ(CheckedTags(bar), std::vector<int>{12});
    EXPECT_EQ(Panel().SelectedGroup(1), 12);
    ASSERT_EQ(Panel().TileList(1)->GetCount(), 1);
    EXPECT_EQ(Panel().TileList(1)->GetItemAt(0)->GetTag(), 102u);
    ClickGroupTag(1, 13);
    EXPECT_EQ(CheckedTags(bar), std::vector<int>{13});
    // The group shown stays selected when it is clicked again.
    ClickGroupTag(1, 13);
    EXPECT_EQ(CheckedTags(bar), std::vector<int>{13});

    // Each scope's bar is a group of its own: a click in the private bar leaves the public one be.
    Panel().OnScopeTab(2, nullptr);
    Settle();
    ClickGroupTag(2, 22);
    EXPECT_EQ(CheckedTags(Panel().TagBar(2)), std::vector<int>{22});
    EXPECT_EQ(CheckedTags(bar), std::vector<int>{13});
}

TEST_F(EmoticonPanelTest, AColourChangeRedrawsTheGroupBarsKeepingTheirSelection) {
    AddGroup(11, 1, u"问候");
    AddGroup(12, 1, u"感谢");
    AddGroup(21, 2, u"我的");
    for (const int mode : {CFaqSortWnd::kModeDrillDown, CFaqSortWnd::kModeTopLevel, CFaqSortWnd::kModeTree}) {
        kbtest::Setting().cateColorAdapt = false;
        kbtest::Setting().cateColorPub = GlobalData::GetInstance().colors[0].id;
        ASSERT_TRUE(Open(mode));
        ShowPage();
        Panel().OnScopeTab(2, nullptr);
        Panel().OnScopeTab(1, nullptr);
        Settle();
        ClickGroupTag(1, 12);
        CTagUIContainer* pub = Panel().TagBar(1);
        CTagUIContainer* pri = Panel().TagBar(2);

        Post(WM_SET_CATE_COLOR, 12, 1); // 拂晓蓝 for the public scope
        for (const auto& tag : pub->Tags()) {
            EXPECT_NE(tag->attributes.find(u"textcolor=\"#ff1677ff\""), std::u16string::npos) << mode << " " << tag->id;
        }
        EXPECT_EQ(CheckedTags(pub), std::vector<int>{12}) << mode;
        EXPECT_EQ(Panel().SelectedGroup(1), 12) << mode;
        EXPECT_NE(pub->FindTag(12)->option->GetText(), u"") << mode;

        kbtest::Setting().cateColorAdapt = true;
        Post(WM_CATE_REDRAW);
        for (const CTagUIContainer* bar : {pub, pri}) {
            ASSERT_FALSE(bar->Tags().empty()) << mode;
            for (const auto& tag : bar->Tags()) {
                EXPECT_NE(tag->attributes.find(u"bordersize=\"0\""), std::u16string::npos) << mode << " " << tag->id;
                EXPECT_NE(tag->attributes.find(u"textcolor=\"#FFffffff\""), std::u16string::npos) << mode;
            }
        }
        EXPECT_EQ(CheckedTags(pub), std::vector<int>{12}) << mode;
        EXPECT_EQ(CheckedTags(pri), std::vector<int>{21}) << mode;
        DestroyWindow(Hwnd());
        ui.PumpUntilIdle();
        window = nullptr;
    }
}

TEST_F(EmoticonPanelTest, ARightClickOnATileListsFreeAreaOffersToAddEmoticons) {
    EmoticonGroup& hello = AddGroup(11, 1, u"问候");
    EmoticonGroup& hot = AddGroup(5, 0, u"热门");
    AddEmoticon(hello, 101, u"你好", Write("a.gif"));
    AddEmoticon(hot, 501, u"赞", Write("n.gif"));
    ASSERT_TRUE(Open(CFaqSortWnd::kModeTopLevel));
    ShowPage();
    auto freeArea = [&](int type) {
        const RECT& rc = Panel().TileList(type)->GetPos();
        return POINT{(rc.left + rc.right) / 2, rc.bottom - 10};
    };
    const struct {
        int type;
        bool rights;
        std::vector<std::u16string> items; // empty: no menu
    } cases[] = {
        {1, true, {u"添加表情"}}, {1, false, {}}, {0, true, {}}, // network emoticons are the service's
    };
    for (const auto& c : cases) {
        AllRights(c.rights);
        Panel().OnScopeTab(c.type, nullptr);
        Settle();
        const size_t before = ui.Menus().Tracked().size();
        RightClickAt(freeArea(c.type));
        if (c.items.empty()) {
            EXPECT_EQ(ui.Menus().Tracked().size(), before) << c.type << " " << c.rights;
        } else {
            ASSERT_EQ(ui.Menus().Tracked().size(), before + 1) << c.type << " " << c.rights;
            EXPECT_EQ(Texts(ui.Menus().Tracked().back()), c.items);
        }
    }

    // Chosen, it opens the add dialog for the group shown.
    AllRights(true);
    Panel().OnScopeTab(1, nullptr);
    Settle();
    ui.Menus().Choose(EMOTICON_ADD);
    RightClickAt(freeArea(1));
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].message, static_cast<UINT>(WM_SHOW_ADD_EMOTICON));
    EXPECT_EQ(dialogs[0].id, 11);
    EXPECT_EQ(dialogs[0].caption, u"添加表情");

    // On a tile the emoticon's own menu opens, and only that one.
    const size_t before = ui.Menus().Tracked().size();
    RightClickAt(Center(Still(101)));
    ASSERT_EQ(ui.Menus().Tracked().size(), before + 1);
    EXPECT_EQ(Texts(ui.Menus().Tracked().back()).front(), u"修改表情");
}

// The settings are saved at every exit and sync, and the next start reads the bar heights back as the
// most a bar may take: a bar fitted to a few tags must not hold the bar down once a sync brings more.
TEST_F(EmoticonPanelTest, GroupBarsStayFittedToTheirTagsFromStartToStart) {
    int nextId = 10;
    auto addGroups = [&](int count) {
        for (int i = 0; i < count; ++i, ++nextId) {
            for (int type = 0; type < 4; ++type) {
                AddGroup(type * 100 + nextId, type, u"分组" + Utf8ToUtf16(std::to_string(nextId)));
            }
        }
    };
    struct Start {
        int groupsAdded; // before this start, as a sync between starts brings them
        int lines;       // tag lines the bars need
    };
    const std::vector<Start> starts = {{2, 1}, {0, 1}, {12, 4}, {0, 4}};
    for (size_t n = 0; n < starts.size(); ++n) {
        addGroups(starts[n].groupsAdded);
        ASSERT_TRUE(Open(CFaqSortWnd::kModeTopLevel));
        ShowPage();
        for (int type = 0; type < 4; ++type) {
            Panel().OnScopeTab(type, nullptr);
            Settle();
            const CTagUIContainer* bar = Panel().TagBar(type);
            EXPECT_EQ(bar->GetLineCount() + 1, starts[n].lines) << "start " << n << " scope " << type;
            EXPECT_EQ(bar->GetHeight(), std::min(120, bar->GetContentHeight() + 4))
                << "start " << n << " scope " << type;
            // Only the bar shown has a height: a save can come with any scope in front.
            SaveFaqWndLayoutConfig();
        }
        DestroyWindow(Hwnd());
        ui.PumpUntilIdle();
        window = nullptr;
    }
}

// Every tag bar, of the replies and of the emoticons, as the agent sees it in turn, with the
// settings saved while each is in front; a new start then shows them again.
TEST_F(EmoticonPanelTest, EveryTagBarHasItsHeightAgainAfterSavesAndANewStart) {
    for (int type = 0; type < 4; ++type) {
        for (int i = 0; i < 3; ++i) {
            AddGroup(type * 100 + 10 + i, type, u"分组" + Utf8ToUtf16(std::to_string(i)));
        }
    }
    const std::array<std::u16string_view, 3> scopeOptions = {u"pub_faq_option", u"pri_faq_option", u"grp_faq_option"};
    // The seven bars' heights as the agent shows them in turn; a save with each in front when asked.
    auto visit = [&](bool save) {
        std::vector<int> heights;
        Find<COptionUI>(u"side_faq_option")->Selected(true);
        Settle();
        for (int scope = 1; scope <= 3; ++scope) {
            Find<COptionUI>(scopeOptions[static_cast<size_t>(scope - 1)])->Selected(true);
            Settle();
            EXPECT_TRUE(window->GetTagBar(scope)->IsVisible()) << scope;
            heights.push_back(window->GetTagBar(scope)->GetHeight());
            if (save) {
                SaveFaqWndLayoutConfig();
            }
        }
        ShowPage();
        for (int type : {1, 2, 3, 0}) {
            Panel().OnScopeTab(type, nullptr);
            Settle();
            heights.push_back(Panel().TagBar(type)->GetHeight());
            if (save) {
                SaveFaqWndLayoutConfig();
            }
        }
        return heights;
    };
    // The settings keys of the seven bars, in the order of visit.
    auto keys = [] {
        SystemSetting& s = kbtest::Setting();
        return std::vector<int*>{&s.tagHeightPub,         &s.tagHeightPri,         &s.tagHeightGrp,
                                 &s.tagHeightEmoticonPub, &s.tagHeightEmoticonPri, &s.tagHeightEmoticonGrp,
                                 &s.tagHeightEmoticonNet};
    };
    auto stored = [&] {
        std::vector<int> values;
        for (const int* key : keys()) {
            values.push_back(*key);
        }
        return values;
    };
    int nextGroup = 20;
    struct Case {
        int stored;
        int groupsBySync; // groups a sync brings each emoticon scope while the window runs
        int windowHeight; // while the settings are saved; the starts are 640 high
    };
    // At the 300 px least height a bar may take at most 150: a height held down by that is the
    // window's, not the agent's. An emoticon bar fitted to its few tags keeps its bound, so that the
    // groups a sync brings find room.
    const std::vector<Case> cases = {
        {200, 0, 300}, {200, 0, 640}, {90, 0, 300}, {120, 14, 640}, {200, 14, 300},
    };
    for (const Case& c : cases) {
        for (int* key : keys()) {
            *key = c.stored;
        }
        ASSERT_TRUE(Open(CFaqSortWnd::kModeTopLevel));
        visit(false);
        if (c.groupsBySync > 0) {
            for (int i = 0; i < c.groupsBySync; ++i, ++nextGroup) {
                for (int type = 0; type < 4; ++type) {
                    AddGroup(type * 100 + nextGroup, type, u"新分组" + Utf8ToUtf16(std::to_string(nextGroup)));
                }
            }
            FaqCateParam sync;
            sync.key = TREE_SYNC_PERIOD;
            window->Receive(sync);
            Settle();
        }
        const std::vector<int> before = visit(false);
        SetWindowPos(Hwnd(), nullptr, 0, 0, 360, c.windowHeight, SWP_NOZORDER | SWP_NOACTIVATE);
        Settle();
        visit(true);
        EXPECT_THAT(stored(), Each(c.stored)) << c.stored << " +" << c.groupsBySync << " at " << c.windowHeight;
        DestroyWindow(Hwnd());
        ui.PumpUntilIdle();
        window = nullptr;

        ASSERT_TRUE(Open(CFaqSortWnd::kModeTopLevel));
        EXPECT_EQ(visit(false), before) << c.stored << " +" << c.groupsBySync << " at " << c.windowHeight;
        DestroyWindow(Hwnd());
        ui.PumpUntilIdle();
        window = nullptr;
    }
}

} // namespace
