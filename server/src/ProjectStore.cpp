/*
 * Keeps project and view rows in the database in step with the zip files in the archive folder.
 * The database transaction does not cover the files, so the order of steps matters: create writes
 * the archives before it commits the rows, and remove commits before it deletes the files. The
 * project queries share read_projects, which attaches the views.
 */
#include "ProjectStore.h"

#include "Names.h"

namespace fs = std::filesystem;

std::expected<ProjectRecord, Failure> ProjectStore::create(std::optional<std::int64_t> owner_id, const std::string& name,
                                                           const std::vector<ViewFaces>& views,
                                                           const std::vector<std::string>& view_names) {
    // All names are checked before the folder or the database is touched, so a bad name leaves
    // nothing behind.
    if (auto problem = check_display_name("project name", name)) return std::unexpected(Failure{*problem});
    for (const std::string& view_name : view_names)
        if (auto problem = check_display_name("view name", view_name)) return std::unexpected(Failure{*problem});
    std::error_code ec;
    fs::create_directories(m_archive_folder, ec);
    if (ec) return std::unexpected(Failure{"cannot create " + m_archive_folder.string() + ": " + ec.message()});

    auto db = m_database.lease(Database::Access::write);
    if (!db) return std::unexpected(db.error());
    auto transaction = Transaction::begin(**db);
    if (!transaction) return std::unexpected(transaction.error());
    if (auto ok = (*db)->run("INSERT INTO projects(owner_id, name, created_at) VALUES(?1, ?2, ?3)", owner_id, name, m_clock.now());
        !ok)
        return std::unexpected(ok.error());
    ProjectRecord project{(*db)->last_insert_id(), owner_id, name, {}};
    std::vector<fs::path> written;
    // Undoes the files of this call when a later step fails. Removal errors land in ec and are
    // ignored, so that the caller gets the failure that came first.
    auto forget_written = [&] {
        for (const fs::path& file : written) fs::remove(file, ec);
    };
    for (std::size_t i = 0; i < views.size(); ++i) {
        // With three views and the single name Hall, the names are Hall, View 2 and View 3.
        // Surplus names are checked above but not used.
        const std::string view_name = i < view_names.size() ? view_names[i] : "View " + std::to_string(i + 1);
        // The file is named after the row's id, which is known only after the insert: view 42
        // becomes 42.zip, and the UPDATE below then records that name.
        if (auto ok = (*db)->run("INSERT INTO views(project_id, name, archive) VALUES(?1, ?2, '')", project.id, view_name); !ok) {
            forget_written();
            return std::unexpected(ok.error());
        }
        const std::int64_t view_id = (*db)->last_insert_id();
        const std::string file_name = std::to_string(view_id) + ".zip";
        if (auto ok = write_view_archive(m_archive_folder / file_name, view_id, views[i]); !ok) {
            forget_written();
            return std::unexpected(ok.error());
        }
        written.push_back(m_archive_folder / file_name);
        if (auto ok = (*db)->run("UPDATE views SET archive = ?2 WHERE id = ?1", view_id, file_name); !ok) {
            forget_written();
            return std::unexpected(ok.error());
        }
        project.views.push_back(ViewRecord{view_id, view_name});
    }
    // By now the archives have been written, so a reader who sees the committed rows also finds
    // the files.
    if (auto ok = transaction->commit(); !ok) {
        forget_written();
        return std::unexpected(ok.error());
    }
    return project;
}

std::expected<std::optional<ProjectRecord>, Failure> ProjectStore::find(std::int64_t project_id) {
    auto db = m_database.lease();
    if (!db) return std::unexpected(db.error());
    auto statement = (*db)->prepare("SELECT id, owner_id, name FROM projects WHERE id = ?1", project_id);
    if (!statement) return std::unexpected(statement.error());
    auto projects = read_projects(**db, *statement);
    if (!projects) return std::unexpected(projects.error());
    if (projects->empty()) return std::nullopt;
    return std::move(projects->front());
}

std::expected<std::vector<ProjectRecord>, Failure> ProjectStore::list(std::optional<std::int64_t> owner_id) {
    auto db = m_database.lease();
    if (!db) return std::unexpected(db.error());
    // In SQL a comparison with NULL is not true even for NULL, so the samples need their own IS
    // NULL query.
    auto statement = owner_id ? (*db)->prepare("SELECT id, owner_id, name FROM projects WHERE owner_id = ?1 ORDER BY id", *owner_id)
                              : (*db)->prepare("SELECT id, owner_id, name FROM projects WHERE owner_id IS NULL ORDER BY id");
    if (!statement) return std::unexpected(statement.error());
    return read_projects(**db, *statement);
}

std::expected<std::vector<ProjectRecord>, Failure> ProjectStore::list_all() {
    auto db = m_database.lease();
    if (!db) return std::unexpected(db.error());
    auto statement = (*db)->prepare("SELECT id, owner_id, name FROM projects ORDER BY id");
    if (!statement) return std::unexpected(statement.error());
    return read_projects(**db, *statement);
}

std::expected<std::optional<fs::path>, Failure> ProjectStore::archive_of(std::int64_t project_id, std::int64_t view_id) {
    auto db = m_database.lease();
    if (!db) return std::unexpected(db.error());
    // Both ids must match, so a valid view id asked for under another project finds nothing.
    auto statement = (*db)->prepare("SELECT archive FROM views WHERE id = ?1 AND project_id = ?2", view_id, project_id);
    if (!statement) return std::unexpected(statement.error());
    auto row = statement->next();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::nullopt;
    return m_archive_folder / statement->column_text(0);
}

std::expected<bool, Failure> ProjectStore::remove(std::int64_t project_id) {
    auto db = m_database.lease(Database::Access::write);
    if (!db) return std::unexpected(db.error());
    auto transaction = Transaction::begin(**db);
    if (!transaction) return std::unexpected(transaction.error());
    // Collected first, because the file names could not be looked up once the rows are gone. The
    // inner block ends the statement's life before the writes begin.
    std::vector<std::string> archives;
    {
        auto statement = (*db)->prepare("SELECT archive FROM views WHERE project_id = ?1", project_id);
        if (!statement) return std::unexpected(statement.error());
        for (;;) {
            auto row = statement->next();
            if (!row) return std::unexpected(row.error());
            if (!*row) break;
            archives.push_back(statement->column_text(0));
        }
    }
    // The IS NULL test keeps the original time on shares that were withdrawn earlier.
    if (auto ok = (*db)->run("UPDATE shares SET withdrawn_at = ?2 WHERE project_id = ?1 AND withdrawn_at IS NULL", project_id,
                             m_clock.now());
        !ok)
        return std::unexpected(ok.error());
    if (auto ok = (*db)->run("DELETE FROM projects WHERE id = ?1", project_id); !ok) return std::unexpected(ok.error());
    // Read directly after the DELETE, whose row count it reports. An unknown id gives false, which
    // is still a success and not a Failure.
    const bool removed = (*db)->changes() > 0;
    if (auto ok = transaction->commit(); !ok) return std::unexpected(ok.error());
    // Deleting after the commit means that a failed commit leaves the files in place. An empty
    // name is skipped because joining it yields the archive folder itself. A file that cannot be
    // deleted does not change the result.
    std::error_code ec;
    for (const std::string& archive : archives)
        if (!archive.empty()) fs::remove(m_archive_folder / archive, ec);
    return removed;
}

// Works on the caller's connection instead of leasing a second one.
std::expected<std::vector<ViewRecord>, Failure> ProjectStore::views_of(Connection& db, std::int64_t project_id) {
    auto statement = db.prepare("SELECT id, name FROM views WHERE project_id = ?1 ORDER BY id", project_id);
    if (!statement) return std::unexpected(statement.error());
    std::vector<ViewRecord> views;
    for (;;) {
        auto row = statement->next();
        if (!row) return std::unexpected(row.error());
        if (!*row) return views;
        views.push_back(ViewRecord{statement->column_int(0), statement->column_text(1)});
    }
}

// Reads columns by position, so the statement must select id, owner_id and name in that order. The
// result keeps the statement's row order.
std::expected<std::vector<ProjectRecord>, Failure> ProjectStore::read_projects(Connection& db, Statement& statement) {
    std::vector<ProjectRecord> projects;
    for (;;) {
        auto row = statement.next();
        if (!row) return std::unexpected(row.error());
        if (!*row) break;
        projects.push_back(ProjectRecord{statement.column_int(0), statement.column_optional_int(1), statement.column_text(2), {}});
    }
    // The views take one more query per project, so 20 projects cost 21 queries. They run after
    // the project rows have been read to the end.
    for (ProjectRecord& project : projects) {
        auto views = views_of(db, project.id);
        if (!views) return std::unexpected(views.error());
        project.views = std::move(*views);
    }
    return projects;
}
