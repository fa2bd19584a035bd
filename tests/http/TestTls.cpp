/*
 * Makes short-lived certificates with OpenSSL and runs loopback servers that present them.
 * TestCa::create comes first: it writes the PEM files from which the TLS servers load their
 * certificate and key, and the CA file with which a client can verify them. HttpsTestServer binds
 * in its constructor but serves only after start(), while RawTlsServer serves from its constructor
 * on, in a thread that shares its socket, context and stop flag with the destructor. SilentServer
 * and free_port need no certificates, just a listening socket.
 */
#include "TestTls.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_tls {

namespace fs = std::filesystem;

namespace {

struct KeyDeleter { void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); } };
struct CertDeleter { void operator()(X509* c) const { X509_free(c); } };
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

// The context lets a value refer to the certificates: "hash" is computed from the subject's public
// key, which must therefore be set before. X509_add_ext stores a copy, so the extension is freed
// here.
void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error("bad extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Without an issuer the certificate signs itself: its own subject becomes the issuer name and its
// own key signs.
Cert make_cert(EVP_PKEY* key, const std::string& common_name, X509* issuer, EVP_PKEY* issuer_key, bool is_ca, long serial) {
    Cert cert(X509_new());
    // The field counts from zero, so 2 means version 3, the one that has extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Starts an hour in the past, so that a slightly slow clock still accepts it, and ends a day
    // ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0);
    X509* signer = issuer ? issuer : cert.get();
    // Must follow the subject name, which a self-signed certificate copies from itself.
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (is_ca) {
        add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        add_extension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    }
    // Signing comes last because the signature covers all the fields above.
    X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256());
    return cert;
}

void write_cert(const fs::path& path, X509* cert) {
    FILE* f = std::fopen(path.c_str(), "w");
    PEM_write_X509(f, cert);
    std::fclose(f);
}

void write_key(const fs::path& path, EVP_PKEY* key) {
    FILE* f = std::fopen(path.c_str(), "w");
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
}

// Port 0 lets the system choose a free port, which getsockname then reads back in network order.
// The caller owns the returned descriptor.
int listen_loopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0)
        throw std::runtime_error("cannot listen on loopback");
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

} // namespace

// The CA's key is never written, so nothing else can be signed by this CA once the call returns.
// With the name "test" the files are test-ca.pem, test-cert.pem and test-key.pem; dir must already
// exist.
TestCa TestCa::create(const fs::path& dir, const std::string& name) {
    Key ca_key(EVP_EC_gen("P-256"));
    Cert ca = make_cert(ca_key.get(), name + " test CA", nullptr, nullptr, true, 1);
    Key leaf_key(EVP_EC_gen("P-256"));
    Cert leaf = make_cert(leaf_key.get(), "localhost", ca.get(), ca_key.get(), false, 2);
    TestCa out { dir / (name + "-ca.pem"), dir / (name + "-cert.pem"), dir / (name + "-key.pem") };
    write_cert(out.ca_file, ca.get());
    write_cert(out.cert_file, leaf.get());
    write_key(out.key_file, leaf_key.get());
    return out;
}

// Binding here makes port() and base_url() valid before start(), while the routes are still being
// set.
HttpsTestServer::HttpsTestServer(const TestCa& ca) : m_server(ca.cert_file.c_str(), ca.key_file.c_str()) {
    // One request per connection, so that stopping does not wait out a kept-alive one.
    m_server.set_keep_alive_max_count(1);
    m_server.set_tcp_nodelay(true);  // no 40 ms wait for a delayed acknowledgement per answer
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0) throw std::runtime_error("cannot bind the test server");
}

void HttpsTestServer::start() {
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // stop() before the accept loop runs would be lost and leave the thread serving for ever.
    while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A server that was never started has no thread to join.
HttpsTestServer::~HttpsTestServer() {
    m_server.stop();
    if (m_thread.joinable()) m_thread.join();
}

RawTlsServer::RawTlsServer(const TestCa& ca, std::string answer) : m_answer(std::move(answer)) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_file(ctx, ca.cert_file.c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(ctx, ca.key_file.c_str(), SSL_FILETYPE_PEM);
    m_ctx = ctx;
    m_listen = listen_loopback(m_port);
    // Started last, because serve() uses the context, the socket and the answer at once.
    m_thread = std::thread([this] { serve(); });
}

// The flag is set before the shutdown, so a thread woken by it finds the loop over. The socket and
// the context are released only after the join, since the thread uses both.
RawTlsServer::~RawTlsServer() {
    m_stop = true;
    ::shutdown(m_listen, SHUT_RDWR);
    m_thread.join();
    ::close(m_listen);
    SSL_CTX_free(static_cast<SSL_CTX*>(m_ctx));
}

void RawTlsServer::serve() {
    while (!m_stop) {
        pollfd p { m_listen, POLLIN, 0 };
        // The 50 ms limit lets an idle loop look at m_stop regularly.
        if (::poll(&p, 1, 50) <= 0) continue;
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0) continue;
        SSL* ssl = SSL_new(static_cast<SSL_CTX*>(m_ctx));
        SSL_set_fd(ssl, fd);
        // A failed handshake, such as with a client that rejects the certificate, only drops that
        // connection; the loop goes on.
        if (SSL_accept(ssl) == 1) {
            std::string request;
            char buffer[4096];
            // The blank line that ends the headers may arrive split over two reads, so the search
            // covers all that was received. A body is not waited for.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const int n = SSL_read(ssl, buffer, sizeof buffer);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            SSL_write(ssl, m_answer.data(), static_cast<int>(m_answer.size()));
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        ::close(fd);
    }
}

// The system completes TCP handshakes for a listening socket without accept(), so a client
// connects and then gets no reply to its TLS greeting.
SilentServer::SilentServer() { m_listen = listen_loopback(m_port); }

SilentServer::~SilentServer() { ::close(m_listen); }

// Nothing reserves the port after the close, so use it soon.
int free_port() {
    int port = 0;
    const int fd = listen_loopback(port);
    ::close(fd);
    return port;
}

} // namespace testing_tls
