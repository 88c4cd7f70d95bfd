#include "service/ServiceOrigin.h"

#include "foundation/AppSettings.h"
#include "foundation/GlobalData.h"
#include "foundation/TextUtils.h"

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>

namespace {

constexpr int kMaxHops = 5;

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

bool DownloadKeepingSession(DownloadProgress* progress, CURL* curl, const std::string& url,
                            std::u16string_view localPath) {
    if (!curl) {
        return false;
    }
    std::string next = url;
    for (int hop = 0; hop < kMaxHops && !next.empty(); ++hop) {
        const FieldMap headers = SessionHeadersFor(next);
        const bool withSession = !headers.empty();
        if (curl_easy_setopt(curl, CURLOPT_MAXREDIRS, withSession ? 0L : -1L) != CURLE_OK) {
            return false;
        }
        if (HttpDownloadFileWithProgress(progress, curl, next, headers, localPath)) {
            return true;
        }
        char* location = nullptr;
        if (!withSession || curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || !location) {
            return false;
        }
        next = location;
        // The same rule as the redirects libcurl follows itself.
        if (const std::optional<Origin> origin = ReadOrigin(next); !origin || origin->scheme != "https") {
            return false;
        }
    }
    return false;
}
