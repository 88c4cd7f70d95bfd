#pragma once

#include "data/KnowledgeNode.h"
#include "foundation/ModelRecords.h"
#include "service/FaqItem.h"
#include "platform/win/MessageData.h"
#include "platform/win/WinTypes.h"

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

// The signature of one generation's model requests, as "/client/ai/sign" hands it out.
struct AiSignature {
    std::string xBceDate;
    std::string authorization;
    std::string url;
};

// The "items" of the sign reply.
struct AiSign {
    int32_t id = 0; // the conversation at the service
    std::string prompt;
    std::string promptNext;
    AiSignature sign;
};

// "/client/ai/json": the service's extraction of one model reply.
struct AiJsonFaqs {
    std::string faqs;
};

// "/client/ai/faq": the replies the service made of one turn.
struct AiFaqList {
    std::vector<FaqItem> faqs;
};

void from_json(const nlohmann::json& value, AiSignature& items);
void from_json(const nlohmann::json& value, AiSign& items);
void from_json(const nlohmann::json& value, AiJsonFaqs& items);
void from_json(const nlohmann::json& value, AiFaqList& items);

// What WM_AI_CHAT_PROGRESS carries: the replies of one turn, handed to the UI thread with the
// message so that no list is shared between the worker and the window.
struct AiChatTurn : MessageData {
    std::vector<std::unique_ptr<KnowledgeNode>> nodes;
};

// The AI client of the process. For the AI searches of the knowledge-base window and the global
// search window it keeps the company's AI prompts and each window's stream state; the searches'
// requests run as tasks of the HTTP task thread. For the reply generator it runs one worker at a
// time that talks with the AI model endpoint turn by turn.
//
// UI thread only, but for a stream state, which the task streaming into it shares (the task reads
// its target window and cancel flag, the window sets the flag), and the generator's worker, which
// works on its own copy of the content and the signature (one AiGeneration each) and reports by
// posting WM_AI_CHAT_PROGRESS and WM_AI_CHAT_DONE with the generation's serial as lParam.
class AiChatClient {
public:
    static AiChatClient& GetInstance();
    ~AiChatClient();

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

    // --- The reply generator (UI thread) ---

    // The longest prompt plus content the service accepts, in UTF-16 code units; 0 = none fetched.
    int32_t maxLength = 0;
    // The replies generated so far, in arrival order (the wizard adds each turn's with AcceptTurn).
    std::vector<std::unique_ptr<KnowledgeNode>> items;
    // The storage name of the uploaded source file.
    std::string fileUrl;
    // The source text of the next generation.
    std::u16string content;

    // The signature of the latest generation (empty until its sign reply came, and after ResetSign).
    AiSign GetSign() const;
    // Empties the signature and sets maxLength to 0; a running worker keeps its own copy.
    void ResetSign();
    void ClearItems();
    // The wizard that hears of the generations; null when none. Clearing it also silences the
    // running worker.
    void SetWindow(HWND hwnd);
    HWND GetWindow() const { return m_hwnd; }

    // Stops the running worker, if any, and starts one for the current content; its serial.
    uint32_t StartThread();
    // Ends the running worker's right to go on: a model or service request under way is cut off and
    // nothing further is sent. Does not wait.
    void StopThread();
    // True while a worker may still act.
    bool IsRunning() const;
    // The serial of the generation now allowed to act (0: none).
    uint32_t CurrentSerial() const;
    // Takes the replies of a WM_AI_CHAT_PROGRESS of the current generation into items; false (and
    // nothing taken) for a turn of an earlier generation.
    bool AcceptTurn(uint32_t serial, AiChatTurn& turn);
    // At the end of the program: every worker stopped and joined.
    void JoinWorkers();

    // Fetches the text of the uploaded source file into workFile (made anew) and reads it; nothing
    // when the download fails. Blocks: for a worker thread.
    static std::optional<std::u16string> FetchSourceText(const std::string& objectKey, const std::u16string& workFile);
    // "/client/ai/token": the largest length the service accepts, 0 when the call fails. Blocks.
    static int32_t FetchMaxLength();

    // Tests: prompts, tip and streams as at the start.
    void ResetForTest();

    AiChatClient(const AiChatClient&) = delete;
    AiChatClient& operator=(const AiChatClient&) = delete;

private:
    struct Generation;

    AiChatClient() = default;
    // The worker: sign, then turns until one says stop.
    void ThreadProc(std::shared_ptr<Generation> generation);
    bool RequestSign(Generation& generation);
    bool RunTurn(Generation& generation);
    // Still the generation that may act (not stopped, not replaced).
    bool MayGoOn(const Generation& generation) const;
    void Post(const Generation& generation, UINT message, std::unique_ptr<MessageData> data) const;
    void ReapFinishedWorkers();

    int32_t m_lastSerial = 0;

    mutable std::mutex m_lock; // m_sign, m_current
    AiSign m_sign;
    std::shared_ptr<Generation> m_current;
    uint32_t m_lastGeneration = 0;
    HWND m_hwnd = nullptr;
    struct Worker {
        std::shared_ptr<Generation> generation;
        std::jthread thread;
    };
    std::vector<Worker> m_workers;
};

// Cuts a text to at most length UTF-16 code units without splitting a surrogate pair.
std::u16string CutUtf16(std::u16string_view text, size_t length);
