/*
 * Loads the secrets from a TOML file and checks their form against one table of rules. Each rule
 * ties a key to the member it fills, its exact length and its alphabet, so load is a single loop
 * over the table and stops at the first value that does not fit. default_file picks a path by
 * looking in fixed places and leaves reading it to load.
 */
#include "Secrets.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cctype>

namespace {

enum class Alphabet { lower_and_digits, letters_and_digits };

// The member pointer lets the loop in load store each value without naming the fields one by one.
struct Rule {
    const char* key;
    std::string Secrets::*field;
    std::size_t length;
    Alphabet alphabet;
};

// A new secret needs a row here as well as a member in Secrets; without the row its member stays
// empty and load reports nothing.
constexpr Rule rules[] = {
    {"code_lookup", &Secrets::code_lookup, 27, Alphabet::lower_and_digits},
    {"view_archive", &Secrets::view_archive, 27, Alphabet::lower_and_digits},
    {"share_exists", &Secrets::share_exists, 28, Alphabet::letters_and_digits},
    {"delete_project", &Secrets::delete_project, 22, Alphabet::letters_and_digits},
    {"share", &Secrets::share, 20, Alphabet::lower_and_digits},
    {"contacts", &Secrets::contacts, 26, Alphabet::letters_and_digits},
    {"withdraw", &Secrets::withdraw, 28, Alphabet::letters_and_digits},
};

// The lambda takes unsigned char because the character tests are undefined for negative values,
// which a plain char above 0x7f may have.
bool fits(const std::string& value, Alphabet alphabet) {
    return std::ranges::all_of(value, [alphabet](unsigned char c) {
        if (std::isdigit(c)) return true;
        switch (alphabet) {
        case Alphabet::lower_and_digits: return std::islower(c) != 0;
        case Alphabet::letters_and_digits: return std::isalpha(c) != 0;
        }
        return false;
    });
}

} // namespace

std::expected<Secrets, Failure> Secrets::load(const std::filesystem::path& file) {
    toml::table parsed;
    try {
        parsed = toml::parse_file(file.string());
    } catch (const toml::parse_error& error) {
        return std::unexpected(Failure{"cannot read " + file.string() + ": " + std::string(error.description())});
    }
    const toml::table* table = parsed["secrets"].as_table();
    if (!table) return std::unexpected(Failure{file.string() + " has no [secrets] table"});
    Secrets secrets;
    for (const Rule& rule : rules) {
        // A number or a boolean under the key gives no value here, just as an absent key does.
        std::optional<std::string> value = (*table)[rule.key].value<std::string>();
        if (!value) return std::unexpected(Failure{file.string() + ": secrets." + rule.key + " is missing or not a text"});
        // The message names the key and the expected form but not the value, which keeps the
        // secret out of logs.
        if (value->size() != rule.length || !fits(*value, rule.alphabet))
            return std::unexpected(Failure{file.string() + ": secrets." + rule.key + " must be " + std::to_string(rule.length) +
                                           (rule.alphabet == Alphabet::lower_and_digits ? " lower-case letters and digits"
                                                                                        : " letters and digits")});
        secrets.*rule.field = *value;
    }
    return secrets;
}

// For /opt/bin/server this tries /opt/bin/resources first, then /opt/share. The error_code
// overload does not throw, so a place that cannot be examined counts as absent. The last path is
// returned without a check, and load reports it if it cannot be read.
std::filesystem::path Secrets::default_file(const std::filesystem::path& binary) {
    std::error_code ec;
    const std::filesystem::path beside = binary.parent_path() / "resources" / "secrets.toml";
    if (std::filesystem::exists(beside, ec)) return beside;
    const std::filesystem::path installed = binary.parent_path().parent_path() / "share" / "ombrelux" / "resources" / "secrets.toml";
    if (std::filesystem::exists(installed, ec)) return installed;
    return std::filesystem::path(OMBRELUX_SOURCE_RESOURCES) / "secrets.toml";
}
