/*
 * Starts and stops the processes and connections that the end-to-end tests rely on. One part runs
 * a program to its end and collects its output and resource use; another keeps a reference server
 * alive and learns its port and demo account from what it prints. A relay can sit in front of a
 * port and slow the traffic down. WindowWorld combines a server, a config file, a device folder
 * and an X display, and reports failure in `problem`. Destructors do the cleaning up, so the
 * lifetime of each object decides how long its process or threads live.
 */
#include "tests/e2e/Processes.h"

#include "tests/support/Xvfb.h"

#include <cerrno>
#include <random>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <arpa/inet.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace e2e {

namespace fs = std::filesystem;

namespace {

// The returned pointers point into `args` and `program_text`, so both must stay alive and
// unmodified until execv has run. The final null pointer is how execv finds the end of the list.
std::vector<char*> argv_of(const fs::path& program, std::vector<std::string>& args, std::string& program_text) {
    program_text = program.string();
    std::vector<char*> argv { program_text.data() };
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

// Reads until end of file or an error. On a pipe, end of file comes only when every copy of the
// write end is closed, so the caller must close its own copy first.
std::string drain(int fd) {
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

// Exit codes run from 0 to 255, so -1 can't be confused with one; it stands for a child that a
// signal ended.
int exit_status(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

} // namespace

Finished run(const fs::path& program, const std::vector<std::string>& given, const std::string& input) {
    int in[2], out[2], err[2];
    // Close-on-exec removes the original pipe ends from the child, while the copies dup2 makes on
    // 0, 1 and 2 stay open. Without it the child would hold the write end of its own stdin and
    // never see it end.
    if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) return {};
    std::vector<std::string> args = given;
    std::string program_text;
    std::vector<char*> argv = argv_of(program, args, program_text);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::setsid(); // no controlling terminal: a password can only come from stdin
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The write end is closed right after, with or without input, so a child that reads stdin gets
    // end of file instead of waiting.
    if (!input.empty()) (void)::write(in[1], input.data(), input.size());
    ::close(in[1]);
    Finished finished;
    // Both pipes must be emptied at the same time. Reading one after the other could hang: the
    // child would block on a full stderr pipe while this side waited for stdout to end.
    std::thread err_reader([&] { finished.err = drain(err[0]); });
    finished.out = drain(out[0]);
    err_reader.join();
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    finished.status = exit_status(status);
    // User plus system time, with microseconds scaled to seconds: 1 s and 250000 µs of user time
    // plus 500000 µs of system time gives 1.75.
    finished.cpu_seconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    finished.peak_rss_kib = usage.ru_maxrss;
    return finished;
}

std::optional<ReferenceServer> ReferenceServer::start(const fs::path& binary, const fs::path& data_dir, bool seed_demo,
                                                      std::string* problem) {
    // Stores the reason if the caller asked for one and yields nullopt, so each failure path is a
    // single return.
    auto say = [&](std::string text) {
        if (problem) *problem = std::move(text);
        return std::nullopt;
    };
    if (!fs::exists(binary)) return say("no server binary at " + binary.string());
    // Port 0 lets the kernel choose a free port, so servers running side by side don't collide.
    std::vector<std::string> args { "--listen", "127.0.0.1:0", "--data-dir", data_dir.string() };
    if (seed_demo) args.push_back("--seed-demo");
    std::string program_text;
    std::vector<char*> argv = argv_of(binary, args, program_text);
    // Its output goes to files (a pipe nobody reads any more would stop it); the port is read
    // from the file.
    const fs::path out_file = data_dir.string() + ".out";
    const fs::path err_file = data_dir.string() + ".err";
    pid_t pid = ::fork();
    if (pid == 0) {
        int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) ::dup2(out, 1);
        if (err >= 0) ::dup2(err, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // From here the object owns the child, so the timeout return below also stops it through the
    // destructor.
    ReferenceServer server(pid, 0, data_dir);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Each round reads the file again from the start, so lines that were not yet written in
        // one round are picked up in the next.
        std::ifstream in(out_file);
        for (std::string line; std::getline(in, line);) {
            auto value = [&](const std::string& prefix) { return line.starts_with(prefix) ? line.substr(prefix.size()) : std::string(); };
            if (auto v = value("demo user: "); !v.empty()) server.demo_user = v;
            if (auto v = value("demo password: "); !v.empty()) server.demo_password = v;
            if (auto v = value("demo share code: "); !v.empty()) server.demo_code = v;
            if (auto v = value("listening on 127.0.0.1:"); !v.empty()) server.m_port = std::stoi(v);
        }
        // The port alone decides that the server is ready, so the demo lines must be in the file
        // by the time the listening line is.
        if (server.m_port != 0) return server;
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            // waitpid has already reaped the child, and its number may be reused, so the
            // destructor must not signal it.
            server.m_pid = -1;
            return say("the server exited; its errors: " + err_file.string());
        }
    }
    return say("the server did not start in time; its errors: " + err_file.string());
}

// The source is left with -1, so its destructor does nothing and just one object stops the
// process.
ReferenceServer::ReferenceServer(ReferenceServer&& other) noexcept
    : demo_user(std::move(other.demo_user)), demo_password(std::move(other.demo_password)),
      demo_code(std::move(other.demo_code)), m_pid(std::exchange(other.m_pid, -1)), m_port(other.m_port),
      m_data_dir(std::move(other.m_data_dir)) {}

ReferenceServer::~ReferenceServer() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    // Allows 100 rounds of 50 ms, about 5 seconds, for an orderly exit before the process is
    // killed. The waitpid calls also reap it, so no zombie is left.
    for (int i = 0; i < 100; ++i) {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
}

// A port of 0 means the server's own; another value sends the app elsewhere, for instance through
// a relay, with the same CA file.
fs::path ReferenceServer::write_app_config(const fs::path& file, int port) const {
    std::ofstream(file) << "[deployments]\nlocal = \"https://127.0.0.1:" << (port ? port : m_port) << "\"\n[tls]\nca_file = \""
                        << ca_file().string() << "\"\n";
    return file;
}

// One acceptor thread takes connections, and each connection gets two pump threads, one per
// direction. The sockets are closed only by SlowLink's destructor, after the threads have ended,
// so no pump can touch a descriptor number that has been reused.
struct SlowLink::Impl {
    int listener { -1 };
    int to_port { 0 };
    std::chrono::milliseconds delay;
    std::size_t chunk;
    std::mutex mutex;
    std::vector<int> sockets;
    std::vector<std::thread> threads;
    std::thread acceptor;

    // One direction of one connection: read a chunk, hold it, pass it on.
    void pump(int from, int to) {
        std::vector<char> buffer(chunk);
        for (;;) {
            const ssize_t got = ::read(from, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            // The wait applies to each read, so it limits the rate as well as adding delay:
            // 1000-byte chunks held for 10 ms pass at most about 100 kB per second.
            std::this_thread::sleep_for(delay);
            for (ssize_t sent = 0; sent < got;) {
                // MSG_NOSIGNAL turns a broken connection into an error return; a SIGPIPE would by
                // default end the whole test process. send may also take only part of the data,
                // hence the loop.
                const ssize_t n = ::send(to, buffer.data() + sent, static_cast<std::size_t>(got - sent), MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    ::shutdown(from, SHUT_RD);
                    return;
                }
                sent += n;
            }
        }
        ::shutdown(to, SHUT_WR);
    }

    void accept_loop() {
        for (;;) {
            const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                if (errno == EINTR) continue;
                return;  // the listener was shut down
            }
            const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<std::uint16_t>(to_port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // If the target can't be reached, only this client is dropped and the loop goes on
            // accepting.
            if (upstream < 0 || ::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                ::close(client);
                if (upstream >= 0) ::close(upstream);
                continue;
            }
            std::lock_guard lock(mutex);
            sockets.push_back(client);
            sockets.push_back(upstream);
            threads.emplace_back([this, client, upstream] { pump(client, upstream); });
            threads.emplace_back([this, client, upstream] { pump(upstream, client); });
        }
    }
};

SlowLink::SlowLink(int to_port, std::chrono::milliseconds delay, std::size_t chunk) : m_impl(std::make_unique<Impl>()) {
    m_impl->to_port = to_port;
    m_impl->delay = delay;
    m_impl->chunk = chunk;
    m_impl->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // On failure the acceptor is never started; the destructor allows for that by checking the
    // listener and joinable().
    if (m_impl->listener < 0 || ::bind(m_impl->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_impl->listener, 64) != 0 ||
        ::getsockname(m_impl->listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
    // The thread holds the Impl's heap address, which stays valid because the destructor joins it
    // before m_impl is released.
    m_impl->acceptor = std::thread([impl = m_impl.get()] { impl->accept_loop(); });
}

SlowLink::~SlowLink() {
    // Shutting the listener down makes the blocked accept4 fail, which ends the loop. Joining the
    // acceptor next guarantees that no sockets or threads are added during the steps below.
    if (m_impl->listener >= 0) ::shutdown(m_impl->listener, SHUT_RDWR);
    if (m_impl->acceptor.joinable()) m_impl->acceptor.join();
    {
        std::lock_guard lock(m_impl->mutex);
        // Wakes pumps that are blocked in a read or a send so that the joins can finish; closing
        // has to wait until after them.
        for (int socket : m_impl->sockets) ::shutdown(socket, SHUT_RDWR);
    }
    for (std::thread& thread : m_impl->threads) thread.join();
    for (int socket : m_impl->sockets) ::close(socket);
    if (m_impl->listener >= 0) ::close(m_impl->listener);
}

XDisplay::XDisplay() : m_server(std::make_unique<test_support::Xvfb>()) { m_name = m_server->display(); }

// Defined here because deleting the Xvfb through its unique_ptr needs the complete type.
XDisplay::~XDisplay() = default;

// Each step needs the ones before it, so the first failure sets `problem` and returns, leaving
// later members unset. Callers must check `problem` before using them. DISPLAY is set in this
// process, and programs started afterwards inherit it.
WindowWorld::WindowWorld(const fs::path& server_binary, const std::string& folder_prefix, const std::string& device_name) {
    std::random_device rd;
    dir = fs::temp_directory_path() / (folder_prefix + std::to_string(rd()));
    fs::create_directories(dir);
    auto started = ReferenceServer::start(server_binary, dir / "server", true, &problem);
    if (!started) return;
    server.emplace(std::move(*started));
    config = server->write_app_config(dir / "app.toml");
    device = dir / device_name;
    fs::create_directories(device);
    display.emplace();
    if (display->name().empty()) {
        problem = "no X server could be started";
        return;
    }
    ::setenv("DISPLAY", display->name().c_str(), 1);
}

WindowWorld::~WindowWorld() {
    // The server stops before the folder holding its data is removed. Passing an error_code keeps
    // a failed removal from throwing out of the destructor.
    server.reset();
    display.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace e2e
