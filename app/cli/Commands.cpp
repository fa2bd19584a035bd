/*
 * Runs one command-line command without a window, inside a small engine scene. run_command()
 * checks the usage, reads the password if one is needed, then loads a scene whose CommandRunner
 * builds the managers and performs the command as a task. A failure is recorded through the
 * runner's m_status, which goes to the engine as it quits and comes back as the exit status. Usage
 * problems give 2, failed commands 1.
 */
#include "app/cli/Commands.h"

#include "app/cli/CommandsList.h"
#include "app/cli/CommandsProgress.h"
#include "app/net/AuthenticationManager.h"
#include "app/net/ServerRequest.h"
#include "app/net/URL_repo.h"
#include "app/store/MetaDataManager.h"
#include "app/sync/SyncManager.h"
#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/Allocator.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace app {

namespace {

constexpr const char* command_scene = "HeadlessCommand";

struct UsageProblem {
    std::string message;
};

// Returns the first problem found, or nothing. Later code relies on it: get_code() and
// delete_project() take arguments.front(), and login() dereferences the user, without checking
// again.
std::optional<UsageProblem> check_usage(const AppOptions& options) {
    const std::string& c = options.command;
    // "delete 42" passes with one argument, while "sync 42" is refused because sync wants none.
    const std::size_t wanted = (c == "get-code" || c == "delete") ? 1 : 0;
    if (options.arguments.size() != wanted) {
        if (wanted == 0) return UsageProblem { c + " takes no argument (got '" + options.arguments.front() + "')" };
        return UsageProblem { c + (c == "get-code" ? " expects one share code" : " expects one project id") };
    }
    if (c == "login" && !options.user) return UsageProblem { "login expects --user NAME" };
    // Login options given to another command are refused instead of silently ignored.
    if (c != "login" && (options.user || options.password_stdin))
        return UsageProblem { "--user and --password-stdin belong to login" };
    return std::nullopt;
}

// Reads one line from the terminal with echo off; none without a terminal.
std::optional<std::string> read_password_from_terminal() {
    // The controlling terminal is opened directly, so the prompt works even when standard input or
    // output is redirected.
    int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0) return std::nullopt;
    termios saved {};
    // If the settings cannot be read they could not be restored either, so this gives up before
    // changing anything.
    if (::tcgetattr(tty, &saved) != 0) {
        ::close(tty);
        return std::nullopt;
    }
    // The untouched copy is what restores the terminal afterwards. Only the echo bit is cleared in
    // the other, so the terminal's line editing stays as it was.
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    const char prompt[] = "Password: ";
    (void)::write(tty, prompt, sizeof prompt - 1);
    ::tcsetattr(tty, TCSAFLUSH, &quiet);
    // End of input or a read error ends the line just as Enter does, and whatever was read so far
    // is returned, possibly an empty string. An empty optional therefore means that the terminal
    // could not be used, not that nothing was typed.
    std::string password;
    char c = 0;
    while (::read(tty, &c, 1) == 1 && c != '\n') password += c;
    ::tcsetattr(tty, TCSAFLUSH, &saved);
    (void)::write(tty, "\n", 1);
    ::close(tty);
    return password;
}

std::optional<std::string> read_password(const AppOptions& options) {
    if (!options.password_stdin) return read_password_from_terminal();
    std::string password;
    // getline() fails only when there is nothing at all to read. An empty line is accepted as an
    // empty password, and a last line without a newline still counts.
    if (!std::getline(std::cin, password)) return std::nullopt;
    // Input with CRLF line ends leaves a carriage return behind, which would otherwise become part
    // of the password.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return password;
}

// The component that runs one command as a task and quits the engine with its status. The
// scene's URL_repo wakes first, so the endpoints are configured when it starts.
class CommandRunner final : public engine::Component {
public:
    CommandRunner(const AppOptions& options, std::string password) : m_options(options), m_password(std::move(password)) {}

protected:
    void start() override {
        // The result is dereferenced below without a check, so the scene must contain a URL_repo;
        // run_command() creates one.
        m_repo = scene().find_component<URL_repo>();
        const std::string data = engine().data_dir().string();
        m_auth = std::make_unique<AuthenticationManager>(*m_repo);
        m_auth->set_path_to_remember_me_token(data);
        m_request = std::make_unique<ServerRequest>(m_auth.get());
        m_store = std::make_unique<MetaDataManager>(data);
        m_sync = std::make_unique<SyncManager>(*m_auth, *m_store, *m_request);
        start_task(run());
    }

private:
    engine::Task run() {
        const std::string& c = m_options.command;
        if (c == "login") co_await login();
        else if (c == "logout") logout();
        else if (c == "sync") co_await sync();
        else if (c == "get-code") co_await get_code();
        else if (c == "delete") co_await delete_project();
        else if (c == "list") list();
        // Reached after failed commands too, since fail() only records the status. Without this
        // call engine.run() would go on after the command had finished.
        engine().quit(m_status);
    }

    // Prints and sets the status but does not stop the caller, which has to return by itself if
    // more code follows.
    void fail(const std::string& message) {
        std::cerr << "ombrelux: " << message << "\n";
        m_status = 1;
    }

    engine::Task login() {
        // The flag is on the heap and shared with the callback, so the callback stays valid even
        // if it outlives this coroutine. It turns true only if the callback runs, and that is the
        // sign of success here.
        auto signed_in = std::make_shared<bool>(false);
        Action note = [signed_in] { *signed_in = true; };
        std::string user = *m_options.user;
        // Moves the password out and leaves the member empty, so the runner keeps no copy while
        // the request is under way.
        std::string password = std::exchange(m_password, {});
        co_await m_auth->authenticate(std::move(user), std::move(password), std::move(note));
        // The next command is a new process that knows the sign-in only from the token file. A
        // sign-in that was not written therefore counts as a failure, although the server accepted
        // it.
        if (*signed_in && !m_auth->token_file_written()) {
            fail("signed in as " + *m_options.user + ", but the sign-in could not be remembered in " +
                 engine().data_dir().string() + "; the next command will not be signed in");
            co_return;
        }
        if (*signed_in) {
            std::cout << "signed in as " << *m_options.user << "\n";
            co_return;
        }
        using error = AuthenticationManager::credential_error;
        if (m_auth->get_credential_error() == error::INVALID_CREDENTIALS) fail("wrong user name or password");
        else if (m_auth->get_credential_error() == error::CONNECTION_ERROR) fail("cannot reach the server");
        else fail("sign-in refused by the server");
    }

    void logout() {
        m_auth->logout();
        // The same rule as in login(): if the file could not be written, the old sign-in may still
        // be found by the next process, so the command fails.
        if (!m_auth->token_file_written()) {
            fail("signed out here, but the sign-out could not be written in " + engine().data_dir().string() +
                 "; the next command may still be signed in");
            return;
        }
        std::cout << "signed out\n";
    }

    engine::Task sync() {
        // Lives in this coroutine's frame while the streams hold a reference to it, so sync() must
        // not finish before all of them have ended.
        CommandsProgress progress(std::cout, ::isatty(STDOUT_FILENO) == 1);
        m_sync->set_observer(&progress);
        m_sync->init_folders();
        Action nothing;
        // These two need no sign-in, so they start before the authentication below is awaited and
        // run alongside it.
        start_task(guarded(SyncStream::samples, m_sync->sync_samples(nothing), progress));
        start_task(guarded(SyncStream::shared, m_sync->sync_shared_views(nothing), progress));
        if (m_auth->have_we_signed_in_before()) {
            co_await m_auth->authenticate(nothing);
            start_task(guarded(SyncStream::user, m_sync->sync_user_projects(nothing), progress));
        } else {
            // The wait below is for all streams, so the user stream has to be accounted for even
            // when it is never started.
            progress.skip(SyncStream::user, "not signed in; run ombrelux login");
        }
        // A signal, not a predicate: the loop sleeps in the HTTP client until the streams move.
        co_await engine::wait_signal(progress.all_ended_signal());
        // The observer is detached before progress goes out of scope, because the sync manager
        // lives on in the runner.
        m_sync->set_observer(nullptr);
        engine::log_line("Views made durable before they were recorded; waited " +
                         std::to_string(std::lround(m_sync->durable_seconds() * 1000)) + " ms for the disk");
        progress.print_summary(std::cerr);
        if (progress.any_failed()) m_status = 1;
    }

    // Runs one stream; one that ends by an exception ends as failed instead of never ending.
    static engine::Task guarded(SyncStream stream, engine::Task work, CommandsProgress& progress) {
        try {
            // The task is a by-value parameter, so it stays alive in this coroutine's frame until
            // the stream ends.
            co_await std::move(work);
        } catch (const std::exception& e) {
            engine::log_line(std::string("Sync stream ended by an exception: ") + e.what());
            progress.end_failed(stream, e.what());
        } catch (...) {
            engine::log_line("Sync stream ended by an unknown exception");
            progress.end_failed(stream, "an unknown exception");
        }
    }

    engine::Task get_code() {
        // Adds up the views wanted and received over the projects reported done, and keeps the
        // last project's name for the messages. It is a local of the coroutine, so it is detached
        // right after the download returns.
        struct Counter : ISyncObserver {
            std::string name;
            int planned { 0 }, arrived { 0 };
            void on_project_done(SyncStream, const std::string& project, int got, int wanted, bool) override {
                name = project;
                arrived += got;
                planned += wanted;
            }
        } counter;
        m_sync->set_observer(&counter);
        m_sync->init_folders();
        // Stays empty if the callback never runs. An empty optional equals neither value tested
        // below, so that case ends in the unknown share code message.
        auto result = std::make_shared<std::optional<errors_for_share_with_code>>();
        ShareCodeCallback note = [result](errors_for_share_with_code e) { *result = e; };
        std::string code = m_options.arguments.front();
        co_await m_sync->get_shared_meta_data_and_download(std::move(code), std::move(note), false);
        m_sync->set_observer(nullptr);
        if (*result == errors_for_share_with_code::CONNECTION_ERROR) {
            fail("cannot reach the server");
            co_return;
        }
        if (*result != errors_for_share_with_code::NO_ERROR) {
            fail("the server knows no share code " + m_options.arguments.front());
            co_return;
        }
        // A partial download is a failure even though the code was accepted: 7 of 8 views gives
        // status 1. The views that did arrive are not removed here.
        if (counter.arrived < counter.planned) {
            fail("fetched " + std::to_string(counter.arrived) + " of " + std::to_string(counter.planned) + " views of " + counter.name);
            co_return;
        }
        // Nothing planned is a success: there was no view left to fetch for this code.
        if (counter.planned == 0) std::cout << "nothing new for " << m_options.arguments.front() << "\n";
        else std::cout << "fetched " << counter.name << ": " << counter.arrived << " views\n";
    }

    engine::Task delete_project() {
        struct Answer : ISyncObserver {
            // Separates three cases: unset when no answer was reported, an empty string when the
            // server reported no error, and text when it did.
            std::optional<std::string> server_error;
            void on_project_deleted(const std::string&, const std::string& error) override { server_error = error; }
        } answer;
        m_sync->set_observer(&answer);
        auto done = std::make_shared<bool>(false);
        Action note = [done] { *done = true; };
        std::string id = m_options.arguments.front();
        co_await m_sync->delete_project(std::move(id), std::move(note));
        m_sync->set_observer(nullptr);
        const std::string& id_text = m_options.arguments.front();
        // When the callback has not run, the missing sign-in is tested first, because it explains
        // the failure better than a project that was not found.
        if (!*done && !m_auth->are_we_authenticated()) fail("not signed in; run ombrelux login");
        else if (!*done) fail("no own project " + id_text + " on this device");
        else if (answer.server_error && !answer.server_error->empty())
            fail("deleted " + id_text + " on this device, but the server answered: " + *answer.server_error);
        else std::cout << "deleted " << id_text << "\n";
    }

    void list() { print_projects(*m_store, std::cout); }

    // A reference, so the options must outlive the scene. They do, because run_command() stays in
    // engine.run() until the command quits.
    const AppOptions& m_options;
    std::string m_password;
    int m_status { 0 };
    URL_repo* m_repo { nullptr };
    std::unique_ptr<AuthenticationManager> m_auth;
    std::unique_ptr<ServerRequest> m_request;
    std::unique_ptr<MetaDataManager> m_store;
    // Declared last and so destroyed first, before the three objects it was built with references
    // to.
    std::unique_ptr<SyncManager> m_sync;
};


} // namespace

bool is_headless_command(const AppOptions& options) { return !options.command.empty(); }

int run_command(engine::Engine& engine, const AppOptions& options) {
    if (auto problem = check_usage(options)) {
        std::cerr << "ombrelux: " << problem->message << " (see ombrelux --help)\n";
        return 2;
    }
    // Read before the scene is loaded, so waiting for the user does not hold up a running engine,
    // and a missing password ends with status 2 before any request is made.
    std::string password;
    if (options.command == "login") {
        auto read = read_password(options);
        if (!read) {
            std::cerr << "ombrelux: no password: no terminal to ask on (use --password-stdin)\n";
            return 2;
        }
        password = std::move(*read);
    }
    // Every request of a sync brings a view's archive (a few hundred KiB) that lives until its
    // entries are written, then the next one comes: keep such blocks for reuse.
    engine::keep_large_blocks_in_heap();
    // The log goes to --log only: the command's own lines are what the user reads.
    engine.log().set_console(false);
    // Both captures are references to objects that live until engine.run() returns. The password
    // is moved into the runner, so the builder can supply it for one load only.
    engine.scenes().register_scene(command_scene, [&options, &password](engine::Scene& scene) {
        scene.create("URL_repo").add_component<URL_repo>();
        scene.create("Command").add_component<CommandRunner>(options, std::move(password));
    });
    engine.scenes().load(command_scene);
    return engine.run();
}

} // namespace app
