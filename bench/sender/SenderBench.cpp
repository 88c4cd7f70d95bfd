// The reply sender on a real X server (Xvfb with openbox, started by run-under-x): the time from the
// send call to the text arriving in the fake chat app's input box (its paste report), and to the
// Enter after it. Every pause of the app is 0, so all of the time is the sender's own overhead:
// the clipboard backup, writing the formats, activation, the injected keys, the app's fetch.
// For an app whose box is focused through UI Automation (an accessibility bus of the display's own),
// the time from the send call to the box's focus: with the element found before, and with the
// lookup (automation object, the window's process on the bus, the search for the box) every time.

#include "E2eSupport.h"
#include "bench/sender/SenderStage.h"
#include "chatapp/FaqSender.h"
#include "chatapp/FollowManager.h"
#include "chatapp/ImStrategies.h"
#include "chatapp/SendQueue.h"
#include "data/ConfigManager.h"
#include "foundation/Digest.h"
#include "foundation/GlobalData.h"
#include "foundation/TextUtils.h"
#include "platform/desktop/UiAutomation.h"
#include "platform/desktop/X11Desktop.h"
#include "platform/image/Image.h"
#include "platform/win/testing/UiTestHarness.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace fs = std::filesystem;

namespace {

constexpr int kWait = 15000;
constexpr int kIterations = 40;

using Clock = std::chrono::steady_clock;

// The X server, the two programs and the sender's settings, for the whole run.
struct Stage {
    std::unique_ptr<UiTestHarness> ui;
    std::shared_ptr<X11Desktop> desktop;
    std::unique_ptr<e2e::FakeChatApp> agent;
    std::unique_ptr<e2e::FakeChatApp> app;
    FollowEntry* appEntry = nullptr;
    // The app whose box is focused through the accessibility bus; null when no bus could start.
    std::unique_ptr<e2e::AccessibilityBus> bus;
    std::unique_ptr<e2e::FakeChatApp> uiaApp;
    FollowEntry* uiaEntry = nullptr;
    PauseTable pauses;
    fs::path folder;
};
Stage* g_stage = nullptr;

bool Activate(uint32_t window) {
    if (e2e::Run({"xdotool", "windowactivate", "--sync", std::to_string(window)}).status != 0) {
        return false;
    }
    return e2e::WaitUntil([&] { return g_stage->desktop->ForegroundWindow() == HandleFromForeignId(window); }, kWait);
}

void Target(FollowEntry* entry) {
    FollowManager& follow = FollowManager::GetInstance();
    follow.currentEntry = entry;
    follow.frontWindow = entry->hwnd;
}

bool IsReturn(const nlohmann::json& report) {
    return report.is_object() && report.value("event", "") == "key" && report.value("key", 0) == 0x01000004;
}

bool SetUpStage(Stage& stage) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "bench_sender: run it through tests/e2e/run-under-x\n");
        return false;
    }
    stage.ui = std::make_unique<UiTestHarness>();
    stage.ui->Clock().Uninstall();
    stage.ui->System().SetScreen({{0, 0, 1280, 1024}, {0, 0, 1280, 1024}, 96});
    stage.desktop = X11Desktop::Open(display);
    if (!stage.desktop || !stage.desktop->WaitForWindowManager(kWait)) {
        return false;
    }
    SetDesktop(stage.desktop);
    std::string pattern = (fs::temp_directory_path() / "parlavox-bench-XXXXXX").string();
    stage.folder = ::mkdtemp(pattern.data());

    stage.agent = std::make_unique<e2e::FakeChatApp>(std::vector<std::string>{"--class", "editor,Editor"});
    stage.app = std::make_unique<e2e::FakeChatApp>(std::vector<std::string>{"--class", "fakechat,FakeChat"});
    if (!stage.agent->Ready(kWait) || !stage.app->Ready(kWait)) {
        return false;
    }
    // The agent's clipboard: a text and a picture, as the backup would find it at work.
    Image image;
    image.Create(64, 64);
    const fs::path picture = stage.folder / "agent.png";
    image.Save(picture, ImageFormat::Png);
    std::ifstream in(picture, std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    stage.agent->Send({{"cmd", "set-clipboard"}, {"text", "客服的剪贴板"}, {"png", Base64Encode(png)}});
    if (!stage.agent->Next("clipboard-set", kWait).is_object()) {
        return false;
    }

    ConfigManager& config = ConfigManager::GetInstance();
    config.ResetForTest();
    FollowManager::GetInstance().ResetForTest();
    FaqSender::GetInstance().ResetForTest();
    GlobalData& data = GlobalData::GetInstance();
    data.loggedIn = true;
    data.adaptDpi = false;
    SystemSetting& setting = config.GetSystemSetting();
    setting.winMode = 1;
    setting.sendInterval = 0;
    config.ParseSupportImJson(
        R"({"profile":{"supportim":[{"id":"FakeChat","name":"测试","exe":"fake_chat_app","class":"FakeChat","hook":10},)"
        R"({"id":"DingTalk","name":"钉钉","exe":"fake_chat_app","class":"FakeDingTalk","hook":10,"click":2}]}})");
    bench::SendWithoutPauses(stage.pauses);
    stage.appEntry = bench::FollowAs(HandleFromForeignId(stage.app->Window()), u"FakeChat");
    if (!stage.appEntry) {
        return false;
    }
    Target(stage.appEntry);

    stage.bus = std::make_unique<e2e::AccessibilityBus>();
    if (!stage.bus->Ready(kWait)) {
        std::fprintf(stderr, "bench_sender: no accessibility bus, the focus through it is not measured\n");
        stage.bus.reset();
        return true;
    }
    SetUiAutomationFactory(&CreateAccessibilityBusAutomation);
    stage.uiaApp = std::make_unique<e2e::FakeChatApp>(
        std::vector<std::string>{"--class", "fakedingtalk,FakeDingTalk", "--accessible-name",
                                 "im_chat::InputRichTextEdit", "--search-field", "搜索"},
        stage.bus->Environment());
    if (!stage.uiaApp->Ready(kWait)) {
        return false;
    }
    const HWND uiaWindow = HandleFromForeignId(stage.uiaApp->Window());
    stage.uiaEntry = bench::FollowAs(uiaWindow, u"DingTalk");
    if (!stage.uiaEntry) {
        return false;
    }
    // Qt joins the bus a moment after its window shows.
    std::unique_ptr<IUIAutomation> automation;
    if (FAILED(CreateAccessibilityBusAutomation(&automation))) {
        return false;
    }
    return e2e::WaitUntil(
        [&] {
            std::unique_ptr<IUIAutomationElement> root;
            std::unique_ptr<IUIAutomationElement> box;
            return SUCCEEDED(automation->ElementFromHandle(uiaWindow, &root)) &&
                   SUCCEEDED(automation->FindFirst(root.get(), UIA_ClassNamePropertyId, u"im_chat::InputRichTextEdit",
                                                   &box)) &&
                   box;
        },
        kWait);
}

void TearDownStage(Stage& stage) {
    FaqSender::GetInstance().Queue().WaitIdle();
    if (stage.ui) {
        stage.ui->PumpUntilIdle();
    }
    FaqSender::GetInstance().ResetForTest();
    FollowManager::GetInstance().ResetForTest();
    ConfigManager::GetInstance().ResetForTest();
    GlobalData::GetInstance().loggedIn = false;
    UiaTable::GetInstance().Reset();
    SetUiAutomationFactory(nullptr);
    stage.uiaApp.reset();
    stage.bus.reset();
    stage.app.reset();
    stage.agent.reset();
    SetDesktop(nullptr);
    stage.desktop.reset();
    stage.ui.reset();
    if (!stage.folder.empty()) {
        fs::remove_all(stage.folder);
    }
}

enum class Until { Paste, Enter };

// One send per iteration; the time is taken from the send call to the app's report.
void Send(benchmark::State& state, bool backup, bool fromAnotherWindow, Until until) {
    Stage& stage = *g_stage;
    Target(stage.appEntry);
    ConfigManager::GetInstance().GetSystemSetting().restoreclipboard = backup;
    const bool send = until == Until::Enter;
    int i = 0;
    for (auto _ : state) {
        const uint32_t front = fromAnotherWindow ? stage.agent->Window() : stage.app->Window();
        if (!Activate(front)) {
            state.SkipWithError("the window manager did not activate the window");
            break;
        }
        stage.app->Collect(0);
        const std::u16string text = u"您好，这是第 " + AsciiToUtf16(std::to_string(++i)) + u" 条";
        const auto start = Clock::now();
        FaqSender::GetInstance().SendToIMQueued({text}, {}, {}, send);
        nlohmann::json report = stage.app->Next("paste", kWait);
        if (send && report.is_object()) {
            do {
                report = stage.app->Next("key", kWait);
            } while (report.is_object() && !IsReturn(report));
        }
        const auto end = Clock::now();
        if (!report.is_object()) {
            state.SkipWithError("the text did not arrive");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        // The restore after the send (a fixed 100 ms sleep first) is not part of the arrival.
        FaqSender::GetInstance().Queue().WaitIdle();
        stage.ui->PumpUntilIdle();
    }
}

// One send per iteration into the app of UI Automation, its search field focused before; the time
// is taken from the send call to the box's focus report.
void SendToFocusedBox(benchmark::State& state, bool lookupEveryTime) {
    Stage& stage = *g_stage;
    if (!stage.uiaApp) {
        state.SkipWithError("no accessibility bus");
        return;
    }
    Target(stage.uiaEntry);
    ConfigManager::GetInstance().GetSystemSetting().restoreclipboard = false;
    const HWND window = stage.uiaEntry->hwnd;
    int i = 0;
    // The time from the send call to the box's focus; nullopt when it was not focused through the bus.
    const auto sendOnce = [&]() -> std::optional<double> {
        stage.uiaApp->Send({{"cmd", "focus-search"}});
        stage.uiaApp->Next("blur", kWait);
        stage.uiaApp->Collect(0);
        const std::u16string text = u"您好，这是第 " + AsciiToUtf16(std::to_string(++i)) + u" 条";
        const auto start = Clock::now();
        FaqSender::GetInstance().SendToIMQueued({text}, {}, {}, false);
        const nlohmann::json focus = stage.uiaApp->Next("focus", kWait);
        const auto end = Clock::now();
        FaqSender::GetInstance().Queue().WaitIdle();
        stage.ui->PumpUntilIdle();
        if (!focus.is_object() || focus.value("reason", "") != "other") {
            return std::nullopt;
        }
        return std::chrono::duration<double>(end - start).count();
    };
    UiaTable::GetInstance().Reset();
    UiaTable::GetInstance().Add(window);
    if (!lookupEveryTime && !sendOnce()) { // the element is found here, before the timing
        state.SkipWithError("the box was not focused through the bus");
        return;
    }
    for (auto _ : state) {
        if (lookupEveryTime) {
            UiaTable::GetInstance().Reset();
            UiaTable::GetInstance().Add(window);
        }
        const std::optional<double> seconds = sendOnce();
        if (!seconds) {
            state.SkipWithError("the box was not focused through the bus");
            break;
        }
        state.SetIterationTime(*seconds);
    }
}

void BM_SendToFocusedBox(benchmark::State& state) {
    SendToFocusedBox(state, false);
}
void BM_SendToFocusedBoxLookingItUp(benchmark::State& state) {
    SendToFocusedBox(state, true);
}

void BM_SendToPaste(benchmark::State& state) {
    Send(state, false, false, Until::Paste);
}
void BM_SendToPasteWithClipboardBackup(benchmark::State& state) {
    Send(state, true, false, Until::Paste);
}
void BM_SendToPasteFromAnotherWindow(benchmark::State& state) {
    Send(state, true, true, Until::Paste);
}
void BM_SendToEnterFromAnotherWindow(benchmark::State& state) {
    Send(state, true, true, Until::Enter);
}

BENCHMARK(BM_SendToPaste)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendToPasteWithClipboardBackup)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendToPasteFromAnotherWindow)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendToEnterFromAnotherWindow)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendToFocusedBox)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendToFocusedBoxLookingItUp)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::RunOnStage(argc, argv, "bench_sender", g_stage, &SetUpStage, &TearDownStage);
}
