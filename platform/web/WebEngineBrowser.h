#pragma once

#include <string>
#include <string_view>
#include <vector>

// The embedded browser of the web-page window: Qt WebEngine behind the web control of
// platform/dui. Only programs and tests that show pages link this library.

// Before the application object exists: the engine's process-wide choices. As root (tests, CI)
// the browser's own sandbox cannot start, so it runs without it there.
void PrepareWebEngine();
// The web control of every window from now on draws its page with Qt WebEngine.
void InstallWebEngineBrowser();

// True when the PEM chain (leaf first) verifies against the CA bundle and names the host (a
// name or an IP address). Errors go to *error.
bool VerifyChainWithBundle(const std::vector<std::string>& derChain, const std::string& caBundle, std::string_view host,
                           std::string* error = nullptr);

// "https://host:port" of an address (the port only when it is not the scheme's default); empty
// when the address has none.
std::u16string OriginOf(std::u16string_view url);
