/*
 * Derives a page's origin and checks a certificate chain against a CA bundle file with OpenSSL,
 * for the embedded browser. OriginOfUrl lowercases the scheme and host and drops the port when it
 * is the scheme's default; OriginOf wraps it for UTF-16 text. VerifyChainWithBundle parses DER
 * certificates, takes the first as the leaf and the rest as untrusted intermediates, trusts only
 * the bundle's CAs, and checks the host as an IP address or a name.
 */
#include "platform/web/WebSecurity.h"

#include "platform/win/QtText.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

QString OriginOfUrl(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) {
        return {};
    }
    const QString scheme = url.scheme().toLower();
    QString origin = scheme + QStringLiteral("://") + url.host(QUrl::FullyEncoded).toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
    if (url.port() != -1 && url.port() != defaultPort) {
        origin += QLatin1Char(':') + QString::number(url.port());
    }
    return origin;
}

std::u16string OriginOf(std::u16string_view url) {
    return FromQString(OriginOfUrl(QUrl(ToQString(url))));
}

bool VerifyChainWithBundle(const std::vector<std::string>& derChain, const std::string& caBundle, std::string_view host,
                           std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    if (derChain.empty()) {
        return fail("no certificate");
    }
    std::vector<std::unique_ptr<X509, decltype(&X509_free)>> certificates;
    for (const std::string& der : derChain) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
        X509* certificate = d2i_X509(nullptr, &bytes, static_cast<long>(der.size()));
        if (!certificate) {
            return fail("unreadable certificate");
        }
        certificates.emplace_back(certificate, &X509_free);
    }
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), &X509_STORE_free);
    if (!store || X509_STORE_load_file(store.get(), caBundle.c_str()) != 1) {
        return fail("cannot read the CA bundle");
    }
    auto freeStack = [](STACK_OF(X509) * stack) { sk_X509_free(stack); };
    std::unique_ptr<STACK_OF(X509), decltype(freeStack)> untrusted(sk_X509_new_null(), freeStack);
    // The stack only borrows the intermediates: sk_X509_free frees the stack, not its elements,
    // and the vector keeps owning the certificates.
    for (size_t i = 1; i < certificates.size(); ++i) {
        sk_X509_push(untrusted.get(), certificates[i].get());
    }
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(), &X509_STORE_CTX_free);
    if (!context || X509_STORE_CTX_init(context.get(), store.get(), certificates[0].get(), untrusted.get()) != 1) {
        return fail("cannot set up the check");
    }
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context.get());
    const std::string name(host);
    const bool isAddress = X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str()) == 1;
    if (!isAddress && X509_VERIFY_PARAM_set1_host(param, name.c_str(), name.size()) != 1) {
        return fail("bad host name");
    }
    if (X509_verify_cert(context.get()) != 1) {
        return fail(X509_verify_cert_error_string(X509_STORE_CTX_get_error(context.get())));
    }
    return true;
}
