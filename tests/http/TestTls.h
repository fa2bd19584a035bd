#pragma once
// Throw-away TLS material and HTTPS servers on loopback for the tests of the HTTP layer.
//
// Index: TestCa (a CA and a localhost certificate it signs) | HttpsTestServer (cpp-httplib) |
//        RawTlsServer (answers every request with fixed bytes) | SilentServer | free_port

#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace testing_tls {

// A CA of its own and a server certificate for 127.0.0.1 and localhost, as PEM files in dir.
struct TestCa {
    std::filesystem::path ca_file;
    std::filesystem::path cert_file;
    std::filesystem::path key_file;

    static TestCa create(const std::filesystem::path& dir, const std::string& name = "test");
};

// cpp-httplib's SSLServer on a free loopback port, serving in a thread until destroyed.
class HttpsTestServer {
public:
    explicit HttpsTestServer(const TestCa& ca);
    ~HttpsTestServer();
    httplib::SSLServer& server() { return m_server; }
    // Begins serving; the routes must be set before.
    void start();
    std::string base_url() const { return "https://127.0.0.1:" + std::to_string(m_port); }
    int port() const { return m_port; }

private:
    httplib::SSLServer m_server;
    int m_port { 0 };
    std::thread m_thread;
};

// Answers every request on a free loopback port with the same raw bytes (status line included).
class RawTlsServer {
public:
    RawTlsServer(const TestCa& ca, std::string answer);
    ~RawTlsServer();
    std::string base_url() const { return "https://127.0.0.1:" + std::to_string(m_port); }

private:
    void serve();
    void* m_ctx { nullptr };
    int m_listen { -1 };
    int m_port { 0 };
    std::string m_answer;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

// Accepts TCP connections into its backlog and never says a word: a dead peer.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    std::string base_url() const { return "https://127.0.0.1:" + std::to_string(m_port); }

private:
    int m_listen { -1 };
    int m_port { 0 };
};

// A loopback port with nothing listening on it (bound, then closed).
int free_port();

} // namespace testing_tls
