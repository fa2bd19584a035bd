/*
 * Builds and maintains the project list of one browser screen: the stored records of the current
 * category become thumbnails under Content. A rebuild clears the list and starts a task that adds
 * one thumbnail per frame, while an update only adds records that are not shown yet. Both hold
 * update_available at false until the last record is handled, which also makes the back key wait.
 * The category is read from m_project_type, so set_project_type must come before a rebuild. A
 * rebuild ends by releasing the swipe recogniser, and a separate task watches the pictures until
 * the screen counts as shown.
 */
#include "app/browser/MainGUI.h"

#include "app/browser/ContextMenuController.h"
#include "app/browser/InitialFoldersController.h"
#include "app/browser/SwipeGestureController.h"
#include "app/browser/Thumbnail.h"
#include "app/net/AuthenticationManager.h"
#include "app/net/URL_repo.h"
#include "app/shell/FirstRun.h"
#include "app/shell/OrientationRules.h"
#include "app/store/MetaDataManager.h"
#include "app/viewer/VRConfig.h"
#include "app/viewer/makeSkyBox.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/platform/Shell.h"
#include "engine/core/Log.h"
#include "engine/ui/FileSprite.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

#include <algorithm>

namespace app {

// ---- Wake and start --------------------------------------------------------------------------

void MainGUI::awake() {
    apply_browser_orientation(engine().screen());
    const std::string data_folder = engine().data_dir().string();
    meta_data_manager = std::make_shared<MetaDataManager>(data_folder);
    // The repository object is optional; without it the manager is built with its default
    // constructor.
    URL_repo* repo = url_repo ? url_repo->get_component<URL_repo>() : nullptr;
    auto auth = repo ? std::make_shared<AuthenticationManager>(*repo) : std::make_shared<AuthenticationManager>();
    // The token folder is set before the move, because auth is empty afterwards.
    auth->set_path_to_remember_me_token(data_folder);
    auth_manager = std::move(auth);
    // The first run queues the language screen (loaded at the end of the frame); the VR mode
    // is brought into line with the stored one either way.
    first_run_flow(engine(), makeSkyBox::get_vr_mode(), [] { makeSkyBox::toggle_vr_mode(); });
}

void MainGUI::start() {
    start_task(VRConfig::turn_vr_device_on());
    start_task(watch_until_shown());
}

engine::Task MainGUI::watch_until_shown() {
    // A task resumes after every component's update, so the frame whose updates bring the last
    // picture in is the frame reported.
    while (!m_shown_reported) {
        // Runs at least once per frame until it sets m_shown_reported itself; a check that finds
        // something missing simply returns and is repeated a frame later.
        report_when_shown();
        co_await engine::next_frame();
    }
}

// Creation tasks belong to m_creation_key and not to the component, so they are cancelled here by
// hand; a resumed one would use members of this object.
void MainGUI::on_destroy() { stop_creation(); }

// ---- Category --------------------------------------------------------------------------------

void MainGUI::set_project_type(project_type type) {
    m_project_type = type;
    // m_project_type starts as USER, so its value alone cannot tell a chosen category from the
    // default; report_when_shown waits for this flag.
    m_project_type_set = true;
    if (engine::GameObject* o = Context_Menu_Controller.get())
        if (auto* menu = o->get_component<ContextMenuController>()) menu->activate_buttons(type);
}

std::optional<file_type> MainGUI::file_of(project_type type) const {
    switch (type) {
    case project_type::USER: return file_type::users_application_project_meta;
    case project_type::SAMPLE: return file_type::application_sample;
    case project_type::SHARED: return file_type::shared_with;
    case project_type::NOT_A_PROJECT: return std::nullopt;
    }
    // Reached only by a value outside the enumerators; callers treat it like NOT_A_PROJECT, with
    // no file to read.
    return std::nullopt;
}

// ---- List building ---------------------------------------------------------------------------

void MainGUI::start_creation(engine::Task task) { engine().tasks().start(m_creation_key.get(), std::move(task)); }

void MainGUI::stop_creation() { engine().tasks().cancel_owner(m_creation_key.get()); }

void MainGUI::create_project_thumbnails() {
    // Stopping comes before deleting: a task still running could otherwise add a thumbnail of the
    // old category to the cleared list.
    stop_creation();
    delete_thumbnails();
    // A cancelled task never gets to set this flag back, so every path below has to bring it to
    // true again, either at once or at the end of its task.
    update_available = false;
    switch (m_project_type) {
    case project_type::USER:
        if (!auth_manager->have_we_signed_in_before()) {
            // Nothing to list, but the swipe that brought us here still waits for its unlock.
            update_available = true;
            start_creation(unlock_swipe());
            return;
        }
        start_creation(create_projects(file_type::users_application_project_meta, project_type::USER));
        return;
    case project_type::SAMPLE:
        start_creation(create_projects(file_type::application_sample, project_type::SAMPLE));
        return;
    case project_type::SHARED:
        start_creation(create_projects(file_type::shared_with, project_type::SHARED));
        return;
    case project_type::NOT_A_PROJECT:
        // There is no file to load, so the list counts as complete at once and only the swipe lock
        // is left to release.
        update_available = true;
        start_creation(unlock_swipe());
        return;
    }
}

engine::Task MainGUI::unlock_swipe() {
    // Each branch of a rebuild ends here, because after a normal slide the recogniser stays locked
    // until its unlock_update has run.
    SwipeGestureController* swipe =
        swipe_gesture_controller ? swipe_gesture_controller->get_component<SwipeGestureController>() : nullptr;
    if (swipe) co_await swipe->unlock_update();
}

engine::Task MainGUI::create_projects(file_type data_type, project_type type) {
    // The list of nodes is held by the task itself, so a store change during the following frames
    // does not disturb the loop. A load without a result adds nothing but still reaches the two
    // closing steps.
    const std::optional<std::vector<MetaDataNode>> nodes = meta_data_manager->load_xml_data(data_type);
    if (nodes)
        for (const MetaDataNode& node : *nodes) {
            instantiate_thumbnail(convert_meta_node_into_folder(node, type));
            // Spreads the work: five records take five frames instead of making one frame long.
            co_await engine::next_frame();
        }
    // Set before the unlock is awaited, so the back key and updates already work during the
    // recogniser's delay.
    update_available = true;
    co_await unlock_swipe();
}

void MainGUI::update_projects() {
    if (!update_available) return;
    // Cleared here and not in the task, so a second call in the same frame is already turned away.
    update_available = false;
    start_creation(check_for_new_projects());
}

// Adds to the list without rebuilding it: thumbnails whose records are gone stay, except that the
// user's list is emptied when there was no earlier sign-in. Every exit must set update_available
// again, or later updates and the back key would stay blocked. Unlike a rebuild, it leaves the
// swipe lock alone.
engine::Task MainGUI::check_for_new_projects() {
    if (m_project_type == project_type::USER && !auth_manager->have_we_signed_in_before()) {
        delete_thumbnails();
        update_available = true;
        co_return;
    }
    const std::optional<file_type> file = file_of(m_project_type);
    if (!file) {
        update_available = true;
        co_return;
    }
    const std::optional<std::vector<MetaDataNode>> nodes = meta_data_manager->load_xml_data(*file);
    // Taken once, before the first addition, so the comparison below covers the thumbnails that
    // were there at the start.
    const std::vector<project_folder> shown = get_current_project_folders();
    // A load without a result leaves the thumbnails already shown in place.
    if (!nodes) {
        update_available = true;
        co_return;
    }
    for (const MetaDataNode& node : *nodes) {
        const project_folder folder = convert_meta_node_into_folder(node, m_project_type);
        // Type, name and id must all agree. A missing name or id was turned into an empty string
        // on both sides, so such records still match their own thumbnail.
        const auto same = [&folder](const project_folder& f) {
            return f.type == folder.type && f.project_name == folder.project_name && f.project_id == folder.project_id;
        };
        // Known projects are skipped without waiting: with 20 records of which 18 are shown, the
        // task needs two frames and not 20.
        if (std::any_of(shown.begin(), shown.end(), same)) continue;
        instantiate_thumbnail(folder);
        co_await engine::next_frame();
    }
    update_available = true;
}

void MainGUI::main_menu() {
    delete_thumbnails();
    init_initial_folders();
}

void MainGUI::init_initial_folders() {
    if (!Initial_Folder_Controller) return;
    if (auto* controller = Initial_Folder_Controller->get_component<InitialFoldersController>()) controller->init_folders();
}

void MainGUI::delete_thumbnails() {
    if (!Content) return;
    // The pointers are gathered first, so the walk by index does not depend on what destroy does
    // to the child list.
    std::vector<engine::GameObject*> children;
    for (std::size_t i = 0; i < Content->child_count(); ++i) children.push_back(Content->child(i));
    // The pictures go with their objects: each texture is held by its image's sprite only.
    for (engine::GameObject* child : children) child->destroy();
}

std::vector<project_folder> MainGUI::get_current_project_folders() const {
    std::vector<project_folder> folders;
    if (!Content) return folders;
    for (std::size_t i = 0; i < Content->child_count(); ++i) {
        engine::GameObject* child = Content->child(i);
        // Deleted thumbnails stay under Content until the end of the frame; counting them would
        // make an update skip projects that are about to vanish.
        if (child->destroy_queued()) continue;
        engine::GameObject* preview = child->find_child("Preview");
        if (Thumbnail* thumbnail = preview ? preview->get_component<Thumbnail>() : nullptr)
            folders.push_back(thumbnail->get_project_info());
    }
    return folders;
}

void MainGUI::instantiate_thumbnail(const project_folder& folder) {
    if (!thumbnail_template || !Content) return;
    engine::GameObject& copy = scene().instantiate(*thumbnail_template, Content.get());
    // Switched on explicitly, so the template itself can stay inactive in the scene.
    copy.set_active(true);
    if (engine::GameObject* title = copy.find_child("Title"))
        if (auto* text = title->get_component<engine::ui::Text>()) text->set_text(folder.project_name);
    copy.transform().set_local_scale({ 1.0f, 1.0f, 1.0f });
    engine::GameObject* preview = copy.find_child("Preview");
    if (Thumbnail* thumbnail = preview ? preview->get_component<Thumbnail>() : nullptr) {
        thumbnail->set_project_info(folder);
        // A plain pointer: this component owns the manager and the thumbnail must not outlive that
        // ownership while using it.
        thumbnail->set_meta_data_manager(meta_data_manager.get());
    }
}

project_folder MainGUI::convert_meta_node_into_folder(const MetaDataNode& meta_node, project_type type) {
    return { type, meta_node.get_project_name().value_or(""), meta_node.get_project_id().value_or("") };
}

// ---- Reachable categories --------------------------------------------------------------------

std::vector<menu_state> MainGUI::get_active_menu_states() {
    std::vector<menu_state> states { menu_state::SAMPLES_PROJECTS };
    if (auth_manager->have_we_signed_in_before()) states.push_back(menu_state::USER_PROJECTS);
    const std::optional<std::vector<MetaDataNode>> shared = meta_data_manager->load_xml_data(file_type::shared_with);
    if (shared && !shared->empty()) states.push_back(menu_state::SHARED_PROJECTS);
    // The order matters beyond display: the swipe recogniser takes the entry before the current
    // one as its left neighbour and the entry after it as its right one.
    std::sort(states.begin(), states.end());
    return states;
}

// ---- Back key --------------------------------------------------------------------------------

void MainGUI::update() {
    const engine::Input* input = engine().service<engine::Input>();
    // A press during list building is dropped, not remembered for later.
    if (input && input->back_pressed() && update_available) on_back_button();
}

void MainGUI::report_when_shown() {
    // Before a category is set, an empty Content would look like a finished list and be reported
    // too early.
    if (!Content || !m_project_type_set) return;
    const engine::GameObject* view = Content->parent();
    const std::optional<engine::ui::Rect> viewport = view ? engine::ui::screen_rect_of(*view) : std::nullopt;
    if (!viewport) return;
    int pictures = 0;
    bool below_the_fold = false;  // a thumbnail already lies beyond the bottom: the screen is full
    for (std::size_t i = 0; i < Content->child_count(); ++i) {
        const engine::GameObject* child = Content->child(i);
        // Right after a rebuild the old thumbnails can still be here beside the new ones; their
        // pictures say nothing about the new list.
        if (child->destroy_queued()) continue;
        const std::optional<engine::ui::Rect> rect = engine::ui::screen_rect_of(*child);
        if (!rect) continue;
        // Screen y grows upwards here. With a viewport from 0 to 800, a thumbnail from -200 to -10
        // lies below it, which proves that the visible part is filled.
        if (rect->max.y < viewport->min.y) {
            below_the_fold = true;
            continue;
        }
        // Scrolled out above the top edge, so its picture is not waited for.
        if (rect->min.y > viewport->max.y) continue;
        const engine::GameObject* preview = child->find_child("Preview");
        const auto* sprite = preview ? preview->get_component<engine::ui::FileSprite>() : nullptr;
        const auto* thumbnail = preview ? preview->get_component<Thumbnail>() : nullptr;
        if (!sprite || !thumbnail) continue;
        if (thumbnail->get_views().empty() || sprite->failed()) continue;  // no picture to wait for
        // One visible picture still loading is enough to put the report off to the next frame.
        if (!sprite->ready()) return;
        ++pictures;
    }
    // A short list never reaches the bottom edge, so there the end of the creation task decides
    // instead.
    if (!below_the_fold && !update_available) return;  // more thumbnails to come on screen
    m_shown_reported = true;
    engine::log_line("Browser shown: " + std::to_string(pictures) + " pictures on screen at frame " +
                     std::to_string(engine().frame_count()));
}

void MainGUI::on_back_button() { engine().shell().move_to_background(); }

} // namespace app
