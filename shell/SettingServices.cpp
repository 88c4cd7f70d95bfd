#include "shell/SettingServices.h"

#include "foundation/Endpoints.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/SystemUtils.h"
#include "foundation/TextUtils.h"

SettingServices& GetSettingServices() {
    static SettingServices services;
    return services;
}

std::u16string BuildAdminPageAddress(std::u16string_view pagePath) {
    return ServiceUrl(kApiJump) + u"?nextUrl=" + UrlEncodeW(pagePath) + u"&" +
           GlobalData::GetInstance().loginUser.BuildQueryString() + u"&random=" + GetTickText();
}

void OpenAdminPage(std::u16string_view pagePath) {
    // The address itself carries the session token; only the page goes to the log, at any level.
    Logger::GetInstance().InfoW(u"OpenAdminPage " + std::u16string(pagePath));
    ShellOpen(BuildAdminPageAddress(pagePath));
}
