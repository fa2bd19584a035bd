/*
 * Lets tests write the store's input as short XML text and compare its output as one-line strings.
 * The text helpers nest views into projects and projects into a Quorvel element, and write_text
 * saves the result under one of the paths StoreTest provides. After the store has run,
 * outline_of_file parses the file again with pugixml, independently of the store's own loader,
 * while ids_of condenses returned nodes. Tests that use user files sign in first, since those
 * files live in the user's folder.
 */
#pragma once
// Small trees and metadata files for the store's tests, built in the test engine's data folder.

#include "app/store/MetaDataManager.h"
#include "engine/core/testing.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace store_test {

namespace fs = std::filesystem;

// Binary mode keeps the bytes exactly as given, and earlier content is replaced. The temporary
// stream is closed at the end of the statement, so the file is complete before the store reads it.
inline void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A missing file reads as an empty string, just like an empty one, so tests that care check
// fs::exists as well.
inline std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A folder holding empty files of these names.
inline void make_files(const fs::path& dir, const std::vector<std::string>& names) {
    fs::create_directories(dir);
    for (const std::string& name : names) write_text(dir / name, "");
}

inline std::vector<std::string> faces(const std::string& extension) {
    std::vector<std::string> names;
    for (int i = 0; i < 6; ++i) names.push_back("face" + std::to_string(i) + extension);
    return names;
}

// ---- Metadata text ---------------------------------------------------------------------

using Views = std::vector<std::pair<std::string, std::string>>; // (name, id)

// Names and ids go in unescaped, so a name containing "<" or "&" would spoil the document.
inline std::string view_xml(const std::string& name, const std::string& id) {
    return "<View><ViewName>" + name + "</ViewName><ViewID>" + id + "</ViewID></View>";
}

inline std::string project_xml(const std::string& name, const std::string& id, const std::string& view_count,
                               const Views& views = {}) {
    std::string xml = "<Project><ProjectName>" + name + "</ProjectName><ProjectID>" + id + "</ProjectID>";
    // An empty count leaves the ViewCount element out altogether. The count is a string so that
    // tests can pass values such as "2x", and it is not checked against the views.
    if (!view_count.empty()) xml += "<ViewCount>" + view_count + "</ViewCount>";
    for (const auto& [view_name, view_id] : views) xml += view_xml(view_name, view_id);
    return xml + "</Project>";
}

inline std::string quorvel(const std::string& body) { return "<Quorvel>" + body + "</Quorvel>"; }

inline app::MetaDataNode node(const std::string& id, const std::string& name, int view_count, const Views& views = {},
                              const std::vector<std::string>& new_view_ids = {}) {
    app::MetaDataNode node;
    node.set_project_id(id);
    node.set_project_name(name);
    node.set_view_count(view_count);
    for (const auto& [view_name, view_id] : views) {
        app::meta_data_view view;
        view.view_name = view_name;
        view.view_id = view_id;
        // A view is flagged as new when its id is in new_view_ids. An id there that matches no
        // view has no effect.
        for (const std::string& fresh : new_view_ids)
            if (fresh == view_id) view.set_new();
        node.add_view(view);
    }
    return node;
}

// The project ids of the nodes, comma-separated, for one-line comparisons.
inline std::string ids_of(const std::vector<app::MetaDataNode>& nodes) {
    std::string out;
    for (const app::MetaDataNode& n : nodes) out += (out.empty() ? "" : ",") + n.get_project_id().value_or("?");
    return out;
}

// The element tree of an XML file as one line: Quorvel[ProjectCount=0,Project[ProjectName=A,...]].
inline std::string outline(const pugi::xml_node& element) {
    std::string out = element.name();
    std::string inner;
    bool has_elements = false;
    for (const pugi::xml_node& child : element.children()) {
        if (child.type() != pugi::node_element) continue;
        has_elements = true;
        inner += (inner.empty() ? "" : ",") + outline(child);
    }
    // Once an element has child elements, its own text is left out. An empty element ends in "=",
    // as in ProjectID=.
    if (has_elements) return out + "[" + inner + "]";
    return out + "=" + element.text().get();
}

inline std::string outline_of_file(const fs::path& path) {
    pugi::xml_document document;
    if (!document.load_file(path.c_str())) return "<unparsable>";
    return outline(document.document_element());
}

// An engine with its own data folder and a store on that folder.
class StoreTest : public ::testing::Test {
protected:
    fs::path root() const { return env.data_dir(); }
    // Where each metadata file lives; user files under "user_42" once "meta.xml" names user 42.
    fs::path meta_xml() const { return root() / "meta.xml"; }
    fs::path samples_xml() const { return root() / "samples.xml"; }
    fs::path samples_app_xml() const { return root() / "samples" / "samples_app.xml"; }
    fs::path shared_xml() const { return root() / "shared" / "shared_with.xml"; }
    fs::path app_data_xml() const { return root() / "user_42" / "app_data.xml"; }
    // This replaces meta.xml as a whole. ProjectCount stays 0 even when projects are passed.
    void sign_in_user_42(const std::string& projects = "") {
        write_text(meta_xml(), quorvel("<UserID>42</UserID><ProjectCount>0</ProjectCount>" + projects));
    }

    // The engine must be declared before the store: members are initialised in this order, and the
    // store's initialiser asks env for its folder.
    engine::testing::TestEngine env;
    app::MetaDataManager store { env.data_dir().string() };
};

} // namespace store_test
