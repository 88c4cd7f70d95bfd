// The reply sender on a real X server (Xvfb with openbox, started by run-under-x), sending into the
// fake chat app: what arrives in its input box, in which form, and what never arrives elsewhere.

#include "E2eSupport.h"
#include "chatapp/FaqSender.h"
#include "chatapp/FollowManager.h"
#include "chatapp/ImStrategies.h"
#include "chatapp/SendQueue.h"
#include "data/ConfigManager.h"
#include "data/KnowledgeNode.h"
#include "foundation/Digest.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "platform/desktop/UiAutomation.h"
#include "platform/desktop/X11Desktop.h"
#include "platform/image/Image.h"
#include "platform/win/VirtualKeys.h"
#include "platform/win/testing/UiTestHarness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>

namespace fs = std::filesystem;
using e2e::FakeChatApp;
using e2e::WaitUntil;

namespace {

constexpr int kWait = 15000;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Xclip(const std::string& target) {
    return e2e::Run({"xclip", "-selection", "clipboard", "-o", "-t", target}).out;
}

// The targets of a paste or drop report, decoded.
std::map<std::string, std::string> Targets(const nlohmann::json& report) {
    std::map<std::string, std::string> targets;
    if (!report.is_object()) {
        return targets;
    }
    for (const auto& t : report["targets"]) {
        targets[t["name"].get<std::string>()] = Base64Decode(t["base64"].get<std::string>());
    }
    return targets;
}

bool IsReturn(const nlohmann::json& report) {
    return report.is_object() && report.value("event", "") == "key" &&
           report.value("key", 0) == 0x01000004; // Qt::Key_Return
}

class SenderX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        ASSERT_TRUE(display && *display) << "run through tests/e2e/run-under-x";
        desktop = X11Desktop::Open(display);
        ASSERT_TRUE(desktop);
        ASSERT_TRUE(desktop->WaitForWindowManager(kWait));
        SetDesktop(desktop);
        // Sends wait for real: the chat app runs in real time.
        ui.Clock().Uninstall();
        ui.System().SetScreen({{0, 0, 1280, 1024}, {0, 0, 1280, 1024}, 96});
        std::string pattern = (fs::temp_directory_path() / "parlavox-send-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        ConfigManager::GetInstance().ResetForTest();
        FollowManager::GetInstance().ResetForTest();
        FaqSender::GetInstance().ResetForTest();
        GlobalData& data = GlobalData::GetInstance();
        data.loggedIn = true;
        data.adaptDpi = false;
        SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
        setting.winMode = 1;
        setting.sendInterval = 0;
        setting.restoreclipboard = true;
    }
    void TearDown() override {
        FaqSender::GetInstance().Queue().WaitIdle();
        ui.PumpUntilIdle();
        FaqSender::GetInstance().ResetForTest();
        FollowManager::GetInstance().ResetForTest();
        ConfigManager::GetInstance().ResetForTest();
        GlobalData::GetInstance().loggedIn = false;
        GlobalData::GetInstance().adaptDpi = true;
        SetDesktop(nullptr);
        desktop.reset();
        fs::remove_all(folder);
    }

    // The fake app as a supported chat app of the given hook (and id), in front and followed.
    void Follow(FakeChatApp& app, int hook, int click = 0, const std::string& id = "FakeChat") {
        ConfigManager& config = ConfigManager::GetInstance();
        config.ParseSupportImJson(R"({"profile":{"supportim":[{"id":")" + id +
                                  R"(","name":"测试","exe":"fake_chat_app","class":"FakeChat","hook":)" +
                                  std::to_string(hook) + R"(,"click":)" + std::to_string(click) + "}]}}");
        const HWND hwnd = HandleFromForeignId(app.Window());
        std::unique_ptr<FollowEntry> entry = FindSupportIMForWindow(hwnd);
        ASSERT_EQ(entry->app->id, Utf8ToUtf16(id));
        FollowManager& follow = FollowManager::GetInstance();
        follow.currentEntry = follow.Insert(std::move(entry));
        follow.frontWindow = hwnd;
    }
    // Pauses of the app (focus, click, paste, msg), the same at every level.
    void Pauses(int focus, int click, int paste, int msg) {
        m_pauses.rows = {std::vector<int>(4, focus), std::vector<int>(4, click), std::vector<int>(4, paste),
                         std::vector<int>(4, msg)};
        ConfigManager::GetInstance().GetProfiles().back()->pauseTable = &m_pauses;
    }
    void Activate(FakeChatApp& app) {
        ASSERT_EQ(e2e::Run({"xdotool", "windowactivate", "--sync", std::to_string(app.Window())}).status, 0);
        ASSERT_TRUE(WaitUntil([&] { return desktop->ForegroundWindow() == HandleFromForeignId(app.Window()); }, kWait));
    }
    fs::path Picture(const std::string& name, uint32_t color) {
        Image image;
        image.Create(32, 32);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                image.SetPixel(x, y, color);
            }
        }
        const fs::path path = folder / name;
        image.Save(path, ImageFormat::Png);
        return path;
    }
    void Queue(const std::vector<std::u16string>& texts, bool send, const std::vector<std::u16string>& images = {},
               const std::vector<std::u16string>& files = {}) {
        FaqSender::GetInstance().SendToIMQueued(texts, images, files, send);
    }
    void Finish() {
        FaqSender::GetInstance().Queue().WaitIdle();
        ui.PumpUntilIdle();
    }

    UiTestHarness ui;
    std::shared_ptr<X11Desktop> desktop;
    fs::path folder;

private:
    PauseTable m_pauses;
};

TEST_F(SenderX11Test, AReplyWithTextAndTwoImagesArrivesInTheAppsOwnFormat) {
    FakeChatApp app({"--class", "fakechat,FakeChat"});
    ASSERT_TRUE(app.Ready(kWait));
    Follow(app, 10);
    const fs::path red = Picture("红.png", 0xFFFF0000);
    const fs::path blue = Picture("blue.png", 0xFF0000FF);
    Queue({u"您好#图1#请看#图2#"}, false, {FromFsPath(red), FromFsPath(blue)});
    const nlohmann::json paste = app.Next("paste", kWait);
    ASSERT_TRUE(paste.is_object());
    const auto targets = Targets(paste);
    ASSERT_TRUE(targets.contains("QQ_Unicode_RichEdit_Format"));
    const std::string& rich = targets.at("QQ_Unicode_RichEdit_Format");
    EXPECT_NE(rich.find(red.string()), std::string::npos);
    EXPECT_NE(rich.find(blue.string()), std::string::npos);
    EXPECT_LT(rich.find(red.string()), rich.find(blue.string()));
    EXPECT_NE(targets.at("text/plain").find("您好请看"), std::string::npos);
    Finish();
    app.Send({{"cmd", "text"}});
    const nlohmann::json box = app.Next("text", kWait);
    ASSERT_TRUE(box.is_object());
    EXPECT_NE(box.value("text", "").find("您好"), std::string::npos) << box.dump();
    EXPECT_NE(box.value("text", "").find("请看"), std::string::npos) << box.dump();
    for (const nlohmann::json& report : app.Collect(300)) {
        EXPECT_FALSE(IsReturn(report)) << "input only: no Enter";
    }
}

TEST_F(SenderX11Test, SendModeGivesOneMessagePerSegmentEachWithEnterAfterItsPaste) {
    FakeChatApp app({"--class", "fakechat,FakeChat"});
    ASSERT_TRUE(app.Ready(kWait));
    Follow(app, 10);
    KnowledgeNode reply(KnowledgeNode::kReply);
    reply.Id = 1;
    reply.AnswerOrName = u"第一条#分段#第二条";
    SendFaq2IM(&reply, true);
    Finish();
    std::vector<std::string> steps;
    for (const nlohmann::json& report : app.Collect(500)) {
        if (report.value("event", "") == "paste") {
            steps.push_back("paste " + Targets(report)["text/plain"]);
        } else if (IsReturn(report)) {
            steps.push_back("enter");
        }
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"paste 第一条", "enter", "paste 第二条", "enter"}));
}

TEST_F(SenderX11Test, TwoFilesAreDroppedOntoTheApp) {
    FakeChatApp app({"--class", "fakechat,FakeChat"});
    ASSERT_TRUE(app.Ready(kWait));
    Follow(app, 93);
    std::ofstream(folder / "价目表.txt") << "prices";
    std::ofstream(folder / "b.pdf") << "%PDF";
    Queue({}, false, {}, {FromFsPath(folder / "价目表.txt"), FromFsPath(folder / "b.pdf")});
    const nlohmann::json drop = app.Next("drop", kWait);
    ASSERT_TRUE(drop.is_object());
    const std::string uris = Targets(drop)["text/uri-list"];
    EXPECT_NE(uris.find("file://" + (folder / "b.pdf").string()), std::string::npos) << uris;
    EXPECT_NE(uris.find("%E4%BB%B7%E7%9B%AE%E8%A1%A8.txt"), std::string::npos) << uris;
    EXPECT_TRUE(ui.MessageBoxes().Requests().empty());
}

TEST_F(SenderX11Test, ASendWhoseAppLostTheFocusStopsWithAnErrorAndNothingIsTypedElsewhere) {
    FakeChatApp app({"--class", "fakechat,FakeChat"});
    FakeChatApp other({"--class", "editor,Editor", "--title", "记事本"});
    ASSERT_TRUE(app.Ready(kWait));
    ASSERT_TRUE(other.Ready(kWait));
    Follow(app, 10);
    Pauses(0, 0, 0, 3000);
    Activate(other); // the send brings the app to the front itself
    Queue({u"第一条", u"第二条"}, true);
    ASSERT_TRUE(app.Next("paste", kWait).is_object());
    ASSERT_TRUE(WaitUntil([&] { return IsReturn(app.Next("key", 100)); }, kWait));
    Activate(other); // the agent turns to another window during the pause between the messages
    Finish();
    ASSERT_EQ(ui.MessageBoxes().Requests().size(), 1u);
    EXPECT_EQ(ui.MessageBoxes().Requests()[0].text, kTextTargetNotInFront);
    for (const nlohmann::json& report : other.Collect(300)) {
        EXPECT_NE(report.value("event", ""), "key");
        EXPECT_NE(report.value("event", ""), "paste");
    }
    EXPECT_TRUE(app.Next("paste", 300).is_null());
}

TEST_F(SenderX11Test, AnAltTheAgentStillHoldsIsWaitedOutAndNeverReachesTheApp) {
    FakeChatApp app({"--class", "fakechat,FakeChat"});
    ASSERT_TRUE(app.Ready(kWait));
    Follow(app, 10);
    Pauses(0, 0, 0, 0);
    Activate(app);
    app.Collect(0);
    // Alt of the hotkey that started the send, still down on the server's keyboard.
    std::vector<INPUT> alt(1);
    alt[0].ki.wVk = VK_MENU;
    ASSERT_EQ(SendInput(1, alt.data(), sizeof(INPUT)), 1u);
    Queue({u"您好"}, true);
    EXPECT_TRUE(app.Next("paste", 150).is_null()) << "Ctrl+V went out under Alt";
    alt[0].ki.dwFlags = KEYEVENTF_KEYUP;
    ASSERT_EQ(SendInput(1, alt.data(), sizeof(INPUT)), 1u);
    const nlohmann::json paste = app.Next("paste", kWait);
    ASSERT_TRUE(paste.is_object());
    EXPECT_EQ(Targets(paste)["text/plain"], "您好");
    ASSERT_TRUE(WaitUntil([&] { return IsReturn(app.Next("key", 100)); }, kWait));
    Finish();
    for (const nlohmann::json& report : app.Collect(300)) {
        EXPECT_EQ(report.value("modifiers", 0) & 0x08000000, 0) << report.dump(); // Qt::AltModifier
    }
}

TEST_F(SenderX11Test, TheAgentsTextAndPictureAreOnTheClipboardAgainAfterTheSend) {
    FakeChatApp agent({"--class", "editor,Editor", "--title", "记事本"});
    FakeChatApp app({"--class", "fakechat,FakeChat"});
    ASSERT_TRUE(agent.Ready(kWait));
    ASSERT_TRUE(app.Ready(kWait));
    const std::string png = ReadFile(Picture("agent.png", 0xFF00AA00));
    agent.Send({{"cmd", "set-clipboard"}, {"text", "客服复制的文字"}, {"png", Base64Encode(png)}});
    ASSERT_TRUE(agent.Next("clipboard-set", kWait).is_object());
    const std::string picture = Xclip("image/png");
    ASSERT_FALSE(picture.empty());
    Follow(app, 10);
    Queue({u"您好"}, true);
    ASSERT_TRUE(app.Next("paste", kWait).is_object());
    Finish();
    EXPECT_EQ(Xclip("UTF8_STRING"), "客服复制的文字");
    EXPECT_EQ(Xclip("image/png"), picture);
}

TEST_F(SenderX11Test, ClicksAndKeyMessagesReachTheApp) {
    FakeChatApp app({"--class", "fakechat,FakeChat"});
    ASSERT_TRUE(app.Ready(kWait));
    // WeChat's strategy: Ctrl marked down and V as a key message.
    Follow(app, 23);
    ConfigManager::GetInstance().GetProfiles().back()->id = u"Other";
    Queue({u"消息"}, false);
    const nlohmann::json paste = app.Next("paste", kWait);
    ASSERT_TRUE(paste.is_object());
    EXPECT_EQ(Targets(paste)["text/plain"], "消息");

    // The general sequence with a click by the pointer, and with a posted click.
    for (const int click : {2, 1}) {
        SCOPED_TRACE(click);
        FollowManager::GetInstance().ResetForTest();
        ConfigManager::GetInstance().ResetForTest();
        ConfigManager::GetInstance().GetSystemSetting().sendInterval = 0;
        Follow(app, 10, click);
        Queue({u"再来"}, false);
        const nlohmann::json clicked = app.Next("click", kWait);
        ASSERT_TRUE(clicked.is_object());
        // Both land on the input box, 90 pixels above the window's lower edge.
        EXPECT_GT(clicked.value("y", 0), 150);
        ASSERT_TRUE(app.Next("paste", kWait).is_object());
        Finish();
    }
}

// 200 sends in a row into the app while another program is in front before each: every message
// arrives once, in the app, and the agent's clipboard is back after every one.
TEST_F(SenderX11Test, TwoHundredSendsInARowLoseNothing) {
    FakeChatApp agent({"--class", "editor,Editor", "--title", "记事本"});
    FakeChatApp app({"--class", "fakechat,FakeChat"});
    ASSERT_TRUE(agent.Ready(kWait));
    ASSERT_TRUE(app.Ready(kWait));
    agent.Send({{"cmd", "set-clipboard"},
                {"text", "客服的剪贴板"},
                {"png", Base64Encode(ReadFile(Picture("a.png", 0xFF123456)))}});
    ASSERT_TRUE(agent.Next("clipboard-set", kWait).is_object());
    Follow(app, 10);
    Pauses(0, 0, 0, 0);
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        if (i % 4 == 0) {
            Activate(agent);
        }
        const std::string text = "消息 " + std::to_string(i);
        Queue({Utf8ToUtf16(text)}, true);
        Finish();
        const nlohmann::json paste = app.Next("paste", kWait);
        ASSERT_TRUE(paste.is_object());
        ASSERT_EQ(Targets(paste)["text/plain"], text);
        bool entered = false;
        for (const nlohmann::json& report : app.Collect(20)) {
            ASSERT_NE(report.value("event", ""), "paste") << "a second paste";
            entered = entered || IsReturn(report);
        }
        if (!entered) {
            ASSERT_TRUE(WaitUntil([&] { return IsReturn(app.Next("key", 50)); }, kWait));
        }
        for (const nlohmann::json& report : agent.Collect(0)) {
            ASSERT_NE(report.value("event", ""), "key") << "a key went to the other program";
            ASSERT_NE(report.value("event", ""), "paste");
        }
        ASSERT_EQ(Xclip("UTF8_STRING"), "客服的剪贴板");
    }
    EXPECT_TRUE(ui.MessageBoxes().Requests().empty());
}

// Chat apps whose input box is found through UI Automation, here the accessibility bus of the
// display. One bus serves the whole suite (a process joins the bus once); the last case ends it.
class UiAutomationX11Test : public SenderX11Test {
protected:
    static void SetUpTestSuite() { s_bus = new e2e::AccessibilityBus; }
    static void TearDownTestSuite() {
        delete s_bus;
        s_bus = nullptr;
    }
    void SetUp() override {
        SenderX11Test::SetUp();
        ASSERT_TRUE(s_bus->Ready(kWait)) << "the accessibility bus did not start";
        fs::create_directories(folder / "logs");
        Logger::GetInstance().SetLogsFolder(folder / "logs");
        Logger::GetInstance().SetLevel(1);
        UiaTable::GetInstance().Reset();
        SetUiAutomationFactory(&CreateAccessibilityBusAutomation);
    }
    void TearDown() override {
        UiaTable::GetInstance().Reset();
        SetUiAutomationFactory(nullptr);
        Logger::GetInstance().SetLevel(0);
        SenderX11Test::TearDown();
    }

    // On the bus, its box named as given, the focus in its search field.
    std::unique_ptr<FakeChatApp> StartApp(const std::string& boxName) {
        auto app =
            std::make_unique<FakeChatApp>(std::vector<std::string>{"--class", "fakechat,FakeChat", "--accessible-name",
                                                                   boxName, "--search-field", "搜索"},
                                          s_bus->Environment());
        return app->Ready(kWait) ? std::move(app) : nullptr;
    }
    // Qt joins the bus a moment after its window shows.
    static bool BoxOnTheBus(HWND hwnd, int propertyId, std::u16string_view value) {
        std::unique_ptr<IUIAutomation> automation;
        if (FAILED(CreateAccessibilityBusAutomation(&automation))) {
            return false;
        }
        return WaitUntil(
            [&] {
                std::unique_ptr<IUIAutomationElement> root;
                std::unique_ptr<IUIAutomationElement> box;
                return SUCCEEDED(automation->ElementFromHandle(hwnd, &root)) &&
                       SUCCEEDED(automation->FindFirst(root.get(), propertyId, value, &box)) && box;
            },
            kWait);
    }
    // The app's box of this automation id, found through the bus once the app has put it there.
    static std::unique_ptr<IUIAutomationElement> BoxById(HWND hwnd, std::u16string_view id) {
        std::unique_ptr<IUIAutomation> automation;
        std::unique_ptr<IUIAutomationElement> root;
        std::unique_ptr<IUIAutomationElement> box;
        if (!BoxOnTheBus(hwnd, UIA_AutomationIdPropertyId, id) ||
            FAILED(CreateAccessibilityBusAutomation(&automation)) ||
            FAILED(automation->ElementFromHandle(hwnd, &root)) ||
            FAILED(automation->FindFirst(root.get(), UIA_AutomationIdPropertyId, id, &box))) {
            return nullptr;
        }
        return box;
    }
    void FocusSearchField(FakeChatApp& app) {
        app.Send({{"cmd", "focus-search"}});
        ASSERT_TRUE(app.Next("blur", kWait).is_object());
    }
    // What the app saw of a send, in order.
    static std::vector<std::string> Steps(FakeChatApp& app) {
        std::vector<std::string> steps;
        for (const nlohmann::json& report : app.Collect(300)) {
            const std::string event = report.value("event", "");
            if (event == "focus") {
                steps.push_back("focus " + report.value("reason", ""));
            } else if (event == "click") {
                steps.push_back("click");
            } else if (event == "paste") {
                steps.push_back("paste " + Targets(report)["text/plain"]);
            } else if (event == "drop") {
                steps.push_back("drop");
            } else if (IsReturn(report)) {
                steps.push_back("enter");
            }
        }
        return steps;
    }
    size_t LogCount(const std::string& line) const {
        const std::string log = ReadFile(folder / "logs" / "log.log");
        size_t count = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
            ++count;
        }
        return count;
    }

    static e2e::AccessibilityBus* s_bus;
};

e2e::AccessibilityBus* UiAutomationX11Test::s_bus = nullptr;

// Hook 93 sends on the UI thread: the box is focused through the bus, within that thread's short
// limit, before the files are dropped.
TEST_F(UiAutomationX11Test, ADropFocusesTheBoxThroughTheBusFirst) {
    const std::unique_ptr<FakeChatApp> app = StartApp("jarvis-reply-textarea");
    ASSERT_TRUE(app);
    Follow(*app, 93, 2, "xiaohongshuqianfan");
    const HWND hwnd = HandleFromForeignId(app->Window());
    UiaTable::GetInstance().Add(hwnd);
    ASSERT_TRUE(BoxOnTheBus(hwnd, UIA_AutomationIdPropertyId, u"jarvis-reply-textarea"));
    std::ofstream(folder / "价目表.txt") << "prices";
    Queue({}, false, {}, {FromFsPath(folder / "价目表.txt")});
    Finish();
    // The box had the focus from the bus (not from a click) before the drop, which the box takes in
    // as a paste of its own.
    EXPECT_EQ(Steps(*app), (std::vector<std::string>{"focus other", "drop", "paste "}));
    EXPECT_EQ(LogCount("success to set ui automation element focus and verified"), 1u);
}

// An app that offers no such box on the bus (here Qt with accessibility left to the desktop) is
// clicked, as before.
TEST_F(UiAutomationX11Test, AnAppThatOffersNoBoxIsClicked) {
    FakeChatApp app({"--class", "fakechat,FakeChat", "--search-field", "搜索"});
    ASSERT_TRUE(app.Ready(kWait));
    Follow(app, 10, 2, "DingTalk");
    const HWND hwnd = HandleFromForeignId(app.Window());
    UiaTable::GetInstance().Add(hwnd);
    Queue({u"你好"}, false);
    Finish();
    EXPECT_EQ(Steps(app), (std::vector<std::string>{"focus mouse", "click", "paste 你好"}));
    EXPECT_EQ(UiaTable::GetInstance().AttemptsLeft(hwnd), 9);
    EXPECT_EQ(LogCount("ui automation element is not exist"), 1u);
}

// A frozen app answers nothing: the UI thread gives up after its short limit (each call of the
// bus would wait a second) and does not queue behind the call that is stuck; once the app answers
// again, so does its element.
TEST_F(UiAutomationX11Test, AFrozenAppCannotHoldUpTheUiThread) {
    const std::unique_ptr<FakeChatApp> app = StartApp("jarvis-reply-textarea");
    ASSERT_TRUE(app);
    const HWND hwnd = HandleFromForeignId(app->Window());
    std::unique_ptr<IUIAutomation> automation;
    ASSERT_EQ(CreateAccessibilityBusAutomation(&automation), S_OK);
    std::unique_ptr<IUIAutomationElement> root;
    std::unique_ptr<IUIAutomationElement> box;
    ASSERT_TRUE(WaitUntil(
        [&] {
            return SUCCEEDED(automation->ElementFromHandle(hwnd, &root)) &&
                   SUCCEEDED(
                       automation->FindFirst(root.get(), UIA_AutomationIdPropertyId, u"jarvis-reply-textarea", &box)) &&
                   box;
        },
        kWait));
    ::kill(app->Pid(), SIGSTOP);
    BOOL flag = FALSE;
    EXPECT_EQ(box->get_CurrentIsEnabled(&flag), UIA_E_TIMEOUT);
    EXPECT_EQ(box->get_CurrentHasKeyboardFocus(&flag), UIA_E_TIMEOUT);
    ::kill(app->Pid(), SIGCONT);
    EXPECT_TRUE(WaitUntil([&] { return box->get_CurrentIsEnabled(&flag) == S_OK; }, kWait));
    EXPECT_TRUE(flag);
}

// A box the app hides stays on the bus but shows nowhere: it is off screen until it shows again.
TEST_F(UiAutomationX11Test, ABoxThatIsNotShowingIsOffscreen) {
    const std::unique_ptr<FakeChatApp> app = StartApp("jarvis-reply-textarea");
    ASSERT_TRUE(app);
    const HWND hwnd = HandleFromForeignId(app->Window());
    const std::unique_ptr<IUIAutomationElement> box = BoxById(hwnd, u"jarvis-reply-textarea");
    ASSERT_TRUE(box);
    struct Step {
        const char* command;
        const char* report;
        BOOL offscreen;
    };
    for (const Step& step : {Step{"hide-box", "box-hidden", TRUE}, Step{"show-box", "box-shown", FALSE}}) {
        SCOPED_TRACE(step.command);
        app->Send({{"cmd", step.command}});
        ASSERT_TRUE(app->Next(step.report, kWait).is_object());
        BOOL offscreen = !step.offscreen;
        EXPECT_EQ(box->get_CurrentIsOffscreen(&offscreen), S_OK);
        EXPECT_EQ(offscreen, step.offscreen);
    }
}

// Toolkits other than Qt report SHOWING (on the screen now) and VISIBLE (meant to be seen) apart: a
// box that lacks either is off screen.
TEST_F(UiAutomationX11Test, ABoxThatIsOnlyShowingOrOnlyVisibleIsOffscreen) {
    FakeChatApp app({"--class", "fakechat,FakeChat", "--bus-box", "half-shown-box"}, s_bus->Environment());
    ASSERT_TRUE(app.Ready(kWait));
    const HWND hwnd = HandleFromForeignId(app.Window());
    const std::unique_ptr<IUIAutomationElement> box = BoxById(hwnd, u"half-shown-box");
    ASSERT_TRUE(box);
    struct Step {
        bool showing;
        bool visible;
        BOOL offscreen;
    };
    for (const Step& step : {Step{true, true, FALSE}, Step{true, false, TRUE}, Step{false, true, TRUE},
                             Step{false, false, TRUE}, Step{true, true, FALSE}}) {
        SCOPED_TRACE(std::string(step.showing ? "showing" : "not showing") +
                     (step.visible ? ", visible" : ", not visible"));
        app.Send({{"cmd", "box-states"}, {"showing", step.showing}, {"visible", step.visible}});
        ASSERT_TRUE(app.Next("box-states", kWait).is_object());
        BOOL offscreen = !step.offscreen;
        EXPECT_EQ(box->get_CurrentIsOffscreen(&offscreen), S_OK);
        EXPECT_EQ(offscreen, step.offscreen);
    }
}

TEST_F(UiAutomationX11Test, ASendFocusesTheBoxThroughTheBusAndClicksIntoItOnceTheBusIsGone) {
    // The app's class name: Qt 6.4 puts no such property on the bus, only the accessible name.
    const std::unique_ptr<FakeChatApp> app = StartApp("im_chat::InputRichTextEdit");
    ASSERT_TRUE(app);
    Follow(*app, 10, 2, "DingTalk");
    const HWND hwnd = HandleFromForeignId(app->Window());
    UiaTable::GetInstance().Add(hwnd);
    ASSERT_TRUE(BoxOnTheBus(hwnd, UIA_ClassNamePropertyId, u"im_chat::InputRichTextEdit"));

    // Two messages: the box is focused once, through the bus; nothing is clicked.
    Queue({u"第一条", u"第二条"}, true);
    Finish();
    EXPECT_EQ(Steps(*app), (std::vector<std::string>{"focus other", "paste 第一条", "enter", "paste 第二条", "enter"}));
    EXPECT_EQ(UiaTable::GetInstance().AttemptsLeft(hwnd), 9);

    // The next send: the element found before serves, nothing is searched.
    FocusSearchField(*app);
    Queue({u"第三条"}, false);
    Finish();
    EXPECT_EQ(Steps(*app), (std::vector<std::string>{"focus other", "paste 第三条"}));
    EXPECT_EQ(UiaTable::GetInstance().AttemptsLeft(hwnd), 9);
    EXPECT_EQ(LogCount("Found First Element"), 1u);

    // The bus ends: the element cannot be asked, the click puts the caret into the box.
    s_bus->Stop();
    FocusSearchField(*app);
    Queue({u"第四条"}, false);
    Finish();
    EXPECT_EQ(Steps(*app), (std::vector<std::string>{"focus mouse", "click", "paste 第四条"}));
    EXPECT_EQ(LogCount("ui automation element, fail to check offscreen"), 1u);

    // A fresh automation object finds no bus named on the desktop and gives up before any search.
    UiaTable::GetInstance().Reset();
    UiaTable::GetInstance().Add(hwnd);
    FocusSearchField(*app);
    Queue({u"第五条"}, false);
    Finish();
    EXPECT_EQ(Steps(*app), (std::vector<std::string>{"focus mouse", "click", "paste 第五条"}));
    EXPECT_EQ(UiaTable::GetInstance().AttemptsLeft(hwnd), 10);
    EXPECT_EQ(LogCount("fail to init ui automation CLSID, return code is 0x80040154"), 1u);
}

} // namespace
