#pragma once
// The fixed "secret" form values, one per group of endpoints, read from the secrets file that
// the app reads too. Every value must be present and of its agreed length and alphabet.
#include "Failure.h"

#include <expected>
#include <filesystem>
#include <string>

struct Secrets {
    std::string code_lookup;     // /share_code
    std::string view_archive;    // /share_download_view
    std::string share_exists;    // /check_if_shared_project_exists
    std::string delete_project;  // /delete_project
    std::string share;           // /share_with, /generic_share, /share_html_panorama
    std::string contacts;        // /get_shared_contacts, /get_generic_shared_contacts
    std::string withdraw;        // /delete_code, /delete_code_generic

    // Reads the [secrets] table of a TOML file and checks each value's form.
    [[nodiscard]] static std::expected<Secrets, Failure> load(const std::filesystem::path& file);
    // The file used when none is given: next to the binary, then the source tree's resources.
    [[nodiscard]] static std::filesystem::path default_file(const std::filesystem::path& binary);
};
