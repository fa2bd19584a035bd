// The engine's HTTP client against HTTPS servers on loopback with a throw-away CA.
#include "HttpTestLoop.h"
#include "TestTls.h"

#include "engine/http/HttpClient.h"
#include "engine/http/HttpForm.h"
#include "engine/http/HttpStatus.h"
#include "engine/http/UrlEncoding.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_tls;
namespace fs = std::filesystem;

// Runs the client against servers inside the test process. Every test has its own directory and
// certificate authority, and requests advance only while the engine's frames are run, which
// exchange does until the transfer ends.
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = engine::testing::make_temp_dir("ombrelux-http");
        m_ca = TestCa::create(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Trusts the test's own CA unless the caller names another file. Without it the certificates
    // of the local servers would be refused.
    engine::HttpClient& attach(engine::HttpSettings settings = {}) {
        if (settings.ca_file.empty()) settings.ca_file = m_ca.ca_file;
        return engine::attach_http(m_env.engine(), std::move(settings));
    }
    // Sends one request through the engine loop and returns its outcome.
    engine::HttpResponse exchange(engine::HttpClient& http, engine::HttpRequest request) {
        // The transfer has to stay in scope while the loop runs, since dropping it cancels the
        // request.
        engine::HttpTransfer transfer = http.send(std::move(request));
        // EXPECT and not ASSERT: gtest's ASSERT returns without a value, which a function with a
        // result cannot do.
        EXPECT_TRUE(run_until(m_env, [&] { return transfer.finished(); }));
        return transfer.response();
    }

    fs::path m_dir;
    TestCa m_ca;
    engine::testing::TestEngine m_env;
};

TEST_F(HttpClientTest, GetDeliversStatusBodyAndEveryRepeatedHeader) {
    HttpsTestServer server(m_ca);
    server.server().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "JSESSIONID=abc; Path=/; HttpOnly");
        // Added next to the first cookie, not in its place, so the answer carries two headers of
        // the same name.
        res.headers.emplace("Set-Cookie", "QUORVEL=tok; Max-Age=100");
        res.set_content("h\xC3\xA9llo", "text/plain; charset=utf-8");
    });
    server.start();
    engine::HttpClient& http = attach();

    const engine::HttpResponse response = exchange(http, { engine::HttpMethod::Get, server.base_url() + "/hello", {}, {}, {} });

    EXPECT_EQ(response.error, "");
    EXPECT_EQ(response.status_code, 200);
    EXPECT_EQ(response.status_line, "HTTP/1.1 200 OK");
    EXPECT_EQ(response.text, "h\xC3\xA9llo");
    // Counts bytes and not characters: the accented letter takes two in UTF-8, so five characters
    // make 6.
    EXPECT_EQ(response.bytes_downloaded, 6);
    const auto map = response.header_map();
    ASSERT_TRUE(map);
    EXPECT_EQ(map->at("STATUS"), "HTTP/1.1 200 OK");
    // The map has one entry for each name, in upper case, so repeated headers are joined with a
    // comma. The header list checked below keeps them apart, with the name as the server sent it.
    EXPECT_EQ(map->at("SET-COOKIE"), "JSESSIONID=abc; Path=/; HttpOnly, QUORVEL=tok; Max-Age=100");
    int cookies = 0;
    for (const auto& h : response.headers) cookies += h.name == "Set-Cookie";
    EXPECT_EQ(cookies, 2);
    EXPECT_EQ(http.in_flight(), 0u);
}

TEST_F(HttpClientTest, FormPostSendsFieldsInOrderWithTheContentTypeAndExtraHeaders) {
    HttpsTestServer server(m_ca);
    // Filled by the handler before it answers, so they are complete once exchange has returned.
    std::string body, content_type, cookie, version;
    server.server().Post("/form", [&](const httplib::Request& req, httplib::Response& res) {
        body = req.body;
        content_type = req.get_header_value("Content-Type");
        cookie = req.get_header_value("Cookie");
        version = req.version;
        res.set_content("ok", "text/plain");
    });
    server.start();
    engine::HttpClient& http = attach();
    engine::HttpForm form;
    form.add_field("secret", "s3");
    form.add_field("project_id", "a b&c=d");
    form.add_field("contact_name", "Zo\xC3\xA9 + \xE4\xB8\xAD");

    const engine::HttpResponse response = exchange(http, { engine::HttpMethod::Post, server.base_url() + "/form",
                                                           { { "COOKIE", "JSESSIONID=xyz" } }, form.body(), {} });

    EXPECT_EQ(response.status_code, 200);
    // The separators inside a value must be escaped or the server would split it: "a b&c=d"
    // becomes a+b%26c%3Dd. A space turns into a plus, so a real plus has to be sent as %2B.
    EXPECT_EQ(body, "secret=s3&project_id=a+b%26c%3Dd&contact_name=Zo%C3%A9+%2B+%E4%B8%AD");
    // The test sets no such header itself: the type comes along with the form's body.
    EXPECT_EQ(content_type, "application/x-www-form-urlencoded");
    EXPECT_EQ(cookie, "JSESSIONID=xyz");
    EXPECT_EQ(version, "HTTP/1.1");
}

TEST_F(HttpClientTest, ErrorStatusGivesCodeAndStandardPhraseAndKeepsTheBody) {
    HttpsTestServer server(m_ca);
    server.server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("no such thing", "text/plain");
    });
    server.start();
    engine::HttpClient& http = attach();

    const engine::HttpResponse response = exchange(http, { engine::HttpMethod::Get, server.base_url() + "/missing", {}, {}, {} });

    // An error status counts as an error although the exchange itself worked, so callers have to
    // look at error and may still read the body.
    EXPECT_EQ(response.error, "404 Not Found");
    EXPECT_EQ(response.text, "no such thing");
    EXPECT_EQ(response.header_map()->at("STATUS"), "HTTP/1.1 404 Not Found");
}

TEST_F(HttpClientTest, MissingReasonPhraseIsSuppliedAndLatin1TextDecoded) {
    // A raw server sends these bytes as they stand, which allows a status line with no reason
    // phrase. The client completes it from the code, so 200 reads "200 OK".
    RawTlsServer server(m_ca, "HTTP/1.1 200\r\nContent-Type: text/plain; charset=ISO-8859-1\r\n"
                              "Content-Length: 3\r\nConnection: close\r\n\r\ncaf\xE9");
    engine::HttpClient& http = attach();
    // The body is 4 bytes but the length says 3: only "caf" is the answer.
    const engine::HttpResponse response = exchange(http, { engine::HttpMethod::Get, server.base_url() + "/", {}, {}, {} });
    EXPECT_EQ(response.status_line, "HTTP/1.1 200 OK");
    EXPECT_EQ(response.text, "caf");

    // Here the space after the code is present but the phrase is empty, which must be completed in
    // the same way.
    RawTlsServer latin(m_ca, "HTTP/1.1 201 \r\nContent-Type: text/plain; charset=ISO-8859-1\r\n"
                             "Content-Length: 4\r\nConnection: close\r\n\r\ncaf\xE9");
    const engine::HttpResponse second = exchange(http, { engine::HttpMethod::Get, latin.base_url() + "/", {}, {}, {} });
    EXPECT_EQ(second.status_line, "HTTP/1.1 201 Created");
    // The Latin-1 byte E9 becomes the two UTF-8 bytes C3 A9, so the text has 5 bytes while the
    // download count stays at the 4 received.
    EXPECT_EQ(second.text, "caf\xC3\xA9");
    EXPECT_EQ(second.bytes_downloaded, 4);
}

TEST_F(HttpClientTest, LargeBodiesArriveWholeWithOrWithoutALengthAndCanBeTakenOver) {
    std::string large(3 << 20, '\0');
    // The first term repeats every 256 bytes. The second shifts the pattern by one every 4096, so
    // a block that is lost, doubled or out of place changes the comparison.
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 + i / 4096);
    HttpsTestServer server(m_ca);
    server.server().Get("/sized", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(large, "application/zip");
    });
    server.server().Get("/list", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(large, "application/xml; charset=utf-8");
    });
    server.server().Get("/chunked", [&](const httplib::Request&, httplib::Response& res) {
        // Sent without a length, in pieces of at most 100000 bytes. The 3145728 bytes make 31 full
        // pieces and a last one of 45728, after which done ends the body.
        res.set_chunked_content_provider("application/zip", [&](std::size_t offset, httplib::DataSink& sink) {
            const std::size_t piece = std::min<std::size_t>(100000, large.size() - offset);
            sink.write(large.data() + offset, piece);
            if (offset + piece == large.size()) sink.done();
            return true;
        });
    });
    server.start();
    engine::HttpClient& http = attach();

    for (const char* path : { "/sized", "/chunked" }) {
        SCOPED_TRACE(path);
        engine::HttpTransfer transfer = http.send({ engine::HttpMethod::Get, server.base_url() + path, {}, {}, {} });
        ASSERT_TRUE(run_until(m_env, [&] { return transfer.finished(); }));
        // Moves the answer out of the transfer. The transfer still counts as finished afterwards,
        // but its own body is empty.
        const engine::HttpResponse taken = transfer.take_response();
        EXPECT_EQ(taken.error, "");
        // Compared with == inside EXPECT_TRUE so that a failure does not print megabytes of data.
        EXPECT_TRUE(std::string(taken.body.begin(), taken.body.end()) == large);
        EXPECT_TRUE(taken.text.empty()) << "a large archive is kept once, as bytes";
        EXPECT_EQ(taken.bytes_downloaded, static_cast<std::int64_t>(large.size()));
        EXPECT_TRUE(transfer.finished());
        EXPECT_TRUE(transfer.response().body.empty());
    }
    // A large textual answer (a project list) is still given as text.
    engine::HttpTransfer list = http.send({ engine::HttpMethod::Get, server.base_url() + "/list", {}, {}, {} });
    ASSERT_TRUE(run_until(m_env, [&] { return list.finished(); }));
    EXPECT_TRUE(list.response().text == large);
}

TEST_F(HttpClientTest, TransportFailuresFinishWithTheErrorAndNoHeaders) {
    // An untrusted CA: the server's certificate is signed by another one.
    TestCa other = TestCa::create(m_dir, "other");
    HttpsTestServer untrusted(other);
    untrusted.server().Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    untrusted.start();
    SilentServer silent;
    // Each case fails at a different stage, from reading the URL to waiting for the peer, yet all
    // must end in the same form: finished, with an error text, status 0 and no headers.
    const struct {
        const char* name;
        std::string url;
    } cases[] = {
        { "refused connection", "https://127.0.0.1:" + std::to_string(free_port()) + "/" },
        { "certificate from an unknown CA", untrusted.base_url() + "/" },
        { "peer that never answers", silent.base_url() + "/" },
        { "plain http is refused", "http://127.0.0.1:" + std::to_string(untrusted.port()) + "/" },
        { "not a URL", "::nonsense" },
    };
    engine::HttpSettings settings;
    // Keeps the case of the silent peer short, as nothing else would end that wait.
    settings.connect_timeout_seconds = 1;
    engine::HttpClient& http = attach(settings);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const engine::HttpResponse response = exchange(http, { engine::HttpMethod::Get, c.url, {}, {}, {} });
        EXPECT_TRUE(response.finished);
        EXPECT_FALSE(response.error.empty());
        EXPECT_EQ(response.status_code, 0);
        // The map is present even when no answer came, only empty. It is asserted first because
        // the next line dereferences it.
        ASSERT_TRUE(response.header_map());
        EXPECT_TRUE(response.header_map()->empty());
        EXPECT_EQ(response.bytes_downloaded, 0);
    }
}

// A line break inside a value would begin a second header line in the request. The refusal comes
// from send itself: the transfer is finished with no frame run, so no server has to listen at the
// address.
TEST_F(HttpClientTest, HeaderWithLineBreakIsRefusedBeforeSending) {
    engine::HttpClient& http = attach();
    engine::HttpTransfer transfer =
        http.send({ engine::HttpMethod::Get, "https://127.0.0.1:1/", { { "COOKIE", "a=1\r\nX-Evil: 1" } }, {}, {} });
    EXPECT_TRUE(transfer.finished());
    // The signal has fired as well, so code that waits on it after send does not wait for ever.
    EXPECT_TRUE(transfer.finished_signal()->fired());
    EXPECT_NE(transfer.response().error.find("invalid request header"), std::string::npos);
    EXPECT_EQ(http.in_flight(), 0u);
}

TEST_F(HttpClientTest, DroppingATransferCancelsIt) {
    SilentServer silent;
    engine::HttpClient& http = attach();
    {
        engine::HttpTransfer transfer = http.send({ engine::HttpMethod::Get, silent.base_url() + "/", {}, {}, {} });
        m_env.frames(2);
        // The silent server keeps the request open, so it is sure to be in flight when the block
        // ends.
        EXPECT_EQ(http.in_flight(), 1u);
        EXPECT_FALSE(transfer.finished());
    }
    // The count drops as soon as the transfer is destroyed, without a frame to process the
    // cancellation.
    EXPECT_EQ(http.in_flight(), 0u);
    m_env.frames(2);  // nothing left to finish, nothing touches the dropped state
}

// The two escapes differ in three characters: a form writes a space as + and keeps * but escapes
// ~, while a URL writes %20, escapes * and keeps ~. All other bytes outside the plain set become
// upper-case hex, byte by byte, so a UTF-8 letter gives several groups.
TEST(UrlEncoding, EscapesAsBrowsersAndUnescapesLeniently) {
    const struct {
        std::string in, form, url;
    } cases[] = {
        { "abcXYZ019", "abcXYZ019", "abcXYZ019" },
        { "a b", "a+b", "a%20b" },
        { "-._~*", "-._%7E*", "-._~%2A" },
        { "&=+/?#%", "%26%3D%2B%2F%3F%23%25", "%26%3D%2B%2F%3F%23%25" },
        { "\xC3\xA9\xE4\xB8\xAD", "%C3%A9%E4%B8%AD", "%C3%A9%E4%B8%AD" },
        { std::string("\0\n", 2), "%00%0A", "%00%0A" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(engine::form_escape(c.in), c.form);
        EXPECT_EQ(engine::url_escape(c.in), c.url);
        // Only the URL form is reversed here, since url_unescape leaves a plus as it is.
        EXPECT_EQ(engine::url_unescape(c.url), c.in);
    }
    // A percent sign without two hex digits after it is kept literally instead of failing: "100%"
    // has none and "%4" only one. The digits may be in either case: %4a and %4A both give J.
    const std::pair<std::string, std::string> lenient[] = {
        { "x%20y", "x y" }, { "a+b", "a+b" }, { "100%", "100%" }, { "%zz%4", "%zz%4" }, { "%4a%4A", "JJ" },
    };
    for (const auto& [in, out] : lenient) EXPECT_EQ(engine::url_unescape(in), out) << in;
}

TEST(HttpStatus, ReasonPhrases) {
    // A code without a known phrase gives "Unknown" and never an empty text. That covers 599,
    // which lies in the error range, and 0, the status of a transfer that got no answer.
    const std::pair<long, std::string_view> cases[] = {
        { 200, "OK" }, { 302, "Found" }, { 401, "Unauthorized" }, { 404, "Not Found" },
        { 500, "Internal Server Error" }, { 599, "Unknown" }, { 0, "Unknown" },
    };
    for (const auto& [code, phrase] : cases) EXPECT_EQ(engine::reason_phrase(code), phrase) << code;
}

} // namespace
