#pragma once
// Programs run by the tests: one run to its end with stdin fed and stdout kept, and the server
// binary running in the background on a free port, stopped by its process id at the end.
// Every wait is bounded: a child that does not end in time is killed, and the wait reports it,
// so that a hung server fails its test instead of holding the whole run.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The child's status as waitpid gives it, or nothing when it had not ended within the time
// (it is then killed with SIGKILL and reaped).
[[nodiscard]] std::optional<int> wait_for_exit(pid_t pid, std::chrono::milliseconds limit);

struct Finished {
    int status { -1 };  // as waitpid gives it; -1 when the program did not end in time
    std::string out;
    [[nodiscard]] bool succeeded() const;
};

// Runs the program with the arguments, `input` on stdin, the environment changed by `env`.
Finished run_program(const std::string& program, const std::vector<std::string>& arguments, const std::string& input = {},
                     const std::map<std::string, std::string>& env = {});

// ombrelux-server itself.
Finished run_binary(const std::vector<std::string>& arguments, const std::string& input = {});

class RunningServer {
public:
    // Starts the server on the data folder at 127.0.0.1, port 0, with the extra options, and reads
    // its port (0 when no listening line came within a minute).
    explicit RunningServer(const std::filesystem::path& data_dir, const std::vector<std::string>& options = {});
    ~RunningServer();
    RunningServer(const RunningServer&) = delete;
    RunningServer& operator=(const RunningServer&) = delete;

    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] pid_t pid() const { return m_pid; }
    [[nodiscard]] const std::string& output() const { return m_output; }
    // Stops the server with SIGTERM and returns its exit status; -1 when it had to be killed.
    int stop();

private:
    pid_t m_pid { 0 };
    int m_port { 0 };
    int m_pipe { -1 };
    std::string m_output;
};
