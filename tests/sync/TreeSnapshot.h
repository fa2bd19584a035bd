#pragma once
// Reads a folder tree into a map for comparisons in tests: relative path → content, with
// folders as "path/" → "" and links as "path" → "-> target".

#include <filesystem>
#include <map>
#include <string>

namespace app::testing {

std::map<std::string, std::string> snapshot(const std::filesystem::path& root);
void write_text(const std::filesystem::path& path, const std::string& text);
std::string read_text(const std::filesystem::path& path);

} // namespace app::testing
