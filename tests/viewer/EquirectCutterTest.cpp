// Cutting an equirectangular render into a view: the generator's room rendered both ways must
// give the same faces, edges and seams included, and the command refuses what it cannot cut.
#include "EquirectCutter.h"
#include "PanoramaWriter.h"

#include "engine/core/testing.h"
#include "engine/gfx/Image.h"
#include "engine/platform/Files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace fs = std::filesystem;
using namespace engine::gfx;

namespace {

// Peak signal-to-noise ratio of the colour channels of two RGBA pictures of one size, over the
// pixels `include` accepts.
template <class Include>
double psnr(const std::uint8_t* a, const std::uint8_t* b, int size, Include include) {
    double squared = 0;
    long count = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            if (!include(x, y)) continue;
            const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x)) * 4;
            for (int c = 0; c < 3; ++c) {
                const double d = static_cast<double>(a[at + c]) - static_cast<double>(b[at + c]);
                squared += d * d;
                ++count;
            }
        }
    if (squared == 0) return std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(255.0 * 255.0 / (squared / static_cast<double>(count)));
}

class EquirectCutterTest : public ::testing::Test {
protected:
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    Image decode(const fs::path& file) {
        auto bytes = engine::read_file(file);
        EXPECT_TRUE(bytes) << file;
        auto image = decode_image(bytes ? *bytes : std::string());
        EXPECT_TRUE(image) << file;
        return image ? std::move(*image) : Image {};
    }
    fs::path dir { engine::testing::make_temp_dir("ombrelux-equirect") };
};

// The room rendered straight into faces, and rendered as an equirectangular PNG that is then cut:
// every face must agree over its whole area, the edges where it meets the next face included
// (the image's left and right edges meet in the middle of the back face). The image is finer than
// the faces, as a renderer's export for them would be.
TEST_F(EquirectCutterTest, CutFacesMatchTheRoomRenderedDirectly) {
    constexpr int size = 128;
    tools::PanoramaOptions options;
    options.size = size;
    options.format = tools::FaceFormat::Png;
    options.samples = 4;  // both renders anti-aliased, as a renderer's export is
    options.seed = 5;
    auto direct = tools::write_view(dir / "direct", "5", options);
    ASSERT_TRUE(direct) << direct.error().message;

    const fs::path equirect = dir / "room.png";
    ASSERT_TRUE(tools::write_equirect(equirect, "5", options, 16 * size));
    auto cut = tools::write_view_from_equirect(equirect, dir / "cut", { .size = size, .format = std::nullopt });
    ASSERT_TRUE(cut) << cut.error().message;
    EXPECT_EQ(*cut, size);

    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE("face" + std::to_string(k));
        const std::string name = "face" + std::to_string(k) + ".png";
        const Image a = decode(*direct / name), b = decode(dir / "cut" / name);
        ASSERT_EQ(a.width, size);
        ASSERT_EQ(b.width, size);
        ASSERT_EQ(b.height, size);
        const double whole = psnr(a.pixels->data(), b.pixels->data(), size, [](int, int) { return true; });
        const double edges = psnr(a.pixels->data(), b.pixels->data(), size,
                                  [](int x, int y) { return x < 2 || y < 2 || x >= size - 2 || y >= size - 2; });
        EXPECT_GE(whole, 40.0) << "edges " << edges;
        // Along the edges lie the colour steps where two walls meet, which any resampling
        // softens a little; a gap, a wrong neighbour or a line along a seam costs far more.
        EXPECT_GE(edges, 30.0) << "whole " << whole;
    }
}

// A face of a JPEG equirect still matches: the source's compression costs little.
TEST_F(EquirectCutterTest, AJpegSourceGivesJpegFacesCloseToTheRoom) {
    constexpr int size = 64;
    tools::PanoramaOptions options;
    options.size = size;
    options.format = tools::FaceFormat::Png;
    options.samples = 4;
    options.seed = 9;
    auto direct = tools::write_view(dir / "direct", "9", options);
    ASSERT_TRUE(direct);
    options.format = tools::FaceFormat::Jpeg;
    options.quality = 95;
    const fs::path equirect = dir / "room.jpg";
    ASSERT_TRUE(tools::write_equirect(equirect, "9", options, 8 * size));
    auto cut = tools::write_view_from_equirect(equirect, dir / "cut", { .size = size, .format = std::nullopt, .quality = 95 });
    ASSERT_TRUE(cut) << cut.error().message;
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(fs::exists(dir / "cut" / ("face" + std::to_string(k) + ".jpg")));
        const Image a = decode(*direct / ("face" + std::to_string(k) + ".png"));
        const Image b = decode(dir / "cut" / ("face" + std::to_string(k) + ".jpg"));
        ASSERT_EQ(b.width, size);
        EXPECT_GE(psnr(a.pixels->data(), b.pixels->data(), size, [](int, int) { return true; }), 30.0);
    }
}

TEST_F(EquirectCutterTest, DefaultFaceSizeIsAQuarterOfTheWidthAsAPowerOfTwo) {
    const std::pair<int, int> cases[] = {
        { 4096, 1024 }, { 8192, 2048 }, { 6000, 2048 }, { 5000, 1024 }, { 2, 1 }, { 100, 32 }, { 200000, 16384 },
    };
    for (auto [width, size] : cases) {
        SCOPED_TRACE(width);
        EXPECT_EQ(tools::default_face_size(width), size);
    }
    tools::PanoramaOptions options;
    options.format = tools::FaceFormat::Png;
    ASSERT_TRUE(tools::write_equirect(dir / "e.png", "1", options, 256));
    auto cut = tools::write_view_from_equirect(dir / "e.png", dir / "cut", {});
    ASSERT_TRUE(cut) << cut.error().message;
    EXPECT_EQ(*cut, 64);
    EXPECT_EQ(decode(dir / "cut" / "face3.png").width, 64);
}

TEST_F(EquirectCutterTest, RefusesWhatIsNotA2To1Image) {
    ASSERT_TRUE(engine::write_file_atomic(dir / "text.png", "not an image"));
    auto square = encode_png(std::vector<std::uint8_t>(64 * 64 * 4, 128).data(), 64, 64);
    ASSERT_TRUE(square);
    ASSERT_TRUE(engine::write_file_atomic(dir / "square.png", *square));
    for (const char* name : { "text.png", "square.png", "missing.jpg" }) {
        SCOPED_TRACE(name);
        auto cut = tools::write_view_from_equirect(dir / name, dir / "cut", {});
        ASSERT_FALSE(cut);
        EXPECT_NE(cut.error().message.find(name), std::string::npos) << cut.error().message;
    }
    EXPECT_FALSE(fs::exists(dir / "cut"));
}

// Straight ahead in the image's centre, up at its top row: directions and positions are inverse,
// also across the left/right wrap.
TEST_F(EquirectCutterTest, PositionsAndDirectionsAreInverse) {
    constexpr int w = 400, h = 200;
    for (glm::vec2 p : { glm::vec2(200, 100), glm::vec2(0.25f, 100), glm::vec2(399.5f, 60), glm::vec2(10, 190), glm::vec2(123, 1) }) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        const glm::vec2 back = tools::equirect_position(tools::equirect_direction(p.x, p.y, w, h), w, h);
        EXPECT_NEAR(back.x, p.x, 1e-2f);
        EXPECT_NEAR(back.y, p.y, 1e-2f);
    }
}

} // namespace
