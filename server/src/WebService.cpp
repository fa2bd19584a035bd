/*
 * Answers the app's HTTP requests through a server object attached to a TLS listener. Each route
 * leads into answer, which runs the endpoint's handler and turns its Result, an Answer or a
 * Refusal, into the response. Handlers are put together from shared steps for the form and its
 * secret, the session, the project's owner and the share code, and stop at the first step that
 * refuses. Backend failures are logged and reach the client as a bare 500. A service comes from
 * bind, which creates the listener that run needs.
 */
#include "WebService.h"

#include "Crypto.h"
#include "FormFields.h"
#include "HttpText.h"
#include "MetaXml.h"
#include "Names.h"
#include "PanoramaPage.h"

#include <fstream>
#include <iostream>

namespace fs = std::filesystem;
using httplib::Request;
using httplib::Response;

namespace {

// One text for all failed sign-ins, so the reply does not tell an unknown name from a wrong
// password or a rejected token.
constexpr const char* authentication_failure = "Authentication Failure";
// The largest body taken; the HTTP library refuses larger form bodies anyway.
constexpr std::size_t max_body_bytes = 8 * 1024;

// The false is login_page: answer sends the text itself, not the sign-in page.
WebService::Refusal refuse(int status, std::string text) { return WebService::Refusal{status, std::move(text), false}; }

// The detail goes to the error stream only; the client gets a fixed text, because a Failure may
// hold file paths or other internals.
WebService::Refusal internal_error(const Failure& failure) {
    std::cerr << "internal error: " << failure.message << "\n";
    return refuse(500, "Internal Server Error");
}

WebService::Answer text(std::string body) { return WebService::Answer{std::move(body), "text/plain; charset=utf-8", {}}; }

// An absent field and an empty one are refused alike, so callers can rely on a non-empty value.
std::expected<std::string, WebService::Refusal> required(const FormFields& form, const char* name) {
    std::optional<std::string> value = form.get(name);
    if (!value || value->empty()) return std::unexpected(refuse(400, std::string("missing field ") + name));
    return *value;
}

// stoll throws on text that is not a number, so is_decimal_id has to pass first.
std::expected<std::int64_t, WebService::Refusal> required_id(const FormFields& form, const char* name) {
    auto value = required(form, name);
    if (!value) return std::unexpected(value.error());
    if (!is_decimal_id(*value)) return std::unexpected(refuse(400, std::string("bad ") + name));
    return std::stoll(*value);
}

// The index counts the groups of the route's pattern from 1; match 0 is the whole path. A
// malformed id gets 404, not the 400 of a form field, since such a path names nothing.
std::expected<std::int64_t, WebService::Refusal> path_id(const Request& request, std::size_t index) {
    const std::string value = request.matches[index].str();
    if (!is_decimal_id(value)) return std::unexpected(refuse(404, "Not Found"));
    return std::stoll(value);
}

bool is_loopback(const std::string& address) {
    return address == "127.0.0.1" || address == "::1" || address == "::ffff:127.0.0.1";
}

// A missing client_type compares unequal, which makes English the default.
bool french(const FormFields& form) { return form.get("client_type") == "French"; }

// One sign-in attempt's place under its address's limit, taken before any work: given back when
// the attempt did not fail (it succeeded, or was not judged), kept as a failure otherwise.
class SignInAttempt {
public:
    // Members are initialised in the order they are declared, so m_address must stay declared
    // before m_reservation, whose initialiser reads it.
    SignInAttempt(RateLimiter& limiter, std::string address)
        : m_limiter(limiter), m_address(std::move(address)), m_reservation(m_limiter.reserve(m_address, std::chrono::seconds(5))) {}
    // Only a granted reservation holds a place; settling a limited or busy one would hand back
    // something never taken.
    ~SignInAttempt() {
        if (m_reservation == RateLimiter::Reservation::granted) m_limiter.settle(m_address, m_failed);
    }
    // A copy would settle the same place a second time.
    SignInAttempt(const SignInAttempt&) = delete;
    SignInAttempt& operator=(const SignInAttempt&) = delete;

    // Why the attempt may not go on: 429 once the failures are used up, 503 while the places
    // left stay held by attempts of the same address still being judged.
    [[nodiscard]] std::optional<WebService::Refusal> refusal() const {
        if (m_reservation == RateLimiter::Reservation::limited) return refuse(429, "Too Many Requests");
        // The final 1 is the number of seconds that answer puts into Retry-After.
        if (m_reservation == RateLimiter::Reservation::busy) return WebService::Refusal{503, "Service Unavailable", false, 1};
        return std::nullopt;
    }
    // Marks the attempt for the destructor and builds the 401. A handler must go through this for
    // a sign-in that was judged and rejected; returning any other refusal gives the place back.
    WebService::Refusal failed() {
        m_failed = true;
        return refuse(401, authentication_failure);
    }

private:
    RateLimiter& m_limiter;
    std::string m_address;
    RateLimiter::Reservation m_reservation;
    bool m_failed { false };
};

} // namespace

// What owner_request hands over once its checks have passed: the parsed form, the signed-in user
// and a project that this user owns.
struct WebService::OwnerRequest {
    FormFields form;
    User user;
    ProjectRecord project;
};

// The service is created first, because the listener is tied to the m_server inside it. It lives
// on the heap and is handed out by pointer, so that m_server and the this captured by the routes
// keep their addresses.
std::expected<std::unique_ptr<WebService>, Failure> WebService::bind(Backend& backend, Secrets secrets, const TlsFiles& tls,
                                                                     const std::string& host, int port, std::string admin_key,
                                                                     ConnectionLimits limits) {
    std::unique_ptr<WebService> service(new WebService(backend, std::move(secrets), std::move(admin_key)));
    // Overrides whatever the caller put there, so the listener and the HTTP server work with the
    // same 8192-byte limit.
    limits.max_body = max_body_bytes;
    auto listener = Listener::bind(tls, host, port, limits, service->m_server);
    // On failure the service is destroyed while it has no listener, a case that stop allows for.
    if (!listener) return std::unexpected(listener.error());
    service->m_listener = std::move(*listener);
    service->m_port = service->m_listener->port();
    return service;
}

// Routes are installed before any listener exists, so no request can arrive at a half-built table.
WebService::WebService(Backend& backend, Secrets secrets, std::string admin_key)
    : m_backend(backend), m_secrets(std::move(secrets)), m_admin_key(std::move(admin_key)) {
    m_server.set_payload_max_length(max_body_bytes);
    install_routes();
}

WebService::~WebService() { stop(); }

// Dereferences the listener without a test, so it may be called only on a service that bind
// returned.
bool WebService::run() { return m_listener->run(); }

// The test is needed because the destructor also runs when bind fails before a listener is set.
void WebService::stop() {
    if (m_listener) m_listener->stop();
}

void WebService::install_routes() {
    // The inner lambda copies this and handler, since the helper is gone when install_routes
    // returns while the routes live on in m_server. Registering through get and post is what sends
    // an endpoint through answer and its common headers.
    auto get = [this](const char* pattern, Result (WebService::*handler)(const Request&)) {
        m_server.Get(pattern, [this, handler](const Request& request, Response& response) { answer(request, response, handler); });
    };
    auto post = [this](const char* pattern, Result (WebService::*handler)(const Request&)) {
        m_server.Post(pattern, [this, handler](const Request& request, Response& response) { answer(request, response, handler); });
    };
    post("/login", &WebService::on_login);
    get(R"(/floor_plan/([^/]+)/([^/]+))", &WebService::on_view_archive);
    get("/download_meta", &WebService::on_download_meta);
    get("/sample_meta", &WebService::on_sample_meta);
    get(R"(/sample/([^/]+)/([^/]+))", &WebService::on_sample_archive);
    post("/share_with", &WebService::on_share_with);
    post("/share_code", &WebService::on_share_code);
    post("/share_download_view", &WebService::on_share_download_view);
    post("/delete_project", &WebService::on_delete_project);
    post("/get_shared_contacts", &WebService::on_shared_contacts);
    post("/delete_code", &WebService::on_delete_code);
    post("/check_if_shared_project_exists", &WebService::on_shared_project_exists);
    post("/generic_share", &WebService::on_generic_share);
    post("/get_generic_shared_contacts", &WebService::on_generic_shared_contacts);
    post("/delete_code_generic", &WebService::on_delete_code_generic);
    post("/share_html_panorama", &WebService::on_share_html_panorama);
    get(R"(/admin/outbox/([^/]+))", &WebService::on_admin_outbox);

    // Whatever else goes wrong gets a plain text naming the status, never an empty body or a trace.
    m_server.set_error_handler(httplib::Server::HandlerWithResponse([](const Request&, Response& response) {
        // A refusal written by answer already has its body and is left alone; this fills in errors
        // raised by the HTTP library, such as an unknown path.
        if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        response.set_content(status_text(response.status), "text/plain; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    }));
    // Catches what handlers throw instead of returning as a Refusal. The exception's text is not
    // passed on to the client.
    m_server.set_exception_handler([](const Request&, Response& response, std::exception_ptr) {
        response.status = 500;
        response.set_content("Internal Server Error", "text/plain; charset=utf-8");
    });
}

// Does nothing unless m_field_record names a file. It writes the path, a tab and the names of the
// form fields, for example "/login", then "username,password". The values are left out, which
// keeps passwords, codes and secrets off the disk.
void WebService::record_fields(const Request& request) {
    if (!m_field_record || request.method != "POST") return;
    std::string line = request.path + "\t";
    const std::vector<std::string> names = FormFields::parse(request.body).names();
    for (std::size_t i = 0; i < names.size(); ++i) line += (i ? "," : "") + names[i];
    // Keeps lines of simultaneous requests from mixing. The line is built beforehand so that the
    // lock is held only for the write.
    std::lock_guard lock(m_field_record_mutex);
    // The temporary stream is flushed and closed at the end of this statement, still under the
    // lock.
    std::ofstream(*m_field_record, std::ios::app) << line << "\n";
}

// Recording comes before the handler, so refused posts are recorded too. The Cache-Control header
// is set before the two outcomes part and therefore goes out with both.
void WebService::answer(const Request& request, Response& response, Result (WebService::*handler)(const Request&)) {
    record_fields(request);
    Result result = (this->*handler)(request);
    response.set_header("Cache-Control", "no-store");
    if (!result) {
        response.status = result.error().status;
        if (result.error().retry_after_seconds > 0) response.set_header("Retry-After", std::to_string(result.error().retry_after_seconds));
        // The refusal's text is ignored when login_page is set, which is why session_user leaves
        // it empty.
        if (result.error().login_page) response.set_content(sign_in_page(), "text/html; charset=utf-8");
        else response.set_content(result.error().text, "text/plain; charset=utf-8");
        return;
    }
    response.status = 200;
    // The headers are a multimap, so the two cookies of a sign-in go out as two Set-Cookie lines.
    for (const std::string& value : result->cookies) response.headers.emplace("Set-Cookie", value);
    // Moved, not copied: an archive answer is a megabyte or more.
    response.body = std::move(result->body);
    // Set by hand because the body was moved in directly and did not pass through set_content.
    response.set_header("Content-Type", result->content_type);
}

// ---- steps ------------------------------------------------------------------------------

std::expected<FormFields, WebService::Refusal> WebService::form_of(const Request& request, const std::string& secret) {
    // Only the start of the type is compared, so a suffix such as "; charset=UTF-8" is accepted.
    const std::string type = request.get_header_value("Content-Type");
    if (type.rfind("application/x-www-form-urlencoded", 0) != 0) return std::unexpected(refuse(415, "expected a form post"));
    FormFields form = FormFields::parse(request.body);
    // Passing an empty secret switches this check off, as on_login does. A missing field is
    // compared as empty text.
    if (!secret.empty() && !same_secret(form.get("secret").value_or(""), secret)) return std::unexpected(refuse(403, "Forbidden"));
    return form;
}

// Goes from the cookie to the session to the user record. A missing cookie, an unknown session and
// a vanished user all end in the same 401 with the sign-in page, while a store failure becomes a
// 500.
std::expected<User, WebService::Refusal> WebService::session_user(const Request& request) {
    const std::optional<std::string> session = request_cookie(request, "JSESSIONID");
    if (!session || session->empty()) return std::unexpected(Refusal{401, {}, true});
    auto user_id = m_backend.sessions().user_of(*session);
    if (!user_id) return std::unexpected(internal_error(user_id.error()));
    // Two layers are unpacked here: the outer one says whether the lookup worked, the inner one
    // whether it found a session.
    if (!*user_id) return std::unexpected(Refusal{401, {}, true});
    auto user = m_backend.users().find(**user_id);
    if (!user) return std::unexpected(internal_error(user.error()));
    // Covers a user who was removed between the two lookups.
    if (!*user) return std::unexpected(Refusal{401, {}, true});
    return **user;
}

// Handlers that change or share a project rely on this as their ownership check. A sample has no
// owner, which differs from every user id, so samples are refused here as well.
std::expected<ProjectRecord, WebService::Refusal> WebService::own_project(const FormFields& form, const User& user) {
    auto id = required_id(form, "project_id");
    if (!id) return std::unexpected(id.error());
    auto project = m_backend.projects().find(*id);
    if (!project) return std::unexpected(internal_error(project.error()));
    // Another user's project is answered like one that does not exist.
    if (!*project || (*project)->owner_id != user.id) return std::unexpected(refuse(404, "no such project"));
    return **project;
}

// The form and its secret are checked first, so a wrong secret is refused before any store is
// asked. The session must come before the project, because ownership is measured against its user.
std::expected<WebService::OwnerRequest, WebService::Refusal> WebService::owner_request(const Request& request,
                                                                                   const std::string& secret) {
    auto form = form_of(request, secret);
    if (!form) return std::unexpected(form.error());
    auto user = session_user(request);
    if (!user) return std::unexpected(user.error());
    auto project = own_project(*form, *user);
    if (!project) return std::unexpected(project.error());
    return OwnerRequest{std::move(*form), std::move(*user), std::move(*project)};
}

// Here the code takes the place of a session: whoever sends an active one gets its share. The
// limiter is asked before the lookup, so an address that has used up its failures learns nothing
// more about codes.
std::expected<ShareRecord, WebService::Refusal> WebService::shared_by_code(const Request& request, const FormFields& form) {
    if (!m_backend.code_limiter().allows(request.remote_addr)) return std::unexpected(refuse(429, "Too Many Requests"));
    auto code = required(form, "code");
    if (!code) return std::unexpected(code.error());
    if (code->size() > 32) return std::unexpected(refuse(400, "bad code"));
    auto found = m_backend.shares().look_up(*code);
    if (!found) return std::unexpected(internal_error(found.error()));
    // Only unknown codes count as failures. One that is known but no longer active gets the same
    // 404 without counting against the address.
    if (found->first == CodeState::unknown) m_backend.code_limiter().record_failure(request.remote_addr);
    if (found->first != CodeState::active) return std::unexpected(refuse(404, "Unknown code"));
    // The record is dereferenced untested, which relies on an active state coming with a record.
    return *found->second;
}

// The last step of both sign-in ways, by password and by token. The session is opened under the
// token's family, and the client receives a session cookie together with the new token.
WebService::Result WebService::signed_in(const TokenSignIn& sign_in) {
    auto session = m_backend.sessions().open(sign_in.user_id, sign_in.family);
    if (!session) return std::unexpected(internal_error(session.error()));
    Answer result = text("Success");
    // Without Max-Age the browser drops this cookie when its own session ends. HttpOnly hides it
    // from scripts, and SameSite=Strict keeps it off requests started by other sites.
    result.cookies.push_back("JSESSIONID=" + *session + "; Path=/; Secure; HttpOnly; SameSite=Strict");
    // This cookie outlives the session cookie, for as long as the policy says. on_login reads it
    // when a post has no username, and each sign-in replaces it with sign_in.new_token.
    result.cookies.push_back("QUORVEL=" + sign_in.new_token + "; Path=/; Max-Age=" + std::to_string(m_backend.policy().token_lifetime_seconds) +
                             "; Secure; HttpOnly; SameSite=Strict");
    return result;
}

WebService::Refusal WebService::share_refusal(std::int64_t project_id, const Failure& failure) {
    // The project may have been deleted between the owner check and the share: then it is gone.
    auto project = m_backend.projects().find(project_id);
    // If this second lookup fails too, the first failure is the one that is logged, and the answer
    // is a 500.
    if (project && !*project) return refuse(404, "no such project");
    return internal_error(failure);
}

// Makes no check of who is asking: callers must have established the right to project_id, by owner
// or by share code.
WebService::Result WebService::archive_answer(std::int64_t project_id, std::int64_t view_id) {
    auto file = m_backend.projects().archive_of(project_id, view_id);
    if (!file) return std::unexpected(internal_error(file.error()));
    if (!*file) return std::unexpected(refuse(404, "no such view"));
    std::ifstream in(**file, std::ios::binary);
    std::error_code ec;
    const auto size = fs::file_size(**file, ec);
    // A view that is on record but whose file cannot be read is the server's fault, hence 500 here
    // and 404 for an unknown view above.
    if (!in || ec) return std::unexpected(internal_error(Failure{"archive missing: " + (*file)->string()}));
    std::string bytes(size, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    // Reached when the file became shorter after it was measured; a cut-off archive is never sent
    // as a success.
    if (!in) return std::unexpected(internal_error(Failure{"short read: " + (*file)->string()}));
    return Answer{std::move(bytes), "application/zip", {}};
}

// The owner is the signed-in user's id, or nothing for the sample path. Two empty optionals
// compare equal, so passing nothing matches exactly the projects without an owner.
WebService::Result WebService::archive_at_path(const Request& request, std::optional<std::int64_t> owner) {
    auto project_id = path_id(request, 1);
    if (!project_id) return std::unexpected(project_id.error());
    auto view_id = path_id(request, 2);
    if (!view_id) return std::unexpected(view_id.error());
    auto project = m_backend.projects().find(*project_id);
    if (!project) return std::unexpected(internal_error(project.error()));
    // A sample has no owner, so a user's path never reaches a sample, nor the sample path a user's project.
    if (!*project || (*project)->owner_id != owner) return std::unexpected(refuse(404, "no such view"));
    return archive_answer(*project_id, *view_id);
}

// Serves both contact lists, which differ only in the kind of share they ask for.
WebService::Result WebService::contacts_answer(const Request& request, ShareKind kind) {
    auto owned = owner_request(request, m_secrets.contacts);
    if (!owned) return std::unexpected(owned.error());
    // These names refer into owned and make no copies, so owned has to outlive them.
    auto& [form, user, project] = *owned;
    auto contacts = m_backend.shares().contacts(project.id, kind);
    if (!contacts) return std::unexpected(internal_error(contacts.error()));
    return Answer{json_strings(*contacts), "application/json; charset=utf-8", {}};
}

// Serves both withdrawal endpoints. They differ in the kind of share and in the form field that
// names the contact.
WebService::Result WebService::withdraw_answer(const Request& request, ShareKind kind, const char* contact_field) {
    auto owned = owner_request(request, m_secrets.withdraw);
    if (!owned) return std::unexpected(owned.error());
    auto& [form, user, project] = *owned;
    auto contact = required(form, contact_field);
    if (!contact) return std::unexpected(contact.error());
    auto count = m_backend.shares().withdraw(project.id, kind, *contact);
    if (!count) return std::unexpected(internal_error(count.error()));
    // A count of zero means that nothing matched this contact, and the client is told so instead
    // of getting a Success.
    if (*count == 0) return std::unexpected(refuse(404, "no such share"));
    return text("Success");
}

// ---- endpoints --------------------------------------------------------------------------

WebService::Result WebService::on_login(const Request& request) {
    // Must stay a named local at the top: its destructor settles the place after whichever return
    // below is taken. Coming first, it also limits an address before its form is even parsed.
    SignInAttempt attempt(m_backend.sign_in_limiter(), request.remote_addr);
    if (auto refusal = attempt.refusal()) return std::unexpected(*refusal);
    auto form = form_of(request, "");
    if (!form) return std::unexpected(form.error());
    const std::optional<std::string> username = form->get("username");
    // The mere presence of the field picks the way. An empty username is a failed password sign-in
    // and does not fall back to the token cookie.
    if (username) {
        const std::string password = form->get("password").value_or("");
        // The length limit stops very long passwords before they reach the hasher. These cases
        // count as failures: 1024 bytes pass, 1025 do not.
        if (username->empty() || password.empty() || password.size() > 1024) return std::unexpected(attempt.failed());
        // Hashing waits for a slot; past a short queue the answer comes at once instead.
        auto admission = m_backend.hasher().admit();
        // The password was not judged, so this does not go through attempt.failed and the address
        // keeps its place. The admission stays in scope while check_password runs.
        if (!admission) return std::unexpected(Refusal{503, "Service Unavailable", false, 1});
        auto user = m_backend.users().check_password(*username, password);
        // A store failure says nothing about the password, so it is not counted either.
        if (!user) return std::unexpected(internal_error(user.error()));
        if (!*user) return std::unexpected(attempt.failed());
        auto token = m_backend.tokens().issue((*user)->id);
        if (!token) return std::unexpected(internal_error(token.error()));
        return signed_in(*token);
    }
    const std::optional<std::string> token = request_cookie(request, "QUORVEL");
    if (!token || token->empty()) return std::unexpected(attempt.failed());
    // Success yields a TokenSignIn just as issue does, so the client leaves with a fresh token in
    // its cookie.
    auto redeemed = m_backend.tokens().redeem(*token);
    if (!redeemed) return std::unexpected(internal_error(redeemed.error()));
    if (!*redeemed) return std::unexpected(attempt.failed());
    return signed_in(**redeemed);
}

// A path with another user's project id gets 404, because archive_at_path compares the owner with
// this user.
WebService::Result WebService::on_view_archive(const Request& request) {
    auto user = session_user(request);
    if (!user) return std::unexpected(user.error());
    return archive_at_path(request, user->id);
}

WebService::Result WebService::on_download_meta(const Request& request) {
    auto user = session_user(request);
    if (!user) return std::unexpected(user.error());
    auto projects = m_backend.projects().list(user->id);
    if (!projects) return std::unexpected(internal_error(projects.error()));
    return Answer{project_list_xml(user->id, *projects), "application/xml; charset=utf-8", {}};
}

// Needs no session: an owner of nothing selects the samples, which belong to nobody.
WebService::Result WebService::on_sample_meta(const Request&) {
    auto samples = m_backend.projects().list(std::nullopt);
    if (!samples) return std::unexpected(internal_error(samples.error()));
    return Answer{project_list_xml(std::nullopt, *samples), "application/xml; charset=utf-8", {}};
}

WebService::Result WebService::on_sample_archive(const Request& request) { return archive_at_path(request, std::nullopt); }

// The share is made before the message, because the message has to carry its code. The answer says
// only Success, so the code reaches the recipient by mail and not through this response.
WebService::Result WebService::on_share_with(const Request& request) {
    auto owned = owner_request(request, m_secrets.share);
    if (!owned) return std::unexpected(owned.error());
    auto& [form, user, project] = *owned;
    auto address = required(form, "email_address");
    if (!address) return std::unexpected(address.error());
    if (auto problem = check_email(*address)) return std::unexpected(refuse(400, *problem));
    auto code = m_backend.shares().share(project.id, ShareKind::email, *address);
    if (!code) return std::unexpected(share_refusal(project.id, code.error()));
    // Subject and body start empty and are filled in by language below. The nullopt is the html
    // page, which on_admin_outbox tests to choose between plain text and a page.
    OutboxMessage mail{0, "share", *address, project.name, "", "", std::nullopt, 0};
    if (french(form)) {
        mail.subject = user.name + " partage « " + project.name + " » avec vous";
        mail.body = user.name + " partage le projet « " + project.name + " » avec vous.\nDans l'application Ombrelux, saisissez le code " +
                    *code + " pour le voir.\n";
    } else {
        mail.subject = user.name + " shared \"" + project.name + "\" with you";
        mail.body = user.name + " shared the project \"" + project.name + "\" with you.\nEnter the code " + *code +
                    " in the Ombrelux app to see it.\n";
    }
    if (auto id = m_backend.outbox().add(mail); !id) return std::unexpected(internal_error(id.error()));
    return text("Success");
}

WebService::Result WebService::on_share_code(const Request& request) {
    auto form = form_of(request, m_secrets.code_lookup);
    if (!form) return std::unexpected(form.error());
    auto share = shared_by_code(request, *form);
    if (!share) return std::unexpected(share.error());
    // Dereferencing project_id relies on shared_by_code returning active shares only.
    auto project = m_backend.projects().find(*share->project_id);
    if (!project) return std::unexpected(internal_error(project.error()));
    // The project can disappear between the two lookups; the client then sees the same text as for
    // an unknown code.
    if (!*project) return std::unexpected(refuse(404, "Unknown code"));
    std::vector<std::string> items;
    // The client tells ids from the name by position: views 4 and 9 of a project "Villa" give "4",
    // "9", "Villa". A project without views gives just its name.
    for (const ViewRecord& view : (*project)->views) items.push_back(std::to_string(view.id));
    items.push_back((*project)->name);
    return Answer{json_strings(items), "application/json; charset=utf-8", {}};
}

// The code is checked before view_id is read, so wrong codes are counted whatever else the form
// holds.
WebService::Result WebService::on_share_download_view(const Request& request) {
    auto form = form_of(request, m_secrets.view_archive);
    if (!form) return std::unexpected(form.error());
    auto share = shared_by_code(request, *form);
    if (!share) return std::unexpected(share.error());
    auto view_id = required_id(*form, "view_id");
    if (!view_id) return std::unexpected(view_id.error());
    // The project comes from the share and not from the form, so a code cannot be used to name a
    // view of some other project.
    return archive_answer(*share->project_id, *view_id);
}

WebService::Result WebService::on_delete_project(const Request& request) {
    auto owned = owner_request(request, m_secrets.delete_project);
    if (!owned) return std::unexpected(owned.error());
    auto& [form, user, project] = *owned;
    // remove is given only an id, so the ownership check in owner_request is what protects other
    // users' projects.
    auto removed = m_backend.projects().remove(project.id);
    if (!removed) return std::unexpected(internal_error(removed.error()));
    return text("Success");
}

WebService::Result WebService::on_shared_contacts(const Request& request) { return contacts_answer(request, ShareKind::email); }

// The address arrives in the field "email" here, whereas on_share_with reads it from
// "email_address".
WebService::Result WebService::on_delete_code(const Request& request) { return withdraw_answer(request, ShareKind::email, "email"); }

WebService::Result WebService::on_shared_project_exists(const Request& request) {
    auto form = form_of(request, m_secrets.share_exists);
    if (!form) return std::unexpected(form.error());
    // This is the limiter that shared_by_code uses, so failed guesses at this endpoint and at the
    // two code downloads add up for an address.
    if (!m_backend.code_limiter().allows(request.remote_addr)) return std::unexpected(refuse(429, "Too Many Requests"));
    auto code = required(*form, "code");
    if (!code) return std::unexpected(code.error());
    auto found = m_backend.shares().look_up(*code);
    if (!found) return std::unexpected(internal_error(found.error()));
    if (found->first == CodeState::unknown) m_backend.code_limiter().record_failure(request.remote_addr);
    // Unlike the downloads, an unknown or inactive code is a normal answer here, with status 200
    // and the text FALSE.
    return text(found->first == CodeState::active ? "TRUE" : "FALSE");
}

WebService::Result WebService::on_generic_share(const Request& request) {
    auto owned = owner_request(request, m_secrets.share);
    if (!owned) return std::unexpected(owned.error());
    auto& [form, user, project] = *owned;
    auto contact = required(form, "contact_name");
    if (!contact) return std::unexpected(contact.error());
    if (auto problem = check_contact_name(*contact)) return std::unexpected(refuse(400, *problem));
    auto code = m_backend.shares().share(project.id, ShareKind::code, *contact);
    if (!code) return std::unexpected(share_refusal(project.id, code.error()));
    // No message is queued for this kind of share: the owner receives the code in the answer and
    // passes it on.
    return text(*code);
}

WebService::Result WebService::on_generic_shared_contacts(const Request& request) { return contacts_answer(request, ShareKind::code); }

WebService::Result WebService::on_delete_code_generic(const Request& request) {
    return withdraw_answer(request, ShareKind::code, "contact_name");
}

// Sends the view itself as a page inside the message, so no share is created and the recipient
// needs no code.
WebService::Result WebService::on_share_html_panorama(const Request& request) {
    auto owned = owner_request(request, m_secrets.share);
    if (!owned) return std::unexpected(owned.error());
    auto& [form, user, project] = *owned;
    auto view_id = required_id(form, "view_id");
    if (!view_id) return std::unexpected(view_id.error());
    auto address = required(form, "email_address");
    if (!address) return std::unexpected(address.error());
    if (auto problem = check_email(*address)) return std::unexpected(refuse(400, *problem));
    // Looked up in the project's own list first, both to refuse a foreign view id with 404 and
    // because the subject and the page need the view's name.
    auto view = std::ranges::find(project.views, *view_id, &ViewRecord::id);
    if (view == project.views.end()) return std::unexpected(refuse(404, "no such view"));
    auto file = m_backend.projects().archive_of(project.id, *view_id);
    // The view was listed a moment ago, so a missing archive may mean that the project has just
    // been deleted. share_refusal checks for that and answers 404, or else 500.
    if (!file || !*file) return std::unexpected(share_refusal(project.id, Failure{"archive of view " + std::to_string(*view_id) + " is missing"}));
    auto faces = read_view_archive(**file);
    if (!faces) return std::unexpected(internal_error(faces.error()));
    // The page fills the slot that on_share_with leaves as nullopt. The view iterator points into
    // project.views, so owned must still be alive here.
    OutboxMessage mail{0, "panorama", *address, project.name, "", "", panorama_page(project.name, view->name, *faces), 0};
    if (french(form)) {
        mail.subject = "Panorama : " + project.name + " - " + view->name;
        mail.body = user.name + " vous envoie un panorama de « " + project.name + " ». Ouvrez la page jointe dans un navigateur.\n";
    } else {
        mail.subject = "Panorama: " + project.name + " - " + view->name;
        mail.body = user.name + " sent you a panorama of \"" + project.name + "\". Open the attached page in a browser.\n";
    }
    if (auto id = m_backend.outbox().add(mail); !id) return std::unexpected(internal_error(id.error()));
    return text("Success");
}

WebService::Result WebService::on_admin_outbox(const Request& request) {
    // Tests the address of the direct peer. This and the key check give the same 403, so the reply
    // does not show which one refused.
    if (!is_loopback(request.remote_addr)) return std::unexpected(refuse(403, "Forbidden"));
    if (!same_secret(request.get_param_value("key"), m_admin_key)) return std::unexpected(refuse(403, "Forbidden"));
    auto id = path_id(request, 1);
    if (!id) return std::unexpected(id.error());
    auto message = m_backend.outbox().find(*id);
    if (!message) return std::unexpected(internal_error(message.error()));
    if (!*message) return std::unexpected(refuse(404, "no such message"));
    // A message with a page is shown as that page alone; its recipient and subject appear only for
    // plain messages.
    if ((*message)->html) return Answer{*(*message)->html, "text/html; charset=utf-8", {}};
    return text("To: " + (*message)->recipient + "\nSubject: " + (*message)->subject + "\n\n" + (*message)->body);
}
