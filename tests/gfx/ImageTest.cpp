/*
 * Tests the path from encoded bytes to usable pixels: decoding one image, decoding a batch on
 * worker threads, loading into a texture, and reusing the pixel buffers. Inputs are encoded in
 * memory, some of them deliberately cut short or replaced by text, so both the decoded result and
 * the refusal are checked. The size cap appears twice, once passed directly to the decoder and
 * once reaching a texture through the engine's service. The last tests watch buffer addresses and
 * the process's resident memory to see what the pool keeps.
 */
#include "GfxTestImages.h"

#include "engine/core/Log.h"
#include "engine/core/testing.h"
#include "engine/gfx/Image.h"
#include "engine/gfx/ImageWorkers.h"
#include "engine/gfx/Texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <unistd.h>

using namespace engine::gfx;

namespace {

struct DecodeCase {
    const char* name;
    std::string bytes;
    int max_size;
    bool decodes;
    int width;
    int height;
    bool reduced;  // a note says it was scaled down
    // GoogleTest finds this by argument-dependent lookup and prints the short name where it would
    // otherwise dump the raw bytes of the struct.
    friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }
};

// Cut inside the scan data of a busy picture, past all the headers.
std::string truncated_jpeg() {
    std::vector<std::uint8_t> px(128 * 128 * 4);
    // Before the cut to 8 bits, neighbouring bytes differ by 989 or 990, which wraps to a step of
    // 221 or 222. Such noise compresses badly, so the scan data far outweighs the headers and a
    // cut at two thirds falls inside it.
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>((i * 7919u) >> 3);
    std::string j = *encode_jpeg(px.data(), 128, 128, 90);
    return j.substr(0, j.size() * 2 / 3);
}

// The capped JPEG cases follow from the scales: 200x120 at 1/2 is 100x60 and 800x64 at 1/8 is
// 100x8, both just within 100. A width of 900 is still over 112 at 1/8, the smallest reduction, so
// that one is refused.
std::vector<DecodeCase> decode_cases() {
    return {
        { "jpeg", gfx_test::jpeg(32, 16), 4096, true, 32, 16, false },
        { "png", gfx_test::png(7, 5), 4096, true, 7, 5, false },
        { "one_pixel_png", gfx_test::png(1, 1), 4096, true, 1, 1, false },
        { "non_square_jpeg", gfx_test::jpeg(40, 8), 4096, true, 40, 8, false },
        { "empty_file", "", 4096, false, 0, 0, false },
        { "not_an_image", "hello, this is text", 4096, false, 0, 0, false },
        { "png_signature_then_garbage", std::string("\x89PNG\r\n\x1a\n", 8) + "garbage", 4096, false, 0, 0, false },
        // A truncated JPEG still has its size; what arrived is shown (libjpeg fills the rest).
        { "truncated_jpeg", truncated_jpeg(), 4096, true, 128, 128, false },
        // Over the cap: a JPEG is decoded at the DCT scale that fits, a PNG refused.
        { "jpeg_over_cap_half", gfx_test::jpeg(200, 120), 100, true, 100, 60, true },
        { "jpeg_over_cap_eighth", gfx_test::jpeg(800, 64), 100, true, 100, 8, true },
        { "jpeg_far_over_cap", gfx_test::jpeg(900, 16), 100, false, 0, 0, false },
        { "png_over_cap", gfx_test::png(120, 10), 100, false, 0, 0, false },
    };
}

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, DecodesOrRefusesWithoutCrashing) {
    const DecodeCase& c = GetParam();
    auto image = decode_image(c.bytes, DecodeOptions { c.max_size, nullptr });
    ASSERT_EQ(image.has_value(), c.decodes) << (image ? "" : image.error().message);
    if (!image) {
        EXPECT_FALSE(image.error().message.empty());
        // A refused image has no value, so the checks below would dereference an empty result.
        return;
    }
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    EXPECT_EQ(!image->note.empty(), c.reduced) << image->note;
    ASSERT_GE(image->pixels->size(), static_cast<std::size_t>(c.width * c.height * 4));
}

INSTANTIATE_TEST_SUITE_P(Images, DecodeTest, ::testing::ValuesIn(decode_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Image, PngRoundTripKeepsPixelsAndRowOrder) {
    std::vector<std::uint8_t> px = gfx_test::solid_rgba(3, 2, 0, 0, 0);
    px[0] = 255;                 // top-left red
    // Row 1, column 2 in a picture 3 wide is pixel 5, and its blue byte is at 22. Marking two
    // opposite corners in different colours shows a flipped row order or swapped channels, which a
    // plain picture would hide.
    px[(1 * 3 + 2) * 4 + 2] = 255;  // bottom-right blue
    auto bytes = encode_png(px.data(), 3, 2);
    ASSERT_TRUE(bytes);
    auto image = decode_image(*bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(std::vector<std::uint8_t>(image->pixels->data(), image->pixels->data() + px.size()), px);
}

TEST(Texture, TakesTheDecodedSizeAndKeepsItsWrapMode) {
    engine::testing::TestEngine env;
    // Starts at a size unlike the image's, so 9x4 can only come from the load.
    Texture texture(1, 1);
    texture.set_wrap_mode(WrapMode::Clamp);
    EXPECT_TRUE(texture.load_image(gfx_test::png(9, 4, 10, 20, 30)));
    EXPECT_EQ(texture.width(), 9);
    EXPECT_EQ(texture.height(), 4);
    EXPECT_EQ(texture.wrap_mode(), WrapMode::Clamp);
    // The far corner of a 9x4 image. PNG is lossless, so the colour can be compared exactly; a
    // JPEG would need a tolerance.
    EXPECT_EQ(texture.pixel(8, 3), glm::u8vec4(10, 20, 30, 255));
    EXPECT_FALSE(texture.is_placeholder());
}

TEST(Texture, UndecodableBytesGiveThePlaceholderAndOneLogLine) {
    engine::testing::TestEngine env;
    engine::LogCapture log;
    Texture texture(1, 1);
    EXPECT_FALSE(texture.load_image("not an image"));
    EXPECT_TRUE(texture.is_placeholder());
    EXPECT_EQ(texture.width(), 8);
    EXPECT_EQ(texture.pixel(0, 0), glm::u8vec4(255, 0, 255, 255));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains_prefix("Cannot decode image: "));
}

TEST(Texture, FollowsTheEngineFaceSizeCap) {
    engine::testing::TestEngine env;
    // The texture is given no cap of its own; the 64 comes from the service registered here. A
    // 256x128 JPEG then has to shrink to 1/4, giving 64x32.
    env.engine().set_service(std::make_shared<ImageWorkers>(ImageSettings { 64 }, 2));
    engine::LogCapture log;
    Texture texture;
    EXPECT_TRUE(texture.load_image(gfx_test::jpeg(256, 128)));
    EXPECT_EQ(texture.width(), 64);
    EXPECT_EQ(texture.height(), 32);
    EXPECT_TRUE(log.contains("Image 256x128 is larger than 64; decoded at 1/4 scale"));
}

TEST(ImageWorkers, DecodeAllKeepsOrderAndReportsEachFailure) {
    ImageWorkers workers({}, 3);
    // Good and bad inputs alternate, so a result stored at the wrong index, or a failure that ends
    // the batch early, shows up.
    std::vector<std::string> files { gfx_test::png(2, 2), "broken", gfx_test::jpeg(16, 8), "" };
    auto results = workers.decode_all(files);
    ASSERT_EQ(results.size(), 4u);
    ASSERT_TRUE(results[0]);
    EXPECT_EQ(results[0]->width, 2);
    EXPECT_FALSE(results[1]);
    ASSERT_TRUE(results[2]);
    EXPECT_EQ(results[2]->width, 16);
    EXPECT_FALSE(results[3]);
}

TEST(PixelPool, ReusesReleasedBuffersAndBoundsWhatItKeeps) {
    PixelPool pool(2);
    const std::uint8_t* first = nullptr;
    {
        // The inner scope drops the handle, which returns the buffer to the pool. The address
        // saved outside is used for comparison and never read through.
        Pixels a = pool.acquire(1000);
        first = a->data();
    }
    EXPECT_EQ(pool.idle_count(), 1u);
    Pixels again = pool.acquire(800);  // fits in the released one
    EXPECT_EQ(again->data(), first);
    // The size is what was asked for, not the 1000 bytes the reused buffer was first acquired
    // with.
    EXPECT_EQ(again->size(), 800u);
    {
        std::vector<Pixels> many;
        // Five buffers are held at once and released together, but the pool was built with a limit
        // of 2, so two stay idle. The one in "again" is still held and not counted.
        for (int i = 0; i < 5; ++i) many.push_back(pool.acquire(100));
    }
    EXPECT_EQ(pool.idle_count(), 2u);
}

// Resident memory of this process, from the kernel.
std::size_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    // The first two fields of statm are the total and the resident size, both in pages, hence the
    // multiplication by the page size.
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

TEST(PixelPool, AFaceSizedBufferGivesItsMemoryBackWhenReleasedOrDiscarded) {
    // 16 MiB, large enough to stand out from the other memory changes in the process; the checks
    // below leave a tenth of it as slack.
    constexpr std::size_t face = 2048u * 2048u * 4u;
    PixelPool pool(2);
    const std::size_t before = resident_bytes();
    Pixels held = pool.acquire(face);
    // Linux backs fresh pages with memory when they are first touched, so the buffer must be
    // written before it shows up as resident.
    std::memset(held->data(), 0x5a, face);
    EXPECT_GE(resident_bytes(), before + face * 9 / 10) << "written, the buffer is resident";
    EXPECT_EQ(pool.in_use_count(), 1u);
    const std::uint8_t* at = held->data();
    held.reset();
    EXPECT_EQ(pool.in_use_count(), 0u);
    EXPECT_EQ(pool.idle_count(), 1u);
    EXPECT_LE(resident_bytes(), before + face / 10) << "an idle buffer keeps no memory";
    Pixels again = pool.acquire(face);
    EXPECT_EQ(again->data(), at) << "the same buffer again";
    EXPECT_EQ(again->data()[face / 2], 0) << "its old content is gone";
    // Fills the pages again, so that discard() has resident memory to give back while the handle
    // is still held.
    std::memset(again->data(), 1, face);
    again->discard();  // a held buffer whose pixels live elsewhere now
    EXPECT_LE(resident_bytes(), before + face / 10);
}

} // namespace
