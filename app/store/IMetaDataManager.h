#pragma once
// The local project store as the rest of the app sees it: the metadata files, the folder tree
// and the views on the device. MetaDataManager implements it; tests put fakes in its place.
//
// Index: metadata changes | metadata reads and comparisons | views | paths
//
// Failures never cross this interface as exceptions. A file that cannot be read gives an absent
// list where the result can be absent, and nothing to add or remove in the comparisons; a change
// that cannot be made leaves the file as it was. Either way one line goes to the log.

#include "app/store/MetaDataNode.h"
#include "app/store/file_type.h"
#include "app/store/folder_type.h"
#include "app/store/project_folder.h"
#include "app/store/view_folder.h"

#include <optional>
#include <string>
#include <vector>

namespace app {

class IMetaDataManager {
public:
    virtual ~IMetaDataManager() = default;

    // ---- Metadata changes: each reads the file, changes it and saves it before returning ----
    // Appends the node's views marked new to its project, already in the file; raises "ViewCount".
    virtual void append_meta_data_to_existing_project(const MetaDataNode& meta, file_type xml_type) = 0;
    // Removes the last project entry with this id and lowers "ProjectCount".
    virtual void remove_project_from_xml(const std::string& project_id, file_type type) = 0;
    // Removes the last entry of this view from the project and lowers its "ViewCount".
    virtual void remove_view_from_xml(const std::string& project_id, const std::string& view_id, file_type type) = 0;
    // Appends the whole project and raises "ProjectCount". A missing file: nothing, silently.
    virtual void append_new_meta_data(const MetaDataNode& meta, file_type xml_type) = 0;
    // Creates an empty file (root and "ProjectCount" 0) when there is none; an existing one stays.
    virtual void init_app_meta_data(file_type type) = 0;
    // Reads the user id from "meta.xml" again; call after writing a fresh "meta.xml".
    virtual void update_user_folder() = 0;

    // ---- Metadata reads and comparisons -------------------------------------------------
    // The complete project entries, in file order; absent when the file cannot be read.
    virtual std::optional<std::vector<MetaDataNode>> load_xml_data(file_type type) = 0;
    // Projects in "meta.xml" that "app_data.xml" lacks, in "meta.xml" order.
    virtual std::vector<MetaDataNode> get_new_projects_from_meta() = 0;
    // Samples in "samples.xml" that "samples_app.xml" lacks, in "samples.xml" order.
    virtual std::vector<MetaDataNode> get_new_samples_from_meta() = 0;
    // Every "ProjectID" text in document order, duplicates included; absent when unreadable.
    virtual std::optional<std::vector<std::string>> load_project_ids(file_type type) = 0;
    // Ids of samples on the device that the server no longer lists, in device order.
    virtual std::vector<std::string> get_deprecated_sample_project_ids() = 0;
    // Per sample the server still lists: a node with its id and the views the server dropped.
    virtual std::vector<MetaDataNode> get_deprecated_sample_views() = 0;

    // ---- Views on the device ------------------------------------------------------------
    // The view directories of a project (a path as get_sky_box_folder gives it) that hold six
    // complete faces, in directory-listing order; empty when the folder does not exist.
    virtual std::vector<view_folder> get_valid_views(const std::string& project_path) = 0;

    // ---- Paths: plain concatenation; ids must be single safe path components ---------------
    // "user_" + user id, read from "meta.xml" on first use; absent while no user is known.
    virtual std::optional<std::string> get_user_folder() = 0;
    // Where a metadata file lives; creates its folder. Absent for a value that names no file.
    virtual std::optional<std::string> get_xml_file_path(file_type type) = 0;
    // A category folder (the root ends in a separator); creates it when asked to.
    virtual std::string get_folder_path(folder_type type, bool createDirectoryIfItDoesNotExist) = 0;
    // The category folder + "/project_", ready for a project id; creates the category folder.
    virtual std::string get_folder_path_with_project_prefix(folder_type type) = 0;
    // A view directory of a user or sample project; absent (and logged) for an unsafe id.
    virtual std::optional<std::string> get_view_path(const std::string& project_id, const std::string& view_id,
                                                     folder_type type) = 0;
    // The project's folder relative to the data folder; absent for NOT_A_PROJECT or an unsafe id.
    virtual std::optional<std::string> get_sky_box_folder(const project_folder& project) = 0;
    // The path of face `index` (0 to 5) of a view, with the view's extension.
    virtual std::string get_face_texture_path(const view_folder& folder, int index) = 0;
};

} // namespace app
