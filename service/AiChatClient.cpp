#include "service/AiChatClient.h"

AiChatClient& AiChatClient::GetInstance() {
    static AiChatClient client;
    return client;
}

int32_t AiChatClient::StartSearch(std::shared_ptr<StreamRequest>& slot) {
    if (slot) {
        // The earlier search's stream must not go on into the new one: the old object stays
        // cancelled, the new search starts with a clean one.
        slot->cancelled = true;
    }
    slot = std::make_shared<StreamRequest>();
    return ++m_lastSerial;
}

void AiChatClient::ResetForTest() {
    prompts.clear();
    tip.clear();
    kbStream = std::make_shared<StreamRequest>();
    searchStream = std::make_shared<StreamRequest>();
}
