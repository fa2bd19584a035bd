/*
 * Finds a project's valid views when the manager is handed in and leaves the loading to the next
 * update(), which clears the request flag so it runs once. The project must be set before the
 * manager, because the folder lookup uses it.
 */
#include "app/browser/Thumbnail.h"

#include "engine/core/GameObject.h"
#include "engine/ui/FileSprite.h"

namespace app {

void Thumbnail::set_meta_data_manager(IMetaDataManager* meta) {
    meta_data = meta;
    // Emptied first, so a null manager or a project without a folder leaves no views and the later
    // load returns early.
    views.clear();
    if (meta_data)
        if (const std::optional<std::string> folder = meta_data->get_sky_box_folder(project))
            views = meta_data->get_valid_views(*folder);
    initialize_thumbnail_image = true;
}

void Thumbnail::update() {
    if (!initialize_thumbnail_image) return;
    initialize_thumbnail_image = false;
    load_thumbnail_image(0);
}

void Thumbnail::load_thumbnail_image(int index) {
    if (!meta_data || index < 0 || static_cast<std::size_t>(index) >= views.size()) return;
    auto* sprite = game_object().get_component<engine::ui::FileSprite>();
    if (!sprite) sprite = &game_object().add_component<engine::ui::FileSprite>();
    // A plain file path: the data folder may hold spaces, "#" or "%".
    sprite->load(meta_data->get_face_texture_path(views[static_cast<std::size_t>(index)], 0));
}

} // namespace app
