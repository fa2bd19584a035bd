#pragma once
// Optional listener of a SyncManager: what each stream plans, fetches and records, and when it
// ends, also where a stream ends without calling its callback. The headless commands draw their
// progress from it. Called on the main thread, from inside the streams' tasks.

#include <cstdint>
#include <string>

namespace app {

enum class SyncStream { samples, shared, user };

// How a stream went. `failed` when something it should have brought did not arrive.
struct StreamReport {
    bool failed { false };
    std::string reason;          // the first problem, one line
    int views_fetched { 0 };     // views that arrived whole and were recorded
    int views_failed { 0 };      // views asked for that did not arrive
    int projects_recorded { 0 }; // projects added or extended in the record
};

class ISyncObserver {
public:
    virtual ~ISyncObserver() = default;

    // A request is about to go to the server (any stream).
    virtual void on_request(const std::string& /*url*/) {}
    // A project the stream is about to fetch `views` views of (0 for a project without views).
    virtual void on_project_planned(SyncStream, const std::string& /*project*/, int /*views*/) {}
    // One view answer: its size and whether the view now stands whole in the project folder.
    virtual void on_view_fetched(SyncStream, const std::string& /*project*/, std::uint64_t /*bytes*/, bool /*arrived*/) {}
    // A project done: how many of its planned views arrived; `recorded` when the record changed.
    virtual void on_project_done(SyncStream, const std::string& /*project*/, int /*arrived*/, int /*planned*/,
                                 bool /*recorded*/) {}
    // The stream has ended; nothing more comes from it in this run.
    virtual void on_stream_end(SyncStream, const StreamReport&) {}
    // An own project was deleted on the device and the server answered (`server_error` empty
    // when it accepted).
    virtual void on_project_deleted(const std::string& /*project_id*/, const std::string& /*server_error*/) {}
};

} // namespace app
