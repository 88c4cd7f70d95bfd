// An emoticon's keyword changed from its tile's menu under a real X server: the right click opens
// the menu, "修改表情" the edit, the stand-in records the update, and the tile shows the keyword the
// service stored once the result arrives.

#include "tests/media_documents/x11/DocumentX11Support.h"
#include "E2eSupport.h"

#include "data/ConfigManager.h"
#include "data/EmoticonConf.h"
#include "kbwindow/EmoticonPanel.h"
#include "kbwindow/FaqSortWnd.h"
#include "media/dialogs/ModEmoticonWnd.h"
#include "platform/desktop/X11Desktop.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/TileLayoutUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/image/Image.h"
#include "platform/win/testing/UiTestHarness.h"
#include "service/TaskManager.h"

using e2e::WaitUntil;

namespace {

using namespace doctest;

// Fixture for the emoticon edit flow: it makes the current user a creator with every edit right,
// loads emoticon 101 into both the account database and the service data, and opens the
// knowledge-base window with a dialog hook that builds the edit window itself.
class EmoticonEditX11Test : public DocumentX11Test {
protected:
    void SetUp() override {
        DocumentX11Test::SetUp();
        // An ASSERT failure in the base SetUp returns only from that function, so without this
        // check the rest would run with no desktop or window manager.
        if (HasFatalFailure()) {
            return;
        }
        GlobalData& data = GlobalData::GetInstance();
        // Without creator status and edit rights, the tile menu item would be greyed and the check
        // at the end of the menu hook would not record its id.
        data.loginUser.loginInfo.user.creator = true;
        data.canEditPublic = data.canEditPrivate = data.canEditGroup = true;

        // Emoticon 101 "您好" of public group 11, in the account database and at the stand-in.
        picture = m_home / "hello.png";
        Image image;
        // A real 64 x 64 PNG gives the tile a picture file to load, so the tile is built without a
        // download.
        image.Create(64, 64, 0xFF3A84FF);
        ASSERT_TRUE(image.Save(picture, ImageFormat::Png));
        View().Exec("INSERT INTO T_Emoticon_Group (Id, Type, ParentId, ShowOrder, Name) VALUES (11, 1, 0, 1, '问候')");
        View().Exec("INSERT INTO T_Emoticon_Info (Id, Type, ParentId, ShowOrder, Title, Name, Path) VALUES "
                    "(101, 1, 11, 1, '您好', 'hello.png', 'emoticon/hello.png')");
        // The service holds the same record as the database, so the update request names an
        // emoticon the service knows.
        Service().EditData([](nlohmann::json& stored) {
            stored["emoticons"].push_back({{"id", 101}, {"type", 1}, {"parentId", 11}, {"showOrder", 1},
                                           {"title", "您好"}, {"path", "emoticon/hello.png"}, {"delFlag", 0}});
        });
        // The cache is reloaded before LocalFile is set; reloading afterwards would rebuild the
        // emoticon without the local picture.
        data.ReloadEmoticonCache();
        if (Emoticon* emoticon = data.GetEmoticonConf().FindEmoticon(101)) {
            emoticon->LocalFile = FromFsPath(picture);
        }
        // The update goes out on the HTTP thread, so the result reaches the window asynchronously,
        // which is why the test polls for the new title.
        TaskManager::GetInstance().StartHttpThread();

        FaqSortServices services;
        // The real edit, shown without its own loop so that the test can type into it.
        services.openDialog = [this](const FaqDialogRequest& request) {
            if (request.message != WM_SHOW_MOD_EMOTICON) {
                return;
            }
            // images.at throws if the request carries fewer than two images.
            edit = WindowImplBase::New<CModEmoticonWnd>(ModEmoticonFields{
                request.id, request.text, request.images.at(0), request.images.at(1), request.owner});
            // Create only, with no modal loop of its own, so control returns to the test, which
            // fills the fields and presses save itself.
            editHwnd = edit->Create(nullptr, kTitleModEmoticon, UI_WNDSTYLE_DIALOG, 0);
        };
        window = CreateFaqSortWnd(std::move(services));
        ASSERT_TRUE(window);
    }
    void TearDown() override {
        // The window object goes with its window; only the handle tells whether it still lives.
        if (IsWindow(editHwnd)) {
            DestroyWindow(editHwnd);
        }
        if (window) {
            DestroyWindow(window->GetHWND());
        }
        // Pumping lets the destroy messages run before the shared emoticon groups and user data
        // are cleared under them.
        Ui().PumpUntilIdle();
        GlobalData& data = GlobalData::GetInstance();
        EmoticonConf& conf = data.GetEmoticonConf();
        conf.ClearGroups(conf.publicGroups);
        data.loginUser.loginInfo.user = LoginUser{};
        data.canEditPublic = data.canEditPrivate = data.canEditGroup = false;
        DocumentX11Test::TearDown();
    }
    std::u16string TileTitle() {
        // The title label is the second child of the first tile in list 1; an empty string means
        // no tile is shown yet.
        auto* tile = static_cast<CContainerUI*>(window->Emoticons()->TileList(1)->GetItemAt(0));
        return tile ? tile->GetItemAt(1)->GetText() : std::u16string();
    }

    std::filesystem::path picture;
    CFaqSortWnd* window = nullptr;
    CModEmoticonWnd* edit = nullptr;
    HWND editHwnd = nullptr;
};

TEST_F(EmoticonEditX11Test, AKeywordChangedFromTheTileMenuShowsOnTheTile) {
    ShowWindow(window->GetHWND(), SW_SHOWNOACTIVATE);
    CPaintManagerUI& pm = window->GetPaintManager();
    // The image option switches the window to the emoticon page; UpdateLayout then gives the tiles
    // real positions for GetPos.
    pm.FindControl<COptionUI>(u"side_image_option")->Activate();
    Ui().PumpUntilIdle();
    pm.UpdateLayout();
    ASSERT_EQ(TileTitle(), u"您好");
    CControlUI* tile = pm.FindControl(u"emoticon_label_101");
    ASSERT_NE(tile, nullptr);

    UINT modifyId = 0;
    // The hook records the id of the menu item with this text only when it is enabled, so the
    // check after the dialog opens proves the chosen command was really offered.
    Ui().Menus().onTrack = [&](const TrackedMenu& menu) {
        for (const MenuItem& item : menu.items) {
            if (item.text == u"修改表情" && !item.IsGrayed()) {
                modifyId = item.id;
            }
        }
    };
    Ui().Menus().Choose(EMOTICON_MODIFY);
    const RECT& rc = tile->GetPos();
    // The click goes to the tile's centre; for a tile at {10, 20, 74, 84} that is (42, 52).
    const LPARAM at =
        MAKELPARAM(static_cast<unsigned>((rc.left + rc.right) / 2), static_cast<unsigned>((rc.top + rc.bottom) / 2));
    SendMessage(window->GetHWND(), WM_RBUTTONDOWN, MK_RBUTTON, at);
    SendMessage(window->GetHWND(), WM_RBUTTONUP, 0, at);
    // The dialog opens from message handling, so the wait pumps messages on each poll.
    ASSERT_TRUE(WaitUntil([&] {
        Ui().PumpUntilIdle();
        return edit != nullptr;
    }, kWait));
    EXPECT_EQ(modifyId, static_cast<UINT>(EMOTICON_MODIFY));

    CPaintManagerUI& editPm = edit->GetPaintManager();
    auto* keyword = editPm.FindControl<CEditUI>(u"image_title_edit");
    EXPECT_EQ(keyword->GetText(), u"您好");
    keyword->SetText(u"早上好");
    editPm.FindControl<CButtonUI>(u"save_image_btn")->Activate();
    ASSERT_TRUE(WaitUntil([&] {
        Ui().PumpUntilIdle();
        return TileTitle() == u"早上好";
    }, kWait));
    // Exactly one update request: saving must not resend.
    ASSERT_EQ(Server().CountRequests("/client/emoticon/update"), 1u);
    for (const standin::RecordedRequest& request : Server().Requests()) {
        if (request.path == "/client/emoticon/update") {
            EXPECT_EQ(request.Field("emoticonId"), "101");
            EXPECT_EQ(request.Field("title"), "早上好");
            EXPECT_EQ(request.Field("path"), "emoticon/hello.png");
        }
    }
    EXPECT_FALSE(IsWindow(editHwnd));
}

} // namespace
