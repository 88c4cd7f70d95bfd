#pragma once

#include "data/DocumentConf.h"
#include "data/EmoticonConf.h"
#include "data/FaqConf.h"
#include "foundation/LoginUserConf.h"
#include "foundation/ModelRecords.h"
#include "foundation/SystemConf.h"
#include "platform/win/WinTypes.h"

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

struct CateRow;
struct EmoticonRow;
struct RecentUseStats;
struct SearchHistoryItem;

// A set that several threads add to and look into.
template <typename T> class GuardedSet {
public:
    bool Insert(const T& value) {
        std::lock_guard lock(m_lock);
        return m_items.insert(value).second;
    }
    bool Contains(const T& value) const {
        std::lock_guard lock(m_lock);
        return m_items.count(value) != 0;
    }
    void Clear() {
        std::lock_guard lock(m_lock);
        m_items.clear();
    }
    std::set<T> Snapshot() const {
        std::lock_guard lock(m_lock);
        return m_items;
    }

private:
    mutable std::mutex m_lock;
    std::set<T> m_items;
};

// One file of the thumbnail repair: where it is, and the name its preview pictures are named after
// (a cloud document's server path, else the path itself).
struct MediaThumbnailSource {
    std::u16string path;
    std::u16string mediaName;

    bool operator==(const MediaThumbnailSource&) const = default;
};

// The one application data object of the process: the logged-in account and its rights, the
// paths, the caches and the flags that several subsystems read. Flags that worker threads touch
// are atomics; sets that several threads fill are guarded.
class GlobalData {
public:
    static GlobalData& GetInstance();

    // Start-up steps, called once by the program start.
    bool InitConf();
    bool LogMonitorDpi();

    int ScaleToDpi(int value) const;
    int ScaleFromDpi(int value) const;

    void InitSyncTime();
    // Writes the sync watermarks into the settings record; the caller saves the settings.
    void UpdateSyncTime();

    std::u16string GetAccountUser() const;
    std::u16string GetAccountCompany() const;
    // Splits the account at its first "@" into accountUser and accountCompany.
    void SplitAccount();

    const Emoji* FindEmoji(int id) const;
    const Color* FindCategoryColor(int id) const;
    std::u16string GetUserGroupName(int groupId) const;

    // True when the file exists with content, possibly after copying it from the account folder.
    bool EnsureLocalImage(std::u16string_view path) const;
    // The local thumbnails (or images) of an image list, joined with ",".
    std::u16string JoinLocalImagePaths(std::u16string_view imageList) const;

    void InitDefaultColors();

    CFaqConf& GetFaqConf() { return faqConf; }
    TemplateConf& GetTemplateConf() { return templateConf; }
    EmoticonConf& GetEmoticonConf() { return emoticonConf; }

    // Cache loaders. They run on the UI thread, or on the first-sync worker while its modal window
    // holds the UI; views keep ids or copies across them, never pointers into a cache.
    // The whole knowledge cache from the account database; installs the reply lookup of the reply
    // hotkeys.
    void ReloadFaqCache();
    // The stored emoticon groups and emoticons; the network groups merged from the sync stay.
    void ReloadEmoticonCache();
    // Rebuilds the document cache from the account database (UI thread).
    void ReloadDocumentCache();
    void ReloadQuickAnswers();
    // The reply image index and the emoticon path index of the image download thread; run before
    // that thread starts, never while it runs.
    void LoadImageIndex();
    void ReloadSearchHistory();
    void FreeSearchHistory();
    // First step of a manual sync: the synced rows of the database and all three caches emptied,
    // then the caches reloaded.
    void ResetLocalData();
    // The network emoticon groups of a sync, in its order; groups it no longer lists are destroyed.
    void MergeSyncedEmoticonGroups(const std::vector<CateRow>& rows);
    // The emoticons of one network group; those the sync no longer lists are destroyed.
    void MergeSyncedEmoticons(int32_t groupId, const std::vector<EmoticonRow>& rows);

    // Thumbnail repair. The UI thread collects what to do from the caches; the worker then makes
    // the files from that copy, so a cache rebuild meanwhile frees nothing it reads.
    std::vector<std::u16string> CollectEmoticonThumbnailSources() const;
    static void BuildEmoticonThumbnails(const std::vector<std::u16string>& localFiles, std::stop_token stop = {});
    std::vector<MediaThumbnailSource> CollectVideoCoverSources() const;
    static void CreateVideoCovers(const std::vector<MediaThumbnailSource>& sources, std::stop_token stop = {});

    // Posts to the knowledge-base window when it exists; always 1.
    int PostToFaqSortWnd(UINT message, WPARAM wParam);

    // Rights checks: true means the action is refused.
    bool LacksEditRight(int scope, int groupId) const;
    bool LacksPermission(int groupId, std::string_view permission) const;
    bool CanAddCloudDocument() const;
    // True when the local document category with this id has sub-categories.
    bool DocumentCateHasChildren(int32_t id) const;
    LoginUser GetLoginUser() const;

    // The later of two date texts; the second on equal dates, the other one when one is empty.
    static std::u16string LaterDate(const std::u16string& first, const std::u16string& second);

    // The newest update date of a table's rows of one scope, from the account database (set by
    // the database layer once it is open).
    std::function<std::u16string(const char* table, int scope)> maxUpdateDate;
    // Starts the HTTP task thread (set by the service layer before the program start runs).
    std::function<void()> startHttpThread;
    // The reply sender's record of recently used replies, which the knowledge tree loader fills
    // (set by the sender once it exists; unset, nothing is recorded).
    std::function<RecentUseStats*()> recentUseStats;

    // Members, in the order of the design.
    std::map<std::u16string, int32_t> imageIndex;
    GuardedSet<std::u16string> downloadedImages;
    std::set<std::u16string> thumbnailFailures;
    GuardedSet<std::u16string> missingFiles;
    // Reply images a send found missing; the image download thread fetches them.
    GuardedSet<std::u16string> imagesToDownload;
    std::u16string account;
    std::string sessionToken;
    std::u16string accountUser;
    std::u16string accountCompany;
    std::u16string version;
    std::array<std::u16string, 3> faqSyncDates;
    std::array<std::u16string, 3> emoticonSyncDates;
    std::u16string syncStartTime;
    // The emoticon change check's own stamp: it comes after the knowledge and cloud reads, so it
    // may only move the emoticon dates.
    std::u16string emoticonSyncStartTime;
    std::atomic<bool> syncHasNewData{false};
    std::atomic<bool> firstSyncRunning{false};
    std::atomic<bool> manualSyncRunning{false};
    std::atomic<bool> loggedIn{false};
    std::atomic<int32_t> lastHttpStatus{0};
    std::atomic<bool> awaitingSync{false};
    bool dpiMeasured = false;
    bool followRefreshPending = false;
    int32_t followState = -1;
    // The window in front at the last follow check (UI thread).
    HWND lastForegroundWindow = nullptr;
    int32_t panelWidth = 360;
    int32_t sideBarWidth = 32;
    bool compressUploadImages = true;
    std::atomic<bool> canCopyPublic{false};
    std::atomic<bool> canCopyGroup{false};
    std::atomic<bool> canEditPublic{false};
    std::atomic<bool> canEditPrivate{false};
    std::atomic<bool> canEditGroup{false};
    std::atomic<bool> canExportPublic{false};
    std::atomic<bool> canExportPrivate{false};
    std::atomic<bool> canExportGroup{false};
    std::atomic<bool> canManageGroupUsers{false};
    std::atomic<bool> canManageCloud{false};
    std::vector<Emoji> emojis;
    std::map<std::u16string, Emoji> emojiByCode;
    std::vector<Phrase> phrases;
    std::vector<Color> colors;
    // Categories whose folded state differs from the setting catefoldmode (the knowledge-base
    // window's choice, kept across cache reloads).
    std::set<int32_t> foldExceptions;
    std::atomic<bool> importRunning{false};
    std::atomic<bool> periodicSyncRunning{false};
    std::atomic<int32_t> periodicSyncStartTick{0};
    std::u16string agentId;
    std::atomic<bool> tlsVerifyPeer{true};
    std::atomic<bool> systemNameLookup{true};
    int32_t monitorDpi = 0;
    int32_t dpiScale = 100;
    int32_t dockWidth = 360;
    int32_t dockHeight = 360;
    bool adaptDpi = true;
    bool adaptDpiSaved = true;
    std::atomic<bool> syncChangedPublic{false};
    std::atomic<bool> syncChangedPrivate{false};
    std::atomic<bool> syncChangedGroup{false};
    std::vector<SearchHistoryItem> searchHistory;
    bool logUploadDue = false;
    HWND progressWindow = nullptr;
    int32_t itemHeight = 0;
    UploadPolicy imageUploadPolicy;
    UploadPolicy cloudUploadPolicy;
    std::vector<std::u16string> uploadObjectNames;
    HWND addCloudFileWindow = nullptr;
    // The knowledge-base window, registered by that window while it exists.
    std::atomic<HWND> faqSortWindow{nullptr};
    LoginUserConf loginUser;
    SystemConf systemConf;
    CFaqConf faqConf;
    TemplateConf templateConf;
    EmoticonConf emoticonConf;
    DocumentConf documentConf;
    UpgradeInfo upgradeInfo;

    GlobalData(const GlobalData&) = delete;
    GlobalData& operator=(const GlobalData&) = delete;

private:
    GlobalData();
    ~GlobalData();
};
