#pragma once

#include "chatapp/SupportIM.h"
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The chat window a send goes to, copied from the follow table on the UI thread when the send is
// handed over: the send thread never reads the table, whose entries the UI thread may free.
struct SendTarget {
    HWND hwnd = nullptr;
    // The window whose rectangle the panels dock to (the window itself unless the app says else).
    HWND topHwnd = nullptr;
    // The profile; its pauseTable pointer is cleared, the table travels in pauses (empty when the
    // app has none of its own).
    SupportIM app;
    PauseTable pauses;
    FormatPathStyle pathStyle = FormatPathStyle::Native;
};

// The settings a send reads, copied on the UI thread with the target.
struct SendOptions {
    bool restoreClipboard = false;
    bool simulateClick = true;
    bool sendCtrl = false;
    int sendInterval = 1;
    // The pause table of the apps without one of their own.
    PauseTable defaultPauses;
};

// What a send counts once it has reached the chat app: the reply, its cloud documents, a local
// document by its path, an emoticon (ids of 0 or less count nothing).
struct SendCounts {
    int32_t replyId = 0;
    std::vector<int32_t> cloudDocumentIds;
    std::u16string localDocument;
    int32_t emoticonId = 0;
};

// One queued send.
struct SendTask {
    std::vector<std::u16string> texts;
    std::vector<std::u16string> images;
    std::vector<std::u16string> files;
    bool send = false;
    int click = 0;
    HWND inputWindow = nullptr;
    std::u16string appId;
    int focusPause = 0;
    int clickPause = 0;
    int pastePause = 0;
    int msgPause = 0;
    // 1: FaqSender::SendToIM works everything out from the target; 2: FaqSender::SendByPaste with
    // the values stored here.
    int kind = 1;
    std::optional<SendTarget> target;
    SendOptions options;
    SendCounts counts;
    // Set by the routes as soon as a message, an image or a file went into the chat app.
    bool reached = false;
    // A global hotkey started the send: its key is waited out before the first keys.
    bool byHotkey = false;
};
