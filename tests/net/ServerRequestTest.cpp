// The request service against an HTTPS server on loopback: what goes on the wire, and a
// callback called exactly once whatever happens.
#include "NetFixture.h"

#include "app/net/AuthenticationManager.h"
#include "app/net/ServerRequest.h"
#include "app/net/URL_repo_mock.h"

namespace {

using net_testing::NetFixture;
using net_testing::Seen;

// Sends requests to an HTTPS server on loopback and checks both ends of each exchange. The routes
// record what arrived in m_seen, and the callback made by collect appends each answer to
// m_answers. The constructor registers the routes before it starts the server, then gives the
// manager a session directly, so no login is needed. Most tests start a task, run frames until
// none is left, and then compare the two records.
class ServerRequestTest : public NetFixture {
protected:
    ServerRequestTest() {
        routes().Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            m_seen.record(req);
            res.set_content("posted", "text/plain");
        });
        routes().Get("/get", [this](const httplib::Request& req, httplib::Response& res) {
            m_seen.record(req);
            res.set_content("got it", "text/plain");
        });
        // Does not record, unlike the other two routes, so the count checked in the outcome test
        // is not raised by the 404 case.
        routes().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("nothing here", "text/plain");
        });
        start_server();
        m_auth.set_path_to_remember_me_token(m_dir.string());
        m_auth.set_sessionID("S1");
    }

    // Collects every callback of a task.
    app::ResponseCallback collect() {
        return [this](app::ServerDTO dto) { m_answers.push_back(std::move(dto)); };
    }

    // Filled on the server's threads. A handler records before it sets its answer, so once a task
    // has its response the record of that request is complete.
    Seen m_seen;
    app::URL_repo_mock m_repo { app::DeploymentUrls {} };
    app::AuthenticationManager m_auth { m_repo };
    // Holds a pointer to m_auth, which in turn is built from m_repo, so these three members must
    // stay declared in this order.
    app::ServerRequest m_request { &m_auth };
    std::vector<app::ServerDTO> m_answers;
};

TEST_F(ServerRequestTest, PostSendsFieldsInTheOrderAddedWithoutACookie) {
    app::OrderedMap fields;
    fields.set("secret", "abc123");
    fields.set("project_id", "42");
    // Chosen to need escaping: the two UTF-8 bytes become %C3%A9, the spaces become + and the &
    // becomes %26, so it cannot be read as the start of another field.
    fields.set("contact_name", "Zo\xC3\xA9 & Co");
    start(m_request.post_server(url("/echo"), fields, collect()));
    ASSERT_TRUE(run_tasks());

    ASSERT_EQ(m_answers.size(), 1u);
    EXPECT_EQ(m_answers[0].Text(), "posted");
    EXPECT_EQ(m_answers[0].error_or_empty(), "");
    EXPECT_EQ(m_seen.body, "secret=abc123&project_id=42&contact_name=Zo%C3%A9+%26+Co");
    // Seen stores this text when the header is absent, which keeps "no cookie sent" apart from an
    // empty one.
    EXPECT_EQ(m_seen.cookie, "<none>");
    EXPECT_EQ(m_seen.content_type, "application/x-www-form-urlencoded");
}

TEST_F(ServerRequestTest, AuthenticatedRequestsCarryTheSessionReadWhenTheTaskStarts) {
    app::OrderedMap fields;
    fields.set("secret", "s");
    fields.set("project_id", "7");
    // At this point the manager still holds S1, so a task that read the session when created would
    // send S1 and fail the check below.
    engine::Task post = m_request.post_server_authenticated(url("/echo"), fields, collect());
    m_auth.set_sessionID("S2");  // after the call, before the start: the new session goes out
    start(std::move(post));
    ASSERT_TRUE(run_tasks());
    EXPECT_EQ(m_seen.cookie, "JSESSIONID=S2");
    EXPECT_EQ(m_seen.body, "secret=s&project_id=7");

    start(m_request.download_from_server_authenticated(url("/get"), collect()));
    ASSERT_TRUE(run_tasks());
    EXPECT_EQ(m_seen.cookie, "JSESSIONID=S2");

    m_auth.logout();
    start(m_request.download_from_server_authenticated(url("/get"), collect()));
    ASSERT_TRUE(run_tasks());
    // After logout an authenticated request still carries the cookie name with an empty value,
    // while the plain download that follows sends no Cookie header.
    EXPECT_EQ(m_seen.cookie, "JSESSIONID=");

    start(m_request.download_from_server(url("/get"), collect()));
    ASSERT_TRUE(run_tasks());
    EXPECT_EQ(m_seen.cookie, "<none>");
    ASSERT_EQ(m_answers.size(), 4u);
    EXPECT_EQ(m_answers[3].Text(), "got it");
    EXPECT_EQ(m_answers[3].BytesDownlaoded(), 6);
}

TEST_F(ServerRequestTest, CallbackRunsExactlyOnceForEveryOutcome) {
    // The client trusts the fixture's CA only, so a working server signed by this second CA must
    // be refused while verifying its certificate.
    testing_tls::TestCa other = testing_tls::TestCa::create(m_dir, "other");
    testing_tls::HttpsTestServer untrusted(other);
    untrusted.server().Get("/get", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    untrusted.start();
    app::ServerRequest anonymous;
    const struct {
        const char* name;
        // A function and not a finished task, because each row's task is made inside the loop with
        // a new callback.
        std::function<engine::Task(app::ResponseCallback)> request;
        std::string error;  // "*": any non-empty text
        std::string text;
    } cases[] = {
        { "success", [&](auto cb) { return m_request.download_from_server(url("/get"), cb); }, "", "got it" },
        { "http error", [&](auto cb) { return m_request.download_from_server(url("/missing"), cb); }, "404 Not Found",
          "nothing here" },
        { "refused", [&](auto cb) { return m_request.post_server(refused_url("/echo"), { { "a", "1" } }, cb); }, "*", "" },
        { "certificate does not verify",
          [&](auto cb) { return m_request.download_from_server(untrusted.base_url() + "/get", cb); }, "*", "" },
        { "authenticated without a manager",
          [&](auto cb) { return anonymous.post_server_authenticated(url("/echo"), { { "a", "1" } }, cb); }, "*", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, answers of earlier rows would count in the size check, and a second
        // callback could not be told from them.
        m_answers.clear();
        start(c.request(collect()));
        ASSERT_TRUE(run_tasks());
        ASSERT_EQ(m_answers.size(), 1u);
        const app::ServerDTO& dto = m_answers[0];
        if (c.error == "*") {
            EXPECT_FALSE(dto.error_or_empty().empty());
        } else {
            EXPECT_EQ(dto.error_or_empty(), c.error);
        }
        // An HTTP error still delivers its body: the 404 row gives "nothing here" and 12 bytes.
        // The rows that got no answer give empty text and 0 bytes.
        EXPECT_EQ(dto.text_or_empty(), c.text);
        EXPECT_EQ(dto.BytesDownlaoded(), static_cast<int>(c.text.size()));
    }
    EXPECT_EQ(m_seen.count, 1);  // only the success reached the route; the manager-less post went nowhere
}

TEST_F(ServerRequestTest, CancelledTaskNeverCallsBack) {
    testing_tls::SilentServer silent;
    start(m_request.download_from_server(silent.base_url() + "/get", collect()));
    m_env.frames(3);
    // The request has to be under way and unanswered here, or the cancel would have nothing to
    // stop.
    EXPECT_EQ(m_http->in_flight(), 1u);
    m_env.engine().tasks().cancel_owner(this);
    m_env.frames(3);
    // Cancelling the owner must also drop the transfer itself, not merely keep the callback from
    // running.
    EXPECT_EQ(m_http->in_flight(), 0u);
    EXPECT_TRUE(m_answers.empty());
}

TEST(ServerDTO, CopyTakesEverythingAndNeverSharesTheBytes) {
    engine::HttpResponse exchange;
    exchange.finished = true;
    exchange.body = { 'a', 'b', 'c' };
    exchange.text = "abc";
    exchange.bytes_downloaded = 3;
    const app::ServerDTO from_exchange(exchange);
    EXPECT_FALSE(from_exchange.Error());  // no error below 400: absent
    ASSERT_TRUE(from_exchange.Bytes());
    EXPECT_EQ(from_exchange.Bytes()->size(), 3u);

    app::ServerDTO copy;
    EXPECT_FALSE(copy.Bytes());
    EXPECT_FALSE(copy.Text());
    EXPECT_EQ(copy.BytesDownlaoded(), 0);
    copy.copy(from_exchange);
    EXPECT_EQ(copy.Text(), "abc");
    EXPECT_EQ(copy.BytesDownlaoded(), 3);
    (*copy.Bytes())[0] = 'z';
    // The 'z' was written through the copy; a shared buffer would show it here too.
    EXPECT_EQ((*from_exchange.Bytes())[0], 'a');

    app::ServerDTO empty;
    // Absent values are copied as well: an empty source clears what the target held instead of
    // leaving "abc" in place.
    copy.copy(empty);
    EXPECT_FALSE(copy.Bytes());
    EXPECT_FALSE(copy.Text());
}

} // namespace
