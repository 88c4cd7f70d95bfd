#pragma once

#include "tools/standin/StandinServer.h"

#include <functional>
#include <string>

namespace standin {

// "/client/jump": the browser's way into an administration page of the service. The session token
// comes in the query ("token"), as the program builds the address from its request parameters; a
// known session is sent on to the page named by "nextUrl" (a path of this server), anything else
// gets 401. The six back-office pages answer a small page each. Every request is recorded like any other, so tests read
// the address the program opened.
void InstallAdminJumpRoute(StandinServer& server, std::function<bool(const std::string& token)> isSession);

// "/images/kalvendo-template.xls": the sample sheet of the Excel import, which the settings window and
// the import window open in the browser.
void InstallImportSampleSheet(StandinServer& server);

} // namespace standin
