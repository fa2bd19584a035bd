#pragma once
// One metadata XML file read whole into a document, changed in memory and saved back whole.
// Saving is atomic (temp file in the same folder, fsync, rename): a crash leaves the old or the
// new file, never a torn one. Internal to the store; callers go through MetaDataManager.
//
// Index: errors | open / create | access | save | decimal text

#include "engine/platform/Files.h"

#include <pugixml.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace app {

struct MetaDataFileError {
    enum class Kind { missing, unreadable };
    Kind kind { Kind::unreadable };
    std::string message; // one line for the log, naming the file
};

class MetaDataFile {
public:
    // Reads and parses the file. Fails as `missing` when there is no file, as `unreadable`
    // when it cannot be read, is not well-formed XML or holds no "Quorvel" element.
    // Never touches the file on failure.
    [[nodiscard]] static std::expected<MetaDataFile, MetaDataFileError> open(const std::string& path);
    // Writes a new file: the root "Quorvel" with one "ProjectCount" holding "0".
    [[nodiscard]] static std::expected<void, engine::FileError> create_empty(const std::string& path);

    // The first "Quorvel" element anywhere in the document.
    pugi::xml_node root() const { return m_root; }
    pugi::xml_document& document() { return *m_document; }
    const std::string& path() const { return m_path; }

    // Serialises the document and replaces the file atomically.
    [[nodiscard]] std::expected<void, engine::FileError> save() const;

private:
    MetaDataFile(std::string path, std::unique_ptr<pugi::xml_document> document, pugi::xml_node root);

    std::string m_path;
    std::unique_ptr<pugi::xml_document> m_document;
    pugi::xml_node m_root;
};

// A 32-bit signed decimal integer ("42", "-1", "0042", surrounding blanks allowed), or absent.
std::optional<std::int32_t> parse_int32(std::string_view text);

} // namespace app
