#pragma once

#include "foundation/ModelRecords.h"
#include "foundation/UiHelpers.h"

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>

// The HTTPS transport of the service client: one synchronous request over libcurl on the calling
// thread, handed back as a ResultData that never throws and whose message can be shown as it is.
// Every request to the service's own origin carries the request parameters as header lines in key
// order, and no request to another host does, redirects included (SessionHops). Certificates and
// host names are always verified (settings::kCaBundle chooses the trusted CAs).

using FieldMap = std::map<std::string, std::string>;

// Messages of the transport.
inline constexpr std::u16string_view kHttpOkText = u"请求成功";
inline constexpr std::u16string_view kHttpLoginAgainText = u"请重新登录";
inline constexpr std::u16string_view kHttpFailedText = u"请求失败";
inline constexpr std::u16string_view kCurlInitFailedText = u"LibCurl初始化失败";

// GET without a body; a time-out of 45 s or less becomes 60 s. Up to three attempts.
ResultData HttpGet(const std::string& url, int timeoutSeconds);
// A GET whose connect, transfer and retries all end within the given time in total (the start-up
// fetch of the supported-app table must not hold the program up).
ResultData HttpGetWithin(const std::string& url, int totalSeconds);
// POST of the fields as a form body, 60 s. Retried only when it cannot have reached the server.
ResultData HttpPost(const std::string& url, const FieldMap& fields);
// The same POST with every attempt ended by the deadline (the end of a session must not wait on the
// service).
ResultData HttpPostUntil(const std::string& url, const FieldMap& fields,
                         std::chrono::steady_clock::time_point deadline);
// POST of a JSON text with the caller's header lines plus "Content-Type: application/json", 60 s;
// the request parameters among them go only where the session may.
ResultData HttpPostJson(const std::string& url, FieldMap headers, const std::string& body);
// The same to a host outside the service (the AI model endpoint): only the caller's header lines go
// out, never the session's, and its 401 or 403 says nothing about the agent's session.
ResultData HttpPostJsonOutside(const std::string& url, FieldMap headers, const std::string& body);

enum class HttpMethod { Get, Post };

// The most redirects one transfer follows, whether libcurl follows them on its own or the session's
// walk does (SessionHops), or both in turn.
inline constexpr int kMaxRedirects = 5;

// The request engine of the three calls above: one hop with exactly these header lines, which
// libcurl follows no redirect with while they hold the session, and otherwise as many as are left
// of the transfer's. The deadline, when given, bounds all attempts.
ResultData PerformHttpRequest(CURL* curl, HttpMethod method, int timeoutSeconds, const std::string& url,
                              const FieldMap& headers, const std::string& body, const FieldMap& loggedFields,
                              std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt,
                              int redirectsLeft = kMaxRedirects);
// The connection options of every transfer: success, or the failure of the first refused option.
ResultData SetCommonCurlOptions(CURL* curl, int timeoutSeconds, const std::string& url);
// Maps the outcome of the last attempt (and stores it as the last transfer).
ResultData MakeHttpResult(CURL* curl, int transportCode, std::string response, const std::string& url);
// HTTP status 401 or 403: the service no longer takes the session.
inline bool RefusesSession(int httpStatus) {
    return httpStatus == 401 || httpStatus == 403;
}
// Ends the session for HTTP status 401 or 403; does nothing for any other status.
void EndSessionOnAuthError(const ResultData& result);
// The session end itself, done once however many calls see the status at the same time: clears the
// logged-in flag, keeps the status, stops the HTTP task thread (when asked) and posts WM_KICK_OFF.
// True for the call that ended it.
bool EndSession(int httpStatus, bool stopTaskThread);
// Posts WM_KICK_OFF to the main window when the session is no longer logged in; true when posted.
bool KickOff();
// The task manager registers how its HTTP task thread is told to stop.
void SetHttpThreadStopper(std::function<void()> stopper);

// While one lives, every transfer of the calling thread ends early, as aborted, once the token is
// asked to stop, and no further attempt is made: how a worker's stop reaches a request in flight.
class TransferStopScope {
public:
    explicit TransferStopScope(std::stop_token stop);
    ~TransferStopScope();
    TransferStopScope(const TransferStopScope&) = delete;
    TransferStopScope& operator=(const TransferStopScope&) = delete;

private:
    std::stop_token m_stop;
    const std::stop_token* m_previous;
};
// True when the calling thread's transfers are to end.
bool TransferStopRequested();

// The form body: key=value pairs in key order joined by "&", values escaped by libcurl.
std::string BuildFormBody(CURL* curl, const FieldMap& fields);
// Attaches the handle to the process-wide DNS cache (names live 3600 s).
void ShareDnsCache(CURL* curl);
// The pin list of the name-lookup fallback, built once from settings::kResolvePins.
const curl_slist* BuildResolvePins();
// The host and port of a URL-like text and the address the system resolves the host to (IPv4
// first); empty when the lookup fails.
std::string ResolveHostAddress(const std::string& url, std::string& host, std::string& port);

// The two log lines, written at log level 1 only, with secrets masked and bodies cut short. The
// request line names the method; the answer of a hop that stopped at its redirect for the session's
// walk is left to the walk, which logs the redirect it follows as such.
void LogHttpRequest(HttpMethod method, const std::string& url, int timeoutSeconds, const FieldMap& headers,
                    const FieldMap& fields);
void LogHttpResponse(const std::string& url, int transportCode, int httpStatus, const std::string& response);
// A field or header whose value must never reach the log.
bool IsSecretKey(std::string_view key);
// A body as it may be logged: secret JSON members (whatever their value) and form values masked,
// JSON strings that are addresses masked as RedactUrlForLog masks them, JSON read for what it says
// with its escapes, cut to a bounded length.
std::string RedactBodyForLog(std::string_view body);
// A URL as it may be logged, the only way one reaches the log: the values of secret names masked in
// the query and the fragment (pairs parted by "&" or ";", a secret's value up to the next "&") and
// the path parameters (";jsessionid="), names compared after percent-decoding and without regard to
// case; the user information of an address that starts with a scheme masked however many slashes
// follow it, as libcurl reads it, and that of any "scheme://" further on. Work linear in the length.
std::string RedactUrlForLog(std::string_view url);

// The transport code and HTTP status of the last attempt of any transfer (FormatOperationError
// reads them through the source that InstallServiceHooks registers).
LastServiceResult GetLastTransfer();
void StoreLastTransfer(int transportCode, int httpStatus);

// A time-out of 45 s or less becomes 60 s.
int EffectiveTimeoutSeconds(int timeoutSeconds);

// Installs what the program start needs of the service layer: the source of the last transfer for
// error texts and the fetch of the supported-app table. libcurl and its global state come with the
// first transfer.
void InstallServiceHooks();
// The service's enciphered supported-app table, fetched within 10 s in all.
ResultData FetchSupportImTable();

// --- For tests ---

// How long one second of the transport's time-outs lasts (1000 ms unless set), so that the time-out
// rules can be checked without waiting for minutes.
void SetTransportSecondLength(std::chrono::milliseconds length);
// Every attempt of every transfer, with the header block that went out.
struct TransferAttempt {
    std::string url;
    int transportCode = 0;
    int httpStatus = 0;
    std::string requestHeaders;
};
void SetTransferObserver(std::function<void(const TransferAttempt&)> observer);
// Forgets the pin list so that the next fallback builds it from the settings again.
void ResetResolvePinsForTest();
