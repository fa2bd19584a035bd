#pragma once
// The picture of one project in the browser's list: on the "Preview" image of a thumbnail copy,
// it knows its project and shows face 0 of the project's first valid view, loaded from the file
// by the FileSprite on the same object (decoded off the main thread at the size shown). The
// template's own picture stays for a project without a valid view.

#include "app/store/IMetaDataManager.h"
#include "engine/core/Component.h"

#include <vector>

namespace app {

class Thumbnail : public engine::Cloneable<Thumbnail> {
public:
    // Copies the project only; the manager and the views are handed in again.
    Thumbnail() = default;
    Thumbnail(const Thumbnail& other) : Cloneable(other), project(other.project) {}

    void set_project_info(project_folder folder) { project = std::move(folder); }
    const project_folder& get_project_info() const { return project; }
    // Keeps the manager (which must outlive the thumbnail), lists the project's valid views and
    // asks for the first picture at the next frame.
    void set_meta_data_manager(IMetaDataManager* meta);
    // Starts loading face 0 of view `index`; nothing when there is no such view.
    void load_thumbnail_image(int index);
    const std::vector<view_folder>& get_views() const { return views; }

protected:
    void update() override;

private:
    project_folder project;
    IMetaDataManager* meta_data { nullptr };
    std::vector<view_folder> views;
    bool initialize_thumbnail_image { false };
};

} // namespace app
