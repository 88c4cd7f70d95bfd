// The control toolkit: filling a list with 10,000 custom rows, scrolling it, and building layouts.

#include "platform/dui/ButtonUI.h"
#include "platform/dui/DialogBuilder.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/ListContainerElementUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/VerticalLayoutUI.h"
#include "platform/win/testing/UiTestHarness.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kRows = 10'000;
// Each benchmark row count; BM_FillList10000Rows multiplies it by the iterations to report rows
// per second.
constexpr int kWidth = 360;
// The client area and the canvas share this size, so one paint of RECT{0, 0, kWidth, kHeight}
// covers the whole window.
constexpr int kHeight = 640;

// A row shaped like the reply rows: a position number, a question badge, a one-line answer, a
// hotkey tag floating right and a send button that shows on hover.
std::unique_ptr<CListContainerElementUI> MakeRow(int i) {
    auto row = std::make_unique<CListContainerElementUI>();
    // Tags start at 1, matching the position number shown, so row 0 carries tag 1.
    row->SetTag(static_cast<UINT_PTR>(i + 1));
    row->SetFixedHeight(30);
    row->SetChildVAlign(DT_VCENTER);
    auto send = std::make_unique<CButtonUI>();
    send->SetFixedWidth(25);
    send->SetFixedHeight(25);
    send->SetNormalImage(u"image/send_normal.png");
    send->SetVisible(false);
    row->Add(std::move(send));
    auto position = std::make_unique<CLabelUI>();
    position->SetAutoCalcWidth(true);
    // Single-digit positions get a leading zero: i = 8 gives "09. ", while i = 9 gives "10. "
    // because i + 1 is no longer below 10.
    position->SetText(std::u16string(i + 1 < 10 ? u"0" : u"") +
                      std::u16string(QString::number(i + 1).toStdU16String()) + u". ");
    row->Add(std::move(position));
    auto question = std::make_unique<CLabelUI>();
    question->ApplyAttributeList(
        u"textcolor=\"#FFffffff\" bkcolor=\"#FF3A84FF\" endellipsis=\"true\" noprefix=\"true\" "
        u"padding=\"5,4,5,4\" textpadding=\"5,0,5,0\"");
    question->SetText(u"退款多久到账");
    question->SetFixedWidth(90);
    row->Add(std::move(question));
    auto answer = std::make_unique<CLabelUI>();
    answer->ApplyAttributeList(u"padding=\"0,0,10,0\" endellipsis=\"true\" noprefix=\"true\" showhtml=\"true\"");
    answer->SetText(u"亲，退款会在 1-3 个工作日内原路退回，请您留意账户 <c #FF0000>到账</c> 通知");
    row->Add(std::move(answer));
    auto hotkey = std::make_unique<CLabelUI>();
    hotkey->ApplyAttributeList(u"bkcolor=\"#ffededee\" textcolor=\"#ff384256\" bordersize=\"1\" align=\"center\" "
                               u"float=\"true\" floatalign=\"right\" pos=\"0,5,60,25\"");
    // Only every seventh row (i = 0, 7, 14, ...) gets a visible tag, 1,429 of the 10,000 rows; the
    // rest keep empty text and stay hidden.
    hotkey->SetText(i % 7 == 0 ? u"Ctrl+1" : u"");
    hotkey->SetVisible(i % 7 == 0);
    row->Add(std::move(hotkey));
    return row;
}

// A paint manager whose root is one list, sized to kWidth × kHeight and painting onto an offscreen
// image rather than a screen.
struct ListWindow {
    ListWindow() {
        // The harness application is set up before any control is created.
        UiTestHarness::Application();
        auto list = std::make_unique<CListUI>();
        list->SetAttribute(u"itemheight", u"30");
        // The raw pointer is taken before ownership moves into pm; it stays valid only while pm
        // keeps this list as its root.
        this->list = list.get();
        pm.SetClientSize(kWidth, kHeight);
        pm.AttachDialog(std::move(list));
        pm.UpdateLayout();
    }
    void Paint() {
        QPainter painter(&canvas);
        pm.Paint(&painter, RECT{0, 0, kWidth, kHeight});
    }
    // Members are destroyed in reverse order: canvas first, then pm, which owns the control that
    // list points at.
    CPaintManagerUI pm;
    CListUI* list = nullptr;
    QImage canvas{kWidth, kHeight, QImage::Format_ARGB32_Premultiplied};
};

// Creating the rows, laying the list out and painting the first screen.
void BM_FillList10000Rows(benchmark::State& state) {
    ListWindow window;
    // Each round times adding the rows, the layout and the first paint. The removal and relayout
    // are paused, so the next round starts from an empty list.
    for (auto _ : state) {
        for (int i = 0; i < kRows; ++i) {
            window.list->Add(MakeRow(i));
        }
        window.pm.UpdateLayout();
        window.Paint();
        state.PauseTiming();
        window.list->RemoveAll();
        window.pm.UpdateLayout();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_FillList10000Rows)->Unit(benchmark::kMillisecond);

// One page down through the 10,000 rows and a repaint of the screen, as a wheel turn does.
void BM_ScrollList10000Rows(benchmark::State& state) {
    ListWindow window;
    for (int i = 0; i < kRows; ++i) {
        window.list->Add(MakeRow(i));
    }
    window.pm.UpdateLayout();
    for (auto _ : state) {
        // Once the scroll position reaches the end of the range, the list goes back to the top, so
        // each PageDown really moves.
        if (window.list->GetScrollPos().cy >= window.list->GetScrollRange().cy) {
            window.list->HomeUp();
        }
        window.list->PageDown();
        window.Paint();
    }
}
BENCHMARK(BM_ScrollList10000Rows)->Unit(benchmark::kMicrosecond);

// The largest window layout of the skin (not the parts that layouts include).
std::u16string LargestSkinLayout() {
    namespace fs = std::filesystem;
    // Keeps the path of the biggest matching file, comparing with a strict greater-than; it stays
    // empty if no file matches.
    fs::path largest;
    std::uintmax_t size = 0;
    for (const auto& entry : fs::directory_iterator(PARLAVOX_SOURCE_DIR "/skins/default")) {
        if (!entry.is_regular_file()) {
            continue;
        }
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file counts as a window layout only if it has both markers. Every regular file is read
        // in full before the .xml extension is checked.
        const bool window =
            text.find("<Window size=") != std::string::npos && text.find("caption=") != std::string::npos;
        if (entry.path().extension() == ".xml" && window && entry.file_size() > size) {
            size = entry.file_size();
            largest = entry.path();
        }
    }
    // Only the file name is returned, because BuildLayout points the resource path at this folder.
    return QString::fromStdString(largest.filename().string()).toStdU16String();
}

// Building a layout, attaching it and laying it out: the start of every window.
void BuildLayout(benchmark::State& state, const std::u16string& folder, const std::u16string& layout) {
    UiTestHarness::Application();
    // Set once before the loop; each round passes only the layout's file name to the builder.
    CPaintManagerUI::SetResourcePath(folder);
    for (auto _ : state) {
        // A fresh manager and builder each round, so every timed pass parses, attaches and lays
        // out from nothing.
        CPaintManagerUI pm;
        CDialogBuilder builder;
        pm.AttachDialog(builder.Create(layout, nullptr, &pm));
        pm.SetClientSize(400, 300);
        pm.UpdateLayout();
        // Keeps the built root observable, so the layout work is not optimized away.
        benchmark::DoNotOptimize(pm.GetRoot());
    }
    // The layout's name goes into the label, because the largest one is chosen at run time.
    state.SetLabel(QString::fromStdU16String(layout).toStdString());
}

void BM_BuildLargestSkinLayout(benchmark::State& state) {
    // The u"" prefix joined to the macro literal makes the path a UTF-16 literal.
    BuildLayout(state, u"" PARLAVOX_SOURCE_DIR "/skins/default", LargestSkinLayout());
}
BENCHMARK(BM_BuildLargestSkinLayout)->Unit(benchmark::kMicrosecond);

void BM_BuildTestWindowLayout(benchmark::State& state) {
    BuildLayout(state, u"" PARLAVOX_SOURCE_DIR "/tests/fixtures/dui", u"TestWindow.xml");
}
BENCHMARK(BM_BuildTestWindowLayout)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
