#pragma once
// The real binaries as a user runs them, for end-to-end tests and benchmarks: the reference
// server on a free loopback port with its own data folder, and the app's commands with their
// exit status and output. Every process started here is stopped by its own process id.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace test_support {
class Xvfb;
}

namespace e2e {

struct Finished {
    int status { -1 }; // exit status; -1 when it did not exit normally
    std::string out;
    std::string err;
    double cpu_seconds { 0.0 };  // user + system time of the process
    long peak_rss_kib { 0 };     // its largest resident set
};

// Runs a program to its end; `input` goes to its standard input.
Finished run(const std::filesystem::path& program, const std::vector<std::string>& args, const std::string& input = "");

class ReferenceServer {
public:
    // Starts `ombrelux-server --listen 127.0.0.1:0 --data-dir DIR [--seed-demo]` and waits for
    // the line naming its port. Absent (with the reason in `problem`) when it does not come up.
    static std::optional<ReferenceServer> start(const std::filesystem::path& binary, const std::filesystem::path& data_dir,
                                                bool seed_demo, std::string* problem = nullptr);
    ReferenceServer(ReferenceServer&& other) noexcept;
    ReferenceServer& operator=(ReferenceServer&&) = delete;
    ~ReferenceServer(); // SIGTERM, then SIGKILL after a grace period, to this pid only

    int port() const { return m_port; }
    std::string base_url() const { return "https://127.0.0.1:" + std::to_string(m_port); }
    std::filesystem::path ca_file() const { return m_data_dir / "ca.pem"; }
    // What --seed-demo printed.
    std::string demo_user, demo_password, demo_code;
    // An app configuration file pointing the "local" deployment at this server (or at another
    // port on loopback that leads to it, such as a SlowLink's).
    std::filesystem::path write_app_config(const std::filesystem::path& file, int port = 0) const;

private:
    ReferenceServer(pid_t pid, int port, std::filesystem::path data_dir) : m_pid(pid), m_port(port), m_data_dir(std::move(data_dir)) {}
    pid_t m_pid { -1 };
    int m_port { 0 };
    std::filesystem::path m_data_dir;
};

// A slow link on loopback: a TCP relay to 127.0.0.1:`to_port` that holds every chunk it relays,
// either way, for `delay` before passing it on. Stops (and closes every connection) when destroyed.
class SlowLink {
public:
    SlowLink(int to_port, std::chrono::milliseconds delay, std::size_t chunk = 16384);
    ~SlowLink();
    SlowLink(const SlowLink&) = delete;
    SlowLink& operator=(const SlowLink&) = delete;
    int port() const { return m_port; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    int m_port { 0 };
};

// An X server for a test's lifetime: Xvfb on a display nobody uses, stopped by its process id.
// `name()` is empty when none could be started.
class XDisplay {
public:
    XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;
    ~XDisplay();
    const std::string& name() const { return m_name; }

private:
    std::unique_ptr<test_support::Xvfb> m_server;
    std::string m_name;
};

// What a test of the app in a window starts from: one temporary folder holding a reference
// server seeded with its demo, the app's configuration for it and a device (data) folder, and an
// X display of its own, named in DISPLAY. The server and display are stopped and the folder
// removed when it goes; `problem` says what did not come up (empty when everything did).
struct WindowWorld {
    WindowWorld(const std::filesystem::path& server_binary, const std::string& folder_prefix,
                const std::string& device_name = "device");
    ~WindowWorld();
    WindowWorld(const WindowWorld&) = delete;
    WindowWorld& operator=(const WindowWorld&) = delete;

    std::string problem;
    std::filesystem::path dir, config, device;
    std::optional<ReferenceServer> server;
    std::optional<XDisplay> display;
};

} // namespace e2e
