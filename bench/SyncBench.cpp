// The first sync of a large knowledge base: 50,000 replies of one scope fetched from the stand-in
// service on loopback in pages of 50 and stored page by page, and the manual sync of the same data,
// which keeps everything until it writes it in one transaction. Reported: the time of one run and
// the peak resident memory of the process (the stand-in and its data included) with its rise.

#include "data/ConfigManager.h"
#include "data/DatabaseManager.h"
#include "data/DatabaseSchema.h"
#include "foundation/AppSettings.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "service/FaqSyncWorker.h"
#include "service/HttpTransport.h"
#include "tools/standin/StandinCertificates.h"
#include "tools/standin/StandinServer.h"
#include "tools/standin/StandinService.h"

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
        fs::create_directories(m_home / "certs");
        fs::create_directories(m_home / "standin");
        if (!standin::MakeCertificateAuthority(m_home / "certs", m_certificates)) {
            return;
        }
        m_server = std::make_unique<standin::StandinServer>(
            standin::StandinServer::Options{m_certificates.serverCert, m_certificates.serverKey});
        m_service = std::make_unique<standin::StandinService>(*m_server, m_home / "standin");
        m_service->EditData([](json& data) {
            json answers = json::array();
            for (int id = 1; id <= kReplies; ++id) {
                answers.push_back(
                    {{"id", id},
                     {"type", 1},
                     {"categoryId", 1 + id % 2},
                     {"question", "商品什么时候发货 " + std::to_string(id)},
                     {"answer", "亲，您好！我们会在付款后四十八小时内为您安排发货，#分段#请耐心等待。"},
                     {"questionColor", ""},
                     {"images", id % 5 == 0 ? json::array({"img/" + std::to_string(id) + ".png"}) : json::array()},
                     {"medias", json::array()},
                     {"showOrder", id},
                     {"delFlag", 0},
                     {"userId", ""},
                     {"groupId", 0},
                     {"updateDate", "2024-05-01 08:30:00"}});
            }
            data["answers"] = std::move(answers);
        });
        if (!m_server->Start()) {
            return;
        }
        AppSettings::Set(settings::kServiceBase, m_server->BaseUrl());
        AppSettings::Set(settings::kCaBundle, m_certificates.caCert.string());
        Logger::GetInstance().SetLogsFolder(m_home / "logs");
        Logger::GetInstance().SetLevel(0);
        InstallServiceHooks();
        GlobalData& data = GlobalData::GetInstance();
        // The session as a login leaves it: the stand-in refuses a request without any of these.
        for (const auto& [name, value] : {std::pair{"version", "9.9.9.9"}, std::pair{"os", "Debian GNU/Linux 12"},
                                          std::pair{"diskid", "00:11:22:33:44:55"}, std::pair{"agentId", "A7"},
                                          std::pair{"token", standin::kSampleToken}, std::pair{"userId", "1001"},
                                          std::pair{"companyId", "88"}}) {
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
        if (m_server) {
            m_server->Stop();
        }
        m_service.reset();
        m_server.reset();
        fs::remove_all(m_home);
    }
    bool Ready() const { return m_ready; }
    // Why the stand-in refused a request of the sync, if it did.
    std::string Refusal() const {
        const std::vector<standin::Breach> breaches = m_server->Breaches();
        return breaches.empty() ? std::string() : breaches.front().path + ": " + breaches.front().reason;
    }

private:
    fs::path m_home;
    standin::CertificateFiles m_certificates;
    std::unique_ptr<standin::StandinServer> m_server;
    std::unique_ptr<standin::StandinService> m_service;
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
