#pragma once

#include "tools/standin/StandinServer.h"

#include <mutex>
#include <string>
#include <vector>

namespace standin {

// The AI model endpoint of the reply generator, on an origin of its own (a second server): it
// answers {"result": text} for each turn from a script, and refuses a request without the
// signature that "/client/ai/sign" handed out. Its server records the headers it received.
class StandinAiModel {
public:
    static constexpr const char* kPath = "/v1/chat";

    explicit StandinAiModel(StandinServer& server);

    // Two turns of sample replies, then "[]".
    static std::vector<std::string> SampleScript();
    // The "result" text of turns 1, 2, ...; later turns answer "[]".
    void SetScript(std::vector<std::string> texts);
    std::string Url() const;
    StandinServer& Server() { return m_server; }

private:
    StandinServer& m_server;
    mutable std::mutex m_lock;
    std::vector<std::string> m_script;
};

} // namespace standin
