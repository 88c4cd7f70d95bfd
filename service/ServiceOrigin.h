#pragma once

#include "service/HttpTransfers.h"
#include "service/HttpTransport.h"

#include <string_view>

// Where the session may travel. The service names addresses of its own (an installer, a
// document) that may lie on other hosts; the session headers go only to the service's own origin
// and only over HTTPS, so a host the service points at never learns the agent's token.

// True when the address is HTTPS on the scheme, host and port of the configured service base
// (ports compared after defaulting to 443); an address with user information never is.
bool IsServiceOrigin(std::string_view url);
// The request parameters of the session for that address, or none for any other address.
FieldMap SessionHeadersFor(std::string_view url);

// HttpDownloadFileWithProgress on the caller's handle, with the session only where it may go.
// libcurl would carry the session's headers along a redirect to any host; while they are attached
// the transfer stops at a redirect instead, and the next HTTPS address is fetched here with the
// headers that address may have (a few hops at most).
bool DownloadKeepingSession(DownloadProgress* progress, CURL* curl, const std::string& url,
                            std::u16string_view localPath);
