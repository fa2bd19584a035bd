/*
 * Prints the recorded projects as text, one block per category in the order of a small table. Each
 * table row names a record file and a project type; the record gives the projects, and the store
 * then finds each project's folder and counts its views.
 */
#include "app/cli/CommandsList.h"

#include "app/store/IMetaDataManager.h"

#include <ostream>

namespace app {

namespace {

struct Category {
    const char* title;
    file_type record;
    project_type type;
};

void print_category(IMetaDataManager& store, const Category& category, std::ostream& out) {
    // Own projects are loaded only when there is a user folder; without one the category prints as
    // "(0)", just like a record that gives no list.
    auto projects = category.type == project_type::USER && !store.get_user_folder()
                        ? std::optional<std::vector<MetaDataNode>>()
                        : store.load_xml_data(category.record);
    const std::size_t count = projects ? projects->size() : 0;
    out << category.title << " (" << count << ")\n";
    if (!projects) return;
    for (const MetaDataNode& node : *projects) {
        project_folder folder { category.type, node.get_project_name().value_or(""), node.get_project_id().value_or("") };
        auto path = store.get_sky_box_folder(folder);
        // A project without a folder is still listed, with 0 views.
        const std::size_t views = path ? store.get_valid_views(*path).size() : 0;
        out << "  " << folder.project_id << "  " << folder.project_name << "  " << views << (views == 1 ? " view\n" : " views\n");
    }
}

} // namespace

void print_projects(IMetaDataManager& store, std::ostream& out) {
    const Category categories[] = {
        { "Featured samples", file_type::application_sample, project_type::SAMPLE },
        { "Own projects", file_type::users_application_project_meta, project_type::USER },
        { "Shared with me", file_type::shared_with, project_type::SHARED },
    };
    for (const Category& category : categories) print_category(store, category, out);
}

} // namespace app
