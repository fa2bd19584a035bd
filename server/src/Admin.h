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

// The setting where a serving server notes its own address ("https://127.0.0.1:8443").
inline constexpr const char* served_at_setting = "served_at";
// The local admin path of one outbox message.
std::string admin_outbox_path(std::int64_t id, const std::string& key);

int run_admin(AdminContext context, const std::vector<std::string>& arguments);
