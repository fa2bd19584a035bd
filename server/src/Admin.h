#pragma once
// The admin commands, run on the data folder directly (also while the server is running:
// the database allows it). Passwords are read from the input stream, never from arguments.
// Returns the process exit status; messages go to out and err.
#include "Backend.h"

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

struct AdminContext {
    Backend& backend;
    std::filesystem::path make_panorama;
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
};

int run_admin(AdminContext context, const std::vector<std::string>& arguments);
