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
#include <system_error>

namespace {

using json = nlohmann::json;

constexpr std::u16string_view kKeptFileName = u"sendcounts.json";
constexpr std::u16string_view kReportPaths[] = {kApiClickStatFaq, kApiClickStatCloud, kApiClickStatIm,
                                                kApiClickStatEmoticon};

// Kept by the report's path: the service's address may be another at the next start.
using CountsByPath = std::map<std::string, std::map<std::string, int64_t>>;

void AddCounts(std::map<std::string, int64_t>& into, const std::map<std::string, int64_t>& counts) {
    for (const auto& [id, count] : counts) {
        into[id] += count;
    }
}

ClickStatsByUrl ToUrls(const CountsByPath& byPath) {
    ClickStatsByUrl byUrl;
    for (const auto& [path, counts] : byPath) {
        AddCounts(byUrl[Utf16ToUtf8(ServiceUrl(Utf8ToUtf16(path)))], counts);
    }
    return byUrl;
}

CountsByPath ToPaths(const ClickStatsByUrl& byUrl) {
    CountsByPath byPath;
    for (const auto& [url, counts] : byUrl) {
        bool known = false;
        for (std::u16string_view path : kReportPaths) {
            if (url == Utf16ToUtf8(ServiceUrl(path))) {
                AddCounts(byPath[Utf16ToUtf8(path)], counts);
                known = true;
            }
        }
        if (!known) {
            Logger::GetInstance().Warn("send counts of an unknown report dropped: " + RedactUrlForLog(url));
        }
    }
    return byPath;
}

CountsByPath ReadKept() {
    CountsByPath kept;
    const std::u16string path = KeptSendCountsPath();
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
CountsByPath TakeKept() {
    CountsByPath kept = ReadKept();
    const std::filesystem::path path = ToFsPath(KeptSendCountsPath());
    std::error_code ec;
    if (!std::filesystem::remove(path, ec) && ec) {
        Logger::GetInstance().Error("kept send counts left for a later report: " + path.string() + " " + ec.message());
        return {};
    }
    return kept;
}

// Adds the counts to those the file keeps.
void KeepCounts(const CountsByPath& counts) {
    if (counts.empty()) {
        return;
    }
    CountsByPath kept = ReadKept();
    for (const auto& [report, ids] : counts) {
        AddCounts(kept[report], ids);
    }
    json file = json::object();
    for (const auto& [report, ids] : kept) {
        for (const auto& [id, count] : ids) {
            file[report][id] = count;
        }
    }
    const std::string text = file.dump();
    const std::filesystem::path path = ToFsPath(KeptSendCountsPath());
    AtomicFileWriter writer(path, 0600);
    if (!writer.Open() || !writer.Write(text.data(), text.size()) || !writer.Commit()) {
        Logger::GetInstance().Error("send counts could not be kept: " + path.string() + " " + text);
        return;
    }
    Logger::GetInstance().Warn("send counts kept for the next login: " + text);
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
    ClickStatsByUrl pending = TaskManager::GetInstance().TakePendingClickStats(deadline);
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
    if (!GlobalData::GetInstance().loggedIn) {
        KeepCounts(ToPaths(pending));
        return;
    }
    for (const auto& [url, counts] : ToUrls(TakeKept())) {
        AddCounts(pending[url], counts);
    }
    KeepCounts(ToPaths(ReportClickStatsNow(pending, deadline)));
}

void ReportKeptSendCounts(std::chrono::milliseconds budget) {
    const CountsByPath kept = TakeKept();
    if (kept.empty()) {
        return;
    }
    KeepCounts(ToPaths(ReportClickStatsNow(ToUrls(kept), DeadlineAfter(budget))));
}
