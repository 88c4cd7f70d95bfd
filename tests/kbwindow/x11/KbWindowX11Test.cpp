// The knowledge-base window with a real X server (Xvfb with openbox, started by run-under-x) and the
// fake chat app: a reply's global hotkey and a double click on a reply row put the reply into the
// app's input box, the window docks beside the app as it moves, and a keyword typed into its search
// page finds a reply to send and goes into the search history.

#include "E2eSupport.h"
#include "ChatAppReports.h"
#include "PanelX11Support.h"
#include "KeyPresses.h"
#include "chatapp/FaqSender.h"
#include "chatapp/FollowCheck.h"
#include "chatapp/FollowManager.h"
#include "chatapp/HotkeyManager.h"
#include "chatapp/SendQueue.h"
#include "data/ConfigManager.h"
#include "data/DatabaseManager.h"
#include "foundation/Digest.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/SkinArchive.h"
#include "foundation/UiTexts.h"
#include "kbwindow/FaqListItemUI.h"
#include "kbwindow/FaqSortMessages.h"
#include "kbwindow/FaqSortWnd.h"
#include "kbwindow/EmoticonPanel.h"
#include "kbwindow/TagUIContainer.h"
#include "platform/desktop/Input.h"
#include "platform/desktop/X11Desktop.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/HorizontalLayoutUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/VerticalLayoutUI.h"
#include "platform/image/Image.h"
#include "platform/win/VirtualKeys.h"
#include "platform/win/testing/UiTestHarness.h"
#include "tests/kbwindow/SampleKnowledge.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using e2e::FakeChatApp;
using e2e::WaitUntil;
using x11test::IsReturn;
using x11test::PastedText;

namespace {

// The limit handed to the waits for the desktop, the app, the window and the app's text reply.
constexpr int kWait = 15000;

// Each test gets a fresh X desktop, a main window that turns hotkeys into reply sends, and a
// knowledge-base window built from the sample knowledge. The fixture's state lives in globals, so
// TearDown undoes what SetUp set.
class KbWindowX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        // The desktop is started with the main window's handle, and SetUp stops here if it fails,
        // before any global is touched.
        desktop = x11test::StartPanelDesktop(ui, main.Handle(), kWait);
        ASSERT_TRUE(desktop);
        GlobalData& data = GlobalData::GetInstance();
        // A dock width of 360 is what TheWindowDocksBesideTheAppAndFollowsItsMoves expects the
        // docked window to be.
        data.panelWidth = 360;
        data.dockWidth = data.dockHeight = 360;
        data.loginUser.loginInfo.user.creator = true;
        data.canEditPublic = data.canEditPrivate = data.canEditGroup = true;
        SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
        // The window docks to the app's right, not its bottom, and sends run with no interval. A
        // direct send ends with Enter, but a hotkey send does not.
        setting.winMode = 1;
        setting.showFloat = false;
        setting.SorbRight = true;
        setting.SorbBottom = false;
        setting.firstRunAtStart = false;
        setting.sendInterval = 0;
        setting.senddirect = true;
        setting.senddirecthotkey = false;
        // The sample knowledge holds replies 102 and 103, which the tests look up by id.
        kbtest::BuildSampleKnowledge(data.faqConf);
        // Made after the settings and knowledge above, so the window is built from them.
        window = CreateFaqSortWnd();
        ASSERT_TRUE(window);
    }
    void TearDown() override {
        // Waits for queued sends to finish before the window is destroyed.
        FaqSender::GetInstance().Queue().WaitIdle();
        // Clears the registered hotkeys so the next test registers its own from nothing.
        HotkeyManager::GetInstance().ResetForTest();
        if (window) {
            DestroyWindow(window->GetHWND());
        }
        // Pumps until idle so the destruction is handled before the desktop is ended.
        ui.PumpUntilIdle();
        GlobalData& data = GlobalData::GetInstance();
        data.loginUser.loginInfo.user = LoginUser{};
        data.canEditPublic = data.canEditPrivate = data.canEditGroup = false;
        x11test::EndPanelDesktop(desktop);
    }

    // The fake app, larger than the smallest window the panel docks to, in front.
    void StartApp(FakeChatApp& app) {
        // The supported app list names the class FakeChat, the class the test apps are started
        // with.
        ASSERT_TRUE(app.Ready(kWait));
        ConfigManager::GetInstance().ParseSupportImJson(
            R"({"profile":{"supportim":[{"id":"FakeChat","name":"测试","exe":"fake_chat_app","class":"FakeChat",)"
            R"("hook":10,"click":0}]}})");
        chat = HandleFromForeignId(app.Window());
        const std::string id = std::to_string(app.Window());
        // Resized to 700 by 500 and activated. The later wait holds until the desktop itself
        // reports the app in front and at least 500 high.
        ASSERT_EQ(e2e::Run({"xdotool", "windowsize", "--sync", id, "700", "500"}).status, 0);
        ASSERT_EQ(e2e::Run({"xdotool", "windowactivate", "--sync", id}).status, 0);
        ASSERT_TRUE(WaitUntil([&] { return desktop->ForegroundWindow() == chat; }, kWait));
        RECT rect{};
        ASSERT_TRUE(WaitUntil([&] { return desktop->GetWindowRect(chat, &rect) && RectHeight(rect) >= 500; }, kWait));
    }
    // A double click in the middle of the row's answer.
    void DoubleClick(CFaqListItemUI& row) {
        const RECT& rc = row.GetAnswerLabel()->GetPos();
        // The midpoint of the answer label: for a label from 10 to 310 across and 40 to 80 down,
        // the click lands at 160, 60.
        const LPARAM at = MAKELPARAM(static_cast<unsigned>((rc.left + rc.right) / 2),
                                     static_cast<unsigned>((rc.top + rc.bottom) / 2));
        // Down, up, double click, up is the order of messages a real double click produces.
        SendMessage(window->GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessage(window->GetHWND(), WM_LBUTTONUP, 0, at);
        SendMessage(window->GetHWND(), WM_LBUTTONDBLCLK, MK_LBUTTON, at);
        SendMessage(window->GetHWND(), WM_LBUTTONUP, 0, at);
    }
    // What reached the app once the sends are done: "paste <text>" and "enter", in order.
    std::vector<std::string> SendSteps(FakeChatApp& app) {
        std::vector<std::string> steps;
        // Reports other than pastes and Return are left out of the list.
        for (const nlohmann::json& report : Reports(app)) {
            if (report.value("event", "") == "paste") {
                steps.push_back("paste " + PastedText(report));
            } else if (IsReturn(report)) {
                steps.push_back("enter");
            }
        }
        return steps;
    }
    // What the main window does with a reply's hotkey.
    std::optional<LRESULT> OnMainMessage(UINT message, WPARAM wParam) {
        // Only a hotkey whose command is a reply send is forwarded, as a posted message carrying
        // the reply id. Every message gets nullopt back.
        if (message == WM_HOTKEY) {
            const HotkeyCommand command = HotkeyManager::GetInstance().CommandOf(wParam);
            if (command.kind == HotkeyCommand::SendReply) {
                PostMessage(window->GetHWND(), WM_SEND_FAQ_HOTKEY, static_cast<WPARAM>(command.replyId), 0);
            }
        }
        return std::nullopt;
    }
    // The app's reports until the sends are done and it has been quiet a while.
    std::vector<nlohmann::json> Reports(FakeChatApp& app) {
        // Each poll pumps the UI first, so posted sends can start. The wait ends when the queue
        // has nothing pending and nothing running, and then the app's reports are collected.
        EXPECT_TRUE(WaitUntil(
            [&] {
                ui.PumpUntilIdle();
                return FaqSender::GetInstance().Queue().Pending() == 0 && !FaqSender::GetInstance().Queue().Running();
            },
            kWait));
        return app.Collect(600);
    }

    // The X id of the knowledge-base window, by its title (Qt makes its native window anew when
    // the window's kind changes, so an id it gave out earlier may be gone).
    std::string OwnWindowId() {
        // The title is anchored at both ends so only an exact match is found. Only the first id is
        // kept, and it is "" when none is found.
        const e2e::RunResult found = e2e::Run({"xdotool", "search", "--name", "^" + Utf16ToUtf8(kTitleFaqSort) + "$"});
        return found.out.substr(0, found.out.find('\n'));
    }

    // Drives the Qt event loop that the window and its posted messages run on.
    UiTestHarness ui;
    std::shared_ptr<X11Desktop> desktop;
    // The main window records every message it gets, which the hotkey test counts. Hotkeys reach
    // it and are handed to OnMainMessage.
    RecordingWindow main{u"parlavoxWnd", u"",
                         [this](HWND, UINT message, WPARAM wParam, LPARAM) { return OnMainMessage(message, wParam); }};
    // Made in SetUp and destroyed in TearDown.
    CFaqSortWnd* window = nullptr;
    // The app's window, set by StartApp.
    HWND chat = nullptr;
};

TEST_F(KbWindowX11Test, AReplysHotkeyPutsItIntoTheAppsInputBox) {
    FakeChatApp app({"--class", "fakechat,FakeChat", "--title", "客户 - 在线咨询"});
    StartApp(app);
    FollowCheck check;
    check.SetPanels(window, nullptr);
    check.OnFollowCheck(); // the app becomes the chat app followed
    HotkeyManager& hotkeys = HotkeyManager::GetInstance();
    // The lookup accepts a reply id only when the sample knowledge holds it, so reply 102 can be
    // bound.
    hotkeys.SetReplyLookup([](int id) { return GlobalData::GetInstance().faqConf.FindFaq(id) != nullptr; });
    // Binds reply 102 to Alt_81; 81 is the code of 'Q', the key pressed below.
    hotkeys.LoadReplyHotkeys({ReplyHotkeyEntry{1, 102, u"Alt_81"}});
    hotkeys.RegisterReplyHotkeys();
    ASSERT_TRUE(hotkeys.FindByReplyId(102)->registered);

    // The agent presses Alt+Q: keys the keyboard has (xdotool may remap a spare key for a moment,
    // and a hotkey is not grabbed while the mapping changes).
    const uint64_t renewalsBefore = desktop->GrabRenewals();
    ASSERT_TRUE(e2e::PressWithAlt('Q'));
    // Polls for a paste report, pumping the UI between tries; found stays non-object if none comes
    // in time.
    const nlohmann::json paste = [&] {
        nlohmann::json found;
        WaitUntil(
            [&] {
                ui.PumpUntilIdle();
                found = app.Next("paste", 100);
                return found.is_object();
            },
            kWait);
        return found;
    }();
    ASSERT_TRUE(paste.is_object()) << "nothing was pasted; hotkey presses seen: " << main.Count(WM_HOTKEY)
                                   << ", foreground is the app: " << (desktop->ForegroundWindow() == chat)
                                   << ", grab renewals " << renewalsBefore << " -> " << desktop->GrabRenewals();
    EXPECT_EQ(PastedText(paste), "全场满 99 元包邮");
    // A hotkey send with senddirecthotkey off must not be followed by Return.
    for (const nlohmann::json& report : Reports(app)) {
        EXPECT_FALSE(IsReturn(report)) << "into the input box only: no Enter";
    }
    // Asks the app for its input box text, so the reply is checked where the agent would see it.
    app.Send({{"cmd", "text"}});
    const nlohmann::json box = app.Next("text", kWait);
    EXPECT_NE(box.value("text", "").find("全场满 99 元包邮"), std::string::npos) << box.dump();
}

TEST_F(KbWindowX11Test, ADoubleClickOnAReplyRowSendsIt) {
    FakeChatApp app({"--class", "fakechat,FakeChat"});
    StartApp(app);
    FollowCheck check;
    check.SetPanels(window, nullptr);
    check.OnFollowCheck();
    ASSERT_TRUE(IsWindowVisible(window->GetHWND())); // docked beside the app
    window->GetPaintManager().UpdateLayout();
    // Row index 2 holds reply 103 in the sample; the assertion guards that order.
    auto* row = static_cast<CFaqListItemUI*>(window->GetCurrentList()->GetItemAt(2));
    ASSERT_EQ(row->GetId(), 103);
    DoubleClick(*row);
    // With senddirect on, a double click pastes and then presses Enter.
    EXPECT_EQ(SendSteps(app), (std::vector<std::string>{"paste 关注店铺领 5 元券", "enter"}));
}

TEST_F(KbWindowX11Test, ADoubleClickOnAnEmoticonTileSendsItsPicture) {
    // The process id keeps parallel runs from writing the same file.
    const std::filesystem::path picture =
        std::filesystem::temp_directory_path() / ("parlavox-x11-emoticon-" + std::to_string(::getpid()) + ".png");
    Image image;
    image.Create(64, 64, 0xFF3A84FF);
    ASSERT_TRUE(image.Save(picture, ImageFormat::Png));
    EmoticonConf& conf = GlobalData::GetInstance().GetEmoticonConf();
    auto group = std::make_unique<EmoticonGroup>();
    group->Id = 11;
    group->Type = 1;
    group->Name = u"问候";
    // The reference is taken while group still holds the object, for attaching the emoticon below.
    EmoticonGroup& ref = *group;
    conf.AddGroup(group);
    auto emoticon = std::make_unique<Emoticon>();
    emoticon->Id = 101;
    emoticon->Type = 1;
    emoticon->ParentId = 11;
    emoticon->Title = u"您好";
    emoticon->LocalFile = FromFsPath(picture);
    // Emoticon 101 is attached to group 11 and indexed by its id, and the tile is then found as
    // emoticon_label_101.
    conf.emoticonMap[101] = conf.AttachEmoticon(ref, std::move(emoticon));

    FakeChatApp app({"--class", "fakechat,FakeChat"});
    StartApp(app);
    FollowCheck check;
    check.SetPanels(window, nullptr);
    check.OnFollowCheck();
    ASSERT_TRUE(IsWindowVisible(window->GetHWND()));
    CPaintManagerUI& pm = window->GetPaintManager();
    pm.FindControl<COptionUI>(u"side_image_option")->Activate();
    ui.PumpUntilIdle();
    pm.UpdateLayout();
    CControlUI* tile = pm.FindControl(u"emoticon_label_101");
    ASSERT_NE(tile, nullptr);
    const RECT& rc = tile->GetPos();
    const LPARAM at =
        MAKELPARAM(static_cast<unsigned>((rc.left + rc.right) / 2), static_cast<unsigned>((rc.top + rc.bottom) / 2));
    SendMessage(window->GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessage(window->GetHWND(), WM_LBUTTONUP, 0, at);
    SendMessage(window->GetHWND(), WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    SendMessage(window->GetHWND(), WM_LBUTTONUP, 0, at);
    bool pictureArrived = false;
    for (const nlohmann::json& report : Reports(app)) {
        if (report.value("event", "") != "paste") {
            continue;
        }
        for (const auto& target : report["targets"]) {
            const std::string bytes = Base64Decode(target["base64"].get<std::string>());
            // The picture counts as arrived when any target's decoded bytes contain the temporary
            // file's name.
            pictureArrived = pictureArrived || bytes.find(picture.filename().string()) != std::string::npos;
        }
    }
    EXPECT_TRUE(pictureArrived);
    // Removes the public groups and the file this test added.
    conf.ClearGroups(conf.publicGroups);
    std::filesystem::remove(picture);
}

TEST_F(KbWindowX11Test, TheWindowDocksBesideTheAppAndFollowsItsMoves) {
    FakeChatApp app({"--class", "fakechat,FakeChat"});
    StartApp(app);
    FollowCheck check;
    check.SetPanels(window, nullptr);
    // Reads the app's rectangle, runs a follow check, and expects the window at the app's right
    // edge, 360 wide, top and bottom level with it. For an app from 150 to 850 across, the
    // window's left is 850.
    auto expectDocked = [&] {
        RECT app{};
        ASSERT_TRUE(desktop->GetWindowRect(chat, &app));
        check.OnFollowCheck();
        RECT own{};
        GetWindowRect(window->GetHWND(), &own);
        EXPECT_TRUE(IsWindowVisible(window->GetHWND()));
        EXPECT_EQ(own.left, app.right);
        EXPECT_EQ(own.top, app.top);
        EXPECT_EQ(RectWidth(own), 360);
        EXPECT_EQ(own.bottom, app.bottom);
    };
    expectDocked();
    // The follow state the check sets once it follows the app.
    EXPECT_EQ(GlobalData::GetInstance().followState, 1);

    RECT before{};
    desktop->GetWindowRect(chat, &before);
    ASSERT_EQ(e2e::Run({"xdotool", "windowmove", "--sync", std::to_string(app.Window()), "150", "120"}).status, 0);
    // The move is complete only when the desktop reports the new left edge, so the next follow
    // check sees where the app now is.
    ASSERT_TRUE(WaitUntil(
        [&] {
            RECT now{};
            return desktop->GetWindowRect(chat, &now) && now.left != before.left;
        },
        kWait));
    expectDocked();

    // Minimised, the app has nothing to dock to: the window goes.
    ASSERT_EQ(e2e::Run({"xdotool", "windowminimize", "--sync", std::to_string(app.Window())}).status, 0);
    // The follow check runs on each poll, since the desktop may report the minimise some time
    // after xdotool returns.
    ASSERT_TRUE(WaitUntil(
        [&] {
            check.OnFollowCheck();
            return !IsWindowVisible(window->GetHWND());
        },
        kWait));
}

// The search page with an account database from the build's template, for the search history.
class KbWindowSearchX11Test : public KbWindowX11Test {
protected:
    // Skipped unless Qt runs on xcb. A fresh per-process home is set in the environment before the
    // base SetUp, so the configuration and database paths point into it.
    void SetUp() override {
        // The agent types into the window itself: it must be a window of the X server.
        if (UiTestHarness::Application().platformName() != QStringLiteral("xcb")) {
            GTEST_SKIP() << "needs QT_QPA_PLATFORM=xcb (ctest sets it for this test)";
        }
        m_home = std::filesystem::temp_directory_path() / ("parlavox-x11-search-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_home);
        std::filesystem::create_directories(m_home);
        ::setenv("PARLAVOX_HOME", m_home.c_str(), 1);
        ::setenv("PARLAVOX_PROGRAM_DIR", PARLAVOX_TEST_PROGRAM_DIR, 1);
        KbWindowX11Test::SetUp();
        GlobalData& data = GlobalData::GetInstance();
        // A new system configuration pointing at the main window, and an account whose user
        // database is then copied from the template database.
        data.systemConf = SystemConf();
        data.systemConf.mainWnd = main.Handle();
        data.account = u"agent@acme";
        ConfigManager::GetInstance().GetSystemSetting().account = data.account;
        const std::filesystem::path live = ToFsPath(ConfigManager::GetInstance().GetUserDbPath());
        std::filesystem::create_directories(live.parent_path());
        std::filesystem::copy_file(ToFsPath(data.systemConf.GetDbPath()), live,
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(DatabaseManager::GetInstance().Open());
    }
    void TearDown() override {
        // An empty home means SetUp skipped before starting the desktop, so there is nothing to
        // tear down.
        if (m_home.empty()) {
            return;
        }
        KbWindowX11Test::TearDown();
        // The database is closed after the window is destroyed, and the search history and
        // configuration are reset.
        DatabaseManager::GetInstance().Close();
        GlobalData::GetInstance().searchHistory.clear();
        GlobalData::GetInstance().systemConf = SystemConf();
        ::unsetenv("PARLAVOX_HOME");
        std::filesystem::remove_all(m_home);
    }
    void Turn() { x11test::TurnEventLoop(ui); }
    // The words of the search history bar.
    std::vector<std::u16string> HistoryWords() {
        // The bar is a column of rows with one word per child; a missing layout gives no words.
        std::vector<std::u16string> words;
        auto* layout = window->GetPaintManager().FindControl<CVerticalLayoutUI>(u"search_history_word_layout");
        for (int r = 0; layout && r < layout->GetCount(); ++r) {
            auto* row = static_cast<CHorizontalLayoutUI*>(layout->GetItemAt(r));
            for (int i = 0; i < row->GetCount(); ++i) {
                words.push_back(row->GetItemAt(i)->GetText());
            }
        }
        return words;
    }

private:
    // The temporary home of this test, removed in TearDown.
    std::filesystem::path m_home;
};

TEST_F(KbWindowSearchX11Test, APinyinKeywordTypedIntoTheSearchPageFindsAReplyToSendAndIsRemembered) {
    FakeChatApp app({"--class", "fakechat,FakeChat"});
    StartApp(app);
    FollowCheck check;
    check.SetPanels(window, nullptr);
    check.OnFollowCheck();
    ASSERT_TRUE(IsWindowVisible(window->GetHWND()));
    CPaintManagerUI& pm = window->GetPaintManager();
    pm.FindControl<COptionUI>(u"search_faq_option")->Activate();
    ui.PumpUntilIdle();
    pm.UpdateLayout();
    EXPECT_TRUE(HistoryWords().empty());

    // The agent clicks into the search edit and types.
    auto* edit = pm.FindControl<CEditUI>(u"search_edit");
    std::string own;
    // The window's X id can change, so the wait holds until a title search finds it and xdotool
    // can read its geometry.
    ASSERT_TRUE(WaitUntil(
        [&] {
            Turn();
            own = OwnWindowId();
            return !own.empty() && e2e::Run({"xdotool", "getwindowgeometry", own}).status == 0;
        },
        kWait))
        << "the window is not on the X server";
    x11test::ClickToFocus(ui, own, pm, edit, kWait);
    // ClickToFocus stops with a fatal failure when it cannot focus the edit; the test ends there
    // too.
    if (HasFatalFailure()) {
        return;
    }
    // Typed with a delay between keys, so each key reaches the edit as its own event.
    ASSERT_EQ(e2e::Run({"xdotool", "type", "--delay", "60", "BaoYou"}).status, 0);
    auto* results = pm.FindControl<CListUI>(u"search_list");
    ASSERT_TRUE(WaitUntil(
        [&] {
            Turn();
            // The search must have the whole word, not a prefix from part-way through the typing,
            // and show results.
            return results->GetCount() > 0 && window->GetSearchKeyword() == u"BaoYou";
        },
        kWait))
        << "typed: " << Utf16ToUtf8(edit->GetText());
    auto* row = static_cast<CFaqListItemUI*>(results->GetItemAt(0));
    ASSERT_EQ(row->GetId(), 102);
    // The keyword matches exactly one reply.
    EXPECT_EQ(results->GetCount(), 1);

    // A double click sends the hit.
    pm.UpdateLayout();
    DoubleClick(*row);
    EXPECT_EQ(SendSteps(app), (std::vector<std::string>{"paste 全场满 99 元包邮", "enter"}));

    // The history bar shows the keyword, lower-cased.
    ASSERT_TRUE(WaitUntil(
        [&] {
            Turn();
            return !HistoryWords().empty();
        },
        kWait));
    // The typed BaoYou is kept as baoyou.
    EXPECT_EQ(HistoryWords(), (std::vector<std::u16string>{u"baoyou"}));
}

// The emoticon page of the window on the X server, clicked by xdotool.
class KbWindowEmoticonX11Test : public KbWindowX11Test {
protected:
    // Skipped unless Qt runs on xcb, since the click has to go through the X server.
    void SetUp() override {
        // The click goes through the X server: the window must be one of its windows.
        if (UiTestHarness::Application().platformName() != QStringLiteral("xcb")) {
            GTEST_SKIP() << "needs QT_QPA_PLATFORM=xcb (ctest sets it for this test)";
        }
        KbWindowX11Test::SetUp();
    }
    void TearDown() override {
        // The public groups are always cleared, but the base TearDown runs only when a desktop was
        // started, since a skipped SetUp leaves it null.
        EmoticonConf& conf = GlobalData::GetInstance().GetEmoticonConf();
        conf.ClearGroups(conf.publicGroups);
        if (desktop) {
            KbWindowX11Test::TearDown();
        }
    }
    // Adds an emoticon group with the given id and name; TearDown removes the groups from the
    // public list.
    void AddPublicGroup(int id, const std::u16string& name) {
        auto group = std::make_unique<EmoticonGroup>();
        group->Id = id;
        group->Type = 1;
        group->Name = name;
        GlobalData::GetInstance().GetEmoticonConf().AddGroup(group);
    }
};

TEST_F(KbWindowEmoticonX11Test, ARealClickOnASecondGroupTagLeavesOnlyThatTagSelected) {
    AddPublicGroup(11, u"问候");
    AddPublicGroup(12, u"感谢");
    // Placed at 200, 100 and 360 by 640, and shown so it is mapped on the X server.
    SetWindowPos(window->GetHWND(), nullptr, 200, 100, 360, 640, SWP_NOZORDER | SWP_SHOWWINDOW);
    CPaintManagerUI& pm = window->GetPaintManager();
    pm.FindControl<COptionUI>(u"side_image_option")->Activate();
    CTagUIContainer* bar = window->Emoticons()->TagBar(1);
    ASSERT_NE(bar, nullptr);
    std::string own;
    // Waits for the window's X id and for tag 12 to have been laid out with a width, so its
    // position can be clicked.
    ASSERT_TRUE(WaitUntil(
        [&] {
            x11test::TurnEventLoop(ui);
            pm.UpdateLayout();
            own = OwnWindowId();
            const TagItem* tag = bar->FindTag(12);
            return !own.empty() && e2e::Run({"xdotool", "getwindowgeometry", own}).status == 0 && tag && tag->option &&
                   tag->option->GetWidth() > 0;
        },
        kWait))
        << "the window or its tags are not on the X server";
    const TagItem* first = bar->FindTag(11);
    const TagItem* second = bar->FindTag(12);
    // Before the click the first group's tag is the selected one.
    ASSERT_TRUE(first && first->option && first->option->IsSelected());

    const RECT& at = second->option->GetPos();
    // The position is relative to the window, at the middle of the second tag.
    ASSERT_EQ(e2e::Run({"xdotool", "mousemove", "--window", own, std::to_string((at.left + at.right) / 2),
                        std::to_string((at.top + at.bottom) / 2), "click", "1"})
                  .status,
              0);
    ASSERT_TRUE(WaitUntil(
        [&] {
            x11test::TurnEventLoop(ui);
            // The click counts as arrived when group 12 becomes the selected group of bar 1.
            return window->Emoticons()->SelectedGroup(1) == 12;
        },
        kWait))
        << "the click did not reach the tag";
    // The bar's records stay as they were: a tag click rebuilds only the tiles.
    EXPECT_TRUE(second->option->IsSelected());
    EXPECT_FALSE(first->option->IsSelected());
}

} // namespace
