#pragma once
// Gives the Image on the same object a sprite read from an image file on disk. The file is read
// and decoded on the image workers at the size the image's rect needs (a JPEG at the smallest
// DCT scale that still covers the rect), made into a texture on the main thread and handed to
// the renderer within a per-frame budget, so no frame waits for a picture. The texture goes with
// the sprite: when the image shows another one, or the object goes, it is released.
//
// Paths are file paths, never URLs: spaces, "#", "?" and "%" are just characters.

#include "engine/core/Component.h"
#include "engine/gfx/Image.h"
#include "engine/ui/Image.h"

#include <filesystem>
#include <future>
#include <memory>
#include <optional>

namespace engine::ui {

class FileSprite : public Component {
public:
    FileSprite() = default;
    // A copy asks for its own picture: nothing in flight is shared.
    FileSprite(const FileSprite& other) : Component(other), m_path(other.m_path) {}
    std::unique_ptr<Component> clone() const override { return std::make_unique<FileSprite>(*this); }

    // Starts loading path into the Image (from the next update on; the current sprite stays
    // until the new one is ready). An empty path does nothing.
    void load(std::filesystem::path path);
    const std::filesystem::path& path() const { return m_path; }
    // The picture is on the Image (and with the renderer when there is one).
    bool ready() const { return m_state == State::Shown; }
    // The file could not be read or decoded (logged once); the Image keeps what it showed.
    bool failed() const { return m_state == State::Failed; }
    bool loading() const { return m_state == State::Requested || m_state == State::Decoding || m_state == State::Decoded; }
    // Blocks until a decode already handed to the workers is done (for tests and benchmarks;
    // a frame never waits). The picture is still shown by the next update.
    void wait_for_decode() const {
        if (m_pending.valid()) m_pending.wait();
    }

    // Pixels uploaded per frame by all file sprites together (at least one picture a frame).
    static constexpr long upload_budget_pixels = 1L << 20;

protected:
    void update() override;

private:
    enum class State { Idle, Requested, Decoding, Decoded, Shown, Failed };
    struct Result;
    void start_decode();
    void show();

    std::filesystem::path m_path;
    State m_state { State::Idle };
    std::shared_ptr<Result> m_result;
    std::future<void> m_pending;
};

// A sprite of the whole decoded image, its texture handed to the engine's renderer (when there
// is one) and held by the sprite. For small pictures decoded on the main thread (the app's logo).
Sprite make_sprite(Engine& engine, gfx::Image image, std::string name);

} // namespace engine::ui
