// The app's own sign-in and request service against the server: password and token sign-in
// with their cookies and the token file, then authenticated GETs and form posts.
#include "TestService.h"

#include "HttpTestLoop.h"
#include "app/net/AuthenticationManager.h"
#include "app/net/ServerRequest.h"
#include "app/net/URL_repo_mock.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace fs = std::filesystem;

namespace {

// A file that can't be opened gives an empty string, which then fails the 64-character pattern
// instead of needing a check of its own.
std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Runs the app's network classes inside the test process on a test engine, with their addresses
// pointed at the service. Nothing moves until the engine is run, so each exchange is started as a
// task and then pumped through run() or fetch().
class AppNetInterop : public ::testing::Test {
protected:
    AppNetInterop() {
        alice = service.add_user("alice", "alice password");
        loft = service.add_project(alice, "Riverside Loft", 2);
        engine::HttpSettings settings;
        // The app's client checks the server's certificate against this authority, as the test
        // service has its own.
        settings.ca_file = service.data_dir() / "ca.pem";
        settings.connect_timeout_seconds = 5;
        engine::attach_http(env.engine(), settings);
        repo.login_url = base + "/login";
        repo.download_meta_url = base + "/download_meta";
        // Ends in a slash because the tests append "project/view" directly to it.
        repo.view_url = base + "/floor_plan/";
    }

    // Each call makes a manager with no sign-in of its own, but all of them use the same token
    // folder. That is how a second manager can continue from what the first one stored.
    std::unique_ptr<app::AuthenticationManager> manager() {
        auto made = std::make_unique<app::AuthenticationManager>(repo);
        made->set_path_to_remember_me_token(tokens.path().string());
        return made;
    }
    // Runs the task to its callback.
    bool run(engine::Task task, const bool& done) {
        env.engine().tasks().start(this, std::move(task));
        // done is a reference to the caller's flag, so the condition sees the callback change it;
        // a copy would stay false until the loop gave up.
        return testing_tls::run_until(env, [&] { return done; });
    }
    // Turns a callback request into a plain call: start receives the callback, and the answer is
    // moved out to the caller. If the callback doesn't come in time, the test fails and a default
    // answer is returned.
    app::ServerDTO fetch(std::function<engine::Task(app::ResponseCallback)> start) {
        app::ServerDTO answer;
        bool done = false;
        EXPECT_TRUE(run(start([&](app::ServerDTO dto) { answer = std::move(dto); done = true; }), done));
        return answer;
    }

    // Comes first because base, further down, takes the port from it.
    TestService service;
    std::int64_t alice { 0 };
    ProjectRecord loft;
    engine::testing::TestEngine env;
    const std::string base = "https://localhost:" + std::to_string(service.port());
    // Starts with empty addresses; the constructor fills in the ones these tests use.
    app::URL_repo_mock repo { app::DeploymentUrls {} };
    TempFolder tokens;
};

TEST_F(AppNetInterop, PasswordThenTokenSignInKeepsARotatingTokenInTheFile) {
    auto first = manager();
    bool done = false;
    ASSERT_TRUE(run(first->authenticate("alice", "alice password", [&] { done = true; }), done));
    EXPECT_TRUE(first->are_we_authenticated());
    EXPECT_EQ(first->get_credential_error(), app::AuthenticationManager::credential_error::NONE);
    const std::string token = read_text(tokens.path() / "token.cookie");
    // The whole file has to match, so even a line break after the token would fail.
    EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{64}"))) << token;

    auto second = manager();
    // The flag is still true from the first sign-in; without the reset, run() would stop before
    // the second one had finished.
    done = false;
    ASSERT_TRUE(run(second->authenticate([&] { done = true; }), done));
    EXPECT_TRUE(second->are_we_authenticated());
    const std::string rotated = read_text(tokens.path() / "token.cookie");
    EXPECT_TRUE(std::regex_match(rotated, std::regex("[0-9a-f]{64}")));
    // The server replaces a token when it is used, so the app has to write the new one over the
    // old. Keeping the old one would lock the user out after the grace time.
    EXPECT_NE(rotated, token);

    // A refused password sign-in ends without calling back: wait for the task itself to end.
    auto refused = manager();
    done = false;
    env.engine().tasks().start(this, refused->authenticate("alice", "wrong", [&] { done = true; }));
    // Tasks are counted by owner, and run() starts its tasks under the same owner, so zero means
    // that nothing from the earlier sign-ins is running either.
    ASSERT_TRUE(testing_tls::run_until(env, [&] { return env.engine().tasks().live_count(this) == 0; }));
    EXPECT_FALSE(done);
    EXPECT_FALSE(refused->are_we_authenticated());
    EXPECT_EQ(refused->get_credential_error(), app::AuthenticationManager::credential_error::INVALID_CREDENTIALS);
}

TEST_F(AppNetInterop, AppRequestsCarryTheSessionToListsArchivesAndShares) {
    auto signed_in = manager();
    bool done = false;
    ASSERT_TRUE(run(signed_in->authenticate("alice", "alice password", [&] { done = true; }), done));
    // Works through a plain pointer to the manager, so signed_in has to outlive it. The link also
    // means that the later logout changes what this same request object can fetch.
    app::ServerRequest request(signed_in.get());

    const app::ServerDTO meta = fetch([&](app::ResponseCallback cb) {
        return request.download_from_server_authenticated(repo.get_download_meta_url(), std::move(cb));
    });
    EXPECT_NE(meta.text_or_empty().find("<ProjectName>Riverside Loft</ProjectName>"), std::string::npos) << meta.text_or_empty();

    const std::string view = std::to_string(loft.id) + "/" + std::to_string(loft.views[0].id);
    const app::ServerDTO archive = fetch([&](app::ResponseCallback cb) {
        return request.download_from_server_authenticated(repo.get_view_url() + view, std::move(cb));
    });
    // Fatal on failure because the lines below dereference the bytes.
    ASSERT_TRUE(archive.Bytes());
    EXPECT_GT(archive.BytesDownlaoded(), 0);
    // Zip archives begin with these two letters, so a sign-in page or an error text sent in place
    // of the archive is caught.
    EXPECT_EQ(std::string(archive.Bytes()->begin(), archive.Bytes()->begin() + 2), "PK");

    const app::ServerDTO code = fetch([&](app::ResponseCallback cb) {
        return request.post_server_authenticated(
            base + "/generic_share",
            {{"secret", service.secrets().share}, {"project_id", std::to_string(loft.id)}, {"contact_name", "Bob"}}, std::move(cb));
    });
    // The body is the bare six-character code; a page or message would have another length.
    EXPECT_EQ(code.text_or_empty().size(), 6u) << code.text_or_empty();
    const app::ServerDTO contacts = fetch([&](app::ResponseCallback cb) {
        return request.post_server_authenticated(base + "/get_generic_shared_contacts",
                                                 {{"secret", service.secrets().contacts}, {"project_id", std::to_string(loft.id)}},
                                                 std::move(cb));
    });
    EXPECT_EQ(contacts.text_or_empty(), "[\"Bob\"]");

    // Signed out, the same request gets the sign-in page the share screen looks for.
    signed_in->logout();
    // The callback still comes when nobody is signed in, and the refusal arrives as ordinary text.
    // A caller has to look at the text to tell it from a contact list.
    const app::ServerDTO after = fetch([&](app::ResponseCallback cb) {
        return request.post_server_authenticated(base + "/get_generic_shared_contacts",
                                                 {{"secret", service.secrets().contacts}, {"project_id", std::to_string(loft.id)}},
                                                 std::move(cb));
    });
    EXPECT_NE(after.text_or_empty().find("<!DOCTYPE html>"), std::string::npos);
}

} // namespace
