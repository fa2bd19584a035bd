#pragma once
// Sign-in to the server: with user name and password, or with the remembered token kept in the
// token file; the session cookie for authenticated requests; sign-out. One per screen.

#include "app/net/IURL_repo.h"
#include "app/net/OrderedMap.h"
#include "engine/core/Task.h"

#include <functional>
#include <optional>
#include <string>

namespace app {

using Action = std::function<void()>;

class IAuthenticationManager {
public:
    virtual ~IAuthenticationManager() = default;

    // True when the token file holds a token (not "NULL"); a missing file is created holding "NULL".
    virtual bool load_remember_me_token_from_file() = 0;
    virtual void save_remember_me_token_to_file() = 0;
    // Password sign-in; do_after (may be empty) runs only on success.
    virtual engine::Task authenticate(std::string username, std::string password, Action do_after) = 0;
    // Token sign-in; do_after (may be empty) runs exactly once, whatever the outcome.
    virtual engine::Task authenticate(Action do_after) = 0;
    virtual void set_sessionID(std::optional<std::string> session) = 0;
    // "JSESSIONID=" followed by the session id (nothing after "=" without one).
    virtual std::string get_sessionID() = 0;
    virtual void set_path_to_remember_me_token(std::string path) = 0;
    virtual bool are_we_authenticated() = 0;
    virtual void logout() = 0;
    // One entry: "COOKIE" -> get_sessionID().
    virtual OrderedMap get_cookie_header() = 0;
    // load_remember_me_token_from_file(), afresh on every call.
    virtual bool have_we_signed_in_before() = 0;
    virtual IURL_repo& get_url_repo() = 0;
};

} // namespace app
