// The command line: options before or after a command, and one clear line for bad usage.

#include "app/cli/Options.h"

#include <gtest/gtest.h>

namespace {

using app::parse_options;

// Feeds the same command line in two spellings: the value as its own argument before the command,
// and joined with = after it. Both must parse to the same command, folder and flag, so position
// and spelling carry no meaning.
TEST(Options, OptionsMayStandBeforeOrAfterTheCommand) {
    for (const auto& args : { std::vector<std::string> { "--data-dir", "/d", "sync", "--headless" },
                              std::vector<std::string> { "sync", "--data-dir=/d", "--headless" } }) {
        auto o = parse_options(args);
        // The assertion leaves the test on failure, so the lines below can dereference the result.
        ASSERT_TRUE(o) << o.error().message;
        EXPECT_EQ(o->command, "sync");
        EXPECT_EQ(o->data_dir->string(), "/d");
        EXPECT_TRUE(o->headless);
    }
    auto o = parse_options({ "get-code", "AB12CD", "--frames", "3", "--seconds", "1.5", "--scene", "RenderVR" });
    ASSERT_TRUE(o);
    // The word after the command that belongs to no option lands in arguments. 3, 1.5 and RenderVR
    // are taken as option values and must not appear there.
    EXPECT_EQ(o->arguments, std::vector<std::string> { "AB12CD" });
    EXPECT_EQ(*o->frames, 3u);
    EXPECT_DOUBLE_EQ(*o->seconds, 1.5);
    EXPECT_EQ(o->scene, "RenderVR");
}

TEST(Options, BadUsageNamesTheOption) {
    // Each row pairs an argument list with the complete expected message, which is compared for
    // equality, so a change to the parser's wording has to be made here too.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        { { "--bogus" }, "unknown option --bogus" },
        { { "-x" }, "unknown option -x" },
        { { "frobnicate" }, "unknown command frobnicate" },
        { { "--frames" }, "option --frames expects N" },
        { { "--frames", "-3" }, "option --frames expects a whole number (got '-3')" },
        { { "--frames", "3x" }, "option --frames expects a whole number (got '3x')" },
        { { "--seconds", "soon" }, "option --seconds expects a number of seconds (got 'soon')" },
        { { "--deployment", "staging" }, "option --deployment expects local, test, chinese or production (got 'staging')" },
        { { "--headless=yes" }, "option --headless takes no value" },
        { { "--data-dir", "" }, "option --data-dir expects a value (got '')" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        auto o = parse_options(c.args);
        // The error may be read only once the result is known to have failed. A row that parses
        // ends the whole test, and the trace names that row by its message.
        ASSERT_FALSE(o);
        EXPECT_EQ(o.error().message, c.message);
    }
}

// A repeated --config adds to the list instead of replacing the earlier value: two options give
// size 2, with b.toml at index 1.
TEST(Options, ConfigFilesAccumulateInOrder) {
    auto o = parse_options({ "--config", "a.toml", "--config", "b.toml" });
    ASSERT_TRUE(o);
    ASSERT_EQ(o->config_files.size(), 2u);
    EXPECT_EQ(o->config_files[1].string(), "b.toml");
}

} // namespace
