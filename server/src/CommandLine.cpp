/*
 * Turns the program's arguments into a CommandLine value, or into a Failure that says what is
 * wrong. CommandLine::parse fills in the defaults, picks admin mode from the first argument, then
 * walks the rest once, with each later option overwriting what an earlier one set. In admin mode
 * it takes out the shared options and passes everything else on in order for the admin command to
 * read. Rules that concern several options are checked after the walk.
 */
#include "CommandLine.h"

#include "Names.h"

#include <cstdlib>

namespace fs = std::filesystem;

namespace {

std::expected<std::pair<std::string, int>, Failure> parse_listen(const std::string& text) {
    // The last colon is the one before the port, as an IPv6 address has colons of its own:
    // "[::1]:8443" splits into "[::1]" and "8443", and the brackets then come off to leave "::1".
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return std::unexpected(Failure{"--listen wants ADDR:PORT, got " + text});
    std::string host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const std::string port = text.substr(colon + 1);
    // The order matters: digits first, then length, so std::stoi sees at most 99999 and cannot
    // throw. "70000" passes both and is stopped by the range test.
    if (!is_decimal_id(port) || port.size() > 5 || std::stoi(port) > 65535) return std::unexpected(Failure{"bad port in --listen " + text});
    return std::pair{host, std::stoi(port)};
}

// The generator installed beside this program, else the one of the build tree it was built in.
fs::path default_make_panorama() {
    std::error_code ec;
    // On Linux this link leads to the running program itself, however it was started. If it cannot
    // be read, the build-time path is used.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path beside = self.parent_path() / "make-panorama";
        if (fs::exists(beside, ec)) return beside;
    }
    return OMBRELUX_MAKE_PANORAMA;
}

} // namespace

std::expected<CommandLine, Failure> CommandLine::parse(const std::vector<std::string>& arguments) {
    CommandLine line;
    line.data_dir = default_data_dir();
    line.make_panorama = default_make_panorama();
    std::size_t i = 0;
    // The word counts only in first place; anywhere else it is treated as an option and refused.
    if (!arguments.empty() && arguments[0] == "admin") {
        line.mode = Mode::admin;
        i = 1;
    }
    // Moves i on to the value, so the loop's own step then goes past it. The reference argument
    // still names the option, as it was bound before i moved.
    auto value = [&](const std::string& option) -> std::expected<std::string, Failure> {
        if (i + 1 >= arguments.size()) return std::unexpected(Failure{option + " needs a value"});
        return arguments[++i];
    };
    for (; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Admin commands take options of their own; only the two shared ones are taken out here,
        // before or after the command.
        if (line.mode == Mode::admin && argument != "--data-dir" && argument != "--make-panorama" && argument != "--help") {
            // "admin --data-dir /d list users" sets data_dir to /d and leaves "list" and "users"
            // here.
            line.admin_arguments.push_back(argument);
            continue;
        }
        if (argument == "--help" || argument == "-h") {
            // Returns at once, so the checks at the end do not apply: "admin --help" needs no
            // command.
            line.mode = Mode::help;
            return line;
        }
        // A flag without a value, so it has to be handled before value() would take the next
        // argument.
        if (argument == "--seed-demo" && line.mode == Mode::serve) {
            line.seed_demo = true;
            continue;
        }
        // Everything from here on takes a value. The value is fetched before the name is checked,
        // so an unknown option in last place is reported as lacking one.
        auto given = value(argument);
        if (!given) return std::unexpected(given.error());
        if (argument == "--data-dir") line.data_dir = *given;
        else if (argument == "--make-panorama") line.make_panorama = *given;
        else if (line.mode == Mode::admin) return std::unexpected(Failure{"unknown option " + argument});
        else if (argument == "--listen") {
            auto listen = parse_listen(*given);
            if (!listen) return std::unexpected(listen.error());
            line.host = listen->first;
            line.port = listen->second;
        } else if (argument == "--secrets") line.secrets = *given;
        else if (argument == "--cert") line.certificate = *given;
        else if (argument == "--key") line.private_key = *given;
        else if (argument == "--record-fields") line.record_fields = *given;
        else if (argument == "--session-idle-minutes") {
            // Six digits at most always fit an int, so std::stoi cannot overflow.
            if (!is_decimal_id(*given) || given->size() > 6 || *given == "0") return std::unexpected(Failure{"bad --session-idle-minutes"});
            line.session_idle_minutes = std::stoi(*given);
        } else if (argument == "--request-deadline-seconds" || argument == "--connections-per-address") {
            // Zero is tested on the number, after the digits test that keeps std::stoi from
            // throwing.
            if (!is_decimal_id(*given) || given->size() > 6 || std::stoi(*given) == 0) return std::unexpected(Failure{"bad " + argument});
            (argument == "--connections-per-address" ? line.connections_per_address : line.request_deadline_seconds) = std::stoi(*given);
        } else return std::unexpected(Failure{"unknown option " + argument});
    }
    // A certificate without its key, or the reverse, cannot be served; with neither given both
    // stay empty.
    if (line.certificate.has_value() != line.private_key.has_value()) return std::unexpected(Failure{"--cert and --key go together"});
    if (line.mode == Mode::admin && line.admin_arguments.empty()) return std::unexpected(Failure{"admin needs a command"});
    return line;
}

// A variable that is set but empty counts as unset. With only HOME=/home/ann the result is
// /home/ann/.local/share/ombrelux-server; with neither variable it is a folder under the current
// one.
fs::path CommandLine::default_data_dir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "ombrelux-server";
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".local" / "share" / "ombrelux-server";
    return fs::current_path() / "ombrelux-server-data";
}

// The defaults in this text are written by hand. A change to one in the code, such as the 30 idle
// minutes in AuthPolicy, has to be repeated here.
const char* CommandLine::usage() {
    return R"(usage:
  ombrelux-server [options]            serve HTTPS
    --listen ADDR:PORT                 default 127.0.0.1:8443; port 0 picks a free one
    --data-dir DIR                     database, archives, TLS files (default $XDG_DATA_HOME/ombrelux-server)
    --secrets FILE                     the secrets file (default: resources/secrets.toml)
    --cert FILE --key FILE             use this certificate instead of the self-made one
    --seed-demo                        create the demo data first (idempotent), print its login
    --make-panorama PATH               the panorama generator used by --seed-demo and for pictures
    --session-idle-minutes N           sessions end after N idle minutes (default 30)
    --request-deadline-seconds N       time for a TLS handshake and a whole request (default 10)
    --connections-per-address N        open connections one client address may hold (default 32)
    --record-fields FILE               append each form post's path and field names (no values)
  ombrelux-server admin [--data-dir DIR] COMMAND
    add-user NAME                      password from stdin
    add-project --user NAME --name TEXT --from PATH [--from PATH...] [--view-name TEXT...]
    add-sample --name TEXT --from PATH [--from PATH...] [--view-name TEXT...]
                                       PATH: a folder of faces, a folder of VIEW_* folders, a ZIP,
                                       or a 2:1 equirectangular JPEG or PNG (one view)
    share --project ID --contact NAME  issue a share code
    list users|projects|shares|outbox
    outbox ID [--html FILE]            show one message; write its HTML page to FILE
    withdraw CODE
    delete-user NAME
    delete-project ID
    seed-demo
)";
}
