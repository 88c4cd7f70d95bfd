// The docked search box over 50,000 replies: from the keystroke that changes its edit to the result
// popup's first ten rows laid out and painted (the half-second pause is the virtual clock's, so only
// the work is measured), for one letter and for two Chinese characters typed into an empty box, and
// for the second character typed after the first.

#include "bench/SampleKnowledgeCache.h"
#include "data/ConfigManager.h"
#include "data/SearchEngine.h"
#include "foundation/GlobalData.h"
#include "foundation/SkinArchive.h"
#include "foundation/TextUtils.h"
#include "foundation/UiTexts.h"
#include "kbwindow/MiniChatDialog.h"
#include "kbwindow/SearchListWnd.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/RenderEngine.h"
#include "platform/win/Window.h"
#include "platform/win/testing/UiTestHarness.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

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

struct Box {
    Box() {
        if (!OpenSkinArchive(u"" PARLAVOX_SKIN_ARCHIVE)) {
            std::abort();
        }
        GlobalData& data = GlobalData::GetInstance();
        data.loggedIn = true;
        SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
        setting.firstRunAtStart = false;
        setting.showphrase = false;
        setting.SorbBottom = true;
        benchsample::FillSampleCache(data.faqConf, kReplies);
        box = WindowImplBase::New<CMiniChatDialog>();
        if (!box->Create(nullptr, kTitleMiniChat, WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW)) {
            std::abort();
        }
        SetWindowPos(box->GetHWND(), nullptr, 0, 0, 600, 38, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        ui.PumpUntilIdle();
    }
    ~Box() {
        DestroyWindow(box->GetHWND());
        ui.PumpUntilIdle();
        GlobalData::GetInstance().faqConf.Clear();
        CPaintManagerUI::ClearResourceZip();
    }

    UiTestHarness ui;
    CMiniChatDialog* box = nullptr;
    QImage canvas{600, 150, QImage::Format_ARGB32_Premultiplied};
};

Box* g_box = nullptr;

void KeystrokeToPopupRowsShown(benchmark::State& state, bool unseen) {
    Box& b = *g_box;
    CPaintManagerUI& pm = b.box->GetPaintManager();
    CSearchListWnd* popup = b.box->GetPopup();
    CPaintManagerUI& popupPm = popup->GetPaintManager();
    auto* edit = pm.FindControl<CEditUI>(u"search_edit");
    const Keystroke& keystroke = kKeystrokes.at(static_cast<size_t>(state.range(0)));
    const std::u16string& keyword = keystroke.keyword;
    auto type = [&](const std::u16string& text) {
        edit->SetText(text);
        pm.SendNotify(edit, DUI_MSGTYPE_TEXTCHANGED);
        b.ui.AdvanceBy(500);
        b.ui.PumpUntilIdle();
    };
    for (auto _ : state) {
        state.PauseTiming();
        // A keyword the measured one cannot narrow, so that nothing of the last round is reused;
        // the emptied box hides its popup.
        type(u"xqzv");
        type(u"");
        if (!keystroke.before.empty()) {
            type(keystroke.before);
        }
        if (unseen) {
            CRenderEngine::ForgetTextLayouts();
        }
        state.ResumeTiming();
        // The key, the pause running out, the search and its first page, then what the agent sees.
        edit->SetText(keyword);
        pm.SendNotify(edit, DUI_MSGTYPE_TEXTCHANGED);
        b.ui.AdvanceBy(500);
        popupPm.UpdateLayout();
        QPainter painter(&b.canvas);
        popupPm.Paint(&painter, RECT{0, 0, 600, 150});
    }
    state.counters["rows"] = popup->GetFaqList()->GetCount();
    state.counters["hits"] = static_cast<double>(popup->Engine().FaqHitCount());
    state.SetLabel(Utf16ToUtf8(keystroke.before.empty() ? keyword : keyword + u" after " + keystroke.before));
}

void BM_KeystrokeToPopupRowsShown(benchmark::State& state) {
    KeystrokeToPopupRowsShown(state, false);
}
BENCHMARK(BM_KeystrokeToPopupRowsShown)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The same with no text laid out before, as for rows the agent has not seen yet.
void BM_KeystrokeToPopupUnseenRowsShown(benchmark::State& state) {
    KeystrokeToPopupRowsShown(state, true);
}
BENCHMARK(BM_KeystrokeToPopupUnseenRowsShown)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace

// The box lives inside main: the UI layer's own statics outlive it.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    auto box = std::make_unique<Box>();
    g_box = box.get();
    benchmark::RunSpecifiedBenchmarks();
    g_box = nullptr;
    box.reset();
    benchmark::Shutdown();
    return 0;
}
