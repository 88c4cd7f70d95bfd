// The keyword search page of the knowledge-base window over 50,000 replies: from the keystroke that
// changes the search edit to the first forty result rows laid out and painted (the half-second
// pause is the virtual clock's, so only the work is measured), for one letter and for two Chinese
// characters typed into an empty edit, and for the second character typed after the first.

#include "bench/SampleKnowledgeCache.h"
#include "data/ConfigManager.h"
#include "foundation/GlobalData.h"
#include "foundation/SkinArchive.h"
#include "foundation/TextUtils.h"
#include "kbwindow/FaqSortWnd.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/RenderEngine.h"
#include "platform/win/Window.h"
#include "platform/win/testing/UiTestHarness.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kReplies = 50000;

struct Keystroke {
    // Searched before, when not empty; the measured keyword follows it.
    std::u16string before;
    std::u16string keyword;
};

const std::vector<Keystroke> kKeystrokes = {{u"", u"a"}, {u"", u"退款"}, {u"退", u"退款"}};

struct Window {
    Window() {
        if (!OpenSkinArchive(u"" PARLAVOX_SKIN_ARCHIVE)) {
            std::abort();
        }
        GlobalData& data = GlobalData::GetInstance();
        data.loggedIn = true;
        ConfigManager::GetInstance().GetSystemSetting().firstRunAtStart = false;
        ConfigManager::GetInstance().GetSystemSetting().cateMode = CFaqSortWnd::kModeTopLevel;
        benchsample::FillSampleCache(data.faqConf, kReplies);
        window = CreateFaqSortWnd();
        SetWindowPos(window->GetHWND(), nullptr, 0, 0, 360, 640, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        ui.PumpUntilIdle();
        window->GetPaintManager().FindControl<COptionUI>(u"search_faq_option")->Activate();
        ui.PumpUntilIdle();
        window->GetPaintManager().UpdateLayout();
    }
    ~Window() {
        DestroyWindow(window->GetHWND());
        ui.PumpUntilIdle();
        GlobalData::GetInstance().faqConf.Clear();
        CPaintManagerUI::ClearResourceZip();
    }

    UiTestHarness ui;
    CFaqSortWnd* window = nullptr;
    QImage canvas{360, 640, QImage::Format_ARGB32_Premultiplied};
};

Window* g_window = nullptr;

void KeystrokeToFirstRowsPainted(benchmark::State& state, bool unseen) {
    Window& w = *g_window;
    CPaintManagerUI& pm = w.window->GetPaintManager();
    auto* edit = pm.FindControl<CEditUI>(u"search_edit");
    auto* results = pm.FindControl<CListUI>(u"search_list");
    const Keystroke& keystroke = kKeystrokes.at(static_cast<size_t>(state.range(0)));
    const std::u16string& keyword = keystroke.keyword;
    auto type = [&](const std::u16string& text) {
        edit->SetText(text);
        pm.SendNotify(edit, DUI_MSGTYPE_TEXTCHANGED);
        w.ui.AdvanceBy(500);
        w.ui.PumpUntilIdle();
    };
    for (auto _ : state) {
        state.PauseTiming();
        // A keyword the measured one cannot narrow, so that nothing of the last round is reused.
        type(u"xqzv");
        type(keystroke.before);
        if (unseen) {
            CRenderEngine::ForgetTextLayouts();
        }
        state.ResumeTiming();
        // The key, the pause running out, the search and its rows, then what the agent sees.
        edit->SetText(keyword);
        pm.SendNotify(edit, DUI_MSGTYPE_TEXTCHANGED);
        w.ui.AdvanceBy(500);
        pm.UpdateLayout();
        QPainter painter(&w.canvas);
        pm.Paint(&painter, RECT{0, 0, 360, 640});
    }
    state.counters["rows"] = results->GetCount();
    state.SetLabel(Utf16ToUtf8(keystroke.before.empty() ? keyword : keyword + u" after " + keystroke.before));
}

void BM_KeystrokeToFirstRowsPainted(benchmark::State& state) {
    KeystrokeToFirstRowsPainted(state, false);
}
BENCHMARK(BM_KeystrokeToFirstRowsPainted)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The same with no text laid out before, as for rows the agent has not seen yet.
void BM_KeystrokeToFirstUnseenRowsPainted(benchmark::State& state) {
    KeystrokeToFirstRowsPainted(state, true);
}
BENCHMARK(BM_KeystrokeToFirstUnseenRowsPainted)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace

// The window lives inside main: the UI layer's own statics outlive it.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    auto window = std::make_unique<Window>();
    g_window = window.get();
    benchmark::RunSpecifiedBenchmarks();
    g_window = nullptr;
    window.reset();
    benchmark::Shutdown();
    return 0;
}
