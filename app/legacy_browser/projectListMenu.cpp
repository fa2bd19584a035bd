/*
 * Turns stored project metadata into a flat list of rows and draws each row as a layout button.
 * update_strings rebuilds the list section by section through add_section, and headings are rows
 * too, told apart by the type NOT_A_PROJECT. draw() walks the rows, remembers the pressed one in
 * selected_folder and, for a project, runs the touched delegate, which can fetch it with
 * get_current_project. The titles set in configure_gui_style serve both as heading text and as the
 * key to a heading's background.
 */
#include "app/legacy_browser/projectListMenu.h"

#include "app/store/IMetaDataManager.h"
#include "engine/core/Log.h"
#include "engine/gui/Gui.h"

namespace app {

using engine::gui::GuiStyle;

projectListMenu::projectListMenu(ISyncManager& manager) : file_manager(&manager) { configure_gui_style(); }

void projectListMenu::configure_gui_style() {
    load_language_manager();
    project_title = text("projects");
    shared_title = text("shared_with_me");
    samples_title = text("sample");

    project_style = GuiStyle {};
    project_style.font = engine::ui::FontStyle::Light;
    project_style.normal = { .background = project_texture, .text_color = engine::ui::kBlack };
    project_style.active = { .background = active_texture, .text_color = engine::ui::kBlack };
    project_style.alignment = engine::ui::TextAnchor::MiddleLeft;
    project_style.word_wrap = false;
    project_style.padding = engine::gui::GuiOffset { 0, 0, 7, 7 };

    header_style = GuiStyle {};
    header_style.font = engine::ui::FontStyle::Bold;
    header_style.normal = { .background = nullptr, .text_color = engine::ui::kWhite };
    header_style.alignment = engine::ui::TextAnchor::MiddleLeft;
}

// Takes three arguments, so it does not override the two-argument version of the base class, and a
// call through a menuBase pointer does not reach it.
void projectListMenu::configure_dimensions(std::int32_t logo_height, std::int32_t screen_width_px, std::int32_t screen_height) {
    screen_width = screen_width_px;
    // Portrait screens fit wider rows per unit of height.
    const int factor = screen_height > screen_width_px ? 16 : 21;
    // Only the height decides whether a size fits. The width follows from it: a row 50 high asks
    // for 800 when the screen is taller than wide and 1050 otherwise, and draw() passes the screen
    // width along as the maximum.
    const auto measure = [&](int size) {
        header_style.font_size = project_style.font_size = size;
        height = std::int32_t(header_style.calc_height("Hello", 200.0f));
        width = factor * height;
        return height <= logo_height;
    };
    measure(fit_font_size(61, measure));
}

// A node without a name or id still gives a row, with an empty string in that place.
project_folder projectListMenu::convert_meta_node_into_folder(const MetaDataNode& meta_node, project_type type) {
    return project_folder { .type = type, .project_name = meta_node.get_project_name().value_or(""),
                            .project_id = meta_node.get_project_id().value_or("") };
}

void projectListMenu::add_section(const std::optional<std::vector<MetaDataNode>>& nodes, const std::string& title,
                                  project_type type) {
    // A section without projects gets no heading either; two projects add three rows.
    if (!nodes || nodes->empty()) return;
    projects.push_back(project_folder { .type = project_type::NOT_A_PROJECT, .project_name = title, .project_id = {} });
    for (const MetaDataNode& node : *nodes) projects.push_back(convert_meta_node_into_folder(node, type));
}

void projectListMenu::update_user_project_strings(const std::vector<MetaDataNode>& user_projects, IMetaDataManager&) {
    add_section(user_projects, project_title, project_type::USER);
}

void projectListMenu::update_strings() {
    engine::log_line("--UPDATE GUI FOLDER STRINGS--");
    // Without this a second call would append every section again. The order of the calls below is
    // the order on screen.
    projects.clear();
    IMetaDataManager& meta_data_manager = file_manager->get_meta_data_manager();
    // May be null, which leaves out the user's own projects; the shared and sample sections do not
    // depend on signing in.
    IAuthenticationManager* auth = file_manager->get_authentication_manager();
    if (auth && (auth->are_we_authenticated() || auth->have_we_signed_in_before()))
        if (auto own = meta_data_manager.load_xml_data(file_type::users_application_project_meta))
            update_user_project_strings(*own, meta_data_manager);
    add_section(meta_data_manager.load_xml_data(file_type::shared_with), shared_title, project_type::SHARED);
    add_section(meta_data_manager.load_xml_data(file_type::application_sample), samples_title, project_type::SAMPLE);
    engine::log_line("-- END UPDATE GUI FOLDER STRINGS--");
}

const std::shared_ptr<engine::gui::GuiTexture>& projectListMenu::heading_texture(const std::string& title) const {
    // The method returns a reference, so the case without a match needs an empty pointer that
    // outlives the call.
    static const std::shared_ptr<engine::gui::GuiTexture> none;
    if (title == project_title) return project_title_tex;
    if (title == samples_title) return samples_title_tex;
    if (title == shared_title) return shared_title_tex;
    return none;
}

void projectListMenu::draw() {
    const engine::gui::LayoutOptions options { .width = float(width), .height = float(height),
                                               .max_width = float(screen_width) };
    // A copy: a press may rebuild the rows (a deletion) while they are walked.
    const std::vector<project_folder> rows = projects;
    for (const project_folder& row : rows) {
        bool pressed = false;
        if (row.type == project_type::NOT_A_PROJECT) {
            // A copy, because the background differs from heading to heading while header_style is
            // shared.
            GuiStyle style = header_style;
            style.normal.background = heading_texture(row.project_name);
            pressed = engine::gui::layout::button(" " + row.project_name, style, options);
        } else {
            pressed = engine::gui::layout::button("     " + row.project_name, project_style, options);
        }
        if (!pressed) continue;
        // Set before the delegate runs, so that the delegate sees the new project. A pressed
        // heading is stored as well, but runs nothing.
        selected_folder = row;
        if (row.type != project_type::NOT_A_PROJECT && on_project_touched_delegate) on_project_touched_delegate();
    }
}

} // namespace app
