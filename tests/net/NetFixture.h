#pragma once
// A test engine with the HTTP client attached and trusting a throw-away CA, an HTTPS server
// on loopback signed by it, and a way to run tasks until a condition holds.

#include "HttpTestLoop.h"
#include "TestTls.h"

#include "engine/http/HttpClient.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>

namespace net_testing {

class NetFixture : public ::testing::Test {
protected:
    NetFixture()
        : m_dir(engine::testing::make_temp_dir("ombrelux-net")),
          m_ca(testing_tls::TestCa::create(m_dir)),
          m_server(std::make_unique<testing_tls::HttpsTestServer>(m_ca)) {
        engine::HttpSettings settings;
        settings.ca_file = m_ca.ca_file;
        settings.connect_timeout_seconds = 2;
        m_http = &engine::attach_http(m_env.engine(), settings);
    }
    ~NetFixture() override {
        m_server.reset();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    httplib::SSLServer& routes() { return m_server->server(); }
    void start_server() { m_server->start(); }
    std::string url(const std::string& path) const { return m_server->base_url() + path; }
    std::string refused_url(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(testing_tls::free_port()) + path;
    }

    // Starts a task owned by this fixture.
    void start(engine::Task task) { m_env.engine().tasks().start(this, std::move(task)); }
    bool run_until(const std::function<bool()>& done) { return testing_tls::run_until(m_env, done); }
    // Runs until no task of this fixture is left, then a few frames more.
    bool run_tasks() {
        const bool ended = run_until([this] { return m_env.engine().tasks().live_count(this) == 0; });
        m_env.frames(3);
        return ended;
    }

    std::filesystem::path m_dir;
    testing_tls::TestCa m_ca;
    engine::testing::TestEngine m_env;
    engine::HttpClient* m_http { nullptr };
    std::unique_ptr<testing_tls::HttpsTestServer> m_server;
};

// What the server saw of one request; handlers run on the server's threads.
struct Seen {
    std::mutex mutex;
    int count { 0 };
    std::string body;
    std::string cookie;
    std::string content_type;
    void record(const httplib::Request& req) {
        std::lock_guard lock(mutex);
        ++count;
        body = req.body;
        cookie = req.has_header("Cookie") ? req.get_header_value("Cookie") : "<none>";
        content_type = req.get_header_value("Content-Type");
    }
};

} // namespace net_testing
