// How the share screens read the server's answers: codes, successes and contact lists.
#include "app/share/ShareAnswers.h"

#include <gtest/gtest.h>

namespace {

using namespace app::share_answers;

// An absent text stays distinct from an empty one: nullopt leaves Text() without a value, while ""
// sets it. The error is added beside the text, so a case can carry both.
app::ServerDTO answer(std::optional<std::string> text, bool error = false) {
    app::ServerDTO dto;
    dto.Text() = text;
    if (error) dto.Error() = "503 Service Unavailable";
    return dto;
}

TEST(ShareAnswers, ACodeIsSixLettersOrDigitsFromAnAnswerWithoutError) {
    struct Case {
        std::optional<std::string> text;
        bool error;
        bool code;
    };
    // The last row has five characters but six bytes in UTF-8, as "é" takes two, so counting bytes
    // is not enough to refuse it. A well-formed code that arrives with an error is refused as
    // well.
    const Case cases[] = {
        {"a7K2qZ", false, true},  {"000000", false, true},   {"a7K2q", false, false}, {"a7K2qZx", false, false},
        {"Error!", false, false}, {"ab cde", false, false},  {"ab\ncde", false, false}, {"a7K2qZ", true, false},
        {"", false, false},       {std::nullopt, false, false}, {"é7K2q", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or("<absent>") + (c.error ? " with error" : ""));
        EXPECT_EQ(is_share_code(answer(c.text, c.error)), c.code);
    }
}

TEST(ShareAnswers, EmailSharesAcceptSuccessWithinTheTextTheMakerShareOnlyTheExactWord) {
    struct Case {
        std::optional<std::string> text;
        bool error;
        bool contains;
        bool exact;
    };
    // The second row is where the two checks part: it contains the word but is not equal to it.
    // With an error set, both checks refuse even the exact word.
    const Case cases[] = {
        {"Success", false, true, true},
        {"Success, mail queued", false, true, false},
        {"Success", true, false, false},
        {"Failure", false, false, false},
        {std::nullopt, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or("<absent>"));
        EXPECT_EQ(contains_success(answer(c.text, c.error)), c.contains);
        EXPECT_EQ(is_success(answer(c.text, c.error)), c.exact);
    }
}

TEST(ShareAnswers, ContactListsAreReadAsJsonWithThePlainSplitForOtherAnswers) {
    struct Case {
        std::string text;
        std::vector<std::string> entries;
    };
    // "Smith, John" shows why JSON is tried first, as a split at commas would cut the name in two.
    // An empty array gives no entries, while an empty text gives one empty entry.
    const Case cases[] = {
        {R"(["a@example.org", "b@example.org"])", {"a@example.org", "b@example.org"}},
        {R"(["Smith, John","say \"hi\"","[team]"," padded "])", {"Smith, John", "say \"hi\"", "[team]", " padded "}},
        {"[]", {}},
        // Not JSON: quotes and brackets go, the text splits at each comma, blanks stay.
        {R"(["a@example.org", "b@example.org")", {"a@example.org", " b@example.org"}},
        {"a,b", {"a", "b"}},
        {"", {""}},
        // An array of something else than strings is not a contact list.
        {"[1,2]", {"1", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(contacts(c.text), c.entries);
    }
    // Called directly, the plain split has no notion of an empty array: "[]" loses its brackets
    // and leaves one empty entry, where contacts() gives none. On a valid array it also keeps the
    // blank after the comma.
    EXPECT_EQ(split_contacts("[]"), std::vector<std::string> {""});
    EXPECT_EQ(split_contacts(R"(["a@example.org", "b@example.org"])"), (std::vector<std::string> {"a@example.org", " b@example.org"}));
}

TEST(ShareAnswers, TheServersSignInPageIsRecognised) {
    EXPECT_TRUE(is_login_page("<!DOCTYPE html>\n<html><body>Sign in</body></html>"));
    EXPECT_FALSE(is_login_page(R"(["a@example.org"])"));
    EXPECT_FALSE(is_login_page(""));
}

} // namespace
