// The knowledge-base window with large categories: showing a category of 5,000 replies (rows made,
// laid out and the visible part painted), scrolling through it page by page the first time, and
// switching between the scope tabs. The heap a shown category's rows take is reported per row.

#include "data/ConfigManager.h"
#include "foundation/GlobalData.h"
#include "foundation/SkinArchive.h"
#include "foundation/TextUtils.h"
#include "kbwindow/FaqSortWnd.h"
#include "kbwindow/TagUIContainer.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/WindowImage.h"
#include "platform/win/Window.h"
#include "platform/win/testing/UiTestHarness.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <malloc.h>

#include <memory>
#include <string>

namespace {

constexpr int kReplies = 5000;

std::u16string Number(int value) {
    return AsciiToUtf16(std::to_string(value));
}

size_t HeapInUse() {
    malloc_trim(0);
    return mallinfo2().uordblks;
}

// Two public categories and one private one of 5,000 replies each.
void BuildCache(CFaqConf& cache) {
    cache.Clear();
    cache.CreateRoots();
    const struct {
        int id;
        int scope;
        const char16_t* name;
    } categories[] = {{1, 1, u"售后服务"}, {2, 1, u"售前咨询"}, {3, 2, u"我的常用"}};
    int replyId = 1;
    for (const auto& c : categories) {
        auto category = std::make_unique<KnowledgeNode>(KnowledgeNode::kCategory);
        category->Id = c.id;
        category->Type = c.scope;
        category->Folded = false;
        category->AnswerOrName = c.name;
        KnowledgeNode* raw = category.get();
        cache.AddCategory(category, c.scope);
        cache.categoryMap[c.id] = raw;
        for (int i = 0; i < kReplies; ++i, ++replyId) {
            auto reply = std::make_unique<KnowledgeNode>(KnowledgeNode::kReply);
            reply->Id = replyId;
            reply->ParentId = c.id;
            reply->Type = c.scope;
            reply->ShowOrder = i + 1;
            reply->Question = u"退款多久到账 " + Number(replyId);
            reply->AnswerOrName = u"亲，退款会在 1-3 个工作日内原路退回，请您留意账户通知，编号 " + Number(replyId);
            reply->QuestionColor = i % 3 == 0 ? u"F5222D" : u"";
            cache.replyMap[replyId] = reply.get();
            raw->Replies.push_back(std::move(reply));
        }
    }
}

struct Window {
    Window() {
        if (!OpenSkinArchive(u"" PARLAVOX_SKIN_ARCHIVE)) {
            std::abort();
        }
        GlobalData& data = GlobalData::GetInstance();
        data.loggedIn = true;
        data.loginUser.loginInfo.user.creator = true;
        data.canEditPublic = data.canEditPrivate = data.canEditGroup = true;
        ConfigManager::GetInstance().GetSystemSetting().firstRunAtStart = false;
        ConfigManager::GetInstance().GetSystemSetting().cateMode = CFaqSortWnd::kModeTopLevel;
        BuildCache(data.faqConf);
        window = CreateFaqSortWnd();
        SetWindowPos(window->GetHWND(), nullptr, 0, 0, 360, 640, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        ui.PumpUntilIdle();
        window->GetPaintManager().UpdateLayout();
    }
    ~Window() {
        DestroyWindow(window->GetHWND());
        ui.PumpUntilIdle();
        GlobalData::GetInstance().faqConf.Clear();
        CPaintManagerUI::ClearResourceZip();
    }
    // What the agent waits for: the layout and the visible part painted.
    void Show() {
        CPaintManagerUI& pm = window->GetPaintManager();
        pm.UpdateLayout();
        QPainter painter(&canvas);
        pm.Paint(&painter, RECT{0, 0, 360, 640});
    }

    UiTestHarness ui;
    CFaqSortWnd* window = nullptr;
    QImage canvas{360, 640, QImage::Format_ARGB32_Premultiplied};
};

Window* g_window = nullptr;

Window& TheWindow() {
    return *g_window;
}

void BM_OpenCategoryOf5000Replies(benchmark::State& state) {
    Window& w = TheWindow();
    COptionUI* pub = w.window->GetPaintManager().FindControl<COptionUI>(u"pub_faq_option");
    pub->Activate();
    int category = 1;
    for (auto _ : state) {
        category = category == 1 ? 2 : 1;
        w.window->SelectReplyCategory(category, -1, false);
        w.Show();
    }
    CListUI* list = w.window->GetCurrentList();
    const int rows = list->GetCount();
    state.counters["rows"] = rows;
    // The rows' heap: the list shown, then emptied (the removed rows go at the next layout).
    const size_t shown = HeapInUse();
    list->RemoveAll();
    w.Show();
    const size_t empty = HeapInUse();
    state.counters["row_heap_bytes"] = rows > 0 ? static_cast<double>(shown - empty) / rows : 0;
    w.window->SelectReplyCategory(category, -1, false);
    w.Show();
}
BENCHMARK(BM_OpenCategoryOf5000Replies)->Unit(benchmark::kMillisecond);

// A category just shown, scrolled through page by page for the first time: 40 pages, each painted.
void BM_ScrollThroughNewCategory(benchmark::State& state) {
    Window& w = TheWindow();
    COptionUI* pub = w.window->GetPaintManager().FindControl<COptionUI>(u"pub_faq_option");
    pub->Activate();
    constexpr int kPages = 40;
    int category = 1;
    for (auto _ : state) {
        state.PauseTiming();
        category = category == 1 ? 2 : 1;
        w.window->SelectReplyCategory(category, -1, false);
        w.Show();
        CListUI* list = w.window->GetCurrentList();
        const int page = list->GetHeight();
        state.ResumeTiming();
        for (int i = 1; i <= kPages; ++i) {
            list->SetScrollPos(SIZE{0, i * page});
            w.Show();
        }
    }
    state.counters["pages"] = kPages;
}
BENCHMARK(BM_ScrollThroughNewCategory)->Unit(benchmark::kMillisecond);

void BM_SwitchScopeTabs(benchmark::State& state) {
    Window& w = TheWindow();
    CPaintManagerUI& pm = w.window->GetPaintManager();
    COptionUI* pub = pm.FindControl<COptionUI>(u"pub_faq_option");
    COptionUI* pri = pm.FindControl<COptionUI>(u"pri_faq_option");
    bool toPrivate = true;
    for (auto _ : state) {
        (toPrivate ? pri : pub)->Activate();
        toPrivate = !toPrivate;
        w.Show();
    }
}
BENCHMARK(BM_SwitchScopeTabs)->Unit(benchmark::kMillisecond);

// The first time a scope is shown its bar is built and its list filled with 5,000 rows.
void BM_FirstShowOfAScope(benchmark::State& state) {
    Window& w = TheWindow();
    CPaintManagerUI& pm = w.window->GetPaintManager();
    COptionUI* pub = pm.FindControl<COptionUI>(u"pub_faq_option");
    COptionUI* pri = pm.FindControl<COptionUI>(u"pri_faq_option");
    for (auto _ : state) {
        state.PauseTiming();
        pub->Activate();
        w.window->GetTagBar(2)->Clear();
        state.ResumeTiming();
        pri->Activate();
        w.Show();
    }
}
BENCHMARK(BM_FirstShowOfAScope)->Unit(benchmark::kMillisecond);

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
