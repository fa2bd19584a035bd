/*
 * Runs the screen where a share code is typed and the project behind it is fetched. start() builds
 * the managers the fetch needs and ties the code field's submit to on_enter_code(), which leads to
 * share_request(). That starts two tasks side by side, the cycling status text and the download,
 * and the download's callback ends in return_scene(), which loads the main scene or shows a
 * message and leaves the screen ready for another try. loading_flag links these steps: it is set
 * before the tasks start and cleared when the result arrives.
 */
#include "app/login/onEnterCode.h"

#include "app/net/URL_repo.h"
#include "app/shell/Lang.h"
#include "app/shell/OrientationRules.h"
#include "app/shell/SceneNames.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"

namespace app {

namespace {

// Gives nullptr when the object or its InputField is missing, so callers test the result before
// use.
engine::ui::InputField* code_field(const engine::Scene& scene) {
    engine::GameObject* object = scene.find_any("ShareCode");
    return object ? object->get_component<engine::ui::InputField>() : nullptr;
}

} // namespace

void onEnterCode::start() {
    URL_repo* repo = nullptr;
    // The linked object is asked first, then the whole scene; if neither has a URL_repo, the
    // manager is built on its own mock.
    if (engine::GameObject* o = url_repo.get()) repo = o->get_component<URL_repo>();
    if (!repo) repo = scene().find_component<URL_repo>();
    auth_manager = repo ? std::make_unique<AuthenticationManager>(*repo) : std::make_unique<AuthenticationManager>();
    // The token path has to be set before the manager is handed on, since the token file's
    // location is derived from it.
    auth_manager->set_path_to_remember_me_token(engine().data_dir().string());
    meta_data_manager = std::make_unique<MetaDataManager>(engine().data_dir().string());
    file_manager = std::make_unique<SyncManager>(*auth_manager, *meta_data_manager, *server_request);
    file_manager->init_folders();
    configure_gui_strings();
    if (engine::ui::InputField* field = code_field(scene())) {
        // The field keeps this callback, so it holds a weak reference: a submit after the
        // component is gone does nothing.
        engine::Weak<onEnterCode> self(this);
        field->on_submit([self](const std::string&) {
            if (onEnterCode* screen = self.get()) screen->on_enter_code();
        });
    }
    apply_share_orientation(engine().screen());
}

void onEnterCode::configure_gui_strings() {
    Lang language_manager;
    sending_request = language_manager.getString("send_request");
    invalid_code = language_manager.getString("INVALID_CODE");
    if (engine::ui::InputField* field = code_field(scene()))
        if (engine::ui::Text* placeholder = field->placeholder()) placeholder->set_text(language_manager.getString("enter_code"));
    if (engine::GameObject* title = scene().find_any("shared_project_title"))
        if (auto* text = title->get_component_in_children<engine::ui::Text>()) text->set_text(language_manager.getString("get_project"));
}

void onEnterCode::on_enter_code() {
    if (file_manager) share_request();
}

void onEnterCode::share_request() {
    // One fetch at a time: a second confirm would only race the first to the same folder.
    if (loading_flag) return;
    stop_all_tasks();  // a message still up from the last try goes
    engine::ui::InputField* field = code_field(scene());
    std::string code = field ? field->text() : std::string();
    // The status line cycles before the fetch starts, so that a fetch that ends in its first
    // step (a code refused without asking the server) is not followed by a cycle that never stops.
    loading_flag = true;
    start_task(loading_text());
    engine::Weak<onEnterCode> self(this);
    start_task(file_manager->get_shared_meta_data_and_download(
        std::move(code),
        [self](errors_for_share_with_code error) {
            if (onEnterCode* screen = self.get()) screen->return_scene(error);
        },
        false));
}

engine::Task onEnterCode::loading_text() {
    // The flag is tested once per round, and a round lasts four waits of 0.5 s, so clearing it
    // alone could leave the cycle running for up to two seconds.
    while (loading_flag) {
        std::string shown = sending_request;
        if (engine::ui::Text* text = gui_text.get()) {
            text->set_text(shown);
            text->set_enabled(true);
        }
        for (int dot = 0; dot < 3; ++dot) {
            co_await engine::wait_seconds(kDotSeconds);
            shown += ".";
            // The text object is looked up again after each wait, because it may have gone in the
            // meantime.
            if (engine::ui::Text* text = gui_text.get()) text->set_text(shown);
        }
        co_await engine::wait_seconds(kDotSeconds);
    }
}

void onEnterCode::return_scene(errors_for_share_with_code error) {
    // Ends the status cycle at once, and has to come before ShowMessage starts, or it would stop
    // that task too.
    stop_all_tasks();
    loading_flag = false;
    const bool invalid = error == errors_for_share_with_code::INVALID_CODE;
    const bool unreachable = error == errors_for_share_with_code::CONNECTION_ERROR;
    engine::log_line(invalid ? "INVALID_CODE" : unreachable ? "CONNECTION_ERROR" : "NO_ERROR");
    if (invalid) start_task(ShowMessage(invalid_code, kMessageSeconds));
    else if (unreachable) start_task(ShowMessage(Lang().getString("CONNECTION_ERROR"), kMessageSeconds));
    else engine().scenes().load(scene_names::MainGUI);
}

// The message is taken by value, so the coroutine holds its own copy and text from a temporary
// Lang stays valid.
engine::Task onEnterCode::ShowMessage(std::string message, double delay) {
    if (engine::ui::Text* text = gui_text.get()) {
        text->set_text(message);
        text->set_enabled(true);
    }
    co_await engine::wait_seconds(delay);
    // A new try within the delay stops this task first, so this step cannot hide the new status
    // text.
    if (engine::ui::Text* text = gui_text.get()) text->set_enabled(false);
}

void onEnterCode::on_click_back() { engine().scenes().load(scene_names::MainGUI); }

void onEnterCode::update() {
    if (engine::Input* input = engine().service<engine::Input>(); input && input->back_pressed()) on_click_back();
}

} // namespace app
