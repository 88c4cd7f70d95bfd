#pragma once

#include "service/HttpTransfers.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <stop_token>
#include <string>
#include <string_view>

// The file transfers behind the task queue: images, emoticons and cloud documents fetched into
// the data folder, the image pass of the image-download thread, the log upload and the
// object-storage upload wrappers. All run on the caller's thread; a download goes to a temporary
// file of its own (two downloads of one name never share one) and reaches its final place only
// complete and not empty, so a failure leaves no file behind.

// One image: the local copy in the images folder ("" on failure). Unless forced, a local copy with
// content (or one restored from the account's images folder) is answered without a download.
std::u16string DownloadImageFile(std::u16string_view url, std::u16string_view name, bool force);
// A reply image by its name (the address of FaqImageUrl).
std::u16string DownloadFaqImage(bool force, std::u16string_view imageName, int replyId);
// A cloud document into the job's local path, with the job's progress and cancel flag; the
// preview pictures of the file are made after it arrived.
std::u16string DownloadCloudFile(DownloadProgress* job);
// An emoticon image into its local path, with its thumbnail.
std::u16string DownloadEmoticonFile(std::u16string_view name, std::u16string_view localPath);

// What one pass of the image-download thread fetches, copied on the UI thread when the thread is
// started, so the pass never reads the caches the UI thread rebuilds.
struct ImageDownloadPlan {
    std::u16string contactPictureUrl;                // "" when the login reply names none
    std::map<std::u16string, int32_t> replyImages;   // image name -> reply id
    std::map<std::u16string, int32_t> emoticonPaths; // emoticon path -> emoticon id
};
// The pass: every image not yet local and not known missing, in index order; each emoticon image
// fetched is announced to the knowledge-base window (WM_DOWNLOAD_EMOTICON_OK, wParam its id).
// Stops between files, and aborts the file under way, once stop is requested.
void DownloadImages(const ImageDownloadPlan& plan, std::stop_token stop = {});

// The previous run's log ("log.dat", zipped as "log.log") and up to 19 crash dumps ("*.dmp" in the
// dump folder) go to the service as "log.zip"; zipped files are deleted, the archive once the
// service has it. An archive whose upload failed stays for the next start.
void UploadLogs(const std::filesystem::path& dumpFolder, std::stop_token stop = {});
// The dump folder of this build: the data folder, where the crash handler writes.
std::filesystem::path CrashDumpFolder();

// A cloud document (the job's local path) under the job's object name, with the cloud policy.
bool UploadFileToOss(DownloadProgress* job);
// An image under the object name, with the image policy.
bool UploadImageToOss(std::u16string_view localPath, std::u16string_view objectName);
