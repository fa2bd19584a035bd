/*
 * Turns the argument list into AppOptions or a usage error, and writes the help text. One table
 * drives both: the parser looks up a row by name, fetches its value if it takes one and calls the
 * row's function to store it, while the help prints the same rows in order. A new option therefore
 * needs a row and a field to store into, with no change to the parsing loop.
 */
#include "app/cli/Options.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <span>

namespace app {

namespace {

// The value name also decides the parsing: when set, the option must have a value, and when null
// it must not. The error text from apply is put after "option NAME ", so it has to read on from
// there.
struct OptionRow {
    const char* name;
    const char* value_name;  // nullptr: a flag without a value
    const char* help;
    std::function<std::optional<std::string>(AppOptions&, const std::string&)> apply;  // error text or none
};

// from_chars takes no leading space or sign here and reports overflow through ec. The end check
// refuses trailing text: "12x" stops at the x, short of the end. The target is written only on
// success.
std::optional<std::string> parse_count(const std::string& text, std::optional<std::uint64_t>& out) {
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return "expects a whole number";
    out = value;
    return std::nullopt;
}

// Fractions and exponents are accepted, so "2.5" and "1e3" both pass; zero is allowed, a negative
// number is not.
std::optional<std::string> parse_seconds(const std::string& text, std::optional<double>& out) {
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || value < 0)
        return "expects a number of seconds";
    out = value;
    return std::nullopt;
}

// Rows call this after storing the value. That does no harm, since parse_options returns the error
// and drops the half-filled options.
std::optional<std::string> not_empty(const std::string& text) {
    if (text.empty()) return "expects a value";
    return std::nullopt;
}

const std::vector<OptionRow>& option_rows() {
    // Built on the first call and constant from then on, so the row pointers find_row hands out
    // stay valid.
    static const std::vector<OptionRow> specs = {
        { "--data-dir", "DIR", "persistent data folder (default $XDG_DATA_HOME/ombrelux)",
          [](AppOptions& o, const std::string& v) { o.data_dir = v; return not_empty(v); } },
        { "--config", "FILE", "extra configuration file; later files override single keys",
          [](AppOptions& o, const std::string& v) { o.config_files.emplace_back(v); return not_empty(v); } },
        { "--deployment", "NAME", "server deployment: local, test, chinese or production",
          [](AppOptions& o, const std::string& v) -> std::optional<std::string> {
              static const std::vector<std::string> names { "local", "test", "chinese", "production" };
              if (std::find(names.begin(), names.end(), v) == names.end())
                  return "expects local, test, chinese or production";
              // Stored only after an exact match, so "Test" is refused.
              o.deployment = v;
              return std::nullopt;
          } },
        { "--log", "FILE", "also write the log to FILE",
          [](AppOptions& o, const std::string& v) { o.log_file = v; return not_empty(v); } },
        { "--headless", nullptr, "no window: a null renderer, the same frame loop",
          [](AppOptions& o, const std::string&) { o.headless = true; return std::optional<std::string>(); } },
        { "--frames", "N", "stop after N frames",
          [](AppOptions& o, const std::string& v) { return parse_count(v, o.frames); } },
        { "--seconds", "S", "stop after S seconds",
          [](AppOptions& o, const std::string& v) { return parse_seconds(v, o.seconds); } },
        { "--scene", "NAME", "start on the named screen (default MainGUI)",
          [](AppOptions& o, const std::string& v) { o.scene = v; return not_empty(v); } },
        { "--legacy-browser", nullptr, "use the older immediate-mode main screen (config: [browser] style)",
          [](AppOptions& o, const std::string&) { o.legacy_browser = true; return std::optional<std::string>(); } },
        { "--project", "FOLDER", "open the viewer on a project folder relative to the data folder",
          [](AppOptions& o, const std::string& v) { o.project = v; return not_empty(v); } },
        { "--screenshot", "FILE", "write a PNG of the last frame",
          [](AppOptions& o, const std::string& v) { o.screenshot = v; return not_empty(v); } },
        { "--script", "FILE", "run scripted input (taps, drags, keys, waits, screenshots, dumps)",
          [](AppOptions& o, const std::string& v) { o.script = v; return not_empty(v); } },
        { "--user", "NAME", "user name for the login command",
          [](AppOptions& o, const std::string& v) { o.user = v; return not_empty(v); } },
        { "--password-stdin", nullptr, "read the password from standard input",
          [](AppOptions& o, const std::string&) { o.password_stdin = true; return std::optional<std::string>(); } },
        { "--version", nullptr, "print the version and exit",
          [](AppOptions& o, const std::string&) { o.show_version = true; return std::optional<std::string>(); } },
        { "--help", nullptr, "print this help and exit",
          [](AppOptions& o, const std::string&) { o.show_help = true; return std::optional<std::string>(); } },
    };
    return specs;
}

// The whole name must match, dashes included; abbreviations are not found and give nullptr.
const OptionRow* find_row(std::string_view name) {
    for (const OptionRow& row : option_rows())
        if (name == row.name) return &row;
    return nullptr;
}

} // namespace

// The parser refuses a command that is not in this list. The command lines in usage_text are
// written by hand, so a new command has to be added there as well.
const std::vector<std::string>& known_commands() {
    static const std::vector<std::string> commands { "login", "logout", "sync", "get-code", "delete", "list" };
    return commands;
}

// One pass from left to right that stops at the first error. The first plain word is the command
// and later ones are its arguments, so "get-code ABC123 --headless" gives command "get-code", one
// argument and the flag. When a single-valued option is repeated the last one wins, while --config
// adds to a list.
std::expected<AppOptions, UsageError> parse_options(const std::vector<std::string>& args) {
    AppOptions options;
    bool command_seen = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (arg == "-h") arg = "--help";
        if (!arg.starts_with("--")) {
            // Before the command, a word such as "-x" is reported as an unknown option rather than
            // an unknown command. After the command it is passed on as an argument.
            if (!command_seen && arg.starts_with("-") && arg.size() > 1)
                return std::unexpected(UsageError { "unknown option " + arg });
            if (!command_seen) {
                const auto& commands = known_commands();
                if (std::find(commands.begin(), commands.end(), arg) == commands.end())
                    return std::unexpected(UsageError { "unknown command " + arg });
                options.command = arg;
                command_seen = true;
                continue;
            }
            options.arguments.push_back(arg);
            continue;
        }
        std::string value;
        bool inline_value = false;
        // Splits at the first equals sign, so a value may contain more of them: "--data-dir=a=b"
        // gives the value "a=b". The flag tells an empty value after "=" from no value at all.
        if (auto eq = arg.find('='); eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inline_value = true;
        }
        const OptionRow* row = find_row(arg);
        if (!row) return std::unexpected(UsageError { "unknown option " + arg });
        if (row->value_name && !inline_value) {
            if (i + 1 >= args.size()) return std::unexpected(UsageError { "option " + arg + " expects " + row->value_name });
            // Takes the next argument whatever it looks like, even with leading dashes, and moves
            // the index on so the loop does not read it again.
            value = args[++i];
        } else if (!row->value_name && inline_value) {
            return std::unexpected(UsageError { "option " + arg + " takes no value" });
        }
        // A bad value reads, for example, "option --seconds expects a number of seconds (got
        // '-3')".
        if (auto error = row->apply(options, value))
            return std::unexpected(UsageError { "option " + arg + " " + *error + " (got '" + value + "')" });
    }
    return options;
}

std::string usage_text() {
    std::string text =
        "Usage: ombrelux [COMMAND] [OPTIONS]\n"
        "Panorama viewer for architects' projects. Without a command it opens the app.\n\n"
        "Commands:\n"
        "  login --user NAME     sign in (password from the terminal, or --password-stdin)\n"
        "  logout                forget the stored sign-in\n"
        "  sync                  bring samples, shared and own projects onto the device\n"
        "  get-code CODE         fetch a project shared with a six-character code\n"
        "  delete PROJECT_ID     delete an own project (device and server)\n"
        "  list                  the projects on the device, by category\n\n"
        "Options:\n";
    for (const auto& row : option_rows()) {
        std::string left = std::string("  ") + row.name + (row.value_name ? std::string(" ") + row.value_name : "");
        // Help starts at column 24, in line with the command list above. "  --frames N" has 12
        // characters and gets 12 spaces; a left part of 24 or more gets two spaces instead, so it
        // never runs into its help.
        if (left.size() < 24) left.resize(24, ' ');
        else left += "  ";
        text += left + row.help + "\n";
    }
    return text;
}

} // namespace app
