/*
 * Runs an AI conversation over a source text on a worker thread and hands the results to a window.
 * Each StartThread makes a Generation holding its own copy of the content, a serial and a stop
 * source. The worker gets a signature from the service, then loops turns: it sends the
 * conversation to the model endpoint, has the service extract the reply and build reply items, and
 * posts those items with the serial. A newer generation or a stop ends the old worker at its next
 * check, and AcceptTurn takes turns only of the latest serial.
 */
#include "service/AiChatClient.h"

#include "foundation/Endpoints.h"
#include "foundation/FileUtils.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/WindowMessages.h"
#include "platform/win/Window.h"
#include "service/HttpTransfers.h"
#include "service/HttpTransport.h"
#include "service/JsonReading.h"
#include "service/TypedCalls.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

using json = nlohmann::json;

// nlohmann::json finds these by argument-dependent lookup when a response is converted to these
// types.
void from_json(const json& value, AiSignature& items) {
    ReadJsonKey(value, "xBceDate", items.xBceDate);
    ReadJsonKey(value, "authorization", items.authorization);
    ReadJsonKey(value, "url", items.url);
}

void from_json(const json& value, AiSign& items) {
    ReadJsonKey(value, "id", items.id);
    ReadJsonKey(value, "prompt", items.prompt);
    ReadJsonKey(value, "promptNext", items.promptNext);
    ReadJsonKey(value, "sign", items.sign);
}

void from_json(const json& value, AiJsonFaqs& items) {
    ReadJsonKey(value, "faqs", items.faqs);
}

void from_json(const json& value, AiFaqList& items) {
    ReadJsonKey(value, "faqs", items.faqs);
}

namespace {

// The service's extraction text shorter than this holds no reply: the conversation is over.
constexpr size_t kShortestFaqsText = 10;
constexpr int kSourceTextTimeoutSeconds = 600;

// A thread id turns into text only through its stream operator.
std::string ThreadText(std::thread::id id) {
    std::ostringstream out;
    out << id;
    return out.str();
}

bool StartsWithHttps(const std::string& url) {
    return ToLowerA(url).rfind("https://", 0) == 0;
}

std::string ServicePath(std::u16string_view path) {
    return Utf16ToUtf8(ServiceUrl(path));
}

} // namespace

// What one worker works on: its own copies, so that a wizard made or closed meanwhile, or a newer
// generation, changes nothing under it.
struct AiChatClient::Generation {
    uint32_t serial = 0;
    std::u16string content;
    // This is atomic because SetWindow can change it while the worker is posting.
    std::atomic<HWND> hwnd{nullptr};
    std::stop_source stop;
    // Set as the worker's very last step; IsRunning and ReapFinishedWorkers read it.
    std::atomic<bool> finished{false};
    // The worker's own.
    AiSign sign;
    // Turns begun so far; each turn's seq is this value after the increment.
    int32_t turns = 0;
    // Extracted replies of earlier turns, resent as assistant messages.
    std::vector<std::string> answers;
};

AiChatClient& AiChatClient::GetInstance() {
    static AiChatClient client;
    return client;
}

AiChatClient::~AiChatClient() {
    JoinWorkers();
}

int32_t AiChatClient::StartSearch(std::shared_ptr<StreamRequest>& slot) {
    if (slot) {
        // The earlier search's stream must not go on into the new one: the old object stays
        // cancelled, the new search starts with a clean one.
        slot->cancelled = true;
    }
    slot = std::make_shared<StreamRequest>();
    // Search serials come from m_lastSerial, a separate counter from the generation serials.
    return ++m_lastSerial;
}

void AiChatClient::ResetForTest() {
    prompts.clear();
    tip.clear();
    kbStream = std::make_shared<StreamRequest>();
    searchStream = std::make_shared<StreamRequest>();
    // JoinWorkers runs before the sign and items are cleared, so no worker is left to write them
    // afterwards.
    JoinWorkers();
    ResetSign();
    ClearItems();
    content.clear();
    fileUrl.clear();
    m_hwnd = nullptr;
}

// --- The generator ---

AiSign AiChatClient::GetSign() const {
    std::lock_guard lock(m_lock);
    return m_sign;
}

void AiChatClient::ResetSign() {
    std::lock_guard lock(m_lock);
    m_sign = AiSign{};
    maxLength = 0;
}

void AiChatClient::ClearItems() {
    items.clear();
}

void AiChatClient::SetWindow(HWND hwnd) {
    std::lock_guard lock(m_lock);
    m_hwnd = hwnd;
    if (m_current) {
        m_current->hwnd.store(hwnd);
    }
}

uint32_t AiChatClient::StartThread() {
    // The running generation is told to stop before the new one becomes current.
    StopThread();
    ReapFinishedWorkers();
    ClearItems();
    auto generation = std::make_shared<Generation>();
    // The content is copied now, so a later change to content does not reach this worker.
    generation->content = content;
    {
        std::lock_guard lock(m_lock);
        m_sign = AiSign{};
        generation->serial = ++m_lastGeneration;
        generation->hwnd.store(m_hwnd);
        m_current = generation;
    }
    Worker worker;
    worker.generation = generation;
    // The thread holds its own shared_ptr, so the Generation outlives both m_current and the
    // Worker entry while the thread runs.
    worker.thread = std::jthread([this, generation](std::stop_token) { ThreadProc(generation); });
    Logger::GetInstance().Info("Line " + std::to_string(__LINE__) + " new thread " +
                               ThreadText(worker.thread.get_id()) + " (ai chat)");
    m_workers.push_back(std::move(worker));
    // This serial travels as the lParam of every message this generation posts.
    return generation->serial;
}

void AiChatClient::StopThread() {
    std::shared_ptr<Generation> running;
    {
        std::lock_guard lock(m_lock);
        // This only asks the current worker to stop and drops it as current. The thread is not
        // joined here; it stays in m_workers until it is reaped or joined.
        running = std::move(m_current);
        m_current.reset();
    }
    if (!running) {
        return;
    }
    running->stop.request_stop();
    for (const Worker& worker : m_workers) {
        if (worker.generation == running) {
            Logger::GetInstance().Info("Line " + std::to_string(__LINE__) + " close thread " +
                                       ThreadText(worker.thread.get_id()) + " (ai chat)");
        }
    }
}

bool AiChatClient::IsRunning() const {
    std::lock_guard lock(m_lock);
    return m_current && !m_current->finished.load();
}

uint32_t AiChatClient::CurrentSerial() const {
    std::lock_guard lock(m_lock);
    return m_current ? m_current->serial : 0;
}

bool AiChatClient::AcceptTurn(uint32_t serial, AiChatTurn& turn) {
    // CurrentSerial reports 0 when no generation runs, and any serial older than the last one
    // started is refused, so a late post from a stopped worker adds nothing. On success the nodes
    // move into items and the turn is left empty.
    if (serial == 0 || serial != m_lastGeneration) {
        return false;
    }
    for (std::unique_ptr<KnowledgeNode>& node : turn.nodes) {
        items.push_back(std::move(node));
    }
    turn.nodes.clear();
    return true;
}

void AiChatClient::JoinWorkers() {
    StopThread();
    for (Worker& worker : m_workers) {
        // Every worker is told to stop, not only the current one; destroying each jthread then
        // waits for it.
        worker.generation->stop.request_stop();
    }
    // jthread joins as it goes.
    m_workers.clear();
}

void AiChatClient::ReapFinishedWorkers() {
    // Only workers that have set finished are removed, so the join in the jthread's destructor
    // finds the thread at its end.
    std::erase_if(m_workers, [](const Worker& worker) { return worker.generation->finished.load(); });
}

bool AiChatClient::MayGoOn(const Generation& generation) const {
    // Returns false once a stop is requested, or once this generation is no longer the current
    // one.
    if (generation.stop.stop_requested()) {
        return false;
    }
    std::lock_guard lock(m_lock);
    return m_current.get() == &generation;
}

void AiChatClient::Post(const Generation& generation, UINT message, std::unique_ptr<MessageData> data) const {
    // hwnd is read at posting time, so a window set later through SetWindow gets the rest; with no
    // window the data is dropped.
    if (HWND hwnd = generation.hwnd.load()) {
        PostMessage(hwnd, message, 0, static_cast<LPARAM>(generation.serial), std::move(data));
    }
}

void AiChatClient::ThreadProc(std::shared_ptr<Generation> generation) {
    // A stop cuts off the request under way instead of waiting out its time-out.
    TransferStopScope stopScope(generation->stop.get_token());
    if (MayGoOn(*generation) && RequestSign(*generation)) {
        while (RunTurn(*generation)) {
        }
    }
    // DONE is posted however the worker ended: the sign was refused, it was stopped, or a turn
    // ended the conversation.
    Post(*generation, WM_AI_CHAT_DONE, nullptr);
    {
        std::lock_guard lock(m_lock);
        // A stopped worker leaves a newer one's state alone.
        if (m_current == generation) {
            m_current.reset();
        }
    }
    Logger::GetInstance().Info("Line " + std::to_string(__LINE__) + " close thread " +
                               ThreadText(std::this_thread::get_id()) + " (ai chat)");
    // This comes after the last use of shared state, so a reaped jthread joins at once.
    generation->finished.store(true);
}

bool AiChatClient::RequestSign(Generation& generation) {
    const ApiResult<AiSign> result = HttpGetResult<AiSign>(ServicePath(kApiAiSign));
    // A result code of 1 means success.
    if (result.code != 1) {
        Logger::GetInstance().Info("ai sign refused: " + result.message);
        return false;
    }
    generation.sign = result.items;
    {
        std::lock_guard lock(m_lock);
        if (m_current.get() == &generation) {
            m_sign = generation.sign;
        }
    }
    if (generation.sign.sign.url.empty()) {
        return false;
    }
    // The signature and the agent's text go only over verified TLS.
    if (!StartsWithHttps(generation.sign.sign.url)) {
        // The URL is redacted and cut to 64 characters before it is logged.
        Logger::GetInstance().Warn("ai model endpoint is not https: " +
                                   RedactUrlForLog(generation.sign.sign.url).substr(0, 64));
        return false;
    }
    return true;
}

bool AiChatClient::RunTurn(Generation& generation) {
    const AiSign& sign = generation.sign;
    // Only the signature goes to the model endpoint: the session's token, user and company are for
    // the service's own origin.
    FieldMap headers{{"Content-Type", "application/json"},
                     {"x-bce-date", sign.sign.xBceDate},
                     {"Authorization", sign.sign.authorization}};

    // The whole conversation is rebuilt each turn. The first user message is the prompt plus the
    // content, and each earlier answer is followed by promptNext. After two answers a1 and a2 that
    // gives five messages: user, a1, next, a2, next.
    json messages = json::array();
    // The content is UTF-16, so the prompt is joined to it in UTF-16 and the result converted
    // back.
    messages.push_back({{"role", "user"}, {"content", Utf16ToUtf8(Utf8ToUtf16(sign.prompt) + generation.content)}});
    for (const std::string& answer : generation.answers) {
        messages.push_back({{"role", "assistant"}, {"content", answer}});
        messages.push_back({{"role", "user"}, {"content", sign.promptNext}});
    }
    // The replace handler puts replacement characters in place of invalid UTF-8 instead of
    // throwing.
    const std::string body =
        json{{"messages", std::move(messages)}}.dump(-1, ' ', false, json::error_handler_t::replace);
    // Counted before the stop check, so the first turn sends seq 1.
    const int32_t seq = ++generation.turns;

    if (!MayGoOn(generation)) {
        return false;
    }
    const ResultData model = HttpPostJsonOutside(sign.sign.url, headers, body);
    Logger::GetInstance().Info("ai model reply: " + RedactBodyForLog(model.body));

    // Checked again because a stop or a newer generation may have come while the model request
    // ran.
    if (!MayGoOn(generation)) {
        return false;
    }
    const FieldMap turnFields{{"id", std::to_string(sign.id)}, {"seq", std::to_string(seq)}};
    FieldMap jsonFields = turnFields;
    jsonFields["json"] = model.body;
    // The model's raw reply goes to the service, which answers with the extracted text for this id
    // and seq.
    const ApiResult<AiJsonFaqs> extracted = HttpPostResult<AiJsonFaqs>(ServicePath(kApiAiJson), jsonFields);
    if (extracted.code != 1) {
        Logger::GetInstance().Info(extracted.message);
        return false;
    }
    const std::string& faqs = extracted.items.faqs;
    // An empty result, an empty JSON array or any text under kShortestFaqsText characters ends the
    // loop; "[]" has 2.
    if (faqs.empty() || faqs == "[]" || faqs.size() < kShortestFaqsText) {
        return false;
    }
    // Recorded here so the next turn's conversation includes it.
    generation.answers.push_back(faqs);

    if (!MayGoOn(generation)) {
        return false;
    }
    // Only id and seq are sent; the service builds the items from what it extracted for that pair.
    const ApiResult<AiFaqList> made = HttpPostResult<AiFaqList>(ServicePath(kApiAiFaq), turnFields);
    if (made.code != 1) {
        return false;
    }
    auto turn = std::make_unique<AiChatTurn>();
    for (const FaqItem& item : made.items.faqs) {
        // Each FAQ becomes a reply node, and ownership moves with the turn into the posted
        // message.
        auto node = std::make_unique<KnowledgeNode>(KnowledgeNode::kReply);
        node->Id = item.id;
        node->Question = Utf8ToUtf16(item.question);
        node->AnswerOrName = item.GetAnswerWithImageTags();
        turn->nodes.push_back(std::move(node));
    }
    Post(generation, WM_AI_CHAT_PROGRESS, std::move(turn));
    // True keeps ThreadProc looping into the next turn.
    return true;
}

// --- Service steps of the wizard ---

std::optional<std::u16string> AiChatClient::FetchSourceText(const std::string& objectKey,
                                                            const std::u16string& workFile) {
    // A file of an earlier source must never pass for this one's text.
    std::error_code ec;
    // Errors here are ignored through ec; a failed download or open below returns nullopt instead.
    std::filesystem::remove(ToFsPath(workFile), ec);
    std::filesystem::create_directories(ToFsPath(workFile).parent_path(), ec);
    // The object key is URL-encoded as the query value.
    const std::string url = ServicePath(kApiAiText) + "?url=" + UrlEncode(objectKey);
    if (!HttpDownloadFile(url, workFile, kSourceTextTimeoutSeconds)) {
        return std::nullopt;
    }
    std::ifstream in(ToFsPath(workFile), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream bytes;
    // The whole file is read as bytes and decoded as UTF-8.
    bytes << in.rdbuf();
    return Utf8ToUtf16(bytes.str());
}

int32_t AiChatClient::FetchMaxLength() {
    const ApiResult<AiToken> result = HttpGetResult<AiToken>(ServicePath(kApiAiToken));
    // Returns 0 when the service refuses.
    return result.code == 1 ? result.items.token : 0;
}

std::u16string CutUtf16(std::u16string_view text, size_t length) {
    // Cuts to at most length UTF-16 units without splitting a surrogate pair. Example: length 3
    // over "ab" followed by a pair makes unit 2 a high surrogate, so the cut moves to 2 and gives
    // "ab"; length 0 gives an empty string.
    if (text.size() <= length) {
        return std::u16string(text);
    }
    size_t cut = length;
    // A high surrogate whose partner would be cut off goes too.
    if (cut > 0 && text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF) {
        --cut;
    }
    return std::u16string(text.substr(0, cut));
}
