// The share exchanges: codes, contact lists, withdrawals, e-mail and HTML panorama shares
// with their outbox, and the checks every form exchange makes (secret, session, fields).
#include "TestService.h"

#include "Crypto.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

// Each test gets its own service with two users: alice with Lake House and its two views, and bob
// with Bob Barn and its one. The tests act as alice, and bob's project serves to show what she
// must not reach. Requests through post carry her session, while look_up and exists go without
// one, as a code is meant to work for people with no account.
class ShareExchanges : public ::testing::Test {
protected:
    // Four unknown codes are allowed in 300 seconds, few enough for a test to reach the limit by
    // hand. A test that tries unknown codes for another purpose has to stay within them.
    static AuthPolicy policy() {
        AuthPolicy policy;
        policy.unknown_codes = 4;
        policy.limit_window_seconds = 300;
        return policy;
    }
    void SetUp() override {
        // Users come first because add_project needs the owner's id. The returned records carry
        // the view ids that the requests below ask for.
        alice = service.add_user("alice", "alice password");
        bob = service.add_user("bob", "bob password");
        lake = service.add_project(alice, "Lake House", 2);
        bobs = service.add_project(bob, "Bob Barn", 1);
        session = service.sign_in("alice", "alice password");
    }
    std::string id(const ProjectRecord& project) const { return std::to_string(project.id); }
    Reply post(const std::string& path, const Fields& fields) const { return service.client().post(path, fields, session.cookie()); }
    // Returns the body as it is: the code on success, an error text otherwise. Callers therefore
    // check its form or its length before relying on it.
    std::string share_code(const std::string& contact) const {
        return post("/generic_share", {{"secret", service.secrets().share}, {"project_id", id(lake)}, {"contact_name", contact}}).body;
    }
    Reply look_up(const std::string& code) const {
        return service.client().post("/share_code", {{"secret", service.secrets().code_lookup}, {"code", code}});
    }
    Reply exists(const std::string& code) const {
        return service.client().post("/check_if_shared_project_exists", {{"secret", service.secrets().share_exists}, {"code", code}});
    }

    // Declared before the records and the session, so it is destroyed after them.
    TestService service { policy() };
    std::int64_t alice { 0 }, bob { 0 };
    ProjectRecord lake, bobs;
    SignIn session;
};

TEST_F(ShareExchanges, CodeShareIssuesSixLettersAndDigitsThatOpenTheProject) {
    const std::string code = share_code("Bob");
    EXPECT_TRUE(std::regex_match(code, std::regex("[A-Z0-9]{6}"))) << code;
    // Sharing again with the same contact gives a new code and does not repeat the old one.
    EXPECT_NE(share_code("Bob"), code);

    const Reply lookup = look_up(code);
    EXPECT_EQ(lookup.status, 200);
    // The view ids come in project order as strings, and the project name is last. With view ids 1
    // and 2 the body is ["1","2","Lake House"], without blanks.
    EXPECT_EQ(lookup.body, "[\"" + std::to_string(lake.views[0].id) + "\",\"" + std::to_string(lake.views[1].id) + "\",\"Lake House\"]");

    const Reply archive = service.client().post(
        "/share_download_view",
        {{"secret", service.secrets().view_archive}, {"code", code}, {"view_id", std::to_string(lake.views[1].id)}});
    EXPECT_EQ(archive.status, 200);
    EXPECT_EQ(archive.content_type, "application/zip");
    // Entry names are stored uncompressed in a zip file, so a plain text search finds them without
    // unpacking.
    EXPECT_NE(archive.body.find("VIEW_" + std::to_string(lake.views[1].id) + "/face5.jpg"), std::string::npos);
    // A code opens only the views of its own project.
    const Reply other = service.client().post(
        "/share_download_view",
        {{"secret", service.secrets().view_archive}, {"code", code}, {"view_id", std::to_string(bobs.views[0].id)}});
    EXPECT_EQ(other.status, 404);
    // The refused request for a foreign view does not harm the code.
    EXPECT_EQ(exists(code).body, "TRUE");
}

TEST_F(ShareExchanges, WithdrawnCodeShareAnswersFalseAndOpensNothing) {
    const std::string code = share_code("Carol");
    // A code share is withdrawn by project and contact name. The code itself is not part of the
    // request.
    const Reply withdrawn = post("/delete_code_generic", {{"secret", service.secrets().withdraw}, {"project_id", id(lake)}, {"contact_name", "Carol"}});
    EXPECT_EQ(withdrawn.status, 200);
    EXPECT_EQ(withdrawn.body, "Success");
    // A withdrawn code is a regular answer with status 200 and the body FALSE, whereas looking it
    // up below gives 404.
    EXPECT_EQ(exists(code).status, 200);
    EXPECT_EQ(exists(code).body, "FALSE");
    const Reply lookup = look_up(code);
    EXPECT_EQ(lookup.status, 404);
    EXPECT_EQ(lookup.body.find(','), std::string::npos);  // the app reads a comma-free answer as an invalid code
    EXPECT_EQ(post("/get_generic_shared_contacts", {{"secret", service.secrets().contacts}, {"project_id", id(lake)}}).body, "[]");
    // Withdrawing what is not shared is refused.
    EXPECT_EQ(post("/delete_code_generic", {{"secret", service.secrets().withdraw}, {"project_id", id(lake)}, {"contact_name", "Carol"}}).status,
              404);
}

TEST_F(ShareExchanges, ContactListsAreJsonArraysWithoutBlanks) {
    (void)share_code("Bob");
    (void)share_code("Carol Ann");
    (void)share_code("Bob");
    // Dora is given twice, as Bob is above, to show that a repeated share adds no second entry to
    // a list.
    for (const char* address : {"dora@example.org", "eve@example.net", "dora@example.org"})
        ASSERT_EQ(post("/share_with", {{"secret", service.secrets().share}, {"email_address", address}, {"project_id", id(lake)}}).body,
                  "Success");
    const Fields list = {{"secret", service.secrets().contacts}, {"project_id", id(lake)}};
    const Reply names = post("/get_generic_shared_contacts", list);
    EXPECT_EQ(names.status, 200);
    EXPECT_EQ(names.body, "[\"Bob\",\"Carol Ann\"]");
    // Code shares and e-mail shares of one project are listed apart: the names from the first kind
    // do not show up among these addresses.
    const Reply addresses = post("/get_shared_contacts", list);
    EXPECT_EQ(addresses.body, "[\"dora@example.org\",\"eve@example.net\"]");

    // This exchange calls its field email, while share_with calls it email_address. One withdrawal
    // takes dora off the list although she was shared with twice.
    const Reply withdrawn = post("/delete_code", {{"secret", service.secrets().withdraw}, {"project_id", id(lake)}, {"email", "dora@example.org"}});
    EXPECT_EQ(withdrawn.body, "Success");
    EXPECT_EQ(post("/get_shared_contacts", list).body, "[\"eve@example.net\"]");
}

TEST_F(ShareExchanges, EmailShareGoesToTheOutboxWithACodeInTheChosenLanguage) {
    // No client_type is sent here, so the message uses the default language. The second request
    // asks for French.
    ASSERT_EQ(post("/share_with", {{"secret", service.secrets().share}, {"email_address", "dora@example.org"}, {"project_id", id(lake)}}).body,
              "Success");
    ASSERT_EQ(post("/share_with", {{"secret", service.secrets().share},
                                   {"email_address", "fr@example.org"},
                                   {"project_id", id(lake)},
                                   {"client_type", "French"}})
                  .body,
              "Success");
    const auto messages = *service.backend().outbox().list();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].recipient, "dora@example.org");
    EXPECT_NE(messages[0].body.find("Lake House"), std::string::npos);
    // The match holds iterators into the message body and not a copy of the text. The body belongs
    // to messages, which outlives it, so the match can be returned from the lambda.
    const std::smatch code = [&] {
        std::smatch match;
        std::regex_search(messages[0].body, match, std::regex("code ([A-Z0-9]{6})"));
        return match;
    }();
    // A hit has two entries, the whole match and the code, while a failed search leaves none. This
    // has to hold before code[1] is read.
    ASSERT_EQ(code.size(), 2u);
    // The code in the mail must be a live one, not merely text of the right form.
    EXPECT_EQ(exists(code[1]).body, "TRUE");
    EXPECT_NE(messages[1].body.find("saisissez le code"), std::string::npos);
}

TEST_F(ShareExchanges, HtmlPanoramaShareStoresAPageThatEmbedsTheSixFaces) {
    // The order matters below, where the view id is replaced by its position, index 2.
    const Fields fields = {{"secret", service.secrets().share},
                           {"project_id", id(lake)},
                           {"view_id", std::to_string(lake.views[1].id)},
                           {"email_address", "dora@example.org"}};
    const Reply reply = post("/share_html_panorama", fields);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "Success");
    const auto messages = *service.backend().outbox().list();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, "panorama");
    const auto message = *service.backend().outbox().find(messages[0].id);
    // The outer dereference unwraps the result of the query. The message itself may still be
    // absent, and so may its page, so both are checked before use.
    ASSERT_TRUE(message && message->html);
    const std::string& page = *message->html;
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    // The test faces are short texts such as "Lake House 1 face 0", where 1 is the index of the
    // chosen view. Each face is encoded on its own, so its base64 form can be searched for
    // directly.
    for (int i = 0; i < 6; ++i)
        EXPECT_NE(page.find("data:image/jpeg;base64," + base64("Lake House 1 face " + std::to_string(i))), std::string::npos) << i;
    EXPECT_EQ(page.find("Lake House 0 face"), std::string::npos);
    // The page may not load images or scripts from elsewhere, because the recipient has to be able
    // to open it as a single file.
    EXPECT_EQ(page.find("src=\"http"), std::string::npos);
    EXPECT_EQ(page.find("<script src"), std::string::npos);

    // The page is served on the admin path to this machine with the admin key only.
    const std::string path = "/admin/outbox/" + std::to_string(messages[0].id);
    // The request goes through the plain client without alice's cookie, so access rests on the
    // admin key alone.
    const Reply served = service.client().get(path + "?key=" + *service.backend().admin_key());
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.body, page);
    EXPECT_EQ(service.client().get(path + "?key=" + std::string(32, '0')).status, 403);
    EXPECT_EQ(service.client().get(path).status, 403);

    // A view of another project is not shared through this one.
    Fields foreign = fields;
    // Project and secret stay valid, so the 404 is about a view that belongs to bob's project.
    foreign[2].second = std::to_string(bobs.views[0].id);
    EXPECT_EQ(post("/share_html_panorama", foreign).status, 404);
}

TEST_F(ShareExchanges, ContactNamesWithCommasQuotesAndBracketsSurviveListAndWithdrawal) {
    // Each name holds something that could upset a JSON array: a comma, quotes, brackets, a
    // backslash, or letters outside ASCII.
    const std::vector<std::string> names = {"Smith, John", "say \"hi\"", "[team]", "back\\slash", "Zoë 王"};
    // Six characters mean that a code came back and not an error text.
    for (const std::string& name : names) ASSERT_EQ(share_code(name).size(), 6u) << name;
    const Fields list = {{"secret", service.secrets().contacts}, {"project_id", id(lake)}};
    const Reply listed = post("/get_generic_shared_contacts", list);
    // The names come in the order they were shared, not sorted. Quotes and backslashes are
    // escaped, and the last name is sent as plain UTF-8.
    EXPECT_EQ(listed.body, R"(["Smith, John","say \"hi\"","[team]","back\\slash","Zoë 王"])");
    // Withdrawal has to match the whole name as it was given. If "Smith, John" were cut at the
    // comma, it would not be found and the answer would not be Success.
    for (const std::string& name : {names[0], names[1]}) {
        SCOPED_TRACE(name);
        const Reply withdrawn =
            post("/delete_code_generic", {{"secret", service.secrets().withdraw}, {"project_id", id(lake)}, {"contact_name", name}});
        EXPECT_EQ(withdrawn.body, "Success");
    }
    EXPECT_EQ(post("/get_generic_shared_contacts", list).body, R"(["[team]","back\\slash","Zoë 王"])");
}

TEST_F(ShareExchanges, NamesThatWouldBreakTheAnswersAreRefused) {
    struct Case {
        const char* path;
        const char* field;
        const char* value;
    };
    const Case cases[] = {
        {"/generic_share", "contact_name", " padded"},
        {"/generic_share", "contact_name", "line\nbreak"},
        {"/generic_share", "contact_name", "tab\tbed"},
        {"/share_with", "email_address", "not-an-address"},
        {"/share_with", "email_address", "a,b@example.org"},
        {"/share_with", "email_address", "\"x\"@example.org"},
        // One recipient only, and no way to add a header line.
        {"/share_with", "email_address", "a@example.org\r\nBcc: b@example.org"},
        {"/share_with", "email_address", "a@example.org\nb@example.org"},
        {"/share_with", "email_address", "a@example.org;b@example.org"},
        {"/share_with", "email_address", "a@example.org, b@example.org"},
        {"/share_with", "email_address", "a@example.org b@example.org"},
        {"/share_with", "email_address", "A <a@example.org>"},
        {"/share_html_panorama", "email_address", "a@example.org\r\nCc: b@example.org"},
        {"/share_html_panorama", "email_address", "a@example.org,b@example.org"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.value);
        // The secret, session and project are valid in each case, so the refusal is about the
        // field under test. The view id is sent to every path because the panorama share needs it,
        // which lets one form serve all cases.
        const Reply reply = post(c.path, {{"secret", service.secrets().share},
                                          {"project_id", id(lake)},
                                          {"view_id", std::to_string(lake.views[0].id)},
                                          {c.field, c.value}});
        EXPECT_EQ(reply.status, 400);
        // generic_share answers with a bare code of six characters, so an error text of that
        // length could be taken for one.
        EXPECT_NE(reply.body.size(), 6u);
        EXPECT_EQ(reply.body.find("Success"), std::string::npos);
    }
    // The refusals must come before anything is stored: no share and no message may remain.
    EXPECT_TRUE(service.backend().shares().list_all()->empty());
    EXPECT_TRUE(service.backend().outbox().list()->empty());
}

TEST_F(ShareExchanges, UnknownCodesAreLimitedPerAddressAndALimitIsNeverFalse) {
    const std::string good = share_code("Bob");
    // Three failed lookups here and one failed check on the next line make four, the limit set in
    // policy. Both exchanges count towards the same total.
    for (const char* guess : {"AAAAAA", "BBBBBB", "CCCCCC"}) EXPECT_EQ(look_up(guess).status, 404);
    EXPECT_EQ(exists("DDDDDD").body, "FALSE");
    // Even a good code gets 429 now. Answering FALSE would tell the app that the share was
    // withdrawn, when in truth the code was not looked at.
    const Reply limited = exists(good);
    EXPECT_EQ(limited.status, 429);
    EXPECT_NE(limited.body, "FALSE");
    EXPECT_EQ(look_up(good).status, 429);
    // 301 seconds is just past the window of 300, so the earlier guesses no longer count and the
    // same code opens again.
    service.clock().advance(301);
    EXPECT_EQ(look_up(good).status, 200);
}

// Every form exchange checks its secret, then the session where it needs one, then its fields.
struct Exchange {
    const char* path;
    // A pointer to member names the secret without its value, so the table can be read by group
    // and two entries can be compared for the same group.
    std::string Secrets::*secret;
    bool needs_session;
    std::vector<const char*> fields;  // after "secret", in the order the app sends them
};

TEST_F(ShareExchanges, EveryFormExchangeRefusesAWrongSecretAMissingSessionAndMissingFields) {
    const std::string code = share_code("Bob");
    // Holds a valid value for each field name used in the table below. A new field needs an entry
    // here too, since values.at throws on an unknown name.
    const std::map<std::string, std::string> values = {
        {"project_id", id(lake)},      {"contact_name", "Zed"}, {"email_address", "z@example.org"}, {"email", "z@example.org"},
        {"code", code},                {"view_id", std::to_string(lake.views[0].id)},
    };
    const Exchange exchanges[] = {
        {"/share_with", &Secrets::share, true, {"email_address", "project_id"}},
        {"/share_code", &Secrets::code_lookup, false, {"code"}},
        {"/share_download_view", &Secrets::view_archive, false, {"code", "view_id"}},
        {"/get_shared_contacts", &Secrets::contacts, true, {"project_id"}},
        {"/delete_code", &Secrets::withdraw, true, {"project_id", "email"}},
        {"/check_if_shared_project_exists", &Secrets::share_exists, false, {"code"}},
        {"/generic_share", &Secrets::share, true, {"project_id", "contact_name"}},
        {"/get_generic_shared_contacts", &Secrets::contacts, true, {"project_id"}},
        {"/delete_code_generic", &Secrets::withdraw, true, {"project_id", "contact_name"}},
        {"/share_html_panorama", &Secrets::share, true, {"project_id", "view_id", "email_address"}},
        {"/delete_project", &Secrets::delete_project, true, {"project_id"}},
    };
    // No request in this loop is complete: each one lacks the right secret, the session or a
    // field. That is why delete_project can be in the table and Lake House and its code stay
    // usable throughout.
    for (const Exchange& exchange : exchanges) {
        SCOPED_TRACE(exchange.path);
        const std::string& secret = service.secrets().*exchange.secret;
        // Builds the form with the fields in table order. A null left_out leaves nothing out,
        // since no field has an empty name.
        auto fields_with = [&](const std::string& secret_value, const char* left_out) {
            Fields fields = {{"secret", secret_value}};
            for (const char* name : exchange.fields)
                if (std::string(name) != (left_out ? left_out : "")) fields.emplace_back(name, values.at(name));
            return fields;
        };
        std::string wrong = secret;
        // Changes the first character to one it surely was not, so the wrong secret keeps the
        // right length and differs in a single place.
        wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
        // Three ways to be wrong: one character changed, nothing at all, and the first character
        // cut off. They must all get the same answer, so the reply does not tell how close a guess
        // was.
        for (const std::string& bad : {wrong, std::string(), secret.substr(1)}) {
            const Reply reply = post(exchange.path, fields_with(bad, nullptr));
            EXPECT_EQ(reply.status, 403) << "secret '" << bad << "'";
            EXPECT_EQ(reply.body, "Forbidden");
        }
        // A secret of another group is wrong too.
        const std::string& other = exchange.secret == &Secrets::share ? service.secrets().contacts : service.secrets().share;
        EXPECT_EQ(post(exchange.path, fields_with(other, nullptr)).status, 403);
        if (exchange.needs_session) {
            // Goes through the client directly to leave out the cookie. With the right secret, a
            // missing session gives 401 and an HTML page instead of the 403 above.
            const Reply reply = service.client().post(exchange.path, fields_with(secret, nullptr));
            EXPECT_EQ(reply.status, 401);
            EXPECT_EQ(reply.body.rfind("<!DOCTYPE html>", 0), 0u);
        }
        for (const char* field : exchange.fields) {
            // Leaves out one field at a time with secret and session in order. The 400 has to name
            // the missing field.
            const Reply reply = post(exchange.path, fields_with(secret, field));
            EXPECT_EQ(reply.status, 400) << "without " << field;
            EXPECT_NE(reply.body.find(field), std::string::npos) << reply.body;
        }
    }
}

TEST_F(ShareExchanges, NoShareExchangeActsOnAnotherUsersProject) {
    // Shares bob's project through the backend, since alice's session could not do it. The contact
    // name Alice also serves as a mark that no reply below may contain.
    const std::string bobs_code = *service.backend().shares().share(bobs.id, ShareKind::code, "Alice");
    const std::string other = std::to_string(bobs.id);
    struct Case {
        const char* path;
        Fields fields;
    };
    // The last case is not a foreign id but a malformed one: "12abc" has to be refused, not read
    // as project 12.
    const Case cases[] = {
        {"/generic_share", {{"secret", service.secrets().share}, {"project_id", other}, {"contact_name", "Mallory"}}},
        {"/share_with", {{"secret", service.secrets().share}, {"email_address", "m@example.org"}, {"project_id", other}}},
        {"/get_generic_shared_contacts", {{"secret", service.secrets().contacts}, {"project_id", other}}},
        {"/get_shared_contacts", {{"secret", service.secrets().contacts}, {"project_id", other}}},
        {"/delete_code_generic", {{"secret", service.secrets().withdraw}, {"project_id", other}, {"contact_name", "Alice"}}},
        {"/share_html_panorama",
         {{"secret", service.secrets().share}, {"project_id", other}, {"view_id", std::to_string(bobs.views[0].id)}, {"email_address", "m@example.org"}}},
        {"/generic_share", {{"secret", service.secrets().share}, {"project_id", "12abc"}, {"contact_name", "Mallory"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Reply reply = post(c.path, c.fields);
        // Either status will do: what matters is that the request is refused and nothing about the
        // project gets out.
        EXPECT_TRUE(reply.status == 404 || reply.status == 400) << reply.status;
        EXPECT_EQ(reply.body.find("Alice"), std::string::npos);
    }
    // The code is still live, so the attempted withdrawal had no effect, and the empty outbox
    // shows that neither the e-mail share nor the panorama share sent anything.
    EXPECT_EQ(exists(bobs_code).body, "TRUE");
    EXPECT_TRUE(service.backend().outbox().list()->empty());
}

} // namespace
