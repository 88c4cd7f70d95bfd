#pragma once

#include "chatapp/HotkeyManager.h"
#include "platform/win/MessageData.h"
#include "platform/win/WinTypes.h"
#include "service/SyncSteps.h"

#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

// The worker of the sync window: right after login (the first sync) and when the agent asks for
// a full manual sync, it brings the local database up to date kind by kind: knowledge of the three
// scopes, quick replies, reply hotkeys, send statistics, phrases, cloud documents and emoticons.
//
// It shows its progress through WM_SYNC_PROGRESS messages to the window and ends by posting
// exactly one of WM_THREADFINISH and WM_THREADFINISH_NG, each carrying a FaqSyncOutcome: what the
// run learned that lives in memory (dates, phrases, hotkeys, network emoticons). The UI thread
// takes it in with ApplyFaqSyncOutcome; the worker itself writes only the database.
//
// A first sync stores each page as it arrives. A manual sync keeps what it fetched and, once all of
// it arrived, empties the synced rows and writes the new ones in one transaction: a manual sync
// that fails leaves the old data as it was. Local documents are never touched by either.

// The status text and progress bar of the step under way; unset parts stay as they are.
struct SyncProgress {
    std::optional<std::u16string> label;
    int maximum = -1;
    int value = -1;
};

struct FaqSyncRequest {
    HWND window = nullptr; // where the progress and the finishing message go
    bool firstSync = false;
    bool manualSync = false;
    bool cloudEnabled = false; // cloud documents are switched on for the company
    SyncDates dates;           // not read by a manual sync, which fetches everything

    // The flags and dates of the application as they stand (UI thread).
    static FaqSyncRequest FromApplication(HWND window);
};

struct FaqSyncOutcome {
    bool succeeded = false;
    std::string failedStep; // the step name of the log line, when it failed
    bool firstSync = false;
    bool manualSync = false;
    SyncMarks marks;
    std::optional<std::vector<Phrase>> phrases;
    std::optional<std::vector<ReplyHotkeyEntry>> hotkeys;
    std::optional<std::vector<CateRow>> networkGroups;
    int32_t networkGroupId = 0;
    std::optional<std::vector<EmoticonRow>> networkEmoticons;
};

class FaqSyncWorker {
public:
    explicit FaqSyncWorker(FaqSyncRequest request);
    // Stops the run (a request under way is aborted) and waits for the thread.
    ~FaqSyncWorker();
    FaqSyncWorker(const FaqSyncWorker&) = delete;
    FaqSyncWorker& operator=(const FaqSyncWorker&) = delete;

    void Start();
    void Stop();
    bool Started() const { return m_thread.joinable(); }

    // The whole run on the calling thread.
    static void Run(const FaqSyncRequest& request, std::stop_token stop = {});

private:
    FaqSyncRequest m_request;
    std::jthread m_thread;
};

// On WM_THREADFINISH or WM_THREADFINISH_NG (UI thread): the dates and flags, the phrases, the reply
// hotkeys and the network emoticons the run brought; a successful run also sets the data-changed
// flag. Storing the dates in the settings and reloading the caches stay with the window.
void ApplyFaqSyncOutcome(const FaqSyncOutcome& outcome);
