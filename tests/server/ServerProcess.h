#pragma once
// Programs run by the tests: one run to its end with stdin fed and stdout kept, and the server
// binary running in the background on a free port, stopped by its process id at the end.
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct Finished {
    int status { -1 };  // as waitpid gives it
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
    // Starts the server on the data folder at 127.0.0.1, port 0, with further options, and
    // reads its port.
    explicit RunningServer(const std::filesystem::path& data_dir, const std::vector<std::string>& options = {});
    ~RunningServer();
    RunningServer(const RunningServer&) = delete;
    RunningServer& operator=(const RunningServer&) = delete;

    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] const std::string& output() const { return m_output; }
    // Stops the server and returns its exit status.
    int stop();

private:
    pid_t m_pid { 0 };
    int m_port { 0 };
    int m_pipe { -1 };
    std::string m_output;
};
