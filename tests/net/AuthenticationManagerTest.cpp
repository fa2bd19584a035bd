// Sign-in with password and with the remembered token against an HTTPS server on loopback, and
// the token file's states.
#include "NetFixture.h"

#include "app/net/AuthenticationManager.h"
#include "app/net/URL_repo_mock.h"
#include "engine/platform/Files.h"

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using net_testing::NetFixture;
using net_testing::Seen;
using Error = app::AuthenticationManager::credential_error;

// How the login route answers.
struct LoginAnswer {
    // The defaults describe a plain 200 with no text and no cookies. The offline rows leave them
    // alone, as no answer is reached there.
    int status { 200 };
    std::string text;
    std::vector<std::string> set_cookies;
};

// Provides a login route whose answer a test can choose, a repository pointing at it, and a token
// folder inside the test's own directory. A test sets the answer and the token file first, then
// creates the manager, starts a sign-in and lets the tasks run; what the server saw is in m_seen.
// The answer is guarded by a mutex because the route runs on the server's thread.
class AuthenticationTest : public NetFixture {
protected:
    AuthenticationTest() {
        // The route is in place before the server starts, and the address is asked for after the
        // start, once the server is listening.
        routes().Post("/login", [this](const httplib::Request& req, httplib::Response& res) {
            m_seen.record(req);
            std::lock_guard lock(m_answer_mutex);
            res.status = m_answer.status;
            // Headers are a multimap, so emplace adds one Set-Cookie line per cookie and the
            // second does not replace the first.
            for (const std::string& cookie : m_answer.set_cookies) res.headers.emplace("Set-Cookie", cookie);
            res.set_content(m_answer.text, "text/plain");
        });
        start_server();
        m_token_dir = m_dir / "data";
        fs::create_directories(m_token_dir);
        m_repo.login_url = url("/login");
    }

    // Takes the same mutex as the route, so a request sees either the old answer or the new one as
    // a whole.
    void answer(LoginAnswer a) {
        std::lock_guard lock(m_answer_mutex);
        m_answer = std::move(a);
    }
    // A test that wants another login address changes m_repo before calling this, so the manager
    // is built from the final value.
    std::unique_ptr<app::AuthenticationManager> make_manager() {
        auto manager = std::make_unique<app::AuthenticationManager>(m_repo);
        manager->set_path_to_remember_me_token(m_token_dir.string());
        return manager;
    }
    fs::path token_file() const { return m_token_dir / "token.cookie"; }
    // Keeps two states apart that the tests tell from each other: no value when the file cannot be
    // read, an empty string when it exists without content.
    std::optional<std::string> token_content() const {
        auto content = engine::read_file(token_file());
        return content ? std::optional<std::string>(*content) : std::nullopt;
    }
    // The ASSERT leaves just this helper; the calling test goes on with its next line, but is
    // marked as failed.
    void write_token(std::string_view content) { ASSERT_TRUE(engine::write_file_atomic(token_file(), content, 0600)); }

    Seen m_seen;
    std::mutex m_answer_mutex;
    LoginAnswer m_answer;
    fs::path m_token_dir;
    app::URL_repo_mock m_repo { app::DeploymentUrls {} };
};

// The session is listed separately from signed_in because the two can differ: an answer may bring
// a session cookie and still not count as a sign-in.
struct PasswordCase {
    const char* name;
    LoginAnswer answer;
    bool offline;
    Error before;
    bool signed_in;
    Error after;
    std::optional<std::string> session;
    std::optional<std::string> file;  // token file afterwards (none: no file)
};
// Lets the test framework print a parameter by its name instead of dumping the bytes of the
// struct.
void PrintTo(const PasswordCase& c, std::ostream* os) { *os << c.name; }

class PasswordSignIn : public AuthenticationTest, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordSignIn, OutcomeStateAndFile) {
    const PasswordCase& c = GetParam();
    answer(c.answer);
    if (c.offline) m_repo.login_url = refused_url("/login");
    auto manager = make_manager();
    // Put in place beforehand so that the final value tells the outcomes apart: cleared by a
    // success, replaced by a new failure, or left as it was.
    manager->set_credential_error(c.before);
    int done = 0;
    engine::LogCapture capture;

    start(manager->authenticate("ann", "pa ss&word", [&] { ++done; }));
    // ASSERT, since the checks below are meaningful only once the sign-in has run to its end.
    ASSERT_TRUE(run_tasks());

    EXPECT_EQ(manager->are_we_authenticated(), c.signed_in);
    // The callback belongs to a successful password sign-in and does not run on a failure. The
    // token sign-in further down differs: there it runs in both cases.
    EXPECT_EQ(done, c.signed_in ? 1 : 0);
    EXPECT_EQ(manager->get_credential_error(), c.after);
    // Without a session the text still has its name and equals sign, so the expected value is
    // "JSESSIONID=" and not an empty string.
    EXPECT_EQ(manager->get_sessionID(), "JSESSIONID=" + c.session.value_or(""));
    EXPECT_EQ(token_content(), c.file);
    EXPECT_TRUE(capture.contains("authenticating credentials..."));
    if (!c.offline) {
        // Form encoding turns the space into + and the & into %26. Left as it is, the & would end
        // the password at "pa ss" and begin another field.
        EXPECT_EQ(m_seen.body, "username=ann&password=pa+ss%26word");
        EXPECT_EQ(m_seen.cookie, "<none>");
    }
    // Password, token and session value must stay out of the log whatever the outcome, so the
    // check runs for every row.
    for (const std::string& line : capture.lines()) {
        EXPECT_EQ(line.find("pa ss&word"), std::string::npos) << line;
        EXPECT_EQ(line.find("tok-new"), std::string::npos) << line;
        EXPECT_EQ(line.find("sess-1"), std::string::npos) << line;
    }
    if (c.signed_in) {
        // The header for later requests carries the session alone; the remembered token is not
        // part of it.
        EXPECT_EQ(manager->get_cookie_header(), (app::OrderedMap { { "COOKIE", "JSESSIONID=" + *c.session } }));
        EXPECT_EQ(manager->get_remember_me_token(), "tok-new");
        struct stat st {};
        ASSERT_EQ(::stat(token_file().c_str(), &st), 0);
        // The mask removes the file type bits from st_mode and leaves the permissions: read and
        // write for the owner, nothing for anyone else.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

// The attributes after the first semicolon are not part of the value: from "JSESSIONID=sess-1;
// Path=/; ..." the rows expect sess-1.
const std::vector<std::string> both_cookies { "JSESSIONID=sess-1; Path=/; Secure; HttpOnly",
                                              "QUORVEL=tok-new; Max-Age=2592000; Path=/" };

// A sign-in needs a good status and a token that is not empty. Status 401 or the failure text,
// even with status 200, means wrong credentials; the other error statuses and an unreachable
// server count as a connection error. A 200 without a usable token is neither, so the previous
// error stays, and a value of two quotes counts as empty. With 403 and both cookies the session is
// kept, but no token file is written.
INSTANTIATE_TEST_SUITE_P(
    Answers, PasswordSignIn,
    ::testing::Values(
        PasswordCase { "accepted", { 200, "Welcome", both_cookies }, false, Error::NONE, true, Error::NONE, "sess-1", "tok-new" },
        PasswordCase { "accepted_after_a_connection_error", { 200, "Welcome", both_cookies }, false,
                       Error::CONNECTION_ERROR, true, Error::NONE, "sess-1", "tok-new" },
        PasswordCase { "wrong_password", { 401, "Authentication Failure", {} }, false, Error::NONE, false,
                       Error::INVALID_CREDENTIALS, std::nullopt, std::nullopt },
        PasswordCase { "failure_text_with_status_200", { 200, "Authentication Failure", {} }, false, Error::NONE, false,
                       Error::INVALID_CREDENTIALS, std::nullopt, std::nullopt },
        PasswordCase { "server_error", { 500, "oops", {} }, false, Error::NONE, false, Error::CONNECTION_ERROR,
                       std::nullopt, std::nullopt },
        PasswordCase { "offline", {}, true, Error::NONE, false, Error::CONNECTION_ERROR, std::nullopt, std::nullopt },
        PasswordCase { "session_without_token_keeps_the_previous_error",
                       { 200, "Welcome", { "JSESSIONID=sess-1; Path=/" } }, false, Error::INVALID_CREDENTIALS, false,
                       Error::INVALID_CREDENTIALS, "sess-1", std::nullopt },
        PasswordCase { "empty_token", { 200, "Welcome", { "JSESSIONID=sess-1", "QUORVEL=\"\"" } }, false, Error::NONE,
                       false, Error::NONE, "sess-1", std::nullopt },
        PasswordCase { "token_with_error_status", { 403, "Forbidden", both_cookies }, false, Error::NONE, false,
                       Error::CONNECTION_ERROR, "sess-1", std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

// A null log_line means that no particular line is expected, as in the rows where nothing is sent.
struct TokenCase {
    const char* name;
    std::optional<std::string> file_before;  // none: no file
    LoginAnswer answer;
    bool offline;
    int requests;                 // how many reached the server
    std::string sent_cookie;      // when a request was made
    bool signed_in;
    std::string file_after;
    const char* log_line;
};
void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

class TokenSignIn : public AuthenticationTest, public ::testing::WithParamInterface<TokenCase> {};

// The steps match the password test, but the file is written first because it is the input here.
// The callback has to run exactly once in each row, including those that fail or send nothing.
TEST_P(TokenSignIn, OutcomeStateAndFileAndDoAfterOnce) {
    const TokenCase& c = GetParam();
    if (c.file_before) write_token(*c.file_before);
    answer(c.answer);
    if (c.offline) m_repo.login_url = refused_url("/login");
    auto manager = make_manager();
    manager->set_credential_error(Error::INVALID_CREDENTIALS);
    int done = 0;
    engine::LogCapture capture;

    start(manager->authenticate([&] { ++done; }));
    ASSERT_TRUE(run_tasks());

    EXPECT_EQ(done, 1);
    EXPECT_EQ(m_seen.count, c.requests);
    // Without a request there is no recorded cookie or body to compare.
    if (c.requests > 0) {
        EXPECT_EQ(m_seen.cookie, c.sent_cookie);
        // The body is a fixed pair that carries nothing of the sign-in; the token travels in the
        // Cookie header.
        EXPECT_EQ(m_seen.body, "null=null");
    }
    EXPECT_EQ(manager->are_we_authenticated(), c.signed_in);
    EXPECT_EQ(manager->get_credential_error(), Error::INVALID_CREDENTIALS);  // never touched by the token sign-in
    EXPECT_EQ(token_content(), c.file_after);
    if (c.log_line) {
        EXPECT_TRUE(capture.contains(c.log_line));
    }
    // The prefix covers both the old token and the new one.
    for (const std::string& line : capture.lines()) EXPECT_EQ(line.find("tok-"), std::string::npos) << line;
}

// Success depends on a new token in the answer: a 200 without cookies fails, while a token without
// a session is enough. After a failure the file keeps its content, so the same token can be tried
// at the next start. The marker NULL stops the request, and a missing file is treated the same and
// gets the marker written. An empty file is not the marker: it is sent as a token without a value.
INSTANTIATE_TEST_SUITE_P(
    Files, TokenSignIn,
    ::testing::Values(
        TokenCase { "accepted_and_replaced", "tok-old", { 200, "", { "QUORVEL=tok-new", "JSESSIONID=sess-2" } }, false, 1,
                    "QUORVEL=tok-old", true, "tok-new", "Token authentication Success" },
        TokenCase { "line_end_is_not_part_of_the_token", "tok-old\r\n", { 200, "", { "QUORVEL=tok-new" } }, false, 1,
                    "QUORVEL=tok-old", true, "tok-new", "Token authentication Success" },
        TokenCase { "rejected_keeps_the_file", "tok-old", { 401, "", {} }, false, 1, "QUORVEL=tok-old", false, "tok-old",
                    "Token authentication failure" },
        TokenCase { "no_set_cookie_at_all", "tok-old", { 200, "fine", {} }, false, 1, "QUORVEL=tok-old", false, "tok-old",
                    "Token authentication failure" },
        TokenCase { "offline", "tok-old", {}, true, 0, "", false, "tok-old", "Token authentication failure" },
        TokenCase { "signed_out_marker_sends_nothing", "NULL", { 200, "", { "QUORVEL=tok-new" } }, false, 0, "", false,
                    "NULL", nullptr },
        TokenCase { "no_file_sends_nothing_and_creates_the_marker", std::nullopt, { 200, "", { "QUORVEL=tok-new" } },
                    false, 0, "", false, "NULL", nullptr },
        TokenCase { "empty_file_sends_an_empty_token", "", { 401, "", {} }, false, 1, "QUORVEL=", false, "",
                    "Token authentication failure" }),
    [](const auto& info) { return std::string(info.param.name); });

// The table above checks the file and the state; this adds that a session obtained through the
// token reaches the header for later requests too.
TEST_F(AuthenticationTest, SessionFromATokenSignInGoesIntoTheCookieHeader) {
    write_token("tok-old");
    answer({ 200, "", { "QUORVEL=tok-new", "JSESSIONID=sess-2" } });
    auto manager = make_manager();
    start(manager->authenticate(app::Action {}));  // an absent do_after is fine
    ASSERT_TRUE(run_tasks());
    EXPECT_EQ(manager->get_cookie_header(), (app::OrderedMap { { "COOKIE", "JSESSIONID=sess-2" } }));
}

// make receives the path of the token file and puts the row's state there; the path is empty when
// it is called.
struct FileCase {
    const char* name;
    std::function<void(const fs::path& file)> make;
    bool signed_in_before;
    std::optional<std::string> content_after;  // none: leave the path as it was (not checked)
    bool logs_not_regular;
};

// What counts as signed in before is a regular file whose content is not the marker. An empty file
// therefore counts, while links and folders do not and are reported in the log. Asking is not free
// of effects: when there is no file, the marker is written.
TEST_F(AuthenticationTest, TokenFileStatesAndWhatTheyMean) {
    const fs::path elsewhere = m_dir / "elsewhere";
    const FileCase cases[] = {
        { "no file", [](const fs::path&) {}, false, "NULL", false },
        { "signed-out marker", [this](const fs::path&) { write_token("NULL"); }, false, "NULL", false },
        { "a token", [this](const fs::path&) { write_token("tok-1"); }, true, "tok-1", false },
        { "empty file", [this](const fs::path&) { write_token(""); }, true, "", false },
        { "symbolic link to a token",
          [&](const fs::path& f) {
              // The target holds a real token, so following the link would give true where the row
              // expects false.
              ASSERT_TRUE(engine::write_file_atomic(elsewhere, "tok-elsewhere"));
              fs::create_symlink(elsewhere, f);
          },
          false, std::nullopt, true },
        { "dangling symbolic link", [&](const fs::path& f) { fs::create_symlink(m_dir / "nowhere", f); }, false,
          std::nullopt, true },
        { "a folder", [](const fs::path& f) { fs::create_directory(f); }, false, std::nullopt, true },
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears whatever the previous row left, a folder included. For a symbolic link it removes
        // the link and not its target, so the file elsewhere survives until the check at the end.
        fs::remove_all(token_file());
        c.make(token_file());
        auto manager = make_manager();
        engine::LogCapture capture;
        EXPECT_EQ(manager->have_we_signed_in_before(), c.signed_in_before);
        if (c.content_after) {
            EXPECT_EQ(token_content(), *c.content_after);
        }
        EXPECT_EQ(capture.contains_prefix("The token file"), c.logs_not_regular);
        if (c.logs_not_regular) {
            // The complaint is the only line, so one question does not report the same file twice.
            EXPECT_EQ(capture.lines().size(), 1u);
        }
    }
    // The link was not followed, not even to write the marker.
    EXPECT_EQ(*engine::read_file(elsewhere), "tok-elsewhere");
}

TEST_F(AuthenticationTest, LogoutWritesTheMarkerAndForgetsTheSession) {
    answer({ 200, "", both_cookies });
    auto manager = make_manager();
    start(manager->authenticate("ann", "pw", {}));
    ASSERT_TRUE(run_tasks());
    // Makes sure there is a session to lose; otherwise the checks after logout() would pass
    // without proving anything.
    ASSERT_TRUE(manager->are_we_authenticated());

    manager->logout();
    EXPECT_FALSE(manager->are_we_authenticated());
    EXPECT_EQ(token_content(), "NULL");
    EXPECT_EQ(manager->get_sessionID(), "JSESSIONID=");
    // Has to come before the next question, which loads the marker from the file and so gives the
    // token a value again.
    EXPECT_FALSE(manager->get_remember_me_token());
    EXPECT_FALSE(manager->have_we_signed_in_before());  // reads the marker back as the token
    EXPECT_EQ(manager->get_remember_me_token(), "NULL");
}

TEST_F(AuthenticationTest, FailedTokenWriteKeepsThisSessionAndAsksAgainNextTime) {
    answer({ 200, "", both_cookies });
    // Built by hand, because make_manager() would point it at the folder that exists. Here the
    // folder is missing, so the write of the token must fail.
    auto manager = std::make_unique<app::AuthenticationManager>(m_repo);
    const fs::path missing = m_dir / "no-such-folder";
    manager->set_path_to_remember_me_token(missing.string());
    int done = 0;
    engine::LogCapture capture;
    start(manager->authenticate("ann", "pw", [&] { ++done; }));
    ASSERT_TRUE(run_tasks());

    // The server accepted the sign-in, so a failed write costs just the remembering: the session
    // holds and the callback runs as usual.
    EXPECT_TRUE(manager->are_we_authenticated());
    EXPECT_EQ(done, 1);
    EXPECT_EQ(capture.count("Cannot save the sign-in token:"), 0u);  // the line names the file too
    EXPECT_TRUE(capture.contains_prefix("Cannot save the sign-in token:"));
    // A second manager on the same path plays the next start of the application. It shares no
    // memory with the first and finds no token, so the user has to sign in again.
    auto next_start = std::make_unique<app::AuthenticationManager>(m_repo);
    next_start->set_path_to_remember_me_token(missing.string());
    EXPECT_FALSE(next_start->have_we_signed_in_before());
}

// Needs neither server nor token folder, since it looks at the initial state and sends nothing.
// The engine is declared first and so outlives the manager.
TEST(AuthenticationManagerConstruction, ParameterlessUsesTheProductionMock) {
    engine::testing::TestEngine env;
    app::AuthenticationManager manager;
    EXPECT_EQ(manager.get_url_repo().get_login_url(), app::default_mock_urls().production + "/login");
    EXPECT_FALSE(manager.are_we_authenticated());
    EXPECT_EQ(manager.get_credential_error(), Error::NONE);
    EXPECT_EQ(manager.get_sessionID(), "JSESSIONID=");
}

} // namespace
