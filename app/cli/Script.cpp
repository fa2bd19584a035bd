/*
 * Turns the text of a script into a list of commands, whole or not at all. parse_script cuts the
 * text into lines and hands each one that is neither blank nor a comment to a LineParser, which
 * picks the command by the first word and checks what follows it. The first line that fails ends
 * the parse, and its error carries the line number. load_script only reads the file and passes the
 * text on. Nothing is kept between calls, and no command is run here.
 */
#include "app/cli/Script.h"

#include "engine/platform/Files.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <sstream>

namespace app {

namespace {

std::vector<std::string> words_of(std::string_view line) {
    std::vector<std::string> words;
    std::istringstream in { std::string(line) };
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The whole word must be a number: "1.5" passes, while "1.5s" leaves the end pointer short and
// "+2" does not start a number for from_chars. The isfinite test is needed because from_chars also
// accepts "inf" and "nan".
std::optional<double> number(const std::string& text) {
    double value = 0.0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// The largest values a script may give: beyond them a line is malformed rather than cast into
// a type that cannot hold it.
constexpr double most_seconds = 7 * 24 * 3600.0;  // a week
// Below 2^53, so a double holds each whole number up to here exactly, and the cast to uint64_t in
// parse cannot overflow.
constexpr double most_frames = 1e12;
constexpr double most_pixels = 1e6;
constexpr double most_degrees = 3600.0;
constexpr double most_wheel_steps = 1000.0;

// The rest of the line after the command word, as typed (inner spaces kept).
std::string rest_of(std::string_view line, std::string_view command) {
    // Only white space can stand before the command word, so the first match is the word itself.
    // One separator is dropped and further ones belong to the text: "type  hi " gives start 4,
    // then 5, and the result " hi".
    std::size_t start = line.find(command) + command.size();
    if (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
    std::string rest(line.substr(std::min(start, line.size())));
    while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
    return rest;
}

// Parses one line. words must not be empty, since numbers and parse read words[0] unchecked;
// parse_script skips blank lines for that reason. line is a view, so the script text must outlive
// the parser.
struct LineParser {
    std::size_t line_no;
    std::string_view line;
    std::vector<std::string> words;

    // The message may quote words from the script, so it is escaped before it can reach a log or
    // terminal.
    std::unexpected<ScriptError> fail(const std::string& what) const {
        return std::unexpected(ScriptError { line_no, "line " + std::to_string(line_no) + ": " + shown_script_text(what) });
    }

    // n numbers after the command word, each checked.
    // n numbers after the command word, each checked; magnitudes up to `most` (the last one up
    // to `most_last` when given: the seconds of a drag).
    std::expected<std::vector<double>, ScriptError> numbers(std::size_t n, const std::string& usage, bool non_negative,
                                                            double most, double most_last = 0.0) const {
        // The count must match exactly: "tap 10" has two words where three are wanted, and fails
        // with "tap expects X Y".
        if (words.size() != n + 1) return fail(words[0] + " expects " + usage);
        std::vector<double> out;
        for (std::size_t i = 1; i <= n; ++i) {
            auto v = number(words[i]);
            if (!v) return fail(words[0] + ": \"" + words[i] + "\" is not a number (" + usage + ")");
            if (non_negative && *v < 0.0) return fail(words[0] + ": \"" + words[i] + "\" is negative");
            // For a drag n is 5, so numbers 1 to 4 are held to most_pixels and the fifth to
            // most_seconds. A most_last of 0 means the last number has no limit of its own.
            const double limit = i == n && most_last > 0.0 ? most_last : most;
            if (std::fabs(*v) > limit) {
                std::ostringstream bound;
                // A stream prints the limit short, 604800 or 1e+12, where std::to_string would add
                // six decimals.
                bound << limit;
                return fail(words[0] + ": \"" + words[i] + "\" is out of range (at most " + bound.str() + ")");
            }
            out.push_back(*v);
        }
        return out;
    }

    std::expected<ScriptCommand, ScriptError> parse() const {
        ScriptCommand c;
        c.line = line_no;
        const std::string& w = words[0];
        if (w == "wait") {
            auto n = numbers(1, "SECONDS", true, most_seconds);
            if (!n) return std::unexpected(n.error());
            c.op = ScriptOp::Wait;
            c.seconds = (*n)[0];
        } else if (w == "frames") {
            auto n = numbers(1, "N", true, most_frames);
            if (!n) return std::unexpected(n.error());
            // 2.5 differs from its floor 2 and is refused, rather than cut to 2 by the cast below.
            if ((*n)[0] != std::floor((*n)[0])) return fail("frames expects a whole number");
            c.op = ScriptOp::Frames;
            c.frames = static_cast<std::uint64_t>((*n)[0]);
        } else if (w == "tap") {
            auto n = numbers(2, "X Y", true, most_pixels);
            if (!n) return std::unexpected(n.error());
            c.op = ScriptOp::Tap;
            c.from = { float((*n)[0]), float((*n)[1]) };
        } else if (w == "drag") {
            auto n = numbers(5, "X1 Y1 X2 Y2 SECONDS", true, most_pixels, most_seconds);
            if (!n) return std::unexpected(n.error());
            c.op = ScriptOp::Drag;
            c.from = { float((*n)[0]), float((*n)[1]) };
            c.to = { float((*n)[2]), float((*n)[3]) };
            c.seconds = (*n)[4];
        } else if (w == "gyro") {
            auto n = numbers(3, "PITCH YAW ROLL", false, most_degrees);
            if (!n) return std::unexpected(n.error());
            c.op = ScriptOp::Gyro;
            c.angles = { float((*n)[0]), float((*n)[1]), float((*n)[2]) };
        } else if (w == "wheel") {
            auto n = numbers(1, "STEPS", false, most_wheel_steps);
            if (!n) return std::unexpected(n.error());
            c.op = ScriptOp::Wheel;
            c.steps = static_cast<float>((*n)[0]);
        } else if (w == "key") {
            if (words.size() != 2) return fail("key expects one key name (back, Return, Left, ...)");
            c.op = ScriptOp::Key;
            c.text = words[1];
        } else if (w == "tap-gui") {
            c.text = rest_of(line, w);
            if (c.text.empty()) return fail("tap-gui expects TEXT");
            c.op = ScriptOp::TapGui;
        } else if (w == "tap-object" || w == "type" || w == "screenshot" || w == "dump" || w == "expect-scene") {
            // The rest of the line is taken, not words[1], because names, typed text and file
            // names may hold spaces.
            c.text = rest_of(line, w);
            if (c.text.empty()) return fail(w + " expects " + (w == "type" ? "TEXT" : w == "tap-object" || w == "expect-scene" ? "NAME" : "FILE"));
            c.op = w == "tap-object" ? ScriptOp::TapObject
                 : w == "type"       ? ScriptOp::Type
                 : w == "screenshot" ? ScriptOp::Screenshot
                 : w == "dump"       ? ScriptOp::Dump
                                     : ScriptOp::ExpectScene;
        } else {
            return fail("unknown command \"" + w + "\"");
        }
        return c;
    }
};

} // namespace

std::string shown_script_text(std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    // The bytes must be unsigned: as a negative char, a UTF-8 byte from 0x80 up would count as a
    // control character and give a negative index into hex. As it is, such bytes pass unchanged,
    // and 0x1b becomes \x1b.
    for (unsigned char c : text) {
        if (c >= 0x20 && c != 0x7f) out += static_cast<char>(c);
        else if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else out += std::string("\\x") + hex[c >> 4] + hex[c & 15];
    }
    return out;
}

std::expected<std::vector<ScriptCommand>, ScriptError> parse_script(std::string_view text) {
    std::vector<ScriptCommand> commands;
    std::size_t line_no = 0;
    std::size_t start = 0;
    // start goes to size + 1 after a line without a newline, which ends the loop. For "a\nb" (size
    // 3) it runs 0, 2, 4. A text that ends in a newline gives one more, empty line, which is
    // skipped.
    while (start <= text.size()) {
        const std::size_t nl = text.find('\n', start);
        const std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        // Counted before the skip below, so blank and comment lines keep the numbers in step with
        // the file.
        ++line_no;
        start = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        const std::vector<std::string> words = words_of(line);
        if (words.empty() || words[0][0] == '#') continue;
        auto command = LineParser { line_no, line, words }.parse();
        if (!command) return std::unexpected(command.error());
        commands.push_back(std::move(*command));
    }
    return commands;
}

std::expected<std::vector<ScriptCommand>, ScriptError> load_script(const std::filesystem::path& file) {
    auto text = engine::read_file(file);
    if (!text) return std::unexpected(ScriptError { 0, "cannot read script " + file.string() + ": " + text.error().message });
    return parse_script(*text);
}

} // namespace app
