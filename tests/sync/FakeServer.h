#pragma once
// Stand-ins for the server access layer in tests: a request service that answers from a table
// (one frame after each request, as a network would) and records what was asked, and an
// authentication manager whose sign-in outcome the test sets.

#include "app/net/IAuthenticationManager.h"
#include "app/net/IServerRequest.h"
#include "app/net/URL_repo_mock.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace app::testing {

struct RecordedRequest {
    std::string kind; // "GET", "GET+cookie", "POST", "POST+cookie"
    std::string url;
    OrderedMap form;
    std::string key() const; // what the answer table is keyed by
};

ServerDTO answer_ok(const std::string& body);
ServerDTO answer_failed(const std::string& error, const std::string& body = "");

class FakeServer : public IServerRequest {
public:
    // GET answers by URL; POST answers by URL and the form fields other than "secret", as
    // "URL|name=value|name=value". Anything else: "404 Not Found" with an empty body.
    std::map<std::string, ServerDTO> answers;
    std::vector<RecordedRequest> requests;
    // Runs when a request is answered (before its callback), e.g. to end the process there.
    std::function<void(const RecordedRequest&)> on_answer;

    engine::Task download_from_server_authenticated(std::string url, ResponseCallback get_response) override;
    engine::Task download_from_server(std::string url, ResponseCallback get_response) override;
    engine::Task post_server(std::string url, OrderedMap post_arguments, ResponseCallback get_response) override;
    engine::Task post_server_authenticated(std::string url, OrderedMap post_arguments, ResponseCallback get_response) override;

    std::vector<std::string> urls() const;

private:
    engine::Task answer(RecordedRequest request, ResponseCallback get_response);
};

class FakeAuth : public IAuthenticationManager {
public:
    explicit FakeAuth(IURL_repo& repo) : m_repo(repo) {}
    bool signed_in { true };        // the state are_we_authenticated() reports
    bool token_sign_in_works { true }; // what authenticate(do_after) leaves behind
    int token_sign_ins { 0 };

    bool load_remember_me_token_from_file() override { return token_sign_in_works; }
    void save_remember_me_token_to_file() override {}
    engine::Task authenticate(std::string, std::string, Action do_after) override;
    engine::Task authenticate(Action do_after) override;
    void set_sessionID(std::optional<std::string>) override {}
    std::string get_sessionID() override { return "JSESSIONID=test"; }
    void set_path_to_remember_me_token(std::string) override {}
    bool are_we_authenticated() override { return signed_in; }
    void logout() override { signed_in = false; }
    OrderedMap get_cookie_header() override { return { { "COOKIE", get_sessionID() } }; }
    bool have_we_signed_in_before() override { return token_sign_in_works; }
    IURL_repo& get_url_repo() override { return m_repo; }

private:
    IURL_repo& m_repo;
};

// Endpoints on "https://srv" (the production slot of the mock).
URL_repo_mock test_endpoints();

} // namespace app::testing
