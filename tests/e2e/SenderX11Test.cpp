// The reply sender on a real X server (Xvfb with openbox, started by run-under-x), sending into the
// fake chat app: what arrives in its input box, in which form, and what never arrives elsewhere.

#include "E2eSupport.h"
#include "chatapp/FaqSender.h"
#include "chatapp/FollowManager.h"
#include "chatapp/SendQueue.h"
#include "data/ConfigManager.h"
#include "data/KnowledgeNode.h"
#include "foundation/Digest.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/TextUtils.h"
#include "platform/desktop/X11Desktop.h"
#include "platform/image/Image.h"
#include "platform/win/testing/UiTestHarness.h"

#include <gtest/gtest.h>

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

    // The fake app as a supported chat app of the given hook, in front and followed.
    void Follow(FakeChatApp& app, int hook, int click = 0) {
        ConfigManager& config = ConfigManager::GetInstance();
        config.ParseSupportImJson(R"({"profile":{"supportim":[{"id":"FakeChat","name":"测试","exe":"fake_chat_app",)"
                                  R"("class":"FakeChat","hook":)" +
                                  std::to_string(hook) + R"(,"click":)" + std::to_string(click) + "}]}}");
        const HWND hwnd = HandleFromForeignId(app.Window());
        std::unique_ptr<FollowEntry> entry = FindSupportIMForWindow(hwnd);
        ASSERT_EQ(entry->app->id, u"FakeChat");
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

} // namespace
