/*
 * Checks how Lang reads the section of the language XML that the preference names, and what it
 * does when that fails. LangEnv gives a test an engine with its own resources folder, doc() builds
 * the XML for it, and a table of cases goes through one test body. A missing resource, or a fault
 * in the section read, leads to the built-in copy and an error line, while an unknown language
 * leaves an empty table. The last tests check the real resource file against the key list and the
 * built-in copy.
 */
#include "app/shell/AppPreferences.h"
#include "app/shell/Lang.h"
#include "engine/core/Engine.h"
#include "engine/core/testing.h"
#include "engine/platform/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

namespace fs = std::filesystem;
using app::Lang;

// An engine whose resources folder holds only the language file given (or none).
class LangEnv {
public:
    // A nullopt leaves the resources folder empty, which is the missing-resource case. The
    // engine's data has a separate subfolder.
    explicit LangEnv(std::optional<std::string> language_xml) {
        m_dir = engine::testing::make_temp_dir("ombrelux-lang");
        fs::create_directories(m_dir / "resources");
        if (language_xml) EXPECT_TRUE(engine::write_file_atomic(m_dir / "resources" / "language.xml", *language_xml).has_value());
        engine::EngineOptions options;
        options.data_dir = m_dir / "data";
        options.resources_dir = m_dir / "resources";
        options.clock = std::make_unique<engine::ManualClock>();
        options.console_log = false;
        m_engine = std::make_unique<engine::Engine>(std::move(options));
    }
    // The engine goes first. Left to the member order it would be destroyed only after this body,
    // when its folders are already gone.
    ~LangEnv() {
        m_engine.reset();
        fs::remove_all(m_dir);
    }
    engine::Engine& engine() { return *m_engine; }

private:
    fs::path m_dir;
    std::unique_ptr<engine::Engine> m_engine;
};

std::string doc(const std::string& english, const std::string& french = "<s name=\"next\">Suivant</s>") {
    return "<?xml version=\"1.0\"?>\n<langs>\n<English>\n" + english + "\n</English>\n<French>\n" + french +
           "\n</French>\n</langs>\n";
}

struct Case {
    const char* name;
    std::optional<std::string> xml;        // nullopt: no resource file
    std::optional<std::string> preference; // "Language"; nullopt: not set
    const char* key;
    const char* expected_text;
    // Only the start is compared, so the rest of the message may vary.
    const char* expected_error_prefix;     // nullptr: no error line at load
};

// Texts in the fixtures are not those of the built-in copy, so a fallback shows as "OK".
const Case kCases[] = {
    { "missing_preference_reads_english", doc("<s name=\"ok\">Fine</s>"), std::nullopt, "ok", "Fine", nullptr },
    { "empty_preference_reads_english", doc("<s name=\"ok\">Fine</s>"), "", "ok", "Fine", nullptr },
    { "french_preference", doc("<s name=\"ok\">Fine</s>"), "French", "next", "Suivant", nullptr },
    { "unknown_language_leaves_empty_table", doc("<s name=\"ok\">Fine</s>"), "German", "ok", "",
      "The specified language does not exist: German" },
    { "inner_markup_is_dropped", doc("<s name=\"ok\">Tap <b>here</b> &amp; <i>go</i></s>"), std::nullopt, "ok", "Tap here & go", nullptr },
    { "spaces_are_kept", doc("<s name=\"ok\">  indented </s>"), std::nullopt, "ok", "  indented ", nullptr },
    { "entry_without_name_has_empty_key", doc("<s>nameless</s>"), std::nullopt, "", "nameless", nullptr },
    { "duplicate_key_falls_back_to_builtin", doc("<s name=\"ok\">A</s>\n<s name=\"ok\">B</s>"), std::nullopt, "ok", "OK",
      "language resource language.xml line 5: duplicate key \"ok\" in English" },
    { "comment_inside_language_falls_back", doc("<s name=\"ok\">A</s>\n<!-- note -->"), std::nullopt, "ok", "OK",
      "language resource language.xml line 5: a comment inside English" },
    { "text_inside_language_falls_back", doc("<s name=\"ok\">A</s>\nloose"), std::nullopt, "ok", "OK",
      "language resource language.xml line 5: text inside English" },
    { "malformed_xml_falls_back", std::string("<langs>\n<English>\n<s name=\"ok\">A</English>\n</langs>"), std::nullopt, "ok",
      "OK", "language resource language.xml line 3: XML does not parse" },
    { "missing_resource_falls_back", std::nullopt, std::nullopt, "ok", "OK", "language resource \"language\" is missing" },
    // A broken French section does not matter while English is read.
    { "fault_in_other_language_is_not_read", doc("<s name=\"ok\">Fine</s>", "<!-- c --><s name=\"next\">x</s>"), std::nullopt,
      "ok", "Fine", nullptr },
};

class LangCases : public ::testing::TestWithParam<Case> {};

TEST_P(LangCases, LoadsTheLanguageOrReportsWhy) {
    const Case& c = GetParam();
    LangEnv env(c.xml);
    if (c.preference) env.engine().prefs().set_string(app::prefs::Language, *c.preference);
    // Capturing starts after the engine is up and the preference is set, so the entries come from
    // loading the Lang.
    engine::LogCapture capture(env.engine().log());
    Lang lang;
    // Copied before getString runs, because a key that is not found logs an error too. With German
    // the load gives one error, and the lookup of "ok" in the empty table then gives another that
    // must not be counted here.
    std::vector<engine::LogEntry> load_errors;
    for (const auto& e : capture.entries())
        if (e.level == engine::LogLevel::Error) load_errors.push_back(e);
    if (c.expected_error_prefix) {
        ASSERT_EQ(load_errors.size(), 1u) << "one error line at load";
        EXPECT_TRUE(load_errors[0].text.starts_with(c.expected_error_prefix)) << load_errors[0].text;
    } else {
        EXPECT_TRUE(load_errors.empty()) << load_errors.front().text;
    }
    EXPECT_EQ(lang.getString(c.key), c.expected_text);
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique, so
// a new row needs such a name.
INSTANTIATE_TEST_SUITE_P(Lang, LangCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Lang, MissingKeyLogsAndReturnsEmpty) {
    LangEnv env(doc("<s name=\"ok\">Fine</s>"));
    engine::LogCapture capture(env.engine().log());
    Lang lang;
    EXPECT_EQ(lang.getString("nope"), "");
    EXPECT_EQ(capture.count("The specified string does not exist: nope"), 1u);
    EXPECT_EQ(capture.entries().back().level, engine::LogLevel::Error);
}

TEST(Lang, WebTextIsParsedDirectlyAndEachLoadReplacesTheTable) {
    engine::testing::TestEngine env;
    Lang lang(doc("<s name=\"ok\">Fine</s><s name=\"only_en\">E</s>"), "English", true);
    EXPECT_EQ(lang.getString("only_en"), "E");
    // This document has one French entry, the default of doc(). A table of size 1 shows that "ok"
    // and "only_en" from the first load were cleared and not merged with it.
    lang.setLanguageWeb(doc("<s name=\"ok\">Fine</s>"), "French");
    EXPECT_EQ(lang.Strings.size(), 1u);
    EXPECT_EQ(lang.getString("next"), "Suivant");
}

// Every key some screen looks up, and no others.
const std::set<std::string> kKeysInUse {
    "head_tracking", "touch_controls", "ok", "gyro_warning", "next", "back", "exit", "slide_show_on", "slide_show_off",
    "hide_menu", "projects", "sample", "shared_with_me", "open", "share", "delete", "yes", "no", "perm_delete",
    "delete_warning", "sign_in", "sign_out", "vr_on", "vr_off", "mode", "enter_code", "is_shared_with", "share_request",
    "selected_view", "unshare_heading", "continue", "share_via_email", "email_address", "nominate_for_featured",
    "quorvel_share_string_start", "quorvel_share_success", "submit", "share_success", "share_fail", "share_natively",
    "share_generic_success", "contact_name", "share_string_start", "share_string_end", "share_html_snippet", "view", "open_new_mail",
    "username", "password", "login", "register", "forgot_password", "sign_in_title", "INVALID_CREDENTIALS",
    "CONNECTION_ERROR", "share_code_default", "get_project", "send_request", "INVALID_CODE",
    // The browser's synchronisation status line.
    "sync_arriving", "sync_views_done", "sync_failed",
};

TEST(LanguageResource, EveryLanguageHasExactlyTheKeysInUseAndNoEmptyText) {
    // A set drops repeated names silently, so the count catches a key typed twice. Adding or
    // removing a key means changing this number too.
    ASSERT_EQ(kKeysInUse.size(), 62u);
    auto text = engine::read_file(fs::path(OMBRELUX_RESOURCES) / "language.xml");
    ASSERT_TRUE(text.has_value());
    for (const char* language : { "English", "French", "Chinese" }) {
        SCOPED_TRACE(language);
        auto section = Lang::parse(*text, language);
        ASSERT_TRUE(section.has_value()) << section.error().message;
        ASSERT_TRUE(section->found);
        std::set<std::string> keys;
        for (const auto& [key, value] : section->strings) {
            keys.insert(key);
            EXPECT_FALSE(value.empty()) << key;
        }
        // Comparing whole sets fails both ways: on a key missing from a language and on one that
        // is not in the list.
        EXPECT_EQ(keys, kKeysInUse);
    }
}

TEST(LanguageResource, BuiltInCopyIsTheResourceFile) {
    auto text = engine::read_file(fs::path(OMBRELUX_RESOURCES) / "language.xml");
    ASSERT_TRUE(text.has_value());
    // The comparison is byte for byte, so a change in blanks or line ends counts as well.
    EXPECT_EQ(app::builtin_language_xml(), *text) << "reconfigure the build after editing resources/language.xml";
}

TEST(LanguageResource, ChineseAndFrenchReadTheirOwnTexts) {
    engine::testing::TestEngine env;
    env.engine().prefs().set_string(app::prefs::Language, "Chinese");
    // A new Lang is built for each lookup, so that it loads with the preference just set.
    EXPECT_EQ(Lang().getString("ok"), "确定");
    env.engine().prefs().set_string(app::prefs::Language, "French");
    EXPECT_EQ(Lang().getString("exit"), "Quitter");
}

} // namespace
