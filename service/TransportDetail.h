#pragma once

#include "service/HttpTransport.h"

#include <curl/curl.h>

#include <string>

// Pieces that the transfers of the service layer share; not for callers outside service/.
namespace transport_detail {

// libcurl's global state, set up once before the first handle.
void EnsureCurlGlobal();

// A failure that shows the request never reached the service: the name, the connection or the TLS
// handshake failed.
bool IsUnsentFailure(int code);

// A POST is sent again only after a failure that means it never reached the service (name,
// connect, TLS handshake); a GET keeps all its attempts.
bool PostMayRetry(CURL* curl, int code);

// The write callback into a std::string; 0 (an error for libcurl) when there is no string.
size_t AppendToString(char* data, size_t size, size_t count, void* target);

// One line "key: value" per entry, in map order; null for an empty map. The caller frees it.
curl_slist* BuildHeaderList(const FieldMap& headers);

// Sets the list as the transfer's header lines (headers are its entries) and how far libcurl may
// follow redirects with them: libcurl sends them on to any host, so while they carry a request
// parameter it follows none and SessionHops takes the next step; otherwise the redirects the
// transfer has left. Every transfer sets its header lines here, even none, so a reused handle keeps
// no older list.
CURLcode SetHeaderLines(CURL* curl, const curl_slist* list, const FieldMap& headers, int redirectsLeft = kMaxRedirects);

// Milliseconds of a time-out given in seconds, at the present second length.
long SecondsToMs(int seconds);

// Pairs with every attempt of a transfer: captures the header block that goes out (only while a
// test observer is installed) and, after the attempt, stores its code and status as the last
// transfer and reports it.
class AttemptRecorder {
public:
    AttemptRecorder(CURL* curl, std::string url);
    void Begin();
    // Returns the HTTP status of the attempt (0 when none arrived).
    int Finish(int transportCode);

private:
    CURL* m_curl;
    std::string m_url;
    bool m_observed = false;
    std::string m_headers;
};

// Lets the transfer abort when the thread's TransferStopScope is asked to stop.
void WatchTransferStop(CURL* curl);
// curl_easy_perform, but a stop of the thread's TransferStopScope ends the transfer at once (as
// CURLE_ABORTED_BY_CALLBACK), also while it waits for a server that does not answer; the
// transfer callbacks alone would notice it only at their next call, up to a second later.
int PerformStoppable(CURL* curl);

// Frees a curl_slist at the end of a scope.
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

} // namespace transport_detail
