// Sign-in with a password and with the remember-me token, sessions and their expiry, and the
// limit on failed sign-ins per address.
#include "TestService.h"

#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture for each test, so clock moves, sessions and counted failures in
// one test can't leak into the next. Time passes by moving the service's clock, which lets a test
// cross an hour-long limit without waiting.
class AccountExchanges : public ::testing::Test {
protected:
    // Static, so that the initializer of service below and the tests themselves can call it. The
    // waits in the tests are set one second past these values: 31 for the grace time, 301 for the
    // limit window, 601 for the idle time. Changing a number here means changing those too. Fields
    // not set here, such as token_lifetime_seconds, keep the defaults of AuthPolicy.
    static AuthPolicy policy() {
        AuthPolicy policy;
        policy.session_idle_seconds = 600;
        policy.session_max_seconds = 3600;
        policy.token_grace_seconds = 30;
        policy.sign_in_failures = 3;
        policy.limit_window_seconds = 300;
        return policy;
    }
    void SetUp() override { m_user = service.add_user("alice", "correct horse"); }

    TestService service { policy() };
    std::int64_t m_user { 0 };
};

TEST_F(AccountExchanges, PasswordSignInSetsBothCookiesAndOpensASession) {
    const SignIn signed_in = service.sign_in("alice", "correct horse");
    EXPECT_EQ(signed_in.reply.status, 200);
    EXPECT_EQ(signed_in.reply.body, "Success");
    EXPECT_EQ(signed_in.session.size(), 64u);
    EXPECT_EQ(signed_in.token.size(), 64u);
    // The two values have the same length, so a service that handed out one value for both cookies
    // would pass the size checks and fail here.
    EXPECT_NE(signed_in.session, signed_in.token);
    const Reply meta = service.client().get("/download_meta", signed_in.cookie());
    EXPECT_EQ(meta.status, 200);
    // Searching with both tags makes the id match as a whole: for user 1, a body with
    // <UserID>12</UserID> doesn't count.
    EXPECT_NE(meta.body.find("<UserID>" + std::to_string(m_user) + "</UserID>"), std::string::npos);
}

// The three cases expect the same status and body, so that a reply can't tell a client whether the
// name or the password was wrong.
TEST_F(AccountExchanges, WrongPasswordsAndUnknownUsersGetAuthenticationFailure) {
    struct Case {
        const char* name;
        const char* user;
        const char* password;
    };
    const Case cases[] = {
        {"wrong password", "alice", "wrong"},
        {"unknown user", "mallory", "correct horse"},
        {"empty password", "alice", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SignIn attempt = service.sign_in(c.user, c.password);
        EXPECT_EQ(attempt.reply.status, 401);
        EXPECT_EQ(attempt.reply.body, "Authentication Failure");
        EXPECT_TRUE(attempt.token.empty());
        EXPECT_TRUE(attempt.session.empty());
        service.clock().advance(301);  // keep clear of the failure limit
    }
}

TEST_F(AccountExchanges, TokenSignInRotatesTheTokenAndTheOldOneDiesAfterTheGraceTime) {
    const SignIn first = service.sign_in("alice", "correct horse");
    // This first use replaces first.token. The clock stands still from here until the advance
    // below, so the concurrent sign-in falls at age 0 of the 30-second grace time.
    const SignIn second = service.sign_in_with_token(first.token);
    ASSERT_EQ(second.reply.status, 200);
    EXPECT_EQ(second.token.size(), 64u);
    EXPECT_NE(second.token, first.token);
    EXPECT_EQ(service.client().get("/download_meta", second.cookie()).status, 200);

    // A second screen signing in with the same stored token at once still gets in.
    const SignIn concurrent = service.sign_in_with_token(first.token);
    EXPECT_EQ(concurrent.reply.status, 200);
    EXPECT_FALSE(concurrent.token.empty());

    // One second past the grace time of 30, counted from the replacement above.
    service.clock().advance(31);
    const SignIn late = service.sign_in_with_token(first.token);
    EXPECT_EQ(late.reply.status, 401);
    EXPECT_EQ(late.reply.body, "Authentication Failure");
    // A replaced token shown after its grace time was copied: its whole family is revoked.
    EXPECT_EQ(service.sign_in_with_token(second.token).reply.status, 401);
    // A password sign-in starts a new family that works.
    service.clock().advance(301);
    // The 301 seconds also outlast the limit window of 300, so the two refusals above can't turn
    // this sign-in into a 429.
    const SignIn fresh = service.sign_in("alice", "correct horse");
    EXPECT_EQ(service.sign_in_with_token(fresh.token).reply.status, 200);
}

TEST_F(AccountExchanges, TokenSignInRefusesMissingAndForgedTokens) {
    struct Case {
        const char* name;
        std::string cookie;
    };
    // The forged value has the 64 characters of a real token, so its length can't give it away and
    // it has to be looked up; the short one differs in length as well.
    const Case cases[] = {
        {"no cookie", ""},
        {"empty token", "QUORVEL="},
        {"forged token", "QUORVEL=" + std::string(64, 'a')},
        {"short token", "QUORVEL=abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The form names no user and no password, so the cookie alone decides the outcome.
        const Reply reply = service.client().post("/login", {{"null", "null"}}, c.cookie);
        EXPECT_EQ(reply.status, 401);
        EXPECT_EQ(reply.body, "Authentication Failure");
        EXPECT_FALSE(reply.cookie("JSESSIONID"));
        // Four refusals in one window could reach the limit of three and change the expected 401
        // into 429. Moving 301 seconds gives each case a window of its own.
        service.clock().advance(301);
    }
}

TEST_F(AccountExchanges, RememberMeTokenExpiresAfterItsLifetime) {
    const SignIn first = service.sign_in("alice", "correct horse");
    // The two waits fix the boundary: a token is still good at an age of lifetime - 1 and refused
    // at exactly the lifetime.
    service.clock().advance(policy().token_lifetime_seconds - 1);
    const SignIn renewed = service.sign_in_with_token(first.token);
    ASSERT_EQ(renewed.reply.status, 200);
    service.clock().advance(policy().token_lifetime_seconds);
    EXPECT_EQ(service.sign_in_with_token(renewed.token).reply.status, 401);
}

TEST_F(AccountExchanges, TokenIsFoundAmongOtherCookies) {
    const SignIn first = service.sign_in("alice", "correct horse");
    // The token stands between two other cookies, so it must be picked out by name and cut at the
    // semicolon; reading to the end of the header would add "; other=1" to it.
    const Reply reply = service.client().post("/login", {{"null", "null"}}, "theme=dark; QUORVEL=" + first.token + "; other=1");
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.cookie("QUORVEL"));
}

TEST_F(AccountExchanges, MissingOrExpiredSessionGetsTheSignInPage) {
    const SignIn signed_in = service.sign_in("alice", "correct horse");
    struct Case {
        const char* name;
        std::string cookie;
        std::int64_t wait;
    };
    const Case cases[] = {
        {"no cookie", "", 0},
        {"empty session", "JSESSIONID=", 0},
        {"unknown session", "JSESSIONID=" + std::string(64, '0'), 0},
        {"idle too long", signed_in.cookie(), 601},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first three cases wait 0 seconds, so the session in the last one is first used 601
        // seconds after sign-in, one more than the idle limit.
        service.clock().advance(c.wait);
        const Reply reply = service.client().get("/download_meta", c.cookie);
        EXPECT_EQ(reply.status, 401);
        // rfind with position 0 is a test for a prefix: the page has to start with the doctype,
        // and one further down would give npos.
        EXPECT_EQ(reply.body.rfind("<!DOCTYPE html>", 0), 0u);
        EXPECT_EQ(reply.body.find("<Quorvel>"), std::string::npos);
    }
}

TEST_F(AccountExchanges, SessionInUseStillEndsAtItsMaximumAge) {
    const SignIn signed_in = service.sign_in("alice", "correct horse");
    // Requests come 60 seconds apart, far inside the idle limit of 600, and reach an age of 59 *
    // 60 = 3540 seconds. The last step of 61 makes it 3601, past the maximum of 3600, so age and
    // not idleness ends the session.
    for (int minute = 0; minute < 59; ++minute) {
        service.clock().advance(60);
        ASSERT_EQ(service.client().get("/download_meta", signed_in.cookie()).status, 200) << "minute " << minute;
    }
    service.clock().advance(61);
    EXPECT_EQ(service.client().get("/download_meta", signed_in.cookie()).status, 401);
}

TEST_F(AccountExchanges, FailedSignInsAreLimitedPerAddressUntilTheWindowPasses) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(service.sign_in("alice", "guess").reply.status, 401);
    // The password is right this time: once three failures are counted, the limit answers before
    // the credentials matter.
    const SignIn blocked = service.sign_in("alice", "correct horse");
    EXPECT_EQ(blocked.reply.status, 429);
    EXPECT_TRUE(blocked.token.empty());
    // Token sign-ins share the limit. This forged token would get 401 if it were judged, so the
    // 429 shows that the limit is checked first.
    EXPECT_EQ(service.client().post("/login", {{"null", "null"}}, "QUORVEL=" + std::string(64, 'b')).status, 429);

    service.clock().advance(301);
    const SignIn later = service.sign_in("alice", "correct horse");
    EXPECT_EQ(later.reply.status, 200);
    EXPECT_FALSE(later.token.empty());
}

TEST_F(AccountExchanges, LoginRefusesBodiesThatAreNotFormsOrTooLarge) {
    // post_raw lets the test name its own content type, which is what gets the request refused.
    EXPECT_EQ(service.client().post_raw("/login", "{\"username\":\"alice\"}", "application/json").status, 415);
    // The password alone is 102400 characters, far over what a sign-in form may hold.
    const Reply big = service.client().post("/login", {{"username", "alice"}, {"password", std::string(100 * 1024, 'x')}});
    EXPECT_EQ(big.status, 413);
    EXPECT_FALSE(big.body.empty());
}

} // namespace
