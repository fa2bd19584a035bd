/*
 * Runs app::is_safe_path_component over a table of names and expects true only for those that can
 * stand as a single folder or file name.
 */
#include "app/store/SafeName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    std::string name;
    bool safe;
};

TEST(storeSafeName, AcceptsOnlySinglePathComponents) {
    using namespace std::string_literals;
    // The s suffix keeps the zero byte inside the string. As plain literals those names would end
    // there and become "a" and "".
    const Case cases[] = {
        { "42", true },        { "AB12CD", true },    { "VIEW_3", true },     { "a.b", true },
        { "...", true },       { "-1", true },        { "Ünïcode", true },    { "", false },
        { ".", false },        { "..", false },       { "/", false },         { "a/b", false },
        { "../etc", false },   { "a\\b", false },     { "..\\x", false },     { "a\0b"s, false },
        { "\0"s, false },      { "tab\there", false }, { "line\n", false },   { "del\x7f", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("name \"" + c.name + "\"");
        EXPECT_EQ(app::is_safe_path_component(c.name), c.safe);
    }
}

} // namespace
