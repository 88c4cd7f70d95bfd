// The upgrade check at start and from the settings, and the installer it announces. The record is
// the data's "upgrade" object (none: no newer version); tests set it with EditData.

#include "tools/standin/StandinDetail.h"
#include "tools/standin/StandinService.h"

#include <string>

namespace standin {

using namespace detail;
using json = nlohmann::json;

std::string StandinService::UpgradeInstallerScript() {
    // Run from its path by the client; it leaves a mark beside itself for the tests to find.
    return "#!/bin/sh\n"
           "# The stand-in's installer: it only records that it was started.\n"
           "echo started > \"$0.started\"\n";
}

void StandinService::InstallUpgradeRoutes() {
    auto check = [this](const RecordedRequest&, httplib::Response& response) {
        std::lock_guard lock(m_lock);
        const json record = m_data.value("upgrade", json{{"upgrade", false}});
        Reply(response, 1, "", record);
    };
    m_server.Route("GET", "/client/upgrade/check", check);
    m_server.Route("GET", "/client/upgrade/latest", check);
    // Open: the installer may be fetched from an address the session does not travel to.
    m_server.Route(
        "GET", kUpgradeInstallerPath,
        [](const RecordedRequest&, httplib::Response& response) {
            response.set_content(UpgradeInstallerScript(), "application/octet-stream");
        },
        RouteOptions::Open());
}

} // namespace standin
