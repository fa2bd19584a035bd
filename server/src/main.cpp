// ombrelux-server: the reference web service, and its admin commands.
#include "Admin.h"
#include "Backend.h"
#include "CommandLine.h"
#include "DemoSeed.h"
#include "WebService.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Asks Linux for the running executable through its /proc link, which does not depend on how the
// program was started; argv[0], made absolute against the current directory, is used only when
// that link cannot be read. serve() derives the default secrets file from the result.
fs::path binary_path(const char* argv0) {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::absolute(argv0) : self;
}

// Blocks the stop signals in every thread; one watcher thread waits for them and stops the service.
sigset_t block_stop_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    // The mask is changed for the calling thread only, and threads created later inherit it. The
    // call therefore has to come before other threads start: an unblocked thread could take a
    // SIGTERM with its default action and end the process before sigwait() sees it.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

// Returns the process's exit code: 0 after a clean stop, 1 when a step fails. Secrets, certificate
// files, demo data and the admin key are settled before the port is bound, so a failure in one of
// them ends the program without having listened.
int serve(const CommandLine& line, Backend& backend, const fs::path& binary) {
    const fs::path secrets_file = line.secrets.value_or(Secrets::default_file(binary));
    auto secrets = Secrets::load(secrets_file);
    if (!secrets) {
        std::cerr << "error: " << secrets.error().message << "\n";
        return 1;
    }
    TlsFiles tls;
    // A certificate from the command line is used with its key, which is dereferenced without a
    // check of its own, so the two have to arrive as a pair. Otherwise the files come from the
    // data directory.
    if (line.certificate) {
        tls = TlsFiles{*line.certificate, *line.private_key, {}};
    } else {
        auto made = ensure_tls_files(line.data_dir);
        if (!made) {
            std::cerr << "error: " << made.error().message << "\n";
            return 1;
        }
        tls = *made;
    }
    if (line.seed_demo) {
        auto login = seed_demo(backend, line.make_panorama);
        if (!login) {
            std::cerr << "error: " << login.error().message << "\n";
            return 1;
        }
        std::cout << "demo user: " << login->user << "\ndemo password: " << login->password << "\ndemo share code: " << login->share_code
                  << std::endl;
    }
    auto admin_key = backend.admin_key();
    if (!admin_key) {
        std::cerr << "error: " << admin_key.error().message << "\n";
        return 1;
    }
    // Done before bind() and before the watcher thread exists, so that both this thread and those
    // started from here on have the signals blocked.
    const sigset_t signals = block_stop_signals();
    ConnectionLimits limits;
    if (line.request_deadline_seconds) limits.request_deadline = std::chrono::seconds(*line.request_deadline_seconds);
    if (line.connections_per_address) limits.per_address = *line.connections_per_address;
    auto service = WebService::bind(backend, *secrets, tls, line.host, line.port, *admin_key, limits);
    if (!service) {
        std::cerr << "error: " << service.error().message << "\n";
        return 1;
    }
    if (!tls.authority.empty()) std::cout << "certificate authority: " << tls.authority.string() << "\n";
    // An IPv6 host is bracketed to keep its colons apart from the port's: host ::1 on port 8443
    // prints [::1]:8443. The port comes from the service because a requested 0 is replaced by a
    // free one, and endl flushes the line before run() blocks.
    std::cout << "listening on " << (line.host.find(':') != std::string::npos ? "[" + line.host + "]" : line.host) << ":"
              << (*service)->port() << std::endl;
    if (line.record_fields) (*service)->record_fields_to(*line.record_fields);
    // The admin commands name the outbox pages with this address.
    const std::string shown_host = line.host == "0.0.0.0" ? "127.0.0.1" : line.host == "::" ? "::1" : line.host;
    const std::string served_at = "https://" + (shown_host.find(':') != std::string::npos ? "[" + shown_host + "]" : shown_host) + ":" +
                                  std::to_string((*service)->port());
    if (auto noted = backend.set_setting(served_at_setting, served_at); !noted) {
        std::cerr << "error: " << noted.error().message << "\n";
        return 1;
    }
    WebService* running = service->get();
    // The first stop signal ends the service cleanly (a stop before run() begins is kept); the
    // watcher then keeps taking signals, and a second one ends the process at once.
    std::thread([signals, running] {
        int received = 0;
        // sigwait() hands over a blocked signal in ordinary thread context, so stop() may take
        // locks or allocate, which a signal handler could not do.
        sigwait(&signals, &received);
        running->stop();
        for (;;) {
            sigwait(&signals, &received);
            // Uses the shell's convention for death by signal, for example 130 for SIGINT (2), and
            // skips destructors and exit handlers so that a stuck shutdown cannot hold the
            // process.
            std::_Exit(128 + received);
        }
    }).detach();
    if (!(*service)->run()) {
        std::cerr << "error: the server stopped listening\n";
        return 1;
    }
    return 0;
}

} // namespace

// Exit code 2 means the command line was not understood, and 1 that the backend or the service
// failed; admin commands choose their own code. Help is answered before the data directory is
// opened.
int main(int argc, char** argv) {
    auto line = CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!line) {
        std::cerr << "error: " << line.error().message << "\n" << CommandLine::usage();
        return 2;
    }
    if (line->mode == CommandLine::Mode::help) {
        std::cout << CommandLine::usage();
        return 0;
    }
    // Clock and policy are declared ahead of the backend, so they are destroyed after it.
    SystemClock clock;
    AuthPolicy policy;
    // Widened to 64 bits before the multiplication, so a large number of minutes cannot overflow
    // an int; 30 minutes become 1800 seconds.
    if (line->session_idle_minutes) policy.session_idle_seconds = std::int64_t{*line->session_idle_minutes} * 60;
    auto backend = Backend::open(line->data_dir, clock, policy);
    if (!backend) {
        std::cerr << "error: " << backend.error().message << "\n";
        return 1;
    }
    if (line->mode == CommandLine::Mode::admin)
        return run_admin(AdminContext{**backend, line->make_panorama, std::cin, std::cout, std::cerr}, line->admin_arguments);
    return serve(*line, **backend, binary_path(argv[0]));
}
