// The service under clients that misbehave: silent and trickling connections, many from one
// address, request heads two parsers would read two ways, sign-ins all at once, reused tokens,
// a share racing a deletion, text that is not text, and stop signals at any moment.
#include "HttpText.h"
#include "RawConnection.h"
#include "ServerProcess.h"
#include "TestService.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;
using Steady = std::chrono::steady_clock;

namespace {

double seconds_since(Steady::time_point start) { return std::chrono::duration<double>(Steady::now() - start).count(); }

// The server binary with a short request deadline and a small per-address allowance.
class HostileConnections : public ::testing::Test {
protected:
    TempFolder temp;
    RunningServer server { temp.path() / "data", {"--request-deadline-seconds", "2", "--connections-per-address", "4"} };
    HttpsClient client { "https://127.0.0.1:" + std::to_string(server.port()), temp.path() / "data" / "ca.pem" };
};

TEST_F(HostileConnections, SlowClientsAreClosedAtTheirDeadlineAndCappedPerAddressWhileOthersAreServed) {
    ASSERT_GT(server.port(), 0) << server.output();
    // Silent TCP connections take one address's whole allowance; the next one is closed at once.
    std::vector<RawConnection> silent;
    for (int i = 0; i < 4; ++i) {
        auto connection = RawConnection::open(server.port(), "127.0.0.2", false);
        ASSERT_TRUE(connection);
        silent.push_back(std::move(*connection));
    }
    auto excess = RawConnection::open(server.port(), "127.0.0.2", false);
    ASSERT_TRUE(excess);
    EXPECT_TRUE(excess->closed_within(1500ms));

    // A client on another address trickles header lines, each well inside any read timeout; the
    // deadline for the whole head still ends it, and other clients are served all along.
    auto slow = RawConnection::open(server.port(), "127.0.0.3");
    ASSERT_TRUE(slow);
    const auto start = Steady::now();
    slow->send("GET /sample_meta HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    bool closed = false;
    std::string answer;
    int served = 0;
    while (!closed && seconds_since(start) < 10) {
        slow->send("X-Slow: 1\r\n");
        answer += slow->read_until_closed(300ms, &closed);
        served += client.get("/sample_meta").status == 200;
    }
    EXPECT_TRUE(closed);
    EXPECT_GE(seconds_since(start), 1.0);
    EXPECT_EQ(answer.rfind("HTTP/1.1 408", 0), 0u) << answer;
    EXPECT_GE(served, 2);
    // The silent ones passed their deadline too, which frees their address.
    for (RawConnection& connection : silent) EXPECT_TRUE(connection.closed_within(3000ms));
    auto again = RawConnection::open(server.port(), "127.0.0.2");
    ASSERT_TRUE(again);
    again->send("GET /sample_meta HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(again->read_until_closed(5000ms).rfind("HTTP/1.1 200", 0), 0u);
}

TEST_F(HostileConnections, AmbiguousOrOversizedRequestFramingIsRefusedAndTheConnectionClosed) {
    ASSERT_GT(server.port(), 0) << server.output();
    const std::string form = "POST /login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    struct Case {
        const char* name;
        std::string request;
        const char* status;
    };
    const Case cases[] = {
        {"two different lengths", form + "Content-Length: 3\r\nContent-Length: 40\r\n\r\na=b", "400"},
        {"length and chunked", form + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", "400"},
        {"chunked and length", form + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n", "400"},
        {"line without a colon", "GET /sample_meta HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Broken header\r\n\r\n", "400"},
        {"NUL in a header", "GET /sample_meta HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Nul: a\0b\r\n\r\n"s, "400"},
        {"folded line", "GET /sample_meta HTTP/1.1\r\nHost: 127.0.0.1\r\n  folded\r\n\r\n", "400"},
        {"length not a number", form + "Content-Length: 3x\r\n\r\na=b", "400"},
        {"chunked only", form + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n", "411"},
        {"body over 8 KiB", form + "Content-Length: 8193\r\n\r\n", "413"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto connection = RawConnection::open(server.port());
        ASSERT_TRUE(connection);
        connection->send(c.request);
        bool closed = false;
        const std::string answer = connection->read_until_closed(5000ms, &closed);
        EXPECT_EQ(answer.substr(0, 12), std::string("HTTP/1.1 ") + c.status) << answer;
        EXPECT_NE(answer.find(status_text(std::stoi(c.status))), std::string::npos) << answer;
        EXPECT_TRUE(closed);
    }
    // Well-formed requests sent back to back on one connection are each answered, and it stays open.
    auto connection = RawConnection::open(server.port());
    ASSERT_TRUE(connection);
    connection->send("GET /sample_meta HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\nGET /sample_meta HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    bool closed = false;
    const std::string answers = connection->read_until_closed(1500ms, &closed);
    EXPECT_FALSE(closed);
    EXPECT_EQ(answers.rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_NE(answers.find("HTTP/1.1 200", 12), std::string::npos) << answers;
    // A form of exactly 8 KiB ("username=nobody&password=" is 25 bytes) is taken and judged.
    EXPECT_EQ(client.post("/login", {{"username", "nobody"}, {"password", std::string(8192 - 25, 'x')}}).status, 401);
}

TEST(HostileClients, ConcurrentWrongPasswordsGetExactlyTheLimitOf401s) {
    TempFolder temp;
    const fs::path data = temp.path() / "data";
    ASSERT_TRUE(run_binary({"admin", "--data-dir", data.string(), "add-user", "alice"}, "alice password\n").succeeded());
    RunningServer server(data);
    ASSERT_GT(server.port(), 0) << server.output();
    const HttpsClient client("https://127.0.0.1:" + std::to_string(server.port()), data / "ca.pem");
    std::atomic<int> refused { 0 }, limited { 0 }, other { 0 };
    std::vector<std::thread> threads;
    // Sixteen at once from one address, within its allowance of connections, four times each.
    for (int i = 0; i < 16; ++i)
        threads.emplace_back([&] {
            for (int n = 0; n < 4; ++n) {
                const long status = client.post("/login", {{"username", "alice"}, {"password", "wrong"}}).status;
                (status == 401 ? refused : status == 429 ? limited : other)++;
                if (status != 401 && status != 429) ADD_FAILURE() << status;
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(refused, AuthPolicy{}.sign_in_failures);
    EXPECT_EQ(limited, 64 - AuthPolicy{}.sign_in_failures);
    EXPECT_EQ(other, 0);
}

TEST(HostileClients, StopSignalRightAfterListeningEndsTheServerEveryTimeWithTheCoresBusy) {
    TempFolder temp;
    // This thread, the servers it starts and two busy threads share one core, as on a loaded
    // machine, where start-up is slow enough for the signal to come at any moment of it.
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    // Stopped and the core given back however the test ends.
    struct Burners {
        cpu_set_t restore;
        std::atomic<bool> busy { true };
        std::vector<std::thread> threads;
        ~Burners() {
            busy = false;
            for (std::thread& thread : threads) thread.join();
            sched_setaffinity(0, sizeof restore, &restore);
        }
    } burners { before };
    for (int i = 0; i < 2; ++i)
        burners.threads.emplace_back([&burners] {
            while (burners.busy) {
            }
        });
    for (int run = 0; run < 40; ++run) {
        SCOPED_TRACE(run);
        RunningServer server(temp.path() / "data");
        ASSERT_GT(server.port(), 0) << server.output();
        // Every other run, a second signal right behind the first.
        if (run % 2 == 1) kill(server.pid(), SIGINT);
        const int status = server.stop();
        ASSERT_NE(status, -1) << "the server ignored SIGTERM";
        EXPECT_TRUE(WIFEXITED(status)) << status;
    }
}

class HostileSignIns : public ::testing::Test {
protected:
    static AuthPolicy policy() {
        AuthPolicy policy;
        policy.session_idle_seconds = 60;
        return policy;
    }
    void SetUp() override { alice = service.add_user("alice", "alice password"); }

    TestService service { policy() };
    std::int64_t alice { 0 };
};

TEST_F(HostileSignIns, RevokingATokenFamilyEndsTheSessionsItsSignInsOpened) {
    const SignIn first = service.sign_in("alice", "alice password");
    const SignIn second = service.sign_in_with_token(first.token);
    ASSERT_EQ(second.reply.status, 200);
    service.clock().advance(policy().token_grace_seconds + 1);
    const SignIn unrelated = service.sign_in("alice", "alice password");
    // The replaced token shown again was copied: the family goes, and with it both its sessions.
    EXPECT_EQ(service.sign_in_with_token(first.token).reply.status, 401);
    EXPECT_EQ(service.client().get("/download_meta", first.cookie()).status, 401);
    EXPECT_EQ(service.client().get("/download_meta", second.cookie()).status, 401);
    EXPECT_EQ(service.client().get("/download_meta", unrelated.cookie()).status, 200);
}

TEST_F(HostileSignIns, ASessionUsedMoreOftenThanItsIdleTimeLivesOnAndEndsWhenLeftAlone) {
    const SignIn session = service.sign_in("alice", "alice password");
    for (int use = 1; use <= 9; ++use) {
        service.clock().advance(20);
        ASSERT_EQ(service.client().get("/download_meta", session.cookie()).status, 200) << "after " << use * 20 << " s";
    }
    service.clock().advance(59);
    EXPECT_EQ(service.client().get("/download_meta", session.cookie()).status, 200);
    service.clock().advance(60);
    EXPECT_EQ(service.client().get("/download_meta", session.cookie()).status, 401);
}

TEST(HostileSignInLimits, PlacesBeingJudgedCountWithTheFailuresAndTheHashingQueueIsBounded) {
    ManualClock clock;
    RateLimiter limiter(clock, 2, 600);
    using Reservation = RateLimiter::Reservation;
    ASSERT_EQ(limiter.reserve("a", 0ms), Reservation::granted);
    ASSERT_EQ(limiter.reserve("a", 0ms), Reservation::granted);
    // Both places are being judged: a third attempt waits for one, then gives up.
    EXPECT_EQ(limiter.reserve("a", 50ms), Reservation::busy);
    EXPECT_EQ(limiter.reserve("b", 0ms), Reservation::granted);
    limiter.settle("a", true);
    EXPECT_EQ(limiter.reserve("a", 0ms), Reservation::busy);
    // A success gives its place back; a waiting attempt takes it as soon as it is free.
    std::thread later([&] {
        std::this_thread::sleep_for(50ms);
        limiter.settle("a", false);
    });
    EXPECT_EQ(limiter.reserve("a", 5000ms), Reservation::granted);
    later.join();
    limiter.settle("a", true);
    EXPECT_EQ(limiter.reserve("a", 1000ms), Reservation::limited);
    clock.advance(601);
    EXPECT_EQ(limiter.reserve("a", 0ms), Reservation::granted);

    PasswordHasher hasher(1);
    std::vector<PasswordHasher::Admission> admitted;
    while (auto admission = hasher.admit()) {
        admitted.push_back(std::move(*admission));
        ASSERT_LT(admitted.size(), 1000u);
    }
    EXPECT_GT(admitted.size(), 10u);
    admitted.pop_back();
    EXPECT_TRUE(hasher.admit());
}

class HostileShares : public ::testing::Test {
protected:
    void SetUp() override {
        alice = service.add_user("alice", "alice password");
        session = service.sign_in("alice", "alice password");
    }
    Reply post(const std::string& path, const Fields& fields) const { return service.client().post(path, fields, session.cookie()); }

    TestService service;
    std::int64_t alice { 0 };
    SignIn session;
};

TEST_F(HostileShares, AShareOfAProjectDeletedMeanwhileIsNotFoundNeverAnError) {
    std::atomic<int> shared { 0 }, gone { 0 }, other { 0 };
    for (int round = 0; round < 8; ++round) {
        const ProjectRecord project = service.add_project(alice, "Race " + std::to_string(round), 1);
        const std::string id = std::to_string(project.id);
        std::vector<std::thread> threads;
        for (int i = 0; i < 10; ++i)
            threads.emplace_back([&, i] {
                const long status =
                    post("/generic_share", {{"secret", service.secrets().share}, {"project_id", id}, {"contact_name", "Bob " + std::to_string(i)}})
                        .status;
                (status == 200 ? shared : status == 404 ? gone : other)++;
            });
        threads.emplace_back([&] { EXPECT_EQ(post("/delete_project", {{"secret", service.secrets().delete_project}, {"project_id", id}}).status, 200); });
        for (std::thread& thread : threads) thread.join();
    }
    EXPECT_EQ(other, 0);
    EXPECT_EQ(shared + gone, 80);
}

TEST_F(HostileShares, NamesAndAddressesMustBePlainUtf8Text) {
    const ProjectRecord project = service.add_project(alice, "Lake House", 1);
    const std::string id = std::to_string(project.id);
    struct Case {
        const char* name;
        const char* field;
        std::string value;
        long status;
    };
    const Case cases[] = {
        {"bytes that are not UTF-8", "contact_name", "\xFF\xFE" "bad", 400},
        {"a cut-off sequence", "contact_name", "Zo\xC3", 400},
        {"an overlong slash", "contact_name", "a\xC0\xAF" "b", 400},
        {"a surrogate", "contact_name", "a\xED\xA0\x80" "b", 400},
        {"a C1 control", "contact_name", "a\xC2\x9B" "b", 400},
        {"a right-to-left override", "contact_name", "evil\xE2\x80\xAE" "gpj.exe", 400},
        {"an isolate", "contact_name", "a\xE2\x81\xA6" "b", 400},
        {"accents", "contact_name", "Zo\xC3\xAB", 200},
        {"Chinese", "contact_name", "\xE6\x9D\x8E\xE9\x9B\xB7", 200},
        {"an address that is not UTF-8", "email_address", "\xFF\xFE@x.org", 400},
        {"an address with an override", "email_address", "a\xE2\x80\xAE@x.org", 400},
        {"a plain address", "email_address", "bob@x.org", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool email = std::string(c.field) == "email_address";
        const Reply reply = post(email ? "/share_with" : "/generic_share", {{"secret", service.secrets().share}, {"project_id", id}, {c.field, c.value}});
        EXPECT_EQ(reply.status, c.status) << reply.body;
    }
    // What was stored is what the contact lists serve, all of it valid text.
    const Reply contacts = post("/get_generic_shared_contacts", {{"secret", service.secrets().contacts}, {"project_id", id}});
    EXPECT_EQ(contacts.body, "[\"Zo\xC3\xAB\",\"\xE6\x9D\x8E\xE9\x9B\xB7\"]");
}

} // namespace
