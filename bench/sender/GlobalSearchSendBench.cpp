// Alt with a digit in the global search window on a real X server (Xvfb with openbox, started by
// run-under-x), beside the fake chat app: the time from the digit's press to the reply's text
// arriving in the app's input box (its paste report). The keys go through the XTEST extension to the
// window, which runs in a real Qt event loop on xcb, reads the keyboard's real state and sends through
// the real sender. The agent lets go of Alt with the digit, or holds it a moment longer; the figure
// less that hold is the program's own time. Every pause of the app is 0, as in bench_sender.

#include "E2eSupport.h"
#include "bench/sender/SenderStage.h"
#include "chatapp/FaqSender.h"
#include "chatapp/FollowManager.h"
#include "chatapp/HotkeyManager.h"
#include "chatapp/SendQueue.h"
#include "chatapp/SupportIM.h"
#include "data/ConfigManager.h"
#include "foundation/GlobalData.h"
#include "foundation/SkinArchive.h"
#include "foundation/UiTexts.h"
#include "kbwindow/GlobalSearchWnd.h"
#include "kbwindow/PanelMessages.h"
#include "platform/desktop/X11Desktop.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/win/SystemInfo.h"
#include "platform/win/VirtualKeys.h"
#include "platform/win/testing/UiTestHarness.h"
#include "tests/kbwindow/SampleKnowledge.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

constexpr int kWait = 15000;
constexpr int kIterations = 20;
// The search's own pause after the last key, and a margin.
constexpr int kSearchSettleMs = 700;

using Clock = std::chrono::steady_clock;

struct Stage {
    std::unique_ptr<UiTestHarness> ui;
    std::unique_ptr<SystemInfoService> scriptedSystem;
    std::shared_ptr<X11Desktop> desktop;
    std::unique_ptr<RecordingWindow> main;
    std::unique_ptr<e2e::FakeChatApp> app;
    FollowEntry* appEntry = nullptr;
    CGlobalSearchWnd* search = nullptr;
    PauseTable pauses;
};
Stage* g_stage = nullptr;

// Runs the UI thread's real event loop for a while, as the program's would run.
void Spin(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

bool SpinUntil(const std::function<bool()>& condition, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        Spin(5);
    }
    return true;
}

INPUT KeyRecord(UINT vk, bool up) {
    INPUT input;
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = static_cast<uint16_t>(vk);
    input.ki.dwFlags = up ? static_cast<DWORD>(KEYEVENTF_KEYUP) : 0u;
    return input;
}

bool SetUpStage(Stage& stage) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "bench_global_search_send: run it through tests/e2e/run-under-x\n");
        return false;
    }
    stage.ui = std::make_unique<UiTestHarness>();
    if (UiTestHarness::Application().platformName() != QStringLiteral("xcb")) {
        std::fprintf(stderr, "bench_global_search_send: needs QT_QPA_PLATFORM=xcb\n");
        return false;
    }
    stage.ui->Clock().Uninstall();
    // The keyboard's real state (Alt held or not) and the real screen.
    stage.scriptedSystem = SetSystemInfoService(nullptr);
    stage.desktop = X11Desktop::Open(display);
    if (!stage.desktop || !stage.desktop->WaitForWindowManager(kWait)) {
        return false;
    }
    SetDesktop(stage.desktop);
    if (!OpenSkinArchive(u"" PARLAVOX_SKIN_ARCHIVE)) {
        return false;
    }
    ConfigManager& config = ConfigManager::GetInstance();
    config.ResetForTest();
    FollowManager::GetInstance().ResetForTest();
    FaqSender::GetInstance().ResetForTest();
    HotkeyManager::GetInstance().ResetForTest();
    stage.main = std::make_unique<RecordingWindow>(u"parlavoxWnd");
    GlobalData& data = GlobalData::GetInstance();
    data.loggedIn = true;
    data.adaptDpi = false;
    data.awaitingSync = false;
    data.systemConf.mainWnd = stage.main->Handle();
    SystemSetting& setting = config.GetSystemSetting();
    setting.winMode = 1;
    setting.showFloat = false;
    setting.showphrase = false;
    setting.firstRunAtStart = false;
    setting.sendInterval = 0;
    setting.restoreclipboard = false;
    setting.senddirecthotkey = false; // the text into the box, no Enter
    setting.globalSearchScope = 0;
    kbtest::BuildSampleKnowledge(data.faqConf);

    stage.app = std::make_unique<e2e::FakeChatApp>(std::vector<std::string>{"--class", "fakechat,FakeChat"});
    if (!stage.app->Ready(kWait)) {
        return false;
    }
    config.ParseSupportImJson(
        R"({"profile":{"supportim":[{"id":"FakeChat","name":"测试","exe":"fake_chat_app","class":"FakeChat",)"
        R"("hook":10,"click":0}]}})");
    bench::SendWithoutPauses(stage.pauses);
    stage.appEntry = bench::FollowAs(HandleFromForeignId(stage.app->Window()), u"FakeChat");
    if (!stage.appEntry) {
        return false;
    }

    stage.search = WindowImplBase::New<CGlobalSearchWnd>();
    return stage.search->Create(nullptr, kTitleGlobalSearch, 0, WS_EX_WINDOWEDGE) != nullptr;
}

void TearDownStage(Stage& stage) {
    FaqSender::GetInstance().Queue().WaitIdle();
    if (stage.search && IsWindow(stage.search->GetHWND())) {
        DestroyWindow(stage.search->GetHWND());
    }
    if (stage.ui) {
        stage.ui->PumpUntilIdle();
    }
    FaqSender::GetInstance().ResetForTest();
    FollowManager::GetInstance().ResetForTest();
    HotkeyManager::GetInstance().ResetForTest();
    ConfigManager::GetInstance().ResetForTest();
    GlobalData& data = GlobalData::GetInstance();
    data.faqConf.Clear();
    data.loggedIn = false;
    data.systemConf.mainWnd = nullptr;
    CPaintManagerUI::ClearResourceZip();
    stage.app.reset();
    stage.main.reset();
    SetDesktop(nullptr);
    stage.desktop.reset();
    if (stage.scriptedSystem) {
        SetSystemInfoService(std::move(stage.scriptedSystem));
    }
    stage.ui.reset();
}

// The chat app in front and the target of sends, then the global search shown over it with the
// keyboard in its edit and the hits of a keyword listed.
bool Prepare(Stage& stage) {
    const HWND chat = HandleFromForeignId(stage.app->Window());
    if (!stage.desktop->ActivateWindow(chat)) {
        return false;
    }
    FollowManager& follow = FollowManager::GetInstance();
    follow.currentEntry = stage.appEntry;
    follow.frontWindow = stage.appEntry->hwnd;
    const HWND own = stage.search->GetHWND();
    PostMessage(own, WM_SHOW_GLOBAL_SEARCH, 1, 1);
    if (!SpinUntil(
            [&] {
                return IsWindowVisible(own) && GetForegroundWindow() == own &&
                       stage.search->GetPaintManager().GetFocus() == stage.search->GetEdit();
            },
            kWait)) {
        return false;
    }
    stage.search->GetEdit()->SetText(u"包邮");
    stage.search->GetPaintManager().SendNotify(stage.search->GetEdit(), DUI_MSGTYPE_TEXTCHANGED);
    Spin(kSearchSettleMs);
    if (stage.search->GetResultList()->GetCount() == 0) {
        return false;
    }
    stage.app->Collect(0);
    return true;
}

// Alt+1 per iteration, Alt let go holdMs after the digit; the time from the digit to the paste.
void BM_AltDigitToPaste(benchmark::State& state) {
    Stage& stage = *g_stage;
    const int holdMs = static_cast<int>(state.range(0));
    double ownSeconds = 0;
    double slowest = 0;
    for (auto _ : state) {
        if (!Prepare(stage)) {
            state.SkipWithError("the global search did not come up with hits over the app");
            break;
        }
        std::atomic<bool> arrived{false};
        Clock::time_point end{};
        QEventLoop loop;
        const auto start = Clock::now();
        const INPUT press[3] = {KeyRecord(VK_MENU, false), KeyRecord('1', false), KeyRecord('1', true)};
        const INPUT release = KeyRecord(VK_MENU, true);
        SendInput(3, press, sizeof(INPUT));
        if (holdMs == 0) {
            SendInput(1, &release, sizeof(INPUT));
        }
        // The report is read off the UI thread, so that the window's loop runs as the program's does.
        std::thread reader([&] {
            if (holdMs > 0) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(holdMs));
                SendInput(1, &release, sizeof(INPUT));
            }
            const nlohmann::json report = stage.app->Next("paste", kWait);
            end = Clock::now();
            arrived = report.is_object();
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        reader.join();
        if (!arrived) {
            state.SkipWithError("the text did not arrive");
            break;
        }
        const double seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        ownSeconds += seconds - holdMs / 1000.0;
        slowest = std::max(slowest, seconds);
        FaqSender::GetInstance().Queue().WaitIdle();
        Spin(20);
    }
    if (state.iterations() > 0) {
        state.counters["own_ms"] = ownSeconds * 1000.0 / static_cast<double>(state.iterations());
        state.counters["max_ms"] = slowest * 1000.0;
    }
}

BENCHMARK(BM_AltDigitToPaste)
    ->ArgName("hold_ms")
    ->Arg(0)
    ->Arg(30)
    ->Arg(120)
    ->UseManualTime()
    ->Iterations(kIterations)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::RunOnStage(argc, argv, "bench_global_search_send", g_stage, &SetUpStage, &TearDownStage);
}
