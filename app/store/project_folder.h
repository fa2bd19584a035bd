#pragma once
// The category of a project and the small value record that names one project on the device.

#include <cstdint>
#include <string>

namespace app {

enum class project_type : std::int32_t {
    USER = 0,          // a project of the signed-in user
    SAMPLE = 1,        // a featured sample project, the same for every user
    SHARED = 2,        // a project another user shared by a share code
    NOT_A_PROJECT = 3, // a row of a project list that is a heading, not a project
};

// Copied, never shared. For a SHARED project the id is the share code.
struct project_folder {
    project_type type { project_type::USER };
    std::string project_name;
    std::string project_id;
};

} // namespace app
