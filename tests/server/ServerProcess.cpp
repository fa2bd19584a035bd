/*
 * Runs programs with posix_spawn and connects them to the tests through pipes. run_program writes
 * the input, reads the output until the child closes it and then collects the exit status;
 * run_binary does the same for the server binary. RunningServer leaves its child running instead:
 * it reads just far enough to learn the port, and stop ends the process with SIGTERM. The
 * destructor calls stop when the test has not.
 */
#include "ServerProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <regex>

extern char** environ;

namespace {

// The current environment with some variables replaced or added.
std::vector<std::string> environment_with(const std::map<std::string, std::string>& changes) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // The name is the part before the equals sign, "PATH" for "PATH=/bin". Changed names are
        // skipped here and appended below, so the child never sees two values for one.
        const std::string name = text.substr(0, text.find('='));
        if (!changes.contains(name)) entries.push_back(text);
    }
    for (const auto& [name, value] : changes) entries.push_back(name + "=" + value);
    return entries;
}

// The pointers lead into the given strings, so those must stay alive and unchanged until the spawn
// is done. The closing null ends the list, as argv and envp require.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

} // namespace

// A program that never started keeps status -1, which does not read as a normal exit and so counts
// as a failure.
bool Finished::succeeded() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

Finished run_program(const std::string& program, const std::vector<std::string>& arguments, const std::string& input,
                     const std::map<std::string, std::string>& env) {
    int in_pipe[2], out_pipe[2];
    if (pipe(in_pipe) != 0) return {};
    if (pipe(out_pipe) != 0) {
        close(in_pipe[0]);
        close(in_pipe[1]);
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    // If the child kept this write end, it would hold its own stdin open and never see the end of
    // the input.
    posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    std::vector<std::string> argv_texts = {program};
    argv_texts.insert(argv_texts.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env_texts = environment_with(env);
    std::vector<char*> argv = pointers(argv_texts), envp = pointers(env_texts);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(in_pipe[0]);
    // The parent's copy of the write end has to go, or the read loop below would not end when the
    // child exits.
    close(out_pipe[1]);
    Finished finished;
    if (spawned == 0) (void)!write(in_pipe[1], input.data(), input.size());
    // Closing is what tells the child that the input is over, also when it is empty.
    close(in_pipe[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(out_pipe[0], buffer, sizeof buffer)) > 0;) finished.out.append(buffer, static_cast<std::size_t>(n));
    close(out_pipe[0]);
    if (spawned == 0) waitpid(pid, &finished.status, 0);
    return finished;
}

Finished run_binary(const std::vector<std::string>& arguments, const std::string& input) {
    return run_program(OMBRELUX_SERVER_BINARY, arguments, input);
}

RunningServer::RunningServer(const std::filesystem::path& data_dir, const std::vector<std::string>& options) {
    int out_pipe[2];
    if (pipe(out_pipe) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    std::vector<std::string> arguments = {OMBRELUX_SERVER_BINARY, "--data-dir", data_dir.string(), "--listen", "127.0.0.1:0"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::vector<char*> argv = pointers(arguments);
    if (posix_spawn(&m_pid, arguments[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) m_pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out_pipe[1]);
    m_pipe = out_pipe[0];
    // Read until the listening line; the port is whatever the system picked.
    const std::regex listening("listening on 127\\.0\\.0\\.1:([0-9]+)\n");
    std::smatch match;
    char c;
    // Reads single bytes so that nothing after the listening line is taken. If the server exits
    // first, read returns 0 and the port stays 0.
    while (m_pid && read(m_pipe, &c, 1) == 1) {
        m_output.push_back(c);
        if (c == '\n' && std::regex_search(m_output, match, listening)) {
            m_port = std::stoi(match[1]);
            break;
        }
    }
}

RunningServer::~RunningServer() {
    if (m_pid > 0) stop();
    // Closed after stop, so a server that still prints while shutting down has a reader.
    if (m_pipe >= 0) close(m_pipe);
}

int RunningServer::stop() {
    int status = 0;
    if (m_pid <= 0) return status;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, &status, 0);
    // Clearing the pid makes a second stop return 0 at once and keeps the destructor from
    // signalling a process that was already collected.
    m_pid = 0;
    return status;
}
