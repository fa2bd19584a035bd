// Stored preferences: typed values, reload, atomic file, broken files.

#include "engine/core/testing.h"
#include "engine/platform/Preferences.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Gives each test its own engine and the path of the file behind that engine's preferences. Tests
// write through the engine's object, then open a second Preferences on the same path to see what
// reached the disk.
struct PreferencesFixture : ::testing::Test {
    engine::testing::TestEngine env;
    fs::path file() const { return env.data_dir() / "preferences.toml"; }
};

TEST_F(PreferencesFixture, ValuesSurviveAReloadWithTheirTypes) {
    engine::Preferences& prefs = env.engine().prefs();
    prefs.set_int("MenuState", 2);
    prefs.set_float("Volume", 0.25f);
    prefs.set_string("Language", "Chinese");
    // The quotes, the equals sign and the line break all have meaning in TOML, so this value comes
    // back intact only if the writer escapes it.
    prefs.set_string("Quoted", "a \"b\" = c\nd");

    // A fresh object shares no memory with the first, so what it returns must come from the file.
    // No save is called in between: the setters must have written already.
    engine::Preferences reloaded;
    reloaded.open(file());
    EXPECT_EQ(reloaded.get_int("MenuState", -1), 2);
    EXPECT_FLOAT_EQ(reloaded.get_float("Volume"), 0.25f);
    EXPECT_EQ(reloaded.get_string("Language"), "Chinese");
    EXPECT_EQ(reloaded.get_string("Quoted"), "a \"b\" = c\nd");
    EXPECT_TRUE(reloaded.has_key("Volume"));
}

TEST_F(PreferencesFixture, AValueOfAnotherTypeReadsAsTheDefault) {
    engine::Preferences& prefs = env.engine().prefs();
    prefs.set_string("isFirstTime", "no");
    // The key exists but holds a string, so the caller's 7 comes back, with no conversion and no
    // zero.
    EXPECT_EQ(prefs.get_int("isFirstTime", 7), 7);
    EXPECT_EQ(prefs.get_float("isFirstTime", 1.5f), 1.5f);
    EXPECT_EQ(prefs.get_string("missing", "fallback"), "fallback");
    EXPECT_FALSE(prefs.has_key("missing"));
}

TEST_F(PreferencesFixture, DeleteRemovesFromTheFileToo) {
    engine::Preferences& prefs = env.engine().prefs();
    prefs.set_int("a", 1);
    prefs.set_int("b", 2);
    prefs.delete_key("a");
    engine::Preferences reloaded;
    reloaded.open(file());
    EXPECT_FALSE(reloaded.has_key("a"));
    EXPECT_EQ(reloaded.get_int("b"), 2);
}

TEST_F(PreferencesFixture, WritesLeaveNoTempFilesAndAPrivateFileInAFolderLeftAsItWas) {
    // The test environment made the folder before the engine started, with the umask's mode.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // umask can only be read by setting it, hence the swap and restore above. The mask's bits are
    // then cleared from 0777: a mask of 022 gives 0755.
    const fs::perms made = static_cast<fs::perms>(0777 & ~mask);
    engine::Preferences& prefs = env.engine().prefs();
    // Twenty writes in a row, so a temporary file left behind by any of them would show up in the
    // count below.
    for (int i = 0; i < 20; ++i) prefs.set_int("n", i);
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(env.data_dir())) {
        (void)entry;
        ++entries;
    }
    // The single entry is preferences.toml itself.
    EXPECT_EQ(entries, 1);
    // The file is readable and writable by its owner alone (0600), while the folder keeps the
    // wider mode computed above.
    EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(env.data_dir()).permissions() & fs::perms::all, made) << "an existing data folder keeps its mode";
}

TEST_F(PreferencesFixture, ABrokenFileIsLoggedAndReadAsEmpty) {
    {
        // The inner scope closes the stream, which flushes the text to disk before the file is
        // opened for reading.
        std::ofstream out(file());
        out << "this is = = not toml [";
    }
    // The capture has to exist before open, because the line is logged while the file is being
    // read.
    engine::LogCapture capture;
    engine::Preferences prefs;
    prefs.open(file());
    EXPECT_FALSE(prefs.has_key("this"));
    EXPECT_TRUE(capture.contains_prefix("Preferences file "));
}

} // namespace
