/*
 * Serves a chat endpoint that answers each POST with the scripted text for the conversation's
 * latest user turn. A request that lacks either the Authorization or the x-bce-date header is
 * answered with 401 before its body is read. The handler counts the messages whose role is "user"
 * and returns script entry N for N user turns; zero turns, or more turns than script entries, give
 * "[]". SetScript can replace the script at any time, and both it and the handler take m_lock
 * around the script. The constructor also forbids session headers on the server and registers a
 * contract for the expected body: a JSON "messages" array of turns.
 */
#include "tools/standin/StandinAiModel.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace standin {

using json = nlohmann::json;

StandinAiModel::StandinAiModel(StandinServer& server) : m_server(server), m_script(SampleScript()) {
    m_server.ForbidSessionHeaders();
    m_server.Route(
        "POST", kPath,
        [this](const RecordedRequest& request, httplib::Response& response) {
            // The service signs every request; an unsigned one is what a real endpoint refuses.
            if (request.Header("Authorization").empty() || request.Header("x-bce-date").empty()) {
                response.status = 401;
                response.set_content(R"({"error_code":401,"error_msg":"unsigned request"})", "application/json");
                return;
            }
            // Parsing does not throw. An invalid body counts zero user turns and so gets "[]";
            // entries without a "user" role, or that are not objects, are skipped.
            const json body = json::parse(request.body, nullptr, false);
            size_t userTurns = 0;
            if (body.is_object() && body.contains("messages") && body["messages"].is_array()) {
                for (const json& message : body["messages"]) {
                    if (message.is_object() && message.value("role", "") == "user") {
                        ++userTurns;
                    }
                }
            }
            std::string result = "[]";
            {
                std::lock_guard lock(m_lock);
                // With the sample script, a body holding two user messages gets m_script[1], the
                // second list. A third user turn gets "[]".
                if (userTurns >= 1 && userTurns <= m_script.size()) {
                    result = m_script[userTurns - 1];
                }
            }
            // The reply id carries the turn count, for example "as-2".
            const json reply{{"id", "as-" + std::to_string(userTurns)}, {"result", result}};
            // The replace error handler lets text with invalid UTF-8 be sent without dump
            // throwing.
            response.set_content(reply.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
        },
        RouteOptions::Open());
    // One conversation: its turns, each a role and a text; the session of the service stays there.
    Contract contract;
    contract.body = Body::Json;
    contract.session = Session::Forbidden;
    contract.fields = {Member("messages", Kind::Array, form::JsonArray([](const std::string& message) {
                                  const json turn = json::parse(message, nullptr, false);
                                  // A turn passes only if it has exactly two members, "role" and
                                  // "content", both strings. An empty string means accepted;
                                  // anything else is the error text.
                                  return turn.is_object() && turn.size() == 2 && turn.value("role", json()).is_string() &&
                                                 turn.value("content", json()).is_string()
                                             ? std::string()
                                             : std::string("is no turn of \"role\" and \"content\"");
                              }),
                              R"([{"role":"user","content":"资料"}])")};
    m_server.SetContract("POST", kPath, std::move(contract));
}

std::vector<std::string> StandinAiModel::SampleScript() {
    const json first = json::array({
        {{"question", "发货时间"}, {"answer", "亲，付款后48小时内发货。"}},
        {{"question", "退换货"}, {"answer", "收到商品7天内可无理由退换。"}},
        {{"question", "包邮吗"}, {"answer", "全场满99元包邮。"}},
    });
    const json second = json::array({
        {{"question", "发票"}, {"answer", "下单时填写抬头即可开具电子发票。"}},
        {{"question", "尺码"}, {"answer", "请参考详情页的尺码表。"}},
    });
    // Each script entry is the compact JSON text of an array of question/answer objects. The
    // endpoint sends it as a string inside "result", not as nested JSON.
    return {first.dump(-1, ' ', false), second.dump(-1, ' ', false)};
}

void StandinAiModel::SetScript(std::vector<std::string> texts) {
    std::lock_guard lock(m_lock);
    m_script = std::move(texts);
}

std::string StandinAiModel::Url() const {
    return m_server.BaseUrl() + kPath;
}

} // namespace standin
