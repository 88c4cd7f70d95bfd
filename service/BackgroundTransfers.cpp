/*
 * Moves files between the client and the service: reply and emoticon images, cloud documents and a
 * zip of the log and crash dumps go down or up. Each download first writes to its own temporary
 * file, is checked for being non-empty, and only then is moved whole onto its final path by
 * PlaceFile, so a broken transfer never leaves a partial file where readers look; every failure
 * removes the temporary file. The image pass consults the shared downloaded and missing sets in
 * GlobalData to skip names, and a stop token, scoped over the transfers by TransferStopScope, ends
 * the pass between files and cuts off the file under way. Uploads go to object storage under the
 * cloud or the image upload policy.
 */
#include "service/BackgroundTransfers.h"

#include "foundation/AtomicFile.h"
#include "foundation/Endpoints.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/WindowMessages.h"
#include "foundation/ZipUtils.h"
#include "media/ImageUtils.h"
#include "media/MediaThumbnail.h"
#include "platform/win/Clock.h"
#include "service/ObjectStorage.h"
#include "service/TransportDetail.h"
#include "service/TypedCalls.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Seconds each image or emoticon download may take, passed to HttpDownloadFile.
constexpr int kImageTimeoutSeconds = 600;
// The pause after a download before its file is looked at.
constexpr DWORD kSettleMs = 300;
// The pause after an empty or leftover log archive is removed.
constexpr DWORD kLogPauseMs = 100;
// The log and the dumps together.
constexpr int kLogArchiveLimit = 20;

// A temporary file no other download uses, even one of the same name at the same time.
std::u16string UniqueTempPath(std::u16string_view cacheName) {
    // Shared by all threads, so two downloads of one name get different numbers; the process id
    // keeps two processes apart. The third call for "a.png" in process 412 gives
    // "<temp>a.png.412-3.part".
    static std::atomic<uint64_t> counter{0};
    const std::u16string folder = GlobalData::GetInstance().systemConf.GetTempPath();
    CreateDirectories(folder);
    return folder + std::u16string(cacheName) + u"." + AsciiToUtf16(std::to_string(::getpid())) + u"-" +
           AsciiToUtf16(std::to_string(++counter)) + u".part";
}

void RemoveQuietly(std::u16string_view path) {
    std::error_code ec;
    fs::remove(ToFsPath(path), ec);
}

// Moves the finished temporary file onto the final path whole: a rename, or a copy written beside
// the target and renamed when the two lie on different file systems.
bool PlaceFile(std::u16string_view temp, std::u16string_view target) {
    CreateDirectories(GetParentFolder(target));
    std::error_code ec;
    // A rename is tried first; its error code is kept only for the log below.
    fs::rename(ToFsPath(temp), ToFsPath(target), ec);
    if (!ec) {
        return true;
    }
    AtomicFileWriter writer(ToFsPath(target));
    std::ifstream in(ToFsPath(temp), std::ios::binary);
    if (!in || !writer.Open()) {
        Logger::GetInstance().Info("fail to copy file, error code " + std::to_string(ec.value()) + ", source file " +
                                   Utf16ToUtf8(temp) + " target file " + Utf16ToUtf8(target));
        return false;
    }
    char buffer[64 * 1024];
    // The last read comes up short and fails, but gcount is still above 0, so the tail is written
    // too: a 100 KiB file goes as 65536 and then 36864 bytes.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        if (!writer.Write(buffer, static_cast<size_t>(in.gcount()))) {
            // Returns without Commit; the temporary file stays and the caller removes it.
            return false;
        }
    }
    const bool placed = writer.Commit();
    // The temporary file is removed only once the copy is committed.
    if (placed) {
        RemoveQuietly(temp);
    }
    return placed;
}

std::string Narrow(std::u16string_view text) {
    return Utf16ToUtf8(text);
}

// Returns the local cache path of the image, or empty on any failure.
std::u16string DownloadImage(std::u16string_view url, std::u16string_view name, bool force, std::stop_token stop) {
    Logger& log = Logger::GetInstance();
    if (url.empty() || name.empty()) {
        log.Write("DownloadImageFile: empty url or image name");
        return {};
    }
    const std::u16string cacheName = MakeCacheFileName(name);
    const std::u16string local = GlobalData::GetInstance().systemConf.GetImagesPath() + cacheName;
    // Without force, a local image already present is returned and no request is made.
    if (!force && GlobalData::GetInstance().EnsureLocalImage(local)) {
        return local;
    }
    const std::u16string temp = UniqueTempPath(cacheName);
    // The contact picture is named by its address.
    const std::string text = "server image=" + RedactUrlForLog(Narrow(name)) + ", local file=" + Narrow(local);
    try {
        const bool downloaded = HttpDownloadFile(Narrow(url), temp, kImageTimeoutSeconds);
        // The pause runs whether or not the download worked; a stop request ends it early.
        SleepUnlessStopped(stop, kSettleMs);
        // The checks short-circuit, so a failed or empty download is never placed over the cached
        // file.
        if (downloaded && FileNotEmpty(temp) && PlaceFile(temp, local)) {
            log.Info("download file OK, " + text);
            return local;
        }
        log.Write("download failed or invalid temp file, " + text);
    } catch (const std::exception& e) {
        log.Info(std::string("DownloadImageFile exception: ") + e.what());
        log.Write("download file NG, " + text);
    }
    RemoveQuietly(temp);
    return {};
}

void MakeThumbnail(const std::u16string& path) {
    if (FileNotEmpty(path)) {
        CreateImageThumbnail(path);
    }
}

} // namespace

std::u16string DownloadImageFile(std::u16string_view url, std::u16string_view name, bool force) {
    // An empty stop token can never be stopped, so this download and its pause always run in full.
    return DownloadImage(url, name, force, {});
}

std::u16string DownloadFaqImage(bool force, std::u16string_view imageName, int replyId) {
    return DownloadImageFile(FaqImageUrl(replyId, imageName), imageName, force);
}

std::u16string DownloadCloudFile(DownloadProgress* job) {
    // A null job, or one with no object or local name, gives an empty result at once.
    if (!job || job->objectName.empty() || job->localPath.empty()) {
        return {};
    }
    const std::u16string local = job->localPath;
    // An existing non-empty file is returned with no request, and no thumbnail is made for it
    // here.
    if (FileNotEmpty(local)) {
        return local;
    }
    GlobalData& data = GlobalData::GetInstance();
    // An object already known to be missing is not asked for again.
    if (data.missingFiles.Contains(job->objectName)) {
        return {};
    }
    Logger& log = Logger::GetInstance();
    const std::u16string temp = UniqueTempPath(MakeCacheFileName(local));
    // The name is encoded like every other query value, so no name can add to the query.
    const std::string url = Narrow(ServiceUrl(kApiCloud) + u"?url=" + UrlEncodeW(job->objectName));
    const std::string text = "cloud file=" + Narrow(job->objectName) + ", local file=" + Narrow(local);
    // The library's global setup must precede curl_easy_init; a null handle makes downloaded false
    // and the call fails below.
    transport_detail::EnsureCurlGlobal();
    std::unique_ptr<CURL, transport_detail::EasyDeleter> curl(curl_easy_init());
    const bool downloaded = curl && DownloadKeepingSession(job, curl.get(), url, temp);
    // The handle is freed before the pause, not held during it.
    curl.reset();
    SleepUnlessStopped({}, kSettleMs);
    if (downloaded && FileNotEmpty(temp) && PlaceFile(temp, local)) {
        log.Info("download file OK, " + text);
        // The thumbnail is made only from the placed file, never from the temporary one.
        CreateMediaThumbnail(local, job->objectName);
        return local;
    }
    log.Write("download failed or invalid temp file, " + text);
    RemoveQuietly(temp);
    return {};
}

std::u16string DownloadEmoticonFile(std::u16string_view name, std::u16string_view localPath) {
    if (name.empty() || localPath.empty()) {
        return {};
    }
    const std::u16string local(localPath);
    if (FileNotEmpty(local)) {
        // An emoticon already on disk still gets its thumbnail made before being returned.
        MakeThumbnail(local);
        return local;
    }
    Logger& log = Logger::GetInstance();
    const std::u16string temp = UniqueTempPath(MakeCacheFileName(name));
    const std::string text = "emoticon file=" + Narrow(name) + ", local file=" + Narrow(local);
    // Emoticons are fetched by the same address form as reply images, with 0 as the reply id.
    const bool downloaded = HttpDownloadFile(Narrow(FaqImageUrl(0, name)), temp, kImageTimeoutSeconds);
    if (downloaded && FileNotEmpty(temp) && PlaceFile(temp, local)) {
        MakeThumbnail(local);
        log.Info("download file OK, " + text);
        return local;
    }
    log.Info("download file NG, " + text);
    RemoveQuietly(temp);
    return {};
}

// Works through the contact picture, the reply images, the images asked for by sends and the
// emoticons, in that order; a stop seen before any file returns at once and leaves the rest for a
// later pass.
void DownloadImages(const ImageDownloadPlan& plan, std::stop_token stop) {
    GlobalData& data = GlobalData::GetInstance();
    // A stop also aborts the file under way.
    TransferStopScope transferStop(stop);
    if (!plan.contactPictureUrl.empty()) {
        // The picture's address is also its cache name; it is not recorded in downloadedImages.
        DownloadImage(plan.contactPictureUrl, plan.contactPictureUrl, false, stop);
    }
    // The sets are checked at each name, so a name fetched earlier in this pass, or by another
    // thread, is skipped.
    auto skip = [&](const std::u16string& name) {
        return data.downloadedImages.Contains(name) || data.missingFiles.Contains(name);
    };
    for (const auto& [name, replyId] : plan.replyImages) {
        if (stop.stop_requested()) {
            return;
        }
        if (skip(name)) {
            continue;
        }
        const std::u16string path = DownloadImage(FaqImageUrl(replyId, name), name, false, stop);
        if (!path.empty()) {
            data.downloadedImages.Insert(name);
            MakeThumbnail(path);
        }
    }
    // Images a send found missing, also those asked for while this pass ran.
    for (const std::u16string& name : data.imagesToDownload.Snapshot()) {
        if (stop.stop_requested()) {
            return;
        }
        if (skip(name)) {
            continue;
        }
        if (const std::u16string path = DownloadImage(FaqImageUrl(0, name), name, false, stop); !path.empty()) {
            data.downloadedImages.Insert(name);
            MakeThumbnail(path);
        }
    }
    for (const auto& [name, emoticonId] : plan.emoticonPaths) {
        if (stop.stop_requested()) {
            return;
        }
        if (skip(name)) {
            continue;
        }
        const std::u16string local = GetLocalImagePath(name);
        // An emoticon already on disk only gets its thumbnail remade; it is neither recorded nor
        // announced.
        if (FileNotEmpty(local)) {
            CreateThumbnailFile(local, GetThumbnailPath(local));
            continue;
        }
        const std::u16string path = DownloadImage(FaqImageUrl(0, name), name, false, stop);
        if (!path.empty()) {
            data.downloadedImages.Insert(name);
            MakeThumbnail(path);
            // The sort window hears of each emoticon that was actually downloaded, with its id as
            // wParam.
            data.PostToFaqSortWnd(WM_DOWNLOAD_EMOTICON_OK, static_cast<WPARAM>(emoticonId));
        }
    }
}

// Crash dumps are looked for in the data folder.
fs::path CrashDumpFolder() {
    return ToFsPath(GlobalData::GetInstance().systemConf.GetDataPath());
}

void UploadLogs(const fs::path& dumpFolder, std::stop_token stop) {
    GlobalData& data = GlobalData::GetInstance();
    Logger& log = Logger::GetInstance();
    TransferStopScope transferStop(stop);
    const std::u16string archive = data.systemConf.GetLogZipPath();
    const fs::path archivePath = ToFsPath(archive);
    std::error_code ec;
    // An archive left from an earlier call is uploaded as it is; a new one is built only when none
    // exists.
    if (!fs::exists(archivePath, ec)) {
        int count = 0;
        const std::u16string oldLog = data.systemConf.GetLogDatPath();
        // The old log is added only when a log upload is due, and is deleted only once it is in
        // the archive.
        if (data.logUploadDue && FileExists(oldLog) && CreateZipFile(archive, u"log.log", oldLog)) {
            RemoveQuietly(oldLog);
            ++count;
        }
        std::vector<fs::path> dumps;
        // The error-code form of iteration ends the listing on an error instead of throwing.
        for (fs::directory_iterator it(dumpFolder, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->is_regular_file(ec) && ToLowerA(it->path().extension().string()) == ".dmp") {
                dumps.push_back(it->path());
            }
        }
        std::sort(dumps.begin(), dumps.end());
        for (const fs::path& dump : dumps) {
            // At most 20 entries, the log counted: with the log and 25 dumps, the log and the
            // first 19 dumps go in, and the other 6 wait for a later call.
            if (count >= kLogArchiveLimit) {
                break;
            }
            const std::u16string path = FromFsPath(dump);
            if (CreateZipFile(archive, FromFsPath(dump.filename()), path)) {
                RemoveQuietly(path);
                ++count;
            }
        }
        // When nothing was added, no archive is kept.
        if (count == 0) {
            RemoveQuietly(archive);
            SleepUnlessStopped(stop, kLogPauseMs);
        }
    }
    // A stop leaves a built archive in place for the next call to upload.
    if (stop.stop_requested()) {
        return;
    }
    if (FileNotEmpty(archive)) {
        const ApiResult<Dummy> reply =
            HttpPostFileResult<Dummy>(Narrow(ServiceUrl(kApiUploadLog)), {{"uploadFiles", Narrow(archive)}});
        // "存在": the service has this archive already.
        if (reply.code == 1 || Utf8ToUtf16(reply.message).find(u"存在") != std::u16string::npos) {
            RemoveQuietly(archive);
        } else {
            log.Warn("fail to upload log, error message: " + reply.message);
        }
    } else if (fs::exists(archivePath, ec)) {
        RemoveQuietly(archive);
        SleepUnlessStopped(stop, kLogPauseMs);
    }
}

bool UploadFileToOss(DownloadProgress* job) {
    // Nothing is uploaded for a null job, a missing or empty local file, or an object known to be
    // missing.
    if (!job || job->objectName.empty() || job->localPath.empty() || !FileNotEmpty(job->localPath) ||
        GlobalData::GetInstance().missingFiles.Contains(job->objectName)) {
        return false;
    }
    // The job is passed along for progress; image uploads below pass null and use the image policy
    // instead of the cloud one.
    return HttpUploadToOss(job, job->localPath, job->objectName, GlobalData::GetInstance().cloudUploadPolicy);
}

bool UploadImageToOss(std::u16string_view localPath, std::u16string_view objectName) {
    if (localPath.empty() || objectName.empty() || !FileNotEmpty(localPath)) {
        return false;
    }
    return HttpUploadToOss(nullptr, localPath, objectName, GlobalData::GetInstance().imageUploadPolicy);
}
