// The keyword search page of the knowledge-base window over 50,000 replies: from the keystroke that
// changes the search edit to the first forty result rows laid out and painted (the half-second
// pause is the virtual clock's, so only the work is measured), for one letter and for two Chinese
// characters.

#include "data/ConfigManager.h"
#include "foundation/GlobalData.h"
#include "foundation/Pinyin.h"
#include "foundation/SkinArchive.h"
#include "foundation/TextUtils.h"
#include "kbwindow/FaqSortWnd.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/OptionUI.h"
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
constexpr int kCategories = 60;

constexpr std::u16string_view kCharacters =
    u"的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后多"
    u"定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由"
    u"退款货订单快递物流客服亲您好包邮售后";

const std::vector<std::u16string> kKeywords = {u"a", u"退款"};

uint32_t Next(uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}

std::u16string Text(uint32_t& seed, int length) {
    std::u16string text;
    for (int i = 0; i < length; ++i) {
        text += kCharacters[Next(seed) % kCharacters.size()];
    }
    return text;
}

void SetPinyin(const std::u16string& text, std::string& full, std::string& initials) {
    full = GetPinyin(Utf16ToAnsi(text), initials);
}

// A knowledge cache as the tree loader leaves it: categories of the three scopes, 50,000 replies of
// a 15-character question and a 150-character answer with their pinyin.
void BuildCache(CFaqConf& cache) {
    cache.Clear();
    cache.CreateRoots();
    std::vector<KnowledgeNode*> categories;
    for (int i = 1; i <= kCategories; ++i) {
        auto category = std::make_unique<KnowledgeNode>(KnowledgeNode::kCategory);
        category->Id = i;
        category->Type = 1 + i % 3;
        category->AnswerOrName = u"分类" + AsciiToUtf16(std::to_string(i));
        categories.push_back(category.get());
        cache.categoryMap[i] = category.get();
        cache.RootOf(category->Type)->SubCates.push_back(std::move(category));
    }
    uint32_t seed = 20240305;
    for (int id = 1; id <= kReplies; ++id) {
        KnowledgeNode* category = categories[Next(seed) % categories.size()];
        auto reply = std::make_unique<KnowledgeNode>(KnowledgeNode::kReply);
        reply->Id = id;
        reply->ParentId = category->Id;
        reply->Type = category->Type;
        reply->ShowOrder = id;
        reply->Question = Text(seed, 15);
        SplitW(reply->QuestionWords, reply->Question, u" ", true, false);
        SetPinyin(reply->Question, reply->QuestionPy, reply->QuestionPyShort);
        reply->AnswerOrName = Text(seed, 150);
        SetPinyin(reply->AnswerOrName, reply->AnswerPy, reply->AnswerPyShort);
        char date[32];
        std::snprintf(date, sizeof date, "2024-%02u-%02u 10:00:00", 1 + Next(seed) % 12, 1 + Next(seed) % 28);
        reply->UpdateDate = date;
        cache.replyMap[id] = reply.get();
        category->Replies.push_back(std::move(reply));
    }
    cache.BuildSearchIndex();
}

struct Window {
    Window() {
        if (!OpenSkinArchive(u"" PARLAVOX_SKIN_ARCHIVE)) {
            std::abort();
        }
        GlobalData& data = GlobalData::GetInstance();
        data.loggedIn = true;
        ConfigManager::GetInstance().GetSystemSetting().firstRunAtStart = false;
        ConfigManager::GetInstance().GetSystemSetting().cateMode = CFaqSortWnd::kModeTopLevel;
        BuildCache(data.faqConf);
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

void BM_KeystrokeToFirstRowsPainted(benchmark::State& state) {
    Window& w = *g_window;
    CPaintManagerUI& pm = w.window->GetPaintManager();
    auto* edit = pm.FindControl<CEditUI>(u"search_edit");
    auto* results = pm.FindControl<CListUI>(u"search_list");
    const std::u16string& keyword = kKeywords.at(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        edit->SetText(u"");
        pm.SendNotify(edit, DUI_MSGTYPE_TEXTCHANGED);
        w.ui.AdvanceBy(500);
        w.ui.PumpUntilIdle();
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
    state.SetLabel(Utf16ToUtf8(keyword));
}
BENCHMARK(BM_KeystrokeToFirstRowsPainted)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
