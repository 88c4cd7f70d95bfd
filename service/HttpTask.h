#pragma once

#include "platform/win/WinTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class StreamRequest;

// One request that a window hands to the HTTP task thread instead of calling the service on the UI
// thread. The creator fills it completely before queueing it; from then on only the task thread
// touches it, and it posts the result to the reply window.
class HttpTask {
public:
    HttpTask(int32_t kind, int32_t extra1, int32_t extra2, std::string url, std::map<std::string, std::string> fields)
        : url(std::move(url)), kind(kind), extra1(extra1), extra2(extra2), fields(std::move(fields)) {}
    virtual ~HttpTask() = default;

    std::string url; // service base + path; empty for the object-storage upload
    int32_t kind = 0;
    // Stored as the creator passes them; nothing reads them back.
    int32_t extra1 = 0;
    int32_t extra2 = 0;
    std::map<std::string, std::string> fields;
    HWND replyWindow = nullptr;
    bool stream = false; // the streamed AI answer
    // Owned by the AI client, not by the task; set together with the stream flag.
    StreamRequest* streamRequest = nullptr;
    // Keeps the stream state alive while the task lives: a newer search of the same window
    // replaces the client's one, and this stream ends at its next piece.
    std::shared_ptr<StreamRequest> streamOwner;
    // The AI search this task belongs to (the search and the stream tasks): the lParam of its
    // WM_AI_SEARCH_RESULT and of every WM_AI_SEARCH_STREAM, so that the window drops what a search
    // it no longer shows still delivers.
    LPARAM searchSerial = 0;
};
