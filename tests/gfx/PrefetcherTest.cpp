#include "GfxTestImages.h"

#include "engine/core/testing.h"
#include "engine/gfx/ImageWorkers.h"
#include "engine/gfx/Renderer.h"
#include "engine/gfx/RendererSetup.h"
#include "engine/gfx/TexturePrefetcher.h"
#include "engine/platform/Files.h"

#include <gtest/gtest.h>

#include <thread>

using namespace engine::gfx;
namespace fs = std::filesystem;

namespace {

class PrefetcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.engine().scenes().register_scene("S", [](engine::Scene& s) { s.create("viewer").add_component<TexturePrefetcher>(); });
        env.engine().scenes().load("S");
        env.frames(1);
        prefetcher = env.engine().scenes().active()->find_component<TexturePrefetcher>();
    }
    // A set of n PNG files, file i coloured (i * 40, shade, 0).
    TexturePrefetcher::FileSet write_set(const std::string& name, int n, std::uint8_t shade) {
        TexturePrefetcher::FileSet files;
        fs::create_directories(env.data_dir() / name);
        for (int i = 0; i < n; ++i) {
            fs::path path = env.data_dir() / name / ("face" + std::to_string(i) + ".png");
            EXPECT_TRUE(engine::write_file_atomic(path, gfx_test::png(4 + i, 4, static_cast<std::uint8_t>(i * 40), shade, 0)));
            files.push_back(path);
        }
        return files;
    }
    engine::testing::TestEngine env;
    TexturePrefetcher* prefetcher { nullptr };
};

TEST_F(PrefetcherTest, GivesWhatAFreshReadWouldGive) {
    env.engine().set_service(std::make_shared<ImageWorkers>(ImageSettings {}, 2));
    auto files = write_set("a", 6, 7);
    prefetcher->want({ files });
    auto ready = prefetcher->take(files);  // waits for the workers
    ASSERT_TRUE(ready);
    ASSERT_EQ(ready->size(), 6u);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        Texture fresh;
        fresh.load_image(*engine::read_file(files[static_cast<std::size_t>(i)]));
        const Texture& t = *(*ready)[static_cast<std::size_t>(i)];
        EXPECT_EQ(t.width(), fresh.width());
        EXPECT_EQ(t.pixel(1, 1), fresh.pixel(1, 1));
        EXPECT_EQ(t.wrap_mode(), WrapMode::Clamp);
    }
}

TEST_F(PrefetcherTest, AFileChangedSincePreparedIsNotUsed) {
    env.engine().set_service(std::make_shared<ImageWorkers>(ImageSettings {}, 2));
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
    };
    const Case cases[] = {
        { "new size", [](const fs::path& p) { ASSERT_TRUE(engine::write_file_atomic(p, gfx_test::png(9, 9))); } },
        { "same size, new time",
          [](const fs::path& p) {
              const auto old = fs::last_write_time(p);
              auto bytes = *engine::read_file(p);
              bytes[bytes.size() - 1] ^= 0;  // same content, rewritten
              ASSERT_TRUE(engine::write_file_atomic(p, bytes));
              fs::last_write_time(p, old + std::chrono::seconds(5));
          } },
        { "removed", [](const fs::path& p) { fs::remove(p); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto files = write_set(c.name, 2, 1);
        prefetcher->want({ files });
        // The change must come after the workers read the files, or they would read the new ones.
        for (int i = 0; i < 2000 && prefetcher->ready_count() < 1; ++i) {
            env.frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(prefetcher->ready_count(), 1u);
        c.change(files[1]);
        EXPECT_FALSE(prefetcher->take(files));
        EXPECT_FALSE(prefetcher->take(files)) << "the stale set is dropped";
    }
}

TEST_F(PrefetcherTest, UnknownOrUnpreparedSetsAreNotGiven) {
    auto files = write_set("a", 2, 1);
    prefetcher->want({ files });  // no workers attached: nothing is prepared
    EXPECT_FALSE(prefetcher->take(files));
    env.engine().set_service(std::make_shared<ImageWorkers>(ImageSettings {}, 2));
    EXPECT_FALSE(prefetcher->take(write_set("b", 2, 2)));
}

TEST_F(PrefetcherTest, UploadsOneTexturePerFrameAndKeepsOnlyWhatIsWanted) {
    auto renderer = attach_renderer(env.engine(), gfx_test::renderer_options(true, 2));
    ASSERT_TRUE(renderer);
    auto first = write_set("a", 3, 1);
    auto second = write_set("b", 3, 2);
    prefetcher->want({ first, second });
    EXPECT_EQ(prefetcher->entry_count(), 2u);
    // Wait for the decodes, then count uploads frame by frame.
    for (int i = 0; i < 2000 && (*renderer)->live_texture_count() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        env.frames(1);
    }
    int seen = (*renderer)->live_texture_count();
    EXPECT_EQ(seen, 1);
    // The second set is decoded only once the first is uploaded: one set's pixels at a time.
    for (int frame = 0; frame < 3000 && seen < 6; ++frame) {
        env.frames(1);
        const int now = (*renderer)->live_texture_count();
        EXPECT_LE(now - seen, 1);
        if (now < 3) EXPECT_EQ(prefetcher->ready_count(), 0u);
        seen = now;
        if (seen >= 3 && seen < 6) std::this_thread::sleep_for(std::chrono::milliseconds(2));  // decoding on the workers
    }
    EXPECT_EQ(seen, 6);
    EXPECT_EQ(prefetcher->ready_count(), 2u);
    prefetcher->want({ second });
    EXPECT_EQ(prefetcher->entry_count(), 1u);
    EXPECT_EQ((*renderer)->live_texture_count(), 3);
}

// Decoded pictures are megabytes each: a set's files are decoded only a couple ahead of their
// upload (one a frame), not all at once.
TEST_F(PrefetcherTest, OnlyACoupleOfDecodedPicturesWaitForTheirUpload) {
    auto renderer = attach_renderer(env.engine(), gfx_test::renderer_options(true, 6));
    ASSERT_TRUE(renderer);
    const PixelPool& pool = env.engine().service<ImageWorkers>()->pool();
    auto set = write_set("a", 6, 1);
    prefetcher->want({ set });
    std::size_t most_waiting = 0;
    for (int frame = 0; frame < 3000 && prefetcher->ready_count() < 1; ++frame) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // every decode launched can finish
        most_waiting = std::max(most_waiting, pool.in_use_count());
        env.frames(1);
    }
    EXPECT_EQ(prefetcher->ready_count(), 1u);
    EXPECT_EQ((*renderer)->live_texture_count(), 6);
    EXPECT_GE(most_waiting, 1u);
    EXPECT_LE(most_waiting, 2u) << "decoded pictures held at once";
    auto textures = prefetcher->take(set);
    ASSERT_TRUE(textures);
    for (int i = 0; i < 6; ++i) EXPECT_EQ((*textures)[static_cast<std::size_t>(i)]->width(), 4 + i) << "file " << i << " in its place";
}

// A step to a set still being prepared gets all of it at once, in file order.
TEST_F(PrefetcherTest, ASetTakenMidwayIsCompletedInOrder) {
    auto renderer = attach_renderer(env.engine(), gfx_test::renderer_options(true, 2));
    ASSERT_TRUE(renderer);
    auto set = write_set("a", 6, 1);
    prefetcher->want({ set });
    env.frames(3);  // launched, some decoded, at most one uploaded
    auto textures = prefetcher->take(set);
    ASSERT_TRUE(textures);
    ASSERT_EQ(textures->size(), 6u);
    // File i is 4 + i pixels wide (its pixels may already be uploaded and gone).
    for (int i = 0; i < 6; ++i) EXPECT_EQ((*textures)[static_cast<std::size_t>(i)]->width(), 4 + i) << "file " << i;
}

} // namespace

namespace {

using engine::gfx::ImageWorkers;

// The first view's faces, read and decoded while the app starts, handed over to the screen.
class PreloadTest : public ::testing::Test {
protected:
    std::filesystem::path write(const std::string& name, int size) {
        const auto path = dir / name;
        EXPECT_TRUE(engine::write_file_atomic(path, gfx_test::png(size, size, 9, 99, 199)));
        return path;
    }
    std::filesystem::path dir { engine::testing::make_temp_dir("ombrelux-preload") };
    ImageWorkers workers { {}, 2 };
};

TEST_F(PreloadTest, TheSameFilesGetTheDecodedImagesOnceAndOtherFilesGetNothing) {
    const std::vector<std::filesystem::path> files { write("a.png", 4), write("b.png", 8), dir / "missing.png" };
    workers.preload(files);
    auto taken = workers.take_preloaded(files);
    ASSERT_TRUE(taken);
    ASSERT_EQ(taken->size(), 3u);
    ASSERT_TRUE((*taken)[0]);
    EXPECT_EQ((*taken)[0]->width, 4);
    EXPECT_EQ((*taken)[1]->width, 8);
    EXPECT_FALSE((*taken)[2]) << "a file that cannot be read is an error, as a fresh read gives";
    EXPECT_FALSE(workers.take_preloaded(files)) << "handed over once";

    workers.preload({ files[0] });
    EXPECT_FALSE(workers.take_preloaded(std::vector<std::filesystem::path> { files[1] }));
    EXPECT_FALSE(workers.take_preloaded(std::vector<std::filesystem::path> { files[0] })) << "a mismatch drops the set";
}

TEST_F(PreloadTest, FacesLargerThanTheRendererTakesAreNotHandedOver) {
    const std::vector<std::filesystem::path> files { write("big.png", 64) };
    workers.preload(files);
    workers.limit_face_size(32);  // the window's GL came up with a smaller texture limit
    EXPECT_FALSE(workers.take_preloaded(files));
}

TEST(FastPng, DecodesToTheSamePixelsAndDropsOnlyAnOpaqueAlpha) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(37) * 23 * 4);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>((i * 7919) >> 3);
    for (bool opaque : { true, false }) {
        for (std::size_t i = 3; i < px.size(); i += 4) px[i] = opaque ? 255 : static_cast<std::uint8_t>(i);
        auto fast = engine::gfx::encode_png(px.data(), 37, 23, engine::gfx::PngCompression::Fast);
        ASSERT_TRUE(fast);
        auto decoded = engine::gfx::decode_png(*fast, {});
        ASSERT_TRUE(decoded);
        ASSERT_EQ(decoded->width, 37);
        ASSERT_EQ(decoded->height, 23);
        EXPECT_TRUE(std::equal(px.begin(), px.end(), decoded->pixels->data())) << (opaque ? "opaque" : "with alpha");
        // Colour type 2 (RGB) when opaque, 6 (RGBA) otherwise: byte 25 of the header.
        EXPECT_EQ(static_cast<int>((*fast)[25]), opaque ? 2 : 6);
    }
    EXPECT_FALSE(engine::gfx::encode_png(px.data(), 0, 5, engine::gfx::PngCompression::Fast));
}

} // namespace
