#pragma once

#include <QString>
#include <QUrl>

#include <string>
#include <string_view>
#include <vector>

// The checks of the embedded browser that need no browser: compiled into the browser module and
// into the programs that test them.

// True when the PEM chain (leaf first) verifies against the CA bundle and names the host (a
// name or an IP address). Errors go to *error.
bool VerifyChainWithBundle(const std::vector<std::string>& derChain, const std::string& caBundle, std::string_view host,
                           std::string* error = nullptr);

// "https://host:port" of an address (the port only when it is not the scheme's default); empty
// when the address has none.
std::u16string OriginOf(std::u16string_view url);
QString OriginOfUrl(const QUrl& url);
