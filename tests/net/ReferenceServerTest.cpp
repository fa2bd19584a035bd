// Sign-in and requests against the real reference server on loopback: the cookies, the
// remembered token and the "secret" values of the shared secrets file agree end to end.
#include "HttpTestLoop.h"
#include "TestProcess.h"

#include "app/config/ConfigLoader.h"
#include "app/net/AuthenticationManager.h"
#include "app/net/ServerRequest.h"
#include "app/net/URL_repo_mock.h"
#include "engine/platform/Files.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using Error = app::AuthenticationManager::credential_error;

// Runs the real server binary as a child process and signs in to it over HTTPS, so client and
// server are checked against each other and not against a stub. SetUp adds a user, starts the
// server, then points the HTTP client and the URL repository at the port it reports. The tests
// make managers that share one token directory and pass their tasks to run, which drives the
// engine until they end. Files live under one temporary directory per test, removed once the
// server object is gone.
class ReferenceServer : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path data = m_dir / "server";
        // The user is added by a separate run that has ended before the server starts on the same
        // data directory. The password goes in with a newline at its end; the sign-in below uses
        // it without one.
        const auto added = testing_tls::run_process(OMBRELUX_SERVER_BINARY,
                                                    { "admin", "--data-dir", data.string(), "add-user", "ann" }, "ann's pw\n");
        ASSERT_EQ(added.exit_status, 0) << added.err;
        m_server = std::make_unique<testing_tls::RunningProcess>(
            OMBRELUX_SERVER_BINARY, std::vector<std::string> { "--data-dir", data.string(), "--listen", "127.0.0.1:0" });
        // Listening on port 0 lets the system pick a free port, so the number is known only from
        // the server's output. The regex group captures it as text, ready to be put into the URL.
        const auto port = m_server->wait_for_line(std::regex("listening on 127\\.0\\.0\\.1:([0-9]+)"), std::chrono::seconds(20));
        ASSERT_TRUE(port) << m_server->output();

        engine::HttpSettings settings;
        settings.ca_file = data / "ca.pem";
        engine::attach_http(m_env.engine(), settings);
        app::DeploymentUrls urls;
        urls.local = "https://127.0.0.1:" + *port;
        m_repo = std::make_unique<app::URL_repo_mock>(urls);
        // The type must be set before configure_repo, which picks the base URL by it; the
        // constructor leaves the mock on production.
        m_repo->repo_type = app::server_type::LOCAL_SERVER;
        m_repo->configure_repo();
        fs::create_directories(m_dir / "app");
    }
    void TearDown() override {
        m_server.reset();
        fs::remove_all(m_dir);
    }

    std::unique_ptr<app::AuthenticationManager> make_manager() {
        auto manager = std::make_unique<app::AuthenticationManager>(*m_repo);
        manager->set_path_to_remember_me_token((m_dir / "app").string());
        return manager;
    }
    void run(engine::Task task) {
        m_env.engine().tasks().start(this, std::move(task));
        // The fixture owns the task, so its live count falls to 0 when the task ends. A failed
        // ASSERT leaves only this helper; the test body goes on.
        ASSERT_TRUE(testing_tls::run_until(m_env, [this] { return m_env.engine().tasks().live_count(this) == 0; }));
    }

    fs::path m_dir { engine::testing::make_temp_dir("ombrelux-reference") };
    engine::testing::TestEngine m_env;
    std::unique_ptr<testing_tls::RunningProcess> m_server;
    std::unique_ptr<app::URL_repo_mock> m_repo;
};

TEST_F(ReferenceServer, PasswordThenTokenSignInThenAnAuthenticatedRequest) {
    auto wrong = make_manager();
    run(wrong->authenticate("ann", "not it", {}));
    EXPECT_FALSE(wrong->are_we_authenticated());
    EXPECT_EQ(wrong->get_credential_error(), Error::INVALID_CREDENTIALS);

    auto login = make_manager();
    int done = 0;
    run(login->authenticate("ann", "ann's pw", [&] { ++done; }));
    ASSERT_TRUE(login->are_we_authenticated());
    EXPECT_EQ(done, 1);
    // Kept for comparison: after the token sign-in below, the file must hold a different token.
    const std::string first_token = *engine::read_file(m_dir / "app" / "token.cookie");
    EXPECT_NE(first_token, "NULL");

    // Another screen: the token alone signs in, and the server's rotated token is kept.
    auto screen = make_manager();
    EXPECT_TRUE(screen->have_we_signed_in_before());
    done = 0;
    run(screen->authenticate([&] { ++done; }));
    EXPECT_EQ(done, 1);
    ASSERT_TRUE(screen->are_we_authenticated());
    EXPECT_NE(*engine::read_file(m_dir / "app" / "token.cookie"), first_token);

    app::ServerRequest request(screen.get());
    std::vector<app::ServerDTO> answers;
    run(request.download_from_server_authenticated(m_repo->get_download_meta_url(),
                                                   [&](app::ServerDTO dto) { answers.push_back(std::move(dto)); }));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].error_or_empty(), "");
    EXPECT_NE(answers[0].text_or_empty().find("<Quorvel>"), std::string::npos) << answers[0].text_or_empty();

    screen->logout();
    // A newly made manager is asked, so the answer comes from the token directory: logout has to
    // undo the remembered sign-in there, not just the session in memory.
    EXPECT_FALSE(make_manager()->have_we_signed_in_before());
}

TEST_F(ReferenceServer, SecretsOfTheSharedFileAreAccepted) {
    const fs::path resources = OMBRELUX_SOURCE_RESOURCES;
    auto config = app::load_config(std::vector<app::ConfigSource> { { resources / "config.toml", true },
                                                                   { resources / "secrets.toml", true } });
    ASSERT_TRUE(config) << config.error().message;
    app::ServerRequest request;
    std::vector<app::ServerDTO> answers;
    auto collect = [&](app::ServerDTO dto) { answers.push_back(std::move(dto)); };
    // The two posts differ in the secret alone. With the agreed one the server gets as far as
    // looking up the code and answers 404; with "x" it stops earlier with 403. The order of
    // answers is fixed, because run waits for the first task before the second is started.
    app::OrderedMap agreed { { "secret", config->config.secrets.code_lookup }, { "code", "ZZZZZZ" } };
    run(request.post_server(m_repo->get_enter_code_url(), agreed, collect));
    app::OrderedMap wrong { { "secret", "x" }, { "code", "ZZZZZZ" } };
    run(request.post_server(m_repo->get_enter_code_url(), wrong, collect));
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].error_or_empty(), "404 Not Found");  // the secret passed; the code is unknown
    EXPECT_EQ(answers[1].error_or_empty(), "403 Forbidden");
}

} // namespace
