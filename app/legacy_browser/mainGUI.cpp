/*
 * Runs the older main screen as one component: start() builds the services and the three menus,
 * update() lays the screen out again when the device turns, and on_gui() draws the bar, the list
 * and whichever menu is open. The menus report back through callbacks set during start(), and
 * several of these start tasks that wait a moment before closing a menu or changing scene. The
 * open, share and delete actions share one piece of state, the list's current project, which each
 * reads when it runs. Until start() has made the list menu, update() and on_gui() return at once.
 */
#include "app/legacy_browser/mainGUI.h"

#include "app/config/AppConfig.h"
#include "app/legacy_browser/LegacyTextures.h"
#include "app/net/AuthenticationManager.h"
#include "app/net/ServerRequest.h"
#include "app/net/URL_repo.h"
#include "app/shell/FirstRun.h"
#include "app/shell/OrientationRules.h"
#include "app/shell/SceneNames.h"
#include "app/shell/transition_scene.h"
#include "app/store/MetaDataManager.h"
#include "app/sync/SyncManager.h"
#include "app/viewer/makeSkyBox.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/gui/Gui.h"
#include "engine/input/Input.h"

namespace app {

namespace gui = engine::gui;
using engine::gui::GuiRect;
using engine::gui::GuiStyle;

mainGUI::mainGUI() = default;
// Defined here because the header only forward-declares the service classes, and destroying their
// unique_ptr members needs the complete types.
mainGUI::~mainGUI() = default;

// ---- Wake and start -------------------------------------------------------------------------

void mainGUI::awake() { first_run_flow(engine(), makeSkyBox::get_vr_mode(), [this] { toggle_vr(); }); }

void mainGUI::start() {
    configure_resolution();
    engine::Screen& screen = engine().screen();
    apply_immediate_browser_orientation(screen);
    // The opposite of what the screen shows, so the first frame lays out for the real one.
    gui_state.set_last_known_orientiation(screen.is_landscape() ? last_known_orientation::PORTRAIT
                                                                : last_known_orientation::LANDSCAPE);

    // The services, made as the browser makes them: the authentication manager on this
    // screen's endpoint component, its token file in the data folder.
    const std::string data = engine().data_dir().string();
    URL_repo* repo = scene().find_component<URL_repo>();
    auth_manager = repo ? std::make_unique<AuthenticationManager>(*repo) : std::make_unique<AuthenticationManager>();
    auth_manager->set_path_to_remember_me_token(data);
    server_request_manager = std::make_unique<ServerRequest>(auth_manager.get());
    meta_data_manager = std::make_unique<MetaDataManager>(data);
    // Built last of the services because it takes references to the other three. The members are
    // declared in the same order, so destruction runs in reverse and the sync manager goes before
    // what it was given.
    file_manager = std::make_unique<SyncManager>(*auth_manager, *meta_data_manager, *server_request_manager);
    file_manager->init_folders();

    hamburger_menu = std::make_unique<sidePanelMenu>();
    popup_context_menu = std::make_unique<popupContextMenu>();
    list_menu = std::make_unique<projectListMenu>(*file_manager);
    configure_styles();
    configure_gui_dimensions();
    configure_hamburger_menu();
    configure_popup_context_menu();
    configure_list_menu();

    // The list is refreshed when the samples are done, whether or not anyone has signed in. The
    // tasks are only started here, so start() does not wait for their results.
    start_task(file_manager->sync_samples([this] { list_menu->update_strings(); }));
    start_task(file_manager->sync_shared_views({}));
    // With an earlier sign-in the chain is authenticate, then sync_user_projects, then
    // do_after_project_sync, which refreshes the list. Otherwise there is nothing to wait for and
    // the list is filled now.
    if (does_cookie_exist()) start_task(auth_manager->authenticate([this] { sync_with_server_on_start_up(); }));
    else list_menu->update_strings();
}

void mainGUI::configure_styles() {
    hamburger_menu_style = GuiStyle {};
    hamburger_menu_style.alignment = engine::ui::TextAnchor::MiddleCenter;
    hamburger_menu_style.word_wrap = true;
    hamburger_menu_style.font_size = 72;
    hamburger_menu_style.clipping = engine::gui::TextClipping::Clip;
    hamburger_menu_style.normal.background = legacy_texture(&engine(), "hamburger-menu");
    hamburger_menu_style.active.text_color = engine::ui::kBlack;

    logo_style = GuiStyle {};
    logo_style.alignment = engine::ui::TextAnchor::MiddleCenter;
    logo_style.word_wrap = true;
    logo_style.font_size = 60;
    logo_style.clipping = engine::gui::TextClipping::Clip;
    logo_style.normal.background = legacy_texture(&engine(), "kavlorin_logo");

    backgroundstyle = GuiStyle {};
    // The parts run from 0 to 255, so 1, 1, 1 is almost black (1/255 is about 0.004), not white.
    backgroundstyle.normal.background = solid_texture(1, 1, 1);
    scrollbar_texture = solid_texture(128, 128, 128);
}

void mainGUI::configure_resolution() {
    const engine::Screen& screen = engine().screen();
    // The native size is kept in landscape form however the screen is turned: both 1080 x 1920 and
    // 1920 x 1080 give width 1920 and height 1080. check_orientation() relies on this when it
    // swaps the two.
    native_width = std::max(screen.width(), screen.height());
    native_height = std::min(screen.width(), screen.height());
    current_width = native_width;
    current_height = native_height;
}

void mainGUI::configure_gui_dimensions() {
    hamburger_menu->configure_dimensions(current_width, current_height);
    popup_context_menu->configure_dimensions(current_width, current_height);
    const engine::ScreenOrientation o = engine().screen().device_orientation();
    const bool held_portrait = o == engine::ScreenOrientation::Portrait || o == engine::ScreenOrientation::PortraitUpsideDown;
    // The bar takes a smaller share of the height in portrait, where the height is the long side.
    // On a 1920 x 1080 screen, landscape gives a logo 108 high and 864 wide, and portrait, once
    // the sides are swapped, 96 high and 768 wide.
    my_button_params.logo_height = std::int32_t(float(current_height) * (held_portrait ? 0.05f : 0.1f));
    my_button_params.logo_width = 8 * my_button_params.logo_height;
    list_menu->configure_dimensions(my_button_params.logo_height, current_width, current_height);
}

void mainGUI::configure_hamburger_menu() {
    hamburger_menu->configure_dimensions(current_width, current_height);
    // The callbacks capture this, which holds because the component owns the menus and they cannot
    // outlive it.
    hamburger_menu->set_sign_in_action([this] { sign_in_delegate(); });
    hamburger_menu->set_vr_toggle_action([this] { turn_side_panel_off_and_then_toggle_vr(); });
}

void mainGUI::configure_popup_context_menu() {
    popup_context_menu->configure_dimensions(current_width, current_height);
    popup_context_menu->set_open_project_delegate([this] { open_project_delegate(); });
    popup_context_menu->set_share_project_delegate([this] { share_project_delegate(); });
    popup_context_menu->set_delete_project_delegate([this] { delete_project_delegate(); });
}

void mainGUI::configure_list_menu() {
    list_menu->configure_dimensions(my_button_params.logo_height, current_width, current_height);
    list_menu->set_on_project_touched_delegate([this] { on_file_touch_click_delegate(); });
}

// ---- Delegates ------------------------------------------------------------------------------

void mainGUI::open_project_delegate() {
    hamburger_menu->set_active(false);
    gui::set_enabled(false);
    // on_gui() reads this flag before it would enable the controls again, and clears it at the
    // start of the next pass.
    m_controls_off = true;
    start_task(on_select_file());
}

void mainGUI::share_project_delegate() {
    const project_folder project = list_menu->get_current_project();
    engine::Preferences& prefs = engine().prefs();
    // The choice is stored in the preferences before the scene load is requested, since the list
    // holding the selection is dropped with this screen.
    prefs.set_string("share_project_id", project.project_id);
    prefs.save();
    prefs.set_string("share_project_name", project.project_name);
    prefs.save();
    engine().scenes().load(scene_names::share_with);
}

void mainGUI::delete_project_delegate() {
    const project_folder project = list_menu->get_current_project();
    // A user project is deleted by a task, so the list is refreshed from its completion callback.
    // A shared one is removed by a direct call and the list can be refreshed straight after.
    // Samples and headings are left alone.
    switch (project.type) {
    case project_type::USER:
        start_task(file_manager->delete_project(project.project_id, [this] { list_menu->update_strings(); }));
        break;
    case project_type::SHARED:
        file_manager->delete_shared_project(project.project_id);
        list_menu->update_strings();
        break;
    case project_type::SAMPLE:
    case project_type::NOT_A_PROJECT: break;
    }
}

void mainGUI::sign_in_delegate() { start_task(on_sign_in_or_out()); }

void mainGUI::turn_side_panel_off_and_then_toggle_vr() { start_task(turn_side_panel_menu_off([this] { toggle_vr(); })); }

void mainGUI::toggle_vr() { makeSkyBox::toggle_vr_mode(); }

void mainGUI::on_file_touch_click_delegate() {
    const engine::Input* input = engine().service<engine::Input>();
    // Without a touch in this frame the menu still opens, at the position it had before.
    if (input && input->touch_count() > 0) {
        const glm::vec2 at = input->touch(0).position;
        popup_context_menu->set_menu_position(at.x, at.y);
    } else {
        engine::log_line("Get touch failed: no touch this frame");
    }
    popup_context_menu->set_active(true);
    popup_context_menu->set_project_folder(list_menu->get_current_project());
}

void mainGUI::sync_with_server_on_start_up() {
    start_task(file_manager->sync_user_projects([this] { do_after_project_sync(); }));
}

void mainGUI::do_after_project_sync() { list_menu->update_strings(); }

bool mainGUI::does_cookie_exist() { return auth_manager->have_we_signed_in_before(); }

// ---- Tasks ----------------------------------------------------------------------------------

engine::Task mainGUI::on_select_file() {
    co_await engine::wait_seconds(0.5);
    // Read after the wait, so the project opened is the one selected at that moment, not
    // necessarily the one selected when the task began.
    const project_folder project = list_menu->get_current_project();
    const std::optional<std::string> folder = meta_data_manager->get_sky_box_folder(project);
    if (!folder) {
        engine::log_line("No folder for project " + project.project_id + "; the viewer is not opened");
        co_return;
    }
    engine::log_line("SkyBoxFolder: " + *folder);
    // These are static settings, not arguments to the load, so the folder, the slide show flag and
    // the destination scene must be in place before the transition scene is requested.
    makeSkyBox::set_sky_box_folder(*folder);
    makeSkyBox::set_is_slide_show(false);
    transition_scene::scene_name = scene_names::RenderVR;
    engine().scenes().load(scene_names::transition_scene);
}

engine::Task mainGUI::on_sign_in_or_out() {
    co_await engine::wait_seconds(0.3);
    // The sign-in state is tested before logout() runs, so it describes the user who pressed the
    // button: signed in before leads back to this screen, otherwise to the login. logout() then
    // runs in both cases.
    if (does_cookie_exist()) engine().scenes().load(scene_names::MainGUI);
    else engine().scenes().load(scene_names::Login);
    auth_manager->logout();
    list_menu->update_strings();
}

engine::Task mainGUI::turn_popup_context_menu_off() {
    co_await engine::wait_seconds(0.4);
    popup_context_menu->deactivate();
}

engine::Task mainGUI::turn_side_panel_menu_off(Action do_after) {
    co_await engine::wait_seconds(0.3);
    hamburger_menu->set_active(false);
    // Runs after the panel is marked closed, which is how VR mode is toggled with the panel
    // already gone. An empty action just closes the panel.
    if (do_after) do_after();
}

// ---- Each frame -----------------------------------------------------------------------------

void mainGUI::update() { check_orientation(); }

void mainGUI::check_orientation() {
    if (!list_menu) return;
    const engine::ScreenOrientation o = engine().screen().device_orientation();
    const bool portrait = o == engine::ScreenOrientation::Portrait || o == engine::ScreenOrientation::PortraitUpsideDown;
    const last_known_orientation target = portrait ? last_known_orientation::PORTRAIT : last_known_orientation::LANDSCAPE;
    if (target == gui_state.get_last_known_orientation()) return;
    // Portrait swaps the landscape-form native sides: 1920 x 1080 becomes 1080 wide and 1920 high.
    // The sizes must be set before configure_gui_dimensions(), which passes them on to all three
    // menus.
    current_width = portrait ? native_height : native_width;
    current_height = portrait ? native_width : native_height;
    configure_gui_dimensions();
    gui_state.set_last_known_orientiation(target);
}

void mainGUI::on_gui() {
    if (!list_menu) return;
    m_controls_off = false;
    const std::int32_t logo_height = my_button_params.logo_height;
    gui::vertical_scrollbar().width = float(logo_height);
    gui::vertical_scrollbar().background = scrollbar_texture;

    const bool menu_open = popup_context_menu->is_active() || hamburger_menu->is_active();
    // With a menu open, the bar and the list are drawn disabled so that they do not react beneath
    // it. Controls are enabled again after the list, so the menus themselves can be used.
    if (menu_open) gui::set_enabled(false);
    gui::box(GuiRect { 0, 0, float(current_width), float(logo_height + 30) }, "", backgroundstyle);
    if (gui::button(GuiRect { 5, 5, float(my_button_params.logo_width), float(logo_height) }, "", logo_style))
        if (const AppConfig* config = engine().service<AppConfig>()) engine().shell().open_url(config->pages.maker_site);

    // The bar is drawn at fixed coordinates and takes no room in the layout. These two spaces add
    // up to its height, logo_height + 30, so the list starts below it.
    gui::layout::space(30);
    gui::layout::space(float(logo_height));
    scrollPosition = gui::layout::begin_scroll_view(
        scrollPosition, { .width = float(current_width - 50), .height = float(current_height - logo_height),
                          .max_width = float(current_width) });
    list_menu->draw();
    gui::layout::end_scroll_view();
    if (!m_controls_off) gui::set_enabled(true);

    if (!hamburger_menu->is_active()) {
        const float side = float(logo_height);
        if (gui::button(GuiRect { float(current_width - logo_height), 0, side, side }, "", hamburger_menu_style)) {
            hamburger_menu->set_active(true);
            hamburger_menu->set_signed_in(does_cookie_exist());
        }
        // Runs in each pass that begins with the panel closed, including the one that opens it, so
        // the offset is already reset when the panel is first drawn.
        hamburger_menu->reset_offset();
    }
    // Asked again rather than made an else branch, so a panel opened by the button above is drawn
    // in the same pass.
    if (hamburger_menu->is_active()) hamburger_menu->draw();
    if (m_controls_off) gui::set_enabled(false);
    if (popup_context_menu->is_active()) popup_context_menu->draw();
    close_menus_touched_outside();
}

void mainGUI::close_menus_touched_outside() {
    if (!popup_context_menu->is_active() && !hamburger_menu->is_active()) return;
    const engine::Input* input = engine().service<engine::Input>();
    if (!input) return;
    int count = 0;
    for (const engine::Touch& t : input->touches())
        if (t.phase != engine::TouchPhase::Ended && t.phase != engine::TouchPhase::Cancelled) ++count;
    // Ended and cancelled touches do not count. Getting past this line also proves that touches()
    // is not empty, which back() requires.
    if (count == 0) return;
    const glm::vec2 at = input->touches().back().position;
    if (hamburger_menu->is_active() && hamburger_menu->check_if_touch_is_outside_menu(at.x, at.y))
        start_task(turn_side_panel_menu_off({}));
    if (popup_context_menu->is_active() && popup_context_menu->check_if_touch_is_outside_menu(at.x, at.y))
        start_task(turn_popup_context_menu_off());
}

} // namespace app
