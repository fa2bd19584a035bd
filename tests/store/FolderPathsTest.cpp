// The folder tree: category folders, metadata file places, view and skybox paths, the user
// folder read from "meta.xml", and ids that must never address anything outside their folder.

#include "StoreFixture.h"

#include <functional>

namespace {

using namespace store_test;
using app::file_type;
using app::folder_type;
using app::MetaDataManager;
using app::project_type;

// Suites are named "store..." so that the store's tests can be picked out by name.
using storePaths = StoreTest;
using storeUserFolder = StoreTest;

// One row of the path table. Holding the call as a function lets different methods with different
// arguments share one checking loop.
struct PathCase {
    const char* what;
    bool user_known; // "meta.xml" names user 42
    std::function<std::optional<std::string>(MetaDataManager&)> path;
    // An empty optional means that the call must return no path at all.
    std::optional<std::string> expected; // relative to the root folder's text
};

TEST_F(storePaths, ConcatenateTheTreeNames) {
    // Paths are joined as text, which explains the odd rows: with no user the user folder is "/",
    // and adding "/app_data.xml" gives "//app_data.xml". An unknown folder_type falls back to the
    // root, whereas an unknown file_type yields nothing.
    const PathCase cases[] = {
        { "root", false, [](auto& m) { return m.get_folder_path(folder_type::root, false); }, "/" },
        { "value outside folder_type", false,
          [](auto& m) { return m.get_folder_path(static_cast<folder_type>(7), false); }, "/" },
        { "user, fresh install", false, [](auto& m) { return m.get_folder_path(folder_type::user, false); }, "/" },
        { "user, known", true, [](auto& m) { return m.get_folder_path(folder_type::user, false); }, "/user_42" },
        { "sample", false, [](auto& m) { return m.get_folder_path(folder_type::sample, false); }, "/samples" },
        { "shared", false, [](auto& m) { return m.get_folder_path(folder_type::shared_with, false); }, "/shared" },
        { "sample project prefix", false,
          [](auto& m) { return m.get_folder_path_with_project_prefix(folder_type::sample); }, "/samples/project_" },
        { "user view", true, [](auto& m) { return m.get_view_path("5", "8", folder_type::user); },
          "/user_42/project_5/VIEW_8" },
        { "sample view", false, [](auto& m) { return m.get_view_path("17", "3", folder_type::sample); },
          "/samples/project_17/VIEW_3" },
        { "app_data.xml, fresh install", false,
          [](auto& m) { return m.get_xml_file_path(file_type::users_application_project_meta); }, "//app_data.xml" },
        { "app_data.xml, known user", true,
          [](auto& m) { return m.get_xml_file_path(file_type::users_application_project_meta); },
          "/user_42/app_data.xml" },
        { "meta.xml", true, [](auto& m) { return m.get_xml_file_path(file_type::users_server_project_meta); },
          "/meta.xml" },
        { "samples.xml", false, [](auto& m) { return m.get_xml_file_path(file_type::server_sample); }, "/samples.xml" },
        { "samples_app.xml", false, [](auto& m) { return m.get_xml_file_path(file_type::application_sample); },
          "/samples/samples_app.xml" },
        { "shared_with.xml", false, [](auto& m) { return m.get_xml_file_path(file_type::shared_with); },
          "/shared/shared_with.xml" },
        { "value outside file_type", false, [](auto& m) { return m.get_xml_file_path(static_cast<file_type>(9)); },
          std::nullopt },
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A data folder per row keeps the meta.xml of one row away from the rows that expect a
        // fresh install.
        engine::testing::TestEngine own;
        const std::string root = own.data_dir().string();
        // The user id comes from this file, so it has to exist before the store is asked for a
        // path.
        if (c.user_known) write_text(own.data_dir() / "meta.xml", quorvel("<UserID>42</UserID>"));
        MetaDataManager store(root);
        const std::optional<std::string> path = c.path(store);
        // Asserted first so that the line below never dereferences an expectation that is empty.
        ASSERT_EQ(path.has_value(), c.expected.has_value());
        // Plain string concatenation on purpose: joining as filesystem paths would treat a leading
        // slash as an absolute path and drop the root.
        if (path) { EXPECT_EQ(*path, root + *c.expected); }
    }
}

TEST_F(storePaths, ConstructionTouchesNoFileAndFoldersAreMadeOnlyWhenAsked) {
    // Lists the top level of the data folder afresh on each call; contents of subfolders are not
    // included.
    const auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root())) names.push_back(entry.path().filename().string());
        return names;
    };
    // Taken before the second store exists, so the comparison covers both its constructor and the
    // lookup with creation turned off.
    const std::vector<std::string> before = listing();
    MetaDataManager other(root().string());
    other.get_folder_path(folder_type::shared_with, false);
    EXPECT_EQ(listing(), before);

    other.get_folder_path(folder_type::sample, true);
    EXPECT_TRUE(fs::is_directory(root() / "samples"));
    // This method has no creation switch: it makes the containing folder every time the shared
    // file's path is requested, as the checks below show for "shared".
    other.get_xml_file_path(file_type::shared_with);
    EXPECT_TRUE(fs::is_directory(root() / "shared"));
    EXPECT_FALSE(fs::exists(shared_xml())) << "asking for a path creates the folder, not the file";
}

TEST_F(storePaths, SkyBoxFolderIsRelativeToTheDataFolder) {
    struct Case {
        project_type type;
        const char* id;
        bool user_known;
        std::optional<std::string> expected;
    };
    // User and sample projects get the "project_" prefix, while a shared project uses its id as
    // the folder name. Without a known user the user part is empty, so project 5 becomes
    // "/project_5". NOT_A_PROJECT has no folder.
    const Case cases[] = {
        { project_type::USER, "5", true, "user_42/project_5" },
        { project_type::USER, "5", false, "/project_5" },
        { project_type::SAMPLE, "17", false, "samples/project_17" },
        { project_type::SHARED, "AB12CD", false, "shared/AB12CD" },
        { project_type::NOT_A_PROJECT, "5", false, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("id ") + c.id + (c.user_known ? " with user" : " fresh"));
        // The rows share one data folder, so the meta.xml from a signed-in row must go before a
        // fresh one runs.
        fs::remove(meta_xml());
        if (c.user_known) sign_in_user_42();
        // A store keeps the user folder once it knows it, so reusing one would carry user_42 into
        // the next row.
        MetaDataManager fresh(root().string());
        EXPECT_EQ(fresh.get_sky_box_folder({ c.type, "name is not used", c.id }), c.expected);
    }
}

TEST_F(storePaths, FaceTexturePathUsesTheViewsExtension) {
    // The extension carries its own dot, so face 3 becomes "/face3" followed by ".png".
    const app::view_folder view { (root() / "samples/project_1/VIEW_5").string(), ".png", "5" };
    EXPECT_EQ(store.get_face_texture_path(view, 3), view.view_folder_path + "/face3.png");
    EXPECT_EQ(store.get_face_texture_path(view, 0), view.view_folder_path + "/face0.png");
}

// ---- User folder --------------------------------------------------------------------------

TEST_F(storeUserFolder, ComesFromTheLastUserIdInMetaXml) {
    struct Case {
        const char* what;
        std::optional<std::string> meta; // absent: no "meta.xml"
        // Absent when no user can be determined from the file.
        std::optional<std::string> expected;
    };
    // The last usable id wins: 7 then 9 gives user_9, but 7 then "x7" gives user_7, because a bad
    // value is skipped and does not clear the earlier one. Ids are parsed as numbers, so "0042"
    // loses its zeros, and 4294967296, which is 2 to the power of 32, no longer fits in 32 bits
    // and is ignored.
    const Case cases[] = {
        { "fresh install", std::nullopt, std::nullopt },
        { "one id", quorvel("<UserID>7</UserID>"), "user_7" },
        { "last id wins", quorvel("<UserID>7</UserID><ProjectCount>0</ProjectCount><UserID>9</UserID>"), "user_9" },
        { "plain decimal", quorvel("<UserID>0042</UserID>"), "user_42" },
        { "anywhere in the document", quorvel("<Project><UserID>3</UserID></Project>"), "user_3" },
        { "-1 is no user", quorvel("<UserID>-1</UserID>"), std::nullopt },
        { "no UserID", quorvel("<ProjectCount>0</ProjectCount>"), std::nullopt },
        { "not a number", quorvel("<UserID>abc</UserID>"), std::nullopt },
        { "not a number after a good one", quorvel("<UserID>7</UserID><UserID>x7</UserID>"), "user_7" },
        { "beyond 32 bits", quorvel("<UserID>4294967296</UserID>"), std::nullopt },
        { "error page", std::string("<html><body>502 Bad Gateway</body></html>"), std::nullopt },
        { "not XML", std::string("Bad Gateway"), std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::testing::TestEngine own;
        if (c.meta) write_text(own.data_dir() / "meta.xml", *c.meta);
        MetaDataManager store(own.data_dir().string());
        // This first request is what reads meta.xml; when it finds a user it also creates the
        // folder and an app_data.xml with a project count of zero, checked below.
        EXPECT_EQ(store.get_user_folder(), c.expected);
        if (c.expected) {
            EXPECT_EQ(outline_of_file(own.data_dir() / *c.expected / "app_data.xml"), "Quorvel[ProjectCount=0]")
                << "a newly known user folder gets its app_data.xml";
        }
    }
}

TEST_F(storeUserFolder, IsRereadOnlyOnUpdateAndNeverCleared) {
    sign_in_user_42();
    // Makes the store learn user 42 before the file changes; without this call the next lookup
    // would read 11 straight away.
    ASSERT_EQ(store.get_user_folder(), "user_42");

    write_text(meta_xml(), quorvel("<UserID>11</UserID>"));
    EXPECT_EQ(store.get_user_folder(), "user_42") << "known folder is kept until update_user_folder";
    store.update_user_folder();
    EXPECT_EQ(store.get_user_folder(), "user_11");

    // None of these contents names a valid user: the first holds -1, the second is not XML and the
    // third is empty. An update that finds nobody keeps the last known folder, so user_11 must
    // survive all three.
    for (const char* meta : { "<Quorvel><UserID>-1</UserID></Quorvel>", "garbage", "" }) {
        SCOPED_TRACE(meta);
        write_text(meta_xml(), meta);
        store.update_user_folder();
        EXPECT_EQ(store.get_user_folder(), "user_11");
    }
}

TEST_F(storeUserFolder, UnreadableMetaXmlIsLoggedAndLeftAsItWas) {
    // The document is cut off in the middle of the id, as a partly written file would be, so the 4
    // must not be taken as a user.
    write_text(meta_xml(), "<Quorvel><UserID>4");
    engine::LogCapture capture;
    EXPECT_EQ(store.get_user_folder(), std::nullopt);
    EXPECT_EQ(capture.lines().size(), 1u);
    EXPECT_TRUE(capture.contains_prefix("cannot parse " + meta_xml().string()));
    // Compares the exact text to show that a failed parse neither repairs nor replaces the file.
    EXPECT_EQ(read_text(meta_xml()), "<Quorvel><UserID>4");
}

// ---- Unsafe ids ---------------------------------------------------------------------------

TEST_F(storePaths, UnsafeIdsAddressNothing) {
    using namespace std::string_literals;
    // With a user known, the user paths below have a real folder to build on, so an empty result
    // can be put down to the id.
    sign_in_user_42();
    // The s suffix keeps the zero byte and what follows it. As a plain C string the last entry
    // would shrink to "a", which is a valid id.
    const std::string ids[] = { "", ".", "..", "../x", "a/b", "/", "a\\b", "a\0b"s };
    for (const std::string& id : ids) {
        SCOPED_TRACE("id \"" + id + "\"");
        // A new capture for each id restarts the count, so the five calls below must add exactly
        // five lines.
        engine::LogCapture capture;
        // The id is tried first as the project part and then as the view part, since each one ends
        // up in the path.
        EXPECT_EQ(store.get_view_path(id, "1", folder_type::sample), std::nullopt);
        EXPECT_EQ(store.get_view_path("1", id, folder_type::user), std::nullopt);
        EXPECT_EQ(store.get_sky_box_folder({ project_type::SHARED, "n", id }), std::nullopt);
        EXPECT_EQ(store.get_sky_box_folder({ project_type::SAMPLE, "n", id }), std::nullopt);
        EXPECT_EQ(store.get_sky_box_folder({ project_type::USER, "n", id }), std::nullopt);
        ASSERT_EQ(capture.lines().size(), 5u) << "one line per refusal";
        for (const std::string& line : capture.lines()) EXPECT_TRUE(line.starts_with("Refusing unsafe ")) << line;
    }
    // Valid ids that merely look odd stay plain concatenation.
    EXPECT_EQ(store.get_view_path("...", "a.b", folder_type::sample),
              root().string() + "/samples/project_.../VIEW_a.b");
}

TEST_F(storeUserFolder, UnsafeNameIsRefused) {
    MetaDataManager other(root().string());
    engine::LogCapture capture;
    // Sets the folder directly, without meta.xml, so the name has to be checked here as well.
    other.set_user_folder("../elsewhere");
    EXPECT_TRUE(capture.contains("Refusing unsafe user folder \"../elsewhere\""));
    // This is where "../elsewhere" would lead from the data folder, so its absence shows the
    // refusal came before any folder was made.
    EXPECT_FALSE(fs::exists(root().parent_path() / "elsewhere"));
    // A refusal leaves the store usable: a valid name is then accepted, and its folder and
    // app_data.xml are created at once.
    other.set_user_folder("user_5");
    EXPECT_EQ(other.get_user_folder(), "user_5");
    EXPECT_TRUE(fs::exists(root() / "user_5" / "app_data.xml"));
}

} // namespace
