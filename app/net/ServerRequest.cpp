/*
 * Runs GET and POST requests as coroutine tasks, with or without the session cookie, and hands the
 * outcome to a callback. The public operations build a request and await exchange(), which sends
 * it, waits for the transfer to finish and passes the response on as a ServerDTO. The
 * authenticated ones first ask the authentication manager for the cookie header; without a manager
 * nothing is sent and the callback gets a ServerDTO with its error set. Arguments come in by
 * value, so they live in the coroutine frame across the waits.
 */
#include "app/net/ServerRequest.h"

#include "app/net/HttpAccess.h"
#include "engine/http/HttpForm.h"

namespace app {

namespace {
engine::HttpRequest make_request(engine::HttpMethod method, std::string url, std::vector<engine::HttpHeader> headers,
                                 std::string body) {
    engine::HttpRequest request;
    request.method = method;
    request.url = std::move(url);
    request.headers = std::move(headers);
    request.body = std::move(body);
    return request;
}

std::string form_body(const OrderedMap& post_arguments) {
    engine::HttpForm form;
    for (const auto& [name, value] : post_arguments) form.add_field(name, value);
    return form.body();
}
} // namespace

engine::Task ServerRequest::exchange(engine::HttpRequest request, ResponseCallback get_response) {
    // The transfer is a local of the coroutine, so it stays alive during the wait; its response is
    // taken only after the finished signal.
    engine::HttpTransfer transfer = start_request(std::move(request));
    co_await engine::wait_signal(transfer.finished_signal());
    // An empty callback is allowed: the request is still sent and its response is dropped.
    if (get_response) get_response(ServerDTO(transfer.take_response()));
}

engine::Task ServerRequest::fail_without_manager(ResponseCallback get_response) {
    ServerDTO failed;
    failed.Error() = "no authentication manager for an authenticated request";
    failed.Text() = "";
    if (get_response) get_response(std::move(failed));
    // With no co_await in the body, this is what makes the function a coroutine.
    co_return;
}

std::optional<OrderedMap> ServerRequest::session_cookie_header() const {
    if (!auth_manager) return std::nullopt;
    return auth_manager->get_cookie_header();
}

// Each operation is a coroutine of its own, so that nothing (the cookie header included) is read
// before the task first runs. Requests are built into named locals: g++ 12 mishandles braced
// temporaries inside co_await expressions.
engine::Task ServerRequest::download_from_server_authenticated(std::string url, ResponseCallback get_response) {
    const auto cookie = session_cookie_header();
    if (!cookie) {
        // The task must end after this: get_response has been moved from, and *cookie below would
        // dereference an empty optional.
        co_await fail_without_manager(std::move(get_response));
        co_return;
    }
    engine::HttpRequest request = make_request(engine::HttpMethod::Get, std::move(url), to_request_headers(*cookie), {});
    co_await exchange(std::move(request), std::move(get_response));
}

engine::Task ServerRequest::download_from_server(std::string url, ResponseCallback get_response) {
    engine::HttpRequest request = make_request(engine::HttpMethod::Get, std::move(url), {}, {});
    co_await exchange(std::move(request), std::move(get_response));
}

engine::Task ServerRequest::post_server(std::string url, OrderedMap post_arguments, ResponseCallback get_response) {
    // post_arguments is the coroutine's own copy, so it can still be read if the task first runs
    // after the caller has returned.
    engine::HttpRequest request = make_request(engine::HttpMethod::Post, std::move(url), {}, form_body(post_arguments));
    co_await exchange(std::move(request), std::move(get_response));
}

engine::Task ServerRequest::post_server_authenticated(std::string url, OrderedMap post_arguments,
                                                      ResponseCallback get_response) {
    const auto cookie = session_cookie_header();
    if (!cookie) {
        co_await fail_without_manager(std::move(get_response));
        co_return;
    }
    engine::HttpRequest request = make_request(engine::HttpMethod::Post, std::move(url), to_request_headers(*cookie),
                                               form_body(post_arguments));
    co_await exchange(std::move(request), std::move(get_response));
}

} // namespace app
