#pragma once

#include "tools/standin/StandinServer.h"

namespace standin {

// The public web site's pages that the program shows in its web-page window (contact, terms,
// privacy, the manual) and pages for tests of the window's bridge under /test/:
//   resize.html      calls ResizeDialog(800, 500), or ResizeDialog(w, h) with ?w=..&h=..
//   startlogin.html  calls StartLogin with one argument only
//   onclose.html     calls onclose(2), in lower case
//   probe.html       calls ResizeDialog(640, 420) when it finds the bridge
//   away.html?to=U   goes on to the address U
// Each test page puts the outcome into its title ("resized", "error:DISP_E_BADPARAMCOUNT",
// "no-bridge", ...). Served without a session, as a web site is.
void InstallWebSitePages(StandinServer& server);

} // namespace standin
