/*
 * Creates P-256 EC keys and X.509 certificates at run time and writes them as PEM files.
 * MakeCertificate builds one certificate: a random positive serial, a validity window from an hour
 * ago to thirty days ahead, a common name, the issuer's name or its own, and extensions that
 * differ for a CA and a server leaf. It then signs with the issuer's key or its own.
 * MakeCertificateAuthority chains a CA to a leaf it signs, while MakeSelfSignedCertificate makes a
 * single leaf. Every failure returns false through Fail, which reads the text from the OpenSSL
 * error queue.
 */
#include "tools/standin/StandinCertificates.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace standin {

namespace {

// The deleters let unique_ptr free the OpenSSL objects on every early return, so no failure path
// leaks a key or a certificate.
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using CertPtr = std::unique_ptr<X509, CertDeleter>;

// Thirty days: 30 × 86400 = 2,592,000 seconds.
constexpr long kValiditySeconds = 30L * 24 * 3600;

std::string LastOpenSslError() {
    const unsigned long code = ERR_get_error();
    // ERR_get_error pops the oldest queued error; when the queue is empty the fallback text is
    // returned unchanged.
    char text[256] = "unknown OpenSSL error";
    if (code != 0) {
        ERR_error_string_n(code, text, sizeof text);
    }
    return text;
}

bool AddExtension(X509* cert, X509V3_CTX& ctx, int nid, const char* value) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!extension) {
        return false;
    }
    // The extension is freed whether or not adding it worked, because X509_add_ext keeps its own
    // copy.
    const bool added = X509_add_ext(cert, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

std::string AltNames(const std::vector<std::string>& extraDnsNames) {
    std::string names = "IP:127.0.0.1,DNS:localhost";
    for (const std::string& name : extraDnsNames) {
        names += ",DNS:" + name;
    }
    return names;
}

// issuer null: the certificate signs itself.
CertPtr MakeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, bool isCa,
                        const std::vector<std::string>& extraDnsNames = {}) {
    CertPtr cert(X509_new());
    if (!cert) {
        return nullptr;
    }
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the 16-byte serial positive when it is read as a DER integer.
    serial[0] &= 0x7F;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    const bool serialSet = number && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
    BN_free(number);
    X509_NAME* name = X509_get_subject_name(cert.get());
    // Version value 2 means X.509 v3, which the extensions need, and notBefore lies one hour back
    // so a slightly late clock still accepts the certificate. Without an issuer, the issuer name
    // is the certificate's own subject.
    if (!serialSet || X509_set_version(cert.get(), 2) != 1 ||
        !X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) ||
        !X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValiditySeconds) || X509_set_pubkey(cert.get(), key) != 1 ||
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName), -1,
                                   -1, 0) != 1 ||
        X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name) != 1) {
        return nullptr;
    }
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // A self-signed certificate acts as its own issuer in the context, so the key identifier
    // extensions resolve against itself.
    X509V3_set_ctx(&ctx, issuer ? issuer : cert.get(), cert.get(), nullptr, nullptr, 0);
    bool ok = AddExtension(cert.get(), ctx, NID_basic_constraints, isCa ? "critical,CA:TRUE" : "critical,CA:FALSE") &&
              AddExtension(cert.get(), ctx, NID_subject_key_identifier, "hash");
    if (isCa) {
        ok = ok && AddExtension(cert.get(), ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        ok = ok && AddExtension(cert.get(), ctx, NID_key_usage, "critical,digitalSignature,keyEncipherment") &&
             AddExtension(cert.get(), ctx, NID_ext_key_usage, "serverAuth") &&
             AddExtension(cert.get(), ctx, NID_subject_alt_name, AltNames(extraDnsNames).c_str());
        // Only a CA-signed leaf gets an authority key identifier, which is taken from the issuer's
        // subject key identifier.
        if (issuer) {
            ok = ok && AddExtension(cert.get(), ctx, NID_authority_key_identifier, "keyid:always");
        }
    }
    // A CA-signed leaf is signed with the issuer's key, and any other certificate with its own
    // key.
    if (!ok || X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) == 0) {
        return nullptr;
    }
    return cert;
}

bool WriteCertificate(const std::filesystem::path& path, X509* cert) {
    BIO* file = BIO_new_file(path.c_str(), "w");
    const bool ok = file && PEM_write_bio_X509(file, cert) == 1;
    BIO_free(file);
    return ok;
}

bool WriteKey(const std::filesystem::path& path, EVP_PKEY* key) {
    BIO* file = BIO_new_file(path.c_str(), "w");
    const bool ok = file && PEM_write_bio_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    BIO_free(file);
    return ok;
}

bool Fail(std::string* error, const std::string& what) {
    if (error) {
        *error = what + ": " + LastOpenSslError();
    }
    return false;
}

} // namespace

bool MakeCertificateAuthority(const std::filesystem::path& folder, CertificateFiles& out, std::string* error,
                              const std::vector<std::string>& extraDnsNames) {
    // The server gets its own key, distinct from the CA key, and the CA key only ever signs.
    KeyPtr caKey(EVP_EC_gen("P-256"));
    KeyPtr serverKey(EVP_EC_gen("P-256"));
    if (!caKey || !serverKey) {
        return Fail(error, "key generation");
    }
    CertPtr ca = MakeCertificate(caKey.get(), "Parlavox Stand-in Test CA", nullptr, nullptr, true);
    if (!ca) {
        return Fail(error, "CA certificate");
    }
    CertPtr server = MakeCertificate(serverKey.get(), "127.0.0.1", ca.get(), caKey.get(), false, extraDnsNames);
    if (!server) {
        return Fail(error, "server certificate");
    }
    // The paths in out are set before writing, so on a write failure the caller still learns which
    // files were meant.
    out.caCert = folder / "ca.pem";
    out.serverCert = folder / "server.pem";
    out.serverKey = folder / "server-key.pem";
    if (!WriteCertificate(out.caCert, ca.get()) || !WriteCertificate(out.serverCert, server.get()) ||
        !WriteKey(out.serverKey, serverKey.get())) {
        return Fail(error, "writing the PEM files");
    }
    return true;
}

bool MakeSelfSignedCertificate(const std::filesystem::path& folder, CertificateFiles& out, std::string* error) {
    KeyPtr key(EVP_EC_gen("P-256"));
    if (!key) {
        return Fail(error, "key generation");
    }
    CertPtr cert = MakeCertificate(key.get(), "127.0.0.1", nullptr, nullptr, false);
    if (!cert) {
        return Fail(error, "self-signed certificate");
    }
    out.serverCert = folder / "self-signed.pem";
    out.serverKey = folder / "self-signed-key.pem";
    // With no CA, clients are told to trust the server certificate itself.
    out.caCert = out.serverCert;
    if (!WriteCertificate(out.serverCert, cert.get()) || !WriteKey(out.serverKey, key.get())) {
        return Fail(error, "writing the PEM files");
    }
    return true;
}

} // namespace standin
