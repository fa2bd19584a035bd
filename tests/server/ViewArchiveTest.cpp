// Reading views from the shapes the admin accepts, and the archive written for one view.
#include "TestService.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

void write_file(const fs::path& path, const std::string& content) {
    // Parents are created first, so callers can name a file in a folder that does not exist yet.
    // The temporary stream closes at the end of its statement, so the content is on disk before
    // the next read.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

void write_faces(const fs::path& folder, const std::string& label, const std::string& extension = ".jpg") {
    for (int i = 0; i < 6; ++i) write_file(folder / ("face" + std::to_string(i) + extension), label + std::to_string(i));
}

std::vector<std::string> entry_names(const fs::path& zip_file) {
    int error = 0;
    // An archive that cannot be opened gives an empty list, which then fails the caller's
    // comparison. Names come in index order, so that comparison checks the order of entries too.
    zip_t* archive = zip_open(zip_file.c_str(), ZIP_RDONLY, &error);
    std::vector<std::string> names;
    if (!archive) return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) names.emplace_back(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
    zip_discard(archive);
    return names;
}

TEST(ViewArchive, ReadsAFolderOfFacesAndAFolderOfViewFoldersInNumericOrder) {
    TempFolder temp;
    write_faces(temp.path() / "single", "s", ".png");
    auto single = read_views(temp.path() / "single");
    ASSERT_TRUE(single) << single.error().message;
    ASSERT_EQ(single->size(), 1u);
    EXPECT_EQ((*single)[0].extension, ".png");
    EXPECT_EQ((*single)[0].faces[4], "s4");

    // Created out of order on purpose: sorted as text, VIEW_10 would come before VIEW_2.
    for (const char* name : {"VIEW_10", "VIEW_2", "VIEW_1"}) write_faces(temp.path() / "project" / name, name);
    // A loose file beside the view folders is passed over, so the count below stays at three.
    write_file(temp.path() / "project" / "notes.txt", "not a view");
    auto project = read_views(temp.path() / "project");
    ASSERT_TRUE(project) << project.error().message;
    ASSERT_EQ(project->size(), 3u);
    // The content is the label followed by the face index: "VIEW_10" is face 0 of folder VIEW_1,
    // and face 0 of folder VIEW_10 reads "VIEW_100".
    EXPECT_EQ((*project)[0].faces[0], "VIEW_10");
    EXPECT_EQ((*project)[1].faces[0], "VIEW_20");
    EXPECT_EQ((*project)[2].faces[0], "VIEW_100");
}

TEST(ViewArchive, WrittenArchiveRoundTripsAndHoldsOnlyTheViewFolder) {
    TempFolder temp;
    const ViewFaces view = fixture_view("round");
    ASSERT_TRUE(write_view_archive(temp.path() / "42.zip", 42, view));
    EXPECT_EQ(entry_names(temp.path() / "42.zip"),
              (std::vector<std::string>{"VIEW_42/face0.jpg", "VIEW_42/face1.jpg", "VIEW_42/face2.jpg", "VIEW_42/face3.jpg",
                                        "VIEW_42/face4.jpg", "VIEW_42/face5.jpg"}));
    // No file with the ".partial" suffix may stay behind after a successful write.
    EXPECT_FALSE(fs::exists(temp.path() / "42.zip.partial"));
    auto back = read_view_archive(temp.path() / "42.zip");
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(back->faces, view.faces);
    // A ZIP of view folders, as the generator writes, reads as its views.
    auto as_source = read_views(temp.path() / "42.zip");
    ASSERT_TRUE(as_source);
    EXPECT_EQ(as_source->at(0).faces, view.faces);
}

TEST(ViewArchive, RefusesFoldersThatAreNotCompleteViews) {
    struct Case {
        const char* name;
        void (*make)(const fs::path&);
        // Part of the expected message. An empty reason matches every message, so "same face
        // twice" only demands a refusal.
        const char* reason;
    };
    // Each lambda builds one folder and captures nothing, which lets it convert to the plain
    // function pointer in Case. In the project case VIEW_1 is complete, yet the gap in VIEW_2
    // refuses the whole read.
    const Case cases[] = {
        {"missing face", [](const fs::path& f) { write_faces(f, "x"); fs::remove(f / "face3.jpg"); }, "face3 is missing"},
        {"extra file", [](const fs::path& f) { write_faces(f, "x"); write_file(f / "thumb.jpg", "t"); }, "not a face file"},
        {"mixed extensions", [](const fs::path& f) { write_faces(f, "x"); fs::rename(f / "face5.jpg", f / "face5.png"); }, "mix"},
        {"upper-case extension", [](const fs::path& f) { write_faces(f, "x", ".JPG"); }, "not a face file"},
        {"empty folder", [](const fs::path& f) { fs::create_directories(f); }, "holds no views"},
        {"broken view in a project", [](const fs::path& f) { write_faces(f / "VIEW_1", "x"); write_faces(f / "VIEW_2", "y"); fs::remove(f / "VIEW_2" / "face0.jpg"); }, "face0 is missing"},
        {"same face twice", [](const fs::path& f) { write_faces(f, "x"); write_file(f / "face0.png", "p"); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        const fs::path folder = temp.path() / "view";
        c.make(folder);
        auto views = read_views(folder);
        // Must stop the test here, since error() below may be read only when there is no value.
        ASSERT_FALSE(views);
        EXPECT_NE(views.error().message.find(c.reason), std::string::npos) << views.error().message;
    }
}

} // namespace
