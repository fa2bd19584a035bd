/*
 * Plays the server and the sign-in for sync tests without a network. The four request methods
 * differ only in the kind they record; each passes its request to answer(), which logs it, waits
 * one frame, looks up the reply by key and hands it to the callback. Tests fill `answers`
 * beforehand and read `requests` afterwards.
 */
#include "tests/sync/FakeServer.h"

namespace app::testing {

std::string RecordedRequest::key() const {
    std::string key = url;
    for (const auto& [name, value] : form)
        if (name != "secret") key += "|" + name + "=" + value;
    return key;
}

ServerDTO answer_ok(const std::string& body) {
    ServerDTO dto;
    dto.Bytes() = ServerDTO::ByteArray(body.begin(), body.end());
    dto.Text() = body;
    dto.BytesDownlaoded() = static_cast<std::int32_t>(body.size());
    return dto;
}

// The body is kept beside the error, so a test can fail a request that still carries content.
ServerDTO answer_failed(const std::string& error, const std::string& body) {
    ServerDTO dto = answer_ok(body);
    dto.Error() = error;
    return dto;
}

engine::Task FakeServer::answer(RecordedRequest request, ResponseCallback get_response) {
    // Recorded before the wait, so a request counts even if its answer never arrives.
    requests.push_back(request);
    co_await engine::next_frame();
    // Looked up after the wait, so a test can still change the table in between.
    auto found = answers.find(request.key());
    ServerDTO dto = found != answers.end() ? found->second : answer_failed("404 Not Found");
    if (on_answer) on_answer(request);
    if (get_response) get_response(std::move(dto));
}

engine::Task FakeServer::download_from_server_authenticated(std::string url, ResponseCallback get_response) {
    RecordedRequest request { "GET+cookie", std::move(url), {} };
    co_await answer(std::move(request), std::move(get_response));
}
engine::Task FakeServer::download_from_server(std::string url, ResponseCallback get_response) {
    RecordedRequest request { "GET", std::move(url), {} };
    co_await answer(std::move(request), std::move(get_response));
}
engine::Task FakeServer::post_server(std::string url, OrderedMap post_arguments, ResponseCallback get_response) {
    RecordedRequest request { "POST", std::move(url), std::move(post_arguments) };
    co_await answer(std::move(request), std::move(get_response));
}
engine::Task FakeServer::post_server_authenticated(std::string url, OrderedMap post_arguments, ResponseCallback get_response) {
    RecordedRequest request { "POST+cookie", std::move(url), std::move(post_arguments) };
    co_await answer(std::move(request), std::move(get_response));
}

std::vector<std::string> FakeServer::urls() const {
    std::vector<std::string> list;
    for (const RecordedRequest& r : requests) list.push_back(r.kind + " " + r.key());
    return list;
}

engine::Task FakeAuth::authenticate(std::string, std::string, Action do_after) {
    co_await engine::next_frame();
    signed_in = true;
    if (do_after) do_after();
}

engine::Task FakeAuth::authenticate(Action do_after) {
    ++token_sign_ins;
    // Signed out during the wait; the callback runs whatever the outcome, so callers must check
    // the state.
    signed_in = false;
    co_await engine::next_frame();
    signed_in = token_sign_in_works;
    if (do_after) do_after();
}

URL_repo_mock test_endpoints() {
    DeploymentUrls urls;
    urls.production = "https://srv";
    return URL_repo_mock(urls);
}

} // namespace app::testing
