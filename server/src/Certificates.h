#pragma once
// The TLS files of the service. On first start it makes its own certificate authority
// ("ca.pem", which the app trusts) and a certificate for localhost and 127.0.0.1 signed by it;
// later starts reuse them. Private keys are written with mode 0600.
#include "Failure.h"

#include <expected>
#include <filesystem>

struct TlsFiles {
    std::filesystem::path certificate;  // PEM, the server certificate
    std::filesystem::path private_key;  // PEM
    std::filesystem::path authority;    // PEM, the CA that signed the certificate
};

// Makes the CA and the localhost certificate in the folder where they are missing.
[[nodiscard]] std::expected<TlsFiles, Failure> ensure_tls_files(const std::filesystem::path& folder);
