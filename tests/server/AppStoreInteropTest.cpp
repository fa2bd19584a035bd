// The server's answers read by the app's own store and archive code: the project lists as the
// metadata files, and a view archive extracted into the store as a valid view.
#include "TestService.h"

#include "app/store/MetaDataManager.h"
#include "app/sync/ArchiveExtractor.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

// The stream is a temporary that closes at the end of the statement, so the file is complete
// before the store reads it. Binary mode keeps the server's bytes unchanged.
void save(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

TEST(AppStoreInterop, ServerListsAndArchivesBecomeTheAppsProjectsAndViews) {
    TestService service;
    const std::int64_t alice = service.add_user("alice", "alice password");
    const ProjectRecord loft = service.add_project(alice, "Riverside Loft", 2);
    // A project without an owner is a sample: it shows up in /sample_meta, not in alice's own
    // list.
    const ProjectRecord sample = service.add_project(std::nullopt, "Harbour Gallery", 1);
    const SignIn session = service.sign_in("alice", "alice password");
    TempFolder device;
    const fs::path root = device.path();

    // Both files have to be in place before the store is asked for anything, since the root folder
    // is all that it is given.
    save(root / "meta.xml", service.client().get("/download_meta", session.cookie()).body);
    save(root / "samples.xml", service.client().get("/sample_meta").body);
    app::MetaDataManager store(root.string());
    // The user's folder is named after the id in the saved list, for example user_1 for id 1, and
    // the later project paths build on it.
    store.update_user_folder();
    EXPECT_EQ(store.get_user_folder(), "user_" + std::to_string(alice));

    const std::vector<app::MetaDataNode> projects = store.get_new_projects_from_meta();
    // Exactly one project: the sample must not slip into the user's list.
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(projects[0].get_project_id(), std::to_string(loft.id));
    EXPECT_EQ(projects[0].get_project_name(), "Riverside Loft");
    EXPECT_EQ(projects[0].get_view_count(), 2);
    ASSERT_EQ(projects[0].get_views().size(), 2u);
    // Views keep the server's order, and their names count from 1, so index 1 is "View 2".
    EXPECT_EQ(projects[0].get_views()[1].view_id, std::to_string(loft.views[1].id));
    EXPECT_EQ(projects[0].get_views()[1].view_name, "View 2");
    store.init_app_meta_data(app::file_type::application_sample);  // as the sample stream does first
    const std::vector<app::MetaDataNode> samples = store.get_new_samples_from_meta();
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].get_project_id(), std::to_string(sample.id));

    // The prefix already holds everything up to the number, so the id is appended without a
    // separator.
    const fs::path project_folder = store.get_folder_path_with_project_prefix(app::folder_type::user) + std::to_string(loft.id);
    app::ArchiveExtractor extractor(root / "staging");
    // Both archives go into the same project folder, so extracting the second must leave the first
    // in place; the count of two valid views below depends on it.
    for (const ViewRecord& view : loft.views) {
        const Reply archive =
            service.client().get("/floor_plan/" + std::to_string(loft.id) + "/" + std::to_string(view.id), session.cookie());
        ASSERT_EQ(archive.status, 200);
        // The span only points into archive.body, so the reply has to stay alive during the
        // extraction.
        auto extracted = extractor.extract(std::as_bytes(std::span(archive.body.data(), archive.body.size())), project_folder);
        ASSERT_TRUE(extracted) << extracted.error().message;
        // The extractor reports the folders it placed. For view 7 that is the single name VIEW_7,
        // which ties the folder to the id in the list.
        EXPECT_EQ(*extracted, std::vector<std::string>{"VIEW_" + std::to_string(view.id)});
    }
    const auto folder = store.get_sky_box_folder({app::project_type::USER, "Riverside Loft", std::to_string(loft.id)});
    ASSERT_TRUE(folder);
    std::vector<app::view_folder> views = store.get_valid_views(*folder);
    ASSERT_EQ(views.size(), 2u);
    std::vector<std::string> ids = {views[0].view_id, views[1].view_id};
    // The order in which the store lists folders isn't part of the check, so both sides are
    // sorted. They are sorted as text, which puts "10" before "9", but equally on both sides.
    std::ranges::sort(ids);
    std::vector<std::string> expected = {std::to_string(loft.views[0].id), std::to_string(loft.views[1].id)};
    std::ranges::sort(expected);
    EXPECT_EQ(ids, expected);
    // The extension includes its dot.
    EXPECT_EQ(views[0].file_extension, ".jpg");
}

} // namespace
