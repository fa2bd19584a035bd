/*
 * Runs the browser's sync streams as engine tasks and condenses their reports into one status
 * line. start() builds the managers, registers this component as observer and launches the
 * streams; the sync manager reports back through the on_* methods, which update the shared
 * counters and lists and then call show_status(). A stream counts as live only while it is in
 * m_running, and reports from a stream outside that set are dropped.
 */
#include "app/browser/SyncProjectController.h"

#include "app/browser/InitialFoldersController.h"
#include "app/browser/MainGUI.h"
#include "app/net/URL_repo.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/ui/Text.h"

#include <algorithm>

namespace app {

namespace {

// Replaces the first "{0}" and then the first "{1}"; a mark missing from the pattern is skipped.
// "{0} of {1} views" with 3 and 8 becomes "3 of 8 views".
std::string fill(std::string pattern, const std::string& a, const std::string& b = {}) {
    for (auto [mark, value] : { std::pair<std::string_view, const std::string&> { "{0}", a }, { "{1}", b } })
        if (const std::size_t at = pattern.find(mark); at != std::string::npos) pattern.replace(at, mark.size(), value);
    return pattern;
}

} // namespace

std::string sync_status_line(const SyncStatusTexts& texts, bool running, int views_done, int views_planned,
                             const std::vector<SyncStream>& failed) {
    // Failures are held back while any stream still runs; they appear once the last one has ended.
    if (running) {
        // Until some project has been planned there is no total to count against, so the plain
        // text stands alone.
        if (views_planned <= 0) return texts.arriving;
        // The minimum keeps the count from passing the total: 9 done of 8 planned reads as 8 of 8.
        return texts.arriving + " · " + fill(texts.views_done, std::to_string(std::min(views_done, views_planned)),
                                            std::to_string(views_planned));
    }
    if (failed.empty()) return {};
    std::string names;
    for (SyncStream s : failed) {
        const std::string& name = s == SyncStream::samples ? texts.samples : s == SyncStream::user ? texts.user : texts.shared;
        // The check is on the text, so categories that share one localised name are listed once.
        if (names.find(name) != std::string::npos) continue;
        names += (names.empty() ? "" : ", ") + name;
    }
    return fill(texts.failed, names);
}

void SyncProjectController::start() {
    // The object assigned by the scene is preferred, then any URL_repo found in the scene. With
    // neither, the authentication manager is built without one.
    URL_repo* repo = nullptr;
    if (engine::GameObject* o = url_repo.get()) repo = o->get_component<URL_repo>();
    if (!repo) repo = scene().find_component<URL_repo>();
    const std::string data = engine().data_dir().string();
    auth_manager = repo ? std::make_unique<AuthenticationManager>(*repo) : std::make_unique<AuthenticationManager>();
    auth_manager->set_path_to_remember_me_token(data);
    // Built in dependency order: the request object takes the authentication manager, and the sync
    // manager takes references to all three, so they must exist before it.
    server_request_manager = std::make_unique<ServerRequest>(auth_manager.get());
    meta_data_manager = std::make_unique<MetaDataManager>(data);
    sync_manager = std::make_unique<SyncManager>(*auth_manager, *meta_data_manager, *server_request_manager);
    sync_manager->set_observer(this);

    Lang lang;
    m_texts = SyncStatusTexts { lang.getString("sync_arriving"), lang.getString("sync_views_done"),
                                lang.getString("sync_failed"),   lang.getString("sample"),
                                lang.getString("projects"),      lang.getString("shared_with_me") };

    sync_manager->init_folders();
    // The callbacks hold a weak handle and test it, because a stream may finish after this
    // component is gone.
    engine::Weak<SyncProjectController> self(this);
    // Filled before any task starts. A stream that ended at once would otherwise have its report
    // dropped, and adding it afterwards would leave the line busy for good.
    m_running = { SyncStream::samples, SyncStream::shared };
    if (auth_manager->have_we_signed_in_before()) m_running.insert(SyncStream::user);
    show_status();
    start_task(sync_manager->sync_samples([self] {
        if (SyncProjectController* c = self.get()) c->update_projects();
    }));
    start_task(sync_manager->sync_shared_views([self] {
        if (SyncProjectController* c = self.get()) c->update_gui();
    }));
    if (m_running.contains(SyncStream::user)) engine().tasks().start(m_user_key.get(), user_chain());
}

engine::Task SyncProjectController::user_chain() {
    // The token sign-in calls its action whatever the outcome; the user stream follows either way.
    co_await auth_manager->authenticate(Action {});
    after_authentication();
}

void SyncProjectController::after_authentication() {
    engine::Weak<SyncProjectController> self(this);
    // Started under the same key as the sign-in, so a sign-out cancels whichever of the two is
    // under way.
    engine().tasks().start(m_user_key.get(), sync_manager->sync_user_projects([self] {
        if (SyncProjectController* c = self.get()) c->update_projects();
    }));
}

void SyncProjectController::stop_user_stream() {
    // The task is cancelled before the stream leaves m_running, and later reports from it are then
    // ignored. Views it had already planned or fetched stay in the totals. erase() returns 0 when
    // the stream had already ended, and then nothing is logged.
    engine().tasks().cancel_owner(m_user_key.get());
    if (m_running.erase(SyncStream::user) > 0) engine::log_line("User project sync stopped: signed out");
    show_status();
}

void SyncProjectController::on_destroy() {
    // The user chain has its own owner key, so it is cancelled separately from the tasks started
    // with start_task(). The sync manager lives until the members are destroyed, so it must drop
    // its pointer to this observer now; it is null if start() never ran.
    engine().tasks().cancel_owner(m_user_key.get());
    stop_all_tasks();
    if (sync_manager) sync_manager->set_observer(nullptr);
}

MainGUI* SyncProjectController::browser() const {
    engine::GameObject* o = mainGUI.get();
    MainGUI* gui = o ? o->get_component<MainGUI>() : nullptr;
    // An inactive browser counts as absent, so update_projects() does nothing while that screen is
    // hidden.
    return gui && gui->is_active_and_enabled() ? gui : nullptr;
}

void SyncProjectController::update_projects() {
    if (MainGUI* gui = browser()) gui->update_projects();
}

void SyncProjectController::update_gui() {
    if (engine::GameObject* o = initial_folder_controller.get())
        if (auto* c = o->get_component<InitialFoldersController>()) c->update_gui();
}

// Needs start() to have run, since it creates the sync manager. Deleting a user project is a task
// with no completion action; a shared project is deleted by a direct call, and samples are left
// alone.
void SyncProjectController::delete_project(const project_folder& folder) {
    switch (folder.type) {
    case project_type::USER: start_task(sync_manager->delete_project(folder.project_id, {})); break;
    case project_type::SHARED: sync_manager->delete_shared_project(folder.project_id); break;
    case project_type::SAMPLE:
    case project_type::NOT_A_PROJECT: break;
    }
}

void SyncProjectController::on_project_planned(SyncStream stream, const std::string&, int views) {
    if (!m_running.contains(stream)) return;
    // Totals add up over all streams, so 5 views from one and 3 from another give 8. A negative
    // count adds nothing instead of lowering the sum.
    m_views_planned += std::max(views, 0);
    show_status();
}

void SyncProjectController::on_view_fetched(SyncStream stream, const std::string&, std::uint64_t, bool arrived) {
    // A view that did not arrive is not counted, so the done figure can stay below the planned
    // one.
    if (!m_running.contains(stream) || !arrived) return;
    ++m_views_done;
    show_status();
}

void SyncProjectController::on_stream_end(SyncStream stream, const StreamReport& report) {
    // erase() doubles as the gate: a second end report, or one after sign-out, finds nothing to
    // remove and cannot add a failure twice.
    if (m_running.erase(stream) == 0) return;
    if (report.failed) {
        m_failed.push_back(stream);
        engine::log_line("Sync stream failed: " + report.reason);
    }
    show_status();
}

void SyncProjectController::show_status() {
    engine::GameObject* line = status_line.get();
    if (!line || !m_texts) return;
    const bool running = !m_running.empty();
    const std::string text = sync_status_line(*m_texts, running, m_views_done, m_views_planned, m_failed);
    // The text goes to the "Text" child if there is one, otherwise to the line object itself. An
    // empty text hides the whole line.
    engine::GameObject* label = line->find_child("Text");
    if (auto* t = label ? label->get_component<engine::ui::Text>() : line->get_component<engine::ui::Text>()) t->set_text(text);
    line->set_active(!text.empty());
    if (engine::GameObject* busy = line->find_child("Busy")) busy->set_active(running);
}

} // namespace app
