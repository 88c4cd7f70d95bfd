/*
 * Carries the service's HTTP transfers through libcurl: multipart file posts, the streamed AI
 * answer and file downloads with or without progress. Every transfer walks redirects hop by hop
 * through SessionHops, which supplies each hop's address, header lines and redirect budget.
 * Downloads and uploads retry a hop up to kAttempts times; the stream performs each hop once.
 * Streamed bytes pass through a StreamTextCleaner that holds incomplete UTF-8 and partial markers
 * between pieces before they are posted as WM_AI_SEARCH_STREAM. Downloads write through an
 * AtomicFileWriter that is committed only on status 200, and a 404 records the decoded "url" query
 * in the global missing-file set.
 */
#include "service/HttpTransfers.h"

#include "foundation/AtomicFile.h"
#include "foundation/Endpoints.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "platform/win/Window.h"
#include "service/ServiceMessages.h"
#include "service/ServiceOrigin.h"
#include "service/TransportDetail.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>

using namespace transport_detail;

namespace {

// Attempts per hop for downloads and uploads; HttpPostStream does not retry.
constexpr int kAttempts = 3;
// The timeouts, in seconds, that SetCommonCurlOptions receives: uploads, the stream, and both
// progress downloads.
constexpr int kUploadTimeoutSeconds = 600;
constexpr int kStreamTimeoutSeconds = 60;
constexpr int kProgressTimeoutSeconds = 600;
// The one status whose body is the file.
constexpr int kFileStatus = 200;

// The markers of the service's event stream, in the order they are removed.
constexpr std::u16string_view kDataMarker = u"\"data:\"";
// The literal text quote, backslash, n, backslash, n, quote as it appears in the stream, not real
// line breaks; it is removed before kEscapedBreak runs, or its backslash-n pairs would already
// have become newlines and it would no longer match.
constexpr std::u16string_view kBreakMarker = u"\"\\n\\n\"";
// Backslash followed by n, turned into a real newline last, after the quotes are gone.
constexpr std::u16string_view kEscapedBreak = u"\\n";

// Requests and replies are logged only when the logger level is exactly 1.
bool LogsTraffic() {
    return Logger::GetInstance().GetLevel() == 1;
}

// The length of the complete UTF-8 sequences at the start of the bytes; an incomplete sequence at
// the end is left for the next piece.
size_t CompleteUtf8Length(std::string_view bytes) {
    // Example: bytes ending in E4 B8, the lead of a three-byte sequence plus one continuation. At
    // back 2 the lead is found, need is 3, and size minus 2 is returned. If the last four bytes
    // are all continuations, or the lead is not a known one, everything counts as complete.
    const size_t size = bytes.size();
    for (size_t back = 1; back <= 4 && back <= size; ++back) {
        const auto c = static_cast<unsigned char>(bytes[size - back]);
        if ((c & 0xC0) == 0x80) {
            continue;
        }
        size_t need = 1;
        if ((c & 0xE0) == 0xC0) {
            need = 2;
        } else if ((c & 0xF0) == 0xE0) {
            need = 3;
        } else if ((c & 0xF8) == 0xF0) {
            need = 4;
        }
        return back < need ? size - back : size;
    }
    return size;
}

// The bytes without NUL, decoded: a NUL cuts a decoded text short, so left in, the answer would
// end at it or go on past it depending on where the piece ends.
std::u16string DecodeWithoutNul(std::string_view bytes) {
    std::u16string text;
    size_t start = 0;
    // The condition is <= so the segment after the last NUL is decoded too. Example: "a\0b"
    // decodes to "ab".
    while (start <= bytes.size()) {
        size_t nul = bytes.find('\0', start);
        if (nul == std::string_view::npos) {
            nul = bytes.size();
        }
        text += Utf8ToUtf16(bytes.substr(start, nul - start));
        start = nul + 1;
    }
    return text;
}

// Surrogate values and values above 0x10FFFF become U+FFFD. Example: U+1F600 minus 0x10000 is
// 0xF600; 0xD800 + (0xF600 >> 10) gives 0xD83D and 0xDC00 + 0x200 gives 0xDE00.
void AppendCodePoint(std::u16string& out, char32_t cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) {
        out += u'\uFFFD';
    } else if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else if (cp <= 0x10FFFF) {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
        out += u'\uFFFD';
    }
}

// Lives across every hop of one HttpPostStream. The cleaner keeps held bytes and marker tails
// between pieces, and collected is the whole answer that is returned.
struct StreamState {
    StreamRequest* request = nullptr;
    LPARAM serial = 0;
    StreamTextCleaner cleaner;
    std::u16string collected;
};

// libcurl write callback. Returning fewer bytes than received, here 0, makes libcurl abort the
// transfer with a write error. The piece is collected before any check, so collected also holds
// the piece that meets a cancellation. Without a target window the piece is only collected, and
// the cancel flag is not read here.
size_t OnStreamChunk(char* data, size_t size, size_t count, void* target) {
    auto* state = static_cast<StreamState*>(target);
    const size_t bytes = size * count;
    std::u16string text = state->cleaner.Feed(std::string_view(data, bytes));
    state->collected += text;
    const HWND window = state->request->targetWindow;
    if (!window) {
        return bytes;
    }
    if (state->request->cancelled.load()) {
        // wParam 2 tells the window this is the last piece it will get.
        PostMessage(window, WM_AI_SEARCH_STREAM, 2, state->serial, MakeMessageData(std::move(text)));
        return 0;
    }
    if (!text.empty()) {
        PostMessage(window, WM_AI_SEARCH_STREAM, 1, state->serial, MakeMessageData(std::move(text)));
    }
    return bytes;
}

// The form post, or the GET that a redirect made of it.
bool SetStreamMethod(CURL* curl, bool posting, const std::string& body) {
    // POSTFIELDS does not copy the body, so the caller's body string must outlive every hop's
    // perform.
    if (!posting) {
        return curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    }
    return curl_easy_setopt(curl, CURLOPT_POST, 1L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str()) == CURLE_OK;
}

// Every reply's header block opens with its status line: a redirect's, an interim 1xx's and the
// final one's alike.
size_t NoteReplyStatus(char* data, size_t size, size_t count, void* target) {
    // Example: "HTTP/1.1 302 Found" gives 302; from_chars stops at the next space. A line it
    // cannot parse leaves 0. Returning the full length keeps the transfer going.
    const std::string_view line(data, size * count);
    if (auto* progress = static_cast<DownloadProgress*>(target); progress && line.starts_with("HTTP/")) {
        const size_t space = line.find(' ');
        int status = 0;
        if (space != std::string_view::npos) {
            std::from_chars(line.data() + space + 1, line.data() + line.size(), status);
        }
        progress->replyStatus = status;
    }
    return size * count;
}

// A null writer or a failed write returns 0, which aborts the transfer.
size_t WriteToFile(char* data, size_t size, size_t count, void* target) {
    auto* writer = static_cast<AtomicFileWriter*>(target);
    return writer && writer->Write(data, size * count) ? size * count : 0;
}

// loggedField names the local path in the request log. stopOn405 is set only by HttpDownloadFile.
struct DownloadRules {
    const char* loggedField;
    bool stopOn405;
    DownloadProgress* progress;
    int* httpStatus = nullptr; // the last attempt's status, when wanted
    // The address whose "url" query names the file the service reports missing: the transfer's
    // first, whichever hop answered 404.
    std::string missingFileUrl{};
};

// One hop of a download, with exactly these header lines.
bool DownloadHop(CURL* curl, const std::string& url, const FieldMap& headers, std::u16string_view localPath,
                 int timeoutSeconds, const DownloadRules& rules, int redirectsLeft) {
    Logger& log = Logger::GetInstance();
    if (LogsTraffic()) {
        LogHttpRequest(HttpMethod::Get, url, timeoutSeconds, headers, {{rules.loggedField, Utf16ToUtf8(localPath)}});
    }
    // The list must stay alive through every perform below, so it is held until the hop returns.
    std::unique_ptr<curl_slist, SlistDeleter> headerList(BuildHeaderList(headers));
    if (SetHeaderLines(curl, headerList.get(), headers, redirectsLeft) != CURLE_OK) {
        return false;
    }
    if (!SetCommonCurlOptions(curl, timeoutSeconds, url).success) {
        return false;
    }
    // Built once per hop and opened anew by each attempt.
    AtomicFileWriter writer(ToFsPath(localPath));
    ShareDnsCache(curl);
    if (curl_easy_setopt(curl, CURLOPT_USERAGENT, std::string(kDownloadUserAgent).c_str()) != CURLE_OK ||
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile) != CURLE_OK ||
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &writer) != CURLE_OK) {
        return false;
    }
    // The header callback is installed only together with progress, so replyStatus is tracked only
    // for progress downloads.
    if (rules.progress && (curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnDownloadProgress) != CURLE_OK ||
                           curl_easy_setopt(curl, CURLOPT_XFERINFODATA, rules.progress) != CURLE_OK ||
                           curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, NoteReplyStatus) != CURLE_OK ||
                           curl_easy_setopt(curl, CURLOPT_HEADERDATA, rules.progress) != CURLE_OK ||
                           curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L) != CURLE_OK)) {
        return false;
    }
    AttemptRecorder recorder(curl, url);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Every attempt starts a fresh temporary file of its own, so the file only ever holds the
        // bytes of one attempt and two downloads of one name never share one.
        if (!writer.Open()) {
            const int error = errno;
            log.Error("fail to open file (wb) " + Utf16ToUtf8(localPath) + " err-msg:" + std::strerror(error) +
                      " last-err:" + std::to_string(error));
            return false;
        }
        if (rules.progress) {
            // Cleared so an earlier attempt's 200 cannot let OnDownloadProgress count this
            // attempt's bytes before its own status line arrives.
            rules.progress->replyStatus = 0;
        }
        recorder.Begin();
        const int code = PerformStoppable(curl);
        const int status = recorder.Finish(code);
        // Overwritten by each attempt, so the caller sees the last attempt's status.
        if (rules.httpStatus) {
            *rules.httpStatus = status;
        }
        if (LogsTraffic()) {
            LogHttpResponse(url, code, status, std::string());
        }
        // A 200 with a transport error is discarded like any other failure.
        if (code == CURLE_OK && status == kFileStatus) {
            if (writer.Commit()) {
                return true;
            }
            log.Error("fail to move the downloaded file into place " + Utf16ToUtf8(localPath));
            return false;
        }
        writer.Discard();
        // A redirect is an answer: the next hop, if any, is the walk's.
        if (code == CURLE_TOO_MANY_REDIRECTS || status == 401 || (status == 405 && rules.stopOn405) ||
            TransferStopRequested()) {
            return false;
        }
        if (status == 404) {
            // With a walk this is the walk's first address. When the hop is called directly, the
            // field is empty and the hop's own address is used.
            RecordMissingFile(rules.missingFileUrl.empty() ? url : rules.missingFileUrl);
            return false;
        }
    }
    return false;
}

// A download hop by hop, each with the session only where it may go.
bool DownloadWalk(CURL* curl, const std::string& url, std::u16string_view localPath, int timeoutSeconds,
                  DownloadRules rules) {
    // The rules are taken by value, so this does not reach the caller. Example: a 404 on the
    // second hop still records the "url" query of the first address.
    rules.missingFileUrl = url;
    SessionHops hops(curl, url);
    while (!DownloadHop(curl, hops.Url(), hops.Headers(), localPath, timeoutSeconds, rules, hops.RedirectsLeft())) {
        // Follow decides whether another hop exists. When it does not, or a stop is requested, the
        // walk fails.
        if (TransferStopRequested() || !hops.Follow()) {
            return false;
        }
    }
    return true;
}

} // namespace

// --- Multipart post ---

ResultData HttpPostFiles(const std::string& url, const FieldMap& fields) {
    // The global libcurl setup must precede curl_easy_init.
    EnsureCurlGlobal();
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) {
        return ResultData(0, std::u16string(kCurlInitFailedText), 0);
    }
    ResultData result;
    try {
        SessionHops hops(curl.get(), url);
        if (LogsTraffic()) {
            LogHttpRequest(HttpMethod::Post, url, kUploadTimeoutSeconds, hops.Headers(), fields);
        }
        // The field's value is the UTF-8 local path of the file. Without it nothing is sent.
        const auto file = fields.find("uploadFiles");
        if (file == fields.end()) {
            return ResultData(0, std::u16string(kNoFileToUploadText), 0);
        }
        // An immediately run lambda, so that each early return still reaches the session check
        // after the try block.
        result = [&]() -> ResultData {
            ResultData setup = SetCommonCurlOptions(curl.get(), kUploadTimeoutSeconds, url);
            if (!setup.success) {
                return setup;
            }
            ShareDnsCache(curl.get());
            // Freed only when the lambda returns, after every perform that uses it.
            std::unique_ptr<curl_mime, decltype(&curl_mime_free)> mime(curl_mime_init(curl.get()), curl_mime_free);
            if (!mime) {
                return ResultData(0, u"LibCurl初始化 设置CURLOPT_HTTPPOST失败", 0);
            }
            // Each field becomes a text part, uploadFiles included, so the path travels as text
            // ahead of the file part of the same name.
            for (const auto& [key, value] : fields) {
                curl_mimepart* part = curl_mime_addpart(mime.get());
                curl_mime_name(part, key.c_str());
                curl_mime_data(part, value.data(), value.size());
            }
            curl_mimepart* filePart = curl_mime_addpart(mime.get());
            curl_mime_name(filePart, "uploadFiles");
            // A file that cannot be read fails the attempt inside libcurl with its own code.
            curl_mime_filedata(filePart, ToFsPath(Utf8ToUtf16(file->second)).c_str());
            CURLcode rc = curl_easy_setopt(curl.get(), CURLOPT_MIMEPOST, mime.get());
            if (rc != CURLE_OK) {
                return ResultData(static_cast<int>(rc), u"LibCurl初始化 设置CURLOPT_HTTPPOST失败", 0);
            }
            std::string response;
            if ((rc = curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, AppendToString)) != CURLE_OK) {
                return ResultData(static_cast<int>(rc), u"LibCurl初始化 设置CURLOPT_WRITEFUNCTION失败", 0);
            }
            if ((rc = curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &response)) != CURLE_OK) {
                return ResultData(static_cast<int>(rc), u"LibCurl初始化 设置CURLOPT_WRITEDATA失败", 0);
            }
            bool posting = true;
            for (;;) {
                // Rebuilt for each hop because SessionHops gives each hop its own header lines.
                std::unique_ptr<curl_slist, SlistDeleter> headerList;
                try {
                    headerList.reset(BuildHeaderList(hops.Headers()));
                } catch (const std::exception&) {
                    return ResultData(0, u"LibCurl初始化 header 失败", 0);
                }
                if ((rc = SetHeaderLines(curl.get(), headerList.get(), hops.Headers(), hops.RedirectsLeft())) !=
                    CURLE_OK) {
                    return ResultData(static_cast<int>(rc), u"LibCurl初始化 header 失败", 0);
                }
                AttemptRecorder recorder(curl.get(), hops.Url());
                int code = CURLE_OK;
                // CURLE_OK ends the attempts whatever the status; only transport failures that
                // PostMayRetry accepts are sent again. The body is cleared each time so a failed
                // attempt's partial reply is not kept.
                for (int attempt = 0; attempt < kAttempts; ++attempt) {
                    response.clear();
                    recorder.Begin();
                    code = curl_easy_perform(curl.get());
                    recorder.Finish(code);
                    if (code == CURLE_OK || TransferStopRequested()) {
                        break;
                    }
                    response.clear();
                    if (!PostMayRetry(curl.get(), code)) {
                        break;
                    }
                }
                ResultData hop = MakeHttpResult(curl.get(), code, std::move(response), hops.Url());
                response.clear();
                // While posting, Follow is told the hop carries the post body.
                if (hop.success || TransferStopRequested() || !hops.Follow(posting ? HopBody::Post : HopBody::None)) {
                    return hop;
                }
                // Once a redirect turns the post into a GET, posting stays false for every later
                // hop.
                if (!hops.KeepsMethod()) {
                    posting = false;
                    curl_easy_setopt(curl.get(), CURLOPT_HTTPGET, 1L);
                }
                // SetCommonCurlOptions was given only the first address, so each later hop's
                // address is set here.
                if ((rc = curl_easy_setopt(curl.get(), CURLOPT_URL, hops.Url().c_str())) != CURLE_OK) {
                    return ResultData(static_cast<int>(rc), u"LibCurl初始化 设置Url 失败", 0);
                }
                if (LogsTraffic()) {
                    LogHttpRequest(posting ? HttpMethod::Post : HttpMethod::Get, hops.Url(), kUploadTimeoutSeconds,
                                   hops.Headers(), posting ? fields : FieldMap());
                }
            }
        }();
    } catch (const std::exception& e) {
        Logger::GetInstance().Error(std::string("http exception : ") + e.what() + " url : " + RedactUrlForLog(url));
        result = ResultData(0, std::u16string(kHttpFailedText), 0);
    }
    curl.reset();
    // Reached by successes, setup failures inside the lambda and caught exceptions alike.
    EndSessionOnAuthError(result);
    return result;
}

// --- Streamed answer ---

std::u16string StreamTextCleaner::Clean(std::u16string text) {
    // Applies the same four replacements in the same order as the constructor's stages. Example:
    // "Hi" followed by the break marker loses the marker, then its quotes, leaving Hi.
    ReplaceAllW(text, kDataMarker, u"");
    ReplaceAllW(text, kBreakMarker, u"");
    ReplaceAllW(text, u"\"", u"");
    ReplaceAllW(text, kEscapedBreak, u"\n");
    return text;
}

StreamTextCleaner::StreamTextCleaner()
    : m_stages{Stage{kDataMarker, u"", {}}, Stage{kBreakMarker, u"", {}}, Stage{u"\"", u"", {}},
               Stage{kEscapedBreak, u"\n", {}}} {}

// Each stage holds its own tail, and one stage's output is the next stage's input. Example with
// the data marker (7 characters): held abc"da has no match; the scan starts at max(0, 6 - 6) and
// finds "da to be a prefix, so abc goes out and "da is held. The next piece ta:"xyz completes the
// marker, which is removed, and xyz goes out. A one-character marker never holds anything, because
// marker.size() - 1 is 0. With last set, everything is flushed.
std::u16string StreamTextCleaner::Stage::Pass(std::u16string text, bool last) {
    held += text;
    std::u16string out;
    size_t pos = 0;
    for (size_t found; (found = held.find(marker, pos)) != std::u16string::npos; pos = found + marker.size()) {
        out.append(held, pos, found - pos);
        out += replacement;
    }
    // A tail that may still grow into the marker waits; earlier text can no longer be part of one.
    size_t keep = held.size();
    if (!last) {
        for (size_t start = std::max(pos, held.size() - std::min(held.size(), marker.size() - 1)); start < held.size();
             ++start) {
            if (marker.starts_with(std::u16string_view(held).substr(start))) {
                keep = start;
                break;
            }
        }
    }
    out.append(held, pos, keep - pos);
    held.erase(0, keep);
    return out;
}

std::u16string StreamTextCleaner::Pass(std::u16string text, bool last) {
    for (Stage& stage : m_stages) {
        text = stage.Pass(std::move(text), last);
    }
    return text;
}

// Only the complete UTF-8 prefix is decoded. Example: a piece ending in the first two bytes of a
// three-byte character keeps those two bytes in m_pendingBytes for the next Feed.
std::u16string StreamTextCleaner::Feed(std::string_view bytes) {
    m_pendingBytes.append(bytes);
    const size_t complete = CompleteUtf8Length(m_pendingBytes);
    std::u16string text = DecodeWithoutNul(std::string_view(m_pendingBytes).substr(0, complete));
    m_pendingBytes.erase(0, complete);
    return Pass(std::move(text), false);
}

// Decodes whatever bytes remain, even an incomplete sequence, and flushes every stage's held tail.
// It belongs after the last Feed.
std::u16string StreamTextCleaner::Finish() {
    std::u16string text = DecodeWithoutNul(m_pendingBytes);
    m_pendingBytes.clear();
    return Pass(std::move(text), true);
}

std::u16string HttpPostStream(const std::string& url, const FieldMap& fields, StreamRequest& request, LPARAM serial) {
    EnsureCurlGlobal();
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) {
        // Nothing is posted to the window on this path.
        return {};
    }
    StreamState state;
    state.request = &request;
    state.serial = serial;
    try {
        // An empty "Expect" keeps libcurl from adding one of its own.
        SessionHops hops(curl.get(), url, {{"Expect", ""}, {"Accept", "text/event-stream"}});
        if (LogsTraffic()) {
            LogHttpRequest(HttpMethod::Post, url, kStreamTimeoutSeconds, hops.Headers(), fields);
        }
        StoreLastTransfer(0, 0);
        // Built once and kept for every hop, since POSTFIELDS points into it.
        const std::string body = BuildFormBody(curl.get(), fields);
        bool posting = true;
        int status = 0;
        // Each hop is performed once: a repeat would post the answer's pieces to the window a
        // second time.
        for (;;) {
            std::unique_ptr<curl_slist, SlistDeleter> headerList(BuildHeaderList(hops.Headers()));
            // Unlike the upload, the options are set again for each hop with that hop's address.
            if (!SetCommonCurlOptions(curl.get(), kStreamTimeoutSeconds, hops.Url()).success) {
                return {};
            }
            ShareDnsCache(curl.get());
            if (SetHeaderLines(curl.get(), headerList.get(), hops.Headers(), hops.RedirectsLeft()) != CURLE_OK ||
                !SetStreamMethod(curl.get(), posting, body) ||
                curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, OnStreamChunk) != CURLE_OK ||
                curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &state) != CURLE_OK) {
                return {};
            }
            AttemptRecorder recorder(curl.get(), hops.Url());
            recorder.Begin();
            const int code = curl_easy_perform(curl.get());
            status = recorder.Finish(code);
            if (LogsTraffic()) {
                LogHttpResponse(hops.Url(), code, status, std::string());
            }
            // A cancellation shows up as a write error from OnStreamChunk returning 0, so the flag
            // is tested before Follow.
            if (code == CURLE_OK || request.cancelled.load() || !hops.Follow(posting ? HopBody::Post : HopBody::None)) {
                break;
            }
            posting = posting && hops.KeepsMethod();
        }
        // On cancellation the held tail is dropped; the window has already had its wParam 2 piece.
        if (!request.cancelled.load()) {
            std::u16string rest = state.cleaner.Finish();
            if (!rest.empty()) {
                state.collected += rest;
                if (request.targetWindow) {
                    PostMessage(request.targetWindow, WM_AI_SEARCH_STREAM, 1, serial, MakeMessageData(std::move(rest)));
                }
            }
        }
        // Uses the status of the last hop performed.
        if (RefusesSession(status)) {
            EndSession(status, false);
        }
    } catch (const std::exception& e) {
        Logger::GetInstance().Error(std::string("http exception : ") + e.what() + " url : " + RedactUrlForLog(url));
    }
    // Also returned after a cancellation or an exception: the text gathered up to that point.
    return state.collected;
}

// --- Progress ---

int OnDownloadProgress(void* job, curl_off_t downloadTotal, curl_off_t downloadNow, curl_off_t, curl_off_t) {
    // Runs only for transfers that pass a DownloadProgress.
    auto* progress = static_cast<DownloadProgress*>(job);
    if (!progress) {
        return 0;
    }
    // Counts bytes only while the current reply's status is 200, so redirect and error bodies do
    // not move the bar.
    if (progress->replyStatus == kFileStatus) {
        progress->done.store(static_cast<double>(downloadNow));
        progress->total.store(static_cast<double>(downloadTotal));
        if (progress->onProgress) {
            progress->onProgress(static_cast<double>(downloadNow), static_cast<double>(downloadTotal));
        }
    }
    // A nonzero return makes libcurl abort the transfer. Cancellation is honoured whatever the
    // status.
    return progress->cancel.load() != 0 || TransferStopRequested() ? 1 : 0;
}

// Unlike the download version, there is no status gate, and it reads the upload counters.
int OnUploadProgress(void* job, curl_off_t, curl_off_t, curl_off_t uploadTotal, curl_off_t uploadNow) {
    auto* progress = static_cast<DownloadProgress*>(job);
    if (!progress) {
        return 0;
    }
    progress->done.store(static_cast<double>(uploadNow));
    progress->total.store(static_cast<double>(uploadTotal));
    if (progress->onProgress) {
        progress->onProgress(static_cast<double>(uploadNow), static_cast<double>(uploadTotal));
    }
    return progress->cancel.load() != 0 || TransferStopRequested() ? 1 : 0;
}

// --- Downloads ---

bool HttpDownloadFile(const std::string& url, std::u16string_view localPath, int timeoutSeconds, int* httpStatus) {
    // Zeroed first, so a failure before any attempt reports 0.
    if (httpStatus) {
        *httpStatus = 0;
    }
    EnsureCurlGlobal();
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) {
        return false;
    }
    try {
        return DownloadWalk(curl.get(), url, localPath, timeoutSeconds,
                            DownloadRules{"download-file", true, nullptr, httpStatus});
    } catch (const std::exception& e) {
        Logger::GetInstance().Error(std::string("http exception : ") + e.what() + " url : " + RedactUrlForLog(url));
        return false;
    }
}

// One hop on the caller's handle with the caller's header lines and the full redirect budget, with
// no walk. A 404 records this hop's own address.
bool HttpDownloadFileWithProgress(DownloadProgress* progress, CURL* curl, const std::string& url,
                                  const FieldMap& headers, std::u16string_view localPath) {
    if (!curl) {
        return false;
    }
    try {
        return DownloadHop(curl, url, headers, localPath, kProgressTimeoutSeconds,
                           DownloadRules{"download-file-progress", false, progress}, kMaxRedirects);
    } catch (const std::exception& e) {
        Logger::GetInstance().Error(std::string("http exception : ") + e.what() + " url : " + RedactUrlForLog(url));
        return false;
    }
}

// A walk on the caller's handle, using the header lines that SessionHops gives each hop.
bool DownloadKeepingSession(DownloadProgress* progress, CURL* curl, const std::string& url,
                            std::u16string_view localPath) {
    if (!curl) {
        return false;
    }
    try {
        return DownloadWalk(curl, url, localPath, kProgressTimeoutSeconds,
                            DownloadRules{"download-file-progress", false, progress});
    } catch (const std::exception& e) {
        Logger::GetInstance().Error(std::string("http exception : ") + e.what() + " url : " + RedactUrlForLog(url));
        return false;
    }
}

// Example: an address ending in ?url=a%2Fb.png&id=3 inserts a/b.png. An address with no query or
// no "url" key records nothing.
void RecordMissingFile(const std::string& url) {
    const size_t query = url.find('?');
    if (query == std::string::npos) {
        return;
    }
    std::map<std::string, std::string> pairs;
    ParseKeyValueList(std::string_view(url).substr(query + 1), "&", "=", pairs);
    if (const auto found = pairs.find("url"); found != pairs.end()) {
        GlobalData::GetInstance().missingFiles.Insert(UrlDecode(found->second));
    }
}

std::u16string UrlDecode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            bytes += ' ';
        } else if (c == '%') {
            // A '%' without two hex digits after it is dropped, and the characters after it are
            // kept as text. Example: "%zz" gives "zz".
            const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
            if (high >= 0 && low >= 0) {
                bytes += static_cast<char>(high * 16 + low);
                i += 2;
            }
        } else {
            bytes += c;
        }
    }
    std::u16string out;
    size_t pos = 0;
    // Example: "%C3%A9" becomes the bytes C3 A9, which decode to U+00E9.
    while (pos < bytes.size()) {
        AppendCodePoint(out, DecodeUtf8Char(bytes, pos));
    }
    return out;
}

// Advances pos past the sequence. An unknown lead byte or a truncated sequence yields '?' and
// moves one byte on. Following bytes contribute their low six bits as they come, and five- and
// six-byte forms can exceed 0x10FFFF, which AppendCodePoint replaces with U+FFFD.
char32_t DecodeUtf8Char(std::string_view bytes, size_t& pos) {
    if (pos >= bytes.size()) {
        ++pos;
        return U'?';
    }
    const auto lead = static_cast<unsigned char>(bytes[pos]);
    size_t length = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
    } else if ((lead & 0xFC) == 0xF8) {
        length = 5;
        cp = lead & 0x03;
    } else if ((lead & 0xFE) == 0xFC) {
        length = 6;
        cp = lead & 0x01;
    }
    if (length == 0 || pos + length > bytes.size()) {
        ++pos;
        return U'?';
    }
    for (size_t i = 1; i < length; ++i) {
        cp = (cp << 6) | (static_cast<unsigned char>(bytes[pos + i]) & 0x3F);
    }
    pos += length;
    return cp;
}

std::u16string FaqImageUrl(int replyId, std::u16string_view imageName) {
    // This "url" query is the one RecordMissingFile reads back when the service answers 404.
    std::u16string url = ServiceUrl(kApiAnswerImage) + u"?url=" + UrlEncodeW(imageName);
    // The id is added only for a positive reply id; 0 leaves it out.
    if (replyId > 0) {
        url += u"&id=" + AsciiToUtf16(std::to_string(replyId));
    }
    return url;
}
