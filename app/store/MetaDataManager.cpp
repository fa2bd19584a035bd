/*
 * Keeps the XML lists of projects and views and works out the folder paths that go with them. A
 * change opens the file for a file_type, edits its tree, brings the count elements in line and
 * saves; if a step before the save fails, the file on disk stays as it was. Comparisons load a
 * server list and a device list together and report what only one of them holds. Paths for user
 * data depend on m_user_folder, which is read from the server file on first need and then kept.
 * Failures are logged and reach callers at most as an empty or absent result.
 */
#include "app/store/MetaDataManager.h"

#include "app/store/MetaDataFile.h"
#include "app/store/SafeName.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

namespace app {

namespace fs = std::filesystem;

namespace {

// Ids come from server files; keep control characters out of the log.
std::string printable(std::string_view text) {
    // The cast matters where char is signed: bytes of 0x80 and above, as in UTF-8 text, would be
    // negative and be replaced too.
    std::string out(text);
    std::replace_if(out.begin(), out.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, '?');
    return out;
}

// Returns true when the id is refused, and the caller must then stop before it builds a path from
// it.
bool refuse_unsafe(std::string_view what, std::string_view id) {
    if (is_safe_path_component(id)) return false;
    engine::log_line("Refusing unsafe " + std::string(what) + " \"" + printable(id) + "\"");
    return true;
}

// A path below the data folder: no NUL and no ".." step that could climb out of it.
bool stays_inside(std::string_view relative) {
    if (relative.find('\0') != std::string_view::npos) return false;
    std::size_t start = 0;
    while (start <= relative.size()) {
        // Both slash kinds split the path, and min() turns "not found" into the end of the text.
        // "a/../b" gives "a" and then "..", which is refused, while "a..b" is one harmless step.
        // After the last step start becomes size + 1, which ends the loop.
        const std::size_t end = std::min(relative.find_first_of("/\\", start), relative.size());
        if (relative.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

// The type is tested as well as the name because processing instructions also carry names. A null
// node gives false.
bool is_element(const pugi::xml_node& node, const char* name) {
    return node.type() == pugi::node_element && std::string_view(node.name()) == name;
}

// Every element of that name below `scope`, in document order. Walks without recursion, so
// a deeply nested server file cannot exhaust the stack.
std::vector<pugi::xml_node> elements_named(const pugi::xml_node& scope, const char* name) {
    struct Collector : pugi::xml_tree_walker {
        const char* name;
        std::vector<pugi::xml_node> found;
        bool for_each(pugi::xml_node& node) override {
            if (is_element(node, name)) found.push_back(node);
            // True tells pugixml to go on; false would end the walk at the first match.
            return true;
        }
    } collector;
    collector.name = name;
    // traverse() is not const, so it is called on a copy of the handle. The copy refers to the
    // same node, and the handles found stay usable as long as the document lives.
    pugi::xml_node(scope).traverse(collector);
    return collector.found;
}

// Counts direct children only, unlike elements_named, so equal names deeper in the tree do not
// raise the result.
std::size_t count_children(const pugi::xml_node& parent, const char* name) {
    std::size_t count = 0;
    for (const pugi::xml_node& child : parent.children())
        if (is_element(child, name)) ++count;
    return count;
}

// The last project entry (a child of the root) whose "ProjectID" equals `id`; null when none.
pugi::xml_node last_project_with_id(const pugi::xml_node& root, std::string_view id) {
    // The search does not stop at a match, so with duplicate ids the entry nearest the end wins.
    // That is also where append_new_meta_data puts new entries. The handle returned belongs to the
    // open file's document.
    pugi::xml_node project;
    for (const pugi::xml_node& entry : root.children())
        for (const pugi::xml_node& field : entry.children())
            if (is_element(field, MetaDataManager::xml_project_id_heading) && id == field.text().get())
                project = entry;
    return project;
}

// Adds `delta` to a count element; a decrease never takes a count below 0 (a count of 0 or
// less stays as it is). A count that is not a decimal number is replaced by `recount`, the
// number of entries actually there, so that one bad value does not block every later change.
void adjust_count(pugi::xml_node count, int delta, std::size_t recount) {
    // Callers change the tree first, so recount already includes the change and delta is not added
    // to it. After one of 3 projects is removed, a count of "3" becomes 3 - 1 = 2, and a count of
    // "abc" becomes the recount, also 2.
    const std::optional<std::int32_t> value = parse_int32(count.text().get());
    if (!value) {
        engine::log_line(std::string("Replacing ") + count.name() + " \"" + printable(count.text().get()) +
                         "\" that is not a number by " + std::to_string(recount));
        count.text().set(static_cast<unsigned long long>(recount));
        return;
    }
    if (delta < 0 && *value <= 0) return;
    // Widened before adding, so 2147483647 + 1 does not overflow. The result no longer fits
    // parse_int32, so the next change replaces it by a recount.
    count.text().set(static_cast<long long>(*value) + delta);
}

void adjust_project_counts(const pugi::xml_node& root, int delta) {
    const std::size_t projects = count_children(root, MetaDataManager::xml_project_heading);
    // Adjusts each ProjectCount at any depth below the root, but the recount covers only Project
    // elements directly under the root.
    for (const pugi::xml_node& count : elements_named(root, MetaDataManager::xml_project_count_heading))
        adjust_count(count, delta, projects);
}

// A "ViewCount" holding the number of views listed, in its place before the first "View".
void add_view_count(pugi::xml_node project) {
    const pugi::xml_node first_view = project.child(MetaDataManager::xml_view_heading);
    pugi::xml_node count = first_view ? project.insert_child_before(MetaDataManager::xml_view_count_heading, first_view)
                                      : project.append_child(MetaDataManager::xml_view_count_heading);
    // Counts after the insertion, which is harmless because a ViewCount is not a View. Views
    // appended earlier in the same change are included, so the caller must not add them again.
    count.text().set(static_cast<unsigned long long>(count_children(project, MetaDataManager::xml_view_heading)));
}

// The view must have passed valid() first: name and id are optionals and are dereferenced here
// without a test.
void append_view_element(pugi::xml_node project, const meta_data_view& view) {
    pugi::xml_node element = project.append_child(MetaDataManager::xml_view_heading);
    element.append_child(MetaDataManager::xml_view_name_heading).text().set(view.view_name->c_str());
    element.append_child(MetaDataManager::xml_view_id_heading).text().set(view.view_id->c_str());
}

} // namespace

// ---- Construction ------------------------------------------------------------------------

MetaDataManager::MetaDataManager(std::string root_folder_path)
    : m_view_image_filenames { "face0", "face1", "face2", "face3", "face4", "face5" },
      m_root_folder(std::move(root_folder_path)) {}

MetaDataManager::MetaDataManager() : MetaDataManager(engine::Engine::current().data_dir().string()) {}

// ---- Metadata changes --------------------------------------------------------------------

void MetaDataManager::append_meta_data_to_existing_project(const MetaDataNode& meta, file_type xml_type) {
    std::optional<MetaDataFile> file = open_file(xml_type, WhenMissing::log);
    if (!file) return;
    const std::string id = meta.get_project_id().value_or("");
    // The id is tested for presence here because the fallback "" would otherwise match a project
    // whose ProjectID element is empty.
    pugi::xml_node project = meta.get_project_id() ? last_project_with_id(file->root(), id) : pugi::xml_node();
    if (!project) {
        engine::log_line("No project \"" + printable(id) + "\" in " + file->path() + " to add views to");
        return;
    }
    pugi::xml_node view_count;
    for (const pugi::xml_node& child : project.children())
        if (is_element(child, xml_view_count_heading)) view_count = child;

    int added = 0;
    for (const meta_data_view& view : meta.get_views()) {
        if (!view.is_new_view || !view.valid()) continue;
        append_view_element(project, view);
        ++added;
    }
    if (view_count) {
        // Must follow the loop above: if the old count is unreadable, the recount has to see the
        // views just appended.
        adjust_count(view_count, added, count_children(project, xml_view_heading));
    } else {
        engine::log_line("Adding the missing ViewCount of project \"" + printable(id) + "\" in " + file->path());
        add_view_count(project);
    }
    save(*file);
}

void MetaDataManager::remove_project_from_xml(const std::string& project_id, file_type type) {
    std::optional<MetaDataFile> file = open_file(type, WhenMissing::log);
    if (!file) return;
    const pugi::xml_node project = last_project_with_id(file->root(), project_id);
    if (!project) return;
    // Removed before the counts are adjusted, so that a recount no longer includes this project.
    // The handle must not be used after this.
    file->root().remove_child(project);
    adjust_project_counts(file->root(), -1);
    save(*file);
}

// Finds the view by the ViewID directly inside a View of the project; if several match, the last
// one is removed. The file is saved only when something was removed.
void MetaDataManager::remove_view_from_xml(const std::string& project_id, const std::string& view_id,
                                           file_type type) {
    std::optional<MetaDataFile> file = open_file(type, WhenMissing::log);
    if (!file) return;
    pugi::xml_node project = last_project_with_id(file->root(), project_id);
    if (!project) return;
    pugi::xml_node view_count;
    pugi::xml_node view;
    for (const pugi::xml_node& child : project.children()) {
        if (is_element(child, xml_view_count_heading)) view_count = child;
        if (!is_element(child, xml_view_heading)) continue;
        for (const pugi::xml_node& field : child.children())
            if (is_element(field, xml_view_id_heading) && view_id == field.text().get()) view = child;
    }
    // Both handles are needed before the tree is touched, so a view is not removed without its
    // count being adjusted.
    if (!view_count || !view) return;
    project.remove_child(view);
    adjust_count(view_count, -1, count_children(project, xml_view_heading));
    save(*file);
}

// Appends a whole project at the end of the root and raises the ProjectCount elements by one. An
// existing project with the same id is not looked for; later lookups by id then find the newer
// entry.
void MetaDataManager::append_new_meta_data(const MetaDataNode& meta, file_type xml_type) {
    std::optional<MetaDataFile> file = open_file(xml_type, WhenMissing::stay_silent);
    if (!file) return;
    // Has to come before the writes below, which dereference the project's name and id.
    if (!meta.check_valid()) {
        engine::log_line("Not adding a project without id, name or view count to " + file->path());
        return;
    }
    pugi::xml_node project = file->root().append_child(xml_project_heading);
    project.append_child(xml_project_name_heading).text().set(meta.get_project_name()->c_str());
    project.append_child(xml_project_id_heading).text().set(meta.get_project_id()->c_str());
    // Written from the node's own count, not from the number of View elements added below, where
    // invalid views are left out.
    project.append_child(xml_view_count_heading).text().set(meta.get_view_count());
    for (const meta_data_view& view : meta.get_views())
        if (view.valid()) append_view_element(project, view);
    adjust_project_counts(file->root(), +1);
    save(*file);
}

// Creates the file only when it is surely absent. If the lookup itself fails, nothing is written,
// since create_empty would replace a file that may well be there. The folder already exists by
// then if it could be made, because get_xml_file_path creates it.
void MetaDataManager::init_app_meta_data(file_type type) {
    const std::optional<std::string> path = get_xml_file_path(type);
    if (!path) return;
    std::error_code ec;
    if (fs::exists(*path, ec)) return;
    if (ec) {
        engine::log_line("cannot look for " + *path + ": " + ec.message());
        return;
    }
    if (auto created = MetaDataFile::create_empty(*path); !created) engine::log_line(created.error().message);
}

// Reads the user id again even when a folder is already set, unlike get_user_folder. If no usable
// id is found, the folder set before stays.
void MetaDataManager::update_user_folder() { load_user_folder(); }

// ---- Metadata reads and comparisons ------------------------------------------------------

std::optional<std::vector<MetaDataNode>> MetaDataManager::load_xml_data(file_type type) {
    auto file = open_file(type, WhenMissing::log);
    if (!file) return std::nullopt;
    std::vector<MetaDataNode> nodes;
    for (const pugi::xml_node& child : file->root().children()) {
        if (child.type() != pugi::node_element) continue;
        MetaDataNode node = load_xml_project_node(child);
        // Elements are not filtered by name, so check_valid decides what counts as a project. A
        // ProjectCount element, for example, arrives here as a node with no field set.
        if (node.check_valid()) nodes.push_back(std::move(node));
    }
    return nodes;
}

MetaDataNode MetaDataManager::load_xml_project_node(const pugi::xml_node& element) {
    MetaDataNode node;
    // When a name, id or count is repeated, the last one wins, while views add up in document
    // order.
    for (const pugi::xml_node& child : element.children()) {
        if (is_element(child, xml_project_name_heading)) node.set_project_name(child.text().get());
        if (is_element(child, xml_project_id_heading)) node.set_project_id(child.text().get());
        if (is_element(child, xml_view_count_heading)) {
            const std::optional<std::int32_t> count = parse_int32(child.text().get());
            if (!count) engine::log_line("Ignoring ViewCount \"" + printable(child.text().get()) + "\" that is not a number");
            // An unreadable count is stored as -1, so the node still gets a value and the rest of
            // the project is read as usual.
            node.set_view_count(count.value_or(-1));
        }
        if (is_element(child, xml_view_heading)) node.add_view(load_xml_view_node(child));
    }
    return node;
}

meta_data_view MetaDataManager::load_xml_view_node(const pugi::xml_node& element) {
    meta_data_view view;
    for (const pugi::xml_node& child : element.children()) {
        // An element without text gives an empty string, not an absent name; the field stays unset
        // only when the element itself is missing.
        if (is_element(child, xml_view_name_heading)) view.view_name = child.text().get();
        if (is_element(child, xml_view_id_heading)) view.view_id = child.text().get();
    }
    return view;
}

// Collects ProjectID elements at any depth and keeps duplicates and ids of incomplete projects,
// which load_xml_data would leave out.
std::optional<std::vector<std::string>> MetaDataManager::load_project_ids(file_type type) {
    auto file = open_file(type, WhenMissing::log);
    if (!file) return std::nullopt;
    std::vector<std::string> ids;
    for (const pugi::xml_node& element : elements_named(file->root(), xml_project_id_heading))
        ids.emplace_back(element.text().get());
    return ids;
}

std::vector<MetaDataNode> MetaDataManager::get_new_projects_from_meta() {
    return get_new_nodes(file_type::users_server_project_meta, file_type::users_application_project_meta);
}

std::vector<MetaDataNode> MetaDataManager::get_new_samples_from_meta() {
    return get_new_nodes(file_type::server_sample, file_type::application_sample);
}

std::vector<std::string> MetaDataManager::get_deprecated_sample_project_ids() {
    const auto files = load_pair(file_type::server_sample, file_type::application_sample);
    // With either file unreadable nothing is reported. Treating a missing server file as an empty
    // list would make each sample on the device look withdrawn.
    if (!files) return {};
    const auto& [server, device] = *files;
    std::vector<std::string> ids;
    // The id can be dereferenced because load_xml_data lets only nodes through that pass
    // check_valid.
    for (const MetaDataNode& node : device)
        if (std::find(server.begin(), server.end(), node) == server.end()) ids.push_back(*node.get_project_id());
    return ids;
}

// Covers samples that still exist on the server but have lost some views; samples gone as a whole
// are left to get_deprecated_sample_project_ids. With views 1, 2 and 3 on the device and 1 and 3
// on the server, the result is one node holding view 2.
std::vector<MetaDataNode> MetaDataManager::get_deprecated_sample_views() {
    const auto files = load_pair(file_type::server_sample, file_type::application_sample);
    if (!files) return {};
    const auto& [server, device] = *files;
    std::vector<MetaDataNode> result;
    for (const MetaDataNode& old_node : device) {
        const auto new_node = std::find(server.begin(), server.end(), old_node);
        if (new_node == server.end()) continue; // withdrawn whole
        const std::vector<meta_data_view> dropped = get_deprecated_views(*new_node, old_node);
        if (dropped.empty()) continue;
        // Carries only the project id and the dropped views. Name and view count are not set, so
        // do not treat it as a complete project.
        MetaDataNode node;
        node.set_project_id(old_node.get_project_id());
        for (const meta_data_view& view : dropped) node.add_view(view);
        result.push_back(std::move(node));
    }
    return result;
}

std::vector<meta_data_view> MetaDataManager::get_deprecated_views(const MetaDataNode& new_node,
                                                                  const MetaDataNode& old_node) {
    std::vector<meta_data_view> dropped;
    const auto& kept = new_node.get_views();
    for (const meta_data_view& view : old_node.get_views())
        if (std::find(kept.begin(), kept.end(), view) == kept.end()) dropped.push_back(view);
    return dropped;
}

// Keeps the server's order and compares whole nodes with their == operator. With projects 1, 2 and
// 3 on the server and 1 and 2 on the device, it returns 3.
std::vector<MetaDataNode> MetaDataManager::get_new_nodes(file_type server_type, file_type device_type) {
    const auto files = load_pair(server_type, device_type);
    if (!files) return {};
    const auto& [server, device] = *files;
    std::vector<MetaDataNode> fresh;
    for (const MetaDataNode& node : server)
        if (std::find(device.begin(), device.end(), node) == device.end()) fresh.push_back(node);
    return fresh;
}

std::optional<std::pair<std::vector<MetaDataNode>, std::vector<MetaDataNode>>>
MetaDataManager::load_pair(file_type server, file_type device) {
    std::optional<std::vector<MetaDataNode>> device_nodes = load_xml_data(device);
    std::optional<std::vector<MetaDataNode>> server_nodes = load_xml_data(server);
    // Both files are read before this test, so that problems with both reach the log. The pair
    // holds the server list first, although the device file is read first; callers unpack it in
    // that order.
    if (!device_nodes || !server_nodes) return std::nullopt;
    return std::pair { std::move(*server_nodes), std::move(*device_nodes) };
}

// ---- Views on the device -----------------------------------------------------------------

std::vector<view_folder> MetaDataManager::get_valid_views(const std::string& project_path) {
    if (!stays_inside(project_path)) {
        engine::log_line("Refusing project path \"" + printable(project_path) + "\" outside the data folder");
        return {};
    }
    const std::string project_dir = data_folder() + "/" + project_path;
    std::vector<view_folder> views;
    std::error_code ec;
    for (auto it = fs::directory_iterator(project_dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // A separate error code, so that one entry whose type cannot be read is skipped without
        // ending the whole listing.
        std::error_code type_ec;
        if (!it->is_directory(type_ec)) continue;
        if (auto view = load_view_folder(project_dir, it->path().filename().string())) views.push_back(*view);
    }
    // A project folder that does not exist simply has no views and is not worth a log line.
    if (ec && ec != std::errc::no_such_file_or_directory) engine::log_line("cannot list " + project_dir + ": " + ec.message());
    return views;
}

std::optional<view_folder> MetaDataManager::load_view_folder(const std::string& project_dir,
                                                             const std::string& name) const {
    const std::size_t prefix = std::string_view(view_folder_prefix).size();
    if (name.size() <= prefix) return std::nullopt; // no room for a view id
    const std::string dir = project_dir + "/" + name;
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code type_ec;
        if (!it->is_directory(type_ec)) files.push_back(it->path().filename().string());
    }
    if (ec) return std::nullopt;
    // Directory order is unspecified; sorting lines the files up with face0 to face5 for the
    // comparison by index below.
    std::sort(files.begin(), files.end());

    // The folder must hold exactly the six face images. One extra file makes the view invalid,
    // while subfolders were not collected and do no harm.
    if (files.size() != m_view_image_filenames.size()) return std::nullopt;
    std::string extension;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const fs::path file(files[i]);
        extension = file.extension().string();
        if (extension != ".jpg" && extension != ".png") return std::nullopt;
        if (file.stem().string() != m_view_image_filenames[i]) return std::nullopt;
    }
    // Cuts the prefix off to get the view id: "VIEW_12" gives "12". The length test at the top
    // ensures that the id is not empty.
    return view_folder { dir, extension, name.substr(prefix) };
}

// Prefers the data folder of the running engine and falls back to the root given at construction
// when there is no engine or its folder is empty.
std::string MetaDataManager::data_folder() const {
    if (const engine::Engine* engine = engine::Engine::current_or_null(); engine && !engine->data_dir().empty())
        return engine->data_dir().string();
    return m_root_folder.value_or("");
}

// ---- Paths -------------------------------------------------------------------------------

std::optional<std::string> MetaDataManager::get_user_folder() {
    // Loads on first use. If no usable id is found, the folder stays unset and the next call reads
    // the server file again.
    if (!m_user_folder) load_user_folder();
    return m_user_folder;
}

// Also creates the folder of the file, even for a mere lookup. The root path already ends in a
// slash, so the two files there are joined without one: root "/data" gives "/data/meta.xml" and
// "/data/samples/samples_app.xml".
std::optional<std::string> MetaDataManager::get_xml_file_path(file_type type) {
    switch (type) {
    case file_type::users_application_project_meta:
        return get_folder_path(folder_type::user, true) + "/" + application_xml_file;
    case file_type::users_server_project_meta:
        return get_folder_path(folder_type::root, true) + server_xml_file;
    case file_type::server_sample:
        return get_folder_path(folder_type::root, true) + server_sample_xml_file;
    case file_type::application_sample:
        return get_folder_path(folder_type::sample, true) + "/" + application_sample_xml_file;
    case file_type::shared_with:
        return get_folder_path(folder_type::shared_with, true) + "/" + shared_with_xml_file;
    }
    return std::nullopt;
}

std::string MetaDataManager::get_folder_path(folder_type type, bool createDirectoryIfItDoesNotExist) {
    std::string path = m_root_folder.value_or("") + "/";
    switch (type) {
    case folder_type::root: break;
    case folder_type::user: path += get_user_folder().value_or(""); break;
    case folder_type::sample: path += samples_folder; break;
    case folder_type::shared_with: path += shared_with_folder; break;
    }
    if (!createDirectoryIfItDoesNotExist) return path;
    std::error_code ec;
    // Whenever the probe gives false, create_directories runs and sets ec anew, so the error
    // logged is its own. The path is returned even then, and the caller notices the failure when
    // it uses the file.
    if (!fs::is_directory(path, ec)) fs::create_directories(path, ec);
    if (ec) engine::log_line("cannot create " + path + ": " + ec.message());
    return path;
}

std::string MetaDataManager::get_folder_path_with_project_prefix(folder_type type) {
    return get_folder_path(type, true) + "/" + project_folder_prefix;
}

std::optional<std::string> MetaDataManager::get_view_path(const std::string& project_id, const std::string& view_id,
                                                          folder_type type) {
    // Both ids are checked before the path is built, so a refused id does not create a folder
    // either. For a sample, project "7" and view "3" end in "samples/project_7/VIEW_3".
    if (refuse_unsafe("project id", project_id) || refuse_unsafe("view id", view_id)) return std::nullopt;
    return get_folder_path_with_project_prefix(type) + project_id + "/" + view_folder_prefix + view_id;
}

// The result is relative to the data folder and creates nothing on disk. A sample with id "7"
// gives "samples/project_7", while a shared project uses its id without the prefix: "shared/7".
std::optional<std::string> MetaDataManager::get_sky_box_folder(const project_folder& project) {
    if (project.type == project_type::NOT_A_PROJECT) return std::nullopt;
    if (refuse_unsafe("project id", project.project_id)) return std::nullopt;
    switch (project.type) {
    case project_type::USER:
        return get_user_folder().value_or("") + "/" + project_folder_prefix + project.project_id;
    case project_type::SAMPLE:
        return std::string(samples_folder) + "/" + project_folder_prefix + project.project_id;
    case project_type::SHARED:
        return std::string(shared_with_folder) + "/" + project.project_id;
    case project_type::NOT_A_PROJECT:
        break;
    }
    return std::nullopt;
}

// The index is not checked and has to be 0 to 5 to match the names load_view_folder accepts. Index
// 2 with ".png" ends in "/face2.png".
std::string MetaDataManager::get_face_texture_path(const view_folder& folder, int index) {
    return folder.view_folder_path + "/face" + std::to_string(index) + folder.file_extension;
}

// ---- User folder -------------------------------------------------------------------------

void MetaDataManager::set_user_folder(const std::string& folder) {
    if (refuse_unsafe("user folder", folder)) return;
    // Must be set before the next call, which asks for the user folder to build its path. With the
    // folder still unset, that would load it, come back here and never end.
    m_user_folder = folder;
    init_app_meta_data(file_type::users_application_project_meta);
}

void MetaDataManager::load_user_folder() {
    auto file = open_file(file_type::users_server_project_meta, WhenMissing::log);
    if (!file) return;
    std::optional<std::int32_t> user_id;
    // Searches the whole document, so a UserID outside the root element is found too. The last one
    // that is a number wins.
    for (const pugi::xml_node& element : elements_named(file->document(), xml_user_id_heading)) {
        const std::optional<std::int32_t> parsed = parse_int32(element.text().get());
        if (!parsed) engine::log_line("Ignoring UserID \"" + printable(element.text().get()) + "\" that is not a number");
        if (parsed) user_id = parsed;
    }
    // An absent id or -1 leaves the current folder alone. An id of 42 gives the folder "user_42".
    if (!user_id || *user_id == -1) return;
    set_user_folder(user_folder_prefix + std::to_string(*user_id));
}

// ---- Private steps -----------------------------------------------------------------------

std::optional<MetaDataFile> MetaDataManager::open_file(file_type type, WhenMissing when_missing) {
    // Finding the path may itself read the server file to learn the user folder. This does not go
    // round in circles, because the server file lies in the root folder and needs no user folder.
    const std::optional<std::string> path = get_xml_file_path(type);
    if (!path) return std::nullopt;
    auto file = MetaDataFile::open(*path);
    if (file) return std::move(*file);
    const bool missing = file.error().kind == MetaDataFileError::Kind::missing;
    if (!missing || when_missing == WhenMissing::log) engine::log_line(file.error().message);
    return std::nullopt;
}

// A failed save is only logged: the caller is not told, and the change is lost together with the
// in-memory document.
void MetaDataManager::save(const MetaDataFile& file) {
    if (auto saved = file.save(); !saved) engine::log_line(saved.error().message);
}

} // namespace app
