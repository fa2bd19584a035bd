/*
 * Loads a metadata XML file into a pugixml document and writes it back as a whole. Opening goes
 * from a missing-file probe through reading and parsing to finding the root element, and each
 * failure comes back as an error value, not an exception. Changes made through the node handles
 * stay in memory until save() is called. parse_int32 is the strict number reader for the text of
 * such files.
 */
#include "app/store/MetaDataFile.h"

#include "app/store/MetaDataManager.h"

#include <charconv>
#include <filesystem>
#include <sstream>

namespace app {

namespace {

bool file_is_missing(const std::string& path) {
    std::error_code ec;
    // A probe that fails, for example on a denied folder, sets ec and does not count as missing;
    // open() then goes on to read the file.
    return !std::filesystem::exists(path, ec) && !ec;
}

pugi::xml_node first_element_named(const pugi::xml_document& document, const char* name) {
    return document.find_node([name](pugi::xml_node node) {
        return node.type() == pugi::node_element && std::string_view(node.name()) == name;
    });
}

} // namespace

// The document lives on the heap because root points into it: moving a MetaDataFile moves only the
// pointer, so root and other node handles stay valid.
MetaDataFile::MetaDataFile(std::string path, std::unique_ptr<pugi::xml_document> document, pugi::xml_node root)
    : m_path(std::move(path)), m_document(std::move(document)), m_root(root) {}

std::expected<MetaDataFile, MetaDataFileError> MetaDataFile::open(const std::string& path) {
    using Kind = MetaDataFileError::Kind;
    if (file_is_missing(path)) return std::unexpected(MetaDataFileError { Kind::missing, "no file " + path });
    auto bytes = engine::read_file(path);
    if (!bytes) return std::unexpected(MetaDataFileError { Kind::unreadable, bytes.error().message });
    auto document = std::make_unique<pugi::xml_document>();
    const pugi::xml_parse_result parsed = document->load_buffer(bytes->data(), bytes->size());
    if (!parsed) {
        return std::unexpected(MetaDataFileError { Kind::unreadable, "cannot parse " + path + ": " +
                                                   parsed.description() + " at offset " +
                                                   std::to_string(parsed.offset) });
    }
    const pugi::xml_node root = first_element_named(*document, MetaDataManager::xml_root_heading);
    if (!root) {
        return std::unexpected(MetaDataFileError { Kind::unreadable, std::string("no ") +
                                                   MetaDataManager::xml_root_heading + " element in " + path });
    }
    return MetaDataFile(path, std::move(document), root);
}

// Replaces whatever is at the path, so callers must check first that no file is there.
std::expected<void, engine::FileError> MetaDataFile::create_empty(const std::string& path) {
    auto document = std::make_unique<pugi::xml_document>();
    pugi::xml_node root = document->append_child(MetaDataManager::xml_root_heading);
    root.append_child(MetaDataManager::xml_project_count_heading).text().set("0");
    return MetaDataFile(path, std::move(document), root).save();
}

std::expected<void, engine::FileError> MetaDataFile::save() const {
    std::ostringstream out;
    m_document->save(out, "  ");
    return engine::write_file_atomic(m_path, out.str());
}

std::optional<std::int32_t> parse_int32(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(blanks) - first + 1);
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        // from_chars takes a minus sign but no plus, so the plus is cut by hand; without this test
        // "+-5" would read as -5.
        if (text.starts_with('-')) return std::nullopt;
    }
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "12x" stops at the x and is refused, and "3000000000" is
    // refused as out of range.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace app
