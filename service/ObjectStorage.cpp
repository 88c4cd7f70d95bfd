/*
 * Asks the service for signed upload policies and object names, and posts files straight to the
 * storage host. GetUploadPolicy fills a policy slot of GlobalData. HttpUploadToOss takes such a
 * policy and builds a multipart form from its id, policy text and signature, plus the object name
 * and the file. Each hop is retried up to kAttempts times, and SessionHops decides whether a
 * redirect is followed and which headers each hop carries.
 */
#include "service/ObjectStorage.h"

#include "foundation/Endpoints.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "service/ServiceOrigin.h"
#include "service/TransportDetail.h"
#include "service/TypedCalls.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <string_view>

using namespace transport_detail;

namespace {

// Attempts are counted per hop, not per upload: each followed redirect starts a fresh count.
constexpr int kAttempts = 3;
constexpr int kUploadTimeoutSeconds = 600;

// The storage's answer is not read; without a sink libcurl would print it.
size_t DiscardBody(char*, size_t size, size_t count, void*) {
    // Reporting every byte as consumed keeps libcurl going; a smaller count would abort the
    // transfer.
    return size * count;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

struct MimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};

// Configures the handle in order and stops at the first failing call. mime is set as soon as
// curl_mime_init succeeds, so the caller owns and frees it even when a later step fails.
bool SetUp(CURL* curl, DownloadProgress* progress, const std::string& url, const std::string& utf8Path,
           const std::string& objectName, const UploadPolicy& policy, curl_slist* headerList, const FieldMap& headers,
           curl_mime*& mime) {
    if (SetHeaderLines(curl, headerList, headers) != CURLE_OK) {
        return false;
    }
    if (!SetCommonCurlOptions(curl, kUploadTimeoutSeconds, url).success) {
        return false;
    }
    if (curl_easy_setopt(curl, CURLOPT_USERAGENT, std::string(kDownloadUserAgent).c_str()) != CURLE_OK ||
        curl_easy_setopt(curl, CURLOPT_POST, 1L) != CURLE_OK ||
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DiscardBody) != CURLE_OK) {
        return false;
    }
    mime = curl_mime_init(curl);
    if (!mime) {
        return false;
    }
    // The four text fields go into the form before the file part, which is added last.
    const std::pair<const char*, const std::string*> texts[] = {
        {"OSSAccessKeyId", &policy.accessId},
        {"policy", &policy.policy},
        {"signature", &policy.signature},
        {"key", &objectName},
    };
    for (const auto& [name, value] : texts) {
        curl_mimepart* part = curl_mime_addpart(mime);
        if (!part || curl_mime_name(part, name) != CURLE_OK ||
            curl_mime_data(part, value->data(), value->size()) != CURLE_OK) {
            return false;
        }
    }
    curl_mimepart* file = curl_mime_addpart(mime);
    if (!file || curl_mime_name(file, "file") != CURLE_OK ||
        curl_mime_filedata(file, ToFsPath(Utf8ToUtf16(utf8Path)).c_str()) != CURLE_OK) {
        return false;
    }
    if (curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime) != CURLE_OK) {
        return false;
    }
    // Progress callbacks are installed only with a progress record; setting NOPROGRESS to 0 is
    // what makes libcurl call them.
    if (progress && (curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnUploadProgress) != CURLE_OK ||
                     curl_easy_setopt(curl, CURLOPT_XFERINFODATA, progress) != CURLE_OK ||
                     curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L) != CURLE_OK)) {
        return false;
    }
    return true;
}

// libcurl follows a 301 to 303 of the storage as a GET: its 200 says nothing of the file.
bool StillPosted(CURL* curl) {
    const char* method = nullptr;
    return curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_METHOD, &method) == CURLE_OK && method &&
           std::string_view(method) == "POST";
}

} // namespace

std::u16string GetUploadPolicy(int kind) {
    GlobalData& data = GlobalData::GetInstance();
    UploadPolicy* slot = nullptr;
    std::u16string_view path;
    if (kind == kUploadPolicyImage) {
        slot = &data.imageUploadPolicy;
        path = kApiImagePolicy;
    } else if (kind == kUploadPolicyCloud) {
        slot = &data.cloudUploadPolicy;
        path = kApiCloudPolicy;
    } else {
        return std::u16string(kPolicyKindInvalidText);
    }
    // The slot is cleared before the request, so a failed fetch leaves it empty rather than
    // holding a stale policy. Kinds other than 2 and 4 touch no slot.
    slot->Clear();
    const ApiResult<UploadPolicyItems> reply = HttpPostResult<UploadPolicyItems>(ServiceUrl(path), FieldMap());
    if (reply.code != 1) {
        return std::u16string(kPolicyFailedText);
    }
    slot->accessId = reply.items.accessId;
    slot->policy = reply.items.policyBase64;
    slot->signature = reply.items.signature;
    slot->host = reply.items.host;
    slot->dir = reply.items.dir;
    slot->expire = reply.items.expire;
    return {};
}

std::u16string GetUploadObjectNames(const std::vector<std::u16string>& paths, int categoryId) {
    GlobalData& data = GlobalData::GetInstance();
    // The list is cleared first, so a failed request leaves it empty.
    data.uploadObjectNames.clear();
    // The folder comes from the cloud policy slot, so it is empty unless that policy was fetched.
    nlohmann::json body{
        {"dir", data.cloudUploadPolicy.dir}, {"categoryId", categoryId}, {"paths", nlohmann::json::array()}};
    for (const std::u16string& path : paths) {
        body["paths"].push_back(Utf16ToUtf8(path));
    }
    const std::string url = Utf16ToUtf8(ServiceUrl(kApiCloudPath));
    const ApiResult<ObjectNames> reply =
        typed_call_detail::ReadReply<ObjectNames>(HttpPostJson(url, {}, body.dump()), "HTTP POST JSON ", url, false);
    if (reply.code != 1) {
        return std::u16string(kObjectNamesFailedText) + Utf8ToUtf16(reply.message);
    }
    for (const std::string& name : reply.items.objectNames) {
        data.uploadObjectNames.push_back(Utf8ToUtf16(name));
    }
    return {};
}

bool HttpUploadToOss(DownloadProgress* progress, std::u16string_view localPath, std::u16string_view objectName,
                     UploadPolicy policy) {
    EnsureCurlGlobal();
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) {
        return false;
    }
    // The policy's host is the post target itself; the object name travels in the form as its key
    // field, not in the URL.
    const std::string url = policy.host;
    const std::string utf8Path = Utf16ToUtf8(localPath);
    try {
        // The storage is a third party's host: the policy's signature authorises the upload, and the
        // session stays with the service.
        SessionHops hops(curl.get(), url, {{"Content-Type", "multipart/form-data"}});
        if (Logger::GetInstance().GetLevel() == 1) {
            LogHttpRequest(HttpMethod::Post, url, kUploadTimeoutSeconds, hops.Headers(),
                           {{"upload-file-progress", utf8Path}});
        }
        std::unique_ptr<curl_slist, SlistDeleter> headerList(BuildHeaderList(hops.Headers()));
        // A file that cannot be read is never announced to the storage.
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(ToFsPath(localPath).c_str(), "rb"));
        if (!file) {
            Logger::GetInstance().Error("fail to open upload file " + utf8Path);
            return false;
        }
        // The form is wrapped right after SetUp, before its result is checked, so a form built
        // halfway is still freed.
        curl_mime* rawMime = nullptr;
        const bool ready = SetUp(curl.get(), progress, url, utf8Path, Utf16ToUtf8(objectName), policy, headerList.get(),
                                 hops.Headers(), rawMime);
        std::unique_ptr<curl_mime, MimeDeleter> mime(rawMime);
        if (!ready) {
            return false;
        }
        // The outer loop runs once per hop; the inner one retries the current address up to
        // kAttempts times.
        for (;;) {
            AttemptRecorder recorder(curl.get(), hops.Url());
            for (int attempt = 0; attempt < kAttempts; ++attempt) {
                recorder.Begin();
                const int code = curl_easy_perform(curl.get());
                const int status = recorder.Finish(code);
                if (Logger::GetInstance().GetLevel() == 1) {
                    LogHttpResponse(hops.Url(), code, status, std::string());
                }
                // A 200 or 204 counts only while the request is still a POST; a success after a
                // redirect to GET ends the upload as failed.
                if (code == CURLE_OK && (status == 200 || status == 204)) {
                    if (StillPosted(curl.get())) {
                        return true;
                    }
                    Logger::GetInstance().Error("upload redirected to a GET, nothing stored: " +
                                                RedactUrlForLog(hops.Url()));
                    return false;
                }
                // A 401, a stop request or a cancelled progress record ends the upload without
                // another attempt.
                if (status == 401 || TransferStopRequested() || (progress && progress->cancel.load() != 0)) {
                    return false;
                }
                if (status == 404) {
                    // The missing file is recorded under the policy host, not the current hop's
                    // address.
                    RecordMissingFile(url);
                    return false;
                }
                // Too many redirects leaves the retries at once to try following the redirect;
                // other failures use up the remaining attempts first.
                if (code == CURLE_TOO_MANY_REDIRECTS) {
                    break;
                }
            }
            // Follow goes on only for a hop that carried the session and got a redirect address.
            // An upload body continues only after a 307 or 308, so the method stays POST.
            if (!hops.Follow(HopBody::Upload)) {
                return false;
            }
            // Follow recomputed the headers for the new address, so the list libcurl holds is
            // rebuilt and set again before the next attempt.
            headerList.reset(BuildHeaderList(hops.Headers()));
            if (SetHeaderLines(curl.get(), headerList.get(), hops.Headers(), hops.RedirectsLeft()) != CURLE_OK ||
                curl_easy_setopt(curl.get(), CURLOPT_URL, hops.Url().c_str()) != CURLE_OK) {
                return false;
            }
        }
    } catch (const std::exception& e) {
        // Any std::exception thrown inside is logged with the address redacted and ends in false.
        Logger::GetInstance().Error(std::string("http exception : ") + e.what() + " url : " + RedactUrlForLog(url));
    }
    return false;
}
