// ombrelux: the panorama viewer. Parses the command line, then hands over to the app.

#include "app/cli/App.h"
#include "app/cli/Options.h"

#include <iostream>
#include <string>
#include <vector>

#ifndef OMBRELUX_VERSION
#define OMBRELUX_VERSION "0.1.0"
#endif

int main(int argc, char** argv) {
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
