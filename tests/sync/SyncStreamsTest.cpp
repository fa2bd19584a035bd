// The user and sample streams against a fake server: what is asked for, what lands on disk,
// and what the record says afterwards.

#include "tests/sync/SyncWorld.h"
#include "tests/sync/TreeSnapshot.h"
#include "tests/sync/ZipBuilder.h"

#include <gtest/gtest.h>

#include <map>

namespace app {
namespace {

namespace fs = std::filesystem;
using testing::P;

// Tests the user and sample streams end to end: a stored list and recorded projects form the
// device, a fake server offers a new list and archives, and one sync runs between them. setup_of
// maps a case to the files, folder and URLs of its stream, so one parameterised test serves both.
// It then compares the archives requested, the record, the whole views on disk and the reported
// failure. The tests after the table look at sign-out, unchanged files, log lines, recovery after
// a failed view and both streams running at once.
enum class Stream { user, samples };
// The same kinds serve for archives and for the list itself: none is a failed connection, not_zip
// a good status with the wrong body, and error_page a bad status with an HTML body.
enum class Answer { good, none, not_zip, error_page };

// One sync described by what is there before, what the server offers and what must remain. The
// last two fields have defaults, so most rows can leave them out.
struct StreamCase {
    const char* name;
    Stream stream;
    std::vector<P> device;                // recorded, with whole folders on disk
    std::vector<P> server;                // the list the server now gives
    std::map<std::string, Answer> answers; // "P/V" archives, and "list" for the list itself; default good
    std::vector<std::string> fetched;     // archives asked for, "P/V", in order
    std::vector<P> record;                // the app file afterwards
    std::vector<std::string> on_disk;     // whole view folders afterwards, "P/V", sorted
    bool failed { false };                // the stream reports a failure
    // Set when the stored list should differ from what the device has. In
    // UserErrorPageKeepsTheLastList the device holds view 1, the stored list names 1 and 2 and the
    // new list names 1 to 3 but arrives as an error page, so only view 2 is fetched.
    std::optional<std::vector<P>> old_list; // the server list from the last sync; default: device
};
void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

class ReportingObserver : public ISyncObserver {
public:
    // Empty until the stream ends, which lets a test tell a missing end from an end without
    // failure.
    std::optional<StreamReport> ended;
    void on_stream_end(SyncStream, const StreamReport& report) override { ended = report; }
};

// record_file says what the app has on the device, list_file holds the last list from the server.
// archive_base ends in a slash, so project and view can be appended to it and cut off again later.
struct StreamFiles {
    file_type record_file;
    file_type list_file;
    fs::path category;
    std::string list_url;
    std::string archive_base;
    int user_id;
};

// The user id goes into the list's XML. For the user stream it is 7, matching the folder user_7;
// the sample list uses -1.
StreamFiles setup_of(const StreamCase& c, const fs::path& root) {
    if (c.stream == Stream::user)
        return { file_type::users_application_project_meta, file_type::users_server_project_meta, root / "user_7",
                 "https://srv/download_meta", "https://srv/floor_plan/", 7 };
    return { file_type::application_sample, file_type::server_sample, root / "samples", "https://srv/sample_meta",
             "https://srv/sample/", -1 };
}

ServerDTO answer_for(Answer kind, const std::string& body) {
    switch (kind) {
    case Answer::good: return testing::answer_ok(body);
    case Answer::none: return testing::answer_failed("Couldn't connect to server");
    case Answer::not_zip: return testing::answer_ok("<html>maintenance</html>");
    case Answer::error_page: return testing::answer_failed("404 Not Found", "<html><body>Not Found</body></html>");
    }
    // The switch returns for every enumerator; this only gives the function a value at its end.
    return {};
}

// A key the case does not mention counts as good, so rows name only what goes wrong.
Answer kind_of(const StreamCase& c, const std::string& key) {
    auto found = c.answers.find(key);
    return found == c.answers.end() ? Answer::good : found->second;
}

// The two streams treat removals differently. The user stream keeps what the server no longer
// lists, while the sample stream deletes projects and views that have left the list. A list that
// fails to arrive, has an error status or cannot be read as a list deletes no samples.
std::vector<StreamCase> stream_cases() {
    // The third field is the number of views recorded. It follows what arrived and not what the
    // server announced: when view 2 of these three is bad, the record says 2 and lists views 1 and
    // 3.
    const P lake3 { "1", "Lake", 3, { { "1", "a" }, { "2", "b" }, { "3", "c" } } };
    // A connection failure stops the downloads: with 1/2 unanswered, 1/3 is never requested and
    // project 1 stays unrecorded although 1/1 is whole on disk. A bad archive or an error status
    // is skipped and the rest goes on. Views are matched by id and name together, so a view 1
    // renamed from a to b is fetched again; the user record then holds both pairs with a count of
    // 2, while the sample record holds only the new one.
    return {
        { "UserNewProject", Stream::user, {}, { lake3 }, {}, { "1/1", "1/2", "1/3" }, { lake3 }, { "1/1", "1/2", "1/3" } },
        { "UserProjectGainsViews", Stream::user, { { "1", "Lake", 2, { { "1", "a" }, { "2", "b" } } } },
          { { "1", "Lake", 4, { { "1", "a" }, { "2", "b" }, { "3", "c" }, { "4", "d" } } } }, {}, { "1/3", "1/4" },
          { { "1", "Lake", 4, { { "1", "a" }, { "2", "b" }, { "3", "c" }, { "4", "d" } } } },
          { "1/1", "1/2", "1/3", "1/4" } },
        { "UserNothingNew", Stream::user, { lake3 }, { lake3 }, {}, {}, { lake3 }, { "1/1", "1/2", "1/3" } },
        { "UserSecondDownloadBringsNothing", Stream::user, {}, { lake3 }, { { "1/2", Answer::none } }, { "1/1", "1/2" }, {},
          { "1/1" }, true },
        { "UserBadArchiveRecordsWhatArrived", Stream::user, {}, { lake3 }, { { "1/2", Answer::not_zip } },
          { "1/1", "1/2", "1/3" }, { { "1", "Lake", 2, { { "1", "a" }, { "3", "c" } } } }, { "1/1", "1/3" }, true },
        { "UserErrorStatusArchiveIsNotRecorded", Stream::user, {}, { lake3 }, { { "1/3", Answer::error_page } },
          { "1/1", "1/2", "1/3" }, { { "1", "Lake", 2, { { "1", "a" }, { "2", "b" } } } }, { "1/1", "1/2" }, true },
        { "UserServerDropsProjectDeviceKeepsIt", Stream::user, { lake3 }, {}, {}, {}, { lake3 }, { "1/1", "1/2", "1/3" } },
        { "UserRenamedViewFetchedAgain", Stream::user, { { "1", "Lake", 1, { { "1", "a" } } } },
          { { "1", "Lake", 1, { { "1", "b" } } } }, {}, { "1/1" }, { { "1", "Lake", 2, { { "1", "a" }, { "1", "b" } } } },
          { "1/1" } },
        { "UserUnsafeIdsSkipped", Stream::user, {},
          { { "../x", "Evil", 1, { { "1", "a" } } }, { "2", "Mixed", 2, { { "..", "x" }, { "5", "e" } } } }, {}, { "2/5" },
          { { "2", "Mixed", 1, { { "5", "e" } } } }, { "2/5" } },
        { "UserProjectWithoutViewsRecordedAtOnce", Stream::user, {}, { { "3", "Empty", 0, {} } }, {}, {},
          { { "3", "Empty", 0, {} } }, {} },
        { "UserErrorPageKeepsTheLastList", Stream::user, { { "1", "Lake", 1, { { "1", "a" } } } }, { lake3 },
          { { "list", Answer::error_page } }, { "1/2" },
          { { "1", "Lake", 2, { { "1", "a" }, { "2", "b" } } } }, { "1/1", "1/2" }, true,
          std::vector<P> { { "1", "Lake", 2, { { "1", "a" }, { "2", "b" } } } } },
        { "UserNoListGoesOnWithTheLastOne", Stream::user, {}, { lake3 }, { { "list", Answer::none } }, { "1/1" },
          { { "1", "Lake", 1, { { "1", "a" } } } }, { "1/1" }, true, std::vector<P> { { "1", "Lake", 1, { { "1", "a" } } } } },

        { "SamplesFirstRun", Stream::samples, {}, { { "17", "Tower", 2, { { "1", "a" }, { "2", "b" } } }, { "18", "Hall", 1, { { "3", "c" } } } },
          {}, { "17/1", "17/2", "18/3" },
          { { "17", "Tower", 2, { { "1", "a" }, { "2", "b" } } }, { "18", "Hall", 1, { { "3", "c" } } } },
          { "17/1", "17/2", "18/3" } },
        { "SamplesServerDropsSample", Stream::samples, { { "17", "Tower", 1, { { "1", "a" } } }, { "18", "Hall", 1, { { "3", "c" } } } },
          { { "18", "Hall", 1, { { "3", "c" } } } }, {}, {}, { { "18", "Hall", 1, { { "3", "c" } } } }, { "18/3" } },
        { "SamplesServerDropsView", Stream::samples, { { "17", "Tower", 2, { { "5", "a" }, { "6", "b" } } } },
          { { "17", "Tower", 1, { { "6", "b" } } } }, {}, {}, { { "17", "Tower", 1, { { "6", "b" } } } }, { "17/6" } },
        { "SamplesRenamedViewDeletedThenFetched", Stream::samples, { { "17", "Tower", 1, { { "5", "a" } } } },
          { { "17", "Tower", 1, { { "5", "b" } } } }, {}, { "17/5" }, { { "17", "Tower", 1, { { "5", "b" } } } }, { "17/5" } },
        { "SamplesServerAddsView", Stream::samples, { { "17", "Tower", 1, { { "5", "a" } } } },
          { { "17", "Tower", 2, { { "5", "a" }, { "6", "b" } } } }, {}, { "17/6" },
          { { "17", "Tower", 2, { { "5", "a" }, { "6", "b" } } } }, { "17/5", "17/6" } },
        { "SamplesOfflineDeletesNothing", Stream::samples, { { "17", "Tower", 1, { { "1", "a" } } } }, {},
          { { "list", Answer::none } }, {}, { { "17", "Tower", 1, { { "1", "a" } } } }, { "17/1" }, true },
        { "SamplesErrorPageDeletesNothing", Stream::samples, { { "17", "Tower", 1, { { "1", "a" } } } }, {},
          { { "list", Answer::error_page } }, {}, { { "17", "Tower", 1, { { "1", "a" } } } }, { "17/1" }, true },
        { "SamplesNotAListDeletesNothing", Stream::samples, { { "17", "Tower", 1, { { "1", "a" } } } }, {},
          { { "list", Answer::not_zip } }, {}, { { "17", "Tower", 1, { { "1", "a" } } } }, { "17/1" }, true },
        { "SamplesFailedDownloadNotRecorded", Stream::samples, {}, { { "17", "Tower", 2, { { "1", "a" }, { "2", "b" } } } },
          { { "17/1", Answer::none } }, { "17/1" }, {}, {}, true },
    };
}

class StreamCaseTest : public ::testing::TestWithParam<StreamCase> {};

// Lays out the device, registers the answers, runs the stream once and compares everything the
// case lists. The set-up has to be finished before run, as the stream reads the files and the
// server during it.
TEST_P(StreamCaseTest, FetchesRecordsAndPrunesAsTheListSays) {
    const StreamCase& c = GetParam();
    testing::SyncWorld w;
    ReportingObserver observer;
    w.sync.set_observer(&observer);
    const StreamFiles s = setup_of(c, w.root());

    // Unless the case gives its own old list, the last sync is taken to have left the device in
    // step with the server.
    const std::string old_list = testing::metadata_xml(s.user_id, c.old_list.value_or(c.device));
    testing::write_text(*w.store.get_xml_file_path(s.list_file), old_list);
    // The old list, which carries the user id, is written before this call, and the projects go
    // under user_7 after it.
    w.store.update_user_folder();
    for (const P& p : c.device) w.put_on_device(s.record_file, s.category / ("project_" + p.id), p);

    w.server.answers[s.list_url] = answer_for(kind_of(c, "list"), testing::metadata_xml(s.user_id, c.server));
    // Archives are registered for everything on the new list, also for views the device already
    // has. A needless download would therefore succeed and be noticed in the comparison of
    // fetched.
    for (const P& p : c.server)
        for (const auto& [view, name] : p.views)
            w.server.answers[s.archive_base + p.id + "/" + view] =
                answer_for(kind_of(c, p.id + "/" + view), testing::build_zip(testing::view_items(view, "new")));

    bool called = false;
    w.run(c.stream == Stream::user ? w.sync.sync_user_projects([&] { called = true; })
                                   : w.sync.sync_samples([&] { called = true; }));

    // The callback is expected in the failing cases too; failure is reported through the observer
    // alone.
    EXPECT_TRUE(called);
    std::vector<std::string> fetched;
    for (const auto& request : w.server.requests) {
        // The list request is not an archive and would not fit the prefix cut off below.
        if (request.url == s.list_url) continue;
        // User archives need the session cookie, samples are fetched without it.
        EXPECT_EQ(request.kind, c.stream == Stream::user ? "GET+cookie" : "GET") << request.url;
        // Removing the base leaves the "P/V" form used in the table, such as 1/3.
        fetched.push_back(request.url.substr(s.archive_base.size()));
    }
    EXPECT_EQ(fetched, c.fetched);
    // The optional has to hold a value, so an empty expected record still requires the file to
    // exist and be readable.
    EXPECT_EQ(w.record(s.record_file), std::optional<std::vector<P>>(c.record));
    EXPECT_EQ(w.whole_views(s.category, "project_"), c.on_disk);
    // An assertion that ends the test, because the next line dereferences the report.
    ASSERT_TRUE(observer.ended);
    EXPECT_EQ(observer.ended->failed, c.failed) << observer.ended->reason;
    // Whatever went wrong with the list, the stored copy must stay identical byte for byte, since
    // the stream goes on from it.
    if (kind_of(c, "list") != Answer::good) {
        EXPECT_EQ(testing::read_text(*w.store.get_xml_file_path(s.list_file)), old_list) << "the last good list must stay";
    }
}

// GoogleTest builds the test names from these, so each must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Streams, StreamCaseTest, ::testing::ValuesIn(stream_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UserStream, SignedOutCallsBackAtOnceAndAsksNothing) {
    testing::SyncWorld w;
    // Signed out before the start, the stream still calls back; signing out midway, tested further
    // down, ends it without a callback.
    w.auth.signed_in = false;
    engine::LogCapture log;
    bool called = false;
    w.run(w.sync.sync_user_projects([&] { called = true; }));
    EXPECT_TRUE(called);
    EXPECT_TRUE(w.server.requests.empty());
    EXPECT_TRUE(log.contains("Syncing Projects...."));
}

TEST(UserStream, NothingNewLeavesTheRecordUntouched) {
    testing::SyncWorld w;
    const P project { "1", "Lake", 1, { { "1", "a" } } };
    testing::write_text(*w.store.get_xml_file_path(file_type::users_server_project_meta), testing::metadata_xml(7, { project }));
    w.store.update_user_folder();
    w.put_on_device(file_type::users_application_project_meta, w.root() / "user_7" / "project_1", project);
    const fs::path record = *w.store.get_xml_file_path(file_type::users_application_project_meta);
    const fs::path list = *w.store.get_xml_file_path(file_type::users_server_project_meta);
    // Moves the list's time back an hour, so that a rewrite during the test would show even on a
    // file system with coarse timestamps.
    fs::last_write_time(list, fs::last_write_time(list) - std::chrono::hours(1));
    // Both times are taken after the set-up is complete, otherwise its own writes would look like
    // changes made by the sync.
    const auto before = fs::last_write_time(record);
    const auto list_before = fs::last_write_time(list);
    const std::string content = testing::read_text(record);
    // The server sends the same text that is stored, so neither the list nor the record has a
    // reason to be written.
    w.server.answers["https://srv/download_meta"] = testing::answer_ok(testing::metadata_xml(7, { project }));
    w.run(w.sync.sync_user_projects({}));
    EXPECT_EQ(testing::read_text(record), content);
    EXPECT_EQ(fs::last_write_time(record), before);
    EXPECT_EQ(fs::last_write_time(list), list_before) << "an unchanged list is not written again";
}

TEST(UserStream, LogsThePathOfTheFreshListAndEachArchive) {
    testing::SyncWorld w;
    engine::LogCapture log;
    w.server.answers["https://srv/download_meta"] =
        testing::answer_ok(testing::metadata_xml(7, { { "1", "Lake", 1, { { "4", "a" } } } }));
    w.server.answers["https://srv/floor_plan/1/4"] = testing::answer_ok(testing::build_zip(testing::view_items("4")));
    w.run(w.sync.sync_user_projects({}));
    EXPECT_TRUE(log.contains("Path:" + *w.store.get_xml_file_path(file_type::users_server_project_meta)));
    // The logged path is the project's folder, not the view's.
    EXPECT_TRUE(log.contains("Extracting:" + (w.root() / "user_7" / "project_1").string()));
    // The entry for the view's own folder must be logged once and only once.
    EXPECT_EQ(log.count("Skipping:VIEW_4/"), 1u);
}

TEST(UserStream, SignedOutBeforeTheFilesEndsWithoutCallback) {
    testing::SyncWorld w;
    w.server.answers["https://srv/download_meta"] = testing::answer_ok(testing::metadata_xml(7, {}));
    // Signs the user out as the first answer arrives, which is the list, so the stream finds no
    // user once it comes to the files.
    w.server.on_answer = [&](const testing::RecordedRequest&) { w.auth.signed_in = false; };
    ReportingObserver observer;
    w.sync.set_observer(&observer);
    bool called = false;
    w.run(w.sync.sync_user_projects([&] { called = true; }));
    EXPECT_FALSE(called);
    // Checked with an assertion because the report is dereferenced next.
    ASSERT_TRUE(observer.ended) << "the observer learns of the end all the same";
    EXPECT_TRUE(observer.ended->failed);
}

TEST(UserStream, ViewThatFailedIsFetchedByTheNextSyncAndTheCountComesRight) {
    testing::SyncWorld w;
    const P lake3 { "1", "Lake", 3, { { "1", "a" }, { "2", "b" }, { "3", "c" } } };
    w.server.answers["https://srv/download_meta"] = testing::answer_ok(testing::metadata_xml(7, { lake3 }));
    for (const std::string v : { "1", "2", "3" })
        w.server.answers["https://srv/floor_plan/1/" + v] = testing::answer_ok(testing::build_zip(testing::view_items(v)));
    // Replaces the good answer for view 2 set in the loop, while 1 and 3 stay good.
    w.server.answers["https://srv/floor_plan/1/2"] = testing::answer_ok("<html>busy</html>");
    w.run(w.sync.sync_user_projects({}));
    // The count is 2 although the server announced 3. That is how the next sync can tell that view
    // 2 is still missing.
    ASSERT_EQ(w.record(file_type::users_application_project_meta),
              std::optional<std::vector<P>>(std::vector<P> { { "1", "Lake", 2, { { "1", "a" }, { "3", "c" } } } }));

    w.server.answers["https://srv/floor_plan/1/2"] = testing::answer_ok(testing::build_zip(testing::view_items("2")));
    // Clears the first sync's requests, so the comparison below covers the second sync alone.
    w.server.requests.clear();
    w.run(w.sync.sync_user_projects({}));
    EXPECT_EQ(w.server.urls(), (std::vector<std::string> { "GET+cookie https://srv/download_meta", "GET+cookie https://srv/floor_plan/1/2" }));
    // View 2 is added behind the views already recorded, giving the order 1, 3, 2, and the count
    // rises to 3.
    EXPECT_EQ(w.record(file_type::users_application_project_meta),
              std::optional<std::vector<P>>(std::vector<P> { { "1", "Lake", 3, { { "1", "a" }, { "3", "c" }, { "2", "b" } } } }));
    EXPECT_EQ(w.whole_views(w.root() / "user_7", "project_"), (std::vector<std::string> { "1/1", "1/2", "1/3" }));
}

// Neither folders nor files are prepared and the server's list is empty, so the record found
// afterwards was made by the stream itself.
TEST(SampleStream, FirstRunCreatesAnEmptyRecordBeforeAsking) {
    testing::SyncWorld w;
    w.server.answers["https://srv/sample_meta"] = testing::answer_ok(testing::metadata_xml(-1, {}));
    w.run(w.sync.sync_samples({}));
    EXPECT_EQ(w.record(file_type::application_sample), std::optional<std::vector<P>>(std::vector<P> {}));
    // Looks at the raw text as well, since the count of 0 has to be written out and not merely
    // implied by an empty list.
    EXPECT_NE(testing::read_text(w.root() / "samples" / "samples_app.xml").find("<ProjectCount>0</ProjectCount>"),
              std::string::npos);
}

TEST(Streams, RunTogetherOnOneManagerEachRecordsItsOwn) {
    testing::SyncWorld w;
    w.server.answers["https://srv/download_meta"] = testing::answer_ok(testing::metadata_xml(7, { { "1", "Lake", 1, { { "4", "a" } } } }));
    w.server.answers["https://srv/floor_plan/1/4"] = testing::answer_ok(testing::build_zip(testing::view_items("4")));
    w.server.answers["https://srv/sample_meta"] = testing::answer_ok(testing::metadata_xml(-1, { { "17", "Tower", 1, { { "5", "b" } } } }));
    w.server.answers["https://srv/sample/17/5"] = testing::answer_ok(testing::build_zip(testing::view_items("5")));
    int done = 0;
    // Only started here, while the next line drives the user stream; both share one manager, store
    // and server.
    w.env.engine().tasks().start(&w, w.sync.sync_samples([&] { ++done; }));
    w.run(w.sync.sync_user_projects([&] { ++done; }));
    // Gives the sample stream a few more frames to finish in case the user stream was done first.
    w.env.frames(5);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(w.whole_views(w.root() / "user_7", "project_"), std::vector<std::string> { "1/4" });
    EXPECT_EQ(w.whole_views(w.root() / "samples", "project_"), std::vector<std::string> { "17/5" });
    // The two streams' requests interleave: the second stream asked before the first finished.
    ASSERT_EQ(w.server.requests.size(), 4u);
    // The sample list comes first because that stream was started first. Run one after the other,
    // the streams would have the sample archive at index 1 instead of the user list.
    EXPECT_EQ(w.server.requests[0].url, "https://srv/sample_meta");
    EXPECT_EQ(w.server.requests[1].url, "https://srv/download_meta");
}

} // namespace
} // namespace app
