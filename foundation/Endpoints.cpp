/*
 * Builds URLs by reading an origin setting at each call, trimming trailing slashes from it and
 * appending a path. The help site is returned as configured, with no trimming.
 */
#include "foundation/Endpoints.h"

#include "foundation/AppSettings.h"
#include "foundation/TextUtils.h"

namespace {

// A configured origin may carry a trailing "/" by mistake; joining must never double it.
std::u16string Origin(const SettingDecl& decl) {
    // The setting is read on every call, so a changed origin applies to the next URL built.
    std::u16string origin = Utf8ToUtf16(AppSettings::Get(decl));
    // Every trailing slash is removed, so a base ending in "//" loses both.
    while (!origin.empty() && origin.back() == u'/') {
        origin.pop_back();
    }
    return origin;
}

} // namespace

std::u16string ServiceUrl(std::u16string_view path) {
    return Origin(settings::kServiceBase) + std::u16string(path);
}

std::u16string WebSiteUrl(std::u16string_view path) {
    return Origin(settings::kWebSiteBase) + std::u16string(path);
}

std::u16string HomePageUrl() {
    // The query is appended directly to the trimmed origin, with no slash between them.
    return Origin(settings::kWebSiteBase) + u"?from=" + std::u16string(kChannelCode);
}

std::u16string HelpSiteUrl() {
    return Utf8ToUtf16(AppSettings::Get(settings::kHelpSite));
}
