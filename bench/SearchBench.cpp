// The reply search at the size of a large knowledge base: 20,000 and 50,000 replies of a
// 15-character question and a 150-character answer with their pinyin, searched for one letter, a
// two-character Chinese word and a word found nowhere.

#include "bench/SampleKnowledgeCache.h"
#include "data/DocumentConf.h"
#include "data/EmoticonConf.h"
#include "data/FaqSearchIndex.h"
#include "data/SearchEngine.h"
#include "foundation/TextUtils.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <utility>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::vector<std::u16string> kKeywords = {u"a", u"退款", u"xqzv"};

const CFaqConf& CacheOf(int replies) {
    static std::map<int, std::unique_ptr<CFaqConf>> caches;
    auto& cache = caches[replies];
    if (!cache) {
        cache = std::make_unique<CFaqConf>();
        benchsample::FillSampleCache(*cache, replies);
    }
    return *cache;
}

void BM_SearchFaq(benchmark::State& state) {
    const CFaqConf& cache = CacheOf(static_cast<int>(state.range(0)));
    const std::u16string& keyword = kKeywords.at(static_cast<size_t>(state.range(1)));
    const DocumentConf documents;
    const EmoticonConf emoticons;
    SearchEngine engine(cache, documents, emoticons);
    for (auto _ : state) {
        engine.SearchFaq(keyword, true, true, true, SearchEngine::kOrderSmart, 0);
        benchmark::DoNotOptimize(engine.FaqHits.data());
    }
    state.counters["hits"] = static_cast<double>(engine.FaqHitCount());
    state.SetLabel(Utf16ToUtf8(keyword));
}

// What a reload adds for the search: the index of the prepared texts.
void BM_BuildSearchIndex(benchmark::State& state) {
    const CFaqConf& cache = CacheOf(static_cast<int>(state.range(0)));
    FaqSearchIndex index;
    for (auto _ : state) {
        index.Build(cache.replyMap);
        benchmark::DoNotOptimize(index.Entries().data());
    }
    state.counters["index_MB"] = static_cast<double>(index.MemoryUse()) / 1e6;
}

} // namespace

BENCHMARK(BM_SearchFaq)
    ->ArgsProduct({{20000, 50000}, {0, 1, 2}})
    ->ArgNames({"replies", "keyword"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildSearchIndex)->Arg(20000)->Arg(50000)->ArgName("replies")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
