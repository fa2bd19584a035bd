#include "app/browser/Thumbnail.h"

#include "app/browser/ContextMenuController.h"
#include "app/shell/AppPreferences.h"
#include "app/viewer/makeSkyBox.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/FileSprite.h"
#include "engine/ui/Image.h"
#include "engine/ui/Outline.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace app {

void Thumbnail::set_meta_data_manager(IMetaDataManager* meta) {
    meta_data = meta;
    views.clear();
    if (meta_data)
        if (const std::optional<std::string> folder = meta_data->get_sky_box_folder(project))
            views = meta_data->get_valid_views(*folder);
    initialize_thumbnail_image = true;
}

void Thumbnail::start() { find_collaborators(); }

void Thumbnail::find_collaborators() {
    if (engine::GameObject* c = scene().find_any("Canvas")) {
        canvas.reset(c);
        context_menu.reset(c->find_child("Context Menu"));
    }
    context_menu_controller.reset(scene().find_any("Context Menu Controller"));
}

void Thumbnail::update() {
    if (m_waiting_for_picture) show_untinted_when_in();
    if (initialize_thumbnail_image) {
        initialize_thumbnail_image = false;
        load_thumbnail_image(0);
        return;
    }
    if (thumbnail_activated) hide_if_clicked_outside(game_object());
    if (update_thumbnail_image && thumbnail_activated) {
        update_thumbnail_image = false;
        start_task(update_image());
    }
}

void Thumbnail::show_untinted_when_in() {
    const auto* sprite = game_object().get_component<engine::ui::FileSprite>();
    if (!sprite || sprite->failed()) {
        m_waiting_for_picture = false;
        return;
    }
    if (!sprite->ready()) return;
    if (auto* image = game_object().get_component<engine::ui::Image>()) image->set_color(engine::ui::kWhite);
    m_waiting_for_picture = false;
}

void Thumbnail::load_thumbnail_image(int index) {
    if (!meta_data || index < 0 || static_cast<std::size_t>(index) >= views.size()) return;
    auto* sprite = game_object().get_component<engine::ui::FileSprite>();
    if (!sprite) sprite = &game_object().add_component<engine::ui::FileSprite>();
    // A plain file path: the data folder may hold spaces, "#" or "%".
    sprite->load(meta_data->get_face_texture_path(views[static_cast<std::size_t>(index)], 0));
    m_waiting_for_picture = true;
}

void Thumbnail::set_thumbnail_image(int index) {
    // The same decode as the first picture: off the main thread, at the size shown.
    load_thumbnail_image(index);
}

engine::Task Thumbnail::update_image() {
    co_await engine::wait_seconds(cycle_seconds);
    if (views.size() > 1) {
        view_index = (view_index + 1) % static_cast<int>(views.size());
        set_thumbnail_image(view_index);
        update_thumbnail_image = true;
    }
}

void Thumbnail::on_pointer_down(const engine::PointerEvent& event) { onClick(event.position); }

void Thumbnail::onClick(glm::vec2 position) {
    // A touch may come in the frame the screen was built, before the start step.
    if (!context_menu_controller || !context_menu) find_collaborators();
    ContextMenuController* controller = nullptr;
    if (engine::GameObject* o = context_menu_controller.get()) controller = o->get_component<ContextMenuController>();
    if (controller && controller->is_menu_disabled()) return;
    engine::GameObject* menu = context_menu.get();
    if (menu) {
        auto* rect = menu->get_component<engine::ui::RectTransform>();
        const engine::ui::Canvas* root = canvas ? canvas->get_component<engine::ui::Canvas>() : nullptr;
        const float scale = root ? root->scale_factor() : 1.0f;
        const glm::vec2 screen { float(engine().screen().width()), float(engine().screen().height()) };
        if (rect) {
            const glm::vec2 at = context_menu_position(position, screen, rect->size_delta(), scale);
            engine::log_line(std::to_string(at.y));
            // Pinned by its bottom-left corner to the canvas's bottom-left, in canvas units.
            engine::ui::RectLayout layout = rect->layout();
            layout.anchor_min = layout.anchor_max = { 0.0f, 0.0f };
            layout.pivot = { 0.0f, 0.0f };
            layout.anchored_position = scale > 0.0f ? at / scale : at;
            rect->set_layout(layout);
        }
    }
    highlight_thumbnail();
    update_thumbnail_image = true;
    thumbnail_activated = true;
    configure_sky_box();
    if (menu) menu->set_active(true);
    if (controller) {
        controller->disable_hide_menu();
        controller->set_current_thumbnail(&game_object());
    }
    save_shared_project_info();
}

void Thumbnail::highlight_thumbnail() {
    if (outline.get()) return;
    engine::GameObject* card = game_object().parent();
    if (!card) return;
    auto& effect = card->add_component<engine::ui::Outline>(outline_color, glm::vec2(4.0f, -4.0f));
    outline.reset(&effect);
    // The card takes the outline's colour too, so that the white title stands out on it.
    if (auto* image = card->get_component<engine::ui::Image>()) {
        m_card_color = image->color();
        image->set_color(outline_color);
    }
    if (engine::GameObject* title = card->find_child("Title"))
        if (auto* text = title->get_component<engine::ui::Text>()) text->set_color(title_selected_color);
}

void Thumbnail::remove_highlight_from_thumnail() {
    engine::GameObject* card = game_object().parent();
    if (card) {
        if (engine::GameObject* title = card->find_child("Title"))
            if (auto* text = title->get_component<engine::ui::Text>()) text->set_color(title_color);
        if (auto* image = card->get_component<engine::ui::Image>(); image && m_card_color) image->set_color(*m_card_color);
    }
    m_card_color.reset();
    if (engine::Component* effect = outline.get()) effect->destroy();
    outline.reset(nullptr);
}

void Thumbnail::hide_if_clicked_outside(engine::GameObject& object) {
    engine::Input* input = engine().service<engine::Input>();
    if (!input || input->touch_count() == 0) return;
    const std::optional<engine::ui::Rect> rect = engine::ui::screen_rect_of(object);
    if (rect && rect->contains(input->touch(0).position)) return;
    update_thumbnail_image = false;
    thumbnail_activated = false;
    remove_highlight_from_thumnail();
}

void Thumbnail::configure_sky_box() {
    std::optional<std::string> folder = meta_data ? meta_data->get_sky_box_folder(project) : std::nullopt;
    makeSkyBox::set_sky_box_folder(folder.value_or(std::string()));
    makeSkyBox::set_is_slide_show(false);
}

void Thumbnail::save_shared_project_info() {
    auto& prefs = engine().prefs();
    const bool own = project.type == project_type::USER;
    prefs.set_string(prefs::share_project_id, own ? project.project_id : "NULL");
    prefs.save();
    prefs.set_string(prefs::share_project_name, own ? project.project_name : "NULL");
    prefs.save();
}

} // namespace app
