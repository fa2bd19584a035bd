#pragma once
// The string table of one screen: the texts of one language, read from the "language" resource.
// Each component that shows texts makes its own Lang when it starts; nothing is cached.
//
// A resource that is missing or malformed (bad XML, a duplicate key, a comment or loose text
// inside a language element) is reported with one error line naming the problem and its line;
// the table is then filled with the English texts of the copy built into the binary.

#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>

namespace app {

struct LangError {
    std::string message;  // "language resource line 12: duplicate key \"ok\" in English"
};

class Lang {
public:
    // Reads the "Language" preference ("English" when missing or empty) and loads "language".
    Lang();
    // web: path is the XML text itself; otherwise a resource name.
    Lang(const std::string& path, const std::string& language, bool web);

    // Loads resource `path` ("language" is resources/language.xml) for `language`.
    void setLanguage(const std::string& path, const std::string& language);
    // The same from XML text.
    void setLanguageWeb(const std::string& xmlText, const std::string& language);
    // The text under `name`; the empty string and an error line when the key is absent.
    std::string getString(std::string_view name) const;

    // Parses `xml` and returns the table of `language`. A missing language is not an error here:
    // it yields an empty table with found == false.
    struct Section {
        std::unordered_map<std::string, std::string> strings;
        bool found { false };
    };
    static std::expected<Section, LangError> parse(std::string_view xml, std::string_view language,
                                                   std::string_view source_name = "language resource");

    std::unordered_map<std::string, std::string> Strings;

private:
    void fill_from(std::string_view xml, const std::string& language, std::string_view source_name);
    void fill_from_builtin_english();
};

// The language resource as it was when the binary was built (English fallback).
std::string_view builtin_language_xml();

} // namespace app
