/*
 * Signs in to the server by posting a form to the login URL, either with user name and password or
 * with a token remembered from an earlier sign-in. Both authenticate() tasks wait for the
 * transfer, read the answer's cookies and accept it only with status 200 and a non-empty QUORVEL
 * cookie, whose value is then kept in memory and written to the token file. The text "NULL" in
 * that file stands for being signed out. Loading, saving and logout all go through the same path,
 * so the folder must be set first.
 */
#include "app/net/AuthenticationManager.h"

#include "app/net/HttpAccess.h"
#include "app/net/LogText.h"
#include "app/net/WebCookies.h"
#include "engine/core/Log.h"
#include "engine/http/HttpForm.h"
#include "engine/platform/Files.h"

#include <cerrno>
#include <cstring>
#include <expected>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace app {

namespace fs = std::filesystem;

namespace {

// Separates failures that must leave the path untouched from those after which the file may be
// written anew.
struct TokenFileError {
    std::string message;
    bool not_regular { false };  // a symlink, a folder, a device: never followed
};

// Reads the token file without following a symbolic link and only when it is a regular file.
std::expected<std::string, TokenFileError> read_token_file(const std::string& path) {
    // O_NOFOLLOW makes open fail with ELOOP when the last path component is a symbolic link, and
    // O_NONBLOCK keeps a FIFO without a writer from blocking the call.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        TokenFileError failure { "cannot read " + path + ": " + std::strerror(error) };
        failure.not_regular = error == ELOOP;
        // Some other kinds of file, such as a socket, already fail to open, so lstat looks at the
        // path itself to find out. A missing file needs no such check.
        if (error != ENOENT && error != ELOOP) {
            struct stat st {};
            failure.not_regular = ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
        }
        return std::unexpected(failure);
    }
    struct stat st {};
    // Checks the open descriptor rather than the path, so the file examined is the one read. A
    // folder can be opened read-only and is turned away here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::unexpected(TokenFileError { path + " is not a regular file", true });
    }
    std::string content;
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal has failed without losing data, so it is simply tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const std::string message = "cannot read " + path + ": " + std::strerror(errno);
            ::close(fd);
            return std::unexpected(TokenFileError { message });
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

// The lines of a text as a whole-file line reader gives them: split at "\r\n", "\n" or "\r",
// no empty last line for a final line end.
std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
        // Steps over the second half of "\r\n" so that it does not count as an extra empty line:
        // "a\r\n\nb" gives "a", "" and "b".
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
    return lines;
}

void call(const Action& action) {
    // Calling an empty std::function throws, and do_after may be empty.
    if (action) action();
}

} // namespace

// The login URL is copied once here, and both sign-in tasks use that copy.
AuthenticationManager::AuthenticationManager(IURL_repo& repo) : m_login_url(repo.get_login_url()), url_repo(&repo) {}

AuthenticationManager::AuthenticationManager() : m_own_repo(std::make_unique<URL_repo_mock>()) {
    url_repo = m_own_repo.get();
    m_login_url = url_repo->get_login_url();
}

std::string AuthenticationManager::token_file_path() const {
    return (fs::path(m_path_to_remember_me_token) / m_remember_me_file_name).string();
}

// The outcome is also kept in m_token_file_written, so it can be asked for after a sign-in or
// logout that returns nothing about it. The text in what opens the log line.
bool AuthenticationManager::write_token_file(std::string_view content, std::string_view what) {
    const std::string path = token_file_path();
    auto written = engine::write_file_atomic(path, content, 0600);
    m_token_file_written = written.has_value();
    if (written) return true;
    engine::log_line(std::string(what) + " " + written.error().message);
    return false;
}

bool AuthenticationManager::load_remember_me_token_from_file() {
    const std::string path = token_file_path();
    auto content = read_token_file(path);
    // Returns before the marker is written below, so whatever stands at the path is left as it is.
    if (!content && content.error().not_regular) {
        engine::log_line("The token file " + path + " is not a regular file; treated as signed out");
        return false;
    }
    if (!content) {
        // Any other read failure, a missing file included, leaves the signed-out marker behind for
        // the next load to find.
        write_token_file("NULL", "Write ALL TEXT FAILED");
        engine::log_line(content.error().message);
        return false;
    }
    const std::vector<std::string> lines = split_lines(*content);
    // Only the first line counts, so a line end after the token does not become part of it.
    if (!lines.empty()) m_remember_me_token = lines.front();
    return m_remember_me_token != "NULL";
}

void AuthenticationManager::save_remember_me_token_to_file() {
    if (write_token_file(m_remember_me_token.value_or("NULL"), "Cannot save the sign-in token:")) return;
    // The file may still hold an older token; without it the next start asks for the password.
    std::error_code ec;
    // symlink_status judges the path itself, so only a regular file is removed, not a link or
    // folder. The error_code forms keep a failure here from throwing.
    if (fs::is_regular_file(fs::symlink_status(token_file_path(), ec))) fs::remove(token_file_path(), ec);
}

void AuthenticationManager::erase_cookie() { write_token_file("NULL", "Cannot write the sign-out marker:"); }

// Works on local state alone: no request goes to the server.
void AuthenticationManager::logout() {
    erase_cookie();
    m_are_we_authenticated = false;
    m_sessionID.reset();
    m_remember_me_token.reset();
}

OrderedMap AuthenticationManager::get_cookie_header() {
    OrderedMap header;
    header.set("COOKIE", get_sessionID());
    return header;
}

engine::Task AuthenticationManager::authenticate(std::string username, std::string password, Action do_after) {
    engine::log_line("authenticating credentials...");
    m_are_we_authenticated = false;

    engine::HttpForm form;
    form.add_field("username", std::move(username));
    form.add_field("password", std::move(password));
    engine::HttpRequest request;
    request.method = engine::HttpMethod::Post;
    request.url = m_login_url;
    request.body = form.body();
    engine::HttpTransfer transfer = start_request(std::move(request));
    co_await engine::wait_signal(transfer.finished_signal());
    const engine::HttpResponse& response = transfer.response();

    if (!response.error.empty()) engine::log_line(cut_for_log(response.error));
    if (!response.text.empty()) engine::log_line(cut_for_log(response.text));
    if (!response.error.empty()) m_credential_error = credential_error::CONNECTION_ERROR;

    const int response_code = WebCookies::getResponseCode(response);
    // Tested after the transport error, so the server's refusal text decides the reason when both
    // apply.
    if (response.text == m_authentication_failure_server_message) m_credential_error = credential_error::INVALID_CREDENTIALS;
    const OrderedMap cookies = WebCookies::ParseCookies(response);
    const std::optional<std::string> token = cookies.get("QUORVEL");
    const std::optional<std::string> session = cookies.get("JSESSIONID");

    if (session) m_sessionID = session;
    if (!token || token->empty() || response_code != 200) co_return;
    m_are_we_authenticated = true;
    m_remember_me_token = token;
    // Token and flag are in place and the save has been tried before do_after runs, so the
    // callback sees the finished state.
    save_remember_me_token_to_file();
    m_credential_error = credential_error::NONE;
    call(do_after);
}

// do_after also runs on failure, so the callback has to ask are_we_authenticated() for the
// outcome.
engine::Task AuthenticationManager::authenticate(Action do_after) {
    m_are_we_authenticated = false;
    if (!load_remember_me_token_from_file()) {
        call(do_after);
        co_return;
    }
    OrderedMap headers;
    // The token travels as a cookie in the header; the form body carries only the pair null=null.
    headers.set("COOKIE", "QUORVEL=" + m_remember_me_token.value_or(std::string()));
    engine::HttpForm form;
    form.add_field("null", "null");
    engine::HttpRequest request;
    request.method = engine::HttpMethod::Post;
    request.url = m_login_url;
    request.headers = to_request_headers(headers);
    request.body = form.body();
    engine::HttpTransfer transfer = start_request(std::move(request));
    co_await engine::wait_signal(transfer.finished_signal());
    const engine::HttpResponse& response = transfer.response();

    const OrderedMap cookies = WebCookies::ParseCookies(response);
    const std::optional<std::string> token = cookies.get("QUORVEL");
    if (const auto session = cookies.get("JSESSIONID")) m_sessionID = session;
    const int response_code = WebCookies::getResponseCode(response);

    if (!token || token->empty() || response_code != 200) {
        engine::log_line("Token authentication failure");
        m_are_we_authenticated = false;
        call(do_after);
        co_return;
    }
    // The token from the answer replaces the one just sent, and is saved so that the next start
    // offers the newer one.
    m_remember_me_token = token;
    save_remember_me_token_to_file();
    m_are_we_authenticated = true;
    engine::log_line("Token authentication Success");
    call(do_after);
}

} // namespace app
