/*
 * Runs child processes through posix_spawn and collects what they print over pipes. run_process
 * hands one string to the child's stdin, reads both outputs to their end and only then reaps the
 * child. RunningProcess keeps the child's id and the read end of its stdout, so that a test can
 * wait for a line, and stops the child when it is destroyed. Both build their argument vector from
 * local copies that outlive the spawn call.
 */
#include "TestProcess.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace testing_tls {

namespace {

// The pointers lead into program and arguments, so both must stay alive and unchanged until the
// spawn has returned. The closing null marks the end of the array.
std::vector<char*> make_argv(const std::string& program, std::vector<std::string>& arguments) {
    std::vector<char*> argv { const_cast<char*>(program.c_str()) };
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

// Reads until every copy of the pipe's write end is closed, or until an error.
void read_all(int fd, std::string& into) {
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) into.append(buffer, static_cast<std::size_t>(n));
}

} // namespace

ProcessResult run_process(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                          const std::string& input) {
    int in[2], out[2], err[2];
    // The child keeps only the copies that dup2 puts on 0, 1 and 2, which do not inherit
    // close-on-exec. If in[1] leaked into it, its stdin would never end.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> copies = arguments;
    const std::string path = program.string();
    auto argv = make_argv(path, copies);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    ProcessResult result;
    if (spawned == 0) (void)!::write(in[1], input.data(), input.size());
    ::close(in[1]);
    // The outputs are small; stderr after stdout cannot dead-lock below a pipe's size.
    read_all(out[0], result.out);
    read_all(err[0], result.err);
    ::close(out[0]);
    ::close(err[0]);
    // Without a child there is nothing to reap; exit_status stays -1.
    if (spawned != 0) return result;
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    return result;
}

// Only stdout is redirected; stdin and stderr are the test's own.
RunningProcess::RunningProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> copies = arguments;
    const std::string path = program.string();
    auto argv = make_argv(path, copies);
    // With -1 the destructor signals nobody.
    if (::posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    m_stdout = out[0];
}

RunningProcess::~RunningProcess() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        // waitpid gives 0 while the child still runs. Once this loop has reaped it, the next call
        // gives -1, so no SIGKILL follows.
        for (int i = 0; i < 200 && ::waitpid(m_pid, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (::waitpid(m_pid, &status, WNOHANG) == 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
    }
    if (m_stdout >= 0) ::close(m_stdout);
}

// m_out is kept between calls and scanned from its start each time, so a line that came earlier
// can still match. A last line without its newline is not tested yet.
std::optional<std::string> RunningProcess::wait_for_line(const std::regex& pattern, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t line_start = 0;
    while (std::chrono::steady_clock::now() < deadline && m_stdout >= 0) {
        for (std::size_t nl; (nl = m_out.find('\n', line_start)) != std::string::npos; line_start = nl + 1) {
            std::smatch match;
            const std::string line = m_out.substr(line_start, nl - line_start);
            if (std::regex_search(line, match, pattern)) return match.size() > 1 ? match[1].str() : line;
        }
        pollfd p { m_stdout, POLLIN, 0 };
        // Wakes every 100 ms at the latest to look at the deadline again.
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(m_stdout, buffer, sizeof buffer);
        if (n <= 0) return std::nullopt;
        m_out.append(buffer, static_cast<std::size_t>(n));
    }
    return std::nullopt;
}

} // namespace testing_tls
