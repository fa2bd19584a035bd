#pragma once
// The five metadata XML files. A value outside the enumeration names no file.

#include <cstdint>

namespace app {

enum class file_type : std::int32_t {
    users_application_project_meta = 0, // "app_data.xml" in the user folder
    users_server_project_meta = 1,      // "meta.xml" in the root folder (the server's answer)
    server_sample = 2,                  // "samples.xml" in the root folder (the server's answer)
    application_sample = 3,             // "samples_app.xml" in the "samples" folder
    shared_with = 4,                    // "shared_with.xml" in the "shared" folder
};

} // namespace app
