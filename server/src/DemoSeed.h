#pragma once
// The demo data set: a demo user with two projects, three featured samples, and a project of a
// second user shared with the demo user by a code, all rendered by the panorama generator
// with a distinct seed and label each. Seeding twice changes nothing and reports the same login.
#include "Backend.h"

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

struct DemoLogin {
    std::string user;
    std::string password;
    std::string share_code;
};

[[nodiscard]] std::expected<DemoLogin, Failure> seed_demo(Backend& backend, const std::filesystem::path& make_panorama);

// Runs the panorama generator with these arguments, without a shell: they go through as they
// are. Its output goes to our stderr.
[[nodiscard]] std::expected<void, Failure> run_generator(const std::filesystem::path& make_panorama, const std::vector<std::string>& arguments);
