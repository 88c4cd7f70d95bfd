// The stand-in's AI reply generator: the signing of a conversation, the extraction of each model
// reply, the replies made of it, the length limit, the text of an uploaded source file and the
// import of the picked replies into the answer list (from where the sync brings them).
// State lives in the data under "aiChats": {"<chat id>": {"<seq>": [reply rows]}}.
#include "tools/standin/StandinDetail.h"
#include "tools/standin/StandinService.h"

#include <httplib.h>

#include <algorithm>
#include <sstream>

namespace standin {

using json = nlohmann::json;
namespace fs = std::filesystem;
using namespace detail;

namespace {

// Reply is called with code 1 and message "ok". Without items, a null is passed.
void Ok(httplib::Response& response, json items = nullptr) {
    Reply(response, 1, "ok", std::move(items));
}

// The uploaded source files: "ai/" + a name without separators.
std::string SourceKeyOf(const std::string& fileName) {
    // filename() drops the folders named with '/'. Any backslash left in the name becomes '_', so
    // "docs/a\b.txt" yields "ai/a_b.txt".
    std::string name = fs::path(fileName).filename().string();
    std::replace(name.begin(), name.end(), '\\', '_');
    // An empty name, ".", or ".." is replaced by "source.txt", so the key always names a file
    // inside "ai/".
    if (name.empty() || name == "." || name == "..") {
        name = "source.txt";
    }
    return "ai/" + name;
}

} // namespace

// The setters take m_lock, the same lock the routes hold while reading these values.
void StandinService::SetAiModelUrl(std::string url) {
    std::lock_guard lock(m_lock);
    m_aiModelUrl = std::move(url);
}

void StandinService::SetAiMaxLength(int length) {
    std::lock_guard lock(m_lock);
    m_aiMaxLength = length;
}

void StandinService::InstallAiRoutes() {
    StandinServer& server = m_server;

    server.Route("GET", "/client/ai/sign", [this](const RecordedRequest&, httplib::Response& response) {
        std::lock_guard lock(m_lock);
        json& chats = m_data["aiChats"];
        if (!chats.is_object()) {
            chats = json::object();
        }
        // Chat ids count up from 1 with the number of chats stored, so the first sign gives 1. The
        // new chat starts as an empty object.
        const int id = static_cast<int>(chats.size()) + 1;
        chats[std::to_string(id)] = json::object();
        Ok(response,
           {{"id", id},
            {"prompt", "请把下面的资料整理成客服话术，每条包含问题和回答，以JSON数组输出：\n"},
            {"promptNext", "继续整理剩下的内容，没有了就输出[]"},
            {"sign",
             {{"xBceDate", "2026-01-01T00:00:00Z"},
              {"authorization", "bce-auth-v1/standin-ak/2026-01-01T00:00:00Z/1800/host/sig-" + std::to_string(id)},
              {"url", m_aiModelUrl}}}});
    });

    server.Route("POST", "/client/ai/json", [this](const RecordedRequest& request, httplib::Response& response) {
        const json model = json::parse(request.Field("json"), nullptr, false);
        // A body whose "json" field is not an object with a string "result" is refused with code
        // 0, and nothing is stored.
        if (!model.is_object() || !model.contains("result") || !model["result"].is_string()) {
            Reply(response, 0, "AI回复无法识别");
            return;
        }
        const std::string faqs = model["result"].get<std::string>();
        // When "result" is not a JSON array, the sequence is stored with no rows, yet the reply is
        // still ok and echoes the text.
        const json replies = json::parse(faqs, nullptr, false);
        std::lock_guard lock(m_lock);
        json& chat = m_data["aiChats"][request.Field("id")];
        json rows = json::array();
        if (replies.is_array()) {
            // Reply ids start above 900000 and above every id already stored in any chat, so ids
            // stay unique across chats. The first reply ever gets 900001.
            int next = 900000;
            for (const auto& [chatId, turns] : m_data["aiChats"].items()) {
                for (const auto& [seq, list] : turns.items()) {
                    for (const json& row : list) {
                        next = std::max(next, row.value("id", 0));
                    }
                }
            }
            for (const json& reply : replies) {
                if (reply.is_object()) {
                    rows.push_back({{"id", ++next},
                                    {"question", reply.value("question", "")},
                                    {"answer", reply.value("answer", "")},
                                    {"images", json::array()}});
                }
            }
        }
        // Rows are stored under the chat id and "seq"; posting the same seq again replaces its
        // earlier rows.
        chat[request.Field("seq")] = std::move(rows);
        Ok(response, {{"faqs", faqs}});
    });

    server.Route("POST", "/client/ai/faq", [this](const RecordedRequest& request, httplib::Response& response) {
        std::lock_guard lock(m_lock);
        const json& chats = m_data["aiChats"];
        const std::string id = request.Field("id");
        const std::string seq = request.Field("seq");
        // A chat or sequence that was never stored is answered with code 0 instead of an empty
        // list.
        if (!chats.contains(id) || !chats[id].contains(seq)) {
            Reply(response, 0, "对话不存在");
            return;
        }
        Ok(response, {{"faqs", chats[id][seq]}});
    });

    server.Route("GET", "/client/ai/token", [this](const RecordedRequest&, httplib::Response& response) {
        std::lock_guard lock(m_lock);
        // The length limit set by SetAiMaxLength is reported under the key "token".
        Ok(response, {{"token", m_aiMaxLength}});
    });

    server.Route("POST", "/client/ai/file", [this](const RecordedRequest& request, httplib::Response& response) {
        if (request.files.empty()) {
            Reply(response, 0, "没有文件");
            return;
        }
        // Only the first uploaded file is used. Its key is returned, and the same key is later
        // passed as "url" to /client/ai/text.
        const std::string key = SourceKeyOf(request.files[0].fileName);
        const fs::path target = SafeChild(m_dataFolder / "uploads", key);
        // An empty path from SafeChild, or a failed write, counts as a save failure.
        if (target.empty() || !WriteBytes(target, request.files[0].content)) {
            Reply(response, 0, "文件保存失败");
            return;
        }
        Ok(response, {{"objectKey", key}});
    });

    // The text the service extracted from an uploaded file: a plain text file is its own text.
    server.Route("GET", "/client/ai/text", [this](const RecordedRequest& request, httplib::Response& response) {
        const fs::path source = SafeChild(m_dataFolder / "uploads", request.QueryParam("url"));
        std::error_code ec;
        // An unknown key, or one that is not a regular file, gets a plain 404 rather than the
        // usual reply object.
        if (source.empty() || !fs::is_regular_file(source, ec)) {
            response.status = 404;
            response.set_content("not found", "text/plain");
            return;
        }
        response.set_content(ReadText(source), "text/plain; charset=utf-8");
    });

    server.Route("POST", "/client/ai/import", [this](const RecordedRequest& request, httplib::Response& response) {
        const std::string date = NextUpdateDate();
        std::lock_guard lock(m_lock);
        const json& chats = m_data["aiChats"];
        const std::string chatId = request.Field("chatId");
        if (!chats.contains(chatId)) {
            Reply(response, 0, "对话不存在");
            return;
        }
        std::vector<int> picked;
        std::stringstream ids(request.Field("ids"));
        // "ids" is split on commas, for example "900001,900003". std::atoi turns a non-number into
        // 0, which matches no reply because reply ids are above 900000.
        for (std::string part; std::getline(ids, part, ',');) {
            picked.push_back(std::atoi(part.c_str()));
        }
        // The type defaults to 2. The group id is kept only for type 3, where a missing or
        // negative value becomes 0; every other type stores group 0.
        const int type = IntField(request, "type", 2);
        const int groupId = IntField(request, "groupId", -1);
        // New answers continue above the largest existing answer id, and each one's showOrder
        // equals its id.
        int next = 0;
        for (const json& row : m_data["answers"]) {
            next = std::max(next, row.value("id", 0));
        }
        int added = 0;
        // All sequences of the chat are searched. A reply is added once per stored row that
        // matches, however many times its id appears in "ids".
        for (const auto& [seq, list] : chats[chatId].items()) {
            for (const json& reply : list) {
                if (std::find(picked.begin(), picked.end(), reply.value("id", 0)) == picked.end()) {
                    continue;
                }
                m_data["answers"].push_back({{"id", ++next},
                                             {"type", type},
                                             {"groupId", type == 3 ? std::max(groupId, 0) : 0},
                                             {"categoryId", IntField(request, "categoryId")},
                                             {"question", reply.value("question", "")},
                                             {"answer", reply.value("answer", "")},
                                             {"questionColor", request.Field("questionColor")},
                                             {"images", json::array()},
                                             {"medias", json::array()},
                                             {"showOrder", next},
                                             {"delFlag", 0},
                                             {"userId", request.Field("userId")},
                                             {"updateDate", date}});
                ++added;
            }
        }
        ForgetChangedRows();
        // "successNum" is the number of rows added, which is 0 when no id matched.
        Ok(response, {{"successNum", added}});
    });
}

} // namespace standin
