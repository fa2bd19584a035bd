// The real binary: a bad configuration stops it with status 2 and one line before any screen.
#include "TestProcess.h"

#include "engine/core/testing.h"
#include "engine/platform/Files.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

class ConfigBinary : public ::testing::Test {
protected:
    ~ConfigBinary() override { fs::remove_all(m_dir); }
    // Uses EXPECT because ASSERT can only be used in functions that return void. A repeated name
    // replaces the earlier file, which the loop over the bad cases relies on.
    fs::path file(const std::string& name, const std::string& content) {
        const fs::path path = m_dir / name;
        EXPECT_TRUE(engine::write_file_atomic(path, content));
        return path;
    }
    // Puts the common options in front of the test's own. The frame limit makes a successful run
    // end by itself, and the data folder inside m_dir lets a test look at what the app wrote.
    testing_tls::ProcessResult run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), { "--headless", "--frames", "3", "--data-dir", (m_dir / "data").string() });
        return testing_tls::run_process(OMBRELUX_APP_BINARY, arguments);
    }
    fs::path m_dir { engine::testing::make_temp_dir("ombrelux-config-bin") };
};

TEST_F(ConfigBinary, BadFilesStopBeforeAnyScreenWithOneLine) {
    const struct {
        const char* name;
        std::string content;
        std::string expected;  // after "ombrelux: FILE:"
    } cases[] = {
        { "path in a base URL", "[deployments]\nlocal = \"https://localhost:8443/api\"\n",
          "2: key deployments.local must have no path and no trailing slash" },
        { "short secret", "\n\n[secrets]\nshare = \"abc\"\n", "4: key secrets.share must be 20 lower-case letters and digits" },
        { "does not parse", "deployment = local\n", "1: " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path bad = file("bad.toml", c.content);
        const auto result = run({ "--config", bad.string() });
        EXPECT_EQ(result.exit_status, 2);
        EXPECT_TRUE(result.err.starts_with("ombrelux: " + bad.string() + ":" + c.expected)) << result.err;
        // One newline in the whole error output means that exactly one line was printed.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_FALSE(fs::exists(m_dir / "data" / "preferences.toml"));  // no screen ran
    }
}

TEST_F(ConfigBinary, GoodFilesAndTheDeploymentOptionRun) {
    // The file has no secrets section, so the start also shows that an extra file adds to the
    // other sources and does not replace them.
    const fs::path good = file("good.toml", "[deployments]\nlocal = \"https://127.0.0.1:1\"\n[vr]\nk1 = 0.5\n");
    const auto result = run({ "--config", good.string(), "--deployment", "local" });
    EXPECT_EQ(result.exit_status, 0) << result.err;
    // A file named on the command line has to exist; its absence ends the program with the same
    // status as a bad value.
    const auto missing = run({ "--config", (m_dir / "absent.toml").string() });
    EXPECT_EQ(missing.exit_status, 2);
    EXPECT_NE(missing.err.find("absent.toml: no such configuration file"), std::string::npos) << missing.err;
}

} // namespace
