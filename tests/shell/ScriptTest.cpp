// Drives the real binary, headless, with --script files written to a temp folder.
#include "app/cli/Script.h"
#include "engine/core/testing.h"
#include "engine/platform/Files.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>

namespace {

namespace fs = std::filesystem;

// A status of -1 means the binary did not exit normally, for instance because a signal ended it.
// It can therefore never match an expected exit code.
struct RunResult {
    int status { -1 };
    std::string err;
};

// Owns one temporary folder for its lifetime. Successive run() calls on the same object share the
// data folder, which is how a test plays a first and a second start; a new object begins with no
// stored state.
class ScriptRun {
public:
    ScriptRun() : m_dir(engine::testing::make_temp_dir("ombrelux-script")) {}
    ~ScriptRun() { fs::remove_all(m_dir); }
    fs::path dir() const { return m_dir; }
    // This folder is not created here, so a test that needs files in it beforehand must make it.
    // Its absence after a run shows that the binary stopped before setting anything up.
    fs::path data() const { return m_dir / "data"; }

    // Runs the binary to completion and returns its exit code and stderr. The script, out.txt and
    // err.txt are overwritten on each call, while the data folder is left as the previous run left
    // it.
    RunResult run(const std::string& script, const std::string& extra_args = "") const {
        const fs::path file = m_dir / "script.txt";
        EXPECT_TRUE(engine::write_file_atomic(file, script).has_value());
        // Paths are wrapped in single quotes so the shell keeps spaces in them. extra_args is left
        // unquoted so that "--scene choose_language" splits into two arguments.
        const std::string command = std::string(OMBRELUX_BINARY) + " --headless --seconds 20 --data-dir '" +
                                    data().string() + "' --script '" + file.string() + "' " + extra_args + " >'" +
                                    (m_dir / "out.txt").string() + "' 2>'" + (m_dir / "err.txt").string() + "'";
        const int raw = std::system(command.c_str());
        RunResult r;
        // std::system returns a wait status, not the exit code. The code must be unpacked, and
        // only after a normal exit does WEXITSTATUS mean anything.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.err = engine::read_file(m_dir / "err.txt").value_or("");
        return r;
    }
    // A missing file reads as empty text, so a later search fails its expectation with no error
    // value to unwrap.
    std::string read(const std::string& name) const { return engine::read_file(m_dir / name).value_or(""); }

private:
    fs::path m_dir;
};

// The name becomes part of the test's name, so it must be unique and use only letters, digits and
// underscores. The message is searched for within stderr, so other text may surround it.
struct BadCase {
    const char* name;
    const char* script;
    const char* message;
};

const BadCase kBadScripts[] = {
    { "missing_argument", "frames 2\ntap 10\n", "line 2: tap expects X Y" },
    { "unknown_command", "# comment\n\nclick 1 2\n", "line 3: unknown command \"click\"" },
    { "not_a_number", "wait soon\n", "line 1: wait: \"soon\" is not a number" },
    { "negative_wait", "wait -1\n", "line 1: wait: \"-1\" is negative" },
    { "fractional_frames", "frames 1.5\n", "line 1: frames expects a whole number" },
    { "empty_dump", "dump\n", "line 1: dump expects FILE" },
    { "gyro_short", "gyro 1 2\n", "line 1: gyro expects PITCH YAW ROLL" },
    { "wheel_without_steps", "wheel\n", "line 1: wheel expects STEPS" },
    { "wheel_too_far", "wheel 1001\n", "line 1: wheel: \"1001\" is out of range (at most 1000)" },
    // Numbers too large for what they set are malformed, not cast into nonsense.
    { "frames_beyond_any_count", "frames 1e30\n", "line 1: frames: \"1e30\" is out of range" },
    { "frames_just_past_the_bound", "frames 1000000000001\n", "line 1: frames: \"1000000000001\" is out of range" },
    { "wait_for_centuries", "wait 1e12\n", "line 1: wait: \"1e12\" is out of range" },
    { "tap_far_off_screen", "tap 1e39 0\n", "line 1: tap: \"1e39\" is out of range" },
    { "drag_seconds_too_long", "drag 0 0 1 1 1e9\n", "line 1: drag: \"1e9\" is out of range" },
    { "gyro_huge_angle", "gyro 0 -1e300 0\n", "line 1: gyro: \"-1e300\" is out of range" },
    { "infinite_wait", "wait inf\n", "line 1: wait: \"inf\" is not a number" },
    // Control characters from the line are shown escaped.
    { "control_characters_escaped", "cl\x1b[2Jick\x01 1\n", "line 1: unknown command \"cl\\x1b[2Jick\\x01\"" },
};

class BadScripts : public ::testing::TestWithParam<BadCase> {};

// Status 2 marks a script rejected while parsing, as opposed to status 1 for an expectation that
// fails while the script runs.
TEST_P(BadScripts, StopBeforeTheFirstFrameWithStatusTwoAndTheLine) {
    ScriptRun run;
    const RunResult r = run.run(GetParam().script);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(run.data())) << "nothing may start before the script is checked";
}

INSTANTIATE_TEST_SUITE_P(Script, BadScripts, ::testing::ValuesIn(kBadScripts),
                         [](const auto& info) { return std::string(info.param.name); });

// Calls the parser in process, without starting the binary, so the parsed fields can be inspected
// directly.
TEST(Script, ParsesEveryCommandWithItsArguments) {
    auto parsed = app::parse_script("wait 0.5\nframes 3\ntap 1 2\ntap-object Item 1: 中文\ndrag 1 2 3 4 0.25\n"
                                    "key back\ntype hello world\nscreenshot a.png\ngyro -10 20 5\ndump d.json\nexpect-scene MainGUI\n"
                                    "wheel -2.5\n");
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message;
    // The indexes below follow the script's order, so the count is asserted first; a dropped
    // command would otherwise shift or overrun them.
    ASSERT_EQ(parsed->size(), 12u);
    EXPECT_EQ((*parsed)[11].op, app::ScriptOp::Wheel);
    EXPECT_FLOAT_EQ((*parsed)[11].steps, -2.5f);
    // The text argument runs to the end of the line, so spaces, the colon and UTF-8 characters
    // survive.
    EXPECT_EQ((*parsed)[3].text, "Item 1: 中文");
    EXPECT_EQ((*parsed)[4].to, glm::vec2(3, 4));
    EXPECT_EQ((*parsed)[6].text, "hello world");
    EXPECT_EQ((*parsed)[8].angles, glm::vec3(-10, 20, 5));
    EXPECT_EQ((*parsed)[10].line, 11u);

    // These values must still be accepted, so tightening a limit by accident shows up here, while
    // the out-of-range rows above catch loosening.
    auto at_the_bounds = app::parse_script("frames 1000000000000\nwait 604800\ngyro -3600 3600 0\ntap 1000000 0\n");
    ASSERT_TRUE(at_the_bounds.has_value()) << at_the_bounds.error().message;
    EXPECT_EQ((*at_the_bounds)[0].frames, 1000000000000u);
}

TEST(Script, FirstRunChoosesChineseThenTheSecondStartGoesStraightToTheBrowser) {
    ScriptRun run;
    const std::string first = "frames 2\nexpect-scene choose_language\ntap-object Dropdown\ntap-object Item 1: 中文\n"
                              "tap-object OK\nframes 2\nexpect-scene MainGUI\ndump " + (run.dir() / "browser.json").string() + "\n";
    const RunResult r1 = run.run(first);
    ASSERT_EQ(r1.status, 0) << r1.err;
    const std::string dump = run.read("browser.json");
    EXPECT_NE(dump.find("\"Language\":\"Chinese\""), std::string::npos);
    EXPECT_NE(dump.find("\"isFirstTime\":1"), std::string::npos);
    EXPECT_NE(dump.find("\"text\":\" 精选项目\""), std::string::npos) << "the browser heading reads the chosen language";
    // Uses the same data folder again, so the preferences stored by the first run are what lead
    // straight to MainGUI.
    const RunResult r2 = run.run("frames 3\nexpect-scene MainGUI\n");
    EXPECT_EQ(r2.status, 0) << r2.err;
}

TEST(Script, AFailedExpectationEndsWithStatusOne) {
    ScriptRun run;
    // Scene RenderVR is not active in a fresh start, so the second line fails and names the scene
    // actually found.
    const RunResult r = run.run("frames 2\nexpect-scene RenderVR\nframes 1\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("script line 2: expected scene RenderVR, found choose_language"), std::string::npos) << r.err;
}

TEST(Script, AnUnknownLanguagePreferenceStillReachesTheLanguageScreen) {
    ScriptRun run;
    fs::create_directories(run.data());
    // isFirstTime = 1 marks the first run as done, so the language screen is reached here through
    // the --scene argument and not through the first-run redirect.
    ASSERT_TRUE(engine::write_file_atomic(run.data() / "preferences.toml", "isFirstTime = 1\nLanguage = 'Klingon'\n").has_value());
    const RunResult r = run.run("frames 2\nexpect-scene choose_language\ndump " + (run.dir() / "d.json").string() + "\n",
                          "--scene choose_language");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("The specified language does not exist: Klingon"), std::string::npos);
    // Matches three neighbouring JSON fields as one string, so it also depends on their order and
    // spacing in the dump.
    EXPECT_NE(run.read("d.json").find("\"path\":\"Canvas/OK/Text\",\"name\":\"Text\",\"active_self\":true"), std::string::npos);
}

} // namespace
