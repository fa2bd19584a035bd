// The sample generator: files and archives in the layout the viewer and sync expect, and rooms
// that differ by seed. (How its faces look through the viewer is RenderTest's.)
#include "PanoramaWriter.h"

#include "engine/core/testing.h"
#include "engine/gfx/Image.h"
#include "engine/platform/Files.h"

#include <gtest/gtest.h>
#include <zip.h>

namespace fs = std::filesystem;
using namespace engine::gfx;

namespace {

// Writes small views and archives into a temporary directory, then reads them back with the
// directory iterator, the image decoder and libzip, so the checks rest on what reached the disk
// rather than on return values alone. GoogleTest builds a new fixture for each test, so `dir` is
// made anew before a test body and removed in TearDown. The last test writes nothing: it samples
// rooms directly by direction.
class PanoramaWriterTest : public ::testing::Test {
protected:
    void TearDown() override {
        std::error_code ec;
        // The error_code overload reports a failed removal through `ec` instead of throwing out of
        // the teardown.
        fs::remove_all(dir, ec);
    }
    fs::path dir { engine::testing::make_temp_dir("ombrelux-panorama") };
};

TEST_F(PanoramaWriterTest, AViewFolderHoldsSixFacesOfTheGivenSizeAndFormat) {
    for (auto [format, extension] : { std::pair { tools::FaceFormat::Jpeg, ".jpg" }, { tools::FaceFormat::Png, ".png" } }) {
        SCOPED_TRACE(extension);
        tools::PanoramaOptions options;
        options.size = 48;
        options.format = format;
        // Both formats use id 12, so each needs its own parent folder; in a shared one the PNG
        // pass would also find the JPEG faces and count twelve files.
        auto folder = tools::write_view(dir / extension, "12", options);
        ASSERT_TRUE(folder) << folder.error().message;
        EXPECT_EQ(folder->filename(), "VIEW_12");
        std::size_t files = 0;
        for (const auto& entry : fs::directory_iterator(*folder)) {
            ++files;
            EXPECT_EQ(entry.path().extension(), extension);
            auto image = decode_image(*engine::read_file(entry.path()));
            ASSERT_TRUE(image);
            EXPECT_EQ(image->width, 48);
            EXPECT_EQ(image->height, 48);
        }
        EXPECT_EQ(files, 6u);
    }
}

TEST_F(PanoramaWriterTest, AnArchiveHoldsTheViewFolderWithStoredFaces) {
    // The format stays at its default, which the .jpg entry names below depend on.
    tools::PanoramaOptions options;
    options.size = 32;
    const fs::path zip_file = dir / "v.zip";
    ASSERT_TRUE(tools::write_archive(zip_file, "7", options));
    int error = 0;
    zip_t* archive = zip_open(zip_file.c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr);
    ASSERT_EQ(zip_get_num_entries(archive, 0), 6);
    // Entry i must be face i, so the order inside the archive is fixed too, and a count of six
    // leaves no room for a separate folder entry.
    for (zip_int64_t i = 0; i < 6; ++i) {
        zip_stat_t st;
        ASSERT_EQ(zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st), 0);
        EXPECT_EQ(std::string(st.name), "VIEW_7/face" + std::to_string(i) + ".jpg");
        EXPECT_EQ(st.comp_method, ZIP_CM_STORE);
    }
    zip_close(archive);
    EXPECT_FALSE(fs::exists(dir / "v.zip.part"));
}

TEST_F(PanoramaWriterTest, RefusesIdsThatAreNotPlainNames) {
    tools::PanoramaOptions options;
    options.size = 8;
    for (const char* id : { "", "../up", "a/b", "x y", "semi;colon" }) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(tools::write_view(dir, id, options));
    }
    // Letters of either case, digits, underscore and hyphen are accepted; these ids really render,
    // at 8 pixels a face.
    for (const char* id : { "0", "AB_c-1" }) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(tools::write_view(dir, id, options));
    }
    EXPECT_FALSE(fs::exists(dir.parent_path() / "VIEW_up"));
}

TEST_F(PanoramaWriterTest, DifferentSeedsGiveDifferentRooms) {
    // Both rooms share the label "A", so only the seed can make the colours differ.
    const tools::SyntheticRoom a(1, "A"), b(2, "A");
    // Forward has weight 1 against 0.5 for up and right, so the ray meets the front wall away from
    // its centre.
    const glm::vec3 wall = a.forward() + 0.5f * a.up() + 0.5f * a.right();
    EXPECT_NE(a.sample(wall).colour, b.sample(wall).colour);
    EXPECT_EQ(a.sample(wall).surface, tools::RoomSurface::Front);
    EXPECT_EQ(a.sample(-a.up()).surface, tools::RoomSurface::Floor);
    EXPECT_EQ(a.sample(a.up()).surface, tools::RoomSurface::Ceiling);
}

} // namespace
