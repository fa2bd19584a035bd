// How the older main screen is chosen: the configuration's [browser] style and --legacy-browser.

#include "app/cli/Options.h"
#include "app/config/ConfigLoader.h"
#include "engine/core/testing.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

// The style is compared when the load succeeds, so the rows that must be refused leave it as an
// empty initialiser.
struct StyleCase {
    const char* name;
    const char* file;  // the user's config file
    bool loads;
    app::BrowserStyle style;
};

const StyleCase kStyleCases[] = {
    { .name = "unset_is_the_browser", .file = "", .loads = true, .style = app::BrowserStyle::standard },
    { .name = "legacy", .file = "[browser]\nstyle = \"legacy\"\n", .loads = true, .style = app::BrowserStyle::legacy },
    { .name = "standard", .file = "[browser]\nstyle = \"standard\"\n", .loads = true, .style = app::BrowserStyle::standard },
    { .name = "unknown_word_refused", .file = "[browser]\nstyle = \"old\"\n", .loads = false, .style = {} },
    { .name = "not_a_string_refused", .file = "[browser]\nstyle = 1\n", .loads = false, .style = {} },
};

TEST(LegacySelection, TheBrowserStyleSettingNamesTheMainScreen) {
    const fs::path dir = engine::testing::make_temp_dir("ombrelux-legacy-config");
    const fs::path resources = OMBRELUX_SOURCE_RESOURCES;
    // Each row rewrites the same user.toml. The temporary stream truncates the previous row's text
    // and closes at the end of its statement, so the new text is on disk before load_config opens
    // the file.
    for (const StyleCase& c : kStyleCases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir / "user.toml") << c.file;
        // The user's file comes last, after the shipped ones, so the empty first row shows what
        // the setting is when the user names none.
        const std::vector<app::ConfigSource> sources { { resources / "config.toml" }, { resources / "secrets.toml" },
                                                       { dir / "user.toml" } };
        auto loaded = app::load_config(sources);
        ASSERT_EQ(loaded.has_value(), c.loads);
        // A refusal has to name the key, so that the user can tell which setting to correct.
        if (loaded) EXPECT_EQ(loaded->config.browser.style, c.style);
        else EXPECT_NE(loaded.error().message.find("browser.style"), std::string::npos) << loaded.error().message;
    }
    fs::remove_all(dir);
}

// Both calls pass --headless, so the flag alone accounts for the different result.
TEST(LegacySelection, TheOptionChoosesItForOneRun) {
    auto with = app::parse_options({ "--legacy-browser", "--headless" });
    ASSERT_TRUE(with.has_value());
    EXPECT_TRUE(with->legacy_browser);
    auto without = app::parse_options({ "--headless" });
    ASSERT_TRUE(without.has_value());
    EXPECT_FALSE(without->legacy_browser);
}

} // namespace
