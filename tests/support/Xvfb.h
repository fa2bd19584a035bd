#pragma once
// An X server for a test's lifetime: Xvfb on a display number it picks itself (-displayfd), so
// tests running side by side never race for one; stopped by its process id. `display()` is
// empty when none could be started.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace test_support {

class Xvfb {
public:
    explicit Xvfb(const std::string& screen = "1280x1024x24") {
        // Both ends close in the server but for the one made its descriptor 3 (the read end
        // may itself be 3 in a process that has closed it before: closing it by number there
        // would close the server's end).
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1 /* O_WRONLY */, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1 /* O_WRONLY */, 0);
        std::vector<std::string> args { "Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp" };
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (spawned != 0) {
            m_pid = -1;
            ::close(fds[0]);
            return;
        }
        // The server writes its display number and a line break once it accepts clients.
        std::string number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty() && std::all_of(number.begin(), number.end(), [](unsigned char d) { return std::isdigit(d); }))
            m_display = ":" + number;
        else
            stop();
    }
    ~Xvfb() { stop(); }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    const std::string& display() const { return m_display; }

private:
    void stop() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    pid_t m_pid { -1 };
    std::string m_display;
};

// The X display for the windows of this test process: DISPLAY when set, else an Xvfb of its own
// that outlives every window the process opens (an X client whose server goes away exits).
// Empty when none could be started.
inline const std::string& display_for_this_process() {
    static const std::string display = [] {
        if (const char* d = std::getenv("DISPLAY"); d && *d) return std::string(d);
        static Xvfb own("1600x1000x24");
        return own.display();
    }();
    return display;
}

} // namespace test_support
