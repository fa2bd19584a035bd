// Pictures from files on an Image: decoded on the workers at the size the rect needs, given a
// renderer id, released with the object, from any path the file system accepts.

#include "UiTestScene.h"

#include "../gfx/GfxTestImages.h"
#include "engine/core/Log.h"
#include "engine/gfx/Renderer.h"
#include "engine/gfx/RendererSetup.h"
#include "engine/platform/Files.h"
#include "engine/ui/FileSprite.h"

#include <gtest/gtest.h>

namespace {

using namespace uitest;
namespace fs = std::filesystem;

// A UI with one "Picture" image of the given size in the middle of the canvas, on the null
// renderer with two image workers.
class FileSpriteTest : public ::testing::Test {
protected:
    // Each call replaces the UI, so sprites and the renderer pointer taken from an earlier one
    // must not be used afterwards.
    void make_ui(glm::vec2 size) {
        m_ui = std::make_unique<UiEnv>([size](engine::Scene&, engine::GameObject& canvas) {
            engine::GameObject& picture = child(canvas, "Picture", box(0, 0, size.x, size.y));
            picture.add_component<Image>(kWhite);
            picture.add_component<FileSprite>();
        });
        auto renderer = engine::gfx::attach_renderer(m_ui->engine(), gfx_test::renderer_options(true, 2));
        ASSERT_TRUE(renderer);
        m_renderer = *renderer;
    }
    // The file name is fixed, so two pictures in one test need different folders, or the second
    // overwrites the first.
    fs::path write_jpeg(const fs::path& folder, int w, int h) {
        fs::create_directories(folder);
        const fs::path path = folder / "face0.jpg";
        EXPECT_TRUE(engine::write_file_atomic(path, gfx_test::jpeg(w, h)));
        return path;
    }
    // One frame hands the file to the workers; once decoded, frames until it is shown or failed.
    FileSprite& load_and_wait(const fs::path& path, int limit = 5) {
        FileSprite& sprite = *m_ui->find("Picture").get_component<FileSprite>();
        sprite.load(path);
        m_ui->frames(1);
        sprite.wait_for_decode();
        // A finished decode is shown only by a later frame, so frames go on until the sprite is
        // ready or failed. The limit keeps a stuck load from hanging the test; the sprite is
        // returned either way, and callers check its state.
        for (int i = 0; i < limit && !sprite.ready() && !sprite.failed(); ++i) m_ui->frames(1);
        return sprite;
    }
    // Empty until the Image has been given a picture.
    const std::optional<Sprite>& shown() { return m_ui->find("Picture").get_component<Image>()->sprite(); }

    std::unique_ptr<UiEnv> m_ui;
    engine::gfx::Renderer* m_renderer { nullptr };
};

// Both sides must cover the rect. For 300 x 200, an eighth of 2048 is 256, enough for the height
// but not the width, so a quarter is used. For 100 x 50, an eighth of 1000 is 125 and covers both.
TEST_F(FileSpriteTest, JpegIsDecodedAtTheSmallestScaleThatCoversTheRect) {
    struct Case { glm::vec2 rect; int face; glm::vec2 expected; };
    for (const Case& c : { Case { { 256, 256 }, 2048, { 256, 256 } },   // 1/8: never the full face
                           Case { { 300, 200 }, 2048, { 512, 512 } },   // 1/8 is too small, 1/4 covers
                           Case { { 600, 600 }, 2048, { 1024, 1024 } }, // 1/2
                           Case { { 600, 600 }, 512, { 512, 512 } },    // already small: full size
                           Case { { 100, 50 }, 1000, { 125, 125 } } }) { // scaled sizes round up
        SCOPED_TRACE(::testing::Message() << c.rect.x << "x" << c.rect.y << " from " << c.face);
        // The rect is fixed when the scene is built, so each case needs a UI of its own.
        make_ui(c.rect);
        const fs::path path = write_jpeg(m_ui->engine().data_dir() / ("f" + std::to_string(c.face)), c.face, c.face);
        FileSprite& sprite = load_and_wait(path);
        ASSERT_TRUE(sprite.ready());
        ASSERT_TRUE(shown());
        EXPECT_EQ(shown()->size, c.expected);
        EXPECT_NE(shown()->texture_id, 0u) << "the null renderer names its textures too";
        EXPECT_EQ(shown()->name, "face0.jpg");
    }
}

TEST_F(FileSpriteTest, FolderWithUrlCharactersInItsPathShowsItsPicture) {
    make_ui({ 128, 128 });
    // If the path were treated as a URL, "#" and "?" would end it early and "%" would start an
    // escape, so the file would not be found.
    const fs::path path = write_jpeg(m_ui->engine().data_dir() / "my data #1 ?x=50%", 256, 256);
    FileSprite& sprite = load_and_wait(path);
    ASSERT_TRUE(sprite.ready());
    EXPECT_EQ(shown()->size, glm::vec2(128, 128));
}

TEST_F(FileSpriteTest, UnreadableFileKeepsThePictureAndLogsOnce) {
    make_ui({ 128, 128 });
    engine::LogCapture log(m_ui->engine().log());
    const fs::path folder = m_ui->engine().data_dir() / "broken";
    fs::create_directories(folder);
    ASSERT_TRUE(engine::write_file_atomic(folder / "face0.jpg", std::string("not a picture")));
    // Two ways to fail: a file that exists but holds no picture, and a file that does not exist.
    for (const fs::path& path : { folder / "face0.jpg", folder / "missing.jpg" }) {
        SCOPED_TRACE(path.string());
        // Cleared for each path, so the count of one below belongs to this load alone.
        log.clear();
        FileSprite& sprite = load_and_wait(path);
        EXPECT_TRUE(sprite.failed());
        EXPECT_FALSE(shown()) << "the image keeps what it showed: nothing";
        // Extra frames give a repeated attempt or message the chance to appear before the lines
        // are counted.
        m_ui->frames(3);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(log.contains_prefix("Image file not shown: " + path.string()));
    }
}

TEST_F(FileSpriteTest, TextureGoesWithTheNextPictureAndWithTheObject) {
    make_ui({ 64, 64 });
    // Separate folders, because both files are called face0.jpg.
    const fs::path a = write_jpeg(m_ui->engine().data_dir() / "a", 64, 64);
    const fs::path b = write_jpeg(m_ui->engine().data_dir() / "b", 128, 128);
    // Counts are compared with this start value, so textures that already exist do not matter.
    const int before = m_renderer->live_texture_count();
    load_and_wait(a);
    EXPECT_EQ(m_renderer->live_texture_count(), before + 1);
    // Kept as a number, since the next load replaces the sprite it is read from.
    const std::uint64_t first = shown()->texture_id;
    FileSprite& sprite = load_and_wait(b);
    ASSERT_TRUE(sprite.ready());
    EXPECT_NE(shown()->texture_id, first);
    EXPECT_EQ(m_renderer->live_texture_count(), before + 1) << "the first picture's texture is released";
    // The texture count is checked one frame after the object is destroyed.
    m_ui->find("Picture").destroy();
    m_ui->frames(1);
    EXPECT_EQ(m_renderer->live_texture_count(), before);
}

TEST_F(FileSpriteTest, ManyPicturesAreSpreadOverFramesByTheUploadBudget) {
    // Twenty 512 x 512 pictures (a quarter of the budget each): never more than four a frame.
    m_ui = std::make_unique<UiEnv>([](engine::Scene&, engine::GameObject& canvas) {
        // At four a frame, twenty pictures need at least five frames, so the limit is really put
        // to the test.
        for (int i = 0; i < 20; ++i) {
            engine::GameObject& p = child(canvas, "P" + std::to_string(i), box(0, 0, 512, 512));
            p.add_component<Image>(kWhite);
            p.add_component<FileSprite>();
        }
    });
    ASSERT_TRUE(engine::gfx::attach_renderer(m_ui->engine(), gfx_test::renderer_options(true, 2)));
    // All the sprites load this one file, yet each is counted separately against the limit.
    const fs::path path = write_jpeg(m_ui->engine().data_dir() / "many", 512, 512);
    std::vector<FileSprite*> sprites = m_ui->scene().find_components<FileSprite>();
    ASSERT_EQ(sprites.size(), 20u);
    for (FileSprite* s : sprites) s->load(path);
    m_ui->frames(1);  // decodes start
    const auto count_shown = [&sprites] {
        return static_cast<int>(std::count_if(sprites.begin(), sprites.end(), [](FileSprite* s) { return s->ready(); }));
    };
    int shown_total = count_shown();  // a decode that finished at once may be shown already
    EXPECT_LE(shown_total, 4);
    // With every decode finished, only the upload limit holds pictures back. Otherwise a frame
    // could show nothing new because the workers were still busy, and the check for progress would
    // fail.
    for (FileSprite* s : sprites) s->wait_for_decode();
    // Each frame must show at least one more picture, so twenty frames are enough for twenty
    // sprites, and a stall ends the loop instead of hanging it.
    for (int frame = 0; frame < 20 && shown_total < 20; ++frame) {
        m_ui->frames(1);
        const int now = count_shown();
        // Compares the growth in one frame, not the total: from 4 to 8 passes, from 4 to 9 fails.
        EXPECT_LE(now - shown_total, 4) << "frame " << frame;
        EXPECT_GT(now, shown_total) << "every frame shows some while any are waiting";
        shown_total = now;
    }
    EXPECT_EQ(shown_total, 20);
}

} // namespace
