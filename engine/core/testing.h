/*
 * Builds an engine that a test can drive by hand and tears it down again. The constructor hands
 * the engine a manual clock and, if wanted, a fresh temporary folder; the test then moves time on
 * and runs frames through the wrapper. Destroying the wrapper also deletes the folder with all its
 * contents.
 */
#pragma once
// A headless engine for tests: manual clock, a throw-away data folder, log captured quietly.

#include "engine/core/Engine.h"

#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace engine::testing {

inline std::filesystem::path make_temp_dir(const std::string& tag = "ombrelux-test") {
    std::random_device rd;
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                (tag + "-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    return dir;
}

class TestEngine {
public:
    explicit TestEngine(bool with_data_dir = true) {
        if (with_data_dir) m_dir = make_temp_dir();
        auto clock = std::make_unique<ManualClock>();
        // Taken before the clock is moved into the options; the wrapper doesn't own it, so it must
        // not be used once the engine is gone.
        m_clock = clock.get();
        EngineOptions options;
        options.headless = true;
        options.data_dir = m_dir;
        options.clock = std::move(clock);
        options.console_log = false;
        m_engine = std::make_unique<Engine>(std::move(options));
    }
    ~TestEngine() {
        // The engine goes first, so its shutdown still finds the folder in place.
        m_engine.reset();
        // With an error code, a failed removal is ignored rather than thrown out of the
        // destructor.
        std::error_code ec;
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
    }
    Engine& engine() { return *m_engine; }
    ManualClock& clock() { return *m_clock; }
    const std::filesystem::path& data_dir() const { return m_dir; }
    // Runs n frames, advancing the clock by step seconds before each.
    void frames(int n, double step = 0.0) {
        for (int i = 0; i < n; ++i) {
            m_clock->advance(step);
            m_engine->run_frame();
        }
    }

private:
    std::filesystem::path m_dir;
    ManualClock* m_clock { nullptr };
    std::unique_ptr<Engine> m_engine;
};

} // namespace engine::testing
