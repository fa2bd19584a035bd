#pragma once
// Child processes for end-to-end tests: run to the end with input, or keep one running (a
// server) and stop it by its own process id when the test ends.

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <sys/types.h>

namespace testing_tls {

struct ProcessResult {
    int exit_status { -1 };  // -1: did not exit normally
    std::string out;
    std::string err;
};

// Runs program with arguments, feeding input on stdin; waits for it.
ProcessResult run_process(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                          const std::string& input = {});

// A process that runs until this object goes (SIGTERM, then SIGKILL after two seconds).
class RunningProcess {
public:
    RunningProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments);
    ~RunningProcess();
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;

    // Reads its stdout until a line matches; the first capture group, or none on exit or timeout.
    std::optional<std::string> wait_for_line(const std::regex& pattern, std::chrono::seconds timeout);
    const std::string& output() const { return m_out; }

private:
    pid_t m_pid { -1 };
    int m_stdout { -1 };
    std::string m_out;
};

} // namespace testing_tls
