#pragma once

#include "foundation/Constants.h"
#include "foundation/ModelRecords.h"
#include "service/HttpTransport.h"

#include <curl/curl.h>

#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <string_view>

// The other ways the service is reached, all synchronous on the calling thread: a multipart post
// with one file, a form post whose answer streams in, and downloads into a file.

inline constexpr std::u16string_view kNoFileToUploadText = u"没有文件需要上传";

// Multipart post: every field as a text part, then the file named by "uploadFiles" as the file part
// "uploadFiles"; 600 s; the request parameters as headers. Without "uploadFiles" nothing is sent.
ResultData HttpPostFiles(const std::string& url, const FieldMap& fields);

// Streamed answer: a form post with "Accept: text/event-stream", one attempt, 60 s. Each piece of
// cleaned text is posted to the request's target window as WM_AI_SEARCH_STREAM (wParam 1, the
// text as owned message data); when the cancel flag is set the piece goes with wParam 2 and the
// transfer stops. Every message carries serial as lParam. Returns all text that arrived. 401/403
// end the session but leave the task thread.
std::u16string HttpPostStream(const std::string& url, const FieldMap& fields, StreamRequest& request,
                              LPARAM serial = 0);

// Cleans the streamed answer piece by piece into the text that cleaning the whole body at once
// gives, however the body is cut: an incomplete UTF-8 sequence waits for the next piece, and each
// replacement of the cleaning holds back a tail that may still grow into its marker (a marker can
// also appear only once an earlier one is removed, as in \"data:"n).
class StreamTextCleaner {
public:
    StreamTextCleaner();
    std::u16string Feed(std::string_view bytes);
    // Whatever was held back, cleaned, at the end of the stream.
    std::u16string Finish();

    // The cleaning of a whole text at once: the markers of the stream removed, then the quotation
    // marks, then each escaped line break made a line break.
    static std::u16string Clean(std::u16string text);

private:
    struct Stage {
        std::u16string_view marker;
        std::u16string_view replacement;
        std::u16string held;
        std::u16string Pass(std::u16string text, bool last);
    };
    std::u16string Pass(std::u16string text, bool last);

    std::string m_pendingBytes;
    std::array<Stage, 4> m_stages;
};

// The transfer job of a download or upload with progress.
struct DownloadProgress {
    std::u16string objectName; // object name or address
    std::u16string localPath;
    std::atomic<double> done{0};
    std::atomic<double> total{0};
    std::atomic<int> cancel{0}; // non-zero aborts the transfer
    // The status of the reply whose bytes arrive (0 before its status line), noted by the download
    // on its own thread: only the bytes of the reply that is the file count as done.
    int replyStatus = 0;
    // Called on the transfer's thread with the byte counts; a window owner posts from here rather
    // than touching its progress bar.
    std::function<void(double done, double total)> onProgress;
};
// libcurl transfer-info callbacks; their data is a DownloadProgress (or null). Non-zero aborts. A
// download's bytes count only while its reply is a 200: a refusal's page (an expired link's 403)
// or a redirect's body on the way to the storage is no part of the file.
int OnDownloadProgress(void* job, curl_off_t downloadTotal, curl_off_t downloadNow, curl_off_t uploadTotal,
                       curl_off_t uploadNow);
int OnUploadProgress(void* job, curl_off_t downloadTotal, curl_off_t downloadNow, curl_off_t uploadTotal,
                     curl_off_t uploadNow);

// GET into a file, hop by hop with the session only where it may go (SessionHops): written to a
// temporary file beside the target and renamed into place only when complete with status 200, so a
// failure leaves no file (and an older file unchanged). Up to three attempts a hop; 401 and 405
// stop at once; 404 records the missing file the first address names and stops. The time-out is
// raised to 60 s when 45 s or less. httpStatus, when given, receives this download's own status
// (0 when no answer came), which another thread's transfer cannot change as it can the last
// transfer's. A stop of the thread's TransferStopScope ends the download at once.
bool HttpDownloadFile(const std::string& url, std::u16string_view localPath, int timeoutSeconds,
                      int* httpStatus = nullptr);
// One address on the caller's handle with exactly the caller's header lines and progress
// reporting, 600 s; only 401 and 404 stop early. While the lines hold the session, a redirect ends
// it (false): DownloadKeepingSession is the download that follows one.
bool HttpDownloadFileWithProgress(DownloadProgress* progress, CURL* curl, const std::string& url,
                                  const FieldMap& headers, std::u16string_view localPath);
// HttpDownloadFileWithProgress hop by hop (SessionHops), as HttpDownloadFile goes: the session only
// where it may, a redirect followed to its next HTTPS address with the headers that address may
// have.
bool DownloadKeepingSession(DownloadProgress* progress, CURL* curl, const std::string& url,
                            std::u16string_view localPath);

// Adds the decoded "url" query value of the address to the missing-file set.
void RecordMissingFile(const std::string& url);
// "+" is a blank, "%XX" a byte (a "%" without two hex digits is dropped); the bytes read as UTF-8.
std::u16string UrlDecode(std::string_view text);
// One code point from the lead byte at pos (marker bits of the following bytes are not checked);
// "?" and one byte on for a byte that cannot start a sequence or a sequence cut off by the end.
char32_t DecodeUtf8Char(std::string_view bytes, size_t& pos);

// The download address of one reply image: "/client/answer/image?url=" + the encoded name, and
// "&id=" + the reply id when it is above 0.
std::u16string FaqImageUrl(int replyId, std::u16string_view imageName);
