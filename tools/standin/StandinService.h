#pragma once

#include "tools/standin/StandinServer.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace standin {

// The sample account of the built-in data.
inline constexpr const char* kSampleAccount = "agent@standin";
inline constexpr const char* kSamplePassword = "parlavox-demo";
inline constexpr const char* kSampleToken = "standin-session-agent";
// The SMS code every sign-up gets; a mobile number already taken is refused with this text.
inline constexpr const char* kSignUpSmsCode = "246810";
inline constexpr const char* kMobileTaken = "该手机号已经注册过";
// A mobile number that is taken from the start ("admin@13800000000" exists).
inline constexpr const char* kTakenMobile = "13800000000";
// Where the stand-in serves its installer (a shell script that marks "<its path>.started").
inline constexpr const char* kUpgradeInstallerPath = "/client/upgrade/installer";
// Where the object storage serves a stored file: "?key=" the file under the data folder ("files/..."
// or "objects/..."), with the storage's signature of the link.
inline constexpr const char* kStorageFilePath = "/oss/object";
// The contact picture the login reply names on the storage while downloads go through it (under
// files/; the test puts it there).
inline constexpr const char* kStorageContactPicture = "contact/qr.png";

// The "/client/..." interface of the service, answered from a data folder:
//   service.json   accounts, departments, categories, answers (a built-in sample when missing);
//   supportim.json the supported-app table the service hands out enciphered (a small one when missing);
//   files/         what the download paths serve ("?url=" names, sub-folders allowed);
//   uploads/, objects/  written by the upload paths and the object storage.
// Data changes live in memory. Later service parts add their paths through Server().Route.
class StandinService {
public:
    StandinService(StandinServer& server, std::filesystem::path dataFolder);

    static nlohmann::json SampleData();

    StandinServer& Server() { return m_server; }
    const std::filesystem::path& DataFolder() const { return m_dataFolder; }
    nlohmann::json Snapshot() const;

    // Changes the data under the service's lock (tests seed replies, emoticons and the like).
    void EditData(const std::function<void(nlohmann::json& data)>& edit);
    // The data as the service started with it (the sample, or the data folder's file).
    void ResetData();

    // A date text strictly later than every date the stand-in gave out or holds.
    std::string NextUpdateDate();
    // The present as a sync watermark (never earlier than a date given out before).
    std::string Watermark();

    // How the streamed AI answer is sent: bytes per chunk and a pause between chunks.
    void SetStreamStyle(size_t bytesPerChunk, int pauseMs);
    // The text the AI stream answers (the raw stream carries it in the service's markers).
    void SetAiAnswer(std::string text);
    // The next AI stream closes its connection after this many bytes, without its last chunk
    // (a connection lost midway); the streams after it are whole again.
    void CutNextStreamAfter(size_t bytes);
    // The reply ids that "/client/ai/search" chooses (7, 3, 7 at the start).
    void SetAiSearchIds(std::vector<int> ids);
    // The raw event stream for a text.
    static std::string EncodeEventStream(const std::string& text);
    // The body of "/client/support/im/v2": a JSON string of the enciphered table.
    std::string EncipheredSupportImTable() const;

    // The AI generator: the model endpoint that "/client/ai/sign" names ("" names none), and the
    // largest length "/client/ai/token" allows (3000 at the start).
    void SetAiModelUrl(std::string url);
    void SetAiMaxLength(int length);

    // "host" of the upload policies: the stand-in's own object storage.
    std::string ObjectStorageUrl() const;
    // The storage's signed link to a file of the data folder ("files/a.png"), on the storage's origin.
    std::string StorageFileUrl(const std::string& key) const;
    // Test support, off at the start: the downloads of reply images, emoticons ("/client/answer/image")
    // and cloud documents ("/client/cloud") answer with a redirect to the storage's link of the
    // file, as a service that keeps its files in an object storage does, and the login reply names
    // the contact picture kStorageContactPicture there.
    void SetDownloadsThroughStorage(bool on);
    // Every request that reached the storage's origin, with the headers it came with.
    std::vector<RecordedRequest> StorageRequests() const;

    // The bytes of the installer at kUpgradeInstallerPath.
    static std::string UpgradeInstallerScript();

private:
    // The object storage's host and port ("localhost:<port>").
    std::string StorageHost() const;
    void InstallRoutes();
    // What each route accepts (StandinContracts.cpp); after every route is in place.
    void InstallContracts();
    // The sync paths of every kind, the edit paths and the upload checks (StandinSyncRoutes.cpp).
    void InstallSyncRoutes();
    void InstallEditRoutes();
    void InstallUploadRoutes();
    // The Excel export, the import's image check and the package batch upload (StandinBulkRoutes.cpp).
    void InstallBulkRoutes();
    // The AI generator's paths (StandinAiRoutes.cpp).
    void InstallAiRoutes();
    // Cloud documents and their categories: add, rename, delete, sort, move (StandinCloudRoutes.cpp).
    void InstallCloudRoutes();
    // The three sign-up steps, which create an account "admin@" + mobile (StandinSignUpRoutes.cpp).
    void InstallSignUpRoutes();
    // The upgrade checks and the installer (StandinUpgradeRoutes.cpp).
    void InstallUpgradeRoutes();
    nlohmann::json* FindAccountByToken(const std::string& token);
    // Positions in the list of the rows of one scope changed after a date, ordered by id; rebuilt
    // after a change of the list (m_lock held).
    const std::vector<size_t>& ChangedRows(const char* list, int type, const std::string& since);
    void ForgetChangedRows();
    // The newest "updateDate" of the rows of one scope in the lists (m_lock held); "" when none.
    std::string LatestChange(std::initializer_list<const char*> lists, int type) const;
    // The stored picture an imported row's reference names: the object its content check named,
    // or a file of the service under that name; "" when none (m_lock held).
    std::string StoredImage(const std::string& ref) const;
    // A new id for a row of the list.
    int NextId(const char* list) const;

    StandinServer& m_server;
    std::filesystem::path m_dataFolder;
    mutable std::mutex m_lock;
    nlohmann::json m_data;
    nlohmann::json m_initialData;
    std::string m_lastIssued;
    size_t m_streamChunk = 16;
    int m_streamPauseMs = 0;
    std::string m_aiAnswer;
    size_t m_cutNextStreamAfter = 0;
    std::vector<int> m_aiSearchIds{7, 3, 7};
    std::string m_aiModelUrl;
    int m_aiMaxLength = 3000;
    std::atomic<bool> m_downloadsThroughStorage{false};
    std::map<std::pair<std::string, std::pair<int, std::string>>, std::vector<size_t>> m_changedRows;
};

} // namespace standin
