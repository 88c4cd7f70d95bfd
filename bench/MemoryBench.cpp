// The program's resident memory once the agent is logged in: the real program, started as a child
// process on the X server of run-under-x, logs in by itself against the stand-in service, runs the
// first sync of the demo's sample knowledge base, or of that base with 50,000 more replies of a
// 15-character question and a 150-character answer, and shows its windows (the first-run guide is
// closed as the agent closes it). Once its resident set has settled it is read from
// /proc/<pid>/status: the whole, its anonymous part (the heap, stacks, caches) and the part mapped
// from files (the libraries, fonts). Time is the login's, to the knowledge-base window.

#include "bench/BenchFolder.h"
#include "bench/LocalStandin.h"
#include "bench/RememberedLogin.h"
#include "bench/ReplyText.h"
#include "data/ConfigManager.h"
#include "foundation/GlobalData.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// The sample's answers and, spread over its categories of the three scopes, the replies added.
void AddReplies(json& data, int replies) {
    std::vector<json> categories;
    for (const json& category : data["categories"]) {
        categories.push_back(category);
    }
    int nextId = 0;
    for (const json& answer : data["answers"]) {
        nextId = std::max(nextId, answer["id"].get<int>());
    }
    uint32_t seed = 11;
    for (int i = 1; i <= replies; ++i) {
        const json& category = categories[static_cast<size_t>(i) % categories.size()];
        data["answers"].push_back({{"id", nextId + i},
                                   {"type", category["type"]},
                                   {"categoryId", category["id"]},
                                   {"groupId", category["groupId"]},
                                   {"userId", category["userId"]},
                                   {"question", bench::ReplyText(seed, 15)},
                                   {"answer", bench::ReplyText(seed, 70) + "#分段#" + bench::ReplyText(seed, 80)},
                                   {"questionColor", ""},
                                   {"images", json::array()},
                                   {"medias", json::array()},
                                   {"showOrder", 100 + i},
                                   {"delFlag", 0},
                                   {"updateDate", "2024-05-01 08:30:00"}});
    }
}

std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) {
            out += buffer;
        }
        ::pclose(pipe);
    }
    return out;
}

std::string VisibleWindow(std::string_view title) {
    std::string out = Output("xdotool search --onlyvisible --name '^" + std::string(title) + "$' 2>/dev/null");
    return out.substr(0, out.find('\n'));
}

// The kB figures of /proc/<pid>/status by name.
std::map<std::string, double> Status(pid_t pid) {
    std::map<std::string, double> figures;
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        const size_t colon = line.find(':');
        if (colon != std::string::npos && line.ends_with(" kB")) {
            figures[line.substr(0, colon)] = std::atof(line.c_str() + colon + 1);
        }
    }
    return figures;
}

// The program itself: the child, or under a wrapping tool the descendant that runs the program.
pid_t ProgramPid(pid_t child) {
    std::vector<pid_t> queue{child};
    for (size_t i = 0; i < queue.size(); ++i) {
        const std::string proc = "/proc/" + std::to_string(queue[i]);
        std::error_code ec;
        if (fs::equivalent(fs::read_symlink(proc + "/exe", ec), PARLAVOX_BENCH_PROGRAM, ec)) {
            return queue[i];
        }
        std::ifstream children(proc + "/task/" + std::to_string(queue[i]) + "/children");
        for (pid_t next = 0; children >> next;) {
            queue.push_back(next);
        }
    }
    return child;
}

bool Alive(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == 0;
}

void BM_ResidentAfterLogin(benchmark::State& state) {
    const int replies = static_cast<int>(state.range(0));
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no X server: run under tests/e2e/run-under-x");
        return;
    }
    const std::optional<fs::path> folder = bench::MakeBenchFolder(state, "memory");
    if (!folder) {
        return;
    }
    const fs::path root = *folder;
    fs::copy(fs::path(PARLAVOX_SOURCE_DIR) / "tools/standin/sample", root / "standin", fs::copy_options::recursive);
    const std::unique_ptr<bench::LocalStandin> local = bench::MakeLocalStandin(root);
    if (!local) {
        state.SkipWithError("no certificates");
        return;
    }
    standin::StandinServer& server = *local->server;
    local->service->EditData([&](json& data) { AddReplies(data, replies); });
    if (!server.Start()) {
        state.SkipWithError("the stand-in did not start");
        return;
    }
    std::map<std::string, double> figures;
    for (auto _ : state) {
        const fs::path home = root / "home";
        bench::PrepareRememberedLogin(home, u"demo@verbika", u"verbika-demo");

        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            // The program's windows go to the X server, whatever platform the caller's Qt uses:
            // without them it never reaches the state measured.
            if (!std::string_view(*e).starts_with("QT_QPA_PLATFORM=")) {
                env.emplace_back(*e);
            }
        }
        env.push_back("QT_QPA_PLATFORM=xcb");
        env.push_back("PARLAVOX_SERVICE_BASE=" + server.BaseUrl());
        env.push_back("PARLAVOX_CA_BUNDLE=" + local->certificates.caCert.string());
        env.push_back("PARLAVOX_PROGRAM_DIR=" PARLAVOX_BENCH_PROGRAM_DIR);
        env.push_back("XDG_RUNTIME_DIR=" + root.string());
        std::vector<char*> envp;
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        // PARLAVOX_BENCH_WRAP runs the program under a tool (heaptrack, valgrind), words split at blanks.
        std::vector<std::string> words;
        if (const char* wrap = std::getenv("PARLAVOX_BENCH_WRAP")) {
            std::istringstream in(wrap);
            for (std::string word; in >> word;) {
                words.push_back(word);
            }
        }
        words.emplace_back(PARLAVOX_BENCH_PROGRAM);
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        pid_t pid = -1;
        const Clock::time_point start = Clock::now();
        if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
            state.SkipWithError("the program did not start");
            break;
        }
        // The first sync ends in the windows; on a first run the guide comes last.
        bool ready = false;
        std::optional<Clock::time_point> shown;
        const Clock::time_point deadline = start + std::chrono::minutes(5);
        while (Clock::now() < deadline && Alive(pid)) {
            if (const std::string guide = VisibleWindow("使用向导"); !guide.empty()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                Output("xdotool windowactivate --sync " + guide + " key alt+F4 2>/dev/null");
            }
            if (!VisibleWindow("知识库").empty() && VisibleWindow("使用向导").empty()) {
                ready = true;
                shown = Clock::now();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        const pid_t program = ProgramPid(pid);
        if (ready) {
            // Settled: the resident set moved less than 1 MB over two seconds.
            double previous = -1;
            for (int i = 0; i < 60 && Alive(pid); ++i) {
                std::this_thread::sleep_for(std::chrono::seconds(2));
                figures = Status(program);
                if (previous >= 0 && std::abs(figures["VmRSS"] - previous) < 1024) {
                    break;
                }
                previous = figures["VmRSS"];
            }
            // PARLAVOX_BENCH_SMAPS names a folder for the program's memory map, one file a case.
            if (const char* folder = std::getenv("PARLAVOX_BENCH_SMAPS")) {
                std::ifstream in("/proc/" + std::to_string(program) + "/smaps");
                std::ofstream(fs::path(folder) / ("smaps-" + std::to_string(replies))) << in.rdbuf();
            }
        }
        ::kill(program, SIGTERM);
        int status = 0;
        for (int i = 0; i < 600 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (Alive(pid)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        if (!ready || figures.empty()) {
            state.SkipWithError("the program did not reach its knowledge-base window");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(*shown - start).count());
    }
    server.Stop();
    ::unsetenv("PARLAVOX_HOME");
    std::error_code ec;
    fs::remove_all(root, ec);
    for (const auto& [name, key] : std::map<std::string, std::string>{
             {"rss_MB", "VmRSS"}, {"anon_MB", "RssAnon"}, {"file_MB", "RssFile"}, {"peak_MB", "VmHWM"}}) {
        state.counters[name] = figures[key] / 1024;
    }
}
BENCHMARK(BM_ResidentAfterLogin)
    ->Arg(0)
    ->Arg(50000)
    ->ArgName("added_replies")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

BENCHMARK_MAIN();
