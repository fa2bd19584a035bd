/*
 * Carries a picture from disk to an Image through states that update() steps. load() only records
 * the path; start_decode() hands reading and decoding to a worker job, and show() later turns the
 * pixels into a sprite on the calling thread. Job and component share one heap Result, read here
 * only after the future is ready, so it needs no lock. A budget common to all file sprites spreads
 * uploads over frames.
 */
#include "engine/ui/FileSprite.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/gfx/ImageWorkers.h"
#include "engine/gfx/Renderer.h"
#include "engine/gfx/Texture.h"
#include "engine/platform/Files.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

#include <chrono>
#include <cmath>

namespace engine::ui {

struct FileSprite::Result {
    std::expected<gfx::Image, gfx::ImageError> image { std::unexpected(gfx::ImageError { "not decoded" }) };
};

namespace {
// Uploads done in the current frame of one engine, shared by every file sprite.
struct UploadBudget {
    // Together with frame this tells whose count pixels holds; the address is only compared, never
    // followed.
    const Engine* engine { nullptr };
    std::uint64_t frame { ~std::uint64_t(0) };
    long pixels { 0 };
};
UploadBudget g_budget;
} // namespace

void FileSprite::load(std::filesystem::path path) {
    if (path.empty()) return;
    if (m_pending.valid()) m_pending.wait();  // the worker writes into m_result
    m_pending = {};
    m_result.reset();
    m_path = std::move(path);
    m_state = State::Requested;
}

void FileSprite::start_decode() {
    gfx::DecodeOptions options = gfx::current_decode_options();
    gfx::ImageWorkers* workers = engine().service<gfx::ImageWorkers>();
    if (workers) options = workers->decode_options();
    // Rounded up so the fit size is never below the rect: a width of 100.2 asks for 101 pixels.
    // Without a rect the options keep their own fit sizes.
    if (const std::optional<Rect> rect = screen_rect_of(game_object())) {
        options.fit_width = static_cast<int>(std::ceil(rect->width()));
        options.fit_height = static_cast<int>(std::ceil(rect->height()));
    }
    auto result = std::make_shared<Result>();
    m_result = result;
    // The job holds its own copies and a share of the result and never touches the component,
    // whose members may change meanwhile.
    auto job = [result, path = m_path, options] {
        if (auto bytes = read_file(path)) result->image = gfx::decode_image(*bytes, options);
        else result->image = std::unexpected(gfx::ImageError { "cannot read the file" });
    };
    if (workers) {
        m_pending = workers->submit(std::move(job));
        m_state = State::Decoding;
    } else {
        job();  // no workers (a test without a renderer): decode here
        m_state = State::Decoded;
    }
}

void FileSprite::show() {
    Image* image = game_object().get_component<Image>();
    std::expected<gfx::Image, gfx::ImageError> decoded = std::move(m_result->image);
    m_result.reset();
    if (!decoded) {
        log_line("Image file not shown: " + m_path.string() + ": " + decoded.error().message);
        m_state = State::Failed;
        return;
    }
    if (image) image->set_sprite(make_sprite(engine(), std::move(*decoded), m_path.filename().string()));
    m_state = State::Shown;
}

Sprite make_sprite(Engine& engine, gfx::Image decoded, std::string name) {
    auto texture = std::make_shared<gfx::Texture>(1, 1);
    texture->set_wrap_mode(gfx::WrapMode::Clamp);
    texture->set_image(std::move(decoded));
    Sprite sprite;
    if (gfx::Renderer* renderer = engine.service<gfx::Renderer>()) {
        renderer->upload(*texture);
        if (texture->gpu()) sprite.texture_id = texture->gpu()->id();
    }
    sprite.size = { float(texture->width()), float(texture->height()) };
    sprite.name = std::move(name);
    sprite.keep_alive = std::move(texture);
    return sprite;
}

void FileSprite::update() {
    using namespace std::chrono_literals;
    if (m_state == State::Requested) start_decode();
    if (m_state == State::Decoding && m_pending.wait_for(0s) == std::future_status::ready) {
        // get() rethrows what the job threw and leaves the future invalid, so a later load() has
        // nothing to wait for.
        m_pending.get();
        m_state = State::Decoded;
    }
    if (m_state != State::Decoded) return;
    const std::uint64_t frame = engine().frame_count();
    if (g_budget.engine != &engine() || g_budget.frame != frame) g_budget = { &engine(), frame, 0 };
    // Tested before this picture is counted, so one larger than the budget still passes: a 2000 x
    // 1000 picture shown first raises the count to 2,000,000, above 1,048,576, and the next sprite
    // waits.
    if (g_budget.pixels >= upload_budget_pixels) return;  // the next frame takes it
    if (m_result->image) g_budget.pixels += long(m_result->image->width) * m_result->image->height;
    show();
}

} // namespace engine::ui
