// The secrets file: the shipped one loads, and a value of the wrong form is refused by name.
#include "TestService.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

std::string shipped_file() {
    std::ifstream in(fs::path(OMBRELUX_SOURCE_RESOURCES) / "secrets.toml");
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The shipped file with one key's line replaced (or removed when the line is empty).
std::string with_line(const std::string& key, const std::string& line) {
    std::string text = shipped_file();
    // The newline before the key and the space after it make this match a whole key at the start
    // of a line, so "share" does not stop at "share_exists".
    const auto start = text.find("\n" + key + " ");
    // An unknown key gives the text back unchanged. It then loads, so the refusal test fails
    // instead of passing by accident.
    if (start == std::string::npos) return text;
    const auto end = text.find('\n', start + 1);
    // Both newlines around the old line are kept, so an empty replacement leaves a blank line and
    // the rest of the file stands.
    return text.substr(0, start + 1) + line + text.substr(end);
}

TEST(SecretsFile, ShippedFileHoldsEveryValueInItsAgreedForm) {
    auto secrets = Secrets::load(fs::path(OMBRELUX_SOURCE_RESOURCES) / "secrets.toml");
    ASSERT_TRUE(secrets) << secrets.error().message;
    const std::vector<std::string> values = {secrets->code_lookup, secrets->view_archive, secrets->share_exists, secrets->delete_project,
                                             secrets->share,       secrets->contacts,     secrets->withdraw};
    for (std::size_t i = 0; i < values.size(); ++i)
        for (std::size_t j = i + 1; j < values.size(); ++j) EXPECT_NE(values[i], values[j]) << i << " " << j;
}

TEST(SecretsFile, RefusesMissingAndMalformedValues) {
    struct Case {
        const char* name;
        std::string text;
        const char* reason;
    };
    // The upper-case and punctuation values have the right lengths, 27 and 26, so the refusal
    // comes from their characters. A bare 42 is reported as missing, just like an absent key.
    const Case cases[] = {
        {"missing key", with_line("withdraw", ""), "secrets.withdraw is missing"},
        {"too short", with_line("share", "share = \"abc\""), "secrets.share must be 20"},
        {"upper case where only lower case goes", with_line("code_lookup", "code_lookup = \"MPDZ63CEU9YHVCG02QI3ILM8EWZ\""),
         "secrets.code_lookup must be 27 lower-case"},
        {"punctuation", with_line("contacts", "contacts = \"VLzlIMWsWXvn5yvRnrZGagFt-t\""), "secrets.contacts must be 26"},
        {"not a string", with_line("delete_project", "delete_project = 42"), "secrets.delete_project is missing"},
        {"no table", "code_lookup = \"x\"\n", "no [secrets] table"},
        {"not TOML", "[secrets\n", "cannot read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        // The stream is a temporary, closed and flushed at the end of this statement, before load
        // opens the file.
        std::ofstream(temp.path() / "secrets.toml") << c.text;
        auto secrets = Secrets::load(temp.path() / "secrets.toml");
        ASSERT_FALSE(secrets);
        EXPECT_NE(secrets.error().message.find(c.reason), std::string::npos) << secrets.error().message;
    }
}

} // namespace
