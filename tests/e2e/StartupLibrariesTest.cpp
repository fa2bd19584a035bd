// What the app's process loads: the headless commands and --headless runs never load SDL, GL or
// the window library; a window run loads them. Read from the dynamic loader's own account of
// every file it opens (LD_DEBUG=files), linked and opened later alike.

#include "tests/e2e/Processes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Names of the files the loader opened ("file=NAME [n];  needed by ..." or "dynamically loaded by").
std::set<std::string> loaded_files(const std::string& loader_log) {
    std::set<std::string> files;
    std::istringstream lines(loader_log);
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find("file=");
        const auto end = line.find(" [", at);
        if (at == std::string::npos || end == std::string::npos) continue;
        files.insert(fs::path(line.substr(at + 5, end - at - 5)).filename().string());
    }
    return files;
}

// The window's libraries among them.
std::set<std::string> window_files(const std::set<std::string>& files) {
    std::set<std::string> found;
    for (const std::string& f : files)
        for (const char* prefix : { "libSDL2", "libGL", "libOpenGL", "libEGL", "libX11", "libwayland", "ombrelux-window" })
            if (f.starts_with(prefix)) found.insert(f);
    return found;
}

std::string joined(const std::set<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += n + " ";
    return text;
}

class StartupLibraries : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        m_dir = fs::temp_directory_path() / ("ombrelux-startup-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(m_dir);
        std::string problem;
        auto started = e2e::ReferenceServer::start(OMBRELUX_SERVER_BINARY, m_dir / "server", true, &problem);
        ASSERT_TRUE(started) << problem;
        m_server.emplace(std::move(*started));
        m_config = m_server->write_app_config(m_dir / "app.toml");
    }
    void TearDown() override {
        m_server.reset();
        fs::remove_all(m_dir);
    }

    // Runs the app with the loader's account on; the files it opened.
    std::set<std::string> files_of(std::vector<std::string> args, const std::string& input = "", int expected_status = 0) {
        args.insert(args.end(), { "--data-dir", (m_dir / "device").string(), "--config", m_config.string(), "--deployment", "local" });
        ::setenv("LD_DEBUG", "files", 1);
        const e2e::Finished finished = e2e::run(OMBRELUX_APP_BINARY, args, input);
        ::unsetenv("LD_DEBUG");
        EXPECT_EQ(finished.status, expected_status) << args.front() << ": " << finished.out;
        return loaded_files(finished.err);
    }

    fs::path m_dir;
    std::optional<e2e::ReferenceServer> m_server;
    fs::path m_config;
};

TEST_F(StartupLibraries, HeadlessCommandsAndRunsLoadNoWindowLibrary) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> runs {
        { { "login", "--user", m_server->demo_user, "--password-stdin" }, m_server->demo_password + "\n" },
        { { "sync" }, "" },
        { { "list" }, "" },
        { { "get-code", m_server->demo_code }, "" },
        { { "--headless", "--frames", "3" }, "" },
    };
    for (const auto& [args, input] : runs) {
        const std::set<std::string> files = files_of(args, input);
        EXPECT_TRUE(files.contains("libcurl.so.4")) << args.front() << " opened: " << joined(files);
        EXPECT_EQ(joined(window_files(files)), "") << args.front() << " loaded window libraries";
    }
}

TEST_F(StartupLibraries, AWindowRunLoadsTheWindowLibraryAndSdl) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const std::set<std::string> files = files_of({ "--frames", "2" });
    ::unsetenv("SDL_VIDEODRIVER");
    const std::set<std::string> window = window_files(files);
    EXPECT_TRUE(window.contains("ombrelux-window.so")) << joined(files);
    EXPECT_TRUE(window.contains("libSDL2-2.0.so.0")) << joined(files);
}

} // namespace
