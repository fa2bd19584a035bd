#pragma once
// Signs the user in and keeps what sign-in yields: the session id (memory only) and the
// remember-me token (the file "token.cookie" in the folder set by the screen, written atomically
// with mode 0600). Built by a screen on its URL_repo, which must outlive it; the sign-in tasks
// must run on a component of that screen, so they never outlive the manager.

#include "app/net/IAuthenticationManager.h"
#include "app/net/URL_repo_mock.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace app {

class AuthenticationManager : public IAuthenticationManager {
public:
    enum class credential_error : std::int32_t { NONE = 0, INVALID_CREDENTIALS = 1, CONNECTION_ERROR = 2 };

    // Reads the login URL from repo now. Call set_path_to_remember_me_token before anything else.
    explicit AuthenticationManager(IURL_repo& repo);
    // The same on a URL_repo_mock of its own (production).
    AuthenticationManager();
    AuthenticationManager(const AuthenticationManager&) = delete;
    AuthenticationManager& operator=(const AuthenticationManager&) = delete;

    bool load_remember_me_token_from_file() override;
    // Writes the token (or "NULL" when there is none); a failed write is logged, and the old file
    // is removed so that a stale token is not offered on the next start.
    void save_remember_me_token_to_file() override;
    engine::Task authenticate(std::string username, std::string password, Action do_after) override;
    engine::Task authenticate(Action do_after) override;
    void set_sessionID(std::optional<std::string> session) override { m_sessionID = std::move(session); }
    std::string get_sessionID() override { return "JSESSIONID=" + m_sessionID.value_or(std::string()); }
    void set_path_to_remember_me_token(std::string path) override { m_path_to_remember_me_token = std::move(path); }
    bool are_we_authenticated() override { return m_are_we_authenticated; }
    void logout() override;
    OrderedMap get_cookie_header() override;
    bool have_we_signed_in_before() override { return load_remember_me_token_from_file(); }
    IURL_repo& get_url_repo() override { return *url_repo; }

    // Writes "NULL" as the token file's whole content.
    void erase_cookie();
    void set_remember_me_token(std::optional<std::string> token) { m_remember_me_token = std::move(token); }
    std::optional<std::string> get_remember_me_token() const { return m_remember_me_token; }
    void set_are_we_authenticated(bool auth) { m_are_we_authenticated = auth; }
    void set_credential_error(credential_error error) { m_credential_error = error; }
    credential_error get_credential_error() const { return m_credential_error; }
    // False when the last write of the token file (a new token, or the sign-out marker) failed.
    bool token_file_written() const { return m_token_file_written; }

    // The server's answer text to a wrong user name or password.
    static constexpr std::string_view m_authentication_failure_server_message = "Authentication Failure";

private:
    std::string token_file_path() const;
    // Writes content as the token file's whole content; logs one line when it cannot.
    bool write_token_file(std::string_view content, std::string_view what);

    std::unique_ptr<URL_repo_mock> m_own_repo;  // only for the parameterless constructor
    std::string m_login_url;
    IURL_repo* url_repo { nullptr };
    std::optional<std::string> m_sessionID;
    std::optional<std::string> m_remember_me_token;
    std::string m_path_to_remember_me_token;
    bool m_are_we_authenticated { false };
    bool m_token_file_written { true };
    credential_error m_credential_error { credential_error::NONE };
    std::string m_remember_me_file_name { "token.cookie" };
};

} // namespace app
