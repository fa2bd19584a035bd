/*
 * Builds an XML tree in memory with pugixml, nesting views under projects in the order the vectors
 * give them, and then prints the whole tree to a string.
 */
#include "MetaXml.h"

#include <pugixml.hpp>

#include <sstream>

namespace {

void add_text(pugi::xml_node parent, const char* name, const std::string& text) {
    // The value goes into a text node, so pugixml escapes markup characters when saving: a name
    // "A&B" is written as A&amp;B.
    parent.append_child(name).append_child(pugi::node_pcdata).set_value(text.c_str());
}

} // namespace

std::string project_list_xml(std::optional<std::int64_t> user_id, const std::vector<ProjectRecord>& projects) {
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "utf-8";
    pugi::xml_node root = document.append_child("Quorvel");
    // Without an id the element is left out altogether, not written empty.
    if (user_id) add_text(root, "UserID", std::to_string(*user_id));
    add_text(root, "ProjectCount", std::to_string(projects.size()));
    for (const ProjectRecord& project : projects) {
        pugi::xml_node node = root.append_child("Project");
        add_text(node, "ProjectName", project.name);
        add_text(node, "ProjectID", std::to_string(project.id));
        // The count comes from the same vector as the loop below, so it matches the View elements
        // that follow.
        add_text(node, "ViewCount", std::to_string(project.views.size()));
        for (const ViewRecord& view : project.views) {
            pugi::xml_node view_node = node.append_child("View");
            add_text(view_node, "ViewName", view.name);
            add_text(view_node, "ViewID", std::to_string(view.id));
        }
    }
    std::ostringstream out;
    document.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}
