#pragma once
// Projects and their views. A project belongs to one user, or is a featured sample (no owner).
// Each view's archive is built once, when the view is added, and kept in the archive folder
// as "<view id>.zip"; the database records its file name.
#include "Clock.h"
#include "Database.h"
#include "ViewArchive.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct ViewRecord {
    std::int64_t id { 0 };
    std::string name;
};

struct ProjectRecord {
    std::int64_t id { 0 };
    std::optional<std::int64_t> owner_id;  // absent for a sample
    std::string name;
    std::vector<ViewRecord> views;         // in the order they were added

    [[nodiscard]] bool is_sample() const { return !owner_id.has_value(); }
};

class ProjectStore {
public:
    ProjectStore(Database& database, const Clock& clock, std::filesystem::path archive_folder)
        : m_database(database), m_clock(clock), m_archive_folder(std::move(archive_folder)) {}

    // A project of the user, or a sample when no owner is given, with the given views.
    // View names default to "View 1", "View 2", ... where none is given.
    [[nodiscard]] std::expected<ProjectRecord, Failure> create(std::optional<std::int64_t> owner_id, const std::string& name,
                                                               const std::vector<ViewFaces>& views,
                                                               const std::vector<std::string>& view_names = {});
    [[nodiscard]] std::expected<std::optional<ProjectRecord>, Failure> find(std::int64_t project_id);
    // The user's projects, or with no owner the samples, in id order.
    [[nodiscard]] std::expected<std::vector<ProjectRecord>, Failure> list(std::optional<std::int64_t> owner_id);
    [[nodiscard]] std::expected<std::vector<ProjectRecord>, Failure> list_all();
    // The archive file of a view of the project; nothing when the view is not in that project.
    [[nodiscard]] std::expected<std::optional<std::filesystem::path>, Failure> archive_of(std::int64_t project_id,
                                                                                         std::int64_t view_id);
    // Removes the project, its views and their archives; its shares end as withdrawn.
    [[nodiscard]] std::expected<bool, Failure> remove(std::int64_t project_id);

private:
    [[nodiscard]] std::expected<std::vector<ViewRecord>, Failure> views_of(Connection& db, std::int64_t project_id);
    [[nodiscard]] std::expected<std::vector<ProjectRecord>, Failure> read_projects(Connection& db, Statement& statement);

    Database& m_database;
    const Clock& m_clock;
    std::filesystem::path m_archive_folder;
};
