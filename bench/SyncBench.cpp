// The first sync of a large knowledge base: 50,000 replies of one scope fetched from the stand-in
// service on loopback in pages of 50 and stored page by page, and the manual sync of the same data,
// which keeps everything until it writes it in one transaction. Reported: the time of one run and
// the peak resident memory of the process (the stand-in and its data included) with its rise.

#include "bench/LocalStandin.h"
#include "data/ConfigManager.h"
#include "data/DatabaseManager.h"
#include "data/DatabaseSchema.h"
#include "foundation/AppSettings.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "service/FaqSyncWorker.h"
#include "service/HttpTransport.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

constexpr int kReplies = 50000;

double PeakRssMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The stand-in with 50,000 public replies and an account database made from the template.
class SyncBed {
public:
    SyncBed() {
        m_home = fs::temp_directory_path() / ("parlavox-bench-sync-" + std::to_string(::getpid()));
        fs::remove_all(m_home);
        m_standin = bench::MakeLocalStandin(m_home);
        if (!m_standin) {
            return;
        }
        m_standin->service->EditData([](json& data) { data["answers"] = bench::SameReplies(kReplies, true); });
        if (!m_standin->server->Start()) {
            return;
        }
        AppSettings::Set(settings::kServiceBase, m_standin->server->BaseUrl());
        AppSettings::Set(settings::kCaBundle, m_standin->certificates.caCert.string());
        Logger::GetInstance().SetLogsFolder(m_home / "logs");
        Logger::GetInstance().SetLevel(0);
        InstallServiceHooks();
        GlobalData& data = GlobalData::GetInstance();
        // The session as a login leaves it: the stand-in refuses a request without any of these.
        for (const auto& [name, value] :
             {std::pair{"version", "9.9.9.9"}, std::pair{"os", "Debian GNU/Linux 12"},
              std::pair{"diskid", "00:11:22:33:44:55"}, std::pair{"agentId", "A7"},
              std::pair{"token", standin::kSampleToken}, std::pair{"userId", "1001"}, std::pair{"companyId", "88"}}) {
            data.loginUser.SetRequestParam(name, value);
        }

        ::setenv("PARLAVOX_HOME", (m_home / "home").c_str(), 1);
        data.systemConf = SystemConf();
        data.account = u"bench@acme";
        data.accountUser = u"bench";
        data.accountCompany = u"acme";
        data.loggedIn = true;
        ConfigManager::GetInstance().GetSystemSetting().account = data.account;
        const std::u16string live = ConfigManager::GetInstance().GetUserDbPath();
        fs::create_directories(ToFsPath(live).parent_path());
        std::string error;
        m_ready =
            schema::CreateTemplateDatabase(ToFsPath(live).string(), AppSettings::Get(settings::kDatabaseKey), error) &&
            DatabaseManager::GetInstance().Open();
    }
    ~SyncBed() {
        DatabaseManager::GetInstance().Close();
        if (m_standin) {
            m_standin->server->Stop();
        }
        m_standin.reset();
        fs::remove_all(m_home);
    }
    bool Ready() const { return m_ready; }
    // Why the stand-in refused a request of the sync, if it did.
    std::string Refusal() const {
        const std::vector<standin::Breach> breaches = m_standin->server->Breaches();
        return breaches.empty() ? std::string() : breaches.front().path + ": " + breaches.front().reason;
    }

private:
    fs::path m_home;
    std::unique_ptr<bench::LocalStandin> m_standin;
    bool m_ready = false;
};

void RunSync(benchmark::State& state, bool manual) {
    SyncBed bed;
    if (!bed.Ready()) {
        state.SkipWithError("cannot start the stand-in or open the account database");
        return;
    }
    const double before = PeakRssMiB();
    FaqSyncRequest request;
    request.firstSync = !manual;
    request.manualSync = manual;
    request.cloudEnabled = true;
    for (auto _ : state) {
        state.PauseTiming();
        DatabaseManager::GetInstance().ClearAll();
        state.ResumeTiming();
        // No window: the progress and the outcome posted to none are dropped.
        FaqSyncWorker::Run(request);
    }
    const int stored = DatabaseManager::GetInstance().ExecuteSql("UPDATE T_Faq_Info SET SendCount = SendCount");
    if (stored < kReplies) {
        const std::string error = "the sync did not store every reply " + bed.Refusal();
        state.SkipWithError(error.c_str());
    }
    state.counters["replies"] = stored;
    state.counters["peak_rss_MiB"] = PeakRssMiB();
    state.counters["rss_rise_MiB"] = PeakRssMiB() - before;
}

void BM_FirstSync50000Replies(benchmark::State& state) {
    RunSync(state, false);
}
BENCHMARK(BM_FirstSync50000Replies)->Unit(benchmark::kSecond)->Iterations(1);

void BM_ManualSync50000Replies(benchmark::State& state) {
    RunSync(state, true);
}
BENCHMARK(BM_ManualSync50000Replies)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
