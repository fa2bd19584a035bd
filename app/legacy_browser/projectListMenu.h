#pragma once
// The scrolling list of the immediate-mode main screen: every project on the device under three
// headings (own projects when the user is or was signed in, shared with me, featured), one
// layout button per row. Rows are rebuilt from the metadata files by update_strings; pressing a
// project row makes it the current project and runs the touched action.

#include "app/legacy_browser/menuBase.h"
#include "app/store/MetaDataNode.h"
#include "app/store/project_folder.h"
#include "app/sync/ISyncManager.h"

#include <string>
#include <vector>

namespace app {

class IMetaDataManager;

class projectListMenu : public menuBase {
public:
    // Keeps the synchronisation engine (which must outlive the list) and sets up the styles.
    explicit projectListMenu(ISyncManager& manager);

    void configure_gui_style() override;
    void configure_dimensions(std::int32_t logo_height, std::int32_t screen_width, std::int32_t screen_height);
    void update_strings();
    void draw() override;
    void set_on_project_touched_delegate(Action act) { on_project_touched_delegate = std::move(act); }
    project_folder get_current_project() const { return selected_folder; }
    static project_folder convert_meta_node_into_folder(const MetaDataNode& meta_node, project_type type);
    void update_user_project_strings(const std::vector<MetaDataNode>& projects, IMetaDataManager& meta_data_manager);

    // ---- For the screen and tests -------------------------------------------------------
    const std::vector<project_folder>& rows() const { return projects; }
    const std::string& get_project_title() const { return project_title; }
    const std::string& get_shared_title() const { return shared_title; }
    const std::string& get_samples_title() const { return samples_title; }
    int header_font_size() const { return header_style.font_size; }

private:
    void add_section(const std::optional<std::vector<MetaDataNode>>& nodes, const std::string& title, project_type type);
    const std::shared_ptr<engine::gui::GuiTexture>& heading_texture(const std::string& title) const;

    std::vector<project_folder> projects;
    ISyncManager* file_manager;
    std::int32_t screen_width { 0 };
    project_folder selected_folder;
    Action on_project_touched_delegate;
    engine::gui::GuiStyle header_style;
    engine::gui::GuiStyle project_style;
    std::string project_title { "PROJECTS" };
    std::string samples_title { "FEATURED" };
    std::string shared_title { "SHARED WITH ME" };
    std::shared_ptr<engine::gui::GuiTexture> project_title_tex { solid_texture(128, 128, 128) };
    std::shared_ptr<engine::gui::GuiTexture> samples_title_tex { solid_texture(209, 49, 57) };
    std::shared_ptr<engine::gui::GuiTexture> shared_title_tex { solid_texture(0, 0, 0) };
    std::shared_ptr<engine::gui::GuiTexture> active_texture { solid_texture(199, 199, 199) };
    std::shared_ptr<engine::gui::GuiTexture> project_texture { solid_texture(255, 255, 255) };
    std::shared_ptr<engine::gui::GuiTexture> samples_texture { solid_texture(255, 255, 255) };
    std::shared_ptr<engine::gui::GuiTexture> shared_texture { solid_texture(255, 255, 255) };
};

} // namespace app
