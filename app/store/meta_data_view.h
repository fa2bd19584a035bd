#pragma once
// One view of a project as a metadata file records it. A plain value, copied freely.

#include <optional>
#include <string>

namespace app {

class meta_data_view {
public:
    // The defaults are the text "null", not absent values: a "View" read without a "ViewName"
    // child still counts as present, with the name "null".
    std::optional<std::string> view_id { "null" };
    std::optional<std::string> view_name { "null" };
    // Marks a view missing on the device; only such views are appended to an existing project.
    bool is_new_view { false };

    // Both id and name are present.
    bool valid() const { return view_id.has_value() && view_name.has_value(); }
    void set_new() { is_new_view = true; }

    // Same id and same name; a view renamed on the server is a different view.
    bool operator==(const meta_data_view& other) const;
};

} // namespace app
