#pragma once
// The local project store on one root folder (every screen passes the engine's persistent data
// folder). A plain service object owned by the screen that made it; it keeps no state between
// calls except the user folder, and every change is saved before the call returns.
//
// Index: names | construction | IMetaDataManager | user folder | private steps

#include "app/store/IMetaDataManager.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pugi {
class xml_node;
}

namespace app {

class MetaDataFile;


class MetaDataManager final : public IMetaDataManager {
public:
    // ---- Names in the folder tree ----------------------------------------------------------
    static constexpr const char* samples_folder = "samples";
    static constexpr const char* shared_with_folder = "shared";
    static constexpr const char* user_folder_prefix = "user_";
    static constexpr const char* project_folder_prefix = "project_";
    static constexpr const char* view_folder_prefix = "VIEW_";
    static constexpr const char* application_xml_file = "app_data.xml";
    static constexpr const char* server_xml_file = "meta.xml";
    static constexpr const char* server_sample_xml_file = "samples.xml";
    static constexpr const char* application_sample_xml_file = "samples_app.xml";
    static constexpr const char* shared_with_xml_file = "shared_with.xml";

    // ---- Element names of the metadata files ---------------------------------------------
    static constexpr const char* xml_root_heading = "Quorvel";
    static constexpr const char* xml_user_id_heading = "UserID";
    static constexpr const char* xml_project_count_heading = "ProjectCount";
    static constexpr const char* xml_project_heading = "Project";
    static constexpr const char* xml_project_name_heading = "ProjectName";
    static constexpr const char* xml_project_id_heading = "ProjectID";
    static constexpr const char* xml_view_count_heading = "ViewCount";
    static constexpr const char* xml_view_heading = "View";
    static constexpr const char* xml_view_name_heading = "ViewName";
    static constexpr const char* xml_view_id_heading = "ViewID";

    // ---- Construction: touches no file ---------------------------------------------------
    explicit MetaDataManager(std::string root_folder_path);
    // On the current engine's persistent data folder (an engine must exist).
    MetaDataManager();

    // ---- IMetaDataManager ------------------------------------------------------------------
    void append_meta_data_to_existing_project(const MetaDataNode& meta, file_type xml_type) override;
    void remove_project_from_xml(const std::string& project_id, file_type type) override;
    void remove_view_from_xml(const std::string& project_id, const std::string& view_id, file_type type) override;
    void append_new_meta_data(const MetaDataNode& meta, file_type xml_type) override;
    void init_app_meta_data(file_type type) override;
    void update_user_folder() override;
    std::optional<std::vector<MetaDataNode>> load_xml_data(file_type type) override;
    std::vector<MetaDataNode> get_new_projects_from_meta() override;
    std::vector<MetaDataNode> get_new_samples_from_meta() override;
    std::optional<std::vector<std::string>> load_project_ids(file_type type) override;
    std::vector<std::string> get_deprecated_sample_project_ids() override;
    std::vector<MetaDataNode> get_deprecated_sample_views() override;
    std::vector<view_folder> get_valid_views(const std::string& project_path) override;
    std::optional<std::string> get_user_folder() override;
    std::optional<std::string> get_xml_file_path(file_type type) override;
    std::string get_folder_path(folder_type type, bool createDirectoryIfItDoesNotExist) override;
    std::string get_folder_path_with_project_prefix(folder_type type) override;
    std::optional<std::string> get_view_path(const std::string& project_id, const std::string& view_id,
                                             folder_type type) override;
    std::optional<std::string> get_sky_box_folder(const project_folder& project) override;
    std::string get_face_texture_path(const view_folder& folder, int index) override;

    // ---- User folder -----------------------------------------------------------------------
    // Sets the user folder (a single safe name) and makes sure its "app_data.xml" exists.
    void set_user_folder(const std::string& folder);
    // "face0" to "face5", in the order of the cube faces.
    const std::array<std::string, 6>& view_image_filenames() const { return m_view_image_filenames; }
    const std::optional<std::string>& root_folder() const { return m_root_folder; }

private:
    void load_user_folder();
    // A project entry / a view entry of a metadata file, read child by child.
    static MetaDataNode load_xml_project_node(const pugi::xml_node& node);
    static meta_data_view load_xml_view_node(const pugi::xml_node& node);
    // The views of the old node, in order, that no view of the new node equals.
    static std::vector<meta_data_view> get_deprecated_views(const MetaDataNode& new_node,
                                                            const MetaDataNode& old_node);
    enum class WhenMissing { log, stay_silent };
    // Opens a metadata file; logs and gives nothing when it cannot be read (a missing file
    // without a word when asked to stay silent).
    std::optional<MetaDataFile> open_file(file_type type, WhenMissing when_missing);
    void save(const MetaDataFile& file);
    // Reads both files of a comparison; absent (nothing to compare) when either is unreadable.
    std::optional<std::pair<std::vector<MetaDataNode>, std::vector<MetaDataNode>>>
    load_pair(file_type server, file_type device);
    std::vector<MetaDataNode> get_new_nodes(file_type server, file_type device);
    std::optional<view_folder> load_view_folder(const std::string& project_dir, const std::string& name) const;
    std::string data_folder() const;

    std::array<std::string, 6> m_view_image_filenames;
    std::optional<std::string> m_root_folder;
    std::optional<std::string> m_user_folder;
};

} // namespace app
