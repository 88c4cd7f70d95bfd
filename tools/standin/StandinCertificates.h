#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace standin {

// The PEM files of one server identity.
struct CertificateFiles {
    std::filesystem::path caCert; // the CA to trust (the certificate itself when it signs itself)
    std::filesystem::path serverCert;
    std::filesystem::path serverKey;
};

// A fresh CA and a server certificate for 127.0.0.1, localhost and the extra names signed by it,
// written into the folder as ca.pem, server.pem and server-key.pem. Made at run time so that no
// private key lives in the source tree.
bool MakeCertificateAuthority(const std::filesystem::path& folder, CertificateFiles& out, std::string* error = nullptr,
                              const std::vector<std::string>& extraDnsNames = {});

// A server certificate for the same names that signs itself, which no CA vouches for
// (self-signed.pem, self-signed-key.pem).
bool MakeSelfSignedCertificate(const std::filesystem::path& folder, CertificateFiles& out,
                               std::string* error = nullptr);

} // namespace standin
