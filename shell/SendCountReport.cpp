#include "shell/SendCountReport.h"

#include "chatapp/FaqSender.h"
#include "data/ConfigManager.h"
#include "foundation/AtomicFile.h"
#include "foundation/Endpoints.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "service/HttpTransport.h"
#include "service/TaskManager.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

namespace {

using json = nlohmann::json;

constexpr std::u16string_view kKeptFileName = u"sendcounts.json";
constexpr std::u16string_view kReportPaths[] = {kApiClickStatFaq, kApiClickStatCloud, kApiClickStatIm,
                                                kApiClickStatEmoticon};

// Kept by the report's path: the service's address may be another at the next start.
using CountsByPath = std::map<std::string, std::map<std::string, int64_t>>;
// The address of each report, beside the path it is kept under.
using ReportUrls = std::vector<std::pair<std::string, std::string>>;

// The end of the session on the UI thread and a report that outlived it on the task thread both
// write the file.
std::mutex g_keptFileLock;

void AddCounts(std::map<std::string, int64_t>& into, const std::map<std::string, int64_t>& counts) {
    for (const auto& [id, count] : counts) {
        into[id] += count;
    }
}

ReportUrls CurrentReportUrls() {
    ReportUrls urls;
    for (std::u16string_view path : kReportPaths) {
        urls.emplace_back(Utf16ToUtf8(ServiceUrl(path)), Utf16ToUtf8(path));
    }
    return urls;
}

ClickStatsByUrl ToUrls(const CountsByPath& byPath) {
    ClickStatsByUrl byUrl;
    for (const auto& [path, counts] : byPath) {
        AddCounts(byUrl[Utf16ToUtf8(ServiceUrl(Utf8ToUtf16(path)))], counts);
    }
    return byUrl;
}

CountsByPath ToPaths(const ClickStatsByUrl& byUrl, const ReportUrls& urls = CurrentReportUrls()) {
    CountsByPath byPath;
    for (const auto& [url, counts] : byUrl) {
        bool known = false;
        for (const auto& [reportUrl, path] : urls) {
            if (url == reportUrl) {
                AddCounts(byPath[path], counts);
                known = true;
            }
        }
        if (!known) {
            Logger::GetInstance().Warn("send counts of an unknown report dropped: " + RedactUrlForLog(url));
        }
    }
    return byPath;
}

// g_keptFileLock held.
CountsByPath ReadKept(const std::u16string& path) {
    CountsByPath kept;
    if (!FileExists(path)) {
        return kept;
    }
    const json file = json::parse(ReadFileToString(path), nullptr, false);
    if (!file.is_object()) {
        Logger::GetInstance().Warn("kept send counts unreadable: " + Utf16ToUtf8(path));
        return kept;
    }
    for (const auto& [report, counts] : file.items()) {
        if (!counts.is_object()) {
            continue;
        }
        for (const auto& [id, count] : counts.items()) {
            if (count.is_number_integer() && count.get<int64_t>() > 0) {
                kept[report][id] += count.get<int64_t>();
            }
        }
    }
    return kept;
}

// The kept counts, to be reported now. The file goes first: once they are reported, no failure to
// write what is left may leave them in it for the next login to send again. A file that cannot be
// removed keeps its counts for a later report.
CountsByPath TakeKept(const std::u16string& file) {
    std::lock_guard lock(g_keptFileLock);
    CountsByPath kept = ReadKept(file);
    const std::filesystem::path path = ToFsPath(file);
    std::error_code ec;
    if (!std::filesystem::remove(path, ec) && ec) {
        Logger::GetInstance().Error("kept send counts left for a later report: " + path.string() + " " + ec.message());
        return {};
    }
    return kept;
}

// Adds the counts to those the file keeps.
void KeepCounts(const std::u16string& file, const CountsByPath& counts) {
    if (counts.empty()) {
        return;
    }
    std::lock_guard lock(g_keptFileLock);
    CountsByPath kept = ReadKept(file);
    for (const auto& [report, ids] : counts) {
        AddCounts(kept[report], ids);
    }
    json contents = json::object();
    for (const auto& [report, ids] : kept) {
        for (const auto& [id, count] : ids) {
            contents[report][id] = count;
        }
    }
    const std::string text = contents.dump();
    const std::filesystem::path path = ToFsPath(file);
    AtomicFileWriter writer(path, 0600);
    if (!writer.Open() || !writer.Write(text.data(), text.size()) || !writer.Commit()) {
        Logger::GetInstance().Error("send counts could not be kept: " + path.string() + " " + text);
        return;
    }
    Logger::GetInstance().Warn("send counts kept for the next login: " + text);
}

// Where the counts of a report that outlives this end of the session go: the file of this
// account. Both are fixed here, as the task thread must not read the settings.
ClickStatsKeeper KeeperOfThisAccount() {
    return [file = KeptSendCountsPath(), urls = CurrentReportUrls()](const ClickStatsByUrl& counts) {
        KeepCounts(file, ToPaths(counts, urls));
    };
}

std::chrono::steady_clock::time_point DeadlineAfter(std::chrono::milliseconds budget) {
    return std::chrono::steady_clock::now() + budget;
}

} // namespace

std::u16string KeptSendCountsPath() {
    return ConfigManager::GetInstance().GetUserPath() + std::u16string(kKeptFileName);
}

void ReportSendCountsAtSessionEnd(std::chrono::milliseconds budget) {
    const auto deadline = DeadlineAfter(budget);
    FaqSender& sender = FaqSender::GetInstance();
    // A send counts once it has reached the chat app: the sends under way finish first.
    if (!sender.Queue().WaitIdleUntil(deadline)) {
        Logger::GetInstance().Warn("sends still under way at the end of the session are not counted");
    }
    ClickStatsByUrl pending = TaskManager::GetInstance().TakePendingClickStats(deadline, KeeperOfThisAccount());
    const std::pair<std::u16string_view, std::u16string> counters[] = {
        {kApiClickStatFaq, sender.TakeReplySendStats()},
        {kApiClickStatCloud, sender.TakeDocumentSendStats()},
        {kApiClickStatIm, sender.TakeImSendStats()},
        {kApiClickStatEmoticon, sender.TakeEmoticonSendStats()},
    };
    for (const auto& [path, ids] : counters) {
        if (!ids.empty()) {
            AddCounts(pending[Utf16ToUtf8(ServiceUrl(path))], ParseClickStats(Utf16ToUtf8(ids)));
        }
    }
    std::erase_if(pending, [](const auto& entry) { return entry.second.empty(); });
    // A session the service has ended cannot report: its counts join those kept for the account's
    // next login. A live one also reports what an earlier session kept and the login could not send.
    const std::u16string file = KeptSendCountsPath();
    if (!GlobalData::GetInstance().loggedIn) {
        KeepCounts(file, ToPaths(pending));
        return;
    }
    for (const auto& [url, counts] : ToUrls(TakeKept(file))) {
        AddCounts(pending[url], counts);
    }
    KeepCounts(file, ToPaths(ReportClickStatsNow(pending, deadline)));
}

void ReportKeptSendCounts(std::chrono::milliseconds budget) {
    const std::u16string file = KeptSendCountsPath();
    const CountsByPath kept = TakeKept(file);
    if (kept.empty()) {
        return;
    }
    KeepCounts(file, ToPaths(ReportClickStatsNow(ToUrls(kept), DeadlineAfter(budget))));
}
