// ombrelux: the panorama viewer. Parses the command line, then hands over to the app.

#include "app/cli/App.h"
#include "app/cli/Options.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#ifndef OMBRELUX_VERSION
#define OMBRELUX_VERSION "0.1.0"
#endif

namespace {

// While TZ is unset, glibc checks the system's zone file again at every local-time conversion,
// and libzip converts two time stamps per entry of every archive a sync extracts. Naming that
// same file (glibc's ":path" form) once, when the user has not chosen a zone, lets glibc keep
// what it read: the same zone, without the repeated checks.
void name_the_system_time_zone() { ::setenv("TZ", ":/etc/localtime", 0); }

} // namespace

int main(int argc, char** argv) {
    name_the_system_time_zone();
    std::vector<std::string> args(argv + 1, argv + argc);
    auto options = app::parse_options(args);
    if (!options) {
        std::cerr << "ombrelux: " << options.error().message << " (see ombrelux --help)\n";
        return 2;
    }
    if (options->show_help) {
        std::cout << app::usage_text();
        return 0;
    }
    if (options->show_version) {
        std::cout << "ombrelux " << OMBRELUX_VERSION << "\n";
        return 0;
    }
    return app::run_app(*options);
}
