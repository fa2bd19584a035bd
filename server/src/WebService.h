#pragma once
// The HTTPS service the app talks to. It binds on construction (so the port is known before
// anything is served), serves from run() until stop(), and answers every exchange from the
// Backend it is given, which must outlive it.
//   bind()  ->  port()  ->  run() on a thread of the caller's  ->  stop() from any thread
#include "Backend.h"
#include "Certificates.h"
#include "Listener.h"
#include "Secrets.h"

#include <httplib.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class FormFields;

class WebService {
public:
    // An answer's body and the cookies it sets.
    struct Answer {
        std::string body;
        std::string content_type { "text/plain; charset=utf-8" };
        std::vector<std::string> cookies;
    };
    // Why a request was refused: a status and a plain text, or the sign-in page.
    struct Refusal {
        int status { 400 };
        std::string text;
        bool login_page { false };
        int retry_after_seconds { 0 };  // sent as Retry-After when not 0
    };
    using Result = std::expected<Answer, Refusal>;
    // A form post by a signed-in user about one of their own projects, checked.
    struct OwnerRequest;

    // Binds host:port (port 0 picks a free one). admin_key guards the local admin path.
    [[nodiscard]] static std::expected<std::unique_ptr<WebService>, Failure> bind(Backend& backend, Secrets secrets,
                                                                                  const TlsFiles& tls, const std::string& host,
                                                                                  int port, std::string admin_key,
                                                                                  ConnectionLimits limits = {});
    ~WebService();

    [[nodiscard]] int port() const { return m_port; }
    // Serves until stop(); returns false when the listening socket failed.
    bool run();
    void stop();
    // From now on, each form post adds a line "PATH<TAB>name,name,..." to the file: the names
    // of its fields in the order they came, never their values. Call before run().
    void record_fields_to(std::filesystem::path file) { m_field_record = std::move(file); }

private:
    WebService(Backend& backend, Secrets secrets, std::string admin_key);
    void install_routes();
    void record_fields(const httplib::Request& request);
    void answer(const httplib::Request& request, httplib::Response& response, Result (WebService::*handler)(const httplib::Request&));

    // One handler per endpoint, in the order of the app's endpoint table.
    Result on_login(const httplib::Request& request);
    Result on_view_archive(const httplib::Request& request);
    Result on_download_meta(const httplib::Request& request);
    Result on_sample_meta(const httplib::Request& request);
    Result on_sample_archive(const httplib::Request& request);
    Result on_share_with(const httplib::Request& request);
    Result on_share_code(const httplib::Request& request);
    Result on_share_download_view(const httplib::Request& request);
    Result on_delete_project(const httplib::Request& request);
    Result on_shared_contacts(const httplib::Request& request);
    Result on_delete_code(const httplib::Request& request);
    Result on_shared_project_exists(const httplib::Request& request);
    Result on_generic_share(const httplib::Request& request);
    Result on_generic_shared_contacts(const httplib::Request& request);
    Result on_delete_code_generic(const httplib::Request& request);
    Result on_share_html_panorama(const httplib::Request& request);
    Result on_admin_outbox(const httplib::Request& request);

    // Steps shared by the handlers.
    std::expected<FormFields, Refusal> form_of(const httplib::Request& request, const std::string& secret);
    std::expected<User, Refusal> session_user(const httplib::Request& request);
    std::expected<ProjectRecord, Refusal> own_project(const FormFields& form, const User& user);
    // The secret, then the session, then the project: the prologue of most exchanges.
    std::expected<OwnerRequest, Refusal> owner_request(const httplib::Request& request, const std::string& secret);
    std::expected<ShareRecord, Refusal> shared_by_code(const httplib::Request& request, const FormFields& form);
    Result signed_in(const TokenSignIn& sign_in);
    // A share that failed: 404 when its project was deleted meanwhile, else an internal error.
    Refusal share_refusal(std::int64_t project_id, const Failure& failure);
    Result archive_answer(std::int64_t project_id, std::int64_t view_id);
    // The archive named by the path's project and view ids, when the project's owner is `owner`.
    Result archive_at_path(const httplib::Request& request, std::optional<std::int64_t> owner);
    Result contacts_answer(const httplib::Request& request, ShareKind kind);
    Result withdraw_answer(const httplib::Request& request, ShareKind kind, const char* contact_field);

    Backend& m_backend;
    Secrets m_secrets;
    std::string m_admin_key;
    RequestRouter m_server;
    std::unique_ptr<Listener> m_listener;
    int m_port { 0 };
    std::optional<std::filesystem::path> m_field_record;
    std::mutex m_field_record_mutex;
};
