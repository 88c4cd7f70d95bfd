#include "service/ServiceOrigin.h"

#include "foundation/AppSettings.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Origin {
    std::string scheme;
    std::string host;
    std::string port;
};

// libcurl's own reading of the address: the one the transfer will use, so no second parser can
// disagree with it about where the request goes.
std::optional<Origin> ReadOrigin(std::string_view url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    auto part = [&](CURLUPart which, unsigned int flags) -> std::optional<std::string> {
        char* text = nullptr;
        if (curl_url_get(handle.get(), which, &text, flags) != CURLUE_OK || !text) {
            return std::nullopt;
        }
        std::string value(text);
        curl_free(text);
        return value;
    };
    // Credentials in the address are how "https://service@elsewhere/" hides another host.
    if (part(CURLUPART_USER, 0) || part(CURLUPART_PASSWORD, 0)) {
        return std::nullopt;
    }
    const auto scheme = part(CURLUPART_SCHEME, 0);
    const auto host = part(CURLUPART_HOST, 0);
    const auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port) {
        return std::nullopt;
    }
    return Origin{ToLowerA(*scheme), ToLowerA(*host), *port};
}

} // namespace

bool IsServiceOrigin(std::string_view url) {
    const std::optional<Origin> target = ReadOrigin(url);
    const std::optional<Origin> service = ReadOrigin(AppSettings::Get(settings::kServiceBase));
    return target && service && target->scheme == "https" && service->scheme == "https" &&
           target->host == service->host && target->port == service->port;
}

FieldMap SessionHeadersFor(std::string_view url) {
    if (!IsServiceOrigin(url)) {
        return {};
    }
    return GlobalData::GetInstance().loginUser.GetRequestParams();
}

namespace {

// The request parameters' names: the three every session has, and any other it carries now.
std::vector<std::string> RequestParameterNames() {
    std::vector<std::string> names = {"token", "userId", "companyId"};
    for (const auto& [key, value] : GlobalData::GetInstance().loginUser.GetRequestParams()) {
        names.push_back(key);
    }
    return names;
}

FieldMap HopHeaders(const FieldMap& own, std::string_view url) {
    FieldMap headers = own;
    headers.merge(SessionHeadersFor(url));
    return headers;
}

FieldMap WithoutRequestParameters(FieldMap headers) {
    for (const std::string& key : RequestParameterNames()) {
        headers.erase(key);
    }
    return headers;
}

thread_local SessionHops* t_walk = nullptr;

} // namespace

bool CarriesSession(const FieldMap& headers) {
    // An empty header line is never sent.
    return std::ranges::any_of(RequestParameterNames(), [&](const std::string& key) {
        const auto found = headers.find(key);
        return found != headers.end() && !found->second.empty();
    });
}

SessionHops::SessionHops(CURL* curl, std::string url, FieldMap ownHeaders)
    : m_curl(curl), m_url(std::move(url)), m_own(WithoutRequestParameters(std::move(ownHeaders))),
      m_headers(HopHeaders(m_own, m_url)), m_outer(t_walk) {
    // A handle the caller used before may still be held to the redirects' protocols.
    curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "all");
    t_walk = this;
}

SessionHops::~SessionHops() {
    // A walk given up at its redirect (a stopped transfer) still logs how its last hop ended.
    LogStopLine();
    t_walk = m_outer;
}

bool SessionHops::HoldStopLine(const std::string& url, std::string line) {
    SessionHops* walk = t_walk;
    if (!walk || walk->m_url != url || !CarriesSession(walk->m_headers)) {
        return false;
    }
    walk->m_stopLine = std::move(line);
    return true;
}

void SessionHops::LogStopLine() {
    if (!m_stopLine.empty()) {
        Logger::GetInstance().Info(m_stopLine);
        m_stopLine.clear();
    }
}

bool SessionHops::Follow(HopBody body) {
    char* location = nullptr;
    // Only a hop that carried the session was stopped at its redirect; libcurl followed the others.
    if (!CarriesSession(m_headers) || curl_easy_getinfo(m_curl, CURLINFO_REDIRECT_URL, &location) != CURLE_OK ||
        !location) {
        LogStopLine();
        return false;
    }
    long status = 0;
    curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &status);
    const std::string next = location;
    m_keepsMethod = status == 307 || status == 308;
    const bool bodyRefused = (body == HopBody::Upload && !m_keepsMethod) ||
                             (body != HopBody::None && m_keepsMethod && !IsServiceOrigin(next));
    // An address off HTTPS is then refused by libcurl itself, as its own redirects are.
    if (m_redirects >= kMaxRedirects || bodyRefused ||
        curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "https") != CURLE_OK) {
        LogStopLine();
        return false;
    }
    m_stopLine.clear();
    if (Logger::GetInstance().GetLevel() == 1) {
        Logger::GetInstance().Info("redirect " + std::to_string(status) + " followed to " + RedactUrlForLog(next));
    }
    ++m_redirects;
    m_url = next;
    m_headers = HopHeaders(m_own, m_url);
    return true;
}
