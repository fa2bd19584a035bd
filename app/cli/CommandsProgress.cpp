/*
 * Gathers the events of the sync streams into counters and one outcome slot per stream, and prints
 * them. A slot is filled by a skip, a failure or a report, and each of these then checks whether
 * all slots are filled and fires the signal. View and byte counts are shared by all streams, so
 * the progress line shows the sync as a whole.
 */
#include "app/cli/CommandsProgress.h"

#include <cstdio>
#include <ostream>

namespace app {

namespace {

std::string megabytes(std::uint64_t bytes) {
    char text[32];
    // Decimal megabytes: 1500000 bytes give "1.5 MB".
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

const char* title(SyncStream stream) {
    switch (stream) {
    case SyncStream::samples: return "samples";
    case SyncStream::shared: return "shared";
    case SyncStream::user: return "own projects";
    }
    return "?";
}

} // namespace

CommandsProgress::CommandsProgress(std::ostream& out, bool terminal) : m_out(out), m_terminal(terminal) {}

void CommandsProgress::skip(SyncStream stream, std::string why) {
    m_streams[static_cast<std::size_t>(stream)].skipped = std::move(why);
    note_if_all_ended();
}

void CommandsProgress::end_failed(SyncStream stream, std::string why) {
    StreamState& state = m_streams[static_cast<std::size_t>(stream)];
    // A report that already came in stands, so an error after it does not replace its counts.
    if (state.report) return;
    StreamReport report;
    report.failed = true;
    report.reason = std::move(why);
    state.report = std::move(report);
    note_if_all_ended();
}

void CommandsProgress::note_if_all_ended() {
    if (all_ended()) m_all_ended->fire();
}

bool CommandsProgress::all_ended() const {
    // A slot with neither report nor skip counts as still running, so a stream that will not run
    // must be skipped or the signal never fires.
    for (const StreamState& s : m_streams)
        if (!s.report && !s.skipped) return false;
    return true;
}

bool CommandsProgress::any_failed() const {
    for (const StreamState& s : m_streams)
        if (s.report && s.report->failed) return true;
    return false;
}

void CommandsProgress::draw_line() {
    if (!m_terminal) return;
    const auto now = std::chrono::steady_clock::now();
    // The first draw and any draw where done has caught up with total pass at once. A view
    // arriving 40 ms after the last draw is counted but not shown until a later draw.
    if (m_line_drawn && m_views_done < m_views_total && now - m_last_draw < std::chrono::milliseconds(100)) return;
    m_last_draw = now;
    // Goes back to the line start and erases it, so a shorter project name leaves no remains of a
    // longer one.
    m_out << "\r\033[K" << "views " << m_views_done << "/" << m_views_total << "  " << megabytes(m_bytes);
    if (!m_current.empty()) m_out << "  " << m_current;
    m_out << std::flush;
    m_line_drawn = true;
}

void CommandsProgress::on_request(const std::string&) { ++m_requests; }

void CommandsProgress::on_project_planned(SyncStream, const std::string&, int views) {
    m_views_total += views;
    draw_line();
}

void CommandsProgress::on_view_fetched(SyncStream, const std::string& project, std::uint64_t bytes, bool) {
    ++m_views_done;
    m_bytes += bytes;
    m_current = project;
    draw_line();
}

void CommandsProgress::on_project_done(SyncStream stream, const std::string& project, int arrived, int planned, bool) {
    if (m_terminal) return;
    m_out << title(stream) << ": " << project << ": " << arrived << "/" << planned << " views\n" << std::flush;
}

void CommandsProgress::on_stream_end(SyncStream stream, const StreamReport& report) {
    m_streams[static_cast<std::size_t>(stream)].report = report;
    note_if_all_ended();
}

void CommandsProgress::print_summary(std::ostream& err) {
    // The progress line has no line end of its own, so the summary has to add one first.
    if (m_line_drawn) m_out << "\n";
    for (std::size_t i = 0; i < m_streams.size(); ++i) {
        const auto stream = static_cast<SyncStream>(i);
        const StreamState& s = m_streams[i];
        // A skip takes precedence over a report in the same slot.
        if (s.skipped) {
            m_out << title(stream) << ": skipped (" << *s.skipped << ")\n";
            continue;
        }
        if (!s.report) continue;
        m_out << title(stream) << ": " << (s.report->failed ? "failed" : "done") << ", " << s.report->views_fetched
              << " views fetched, " << s.report->projects_recorded << " projects recorded\n";
        if (s.report->failed) err << "ombrelux: sync of " << title(stream) << " failed: " << s.report->reason << "\n";
    }
    m_out << "requests: " << m_requests << " (besides the sign-in), " << megabytes(m_bytes) << " of archives\n" << std::flush;
}

} // namespace app
