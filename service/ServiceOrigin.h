#pragma once

#include "service/HttpTransport.h"

#include <curl/curl.h>

#include <string>
#include <string_view>

// Where the session may travel. The service names addresses of its own (an installer, a
// document) that may lie on other hosts, and its own addresses may answer with a redirect to one;
// the session headers go only to the service's own origin and only over HTTPS, so a host the
// service points at never learns the agent's token.

// True when the address is HTTPS on the scheme, host and port of the configured service base
// (ports compared after defaulting to 443); an address with user information never is.
bool IsServiceOrigin(std::string_view url);
// The request parameters of the session for that address, or none for any other address.
FieldMap SessionHeadersFor(std::string_view url);
// True when header lines hold one of the request parameters (which only the service may get).
bool CarriesSession(const FieldMap& headers);

// What a request sends that a redirect may carry on.
enum class HopBody {
    None,   // nothing: a GET or a download
    Post,   // a form, JSON or multipart post: 301 to 303 make it a GET, as libcurl makes them
    Upload, // an upload to the storage, which a GET would not store: only 307 and 308 lead on
};

// The hops of one transfer, the way every transfer of the program goes: each hop carries the
// transfer's own header lines and the session's where SessionHeadersFor allows it. libcurl would
// carry the same header lines along a redirect to any host, so while they hold a request parameter
// it follows none (SetHeaderLines); the transfer stops at the redirect and its address becomes the
// next hop here. A hop without them lets libcurl follow on its own, as far as RedirectsLeft(): the
// transfer follows kMaxRedirects in all, however they are followed.
// While it lives it is its thread's walk: the log line of a hop that stopped at its redirect waits
// for Follow, which logs the redirect as followed, or the line as the failure it then is.
class SessionHops {
public:
    // A request parameter among ownHeaders is dropped: the session comes from SessionHeadersFor.
    SessionHops(CURL* curl, std::string url, FieldMap ownHeaders = {});
    ~SessionHops();
    SessionHops(const SessionHops&) = delete;
    SessionHops& operator=(const SessionHops&) = delete;

    const std::string& Url() const { return m_url; }
    const FieldMap& Headers() const { return m_headers; }
    int RedirectsLeft() const { return kMaxRedirects - m_redirects; }

    // After a hop that did not succeed: true when it stopped at a redirect that leads on, and the
    // next hop is then Url() with Headers(). Later hops may use HTTPS only, as libcurl's own
    // redirects. The body of a request goes only to the service: a redirect that keeps the method
    // (307, 308) of a request with a body leads on only within its origin.
    bool Follow(HopBody body = HopBody::None);
    // Whether the last redirect keeps a request's method and body; 301, 302 and 303 make it a GET.
    bool KeepsMethod() const { return m_keepsMethod; }

    // The answer line of a hop of the thread's walk that stopped at its redirect: kept for the walk,
    // true, when the hop is the walk's present one and carried the session.
    static bool HoldStopLine(const std::string& url, std::string line);

private:
    void LogStopLine();

    CURL* m_curl;
    std::string m_url;
    FieldMap m_own;
    FieldMap m_headers;
    int m_redirects = 0;
    bool m_keepsMethod = true;
    std::string m_stopLine;
    SessionHops* m_outer;
};
