/*
 * Sends the service's GET and POST requests through libcurl and turns each into a ResultData.
 * RunRequest opens one handle per call, builds a form body when fields are given, and asks
 * SessionHops for each hop's address and header lines. PerformHttpRequest sets the handle up
 * through SetCommonCurlOptions, tries up to three times, and lets MakeHttpResult read the status.
 * Each attempt's codes land in process-wide atomics that GetLastTransfer reads, and a status that
 * RefusesSession takes ends the session through EndSession. Log lines mask secrets in addresses,
 * form bodies and JSON before cutting them. A thread-local stop token set by TransferStopScope
 * lets another thread abort a transfer, while the pinned resolve list and the DNS cache are shared
 * by the whole process.
 */
#include "service/HttpTransport.h"

#include "data/ConfigManager.h"
#include "foundation/AppSettings.h"
#include "foundation/Endpoints.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "platform/win/PlatformLog.h"
#include "platform/win/Window.h"
#include "service/ServiceMessages.h"
#include "service/ServiceOrigin.h"
#include "service/TransportDetail.h"

#include <netdb.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

using namespace transport_detail;

namespace {

// Tries per hop in PerformHttpRequest. A POST gets a second try only when PostMayRetry finds that
// nothing reached the server.
constexpr int kAttempts = 3;
// Also the threshold of EffectiveTimeoutSeconds: any time-out of 45 s or less is raised to
// kPostTimeoutSeconds.
constexpr int kConnectTimeoutSeconds = 45;
constexpr int kPostTimeoutSeconds = 60;
// DNS answers are kept an hour in the cache that DnsShare lends to every handle.
constexpr long kDnsCacheSeconds = 3600;
constexpr int kSupportImFetchSeconds = 10;
// Limits of CutForLog: a whole logged body, and one logged header or field value.
constexpr size_t kLoggedBodyLimit = 1024;
constexpr size_t kLoggedValueLimit = 256;

// The code and status of the most recent attempt of any thread, as StoreLastTransfer writes them
// and GetLastTransfer reads them.
std::atomic<int> g_lastTransportCode{0};
std::atomic<int> g_lastHttpStatus{0};
// The length of a transport second in milliseconds, used by SecondsToMs. SetTransportSecondLength
// keeps it at 1 or more, so a value of 10 makes the 60 s time-out last 600 ms.
std::atomic<long> g_msPerSecond{1000};

// Guards the stopper and the observer. Readers copy a hook under the lock and call it after
// releasing it, so a hook that replaces hooks does not block on this non-recursive mutex.
std::mutex g_hookLock;
std::function<void()> g_httpThreadStopper;
std::function<void(const TransferAttempt&)> g_observer;
// Lets AttemptRecorder find out whether an observer is installed without taking g_hookLock.
std::atomic<bool> g_observed{false};

// Guards the one-time build of g_pins and its reset.
std::mutex g_pinLock;
bool g_pinsBuilt = false;
curl_slist* g_pins = nullptr;
// Lists handed to handles stay valid for the life of the process, even after a test reset.
std::vector<std::unique_ptr<curl_slist, SlistDeleter>> g_retiredPins;

// The stop token of the innermost TransferStopScope on this thread, or null when no scope is open.
thread_local const std::stop_token* t_transferStop = nullptr;

// A libcurl transfer-info callback: returning 1 makes libcurl end the transfer with
// CURLE_ABORTED_BY_CALLBACK.
int AbortWhenStopped(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return TransferStopRequested() ? 1 : 0;
}

// For example, transport code 28 with no answer gives a text holding "28-0".
std::u16string FailureText(int transportCode, int httpStatus) {
    return u"请求失败（错误码：" + AsciiToUtf16(std::to_string(transportCode)) + u"-" +
           AsciiToUtf16(std::to_string(httpStatus)) + u"）";
}

// Always marks the request as unsent: every caller fails while setting options, before any
// perform. The status is 0.
ResultData SetupFailure(CURLcode code, std::u16string_view message) {
    ResultData result(static_cast<int>(code), std::u16string(message), 0);
    result.requestUnsent = true;
    return result;
}

// Requests and responses are logged only at logger level 1.
bool LogsTraffic() {
    return Logger::GetInstance().GetLevel() == 1;
}

// One mutex per kind of shared data, indexed by curl_lock_data. Shared and exclusive access both
// take the same mutex.
void DnsLock(CURL*, curl_lock_data data, curl_lock_access, void* locks) {
    (*static_cast<std::array<std::mutex, CURL_LOCK_DATA_LAST>*>(locks))[data].lock();
}

void DnsUnlock(CURL*, curl_lock_data data, void* locks) {
    (*static_cast<std::array<std::mutex, CURL_LOCK_DATA_LAST>*>(locks))[data].unlock();
}

// Built once by a thread-safe static initializer. When curl_share_init fails it stays null, and
// ShareDnsCache then leaves each handle with its own cache.
CURLSH* DnsShare() {
    static std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    static CURLSH* share = [] {
        EnsureCurlGlobal();
        CURLSH* made = curl_share_init();
        if (made) {
            curl_share_setopt(made, CURLSHOPT_LOCKFUNC, DnsLock);
            curl_share_setopt(made, CURLSHOPT_UNLOCKFUNC, DnsUnlock);
            curl_share_setopt(made, CURLSHOPT_USERDATA, &locks);
            curl_share_setopt(made, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        }
        return made;
    }();
    return share;
}

// A debug callback that collects only the outgoing header text into the target string. It always
// returns 0, as libcurl expects.
int CaptureHeaderOut(CURL*, curl_infotype type, char* data, size_t size, void* target) {
    if (type == CURLINFO_HEADER_OUT && target) {
        static_cast<std::string*>(target)->append(data, size);
    }
    return 0;
}

// Example: limit 4 and the 5 bytes "abc" followed by a two-byte character. text[4] is a
// continuation byte, so cut backs up to 3 and the result is "abc...(5 bytes)".
std::string CutForLog(std::string_view text, size_t limit) {
    if (text.size() <= limit) {
        return std::string(text);
    }
    size_t cut = limit;
    // Never split a UTF-8 sequence: back up over continuation bytes.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return std::string(text.substr(0, cut)) + "...(" + std::to_string(text.size()) + " bytes)";
}

// A secret key hides its whole value; any other value is only shortened to 256 bytes.
std::string MaskedValue(std::string_view key, std::string_view value) {
    return IsSecretKey(key) ? std::string("***") : CutForLog(value, kLoggedValueLimit);
}

// Stretches of a text that the log gets as "***", in order and apart.
using Spans = std::vector<std::pair<size_t, size_t>>;

// The spans must be ascending and must not overlap, because from jumps to each end. For
// "a=1&token=x&b" with the span (10,11), the result is "a=1&token=***&b".
std::string MaskSpans(std::string_view text, const Spans& spans) {
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    for (const auto& [begin, end] : spans) {
        out.append(text.substr(from, begin - from));
        out += "***";
        from = end;
    }
    out.append(text.substr(from));
    return out;
}

// A name as the server reads it: "%XX" a byte and "+" a blank, so that no spelling of a secret's
// name ("to%6Ben") passes for another name.
std::string DecodedName(std::string_view name) {
    // Unlike UrlDecode, a "%" without two hex digits is kept as it is. For example, "to%6Ben"
    // decodes to "token".
    std::string decoded;
    for (size_t i = 0; i < name.size(); ++i) {
        // The check i + 2 < size makes both digits lie inside the name, so a "%6" at the end stays
        // literal.
        const int high = name[i] == '%' && i + 2 < name.size() ? HexValue(name[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(name[i + 2]) : -1;
        if (low >= 0) {
            decoded += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            decoded += name[i] == '+' ? ' ' : name[i];
        }
    }
    return decoded;
}

// Pairs "name=value" parted by any of the separators. The value of a secret's name runs to the next
// valueEnd, whatever other separator it holds: servers read it so. offset places text in the whole.
void AddPairSpans(std::string_view text, size_t offset, std::string_view separators, char valueEnd, Spans& spans) {
    // Example: "a=1&token=x;y&b=2" with separators "&;" and valueEnd '&'. The secret's value
    // starts at 10, stop is moved to the '&' at 13, so the span (10,13) covers "x;y" and the scan
    // goes on at "b=2".
    size_t start = 0;
    while (start < text.size()) {
        size_t stop = std::min(text.find_first_of(separators, start), text.size());
        const std::string_view pair = text.substr(start, stop - start);
        const size_t equals = pair.find('=');
        if (equals != std::string_view::npos && IsSecretKey(DecodedName(pair.substr(0, equals)))) {
            const size_t value = start + equals + 1;
            stop = std::min(text.find(valueEnd, value), text.size());
            spans.emplace_back(offset + value, offset + stop);
        }
        // stop can be the text's size, so start then passes the end and the loop ends.
        start = stop + 1;
    }
}

// The length of a scheme and its ":" at the start of an address, or 0.
size_t SchemeLength(std::string_view address) {
    auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (address.empty() || !isAlpha(address[0])) {
        return 0;
    }
    size_t i = 1;
    while (i < address.size() && (isAlpha(address[i]) || (address[i] >= '0' && address[i] <= '9') ||
                                  address[i] == '+' || address[i] == '-' || address[i] == '.')) {
        ++i;
    }
    return i < address.size() && address[i] == ':' ? i + 1 : 0;
}

// An address without its query and fragment: the user information of an authority and the values
// of secret path parameters (";jsessionid=..."). libcurl reads an authority after a leading scheme
// however many slashes follow it ("https:/user:pw@h", "https:///user:pw@h"); a "scheme://" further on
// is a path to the server, but it begins an address of its own to a reader of the log.
void AddAddressSpans(std::string_view address, Spans& spans) {
    const size_t size = address.size();
    size_t pos = SchemeLength(address);
    bool authority = pos > 0;
    while (authority && pos < size && address[pos] == '/') {
        ++pos;
    }
    for (;;) {
        const size_t end = std::min(address.find('/', pos), size);
        size_t from = pos;
        if (authority) {
            if (const size_t at = address.substr(pos, end - pos).rfind('@'); at != std::string_view::npos) {
                spans.emplace_back(pos, pos + at);
                from = pos + at + 1;
            }
        }
        const std::string_view segment = address.substr(from, end - from);
        if (const size_t semicolon = segment.find(';'); semicolon != std::string_view::npos) {
            AddPairSpans(segment.substr(semicolon + 1), from + semicolon + 1, ";", ';', spans);
        }
        if (end == size) {
            return;
        }
        authority = end > pos && address[end - 1] == ':' && end + 1 < size && address[end + 1] == '/';
        pos = end + 1;
        while (authority && pos < size && address[pos] == '/') {
            ++pos;
        }
    }
}

// Some servers also part query pairs with ";".
Spans UrlSecretSpans(std::string_view url) {
    Spans spans;
    const size_t fragment = std::min(url.find('#'), url.size());
    const size_t query = std::min(url.substr(0, fragment).find('?'), fragment);
    AddAddressSpans(url.substr(0, query), spans);
    if (query < fragment) {
        AddPairSpans(url.substr(query + 1, fragment - query - 1), query + 1, "&;", '&', spans);
    }
    if (fragment < url.size()) {
        AddPairSpans(url.substr(fragment + 1), fragment + 1, "&;", '&', spans);
    }
    return spans;
}

// Four hex digits at pos as a number, or -1.
int Hex4(std::string_view text, size_t pos) {
    if (pos + 4 > text.size()) {
        return -1;
    }
    int value = 0;
    for (size_t i = pos; i < pos + 4; ++i) {
        const int digit = HexValue(text[i]);
        if (digit < 0) {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

// Reads one character of a JSON string's content at pos, escaped or not, appends what it says to
// said, and returns the position after it.
size_t ReadJsonChar(std::string_view raw, size_t pos, std::string& said) {
    if (raw[pos] != '\\' || pos + 1 == raw.size()) {
        said += raw[pos];
        return pos + 1;
    }
    const char escaped = raw[pos + 1];
    switch (escaped) {
    case 'b':
        said += '\b';
        return pos + 2;
    case 'f':
        said += '\f';
        return pos + 2;
    case 'n':
        said += '\n';
        return pos + 2;
    case 'r':
        said += '\r';
        return pos + 2;
    case 't':
        said += '\t';
        return pos + 2;
    case 'u':
        break;
    default:
        said += escaped;
        return pos + 2;
    }
    const int unit = Hex4(raw, pos + 2);
    if (unit < 0) {
        said += "\\u";
        return pos + 2;
    }
    // Below 0x80 the unit is its own UTF-8 byte.
    if (unit < 0x80) {
        said += static_cast<char>(unit);
        return pos + 6;
    }
    std::u16string units(1, static_cast<char16_t>(unit));
    size_t next = pos + 6;
    const int low = unit >= 0xD800 && unit < 0xDC00 && raw.substr(next, 2) == "\\u" ? Hex4(raw, next + 2) : -1;
    if (low >= 0xDC00 && low < 0xE000) {
        units += static_cast<char16_t>(low);
        next += 6;
    }
    said += Utf16ToUtf8(units);
    return next;
}

// What the content of a JSON string says.
std::string SaidByJsonString(std::string_view raw) {
    // Every character, escaped or not, goes through ReadJsonChar, so the result is what a JSON
    // reader would see.
    std::string said;
    for (size_t pos = 0; pos < raw.size();) {
        pos = ReadJsonChar(raw, pos, said);
    }
    return said;
}

// Spans of what a JSON string says, moved to where the string spells it.
void SpansToSpelling(std::string_view raw, Spans& spans) {
    std::vector<size_t*> points;
    points.reserve(spans.size() * 2);
    for (auto& [begin, end] : spans) {
        points.push_back(&begin);
        points.push_back(&end);
    }
    size_t next = 0;
    size_t saidSoFar = 0;
    std::string piece;
    for (size_t pos = 0; pos < raw.size() && next < points.size();) {
        piece.clear();
        const size_t after = ReadJsonChar(raw, pos, piece);
        // A point that falls inside what one escape says moves to the start of that escape, so a
        // masked stretch always covers whole escapes.
        while (next < points.size() && *points[next] < saidSoFar + piece.size()) {
            *points[next++] = pos;
        }
        saidSoFar += piece.size();
        pos = after;
    }
    // Points at or past the end of the decoded text move to the end of raw.
    for (; next < points.size(); ++next) {
        *points[next] = raw.size();
    }
}

// Reads a JSON string token starting at the quote at pos; returns the index after its closing
// quote, or npos when it does not close.
size_t SkipJsonString(std::string_view text, size_t pos) {
    // A backslash skips the next character, so \" does not close the string.
    for (size_t i = pos + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

// Reads any JSON value starting at pos (an object or array with all it holds); returns the index
// after it, or npos when the text ends first.
size_t SkipJsonValue(std::string_view text, size_t pos) {
    // A number or word ends at the first comma, closing bracket or blank: "12}" ends at the "}". A
    // container counts "{" and "[" against "}" and "]" of either kind, and skips strings so that
    // brackets inside them do not count.
    if (text[pos] == '"') {
        return SkipJsonString(text, pos);
    }
    if (text[pos] != '{' && text[pos] != '[') {
        return std::min(text.find_first_of(",}] \t\r\n", pos), text.size());
    }
    size_t depth = 0;
    for (size_t i = pos; i < text.size(); ++i) {
        if (text[i] == '"') {
            i = SkipJsonString(text, i);
            if (i == std::string_view::npos) {
                return i;
            }
            // SkipJsonString returned the index after the quote; the loop's ++i would skip one
            // more character.
            --i;
        } else if (text[i] == '{' || text[i] == '[') {
            ++depth;
        } else if ((text[i] == '}' || text[i] == ']') && --depth == 0) {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

// Skips only blanks JSON allows between tokens, and stops at the end of the text.
size_t SkipBlanks(std::string_view text, size_t pos) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r' || text[pos] == '\n')) {
        ++pos;
    }
    return pos;
}

// "://" anywhere, or a scheme and a slash at the start ("https:/h/p", which libcurl takes too).
bool LooksLikeAddress(std::string_view said) {
    // "https:/h/p" qualifies, since the scheme length 6 is followed by "/". "note:x" does not.
    const size_t scheme = SchemeLength(said);
    return said.find("://") != std::string_view::npos || (scheme > 0 && scheme < said.size() && said[scheme] == '/');
}

// Names and addresses are matched by what the JSON says, escapes read ("to\u006ben",
// "https:\/\/", "\u003d"), and masked where it spells them. A secret member's value is masked
// whatever it is, but for true, false and null, which hold no secret.
std::string MaskJsonSecrets(std::string_view text) {
    // Example: {"token" : 12, "n": "x"} becomes {"token" : "***", "n": "x"}. The blanks between
    // the colon and the value are kept, and any value that is not a bare word is replaced by a
    // quoted "***".
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '"') {
            out += text[i++];
            continue;
        }
        const size_t tokenEnd = SkipJsonString(text, i);
        const bool closed = tokenEnd != std::string_view::npos;
        // An unclosed string runs to the end of the text. It is copied, masked if it looks like an
        // address, without a closing quote, and the walk ends there.
        const std::string_view raw = text.substr(i + 1, closed ? tokenEnd - i - 2 : std::string_view::npos);
        const std::string said = SaidByJsonString(raw);
        const size_t colon = closed ? SkipBlanks(text, tokenEnd) : text.size();
        // A string counts as a name only when the next non-blank character after it is ":".
        const bool isName = colon < text.size() && text[colon] == ':';
        out += '"';
        // A value that is an address (a signed link) is masked as every logged address is.
        if (!isName && LooksLikeAddress(said)) {
            Spans spans = UrlSecretSpans(said);
            SpansToSpelling(raw, spans);
            out += MaskSpans(raw, spans);
        } else {
            out.append(raw);
        }
        if (!closed) {
            return out;
        }
        out += '"';
        i = tokenEnd;
        if (!isName || !IsSecretKey(said)) {
            continue;
        }
        const size_t valueStart = SkipBlanks(text, colon + 1);
        if (valueStart >= text.size()) {
            continue;
        }
        const size_t valueEnd = SkipJsonValue(text, valueStart);
        const std::string_view value = text.substr(valueStart, valueEnd - valueStart);
        // An empty value means SkipJsonValue stopped where it started, for example at a stray ",";
        // nothing is masked then.
        if (value.empty() || value == "true" || value == "false" || value == "null") {
            continue;
        }
        out.append(text.substr(i, valueStart - i));
        out += "\"***\"";
        // A value that never ends is masked to the end of the text, which finishes the output.
        if (valueEnd == std::string_view::npos) {
            return out;
        }
        i = valueEnd;
    }
    return out;
}

// In a form body only "&" separates pairs, and it also ends a secret's value.
std::string MaskFormSecrets(std::string_view text) {
    Spans spans;
    AddPairSpans(text, 0, "&", '&', spans);
    return MaskSpans(text, spans);
}

// One call of the three entry points; formFields, when given, become the body.
ResultData RunRequest(HttpMethod method, const std::string& url, int timeoutSeconds, const FieldMap& headers,
                      std::string body, const FieldMap& loggedFields, const FieldMap* formFields = nullptr,
                      std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt,
                      bool serviceOrigin = true) {
    // The handle lives for all hops of this one call and is cleaned up after both the normal path
    // and an exception.
    EnsureCurlGlobal();
    CURL* curl = curl_easy_init();
    if (!curl) {
        return SetupFailure(CURLE_OK, kCurlInitFailedText);
    }
    ResultData result;
    try {
        if (formFields) {
            // The form body needs the handle for curl_easy_escape. When formFields are given they
            // replace the body argument.
            body = BuildFormBody(curl, *formFields);
        }
        // Header lines are taken from hops for every attempt: first for the starting address, then
        // for each address Follow moves to.
        SessionHops hops(curl, url, headers);
        FieldMap logged = loggedFields;
        result = PerformHttpRequest(curl, method, timeoutSeconds, url, hops.Headers(), body, logged, deadline);
        // Another hop is tried only after a failed result, and only while Follow reports one. A
        // hop that does not keep the method goes on as a GET without body or logged fields.
        while (!result.success && hops.Follow(method == HttpMethod::Post ? HopBody::Post : HopBody::None)) {
            if (!hops.KeepsMethod()) {
                method = HttpMethod::Get;
                body.clear();
                logged.clear();
            }
            result = PerformHttpRequest(curl, method, timeoutSeconds, hops.Url(), hops.Headers(), body, logged,
                                        deadline, hops.RedirectsLeft());
        }
    } catch (const std::exception& e) {
        // An exception, such as bad_alloc from the header list, becomes the generic failure with
        // code 0 and status 0.
        Logger::GetInstance().Error(std::string("http exception : ") + e.what() + " url : " + RedactUrlForLog(url));
        result = ResultData(0, std::u16string(kHttpFailedText), 0);
    }
    curl_easy_cleanup(curl);
    // HttpPostJsonOutside passes false, so a refusal from that address does not end the session.
    if (serviceOrigin) {
        EndSessionOnAuthError(result);
    }
    return result;
}

} // namespace

// --- Shared pieces ---

namespace transport_detail {

// call_once makes the global init and the source hook happen once, even when several threads send
// their first request together.
void EnsureCurlGlobal() {
    static std::once_flag once;
    std::call_once(once, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        // Error texts of the windows read the last transfer from here.
        SetLastServiceResultSource(&GetLastTransfer);
    });
}

// Failures that happen before any request byte goes out: name lookup, connect, or the TLS
// handshake and its verification.
bool IsUnsentFailure(int code) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
        return true;
    default:
        return false;
    }
}

// A POST is tried again only when the server cannot have received it. A time-out counts only while
// CURLINFO_REQUEST_SIZE is still 0.
bool PostMayRetry(CURL* curl, int code) {
    if (IsUnsentFailure(code)) {
        return true;
    }
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT: {
        // A time-out before anything was sent is a connect or handshake time-out.
        long sent = 0;
        curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &sent);
        return sent == 0;
    }
    default:
        return false;
    }
}

// The callback is installed only when a scope is open and its token can be stopped. NOPROGRESS
// must be 0, or libcurl never calls it.
void WatchTransferStop(CURL* curl) {
    if (!t_transferStop || !t_transferStop->stop_possible()) {
        return;
    }
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, AbortWhenStopped);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
}

// With a stoppable token, the transfer runs through a multi handle so that a stop wakes the wait
// at once instead of waiting for libcurl's next progress call. Without one, or when the multi
// handle cannot be made, it is a plain curl_easy_perform. A stop already requested returns the
// abort code without any transfer.
int PerformStoppable(CURL* curl) {
    if (!t_transferStop || !t_transferStop->stop_possible()) {
        return curl_easy_perform(curl);
    }
    if (t_transferStop->stop_requested()) {
        return CURLE_ABORTED_BY_CALLBACK;
    }
    std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(), curl_multi_cleanup);
    if (!multi || curl_multi_add_handle(multi.get(), curl) != CURLM_OK) {
        return curl_easy_perform(curl);
    }
    int code = CURLE_OK;
    {
        // Wakes the wait below from the stopping thread; gone before the handle is taken out.
        std::stop_callback wake(*t_transferStop, [handle = multi.get()] { curl_multi_wakeup(handle); });
        for (;;) {
            int running = 0;
            if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
                code = CURLE_FAILED_INIT;
                break;
            }
            // Once nothing is running, the result is the done message of this handle.
            // CURLE_FAILED_INIT stands when no such message is found.
            if (running == 0) {
                int left = 0;
                code = CURLE_FAILED_INIT;
                while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
                    if (message->msg == CURLMSG_DONE && message->easy_handle == curl) {
                        code = message->data.result;
                    }
                }
                break;
            }
            if (TransferStopRequested()) {
                code = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            // Waits up to one second for socket activity or for curl_multi_wakeup from the stop
            // callback.
            if (curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr) != CURLM_OK) {
                code = CURLE_FAILED_INIT;
                break;
            }
        }
    }
    curl_multi_remove_handle(multi.get(), curl);
    return code;
}

// A null target returns 0. libcurl takes a count other than size * count as a write error and ends
// the transfer.
size_t AppendToString(char* data, size_t size, size_t count, void* target) {
    if (!target) {
        return 0;
    }
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// An empty map gives a null list, which clears the handle's custom headers. On a failed append the
// list built so far is freed before bad_alloc is thrown to the caller.
curl_slist* BuildHeaderList(const FieldMap& headers) {
    curl_slist* list = nullptr;
    for (const auto& [key, value] : headers) {
        const std::string line = key + ": " + value;
        curl_slist* longer = curl_slist_append(list, line.c_str());
        if (!longer) {
            curl_slist_free_all(list);
            throw std::bad_alloc();
        }
        list = longer;
    }
    return list;
}

// With session headers, the redirect limit is 0, so libcurl stops at the first redirect with
// CURLE_TOO_MANY_REDIRECTS instead of carrying the headers to another address. Otherwise it may
// follow as many as the hop allows.
CURLcode SetHeaderLines(CURL* curl, const curl_slist* list, const FieldMap& headers, int redirectsLeft) {
    const CURLcode rc = curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    if (rc != CURLE_OK) {
        return rc;
    }
    return curl_easy_setopt(curl, CURLOPT_MAXREDIRS, CarriesSession(headers) ? 0L : static_cast<long>(redirectsLeft));
}

// Example: 60 s at the default 1000 ms per second gives 60000 ms.
long SecondsToMs(int seconds) {
    return static_cast<long>(seconds) * g_msPerSecond.load();
}

// Observation is decided once, when the recorder is made. When it is on, verbose mode is enabled
// so that the debug callback receives the outgoing headers into m_headers.
AttemptRecorder::AttemptRecorder(CURL* curl, std::string url) : m_curl(curl), m_url(std::move(url)) {
    m_observed = g_observed.load();
    if (m_observed) {
        curl_easy_setopt(m_curl, CURLOPT_DEBUGFUNCTION, CaptureHeaderOut);
        curl_easy_setopt(m_curl, CURLOPT_DEBUGDATA, &m_headers);
        curl_easy_setopt(m_curl, CURLOPT_VERBOSE, 1L);
    }
}

// Called before each attempt, so an observer sees only the headers of that attempt.
void AttemptRecorder::Begin() {
    m_headers.clear();
}

// Returns the HTTP status of the attempt (0 when no answer came) after storing it as the last
// transfer. The observer is copied under the lock and called outside it.
int AttemptRecorder::Finish(int transportCode) {
    long status = 0;
    curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &status);
    StoreLastTransfer(transportCode, static_cast<int>(status));
    if (m_observed) {
        std::function<void(const TransferAttempt&)> observer;
        {
            std::lock_guard lock(g_hookLock);
            observer = g_observer;
        }
        if (observer) {
            observer(TransferAttempt{m_url, transportCode, static_cast<int>(status), m_headers});
        }
    }
    return static_cast<int>(status);
}

} // namespace transport_detail

// --- The three calls ---

// The session's header lines come from SessionHops, for each hop's own address.

ResultData HttpGet(const std::string& url, int timeoutSeconds) {
    // No extra headers, body or logged fields. The time-out still passes through
    // EffectiveTimeoutSeconds, so 10 s becomes 60 s.
    return RunRequest(HttpMethod::Get, url, timeoutSeconds, {}, {}, {});
}

// The deadline covers every attempt and hop of this call: PerformHttpRequest trims each attempt's
// time-outs to what is left of totalSeconds.
ResultData HttpGetWithin(const std::string& url, int totalSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SecondsToMs(totalSeconds));
    return RunRequest(HttpMethod::Get, url, totalSeconds, {}, {}, {}, nullptr, deadline);
}

// The fields are both the form body and the logged fields, with a time-out of 60 s.
ResultData HttpPost(const std::string& url, const FieldMap& fields) {
    return RunRequest(HttpMethod::Post, url, kPostTimeoutSeconds, {}, {}, fields, &fields);
}

ResultData HttpPostUntil(const std::string& url, const FieldMap& fields,
                         std::chrono::steady_clock::time_point deadline) {
    return RunRequest(HttpMethod::Post, url, kPostTimeoutSeconds, {}, {}, fields, &fields, deadline);
}

// try_emplace keeps a Content-Type the caller already set. The body is logged under "payload",
// which LogHttpRequest redacts as a body, not as a value.
ResultData HttpPostJson(const std::string& url, FieldMap headers, const std::string& body) {
    headers.try_emplace("Content-Type", "application/json");
    return RunRequest(HttpMethod::Post, url, kPostTimeoutSeconds, headers, body, {{"payload", body}});
}

// The same request as HttpPostJson, except that serviceOrigin is false, so a refusal does not end
// the session.
ResultData HttpPostJsonOutside(const std::string& url, FieldMap headers, const std::string& body) {
    headers.try_emplace("Content-Type", "application/json");
    return RunRequest(HttpMethod::Post, url, kPostTimeoutSeconds, headers, body, {{"payload", body}}, nullptr,
                      std::nullopt, false);
}

// --- The engine ---

ResultData PerformHttpRequest(CURL* curl, HttpMethod method, int timeoutSeconds, const std::string& url,
                              const FieldMap& headers, const std::string& body, const FieldMap& loggedFields,
                              std::optional<std::chrono::steady_clock::time_point> deadline, int redirectsLeft) {
    // The request is logged before setup, so it appears even when an option then fails.
    if (LogsTraffic()) {
        LogHttpRequest(method, url, timeoutSeconds, headers, loggedFields);
    }
    // A setup failure returns at once and already carries requestUnsent.
    ResultData setup = SetCommonCurlOptions(curl, timeoutSeconds, url);
    if (!setup.success) {
        return setup;
    }
    ShareDnsCache(curl);
    CURLcode rc = CURLE_OK;
    // A handle that posted before (a redirect's earlier hop) asks with GET again.
    if (method == HttpMethod::Get && (rc = curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L)) != CURLE_OK) {
        return SetupFailure(rc, u"LibCurl初始化 设置CURLOPT_HTTPGET失败");
    }
    if (method == HttpMethod::Post) {
        if ((rc = curl_easy_setopt(curl, CURLOPT_POST, 1L)) != CURLE_OK) {
            return SetupFailure(rc, u"LibCurl初始化 设置CURLOPT_POST失败");
        }
        // The size is always given, so that a POST without fields sends an empty body instead of
        // libcurl reading one from standard input.
        if ((rc = curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()))) !=
                CURLE_OK ||
            (rc = curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str())) != CURLE_OK) {
            return SetupFailure(rc, u"LibCurl初始化 设置CURLOPT_POSTFIELDS失败");
        }
    }
    // WRITEDATA points at this local, so the body is only collected during the perform inside this
    // call.
    std::string response;
    if ((rc = curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendToString)) != CURLE_OK) {
        return SetupFailure(rc, u"LibCurl初始化 设置CURLOPT_WRITEFUNCTION失败");
    }
    if ((rc = curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response)) != CURLE_OK) {
        return SetupFailure(rc, u"LibCurl初始化 设置CURLOPT_WRITEDATA失败");
    }
    // The list is freed when this call returns. Each call sets its own list again before it
    // performs.
    std::unique_ptr<curl_slist, SlistDeleter> headerList;
    try {
        headerList.reset(BuildHeaderList(headers));
    } catch (const std::exception&) {
        return SetupFailure(CURLE_OK, u"LibCurl初始化 header 失败");
    }
    if ((rc = SetHeaderLines(curl, headerList.get(), headers, redirectsLeft)) != CURLE_OK) {
        return SetupFailure(rc, u"LibCurl初始化 header 失败");
    }

    GlobalData& data = GlobalData::GetInstance();
    AttemptRecorder recorder(curl, url);
    int code = CURLE_OK;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // The try may take all the time the deadline leaves, its connection included.
        bool allTimeLeft = false;
        if (deadline) {
            const long remaining = static_cast<long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now())
                    .count());
            // With no time left on the first attempt, the result is a time-out without any
            // transfer. On a later attempt, the previous attempt's code stands.
            if (remaining <= 0) {
                if (attempt == 0) {
                    code = CURLE_OPERATION_TIMEDOUT;
                }
                break;
            }
            // Example: 30000 ms left sets both time-outs to 30000 and allTimeLeft. With 100000 ms
            // left, the connect time-out stays 45000 and allTimeLeft is false.
            curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, remaining);
            curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::min(remaining, SecondsToMs(kConnectTimeoutSeconds)));
            allTimeLeft = remaining <= SecondsToMs(kConnectTimeoutSeconds);
        }
        // Cleared so that a retry does not append to a failed attempt's partial body.
        response.clear();
        recorder.Begin();
        code = curl_easy_perform(curl);
        recorder.Finish(code);
        // A redirect is the service's answer; the next hop, if any, is the caller's.
        if (code == CURLE_OK || code == CURLE_TOO_MANY_REDIRECTS || TransferStopRequested()) {
            break;
        }
        // Its time-out spent the deadline: libcurl may give up a millisecond or two before it,
        // which is no time for another try.
        if (allTimeLeft && code == CURLE_OPERATION_TIMEDOUT) {
            break;
        }
        // A failed final attempt leaves no partial body in the result.
        response.clear();
        if (method == HttpMethod::Post && !PostMayRetry(curl, code)) {
            break;
        }
        // After a lookup failure, the process switches to pinned addresses once, by clearing the
        // flag. This handle gets them for the next attempt, and later handles get them in
        // SetCommonCurlOptions.
        if (code == CURLE_COULDNT_RESOLVE_HOST && data.systemNameLookup.load()) {
            if (const curl_slist* pins = BuildResolvePins()) {
                data.systemNameLookup.store(false);
                curl_easy_setopt(curl, CURLOPT_RESOLVE, const_cast<curl_slist*>(pins));
                Logger::GetInstance().Info("set resolve host for " + RedactUrlForLog(url));
            }
        }
    }
    return MakeHttpResult(curl, code, std::move(response), url);
}

// Options every request shares, set in order; the first one that fails is returned as a setup
// failure. On success the result is empty, with status 0 and success set.
ResultData SetCommonCurlOptions(CURL* curl, int timeoutSeconds, const std::string& url) {
    CURLcode rc = CURLE_OK;
    if ((rc = curl_easy_setopt(curl, CURLOPT_URL, url.c_str())) != CURLE_OK) {
        return SetupFailure(rc, u"LibCurl初始化 设置Url 失败");
    }
    // The time-out passes through EffectiveTimeoutSeconds, so 10 becomes 60 while 120 stays 120. A
    // deadline in PerformHttpRequest overrides it for each attempt.
    if ((rc = curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, SecondsToMs(EffectiveTimeoutSeconds(timeoutSeconds)))) !=
        CURLE_OK) {
        return SetupFailure(rc, u"LibCurl初始化 设置CURLOPT_TIMEOUT失败");
    }
    // No proxy, not even one from the environment.
    if ((rc = curl_easy_setopt(curl, CURLOPT_PROXY, "")) != CURLE_OK) {
        return SetupFailure(rc, u"LibCurl初始化 设置系统代理 失败");
    }
    // Pinned addresses replace name lookup once systemNameLookup has been cleared.
    if (!GlobalData::GetInstance().systemNameLookup.load()) {
        if (const curl_slist* pins = BuildResolvePins()) {
            if ((rc = curl_easy_setopt(curl, CURLOPT_RESOLVE, const_cast<curl_slist*>(pins))) != CURLE_OK) {
                return SetupFailure(rc, u"LibCurl初始化 设置CURLOPT_RESOLVE失败");
            }
            Logger::GetInstance().Info("set resolve host for " + RedactUrlForLog(url));
        }
    }
    // Peer and host are always verified: a certificate failure fails the call.
    if ((rc = curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L)) != CURLE_OK) {
        return SetupFailure(rc, u"LibCurl初始化 设置CURLOPT_SSL_VERIFYPEER失败");
    }
    if ((rc = curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L)) != CURLE_OK) {
        return SetupFailure(rc, u"LibCurl初始化 设置CURLOPT_SSL_VERIFYHOST失败");
    }
    // The operating system's certificate store is used. A bundle named in the settings is set as
    // CAINFO as well.
    if ((rc = curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA))) != CURLE_OK) {
        return SetupFailure(rc, u"LibCurl初始化 设置CURLOPT_SSL_OPTIONS失败");
    }
    if (const std::string bundle = AppSettings::Get(settings::kCaBundle); !bundle.empty()) {
        if ((rc = curl_easy_setopt(curl, CURLOPT_CAINFO, bundle.c_str())) != CURLE_OK) {
            return SetupFailure(rc, u"LibCurl初始化 设置CURLOPT_CAINFO失败");
        }
    }
    // Only IPv4 addresses are used for connections.
    if ((rc = curl_easy_setopt(curl, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4))) != CURLE_OK) {
        return SetupFailure(rc, u"LibCurl初始化 设置CURLOPT_IPRESOLVE 失败");
    }
    // Keeps libcurl from using signals for its time-outs, which matters when several threads
    // transfer at once.
    if ((rc = curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L)) != CURLE_OK) {
        return SetupFailure(rc, u"LibCurl初始化 设置CURLOPT_NOSIGNAL 失败");
    }
    // Redirects are followed here. SetHeaderLines sets how many may be followed.
    if ((rc = curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L)) != CURLE_OK) {
        return SetupFailure(rc, u"LibCurl初始化 设置CURLOPT_FOLLOWLOCATION失败");
    }
    // A redirect never leaves HTTPS.
    if ((rc = curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https")) != CURLE_OK) {
        return SetupFailure(rc, u"LibCurl初始化 设置CURLOPT_REDIR_PROTOCOLS失败");
    }
    if ((rc = curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1))) != CURLE_OK) {
        return SetupFailure(rc, u"LibCurl初始化 设置CURLOPT_HTTP_VERSION失败");
    }
    if ((rc = curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, SecondsToMs(kConnectTimeoutSeconds))) != CURLE_OK) {
        return SetupFailure(rc, u"LibCurl初始化 设置CURLOPT_CONNECTTIMEOUT失败");
    }
    // Set last, after every other option, and only when this thread has a stoppable scope.
    WatchTransferStop(curl);
    return ResultData(std::string(), std::u16string(), 0);
}

// Reads the status, stores it as the last transfer, and logs the response if traffic logging is
// on.
ResultData MakeHttpResult(CURL* curl, int transportCode, std::string response, const std::string& url) {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    const int httpStatus = static_cast<int>(status);
    StoreLastTransfer(transportCode, httpStatus);
    if (LogsTraffic()) {
        LogHttpResponse(url, transportCode, httpStatus, response);
    }
    // A body cut off after the status line is a failure, not an empty success.
    if (httpStatus == 200 && transportCode == CURLE_OK) {
        return ResultData(std::move(response), std::u16string(kHttpOkText), 200);
    }
    // A refusal of the session gets the log-in-again text. Any other failure gets both codes, for
    // example "7-0" when the connect failed.
    ResultData result = RefusesSession(httpStatus)
                            ? ResultData(transportCode, std::u16string(kHttpLoginAgainText), httpStatus)
                            : ResultData(transportCode, FailureText(transportCode, httpStatus), httpStatus);
    // libcurl counts the request's bytes once it has sent them, whatever ended the transfer after.
    long requestSize = 0;
    curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &requestSize);
    // Example: a 500 answer after the request was sent leaves requestUnsent false, while a failed
    // name lookup sets it.
    result.requestUnsent = transport_detail::IsUnsentFailure(transportCode) || requestSize == 0;
    return result;
}

// --- The session end ---

void EndSessionOnAuthError(const ResultData& result) {
    // Only a status that RefusesSession takes ends the session, and then the task thread is
    // stopped as well.
    if (RefusesSession(result.httpStatus)) {
        EndSession(result.httpStatus, true);
    }
}

// The stopper runs even when the session is already over. exchange lets only the first caller that
// finds loggedIn true store the status and post the kick-off. Returns whether this call ended the
// session.
bool EndSession(int httpStatus, bool stopTaskThread) {
    GlobalData& data = GlobalData::GetInstance();
    if (stopTaskThread) {
        // Setting the stop flag twice does no harm; the kick-off below must happen once only.
        std::function<void()> stopper;
        {
            std::lock_guard lock(g_hookLock);
            stopper = g_httpThreadStopper;
        }
        if (stopper) {
            stopper();
        }
    }
    if (!data.loggedIn.exchange(false)) {
        return false;
    }
    data.lastHttpStatus.store(httpStatus);
    KickOff();
    return true;
}

// Posts WM_KICK_OFF to the main window only once logged out and when that window is known.
// PostMessage returns at once and does not wait for the window to handle it.
bool KickOff() {
    GlobalData& data = GlobalData::GetInstance();
    const HWND mainWnd = data.systemConf.mainWnd;
    if (data.loggedIn.load() || !mainWnd) {
        return false;
    }
    Logger::GetInstance().Info("POST MSG : WM_KICK_OFF (TO Main Wnd)");
    return PostMessage(mainWnd, WM_KICK_OFF, 0, 0) != FALSE;
}

// Replaces the stopper under the lock. EndSession copies it and calls it outside the lock.
void SetHttpThreadStopper(std::function<void()> stopper) {
    std::lock_guard lock(g_hookLock);
    g_httpThreadStopper = std::move(stopper);
}

// Scopes nest: each one points the thread at its own token and restores the previous pointer when
// it is destroyed. The pointer refers to m_stop, so a scope must end on its own thread and in
// reverse order of opening.
TransferStopScope::TransferStopScope(std::stop_token stop) : m_stop(std::move(stop)), m_previous(t_transferStop) {
    t_transferStop = &m_stop;
}

TransferStopScope::~TransferStopScope() {
    t_transferStop = m_previous;
}

// False on a thread with no open scope.
bool TransferStopRequested() {
    return t_transferStop && t_transferStop->stop_requested();
}

// --- Bodies, names and the DNS cache ---

std::string BuildFormBody(CURL* curl, const FieldMap& fields) {
    // Keys go in as they are and values are escaped. For example, a = "x y" gives "a=x%20y". A
    // value that fails to escape leaves "a=" with nothing after it.
    std::string body;
    for (const auto& [key, value] : fields) {
        char* escaped = curl_easy_escape(curl, value.data(), static_cast<int>(value.size()));
        if (!body.empty()) {
            body += '&';
        }
        body += key;
        body += '=';
        if (escaped) {
            body += escaped;
            curl_free(escaped);
        }
    }
    return body;
}

// The DNS cache time-out is set even when no share exists, and then applies to the handle's own
// cache.
void ShareDnsCache(CURL* curl) {
    if (CURLSH* share = DnsShare()) {
        curl_easy_setopt(curl, CURLOPT_SHARE, share);
    }
    curl_easy_setopt(curl, CURLOPT_DNS_CACHE_TIMEOUT, kDnsCacheSeconds);
}

// Built once per process, or again after ResetResolvePinsForTest. An entry with two colons is
// taken as a ready "host:port:address" line. Any other entry is resolved now, so "h" becomes
// "h:443:" followed by the address found. Entries that do not resolve are skipped, and a failed
// append keeps the list built so far.
const curl_slist* BuildResolvePins() {
    std::lock_guard lock(g_pinLock);
    if (g_pinsBuilt) {
        return g_pins;
    }
    g_pinsBuilt = true;
    std::vector<std::string> entries;
    SplitString(AppSettings::Get(settings::kResolvePins), ",", entries);
    for (const std::string& entry : entries) {
        const size_t first = entry.find(':');
        const size_t second = first == std::string::npos ? std::string::npos : entry.find(':', first + 1);
        std::string line;
        if (second != std::string::npos) {
            line = entry;
        } else {
            std::string host;
            std::string port;
            const std::string address = ResolveHostAddress(entry, host, port);
            Logger::GetInstance().Info("host:" + host + ", ip:" + address + ", port:" + port);
            if (!address.empty()) {
                line = host + ":" + port + ":" + address;
            }
        }
        if (!line.empty()) {
            if (curl_slist* longer = curl_slist_append(g_pins, line.c_str())) {
                g_pins = longer;
            }
        }
    }
    if (g_pins) {
        // Kept for the rest of the process, so that a handle still holding the list never sees it
        // freed.
        g_retiredPins.emplace_back(g_pins);
    }
    return g_pins;
}

// Forgets the list without freeing it: g_retiredPins still owns it for handles that were given it.
void ResetResolvePinsForTest() {
    std::lock_guard lock(g_pinLock);
    g_pinsBuilt = false;
    g_pins = nullptr;
}

// Strips a scheme, cuts at the first "/", "," or ";", and splits off a port that defaults to 443.
// The first IPv4 address wins even when IPv6 entries come earlier; IPv6 is used only when no IPv4
// address is found. Returns empty when the host is empty or the lookup fails.
std::string ResolveHostAddress(const std::string& url, std::string& host, std::string& port) {
    std::string text = TrimString(url, " \t\r\n");
    if (const size_t scheme = text.find("://"); scheme != std::string::npos) {
        text = text.substr(scheme + 3);
    }
    for (const char stop : {'/', ',', ';'}) {
        if (const size_t at = text.find(stop); at != std::string::npos) {
            text.resize(at);
        }
    }
    if (const size_t colon = text.find(':'); colon != std::string::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    } else {
        host = text;
        port = "443";
    }
    if (host.empty()) {
        return {};
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_family = AF_UNSPEC;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
        return {};
    }
    std::string address;
    char buffer[INET6_ADDRSTRLEN] = {};
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
            if (inet_ntop(AF_INET, &in->sin_addr, buffer, sizeof buffer)) {
                address = buffer;
                break;
            }
        } else if (entry->ai_family == AF_INET6 && address.empty()) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(entry->ai_addr);
            if (inet_ntop(AF_INET6, &in6->sin6_addr, buffer, sizeof buffer)) {
                address = buffer;
            }
        }
    }
    freeaddrinfo(found);
    return address;
}

// --- Log lines ---

bool IsSecretKey(std::string_view key) {
    // Matching ignores case. The listed names must match whole, while the parts match anywhere:
    // "X-Auth-Token" is a secret through "token", but "signal" is not one, since "sign" only
    // matches whole.
    const std::string lower = ToLowerA(key);
    static constexpr std::string_view kExact[] = {"pwd",         "sign",      "accessid",   "cookie",
                                                  "set-cookie",  "sessionid", "jsessionid", "ossaccesskeyid",
                                                  "accesskeyid", "apikey"};
    for (const std::string_view exact : kExact) {
        if (lower == exact) {
            return true;
        }
    }
    static constexpr std::string_view kParts[] = {"token",     "password",      "passwd", "secret",
                                                  "signature", "authorization", "policy"};
    for (const std::string_view part : kParts) {
        if (lower.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A body is treated as JSON when its first non-blank character is "{" or "["; any other body is
// treated as a form. Secrets are masked before the text is cut, so a cut cannot leave part of a
// secret visible.
std::string RedactBodyForLog(std::string_view body) {
    const size_t first = body.find_first_not_of(" \t\r\n");
    const bool json = first != std::string_view::npos && (body[first] == '{' || body[first] == '[');
    const std::string masked = json ? MaskJsonSecrets(body) : MaskFormSecrets(body);
    return CutForLog(masked, kLoggedBodyLimit);
}

std::string RedactUrlForLog(std::string_view url) {
    return MaskSpans(url, UrlSecretSpans(url));
}

// Header values are masked by their names. The field "payload" is redacted as a whole body, and
// every other field is masked like a header value.
void LogHttpRequest(HttpMethod method, const std::string& url, int timeoutSeconds, const FieldMap& headers,
                    const FieldMap& fields) {
    std::string line = std::string(method == HttpMethod::Get ? "http get " : "http post ") + RedactUrlForLog(url) +
                       ", timeout: " + std::to_string(timeoutSeconds) + ", headers: ";
    for (const auto& [key, value] : headers) {
        line += key + "=" + MaskedValue(key, value) + "&";
    }
    line += ", fields: ";
    for (const auto& [key, value] : fields) {
        line += key + "=" + (key == "payload" ? RedactBodyForLog(value) : MaskedValue(key, value)) + "&";
    }
    Logger::GetInstance().Info(line);
}

// A hop that carried the session and stopped at its redirect may have its line kept back by
// SessionHops::HoldStopLine. When that call returns false, the line is logged here.
void LogHttpResponse(const std::string& url, int transportCode, int httpStatus, const std::string& response) {
    std::string line = "url: " + RedactUrlForLog(url) + ", curl code: " + std::to_string(transportCode) +
                       ", http code : " + std::to_string(httpStatus) + ", response: " + RedactBodyForLog(response);
    // A hop that carried the session stops at its redirect on purpose; its walk tells what became of it.
    if (transportCode == CURLE_TOO_MANY_REDIRECTS && SessionHops::HoldStopLine(url, line)) {
        return;
    }
    Logger::GetInstance().Info(line);
}

// --- Last transfer, settings and hooks ---

LastServiceResult GetLastTransfer() {
    // The code and status of the most recent attempt on any thread; 0 and 0 before any transfer.
    return LastServiceResult{g_lastTransportCode.load(), g_lastHttpStatus.load()};
}

void StoreLastTransfer(int transportCode, int httpStatus) {
    g_lastTransportCode.store(transportCode);
    g_lastHttpStatus.store(httpStatus);
}

// Examples: 10 and 45 both give 60, while 46 stays 46.
int EffectiveTimeoutSeconds(int timeoutSeconds) {
    return timeoutSeconds <= kConnectTimeoutSeconds ? kPostTimeoutSeconds : timeoutSeconds;
}

// Points the platform's error texts, URL redaction for logs, and the support table fetch at this
// transport.
void InstallServiceHooks() {
    SetLastServiceResultSource(&GetLastTransfer);
    SetPlatformUrlRedactor(&RedactUrlForLog);
    ConfigManager::GetInstance().SetSupportImFetcher(&FetchSupportImTable);
}

// Uses a total budget of 10 s. SetCommonCurlOptions first sets 60 s, because 10 is 45 or less, but
// the deadline then trims every attempt to what is left.
ResultData FetchSupportImTable() {
    const std::string url = Utf16ToUtf8(ServiceUrl(kApiSupportImV2)) + Utf16ToUtf8(kSupportImVersionQuery);
    return HttpGetWithin(url, kSupportImFetchSeconds);
}

// A length below 1 ms is stored as 1.
void SetTransportSecondLength(std::chrono::milliseconds length) {
    g_msPerSecond.store(std::max<long>(1, static_cast<long>(length.count())));
}

// An empty function turns observation off. Only AttemptRecorders made after this call see the
// change.
void SetTransferObserver(std::function<void(const TransferAttempt&)> observer) {
    std::lock_guard lock(g_hookLock);
    g_observed.store(static_cast<bool>(observer));
    g_observer = std::move(observer);
}
