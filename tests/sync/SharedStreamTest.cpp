// Projects shared by code: the lookup, the views it brings, re-syncs and withdrawn shares.

#include "tests/sync/SyncWorld.h"
#include "tests/sync/TreeSnapshot.h"
#include "tests/sync/ZipBuilder.h"

#include <gtest/gtest.h>

#include <map>

namespace app {
namespace {

namespace fs = std::filesystem;
using testing::P;

// Tests the stream of projects shared by code against a fake server. A lookup turns a code into
// view ids and a project name, the views not yet recorded are fetched one by one, and a re-sync
// whose lookup is refused asks whether the share still exists before deleting anything. A table of
// cases drives most of this through one parameterised test, which compares the result, the
// requests in order, the record and the folders. The separate tests cover form fields, logging,
// callbacks, unsafe codes and the way the lookup answer is split.
const std::string lookup_url = "https://srv/share_code";
const std::string view_url = "https://srv/share_download_view";
const std::string exists_url = "https://srv/check_if_shared_project_exists";

// With none, no answer is registered for the view; with not_zip the request succeeds but its body
// cannot be unpacked.
enum class Archive { good, none, not_zip };

struct LookupCase {
    const char* name;
    std::optional<P> recorded;            // the code's project already on the device
    ServerDTO lookup;                     // the answer to the code lookup
    std::map<std::string, Archive> archives; // per view id; default good
    // True stands for a re-sync of a recorded code, false for a code just typed in. In the table
    // the existence question is asked only when this is true.
    bool are_we_syncing;
    std::optional<ServerDTO> exists;      // the answer to "does the share still exist"
    errors_for_share_with_code result;
    std::vector<std::string> asked;       // requests after the lookup, as "URL|field=value..."
    std::vector<P> record;                // "shared_with.xml" afterwards
    std::vector<std::string> on_disk;     // whole views "CODE/V"
};
// GoogleTest finds this by its name and prints the case's name on failure instead of the raw bytes
// of the struct.
void PrintTo(const LookupCase& c, std::ostream* out) { *out << c.name; }

// Matches the key under which the fake server files a request: the URL and then the form fields.
// The secret is sent in the form but left out of the key.
std::string view_request(const std::string& id) { return view_url + "|code=AB12CD|view_id=" + id; }
std::string exists_request() { return exists_url + "|code=AB12CD"; }

// The lookup answer is split at commas even inside quotes. In NameWithCommaSplits the text gives
// 11, Lake and " House": the last part becomes the name, Lake is requested as if it were a view,
// and only view 11 is recorded.
std::vector<LookupCase> lookup_cases() {
    using testing::answer_failed;
    using testing::answer_ok;
    // The number is the count of recorded views and has to agree with the list after it.
    const P lake2 { "AB12CD", "Lake House", 2, { { "11", "null" }, { "12", "null" } } };
    const P lake1 { "AB12CD", "Lake House", 1, { { "11", "null" } } };
    const auto no = errors_for_share_with_code::NO_ERROR;
    const auto invalid = errors_for_share_with_code::INVALID_CODE;
    const auto unreachable = errors_for_share_with_code::CONNECTION_ERROR;
    // A project is deleted only when the server answers FALSE with a good status. An error status
    // carrying FALSE, the answer TRUE and an unreachable server all leave it in place. A view that
    // is missing or not a zip does not stop the later ones: with 11 bad, 12 is still fetched and
    // the project is recorded with a count of 1. Ids such as ".." and "a/b" are dropped before any
    // request.
    return {
        { "NewCodeTwoViews", {}, answer_ok("[\"11\",\"12\",\"Lake House\"]"), {}, false, {}, no,
          { view_request("11"), view_request("12") }, { lake2 }, { "AB12CD/11", "AB12CD/12" } },
        { "SameLookupAgainFetchesNothing", lake2, answer_ok("[\"11\",\"12\",\"Lake House\"]"), {}, true, {}, no, {},
          { lake2 }, { "AB12CD/11", "AB12CD/12" } },
        { "ThirdViewOnly", lake2, answer_ok("[\"11\",\"12\",\"13\",\"Lake House\"]"), {}, true, {}, no, { view_request("13") },
          { { "AB12CD", "Lake House", 3, { { "11", "null" }, { "12", "null" }, { "13", "null" } } } },
          { "AB12CD/11", "AB12CD/12", "AB12CD/13" } },
        { "TypedCodeUnknown", {}, answer_ok("Invalid Code"), {}, false, {}, invalid, {}, {}, {} },
        { "WithdrawnDuringResync", lake1, answer_ok("Invalid Code"), {}, true, answer_ok("FALSE"), invalid,
          { exists_request() }, {}, {} },
        // No answer at all: the network is down, not the code wrong; nothing more is asked and
        // the project stays.
        { "ServerUnreachableProjectStays", lake1, answer_failed("Couldn't connect to server"), {}, true,
          answer_failed("Couldn't connect to server"), unreachable, {}, { lake1 }, { "AB12CD/11" } },
        { "TypedCodeWhileOffline", {}, answer_failed("Couldn't connect to server"), {}, false, {}, unreachable, {}, {}, {} },
        { "FalseWithErrorStatusDeletesNothing", lake1, answer_ok(""), {}, true, answer_failed("500 Internal Server Error", "FALSE"),
          invalid, { exists_request() }, { lake1 }, { "AB12CD/11" } },
        { "OtherShareAnswerKeepsProject", lake1, answer_ok("x"), {}, true, answer_ok("TRUE"), invalid, { exists_request() },
          { lake1 }, { "AB12CD/11" } },
        { "FirstViewMissingSecondRecordedAsNew", {}, answer_ok("[\"11\",\"12\",\"Lake House\"]"), { { "11", Archive::none } },
          false, {}, no, { view_request("11"), view_request("12") },
          { { "AB12CD", "Lake House", 1, { { "12", "null" } } } }, { "AB12CD/12" } },
        { "BadArchiveIsNotRecorded", {}, answer_ok("[\"11\",\"12\",\"Lake House\"]"), { { "11", Archive::not_zip } }, false, {},
          no, { view_request("11"), view_request("12") }, { { "AB12CD", "Lake House", 1, { { "12", "null" } } } },
          { "AB12CD/12" } },
        { "NameWithCommaSplits", {}, answer_ok("[\"11\",\"Lake, House\"]"), { { "Lake", Archive::none } }, false, {}, no,
          { view_request("11"), view_request("Lake") }, { { "AB12CD", " House", 1, { { "11", "null" } } } }, { "AB12CD/11" } },
        { "ErrorStatusIsNoList", {}, answer_failed("502 Bad Gateway", "<p>a, b</p>"), {}, false, {}, invalid, {}, {}, {} },
        { "UnsafeViewIdsSkipped", {}, answer_ok("[\"..\",\"a/b\",\"12\",\"Lake House\"]"), {}, false, {}, no,
          { view_request("12") }, { { "AB12CD", "Lake House", 1, { { "12", "null" } } } }, { "AB12CD/12" } },
    };
}

class LookupCaseTest : public ::testing::TestWithParam<LookupCase> {};

// Sets up the device and the server from the case, runs a single lookup and then compares the
// outcome with each expected field.
TEST_P(LookupCaseTest, FetchesTheMissingViewsOfACode) {
    const LookupCase& c = GetParam();
    testing::SyncWorld w;
    w.sync.init_folders();
    const fs::path shared = w.root() / "shared";
    if (c.recorded) w.put_on_device(file_type::shared_with, shared / "AB12CD", *c.recorded);
    w.server.answers[lookup_url + "|code=AB12CD"] = c.lookup;
    if (c.exists) w.server.answers[exists_request()] = *c.exists;
    // Every id used in the table gets an archive unless the case says otherwise, also ids the case
    // should not ask for. An unwanted request then succeeds and shows up in the comparison of
    // asked.
    for (const std::string id : { "11", "12", "13", "Lake" }) {
        auto found = c.archives.find(id);
        Archive kind = found == c.archives.end() ? Archive::good : found->second;
        if (kind == Archive::good) w.server.answers[view_request(id)] = testing::answer_ok(testing::build_zip(testing::view_items(id)));
        if (kind == Archive::not_zip) w.server.answers[view_request(id)] = testing::answer_ok("not a zip");
    }
    // Stays empty if the callback never runs, so a missing call cannot pass for an error code.
    std::optional<errors_for_share_with_code> result;
    w.run(w.sync.get_shared_meta_data_and_download("AB12CD", [&](errors_for_share_with_code e) { result = e; }, c.are_we_syncing));

    EXPECT_EQ(result, c.result);
    ASSERT_FALSE(w.server.requests.empty());
    EXPECT_EQ(w.server.requests[0].kind, "POST");
    EXPECT_EQ(w.server.requests[0].form, (OrderedMap { { "secret", "lookup-secret" }, { "code", "AB12CD" } }));
    std::vector<std::string> asked;
    // Starts at 1 because request 0 is the lookup, checked above.
    for (std::size_t i = 1; i < w.server.requests.size(); ++i) {
        EXPECT_EQ(w.server.requests[i].kind, "POST");
        EXPECT_EQ(w.server.requests[i].form.begin()->first, "secret") << "the secret goes first";
        asked.push_back(w.server.requests[i].key());
    }
    EXPECT_EQ(asked, c.asked);
    // The optional must hold a value, so an empty expected record still demands a shared_with.xml
    // that can be read.
    EXPECT_EQ(w.record(file_type::shared_with), std::optional<std::vector<P>>(c.record));
    EXPECT_EQ(w.whole_views(shared, ""), c.on_disk);
}

// The names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Lookups, LookupCaseTest, ::testing::ValuesIn(lookup_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SharedStream, ViewArchiveFormCarriesSecretCodeAndViewInOrder) {
    testing::SyncWorld w;
    // One view id and the name Lake, which makes exactly two requests. No archive is registered,
    // as only the form of the second request matters.
    w.server.answers[lookup_url + "|code=AB12CD"] = testing::answer_ok("[\"11\",\"Lake\"]");
    w.run(w.sync.get_shared_meta_data_and_download("AB12CD", {}, false));
    ASSERT_EQ(w.server.requests.size(), 2u);
    EXPECT_EQ(w.server.requests[1].form,
              (OrderedMap { { "secret", "archive-secret" }, { "code", "AB12CD" }, { "view_id", "11" } }));
}

TEST(SharedStream, WithdrawnShareIsLoggedAndItsFolderGoes) {
    testing::SyncWorld w;
    w.sync.init_folders();
    w.put_on_device(file_type::shared_with, w.root() / "shared" / "AB12CD", { "AB12CD", "Lake", 1, { { "11", "null" } } });
    // Only the existence question has a registered answer. The lookup goes out first, so that
    // question is request 1 below.
    w.server.answers[exists_request()] = testing::answer_ok("FALSE");
    engine::LogCapture log;
    w.run(w.sync.sync_shared_views({}));
    EXPECT_TRUE(log.contains("Deleting Unshared Project: AB12CD"));
    EXPECT_FALSE(fs::exists(w.root() / "shared" / "AB12CD"));
    EXPECT_EQ(w.server.requests[1].form, (OrderedMap { { "secret", "exists-secret" }, { "code", "AB12CD" } }));
}

TEST(SharedStream, ResyncWalksEveryRecordedCodeAndCallsBack) {
    testing::SyncWorld w;
    w.sync.init_folders();
    // Both projects already hold their single view, so the sync has nothing to fetch and sends
    // just the two lookups, in the order of the record.
    for (const std::string code : { "AAAAAA", "BBBBBB" })
        w.put_on_device(file_type::shared_with, w.root() / "shared" / code, { code, "N", 1, { { "1", "null" } } });
    w.server.answers[lookup_url + "|code=AAAAAA"] = testing::answer_ok("[\"1\",\"N\"]");
    w.server.answers[lookup_url + "|code=BBBBBB"] = testing::answer_ok("[\"1\",\"N\"]");
    bool called = false;
    w.run(w.sync.sync_shared_views([&] { called = true; }));
    EXPECT_TRUE(called);
    EXPECT_EQ(w.server.urls(), (std::vector<std::string> { "POST " + lookup_url + "|code=AAAAAA", "POST " + lookup_url + "|code=BBBBBB" }));
}

TEST(SharedStream, MissingSharedFolderEndsWithoutCallback) {
    testing::SyncWorld w;
    // Watches the end of the stream separately from the callback, which this test expects not to
    // be called. init_folders is left out so that the shared folder is missing.
    struct EndSeen : ISyncObserver {
        bool ended { false };
        void on_stream_end(SyncStream stream, const StreamReport&) override { ended = stream == SyncStream::shared; }
    } observer;
    w.sync.set_observer(&observer);
    bool called = false;
    w.run(w.sync.sync_shared_views([&] { called = true; }));
    EXPECT_FALSE(called);
    EXPECT_TRUE(observer.ended);
    EXPECT_FALSE(fs::exists(w.root() / "shared")) << "the folder is looked for, not made";
}

TEST(SharedStream, UnsafeCodeIsRefusedWithoutARequest) {
    // Joined to the shared folder, these codes would lead out of it, name the folder itself or add
    // a level to the path. A fresh world per code keeps the request list empty at the start.
    for (const std::string code : { "../../x", "..", "", "a/b", "a\\b" }) {
        SCOPED_TRACE(code);
        testing::SyncWorld w;
        std::optional<errors_for_share_with_code> result;
        w.run(w.sync.get_shared_meta_data_and_download(code, [&](errors_for_share_with_code e) { result = e; }, false));
        EXPECT_EQ(result, errors_for_share_with_code::INVALID_CODE);
        EXPECT_TRUE(w.server.requests.empty());
    }
}

// Compares the requested views with the parts expected from the split. Spaces are kept, so a space
// after a comma gives " b".
TEST(SharedStream, ParsesTheLookupAnswerAsAPlainSplit) {
    struct Case {
        std::string text;
        std::vector<std::string> parts;
    } cases[] = {
        { "[\"11\",\"12\",\"Lake House\"]", { "11", "12", "Lake House" } },
        { "", { "" } },
        { "Invalid Code", { "Invalid Code" } },
        { "[\"a\", \"b\"]", { "a", " b" } },
        { "[\"\",\"x\"]", { "", "x" } },
        { "[\"1\",\"Lake, House\"]", { "1", "Lake", " House" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        testing::SyncWorld w;
        w.server.answers[lookup_url + "|code=AB12CD"] = testing::answer_ok(c.text);
        std::optional<errors_for_share_with_code> result;
        w.run(w.sync.get_shared_meta_data_and_download("AB12CD", [&](errors_for_share_with_code e) { result = e; }, false));
        // Two parts are the least that count as a list, one view and a name. No archive is
        // registered here, so NO_ERROR reports on the lookup and not on the downloads.
        EXPECT_EQ(result, c.parts.size() >= 2 ? errors_for_share_with_code::NO_ERROR : errors_for_share_with_code::INVALID_CODE);
        std::vector<std::string> asked;
        for (std::size_t i = 1; i < w.server.requests.size(); ++i) asked.push_back(*w.server.requests[i].form.get("view_id"));
        // Drops the last part, which is the name. With fewer than two parts the whole size is
        // subtracted, which leaves no views: "Invalid Code" has one part, so the range is empty.
        std::vector<std::string> views(c.parts.begin(), c.parts.end() - (c.parts.size() >= 2 ? 1 : c.parts.size()));
        // Empty or otherwise unsafe ids are never asked for.
        std::erase_if(views, [](const std::string& v) { return v.empty(); });
        EXPECT_EQ(asked, views);
    }
}

} // namespace
} // namespace app
