/*
 * Turns XML text into a key-to-text table for one language and answers lookups from it. Both
 * loading routes, resource and literal text, clear the table and meet in fill_from, which hands
 * the XML to parse and takes over the result only on success. An absent, unreadable or malformed
 * source leads to the built-in English copy, while a well-formed source without the language
 * leaves the table empty. parse is static and touches no member, so the fallback can use it as
 * well.
 */
#include "app/shell/Lang.h"

#include "app/shell/AppPreferences.h"
#include "app/shell/BuiltinLanguage.h"
#include "app/shell/LanguageType.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/Files.h"

#include "engine/ui/Fonts.h"

#include <pugixml.hpp>

#include <algorithm>
#include <unordered_set>

namespace app {

namespace {

std::size_t line_of(std::string_view text, std::ptrdiff_t offset) {
    if (offset < 0) return 0;
    const auto end = text.begin() + std::min<std::size_t>(static_cast<std::size_t>(offset), text.size());
    return 1 + static_cast<std::size_t>(std::count(text.begin(), end, '\n'));
}

bool is_blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// All character data inside `node`, markup dropped, in document order.
void append_text(const pugi::xml_node& node, std::string& out) {
    for (const pugi::xml_node& child : node.children()) {
        switch (child.type()) {
        case pugi::node_pcdata:
        case pugi::node_cdata: out += child.value(); break;
        case pugi::node_element: append_text(child, out); break;
        // Comments inside an entry add nothing to its text, while one directly under the language
        // element makes parse fail.
        default: break;
        }
    }
}

std::string node_kind(pugi::xml_node_type type) {
    switch (type) {
    case pugi::node_comment: return "a comment";
    case pugi::node_pcdata:
    case pugi::node_cdata: return "text";
    case pugi::node_pi:
    case pugi::node_declaration: return "a processing instruction";
    default: return "a non-element node";
    }
}

} // namespace

std::string_view builtin_language_xml() { return kBuiltinLanguageXml; }

std::expected<Lang::Section, LangError> Lang::parse(std::string_view xml, std::string_view language,
                                                    std::string_view source_name) {
    const std::string source(source_name);
    auto fail = [&](std::ptrdiff_t offset, const std::string& what) {
        return std::unexpected(LangError { source + " line " + std::to_string(line_of(xml, offset)) + ": " + what });
    };
    pugi::xml_document doc;
    // By default pugixml drops whitespace-only text and comments. The first extra flag preserves
    // an entry whose text is just spaces; the second keeps comments as nodes, so the loop below
    // can reject them.
    const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_comments;
    const pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size(), options, pugi::encoding_utf8);
    if (!parsed) return fail(parsed.offset, std::string("XML does not parse (") + parsed.description() + ")");
    const pugi::xml_node root = doc.document_element();
    if (!root) return fail(0, "no root element");

    Section section;
    const pugi::xml_node element = root.child(std::string(language).c_str());
    if (!element) return section;
    section.found = true;
    std::unordered_set<std::string> seen;
    for (const pugi::xml_node& entry : element.children()) {
        // Indentation between entries arrives as whitespace text because of parse_ws_pcdata. It
        // has to be skipped before the type check, or an indented file would fail as loose text.
        if (entry.type() == pugi::node_pcdata && is_blank(entry.value())) continue;
        if (entry.type() != pugi::node_element) {
            // Loose text is reported where its first visible character is.
            std::ptrdiff_t at = entry.offset_debug();
            if (entry.type() == pugi::node_pcdata) {
                const std::string_view value = entry.value();
                // Moves past the leading whitespace, so that a value of a newline, two spaces and
                // "abc" shifts the position by 3 and the error names the line holding "abc".
                at += static_cast<std::ptrdiff_t>(std::min(value.size(), value.find_first_not_of(" \t\r\n")));
            }
            return fail(at, node_kind(entry.type()) + " inside " + std::string(language));
        }
        std::string key = entry.attribute("name").value();
        // An entry without a "name" attribute gets the empty key, so a second such entry counts as
        // a duplicate too.
        if (!seen.insert(key).second)
            return fail(entry.offset_debug(), "duplicate key \"" + key + "\" in " + std::string(language));
        std::string text;
        append_text(entry, text);
        section.strings.emplace(std::move(key), std::move(text));
    }
    return section;
}

Lang::Lang() {
    engine::Engine& engine = engine::Engine::current();
    std::string language = engine.prefs().get_string(prefs::Language);
    if (language.empty()) language = LanguageType::English();
    setLanguage("language", language);
}

Lang::Lang(const std::string& path, const std::string& language, bool web) {
    if (web) setLanguageWeb(path, language);
    else setLanguage(path, language);
}

void Lang::setLanguage(const std::string& path, const std::string& language) {
    // Cleared first because fill_from returns without filling the table when the language is
    // missing; the texts of the previous language would otherwise stay.
    Strings = {};
    // A dot anywhere in the path, even in a folder name, counts as an extension: "language"
    // becomes "language.xml", "texts.xml" stays as it is.
    const std::string file = path.find('.') == std::string::npos ? path + ".xml" : path;
    const std::filesystem::path resource = engine::Engine::current().resource_path(file);
    if (resource.empty()) {
        engine::log_error("language resource \"" + path + "\" is missing; showing the built-in English texts");
        fill_from_builtin_english();
        return;
    }
    auto bytes = engine::read_file(resource);
    if (!bytes) {
        engine::log_error("language resource \"" + path + "\" cannot be read (" + bytes.error().message +
                          "); showing the built-in English texts");
        fill_from_builtin_english();
        return;
    }
    fill_from(*bytes, language, "language resource " + resource.filename().string());
}

void Lang::setLanguageWeb(const std::string& xmlText, const std::string& language) {
    Strings = {};
    fill_from(xmlText, language, "language text");
}

void Lang::fill_from(std::string_view xml, const std::string& language, std::string_view source_name) {
    auto section = parse(xml, language, source_name);
    if (!section) {
        engine::log_error(section.error().message + "; showing the built-in English texts");
        fill_from_builtin_english();
        return;
    }
    if (!section->found) {
        engine::log_error("The specified language does not exist: " + language);
        return;
    }
    Strings = std::move(section->strings);
    // The font atlas holds the glyphs of the languages shown, not of all (Chinese ones are many).
    if (auto* fonts = engine::Engine::current_or_null() ? engine::Engine::current().service<engine::ui::Fonts>() : nullptr)
        for (const auto& [key, text] : Strings) fonts->add_glyphs(text);
}

void Lang::fill_from_builtin_english() {
    // Calls parse directly, not fill_from, whose failure path leads back here: an unparsable
    // built-in copy would then recurse without end. As it is, a failure leaves the table empty.
    auto section = parse(builtin_language_xml(), LanguageType::English(), "built-in language copy");
    if (section) Strings = std::move(section->strings);
}

std::string Lang::getString(std::string_view name) const {
    auto it = Strings.find(std::string(name));
    if (it != Strings.end()) return it->second;
    engine::log_error("The specified string does not exist: " + std::string(name));
    return {};
}

} // namespace app
