#pragma once
// The heart of the "RenderVR" screen: lists the open project's valid views, shows the current
// one as the scene's skybox, and steps through them on request or on the slide-show clock.
// Its class-level state (project folder, views, index, slide show, VR mode) outlives screens;
// other screens reach it through the static operations. One component per viewer screen.
//
// Index: class-level operations | component operations | class-level state | component state

#include "app/viewer/SkyboxManifest.h"

#include "engine/core/Component.h"
#include "engine/core/Task.h"
#include "engine/gfx/Material.h"
#include "engine/gfx/TexturePrefetcher.h"

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace app {

class makeSkyBox : public engine::Component {
public:
    // ---- Class-level operations (main thread) -------------------------------------------
    static void set_sky_box_folder(std::string name);
    // Every call requests a reload, whether or not the flag changes.
    static void set_is_slide_show(bool flag);
    static bool get_is_slide_show();
    // Inverts vr_mode; stores "VR"/"Panoramic" under "VR_Mode" only when that key exists.
    static void toggle_vr_mode();
    static bool get_vr_mode();
    static void increment_index();
    static void decrement_index();
    static std::int32_t get_number_of_views();
    // The face files of the view the screen will show first for the folder set now (the first
    // view folder in listing order); empty when the project has none. For starting their decode
    // before the screen exists.
    static std::vector<std::filesystem::path> first_view_faces(const std::filesystem::path& data_dir);

    // ---- Component operations -----------------------------------------------------------
    void clean_start();
    void update_vr_mode();
    // Fills the two lists from the project folder; the error is the message to log.
    std::expected<void, std::string> get_valid_views();
    // Reads the six faces of view_index into a new textures array; the error is the message.
    std::expected<void, std::string> loadTextures();
    std::shared_ptr<engine::gfx::Material> CreateSkyboxMaterial(const SkyboxManifest& manifest) const;
    void SetSkybox(std::shared_ptr<engine::gfx::Material> material);
    // Waits 12 seconds, logs "Increment index", steps forward once.
    engine::Task slide_show_timer();

    // The six faces shown now (index k is face k).
    const std::array<std::shared_ptr<engine::gfx::Texture>, 6>& current_textures() const { return textures; }

    // ---- Class-level state --------------------------------------------------------------
    static inline std::string sky_box_folder;
    static inline std::vector<std::string> view_folder_paths;
    static inline std::vector<std::string> image_extensions;
    static inline std::int32_t view_index { 0 };
    static inline bool is_slide_show { false };
    static inline bool vr_mode { false };
    static inline bool update_required { false };

    static constexpr double slide_show_seconds = 12.0;

protected:
    void on_enable() override;
    void start() override;
    void update() override;
    void on_destroy() override;

private:
    void return_to_browser(const std::string& message);
    void show_current_view();
    std::vector<std::filesystem::path> face_paths(std::size_t view) const;
    void prefetch_neighbours();
    void restart_slide_show_clock();
    engine::gfx::TexturePrefetcher* prefetcher() const;

    std::array<std::shared_ptr<engine::gfx::Texture>, 6> textures;
    std::array<std::string, 6> view_image_filenames { "face0", "face1", "face2", "face3", "face4", "face5" };
    bool m_leaving { false };  // the browser is loading in place of this screen
    // Owner of the one pending slide-show timer (tasks are cancelled by owner).
    char m_slide_show_clock { 0 };
};

} // namespace app
