#pragma once
// One view directory on the device that holds six complete faces.

#include <string>

namespace app {

struct view_folder {
    std::string view_folder_path; // absolute path of the view's directory
    std::string file_extension;   // ".jpg" or ".png", with the dot; used for all six faces
    std::string view_id;          // the directory name without its "VIEW_" prefix
};

} // namespace app
