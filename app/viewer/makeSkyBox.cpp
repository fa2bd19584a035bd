/*
 * Finds a project's view folders, loads the six faces of the current view and shows them as the
 * skybox. Menus, keys and the slide show timer only change class-level state and raise
 * update_required; update() then does the loading on its next run. Enabling lists the folders and
 * shows the first view, or goes back to the browser when that fails. After each view is shown, its
 * neighbours are handed to the prefetcher, if there is one, so that the next step can skip reading
 * and decoding.
 */
#include "app/viewer/makeSkyBox.h"

#include "app/shell/OrientationRules.h"
#include "app/viewer/FaceSlots.h"
#include "app/viewer/VRConfig.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/gfx/ImageWorkers.h"
#include "engine/gfx/RenderSettings.h"
#include "engine/gfx/Shader.h"
#include "engine/platform/Files.h"
#include "engine/vr/VrLayer.h"

#include <algorithm>
#include <filesystem>

namespace app {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view sep = "/";
// Kept in ascending order, because view_extension() compares it position by position with sorted
// names.
constexpr std::array<std::string_view, 6> face_names { "face0", "face1", "face2", "face3", "face4", "face5" };

// The comparison is case-sensitive: ".JPG" is not accepted.
bool is_image_extension(const std::string& extension) { return extension == ".jpg" || extension == ".png"; }

// A view folder holds exactly face0..face5, each ".jpg" or ".png"; the extension returned is
// that of the last file in name order. Empty: not a view. An error: the folder can't be listed.
std::expected<std::optional<std::string>, std::string> view_extension(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (std::error_code entry_error; it->is_regular_file(entry_error)) names.push_back(it->path().filename().string());
    if (ec) return std::unexpected("Cannot list the view folder " + folder.string() + ": " + ec.message());
    if (names.empty()) return std::nullopt;
    // Directory iteration has no set order, so the names are sorted before they are compared with
    // face_names.
    std::sort(names.begin(), names.end());
    std::string last_extension;
    std::vector<std::string> stems;
    for (const std::string& name : names) {
        const fs::path p(name);
        last_extension = p.extension().string();
        // One regular file of another type is enough to make the folder not a view.
        if (!is_image_extension(last_extension)) return std::nullopt;
        stems.push_back(p.stem().string());
    }
    // This form of std::equal compares the lengths too, so five faces fail, and so do seven, as
    // when face0 exists both as .jpg and .png.
    if (!std::equal(stems.begin(), stems.end(), face_names.begin(), face_names.end())) return std::nullopt;
    return last_extension;
}

// The project's views in folder order: each view folder's path and its faces' extension.
std::expected<std::vector<std::pair<std::string, std::string>>, std::string> list_views(const std::string& project) {
    std::vector<std::pair<std::string, std::string>> views;
    std::error_code ec;
    fs::directory_iterator it(project, ec);
    if (ec) return std::unexpected("Cannot list the project folder " + project + ": " + ec.message());
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code entry_error;  // an entry that can't be looked at (a broken link) is no view
        if (!it->is_directory(entry_error)) continue;
        const std::string name = it->path().filename().string();
        auto extension = view_extension(it->path());
        // A folder that cannot be listed fails the whole project, whereas one that is merely not a
        // view is skipped.
        if (!extension) return std::unexpected(extension.error());
        if (!*extension) continue;
        views.emplace_back(project + std::string(sep) + name, **extension);
    }
    // An error while advancing ends the loop as if the folder were finished, so it is checked
    // again here rather than returning a partial list.
    if (ec) return std::unexpected("Cannot list the project folder " + project + ": " + ec.message());
    return views;
}
} // namespace

// ---- Class-level operations -----------------------------------------------------------------
void makeSkyBox::set_sky_box_folder(std::string name) { sky_box_folder = std::move(name); }

void makeSkyBox::set_is_slide_show(bool flag) {
    is_slide_show = flag;
    // Raised so that the next update() starts the clock when the show has been switched on.
    update_required = true;
}

bool makeSkyBox::get_is_slide_show() { return is_slide_show; }

void makeSkyBox::toggle_vr_mode() {
    vr_mode = !vr_mode;
    engine::Preferences& prefs = engine::Engine::current().prefs();
    // The mode is written only where a stored choice already exists. Stereo itself follows when a
    // viewer is next enabled and runs update_vr_mode().
    if (!prefs.has_key("VR_Mode")) return;
    prefs.set_string("VR_Mode", vr_mode ? "VR" : "Panoramic");
    prefs.save();
}

bool makeSkyBox::get_vr_mode() { return vr_mode; }

void makeSkyBox::increment_index() {
    const std::int32_t count = get_number_of_views();
    // Steps wrap round: with 3 views, index 2 goes to 0. The test for an empty list avoids a
    // remainder by zero.
    view_index = count > 0 ? (view_index + 1) % count : 0;
    update_required = true;
}

void makeSkyBox::decrement_index() {
    const std::int32_t count = get_number_of_views();
    // With 3 views, index 0 goes to 2; with none it stays at 0.
    view_index = view_index == 0 ? std::max(count - 1, 0) : view_index - 1;
    update_required = true;
}

std::int32_t makeSkyBox::get_number_of_views() { return static_cast<std::int32_t>(view_folder_paths.size()); }

// ---- Lifecycle ------------------------------------------------------------------------------
void makeSkyBox::on_enable() {
    // Must come first: get_valid_views() appends to the lists, so a second enabling would
    // otherwise double them.
    clean_start();
    if (auto listed = get_valid_views(); !listed) return return_to_browser(listed.error());
    if (view_folder_paths.empty()) return return_to_browser("No valid view in " + sky_box_folder);
    if (auto loaded = loadTextures(); !loaded) return return_to_browser(loaded.error());
    show_current_view();
    // A slide show left on from before needs its clock started, which update() does.
    if (is_slide_show) update_required = true;
    prefetch_neighbours();
}

void makeSkyBox::start() {
    engine::log_line("Start: MakeSkyBox");
    apply_viewer_orientation(engine().screen(), vr_mode);
}

void makeSkyBox::update() {
    // Several steps within one frame are merged into a single load of the last index.
    if (!update_required || m_leaving) return;
    engine::log_line("Inside Update Frame");
    if (auto loaded = loadTextures(); loaded) show_current_view();
    else engine::log_line(loaded.error());  // the previous view stays on screen
    if (is_slide_show) {
        engine::log_line("is_slide");
        // Started even when the load failed, so a slide show moves on past a view that cannot be
        // read.
        restart_slide_show_clock();
    }
    // Cleared after a failure too; otherwise a broken view would be read again on each frame.
    update_required = false;
    prefetch_neighbours();
}

void makeSkyBox::on_destroy() {
    // The timer is registered under the address of m_slide_show_clock, not under this component,
    // so it is cancelled here by that same key.
    engine().tasks().cancel_owner(&m_slide_show_clock);
    restore_viewer_orientation(engine().screen());
}

// A step (by hand or by the clock) starts the 12 seconds again: the timer still waiting is
// dropped, so one timer at most is pending and the slide show keeps its pace.
void makeSkyBox::restart_slide_show_clock() {
    engine::TaskScheduler& tasks = engine().tasks();
    tasks.cancel_owner(&m_slide_show_clock);
    tasks.start(&m_slide_show_clock, slide_show_timer());
}

void makeSkyBox::return_to_browser(const std::string& message) {
    if (!message.empty()) engine::log_line(message);
    // Keeps update() from loading views while the browser scene is on its way.
    m_leaving = true;
    engine().scenes().load("MainGUI");
}

// ---- Component operations -------------------------------------------------------------------
void makeSkyBox::clean_start() {
    // image_extensions and view_folder_paths run in parallel, entry i of both describing view i,
    // so they are cleared and filled together.
    image_extensions.clear();
    view_folder_paths.clear();
    view_index = 0;
    update_vr_mode();
}

void makeSkyBox::update_vr_mode() {
    engine::GameObject* pointer = engine::vr::find_gaze_pointer(scene());
    start_task(VRConfig::set_vr_device(vr_mode));
    if (pointer) pointer->set_active(vr_mode);
}

std::expected<void, std::string> makeSkyBox::get_valid_views() {
    const std::string project = engine().data_dir().string() + std::string(sep) + sky_box_folder;
    auto views = list_views(project);
    if (!views) return std::unexpected(views.error());
    for (auto& [path, extension] : *views) {
        view_folder_paths.push_back(std::move(path));
        image_extensions.push_back(std::move(extension));
    }
    return {};
}

std::vector<fs::path> makeSkyBox::first_view_faces(const fs::path& data_dir) {
    auto views = list_views(data_dir.string() + std::string(sep) + sky_box_folder);
    std::vector<fs::path> paths;
    // A project that cannot be listed gives the same empty result as one without views.
    if (!views || views->empty()) return paths;
    // The paths are put together as in face_paths(), so both give equal paths for the first view.
    for (std::string_view name : face_names) paths.emplace_back(views->front().first + std::string(sep) + std::string(name) + views->front().second);
    return paths;
}

std::vector<fs::path> makeSkyBox::face_paths(std::size_t view) const {
    std::vector<fs::path> paths;
    // view is not checked here; callers make sure it is below the number of views.
    for (const std::string& name : view_image_filenames)
        paths.emplace_back(view_folder_paths[view] + std::string(sep) + name + image_extensions[view]);
    return paths;
}

// Tries three sources in turn: textures ready in the prefetcher, images decoded at startup, then
// the files themselves. On an error the member textures are untouched, so the view on screen stays
// whole.
std::expected<void, std::string> makeSkyBox::loadTextures() {
    if (view_index < 0 || view_index >= get_number_of_views())
        return std::unexpected("No view " + std::to_string(view_index) + " to show");
    const auto paths = face_paths(static_cast<std::size_t>(view_index));
    engine::gfx::TexturePrefetcher* prepared = prefetcher();
    if (prepared)
        if (auto ready = prepared->take(paths)) {
            std::copy_n(ready->begin(), 6, textures.begin());
            return {};
        }
    // The stamps are taken before the files are read, so a file replaced during the read is
    // remembered with its earlier stamp.
    std::vector<std::optional<engine::gfx::FileStamp>> stamps;
    for (const fs::path& path : paths) stamps.push_back(engine::gfx::FileStamp::of(path));
    auto* workers = engine().service<engine::gfx::ImageWorkers>();
    std::vector<std::expected<engine::gfx::Image, engine::gfx::ImageError>> decoded;
    if (auto preloaded = workers ? workers->take_preloaded(paths) : std::nullopt) {
        decoded = std::move(*preloaded);  // read and decoded while the app was starting
    } else {
        std::vector<std::string> files;
        for (const fs::path& path : paths) {
            auto bytes = engine::read_file(path);
            // A file that cannot be read ends the load, unlike one that is read but cannot be
            // decoded.
            if (!bytes) return std::unexpected(bytes.error().message);
            files.push_back(std::move(*bytes));
        }
        if (workers) decoded = workers->decode_all(files);
        else
            for (const std::string& bytes : files) decoded.push_back(engine::gfx::decode_image(bytes, engine::gfx::current_decode_options()));
    }
    std::array<std::shared_ptr<engine::gfx::Texture>, 6> loaded;
    for (std::size_t k = 0; k < loaded.size(); ++k) {
        loaded[k] = std::make_shared<engine::gfx::Texture>(1, 1);
        // Clamping keeps filtering at a face's border from picking up its opposite edge, which
        // would show as seams on the cube.
        loaded[k]->set_wrap_mode(engine::gfx::WrapMode::Clamp);
        loaded[k]->set_decoded(std::move(decoded[k]));  // a bad face shows the placeholder
    }
    // Replaced in one go once all six are built, so faces of two views are never mixed.
    textures = loaded;
    if (prepared) prepared->remember(paths, { textures.begin(), textures.end() }, std::move(stamps));
    return {};
}

std::shared_ptr<engine::gfx::Material> makeSkyBox::CreateSkyboxMaterial(const SkyboxManifest& manifest) const {
    auto material = std::make_shared<engine::gfx::Material>(engine::gfx::Shader::find(engine::gfx::skybox_shader_name));
    // The slot is decided by the index alone, not by the manifest's parameter names: face0 is
    // passed as front but goes to "_LeftTex".
    for (std::size_t k = 0; k < face_slots.size(); ++k) material->set_texture(face_slots[k], manifest.textures[k]);
    return material;
}

void makeSkyBox::SetSkybox(std::shared_ptr<engine::gfx::Material> material) {
    engine::gfx::RenderSettings::of(engine()).set_skybox(std::move(material));
}

engine::Task makeSkyBox::slide_show_timer() {
    co_await engine::wait_seconds(slide_show_seconds);
    engine::log_line("Increment index");
    // Stepping raises update_required, and update() then starts the next timer; that is what keeps
    // the show going.
    increment_index();
}

void makeSkyBox::show_current_view() {
    SkyboxManifest manifest(textures[0], textures[1], textures[2], textures[3], textures[4], textures[5]);
    SetSkybox(CreateSkyboxMaterial(manifest));
}

// ---- Prefetching ----------------------------------------------------------------------------
engine::gfx::TexturePrefetcher* makeSkyBox::prefetcher() const {
    return game_object().get_component<engine::gfx::TexturePrefetcher>();
}

void makeSkyBox::prefetch_neighbours() {
    engine::gfx::TexturePrefetcher* prepared = prefetcher();
    const std::int32_t count = get_number_of_views();
    // Also guards the remainder below against a count of zero.
    if (!prepared || count <= 0 || view_index < 0 || view_index >= count) return;
    std::vector<std::vector<fs::path>> wanted { face_paths(static_cast<std::size_t>(view_index)) };
    // Adding count - 1 steps back without going negative: with 5 views at index 0, the neighbours
    // are 1 and (0 + 4) % 5 = 4.
    for (std::int32_t step : { 1, count - 1 }) {
        auto paths = face_paths(static_cast<std::size_t>((view_index + step) % count));
        // With two views both steps reach the same one, and with a single view both reach the
        // current one, so repeats are left out.
        if (std::find(wanted.begin(), wanted.end(), paths) == wanted.end()) wanted.push_back(std::move(paths));
    }
    prepared->want(wanted);
}

} // namespace app
