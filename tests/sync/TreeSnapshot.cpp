/*
 * Turns a folder tree into a sorted map that can be compared with ==, and reads and writes whole
 * files in binary so that contents match byte for byte.
 */
#include "tests/sync/TreeSnapshot.h"

#include <fstream>
#include <sstream>

namespace app::testing {

namespace fs = std::filesystem;

std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> tree;
    std::error_code ec;
    // A missing root gives an empty map, as an empty folder does.
    if (!fs::exists(root, ec)) return tree;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::string relative = fs::relative(it->path(), root).generic_string();
        // Asked first because is_directory follows links and would list a link to a folder as a
        // folder.
        if (it->is_symlink()) tree[relative] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory()) tree[relative + "/"] = "";
        else tree[relative] = read_text(it->path());
    }
    return tree;
}

void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace app::testing
