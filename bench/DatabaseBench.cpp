// The account database at the size of a large knowledge base: 50,000 replies stored in pages of
// 50 as the sync receives them, and the knowledge tree of 50,000 replies loaded as a reload does.

#include "bench/ReplyText.h"
#include "data/ConfigManager.h"
#include "data/DatabaseManager.h"
#include "data/DatabaseSchema.h"
#include "data/FaqConf.h"
#include "foundation/AppSettings.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/TextUtils.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// 50,000 replies in pages of 50 make 1,000 pages per store pass.
constexpr int kReplies = 50000;
constexpr int kPageSize = 50;
// 100 top categories with 4 children each: ids 1 to 100, then 101 to 500, 500 rows in all.
constexpr int kTopCategories = 100;
constexpr int kSubCategories = 4; // per top-level category

// A fresh account database made from the template form.
class Account {
public:
    // The folder is named by pid so that concurrent runs do not share it; a leftover from an
    // earlier run with the same pid is removed first.
    Account() {
        m_home = fs::temp_directory_path() / ("parlavox-bench-db-" + std::to_string(::getpid()));
        fs::remove_all(m_home);
        ::setenv("PARLAVOX_HOME", m_home.c_str(), 1);
        GlobalData& data = GlobalData::GetInstance();
        data.account = u"bench@acme";
        data.accountUser = u"bench";
        data.accountCompany = u"acme";
        data.loggedIn = true;
        ConfigManager::GetInstance().GetSystemSetting().account = data.account;
        const std::u16string live = ConfigManager::GetInstance().GetUserDbPath();
        fs::create_directories(ToFsPath(live).parent_path());
        std::string error;
        // Ready only if the template was created and the open then succeeded; Open is not tried
        // when creation fails.
        m_ready =
            schema::CreateTemplateDatabase(ToFsPath(live).string(), AppSettings::Get(settings::kDatabaseKey), error) &&
            DatabaseManager::GetInstance().Open();
    }
    // The database is closed before its folder is removed.
    ~Account() {
        DatabaseManager::GetInstance().Close();
        fs::remove_all(m_home);
    }
    bool Ready() const { return m_ready; }

private:
    fs::path m_home;
    bool m_ready = false;
};

std::vector<CateRow> Categories() {
    std::vector<CateRow> rows;
    uint32_t seed = 7;
    for (int top = 1; top <= kTopCategories; ++top) {
        CateRow row;
        row.id = top;
        // The type cycles through 1 to 3: top 1 gives 2, top 3 gives 1; the children copy it along
        // with the update date.
        row.type = 1 + top % 3;
        row.name = bench::ReplyText(seed, 4);
        row.showOrder = top;
        row.updateDate = "2024-05-01 08:00:00";
        rows.push_back(row);
        for (int sub = 1; sub <= kSubCategories; ++sub) {
            CateRow child = row;
            // Children follow the top ids in blocks of four: top 2, sub 3 gives 100 + 4 + 3 = 107.
            child.id = kTopCategories + (top - 1) * kSubCategories + sub;
            child.parentId = top;
            child.name = bench::ReplyText(seed, 4);
            child.showOrder = sub;
            rows.push_back(child);
        }
    }
    return rows;
}

// Pages of replies of realistic shape: a 15-character question, a 150-character answer with a
// paragraph mark, sometimes images.
std::vector<std::vector<FaqItem>> ReplyPages(const std::vector<CateRow>& categories) {
    std::vector<std::vector<FaqItem>> pages;
    uint32_t seed = 11;
    for (int id = 1; id <= kReplies; ++id) {
        // A page opens at ids 1, 51, 101 and so on, so pages.back() always exists when an item is
        // pushed.
        if ((id - 1) % kPageSize == 0) {
            pages.emplace_back();
        }
        // The index is id modulo 500: id 1 takes row 1, id 500 takes row 0. Replies therefore
        // spread over top and sub categories alike.
        const CateRow& category = categories[static_cast<size_t>(id) % categories.size()];
        FaqItem item;
        item.id = id;
        item.type = category.type;
        item.categoryId = category.id;
        item.question = bench::ReplyText(seed, 15);
        item.answer = bench::ReplyText(seed, 70) + "#分段#" + bench::ReplyText(seed, 80);
        // Every fifth reply carries one image path, 10,000 in all.
        if (id % 5 == 0) {
            item.images = {"img/" + std::to_string(id) + ".png"};
        }
        item.showOrder = id;
        item.updateDate = "2024-05-01 08:30:00";
        pages.back().push_back(std::move(item));
    }
    return pages;
}

void BM_StoreRepliesInPagesOf50(benchmark::State& state) {
    Account account;
    if (!account.Ready()) {
        state.SkipWithError("cannot open the account database");
        return;
    }
    DatabaseManager& db = DatabaseManager::GetInstance();
    const auto categories = Categories();
    const auto pages = ReplyPages(categories);
    db.SaveCategories(categories);
    for (auto _ : state) {
        state.PauseTiming();
        // The untimed delete lets each pass store into an empty reply table; the categories stay.
        db.ExecuteSql("DELETE FROM T_Faq_Info");
        state.ResumeTiming();
        for (const auto& page : pages) {
            db.SaveFaqs(page);
        }
    }
    state.counters["replies"] = kReplies;
    // A rate of pages over the run time, inverted, which gives the time per stored page.
    state.counters["per_page_ms"] = benchmark::Counter(static_cast<double>(pages.size()) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LoadKnowledgeTreeOf50000(benchmark::State& state) {
    Account account;
    if (!account.Ready()) {
        state.SkipWithError("cannot open the account database");
        return;
    }
    DatabaseManager& db = DatabaseManager::GetInstance();
    const auto categories = Categories();
    db.SaveCategories(categories);
    for (const auto& page : ReplyPages(categories)) {
        db.SaveFaqs(page);
    }
    size_t loaded = 0;
    for (auto _ : state) {
        // A new cache each pass keeps loads from piling up; loaded keeps only the last pass's
        // count.
        CFaqConf cache;
        cache.CreateRoots();
        db.LoadKnowledgeTree(cache);
        loaded = cache.replyMap.size();
        benchmark::DoNotOptimize(loaded);
    }
    state.counters["replies"] = static_cast<double>(loaded);
}

// The login's part: the account database opened (key derivation, the check of every page) and the
// knowledge tree of 50,000 replies loaded on that fresh connection.
void BM_OpenAndLoadKnowledgeTreeOf50000(benchmark::State& state) {
    Account account;
    if (!account.Ready()) {
        state.SkipWithError("cannot open the account database");
        return;
    }
    DatabaseManager& db = DatabaseManager::GetInstance();
    const auto categories = Categories();
    db.SaveCategories(categories);
    for (const auto& page : ReplyPages(categories)) {
        db.SaveFaqs(page);
    }
    size_t loaded = 0;
    double openSeconds = 0;
    for (auto _ : state) {
        // Only the open and the load are timed; the close before them is excluded.
        state.PauseTiming();
        db.Close();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        // Returning here leaves the loop, and the Account destructor still closes and removes the
        // database.
        if (!db.Open()) {
            state.SkipWithError("cannot open the account database");
            return;
        }
        openSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        CFaqConf cache;
        cache.CreateRoots();
        db.LoadKnowledgeTree(cache);
        loaded = cache.replyMap.size();
        benchmark::DoNotOptimize(loaded);
    }
    state.counters["replies"] = static_cast<double>(loaded);
    // The mean open time in ms: five passes totalling 0.5 s give 100.
    state.counters["open_ms"] = openSeconds * 1000 / static_cast<double>(state.iterations());
}

} // namespace

// Fixed iteration counts keep the runs short; the full 50,000-reply store runs only twice.
BENCHMARK(BM_StoreRepliesInPagesOf50)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LoadKnowledgeTreeOf50000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenAndLoadKnowledgeTreeOf50000)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
