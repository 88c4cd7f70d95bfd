#pragma once

#include "foundation/ModelRecords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The AI client of the process. For the AI searches of the knowledge-base window and the global
// search window it keeps the company's AI prompts and each window's stream state; the searches'
// requests run as tasks of the HTTP task thread. (The reply generator's part comes with it.)
//
// UI thread only, but for a stream state, which the task streaming into it shares: the task reads
// its target window and cancel flag, the window sets the flag.
class AiChatClient {
public:
    static AiChatClient& GetInstance();

    // The company's custom prompts (id, name), as the last AI status reply gave them.
    std::vector<AiPrompt> prompts;
    // The tip of the last AI status reply.
    std::u16string tip;
    // The stream state of the knowledge-base window's and of the global search window's AI search.
    std::shared_ptr<StreamRequest> kbStream = std::make_shared<StreamRequest>();
    std::shared_ptr<StreamRequest> searchStream = std::make_shared<StreamRequest>();

    // A new search of the window owning the slot: the slot's stream is cancelled (a stream still
    // running ends at its next piece, and its task keeps the object alive until then) and a fresh,
    // empty one takes its place. Returns the new search's serial, never 0, never one given before.
    int32_t StartSearch(std::shared_ptr<StreamRequest>& slot);

    // Tests: prompts, tip and streams as at the start.
    void ResetForTest();

    AiChatClient(const AiChatClient&) = delete;
    AiChatClient& operator=(const AiChatClient&) = delete;

private:
    AiChatClient() = default;

    int32_t m_lastSerial = 0;
};
