#pragma once
// The picture of one project in the browser's list: on the "Preview" image of a thumbnail copy,
// it knows its project and shows face 0 of the project's first valid view, loaded from the file
// by the FileSprite on the same object (decoded off the main thread at the size shown). The
// template's own look (its colour, or its picture) stays for a project without a valid view; the
// face is drawn untinted once it is in.

#include "app/store/IMetaDataManager.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Geometry.h"

#include <vector>

namespace app {

class Thumbnail : public engine::Cloneable<Thumbnail> {
public:
    // Copies the project only; the manager and the views are handed in again.
    Thumbnail() = default;
    Thumbnail(const Thumbnail& other) : Cloneable(other), project(other.project) {}

    void set_project_info(project_folder folder) { project = std::move(folder); }
    const project_folder& get_project_info() const { return project; }
    // Keeps the manager (which must outlive the thumbnail), lists the project's valid views and
    // asks for the first picture at the next frame.
    void set_meta_data_manager(IMetaDataManager* meta);
    // Starts loading face 0 of view `index`; nothing when there is no such view.
    void load_thumbnail_image(int index);
    const std::vector<view_folder>& get_views() const { return views; }

    // ---- Selection --------------------------------------------------------------------------
    static constexpr engine::ui::Color outline_color { 0.14117648f, 0.41177234f, 0.6392157f, 1.0f };
    static constexpr engine::ui::Color title_selected_color { 1.0f, 1.0f, 1.0f, 1.0f };
    static constexpr engine::ui::Color title_color { 0.0f, 0.0f, 0.0f, 1.0f };
    static constexpr double cycle_seconds = 1.0;

    // Shows face 0 of view `index` (the next picture while cycling); nothing without that view.
    void set_thumbnail_image(int index);
    engine::Task update_image();
    // A touch at `position` (pixels from the bottom-left) on the picture.
    void onClick(glm::vec2 position);
    void highlight_thumbnail();
    void remove_highlight_from_thumnail();
    void hide_if_clicked_outside(engine::GameObject& object);
    void configure_sky_box();
    void save_shared_project_info();

    bool is_activated() const { return thumbnail_activated; }
    bool is_highlighted() const { return outline.get() != nullptr; }
    int get_view_index() const { return view_index; }

    void on_pointer_down(const engine::PointerEvent& event) override;

protected:
    void start() override;
    void update() override;

private:
    void show_untinted_when_in();
    project_folder project;
    IMetaDataManager* meta_data { nullptr };
    std::vector<view_folder> views;
    bool initialize_thumbnail_image { false };
    bool m_waiting_for_picture { false };
    bool update_thumbnail_image { true };
    bool thumbnail_activated { false };
    int view_index { 0 };
    // "Context Menu" under "Canvas", and "Context Menu Controller".
    void find_collaborators();

    engine::Weak<engine::GameObject> context_menu;
    engine::Weak<engine::GameObject> context_menu_controller;
    engine::Weak<engine::GameObject> canvas;
    engine::Weak<engine::Component> outline;
    std::optional<engine::ui::Color> m_card_color;  // the card's own colour while highlighted
};

} // namespace app
