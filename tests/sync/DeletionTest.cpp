// Deleting own and shared projects.

#include "tests/sync/SyncWorld.h"
#include "tests/sync/TreeSnapshot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace app {
namespace {

namespace fs = std::filesystem;
using testing::P;

// User 7 with two projects on the device, so each test can also see whether the other project was
// left alone. `w` must be declared first, as the path is built from its root.
struct OwnProjects : ::testing::Test {
    testing::SyncWorld w;
    fs::path project42 { w.root() / "user_7" / "project_42" };
    void SetUp() override {
        // This record names user 7 and is written before update_user_folder(), since the projects
        // below belong in user_7.
        testing::write_text(*w.store.get_xml_file_path(file_type::users_server_project_meta), testing::metadata_xml(7, {}));
        w.store.update_user_folder();
        w.put_on_device(file_type::users_application_project_meta, project42, { "42", "Lake", 1, { { "1", "a" } } });
        w.put_on_device(file_type::users_application_project_meta, w.root() / "user_7" / "project_43",
                        { "43", "Hill", 1, { { "2", "b" } } });
        // The key leaves out the "secret" field, as RecordedRequest::key() does.
        w.server.answers["https://srv/delete_project|project_id=42"] = testing::answer_ok("Success");
    }
    // The raw text of the record, for checks that it was not rewritten at all.
    std::string record_text() { return testing::read_text(w.root() / "user_7" / "app_data.xml"); }
};

// The full path of a deletion: token sign-in, record, folder, server request, callback.
TEST_F(OwnProjects, DeletesOnTheDeviceThenAsksTheServer) {
    engine::LogCapture log;
    bool called = false;
    w.run(w.sync.delete_project("42", [&] { called = true; }));
    EXPECT_TRUE(called);
    EXPECT_EQ(w.record(file_type::users_application_project_meta),
              std::optional<std::vector<P>>(std::vector<P> { { "43", "Hill", 1, { { "2", "b" } } } }));
    EXPECT_NE(record_text().find("<ProjectCount>1</ProjectCount>"), std::string::npos);
    EXPECT_FALSE(fs::exists(project42));
    EXPECT_TRUE(fs::exists(w.root() / "user_7" / "project_43"));
    // Stops the test here if there is no request, before the first one is read.
    ASSERT_EQ(w.server.requests.size(), 1u);
    EXPECT_EQ(w.server.requests[0].kind, "POST+cookie");
    EXPECT_EQ(w.server.requests[0].form, (OrderedMap { { "secret", "delete-secret" }, { "project_id", "42" } }));
    // The server's answer is logged even on success, and its error text is then empty, so the line
    // ends after the colon and space.
    EXPECT_TRUE(log.contains("ERROR: "));
    EXPECT_EQ(w.auth.token_sign_ins, 1);
}

// With this flag false, FakeAuth reports no earlier sign-in, and its authenticate() still runs the
// callback while signed out. Reaching that callback is therefore no proof of a sign-in, and
// nothing may be deleted on the strength of it.
TEST_F(OwnProjects, FailedTokenSignInTouchesNothing) {
    w.auth.token_sign_in_works = false;
    const std::string before = record_text();
    bool called = false;
    w.run(w.sync.delete_project("42", [&] { called = true; }));
    EXPECT_FALSE(called);
    EXPECT_EQ(record_text(), before);
    EXPECT_TRUE(fs::exists(project42 / "VIEW_1" / "face0.jpg"));
    EXPECT_TRUE(w.server.requests.empty());
}

// "4" is the beginning of both recorded ids and "" is the beginning of every id, so a match on a
// prefix would delete a project here.
TEST_F(OwnProjects, UnknownIdDoesNothing) {
    const std::string before = record_text();
    bool called = false;
    for (const std::string id : { "44", "4", "" }) w.run(w.sync.delete_project(id, [&] { called = true; }));
    EXPECT_FALSE(called);
    EXPECT_EQ(record_text(), before);
    EXPECT_TRUE(w.server.requests.empty());
}

// Mode 0500 keeps an unprivileged process from removing a folder's entries, so deletion has to
// restore write permission on the way down. Root is not held back by the mode.
TEST_F(OwnProjects, ReadOnlyFoldersInsideGoToo) {
    ::chmod((project42 / "VIEW_1").c_str(), 0500);
    ::chmod(project42.c_str(), 0500);
    // An empty callback is allowed.
    w.run(w.sync.delete_project("42", {}));
    EXPECT_FALSE(fs::exists(project42));
}

// The device copy goes before the server is asked, so a refusal neither brings it back nor holds
// back the callback.
TEST_F(OwnProjects, ServerRefusalLeavesTheDeviceCopyDeleted) {
    w.server.answers["https://srv/delete_project|project_id=42"] = testing::answer_failed("403 Forbidden");
    engine::LogCapture log;
    bool called = false;
    w.run(w.sync.delete_project("42", [&] { called = true; }));
    EXPECT_TRUE(called);
    EXPECT_TRUE(log.contains("ERROR: 403 Forbidden"));
    EXPECT_FALSE(fs::exists(project42));
}

// Deleting the project must remove the link and leave what it points to.
TEST_F(OwnProjects, LinkedProjectFolderNeverLeadsOutOfTheDataFolder) {
    fs::path outside = engine::testing::make_temp_dir("ombrelux-outside");
    testing::write_text(outside / "keep.txt", "precious");
    // The real folder has to go first, because a link cannot be created over an existing name.
    fs::remove_all(project42);
    fs::create_directory_symlink(outside, project42);
    w.run(w.sync.delete_project("42", {}));
    EXPECT_EQ(testing::read_text(outside / "keep.txt"), "precious");
    // symlink_status() looks at the link itself; a plain exists() would follow it to the target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(project42)));
    // This folder lies outside the test world's root, so the test removes it itself.
    fs::remove_all(outside);
}

// One shared project, recorded and with its folder on the device.
struct SharedProjects : ::testing::Test {
    testing::SyncWorld w;
    fs::path folder { w.root() / "shared" / "AB12CD" };
    void SetUp() override {
        w.sync.init_folders();
        w.put_on_device(file_type::shared_with, folder, { "AB12CD", "Lake", 1, { { "11", "null" } } });
    }
};

// Shared deletion is a direct call, not a task handed to w.run().
TEST_F(SharedProjects, RemovesEntryAndFolderWithoutAskingTheServer) {
    w.sync.delete_shared_project("AB12CD");
    EXPECT_EQ(w.record(file_type::shared_with), std::optional<std::vector<P>>(std::vector<P> {}));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(w.server.requests.empty());
}

// A missing folder must not keep the entry in the record, or it could never be removed.
TEST_F(SharedProjects, FolderAlreadyGoneIsLoggedAndTheEntryStillLeaves) {
    fs::remove_all(folder);
    engine::LogCapture log;
    w.sync.delete_shared_project("AB12CD");
    EXPECT_TRUE(log.contains_prefix("Failed Delete on Shared Project: "));
    EXPECT_EQ(w.record(file_type::shared_with), std::optional<std::vector<P>>(std::vector<P> {}));
}

// "AB12C" is the recorded code less its last letter. "../shared", joined to the shared folder's
// path, would name that folder itself, so a code must be found in the record before it is used as
// a path.
TEST_F(SharedProjects, CodeNotRecordedChangesNothing) {
    const std::string before = testing::read_text(w.root() / "shared" / "shared_with.xml");
    w.sync.delete_shared_project("AB12C");
    w.sync.delete_shared_project("../shared");
    EXPECT_EQ(testing::read_text(w.root() / "shared" / "shared_with.xml"), before);
    EXPECT_TRUE(fs::exists(folder));
}

} // namespace
} // namespace app
