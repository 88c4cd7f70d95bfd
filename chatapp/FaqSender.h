#pragma once

#include "chatapp/SendTask.h"
#include "data/DatabaseManager.h"
#include "platform/win/WinTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class KnowledgeNode;
class SendQueue;

// The one entry for sending a knowledge-base reply (UI thread): mode 0 puts it into the chat app's
// input box, mode 1 sends it. byHotkey: a global hotkey started the send (its key may still be down).
void SendFaq2IM(const KnowledgeNode* reply, bool mode, bool byHotkey = false);

// The local image files of a reply for sending; the single entry "-1" when the agent cancelled to
// let missing images download first (asked on the calling thread, the UI thread).
std::vector<std::u16string> GetImagesForSend(const KnowledgeNode& reply);

// Downloads a reply image by its name into the given file now, on the calling thread.
bool DownloadReplyImageNow(const std::u16string& imageName, const std::u16string& path);

// Posts to the search windows that the search history, or the phrase bar's layout, changed.
void NotifySearchHistoryChanged();
void NotifyPhraseBarLayoutChanged();

// The reply sender of the process. A send is handed over on the UI thread: the chat window in
// front and the send settings are copied into the task there, and the send runs on the send
// thread (or at once on the UI thread for drag-and-drop apps), one after another. Message boxes of
// a send are always shown on the UI thread.
class FaqSender {
public:
    static FaqSender& GetInstance();

    // --- Sending ---
    // What the send counts is counted once it has reached the chat app.
    void SendToIMQueued(const std::vector<std::u16string>& texts, const std::vector<std::u16string>& images,
                        const std::vector<std::u16string>& files, bool send, SendCounts counts = {},
                        bool byHotkey = false);
    // The send itself, to the chat window in front now (UI thread).
    void SendToIM(const std::vector<std::u16string>& texts, const std::vector<std::u16string>& images,
                  const std::vector<std::u16string>& files, bool send, bool byHotkey = false);
    // A handed-over send (the send thread's runner; kind 1 and kind 2); counted when it reached the
    // chat app.
    void RunTask(SendTask& task);
    // The path is taken by value: callers pass a document of the cache, which the send's error box
    // may see rebuilt.
    void SendDocument(int documentId, bool send, std::u16string path);
    void SendEmoticon(int emoticonId, const std::u16string& path);

    // The routes, with the target and settings of the task (called inside RunTask).
    void SendToIM(SendTask& task);
    int SendByPaste(SendTask& task, bool hook97);
    int SendFilesByPaste(SendTask& task, bool hook95);
    int SendByDrop(SendTask& task, bool sendEachText);
    int SendDirect(SendTask& task, int hook);

    void BackupClipboard();
    void RestoreClipboard();
    void ReportSendError(int error);

    // --- Counters (any thread) ---
    void CountImSend(const std::u16string& appId);
    void CountIdSend(int id, std::map<int32_t, int32_t>& counts);
    // Any thread: the counter and the database now, the cached reply and the most-used list on the
    // UI thread (posted there from another thread).
    void RecordFaqSend(int replyId);
    // "id_count" entries joined by ","; each empties its map.
    std::u16string TakeImSendStats();
    std::u16string TakeReplySendStats();
    std::u16string TakeDocumentSendStats();
    std::u16string TakeEmoticonSendStats();

    // --- Most-used replies (UI thread) ---
    std::vector<int32_t> BuildTopUsedList() const;
    bool RefreshTopUsed(int kind, int replyId);
    // What the knowledge-tree loader fills (its thresholdDate is the cut-off of 30 days ago).
    RecentUseStats& RecentUse() { return m_recentUse; }
    const std::string& TopUsedCutoff() const { return m_recentUse.thresholdDate; }

    // --- Seams for the owners of the queue and the windows ---
    // The task manager's queue; null goes back to the queue of the sender's own.
    void SetSendQueue(SendQueue* queue);
    SendQueue& Queue();
    // The windows that show the most-used list and the search history, besides the knowledge-base
    // window of GlobalData.
    std::atomic<HWND> searchBoxWindow{nullptr};
    std::atomic<HWND> globalSearchWindow{nullptr};
    // Sets the search box's remembered phrase-bar width to 0 (registered by the search box).
    std::function<void()> resetPhraseBarWidth;
    // Downloads one reply image into the images folder now (the service layer registers it).
    std::function<void(const std::u16string& imageName)> imageDownloader;

    // The most-used list as the windows last showed it.
    std::vector<int32_t> topUsedList;
    std::map<std::u16string, int32_t> appSendCounts;
    std::map<int32_t, int32_t> replySendCounts;
    std::map<int32_t, int32_t> documentSendCounts;
    std::map<int32_t, int32_t> emoticonSendCounts;

    // Back to the state after construction (tests).
    void ResetForTest();

    FaqSender(const FaqSender&) = delete;
    FaqSender& operator=(const FaqSender&) = delete;

private:
    FaqSender();
    ~FaqSender();
    // A kind-1 task with a copy of the target and the settings of now (UI thread).
    std::unique_ptr<SendTask> MakeTask(const std::vector<std::u16string>& texts,
                                       const std::vector<std::u16string>& images,
                                       const std::vector<std::u16string>& files, bool send, SendCounts counts,
                                       bool byHotkey);
    // A send that reached the chat app: its app and what it carried.
    void CountReachedSend(const SendTask& task);
    // UI thread: the cached reply and the most-used list after a send of the reply was stored.
    void NoteFaqSent(int replyId);
    void Push(std::unique_ptr<SendTask> task);
    // A message box now on the UI thread, or posted to it from another thread.
    void ShowBox(const std::u16string& text, UINT style);
    void EnsureNoticeWindow();
    std::u16string TakeStats(std::map<int32_t, int32_t>& counts);

    std::mutex m_countLock;
    RecentUseStats m_recentUse;
    std::unique_ptr<SendQueue> m_ownQueue;
    SendQueue* m_queue = nullptr;
    std::atomic<HWND> m_noticeWindow{nullptr};
};

// The box texts of a send.
inline constexpr std::u16string_view kTextNothingToSend = u"不能发送空白信息\n\n请确认话术内容/图片/文件是否存在";
inline constexpr std::u16string_view kTextReplyMissing = u"话术不存在 或 已删除";
inline constexpr std::u16string_view kTextDocumentMissing = u"文档不存在 或 已删除";
inline constexpr std::u16string_view kTextNeedAdmin =
    u"您需要管理员权限才能往当前窗口发送话术。\n\n请退出本软件后，以管理员身份重新运行本软件。";
// Shown when a send stopped because its chat window was no longer in front.
inline constexpr std::u16string_view kTextTargetNotInFront =
    u"发送已停止：聊天窗口已不在最前面，没有向其他窗口输入任何内容。\n\n请切换回聊天窗口后重新发送。";
// Shown when the key of the hotkey that started a send was held past the wait.
inline constexpr std::u16string_view kTextHotkeyKeyHeld =
    u"发送已停止：快捷键一直没有松开，按键送不到聊天窗口。\n\n请松开快捷键后重新发送。";
// Shown when the chat app did not take a paste, so no Enter followed it.
inline constexpr std::u16string_view kTextPasteNotTaken =
    u"发送已停止：聊天窗口没有接收粘贴的内容，没有按回车发送。\n\n请点击聊天窗口的输入框后重新发送。";
