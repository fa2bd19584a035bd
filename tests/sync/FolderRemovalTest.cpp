// Deleting a project folder: read-only parts go too, links are never followed out.

#include "app/sync/FolderRemoval.h"
#include "engine/core/testing.h"
#include "tests/sync/TreeSnapshot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace app {
namespace {

namespace fs = std::filesystem;

// Checks remove_tree against a throwaway sandbox: a data folder with one project in it, and beside
// it an outside folder whose file must survive. Each test builds its own Dirs, shapes the tree
// with modes or links, then passes remove_tree a path and the data folder that bounds it. The
// paths are initialised in declaration order, so dir has to stay first.
struct Dirs {
    fs::path dir { engine::testing::make_temp_dir("ombrelux-remove") };
    fs::path data { dir / "data" };
    fs::path outside { dir / "outside" };
    fs::path project { data / "user_1" / "project_42" };
    Dirs() {
        testing::write_text(project / "VIEW_1" / "face0.jpg", "a");
        testing::write_text(outside / "keep.txt", "precious");
    }
    // The walk yields a folder before entering it, so its mode is opened in time; links are
    // skipped because fs::permissions would change their target.
    ~Dirs() {
        // Open up anything a test left read-only so the sandbox can go.
        for (auto& entry : fs::recursive_directory_iterator(dir))
            if (entry.is_directory() && !entry.is_symlink()) fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
};

TEST(RemoveTree, RemovesReadOnlyFilesAndFolders) {
    Dirs d;
    // Unlinking needs write permission on the parent folder, so the 0500 modes are the real
    // obstacle here, more than the file's 0400.
    testing::write_text(d.project / "VIEW_2" / "face0.jpg", "b");
    ::chmod((d.project / "VIEW_2" / "face0.jpg").c_str(), 0400);
    ::chmod((d.project / "VIEW_2").c_str(), 0500);
    ::chmod(d.project.c_str(), 0500);
    ASSERT_TRUE(remove_tree(d.project, d.data));
    EXPECT_FALSE(fs::exists(d.project));
    EXPECT_TRUE(fs::exists(d.data / "user_1"));
}

TEST(RemoveTree, LinkInsideTheTreeIsRemovedNotFollowed) {
    Dirs d;
    fs::create_directory_symlink(d.outside, d.project / "VIEW_3");
    fs::create_symlink(d.outside / "keep.txt", d.project / "VIEW_1" / "face1.jpg");
    ASSERT_TRUE(remove_tree(d.project, d.data));
    // symlink_status does not follow links, so a link left behind would still count as existing
    // even if its target were gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(d.project)));
    EXPECT_EQ(testing::read_text(d.outside / "keep.txt"), "precious");
}

TEST(RemoveTree, ProjectFolderThatIsALinkLosesOnlyTheLink) {
    Dirs d;
    fs::path linked = d.data / "user_1" / "project_43";
    fs::create_directory_symlink(d.outside, linked);
    ASSERT_TRUE(remove_tree(linked, d.data));
    EXPECT_FALSE(fs::exists(fs::symlink_status(linked)));
    EXPECT_EQ(testing::read_text(d.outside / "keep.txt"), "precious");
}

TEST(RemoveTree, RefusesAPathWhoseParentLeadsOutOfTheDataFolder) {
    Dirs d;
    fs::create_directory_symlink(d.outside, d.data / "user_2");
    auto removed = remove_tree(d.data / "user_2" / "keep.txt", d.data);
    ASSERT_FALSE(removed);
    EXPECT_NE(removed.error().message.find("outside"), std::string::npos);
    EXPECT_EQ(testing::read_text(d.outside / "keep.txt"), "precious");
    // The three steps up lead from project_42 to user_1, data and the sandbox root, so this names
    // the real outside folder.
    auto dotted = remove_tree(d.project / ".." / ".." / ".." / "outside", d.data);
    EXPECT_FALSE(dotted);
    EXPECT_TRUE(fs::exists(d.outside / "keep.txt"));
}

TEST(RemoveTree, MissingFolderIsAnErrorNamingIt) {
    Dirs d;
    auto removed = remove_tree(d.data / "shared" / "AB12CD", d.data);
    ASSERT_FALSE(removed);
    EXPECT_NE(removed.error().message.find("AB12CD"), std::string::npos);
}

TEST(RemoveTree, TrailingSeparatorStillNamesTheLinkNotItsTarget) {
    Dirs d;
    fs::path linked = d.data / "shared" / "AB12CD";
    fs::create_directories(linked.parent_path());
    fs::create_directory_symlink(d.outside, linked);
    // With a trailing slash, POSIX path lookup resolves the link itself, and filename() is empty.
    ASSERT_TRUE(remove_tree(linked.string() + "/", d.data));
    EXPECT_TRUE(fs::exists(d.outside / "keep.txt"));
}

} // namespace
} // namespace app
