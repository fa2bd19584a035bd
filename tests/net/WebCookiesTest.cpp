// Cookie and status-line readers: tables of real-world header values, and the engine's answers.
#include "HttpTestLoop.h"
#include "TestTls.h"

#include "app/net/WebCookies.h"
#include "engine/core/Log.h"
#include "engine/http/HttpExchange.h"

#include <gtest/gtest.h>

namespace {

using app::OrderedMap;
using app::WebCookies;

// Checks the readers that turn cookie text and status lines into values, looking at the log as
// well as the result. Each capture is opened just before the call under test, so earlier lines do
// not count, and count_prefix tells how many captured lines begin with a given text. Tables cover
// single strings and hand-filled responses. The last test sends raw bytes over a real TLS
// exchange, to see that the readers also work on what the HTTP client delivers.
std::size_t count_prefix(const engine::LogCapture& capture, std::string_view prefix) {
    std::size_t n = 0;
    for (const auto& line : capture.lines()) n += line.starts_with(prefix);
    return n;
}

// An absent header and an empty one are separate cases. parse_errors is the exact number of log
// lines expected, so 0 means the header must be read in silence.
struct CookieCase {
    const char* name;
    std::optional<std::string> header;
    OrderedMap expected;
    std::size_t parse_errors;
};
void PrintTo(const CookieCase& c, std::ostream* os) { *os << c.name; }

class ParseCookiesTest : public ::testing::TestWithParam<CookieCase> {
protected:
    engine::testing::TestEngine m_env;
};

// A name with nothing after its equals sign, or with a lone quote, is skipped and logged. A quoted
// empty value is valid and kept, so b="" gives an empty b without a log line.
TEST_P(ParseCookiesTest, GivesTheNamedValuesAndLogsEachBadPiece) {
    const CookieCase& c = GetParam();
    engine::LogCapture capture;
    const OrderedMap cookies = WebCookies::ParseCookies(c.header);
    EXPECT_EQ(cookies, c.expected);
    EXPECT_EQ(count_prefix(capture, "Cookie Parse Error: "), c.parse_errors);
    // Together with the check above, this proves that nothing but cookie parse errors was logged.
    EXPECT_EQ(capture.lines().size(), c.parse_errors);
}

// Both ; and , end a piece, and pieces without an equals sign are dropped silently. So
// Expires=Wed, 21 Oct 2026 07:28:00 GMT keeps only "Wed". The first use of a name wins: in the
// folded case Path stays "/" and the later "/app" is ignored. A piece is split at its first equals
// sign, so tok=ab+c== gives "ab+c==". Percent escapes are decoded, while a plus stays a plus.
INSTANTIATE_TEST_SUITE_P(
    RealWorldHeaders, ParseCookiesTest,
    ::testing::Values(
        CookieCase { "attributes_and_a_second_cookie", "JSESSIONID=ABC; Path=/; Secure, QUORVEL=x%20y",
                     { { "JSESSIONID", "ABC" }, { "Path", "/" }, { "QUORVEL", "x y" } }, 0 },
        CookieCase { "two_set_cookie_headers_folded",
                     "JSESSIONID=s1; Path=/; Secure; HttpOnly, QUORVEL=t%2Bk; Max-Age=2592000; Path=/app",
                     { { "JSESSIONID", "s1" }, { "Path", "/" }, { "QUORVEL", "t+k" }, { "Max-Age", "2592000" } }, 0 },
        CookieCase { "expires_date_with_comma", "id=1; Expires=Wed, 21 Oct 2026 07:28:00 GMT; HttpOnly",
                     { { "id", "1" }, { "Expires", "Wed" } }, 0 },
        CookieCase { "quoted_values", "a=\"quoted value\"; b=\"\"; c=\"x%3Dy\"",
                     { { "a", "quoted value" }, { "b", "" }, { "c", "x=y" } }, 0 },
        CookieCase { "first_occurrence_wins", "a=1; a=2", { { "a", "1" } }, 0 },
        CookieCase { "empty_value_skipped_with_a_log_line", "a=; b=2", { { "b", "2" } }, 1 },
        CookieCase { "lone_quote_skipped_with_a_log_line", "a=\"; b=3; c= ", { { "b", "3" } }, 2 },
        CookieCase { "value_keeps_later_equals_and_plus", "tok=ab+c==; q=a+b", { { "tok", "ab+c==" }, { "q", "a+b" } }, 0 },
        CookieCase { "spaces_trimmed_around_name_and_value", "  name  =  value  ;next=1;   last=2",
                     { { "name", "value" }, { "next", "1" }, { "last", "2" } }, 0 },
        CookieCase { "empty_text", "", {}, 0 },
        CookieCase { "absent_text", std::nullopt, {}, 0 },
        CookieCase { "only_attributes_without_values", "Secure; HttpOnly; ;;", {}, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseCookiesLog, NamesTheCookieButNeverItsNeighboursValues) {
    engine::testing::TestEngine env;
    engine::LogCapture capture;
    // The empty QUORVEL forces one log line while a good cookie stands next to it. Printing the
    // whole header in that line would put the session value into the log.
    WebCookies::ParseCookies(std::optional<std::string>("QUORVEL=; JSESSIONID=topsecret"));
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_NE(capture.lines()[0].find("QUORVEL"), std::string::npos);
    EXPECT_EQ(capture.lines()[0].find("topsecret"), std::string::npos);
}

// A code of 0 stands for a line that could not be read.
struct StatusCase {
    std::string line;
    int code;
    std::string error_line;  // empty: nothing logged
};

TEST(ParseResponseCode, ReadsTheCodeOrLogsWhatIsWrong) {
    engine::testing::TestEngine env;
    // The line is split at single spaces and needs three parts. "HTTP/1.1 200" has two, so the
    // whole line is reported. With two spaces before 200 the second part is empty, so the error
    // names an empty code. 99999999999 is all digits but does not fit an int, and is reported like
    // 2x0.
    const StatusCase cases[] = {
        { "HTTP/1.1 404 Not Found", 404, "" },
        { "HTTP/1.1 200 OK", 200, "" },
        { "HTTP/1.1 500 Internal Server Error", 500, "" },
        { "HTTP/1.1 200", 0, "invalid response status: HTTP/1.1 200" },
        { "HTTP/1.1 OK 200", 0, "invalid response code: OK" },
        { "", 0, "invalid response status: " },
        { "HTTP/1.1  200 OK", 0, "invalid response code: " },
        { "HTTP/1.1 2x0 OK", 0, "invalid response code: 2x0" },
        { "HTTP/1.1 99999999999 Big", 0, "invalid response code: 99999999999" },
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.line);
        engine::LogCapture capture;
        EXPECT_EQ(WebCookies::parseResponseCode(c.line), c.code);
        if (c.error_line.empty()) {
            EXPECT_TRUE(capture.entries().empty());
            continue;
        }
        ASSERT_EQ(capture.entries().size(), 1u);
        EXPECT_EQ(capture.entries()[0].text, c.error_line);
        EXPECT_EQ(capture.entries()[0].level, engine::LogLevel::Error);
    }
}

TEST(GetResponseCode, MissingHeadersAndStatusAreErrorLines) {
    engine::testing::TestEngine env;
    // Left as constructed, so it counts as having no headers yet. The next one has finished but
    // with an empty status line, which must give a different message.
    engine::HttpResponse unfinished;
    engine::HttpResponse no_answer;
    no_answer.finished = true;
    no_answer.error = "Connection refused";
    engine::HttpResponse answered;
    answered.finished = true;
    answered.status_line = "HTTP/1.1 401 Unauthorized";
    const struct {
        const char* name;
        const engine::HttpResponse* response;
        int code;
        const char* error_line;
    } cases[] = {
        { "not finished", &unfinished, 0, "no response headers." },
        { "no answer", &no_answer, 0, "response headers has no STATUS." },
        { "answered", &answered, 401, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::LogCapture capture;
        EXPECT_EQ(WebCookies::getResponseCode(*c.response), c.code);
        if (!c.error_line) {
            EXPECT_TRUE(capture.entries().empty());
            continue;
        }
        ASSERT_EQ(capture.entries().size(), 1u);
        EXPECT_EQ(capture.entries()[0].text, c.error_line);
        EXPECT_EQ(capture.entries()[0].level, engine::LogLevel::Error);
    }
    // A response still running and one answered without cookies both give an absent string, and
    // parsing a response with no cookies gives an empty map.
    EXPECT_FALSE(WebCookies::GetRawCookieString(unfinished));
    EXPECT_FALSE(WebCookies::GetRawCookieString(answered));
    EXPECT_TRUE(WebCookies::ParseCookies(no_answer).empty());
}

TEST(GetCookieRequestHeader, JoinsEscapedPairsUnderCookie) {
    // The semicolon must be escaped to %3B, or the server would take it for the end of the pair.
    // An empty value keeps its name and equals sign.
    EXPECT_EQ(WebCookies::GetCookieRequestHeader({ { "a", "x y" }, { "b", "1;2" }, { "c", "" } }),
              (OrderedMap { { "Cookie", "a=x%20y; b=1%3B2; c=" } }));
    // With no cookies the header is still present, with an empty value.
    EXPECT_EQ(WebCookies::GetCookieRequestHeader({}), (OrderedMap { { "Cookie", "" } }));
    // What the header carries, the parser reads back.
    const OrderedMap cookies { { "JSESSIONID", "s 1" }, { "QUORVEL", "t=k" } };
    // Both values are non-empty on purpose: the parser skips a bare "c=", so an empty one would
    // not come back.
    const std::string header = *WebCookies::GetCookieRequestHeader(cookies).get("Cookie");
    EXPECT_EQ(WebCookies::ParseCookies(std::optional<std::string>(header)), cookies);
}

TEST(WebCookiesThroughTheEngine, StatusWithoutPhraseStillGives200AndEveryCookieIsRead) {
    const auto dir = engine::testing::make_temp_dir("ombrelux-cookies");
    const auto ca = testing_tls::TestCa::create(dir);
    // Raw bytes allow a status line with no phrase. The table above shows that this same text is
    // rejected by parseResponseCode, so the 200 below depends on the status line the exchange
    // passes on.
    testing_tls::RawTlsServer server(ca,
        "HTTP/1.1 200\r\n"
        "Set-Cookie: JSESSIONID=s1; Path=/; Secure; HttpOnly\r\n"
        "Set-Cookie: QUORVEL=\"t%20k\"; Expires=Wed, 21 Oct 2026 07:28:00 GMT; Path=/\r\n"
        "Content-Length: 2\r\nConnection: close\r\n\r\nok");
    engine::testing::TestEngine env;
    engine::HttpSettings settings;
    settings.ca_file = ca.ca_file;
    engine::HttpClient& http = engine::attach_http(env.engine(), settings);
    engine::HttpTransfer transfer = http.send({ engine::HttpMethod::Get, server.base_url() + "/login", {}, {}, {} });
    ASSERT_TRUE(testing_tls::run_until(env, [&] { return transfer.finished(); }));

    // Opened after the transfer has finished, so only what the readers log is checked.
    engine::LogCapture capture;
    EXPECT_EQ(WebCookies::getResponseCode(transfer.response()), 200);
    // Both Set-Cookie headers must be read. The second value loses its quotes and is then decoded,
    // from "t%20k" to t k.
    const OrderedMap cookies = WebCookies::ParseCookies(transfer.response());
    EXPECT_EQ(cookies.get("JSESSIONID"), "s1");
    EXPECT_EQ(cookies.get("QUORVEL"), "t k");
    EXPECT_EQ(cookies.get("Expires"), "Wed");
    EXPECT_TRUE(capture.entries().empty());
    std::filesystem::remove_all(dir);
}

} // namespace
