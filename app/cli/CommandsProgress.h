#pragma once
// What `ombrelux sync` shows while the streams run: on a terminal one progress line (views done
// of total, bytes so far, current project), otherwise one line per finished project; then one
// line per stream. It also tells the command when every stream has ended.

#include "app/sync/ISyncObserver.h"
#include "engine/core/Task.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace app {

class CommandsProgress : public ISyncObserver {
public:
    CommandsProgress(std::ostream& out, bool terminal);

    // A stream that will not run in this sync (the user stream without a sign-in).
    void skip(SyncStream stream, std::string why);
    bool all_ended() const;
    // Fired once every stream has ended or was skipped: what the command waits on.
    engine::Signal all_ended_signal() const { return m_all_ended; }
    // A stream whose task ended without reporting (it threw): ended, failed for `why`.
    void end_failed(SyncStream stream, std::string why);
    bool any_failed() const;
    // One line per stream, after all have ended; failures also to `err`.
    void print_summary(std::ostream& err);

    void on_request(const std::string& url) override;
    void on_project_planned(SyncStream stream, const std::string& project, int views) override;
    void on_view_fetched(SyncStream stream, const std::string& project, std::uint64_t bytes, bool arrived) override;
    void on_project_done(SyncStream stream, const std::string& project, int arrived, int planned, bool recorded) override;
    void on_stream_end(SyncStream stream, const StreamReport& report) override;

private:
    struct StreamState {
        std::optional<StreamReport> report;
        std::optional<std::string> skipped;
    };
    // Redraws the line, at most ten times a second except for the last view.
    void draw_line();
    void note_if_all_ended();

    std::ostream& m_out;
    bool m_terminal { false };
    int m_requests { 0 };
    int m_views_total { 0 };
    int m_views_done { 0 };
    std::uint64_t m_bytes { 0 };
    std::string m_current;
    bool m_line_drawn { false };
    std::chrono::steady_clock::time_point m_last_draw;
    std::array<StreamState, 3> m_streams;
    engine::Signal m_all_ended { engine::make_signal() };
};

} // namespace app
