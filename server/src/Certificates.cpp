/*
 * Makes and reuses the TLS files of a local server: a certificate authority that signs itself, and
 * a server certificate signed by that authority. ensure_tls_files decides what is missing, new_key
 * and new_cert build the objects in memory, and the write functions store them as PEM with a fixed
 * file mode. The OpenSSL objects and open files are held in owning pointers, so the early error
 * returns release them.
 */
#include "Certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace fs = std::filesystem;

namespace {

struct KeyFree { void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); } };
struct CertFree { void operator()(X509* cert) const { X509_free(cert); } };
// unique_ptr skips its deleter for a null pointer, so fclose is not called for a file that failed
// to open.
struct FileClose { void operator()(FILE* file) const { std::fclose(file); } };
struct ExtensionFree { void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); } };
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;
using File = std::unique_ptr<FILE, FileClose>;

Failure openssl_failure(const std::string& what) { return Failure{what + " failed (OpenSSL)"}; }

std::expected<Key, Failure> new_key() {
    Key key(EVP_EC_gen("P-256"));
    if (!key) return std::unexpected(openssl_failure("key generation"));
    return key;
}

// Opens for writing with the given mode from the start, so a key is never readable by others.
std::expected<File, Failure> create_file(const fs::path& path, mode_t mode) {
    // open applies the mode only to a file it creates, and takes the umask off it. The fchmod
    // after it sets the exact mode, also on a file that was there before.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return std::unexpected(Failure{"cannot create " + path.string()});
    ::fchmod(fd, mode);
    File file(::fdopen(fd, "w"));
    // fdopen takes over the descriptor only when it succeeds; otherwise it has to be closed by
    // hand.
    if (!file) {
        ::close(fd);
        return std::unexpected(Failure{"cannot open " + path.string()});
    }
    return file;
}

std::expected<void, Failure> write_key(const fs::path& path, EVP_PKEY* key) {
    auto file = create_file(path, 0600);
    if (!file) return std::unexpected(file.error());
    // No cipher and no passphrase are given, so the PEM holds the key in plain form and the file
    // mode is what keeps it private.
    if (PEM_write_PrivateKey(file->get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return std::unexpected(openssl_failure("writing " + path.string()));
    return {};
}

std::expected<void, Failure> write_cert(const fs::path& path, X509* cert) {
    auto file = create_file(path, 0644);
    if (!file) return std::unexpected(file.error());
    if (PEM_write_X509(file->get(), cert) != 1) return std::unexpected(openssl_failure("writing " + path.string()));
    return {};
}

std::expected<Key, Failure> read_key(const fs::path& path) {
    File file(std::fopen(path.c_str(), "r"));
    if (!file) return std::unexpected(Failure{"cannot read " + path.string()});
    Key key(PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr));
    if (!key) return std::unexpected(openssl_failure("reading " + path.string()));
    return key;
}

std::expected<Cert, Failure> read_cert(const fs::path& path) {
    File file(std::fopen(path.c_str(), "r"));
    if (!file) return std::unexpected(Failure{"cannot read " + path.string()});
    Cert cert(PEM_read_X509(file.get(), nullptr, nullptr, nullptr));
    if (!cert) return std::unexpected(openssl_failure("reading " + path.string()));
    return cert;
}

bool add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Some values are worked out from these certificates: "hash" from the public key of cert,
    // "keyid" from the key identifier of issuer. Both must be filled in before the extension is
    // made.
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, ExtensionFree> extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    // X509_add_ext stores a copy, so the extension made here is still freed on return.
    return extension && X509_add_ext(cert, extension.get(), -1) == 1;
}

// A certificate for `key` named `common_name`, valid for `days`, signed by the issuer (itself
// when no issuer is given).
std::expected<Cert, Failure> new_cert(EVP_PKEY* key, const char* common_name, int days, X509* issuer, EVP_PKEY* issuer_key) {
    Cert cert(X509_new());
    if (!cert) return std::unexpected(openssl_failure("certificate"));
    // The field counts from zero: 2 means X.509 version 3, the one that allows extensions.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the encoded number within 16 bytes. A first byte of 0x9c would
    // need a zero byte in front to stay positive; it becomes 0x1c.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
    BN_free(number);
    // Starts an hour in the past, so that a client whose clock is a little behind accepts a
    // certificate made just now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60 * 60);
    // Counted from now and not from the start above: 825 days are 71,280,000 seconds.
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), static_cast<long>(days) * 24 * 60 * 60);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Ombrelux local server"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
    // Without an issuer the certificate names itself, so its subject has to be complete before it
    // is copied as the issuer name.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    const bool is_ca = issuer == nullptr;
    // Both kinds get this identifier; the one on the CA is what the server certificate refers to
    // through "keyid:always" below.
    bool ok = add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (is_ca) {
        // pathlen:0 lets this CA sign server certificates but no further CA beneath it.
        ok = ok && add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0") &&
             add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        // Clients match the host against the subjectAltName list, so an address or name missing
        // from it is refused whatever the common name says.
        ok = ok && add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE") &&
             add_extension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment") &&
             add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth") &&
             add_extension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,IP:::1,DNS:localhost") &&
             add_extension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    }
    if (!ok) return std::unexpected(openssl_failure("certificate extensions"));
    // Must come last: the signature covers all fields and extensions, and a later change would
    // make it invalid.
    if (X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()) == 0) return std::unexpected(openssl_failure("signing"));
    return cert;
}

} // namespace

// Afterwards the three returned paths exist, or a failure is returned. The CA key stays in the
// folder but is not part of the result.
std::expected<TlsFiles, Failure> ensure_tls_files(const fs::path& folder) {
    const TlsFiles files{folder / "server.pem", folder / "server-key.pem", folder / "ca.pem"};
    const fs::path authority_key = folder / "ca-key.pem";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(Failure{"cannot create " + folder.string() + ": " + ec.message()});
    // The CA key is not asked for here, since it is needed only to sign a new certificate.
    if (fs::exists(files.certificate) && fs::exists(files.private_key) && fs::exists(files.authority)) return files;

    Key ca_key;
    Cert ca_cert;
    // Keeping an existing CA means that apps which trust ca.pem accept the new server certificate
    // too. If either half is gone nothing can be signed with it, so a new pair replaces both.
    if (fs::exists(files.authority) && fs::exists(authority_key)) {
        auto key = read_key(authority_key);
        if (!key) return std::unexpected(key.error());
        auto cert = read_cert(files.authority);
        if (!cert) return std::unexpected(cert.error());
        ca_key = std::move(*key);
        ca_cert = std::move(*cert);
    } else {
        auto key = new_key();
        if (!key) return std::unexpected(key.error());
        auto cert = new_cert(key->get(), "Ombrelux local CA", 3650, nullptr, nullptr);
        if (!cert) return std::unexpected(cert.error());
        if (auto ok = write_key(authority_key, key->get()); !ok) return std::unexpected(ok.error());
        if (auto ok = write_cert(files.authority, cert->get()); !ok) return std::unexpected(ok.error());
        ca_key = std::move(*key);
        ca_cert = std::move(*cert);
    }
    // Key and certificate are made together even if just one was missing, because a certificate
    // fits only the key it was made for.
    auto key = new_key();
    if (!key) return std::unexpected(key.error());
    auto cert = new_cert(key->get(), "localhost", 825, ca_cert.get(), ca_key.get());
    if (!cert) return std::unexpected(cert.error());
    if (auto ok = write_key(files.private_key, key->get()); !ok) return std::unexpected(ok.error());
    if (auto ok = write_cert(files.certificate, cert->get()); !ok) return std::unexpected(ok.error());
    return files;
}
