// The three share exchanges of the app against the reference server on loopback: the fields in
// the order the server received them, client_type for French only, the answers copied into the
// caller's record, the log lines, and no secret in the log.
#include "TestService.h"

#include "HttpTestLoop.h"
#include "app/config/AppConfig.h"
#include "app/net/AuthenticationManager.h"
#include "app/net/ServerRequest.h"
#include "app/net/URL_repo.h"
#include "app/shell/AppPreferences.h"
#include "app/share/ShareAnswers.h"
#include "app/share/ShareRequests.h"
#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The reference server's endpoints, as the scene's repository names them.
class ServerRepo : public app::IURL_repo {
public:
    explicit ServerRepo(std::string base) : m_base(std::move(base)) {}
    std::string get_login_url() override { return at(app::URL_repo::login_url); }
    std::string get_view_url() override { return at(app::URL_repo::view_url); }
    std::string get_download_meta_url() override { return at(app::URL_repo::download_meta_url); }
    std::string get_download_sample_meta_url() override { return at(app::URL_repo::download_sample_meta_url); }
    std::string get_download_sample_url() override { return at(app::URL_repo::download_sample_url); }
    std::string get_share_via_email_url() override { return at(app::URL_repo::share_via_email); }
    std::string get_enter_code_url() override { return at(app::URL_repo::enter_code_url); }
    std::string get_share_download_view_url() override { return at(app::URL_repo::share_download_view_url); }
    std::string get_delete_project_url() override { return at(app::URL_repo::delete_project_url); }
    std::string get_shared_email_contacts_url() override { return at(app::URL_repo::shared_email_contacts_url); }
    std::string get_unshare_project_shared_via_email_url() override { return at(app::URL_repo::unshare_project_shared_via_email); }
    std::string get_shared_project_exists_url() override { return at(app::URL_repo::shared_project_exists_url); }
    std::string get_generic_share_url() override { return at(app::URL_repo::generic_share_url); }
    std::string get_generic_shared_contacts_url() override { return at(app::URL_repo::generic_shared_contacts_url); }
    std::string get_generic_unshare_url() override { return at(app::URL_repo::generic_unshare_url); }
    std::string get_share_html_panorama_url() override { return at(app::URL_repo::share_html_panorama_url); }

private:
    // The base ends with the port number, so each path has to bring its own leading slash.
    std::string at(std::string_view path) const { return m_base + std::string(path); }
    std::string m_base;
};

class ShareRequestsOnServer : public ::testing::Test {
protected:
    // Leaves every test with alice signed in and owning a project of two views. GoogleTest's
    // ASSERT macros cannot be used in a constructor, so the sign-in is checked with EXPECT and a
    // failure here does not stop the test body.
    ShareRequestsOnServer() {
        alice = service.add_user("alice", "alice password");
        loft = service.add_project(alice, "Riverside Loft", 2);
        engine::HttpSettings settings;
        // The server's certificate comes from the authority in its own fresh data folder, so the
        // app's HTTP client has to be pointed at that file.
        settings.ca_file = service.data_dir() / "ca.pem";
        settings.connect_timeout_seconds = 5;
        engine::attach_http(env.engine(), settings);
        auto config = std::make_shared<app::AppConfig>();
        // The app must send the same share secret the server loaded, so it is taken from the
        // service and not written out here.
        config->secrets.share = service.secrets().share;
        env.engine().set_service<app::AppConfig>(config);
        // The token goes into a temp folder of this fixture, so no test finds a sign-in left by
        // another one.
        manager.set_path_to_remember_me_token(tokens.path().string());
        bool done = false;
        run(manager.authenticate("alice", "alice password", [&] { done = true; }));
        EXPECT_TRUE(manager.are_we_authenticated());
    }

    // Starts the task with the fixture as its owner, then drives the engine until that owner has
    // no live task, so callers can read the results on the next line. A timeout fails the test but
    // returns only from this method, not from the test body.
    void run(engine::Task task) {
        env.engine().tasks().start(this, std::move(task));
        ASSERT_TRUE(testing_tls::run_until(env, [&] { return env.engine().tasks().live_count(this) == 0; }));
    }
    // The field names of the form posts the server received on that path, one list per post.
    std::vector<std::string> recorded(const std::string& path) const {
        // A recorded line holds the path, a tab and the field names: "/share_with", tab,
        // "secret,project_id" yields "secret,project_id". Matching the tab as well keeps a longer
        // path with the same beginning out. A file that does not exist reads as no posts.
        std::vector<std::string> posts;
        std::ifstream in(fields_file);
        for (std::string line; std::getline(in, line);)
            if (line.rfind(path + "\t", 0) == 0) posts.push_back(line.substr(path.size() + 1));
        return posts;
    }

    // Members are built in the order of declaration, and later ones use earlier ones: the records
    // folder gives fields_file, which the service takes; the service gives the port for repo; and
    // manager, request and shares build on repo. Keep this order when adding members.
    TempFolder records;
    const fs::path fields_file = records.path() / "fields.txt";
    TestService service { AuthPolicy {}, fields_file };
    std::int64_t alice { 0 };
    ProjectRecord loft;
    engine::testing::TestEngine env;
    // The port is known by now, because the TestService constructor has already bound its
    // listener.
    ServerRepo repo { "https://localhost:" + std::to_string(service.port()) };
    TempFolder tokens;
    app::AuthenticationManager manager { repo };
    app::ServerRequest request { &manager };
    app::ShareRequests shares { request, repo };
};

TEST_F(ShareRequestsOnServer, FieldsGoOutInTheirOrderWithClientTypeOnlyForFrench) {
    const std::string project = std::to_string(loft.id);
    const std::string view = std::to_string(loft.views[0].id);
    struct Case {
        const char* language;
        const char* email_fields;
        const char* panorama_fields;
    };
    // client_type comes last in both forms and appears for French alone. An unset language sends
    // the same fields as English, and generic_share has no language column because its fields are
    // the same in every row.
    const Case cases[] = {
        {"French", "secret,email_address,project_id,client_type", "secret,project_id,view_id,email_address,client_type"},
        {"English", "secret,email_address,project_id", "secret,project_id,view_id,email_address"},
        {"Chinese", "secret,email_address,project_id", "secret,project_id,view_id,email_address"},
        {"", "secret,email_address,project_id", "secret,project_id,view_id,email_address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("language ") + c.language);
        // Each round starts without the earlier posts, so the lists below hold only its own.
        fs::remove(fields_file);
        env.engine().prefs().set_string(app::prefs::Language, c.language);
        // The exchanges write their answers into these records, which the test shares with them
        // and reads once run() returns.
        auto mail = std::make_shared<app::ServerDTO>();
        auto code = std::make_shared<app::ServerDTO>();
        auto page = std::make_shared<app::ServerDTO>();
        run(shares.share_email("bob@example.org", project, mail));
        run(shares.generic_share(project, "Carol", code));
        run(shares.share_html_panorama_email(project, view, "dan@example.org", page));
        // Comparing with a list of one entry checks the number of posts too: a repeated request
        // would give two entries and fail.
        EXPECT_EQ(recorded("/share_with"), std::vector<std::string> {c.email_fields});
        EXPECT_EQ(recorded("/generic_share"), std::vector<std::string> {"secret,project_id,contact_name"});
        EXPECT_EQ(recorded("/share_html_panorama"), std::vector<std::string> {c.panorama_fields});
        EXPECT_TRUE(app::share_answers::contains_success(*mail)) << mail->text_or_empty();
        EXPECT_TRUE(app::share_answers::is_share_code(*code)) << code->text_or_empty();
        EXPECT_TRUE(app::share_answers::contains_success(*page)) << page->text_or_empty();
    }
    // The French mails went out in French.
    const auto sent = service.backend().outbox().list();
    // Four languages with two mails each, the project share and the panorama, make eight; the
    // generic share returns a code and adds no mail. Index 0 is therefore the French project share
    // and index 2 the English one. Testing sent first keeps a failed listing from being
    // dereferenced.
    ASSERT_TRUE(sent && sent->size() == 8u);
    EXPECT_NE((*sent)[0].subject.find("partage"), std::string::npos) << (*sent)[0].subject;
    EXPECT_EQ((*sent)[2].subject.find("partage"), std::string::npos) << (*sent)[2].subject;
}

TEST_F(ShareRequestsOnServer, AnEmptyAddressSendsNothingAndLeavesTheRecordEmpty) {
    auto record = std::make_shared<app::ServerDTO>();
    engine::LogCapture log;
    run(shares.share_email("", std::to_string(loft.id), record));
    // Both must be absent, not merely empty: the exchange ends without touching the caller's
    // record.
    EXPECT_FALSE(record->Text());
    EXPECT_FALSE(record->Error());
    // The fixture's own sign-in was a request as well, so the check is limited to this path.
    EXPECT_TRUE(recorded("/share_with").empty());
    EXPECT_FALSE(log.contains("Sending Email Share Request..."));
}

TEST_F(ShareRequestsOnServer, EachExchangeLogsItsLineAndNoSecretOrCode) {
    const std::string project = std::to_string(loft.id);
    // Capture starts after the fixture has signed in, so the lines searched below come from the
    // three exchanges.
    engine::LogCapture log;
    auto mail = std::make_shared<app::ServerDTO>();
    auto code = std::make_shared<app::ServerDTO>();
    auto page = std::make_shared<app::ServerDTO>();
    run(shares.share_email("bob@example.org", project, mail));
    run(shares.generic_share(project, "Carol", code));
    run(shares.share_html_panorama_email(project, std::to_string(loft.views[1].id), "dan@example.org", page));
    EXPECT_EQ(log.count("Sending Email Share Request..."), 1u);
    EXPECT_EQ(log.count("Sending Generic Share Request..."), 1u);
    EXPECT_EQ(log.count("Sending HTML Panorama Share Request..."), 1u);
    // Has to be an ASSERT, because the loop below dereferences the code's text.
    ASSERT_TRUE(app::share_answers::is_share_code(*code));
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find(service.secrets().share), std::string::npos) << line;
        EXPECT_EQ(line.find(*code->Text()), std::string::npos) << line;
    }
}

TEST_F(ShareRequestsOnServer, ErrorsReachTheCallerAsTheCopiedRecord) {
    auto foreign = std::make_shared<app::ServerDTO>();
    // The data folder is fresh and holds one project, so this id belongs to none.
    run(shares.generic_share("999999", "Carol", foreign));
    EXPECT_TRUE(foreign->Error());
    EXPECT_FALSE(app::share_answers::is_share_code(*foreign));

    // Signed out: the server answers with its sign-in page, which is no success either.
    manager.logout();
    // A new record, so nothing from the first exchange can show up in this answer.
    auto signed_out = std::make_shared<app::ServerDTO>();
    run(shares.share_email("bob@example.org", std::to_string(loft.id), signed_out));
    EXPECT_FALSE(app::share_answers::contains_success(*signed_out)) << signed_out->text_or_empty();
    // Neither refused exchange may leave a mail behind.
    EXPECT_TRUE(service.backend().outbox().list()->empty());
}

} // namespace
