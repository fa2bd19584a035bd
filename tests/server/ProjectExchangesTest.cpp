// The project lists, the view archives of own projects and samples, and project deletion.
#include "TestService.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <zip.h>

#include <fstream>
#include <map>

namespace {

// Entry name -> content of a ZIP held in memory.
std::map<std::string, std::string> unzip(const std::string& bytes) {
    std::map<std::string, std::string> entries;
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer with the caller, so the bytes must outlive the archive that reads
    // them.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        // Opening takes over the source only on success; after a failure it still has to be freed
        // here. The caller then gets an empty map, which fails a comparison with expected entries.
        if (source) zip_source_free(source);
        zip_error_fini(&error);
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        std::string content(stat.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        zip_fread(file, content.data(), stat.size);
        zip_fclose(file);
        entries[stat.name] = content;
    }
    // Closes the archive without writing anything back and frees the source with it.
    zip_discard(archive);
    zip_error_fini(&error);
    return entries;
}

// Direct children only, in document order. Stray text between elements would show up as an empty
// name, so comparing the result also checks that there is none.
std::vector<std::string> child_names(const pugi::xml_node& node) {
    std::vector<std::string> names;
    for (const pugi::xml_node& child : node.children()) names.emplace_back(child.name());
    return names;
}

// Each test starts with a fresh service holding two projects of alice, one of bob and one sample,
// which is a project added without an owner. Only alice is signed in, so bob's project and the
// sample serve as the things her session must not reach through the user paths.
class ProjectExchanges : public ::testing::Test {
protected:
    void SetUp() override {
        alice = service.add_user("alice", "alice password");
        bob = service.add_user("bob", "bob password");
        loft = service.add_project(alice, "Riverside Loft", 2);
        pavilion = service.add_project(alice, "Garden Pavilion", 1);
        bobs = service.add_project(bob, "Bob Barn", 1);
        sample = service.add_project(std::nullopt, "Harbour Gallery", 2);
        session = service.sign_in("alice", "alice password");
    }

    TestService service;
    std::int64_t alice { 0 }, bob { 0 };
    ProjectRecord loft, pavilion, bobs, sample;
    SignIn session;
};

TEST_F(ProjectExchanges, UserProjectListHasTheMetadataStructureInOrder) {
    const Reply reply = service.client().get("/download_meta", session.cookie());
    ASSERT_EQ(reply.status, 200);
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(reply.body.c_str()));
    const pugi::xml_node root = document.child("Quorvel");
    // The whole vector is compared, so a missing, extra or reordered element fails. Two Project
    // entries are alice's two; bob's and the sample are left out.
    EXPECT_EQ(child_names(root), (std::vector<std::string>{"UserID", "ProjectCount", "Project", "Project"}));
    EXPECT_EQ(std::string(root.child_value("UserID")), std::to_string(alice));
    EXPECT_EQ(std::string(root.child_value("ProjectCount")), "2");
    // The project added first is expected first, hence Riverside Loft with its two views.
    const pugi::xml_node first = root.child("Project");
    EXPECT_EQ(child_names(first), (std::vector<std::string>{"ProjectName", "ProjectID", "ViewCount", "View", "View"}));
    EXPECT_EQ(std::string(first.child_value("ProjectName")), "Riverside Loft");
    EXPECT_EQ(std::string(first.child_value("ProjectID")), std::to_string(loft.id));
    EXPECT_EQ(std::string(first.child_value("ViewCount")), "2");
    const pugi::xml_node view = first.child("View");
    EXPECT_EQ(child_names(view), (std::vector<std::string>{"ViewName", "ViewID"}));
    EXPECT_EQ(std::string(view.child_value("ViewName")), "View 1");
    EXPECT_EQ(std::string(view.child_value("ViewID")), std::to_string(loft.views[0].id));
    // Elements only, no attributes anywhere; and nothing of another user's.
    EXPECT_EQ(reply.body.find("=\"", reply.body.find("<Quorvel")), std::string::npos);
    EXPECT_EQ(reply.body.find("Bob Barn"), std::string::npos);
}

// The request carries no cookie. Four projects exist in the fixture, yet just the one without an
// owner may be listed.
TEST_F(ProjectExchanges, SampleListHasNoUserIdAndNeedsNoSession) {
    const Reply reply = service.client().get("/sample_meta");
    ASSERT_EQ(reply.status, 200);
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(reply.body.c_str()));
    const pugi::xml_node root = document.child("Quorvel");
    EXPECT_EQ(child_names(root), (std::vector<std::string>{"ProjectCount", "Project"}));
    EXPECT_EQ(std::string(root.child("Project").child_value("ProjectName")), "Harbour Gallery");
}

// Fetches one archive through each of the two paths and compares its full contents. The sample
// case sends an empty cookie, so it also shows that samples need no session.
TEST_F(ProjectExchanges, ViewArchiveHoldsExactlyTheViewFolderAndSixFaces) {
    struct Case {
        const char* name;
        std::string path;
        std::string cookie;
        std::string label;
        std::int64_t view_id;
    };
    // The labels count views from 0, unlike the view names in the metadata list, which start at
    // "View 1": views[1] of the loft carries "Riverside Loft 1".
    const Case cases[] = {
        {"own project", "/floor_plan/" + std::to_string(loft.id) + "/" + std::to_string(loft.views[1].id), session.cookie(),
         "Riverside Loft 1", loft.views[1].id},
        {"sample", "/sample/" + std::to_string(sample.id) + "/" + std::to_string(sample.views[0].id), "", "Harbour Gallery 0",
         sample.views[0].id},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply reply = service.client().get(c.path, c.cookie);
        ASSERT_EQ(reply.status, 200);
        EXPECT_EQ(reply.content_type, "application/zip");
        std::map<std::string, std::string> expected;
        // With view id 7, the first entry for the loft would be "VIEW_7/face0.jpg" holding
        // "Riverside Loft 1 face 0".
        for (int i = 0; i < 6; ++i)
            expected["VIEW_" + std::to_string(c.view_id) + "/face" + std::to_string(i) + ".jpg"] = c.label + " face " + std::to_string(i);
        // Comparing whole maps catches additional entries as well as missing or altered ones.
        EXPECT_EQ(unzip(reply.body), expected);
    }
}

// All of these requests are made with alice's valid session, so the refusals come from the path
// and not from a missing sign-in. Someone else's project gets the same 404 as an id that does not
// exist.
TEST_F(ProjectExchanges, ArchivesOutsideTheCallersReachAreNotFound) {
    auto path = [](const ProjectRecord& project, std::size_t view) {
        return std::to_string(project.id) + "/" + std::to_string(project.views[view].id);
    };
    struct Case {
        const char* name;
        std::string path;
        long status;
    };
    // The second case pairs two ids that both belong to alice, so checking the owner is not
    // enough: the view must belong to the project named in the path.
    const Case cases[] = {
        {"another user's project", "/floor_plan/" + path(bobs, 0), 404},
        {"view of another project", "/floor_plan/" + std::to_string(loft.id) + "/" + std::to_string(pavilion.views[0].id), 404},
        {"a sample through the user path", "/floor_plan/" + path(sample, 0), 404},
        {"a user project through the sample path", "/sample/" + path(loft, 0), 404},
        {"unknown view", "/floor_plan/" + std::to_string(loft.id) + "/999", 404},
        {"non-numeric id", "/floor_plan/" + std::to_string(loft.id) + "/abc", 404},
        {"path beyond the view", "/floor_plan/" + path(loft, 0) + "/x", 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply reply = service.client().get(c.path, session.cookie());
        EXPECT_EQ(reply.status, c.status);
        EXPECT_NE(reply.content_type, "application/zip");
        EXPECT_FALSE(reply.body.empty());
    }
    // The same path that is valid for alice gives 401 without a cookie, keeping "not signed in"
    // apart from "not found".
    EXPECT_EQ(service.client().get("/floor_plan/" + path(loft, 0)).status, 401);
}

TEST_F(ProjectExchanges, DeletingAProjectRemovesItItsArchivesAndItsShares) {
    // The share has to be made while the project still exists; its code is used after the deletion
    // to show that the share went too.
    const std::string code = *service.backend().shares().share(loft.id, ShareKind::code, "Carol");
    const Fields fields = {{"secret", service.secrets().delete_project}, {"project_id", std::to_string(loft.id)}};
    const Reply reply = service.client().post("/delete_project", fields, session.cookie());
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "Success");

    const Reply meta = service.client().get("/download_meta", session.cookie());
    EXPECT_EQ(meta.body.find("Riverside Loft"), std::string::npos);
    // The other project must survive, so a deletion that clears the whole list fails here.
    EXPECT_NE(meta.body.find("Garden Pavilion"), std::string::npos);
    EXPECT_EQ(service.client().get("/floor_plan/" + std::to_string(loft.id) + "/" + std::to_string(loft.views[0].id), session.cookie()).status,
              404);
    // Looks at the disk as well, since a 404 alone would not show that the stored archive, named
    // after the view id, was removed.
    EXPECT_FALSE(std::filesystem::exists(service.data_dir() / "archives" / (std::to_string(loft.views[0].id) + ".zip")));
    const Reply exists = service.client().post("/check_if_shared_project_exists", {{"secret", service.secrets().share_exists}, {"code", code}});
    EXPECT_EQ(exists.body, "FALSE");
    // Deleting it again: it is gone.
    EXPECT_EQ(service.client().post("/delete_project", fields, session.cookie()).status, 404);
}

// The form is well formed and its secret is the right one; only the owner differs. The answer
// alone does not prove that nothing happened, so bob then signs in and his list must still show
// the project.
TEST_F(ProjectExchanges, NobodyDeletesAnotherUsersProject) {
    const Fields fields = {{"secret", service.secrets().delete_project}, {"project_id", std::to_string(bobs.id)}};
    const Reply reply = service.client().post("/delete_project", fields, session.cookie());
    EXPECT_EQ(reply.status, 404);
    EXPECT_NE(reply.body, "Success");
    const SignIn bob_session = service.sign_in("bob", "bob password");
    EXPECT_NE(service.client().get("/download_meta", bob_session.cookie()).body.find("Bob Barn"), std::string::npos);
}

} // namespace
