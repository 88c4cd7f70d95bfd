// The reply sender on a real X server (Xvfb with openbox, started by run-under-x): the time from the
// send call to the text arriving in the fake chat app's input box (its paste report), and to the
// Enter after it. Every pause of the app is 0, so all of the time is the sender's own overhead:
// the clipboard backup, writing the formats, activation, the injected keys, the app's fetch.

#include "E2eSupport.h"
#include "chatapp/FaqSender.h"
#include "chatapp/FollowManager.h"
#include "chatapp/SendQueue.h"
#include "data/ConfigManager.h"
#include "foundation/Digest.h"
#include "foundation/GlobalData.h"
#include "foundation/TextUtils.h"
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
        R"({"profile":{"supportim":[{"id":"FakeChat","name":"测试","exe":"fake_chat_app","class":"FakeChat","hook":10}]}})");
    stage.pauses.rows = {std::vector<int>(4, 0), std::vector<int>(4, 0), std::vector<int>(4, 0),
                         std::vector<int>(4, 0)};
    config.GetProfiles().back()->pauseTable = &stage.pauses;
    const HWND hwnd = HandleFromForeignId(stage.app->Window());
    std::unique_ptr<FollowEntry> entry = FindSupportIMForWindow(hwnd);
    if (!entry || !entry->app || entry->app->id != u"FakeChat") {
        return false;
    }
    FollowManager& follow = FollowManager::GetInstance();
    follow.currentEntry = follow.Insert(std::move(entry));
    follow.frontWindow = hwnd;
    return true;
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

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Stage stage;
    g_stage = &stage;
    const bool ready = SetUpStage(stage);
    if (ready) {
        benchmark::RunSpecifiedBenchmarks();
    } else {
        std::fprintf(stderr, "bench_sender: the stage did not come up\n");
    }
    TearDownStage(stage);
    g_stage = nullptr;
    benchmark::Shutdown();
    return ready ? 0 : 1;
}
