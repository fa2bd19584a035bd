// Which directories of a project folder are views that can be shown.

#include "StoreFixture.h"

#include <algorithm>

namespace {

using namespace store_test;

// The list is taken by value, so calls can be nested: without drops face5.png from a list and with
// then adds face5.jpg.
std::vector<std::string> with(std::vector<std::string> names, const std::vector<std::string>& more) {
    names.insert(names.end(), more.begin(), more.end());
    return names;
}

std::vector<std::string> without(std::vector<std::string> names, const std::string& name) {
    std::erase(names, name);
    return names;
}

using storeViews = StoreTest;

// When extension is absent the test expects no view at all, and view_id is not looked at.
struct ViewCase {
    const char* what;
    std::string directory;
    std::vector<std::string> files;
    std::vector<std::string> subfolders;
    std::optional<std::string> extension; // absent: not a view
    std::string view_id;
};

// GoogleTest finds this function by argument-dependent lookup and uses it to print the parameter,
// so a failure shows the case's label.
void PrintTo(const ViewCase& c, std::ostream* out) { *out << c.what; }

class storeValidViews : public StoreTest, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(storeValidViews, OneDirectory) {
    const ViewCase& c = GetParam();
    const fs::path project = root() / "samples" / "project_1";
    make_files(project / c.directory, c.files);
    for (const std::string& sub : c.subfolders) fs::create_directories(project / c.directory / sub);

    const std::vector<app::view_folder> views = store.get_valid_views("samples/project_1");

    // Nothing is left to check when no view is expected, and returning here keeps the code below
    // from reading an absent extension.
    if (!c.extension) {
        EXPECT_TRUE(views.empty());
        return;
    }
    ASSERT_EQ(views.size(), 1u);
    // The path is compared as a string joined with forward slashes, so the form of
    // view_folder_path is checked and not just the place it points to.
    EXPECT_EQ(views[0].view_folder_path, root().string() + "/samples/project_1/" + c.directory);
    EXPECT_EQ(views[0].file_extension, *c.extension);
    EXPECT_EQ(views[0].view_id, c.view_id);
}

// A view needs exactly one file for each of face0 to face5, ending in .jpg or .png in lower case.
// Any further file rules it out, even a hidden one, but a subfolder does not. The extension
// reported is that of face5, and the id is what follows the first five characters, so XYZW_3 gives
// 3 and VIEW_ gives none. The labels become test names, so they must be unique and consist of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Store, storeValidViews,
    ::testing::Values(
        ViewCase { "six_jpg_faces", "VIEW_8", faces(".jpg"), {}, ".jpg", "8" },
        ViewCase { "six_png_faces", "VIEW_8", faces(".png"), {}, ".png", "8" },
        ViewCase { "mixed_takes_face5s_extension", "VIEW_12", with(without(faces(".png"), "face5.png"), { "face5.jpg" }),
                   {}, ".jpg", "12" },
        ViewCase { "extra_thumbnail", "VIEW_8", with(faces(".jpg"), { "thumb.jpg" }), {}, std::nullopt, "" },
        ViewCase { "hidden_file", "VIEW_8", with(faces(".jpg"), { ".DS_Store" }), {}, std::nullopt, "" },
        ViewCase { "upper_case_extension", "VIEW_8", with(without(faces(".jpg"), "face0.jpg"), { "face0.JPG" }), {},
                   std::nullopt, "" },
        ViewCase { "jpeg_extension", "VIEW_8", with(without(faces(".jpg"), "face0.jpg"), { "face0.jpeg" }), {},
                   std::nullopt, "" },
        ViewCase { "five_faces", "VIEW_8", without(faces(".jpg"), "face3.jpg"), {}, std::nullopt, "" },
        ViewCase { "face6_for_face5", "VIEW_8", with(without(faces(".jpg"), "face5.jpg"), { "face6.jpg" }), {},
                   std::nullopt, "" },
        ViewCase { "one_face_twice", "VIEW_8", with(faces(".jpg"), { "face0.png" }), {}, std::nullopt, "" },
        ViewCase { "empty", "VIEW_8", {}, {}, std::nullopt, "" },
        ViewCase { "subfolder_is_not_a_file", "VIEW_8", faces(".jpg"), { "extra" }, ".jpg", "8" },
        ViewCase { "prefix_is_not_checked", "XYZW_3", faces(".jpg"), {}, ".jpg", "3" },
        ViewCase { "name_shorter_than_prefix", "VIEW", faces(".jpg"), {}, std::nullopt, "" },
        ViewCase { "prefix_without_id", "VIEW_", faces(".jpg"), {}, std::nullopt, "" }),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(storeViews, ComeInDirectoryListingOrder) {
    const fs::path project = root() / "user_42" / "project_5";
    // VIEW_bad has all six faces, but as .gif files, so only its extension keeps it out.
    for (const char* name : { "VIEW_3", "VIEW_10", "VIEW_2", "VIEW_bad", "VIEW_7" })
        make_files(project / name, std::string(name) == "VIEW_bad" ? faces(".gif") : faces(".jpg"));
    // This name looks like a view but belongs to a file, and only directories may count.
    write_text(project / "VIEW_loose.jpg", "");

    // The order of a directory_iterator is unspecified, so the expected order is read from the
    // same folder instead of being written down.
    std::vector<std::string> listed;
    for (const auto& entry : fs::directory_iterator(project)) {
        const std::string name = entry.path().filename().string();
        // Dropping the five characters of "VIEW_" leaves the id, for example 10 from VIEW_10.
        if (entry.is_directory() && name != "VIEW_bad") listed.push_back(name.substr(5));
    }
    std::vector<std::string> ids;
    for (const app::view_folder& view : store.get_valid_views("user_42/project_5")) ids.push_back(view.view_id);

    EXPECT_EQ(ids, listed);
    // Sorting makes the list comparable with fixed values and proves that it was not empty, since
    // two empty lists would also have been equal above. The ids sort as text, so 10 comes before
    // 2.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string> { "10", "2", "3", "7" }));
}

TEST_F(storeViews, MissingProjectFolderHasNoViews) {
    engine::LogCapture capture;
    EXPECT_TRUE(store.get_valid_views("samples/project_404").empty());
    EXPECT_TRUE(store.get_valid_views("/project_5").empty()) << "user project while no user is known";
    EXPECT_TRUE(capture.lines().empty());
    // A path that exists but is a file must give no views either. The log was checked before this
    // point, so nothing is claimed about it here.
    write_text(root() / "samples" / "project_file", "not a folder");
    EXPECT_TRUE(store.get_valid_views("samples/project_file").empty());
}

TEST_F(storeViews, ProjectPathsThatClimbOutAreRefused) {
    // A complete view one level above the data folder must stay out of reach.
    const fs::path outside = root().parent_path() / ("outside-" + root().filename().string());
    // The view outside is complete, so an empty result can only come from refusing the path and
    // not from a lack of faces.
    make_files(outside / "VIEW_1", faces(".jpg"));
    const std::string climb = "../" + outside.filename().string();
    engine::LogCapture capture;
    EXPECT_TRUE(store.get_valid_views(climb).empty());
    // Here samples/.. cancels out and the second .. leaves the data folder, so looking at the
    // start of the path alone would not be enough.
    EXPECT_TRUE(store.get_valid_views("samples/../../" + outside.filename().string()).empty());
    // Each refused path logs one line, unlike a missing project folder, which logs nothing.
    EXPECT_EQ(capture.lines().size(), 2u);
    fs::remove_all(outside);
}

TEST(storeViewsRoot, ResolvesAgainstTheEnginesDataFolder) {
    const fs::path elsewhere = engine::testing::make_temp_dir();
    {
        // The engine lives only inside this block. While it exists its data folder wins over the
        // folder given to the store, so VIEW_1 is found and not VIEW_2.
        engine::testing::TestEngine env;
        make_files(env.data_dir() / "samples" / "project_1" / "VIEW_1", faces(".jpg"));
        make_files(elsewhere / "samples" / "project_1" / "VIEW_2", faces(".jpg"));
        app::MetaDataManager store(elsewhere.string());
        const auto views = store.get_valid_views("samples/project_1");
        ASSERT_EQ(views.size(), 1u);
        EXPECT_EQ(views[0].view_id, "1");
    }
    app::MetaDataManager store(elsewhere.string()); // no engine: the root folder stands in
    const auto views = store.get_valid_views("samples/project_1");
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].view_id, "2");
    fs::remove_all(elsewhere);
}

} // namespace
