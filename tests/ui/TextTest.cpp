/*
 * Checks text from line breaking to the glyphs in the font atlas. Breaking, best fit and alignment
 * use EstimateMeasure, so their numbers do not depend on installed fonts. The Fonts tests build
 * real atlases and need three objects in order: a TestEngine, an ImGuiScope, then Fonts, so that
 * Fonts is destroyed before the context and engine it uses. A glyph added after build() appears
 * once a frame has run, and the ImFont has to be fetched again afterwards.
 */
#include "engine/core/testing.h"
#include "engine/ui/Fonts.h"
#include "engine/ui/Icons.h"
#include "engine/ui/Text.h"

#include <imgui.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace engine::ui;

// Every character is 10 px wide at size 20 (the estimate: half an em; CJK a full em, 20 px).
struct BreakCase {
    const char* name;
    const char* text;
    float width;
    bool wrap;
    std::vector<std::string> lines;
};

// A line may fill the width exactly: "open the" is 8 characters, 80 px, and stays whole at width
// 80. Three CJK characters at 20 px fill 60. A word longer than the width is cut where it is full,
// 4 characters at 40 px. Empty text still yields one line, not an empty list.
const BreakCase kBreakCases[] = {
    { "fits_on_one_line", "open the view", 200, true, { "open the view" } },
    { "breaks_at_the_last_space_that_fits", "open the view", 80, true, { "open the", "view" } },
    { "spaces_at_a_break_are_dropped", "ab   cd", 30, true, { "ab", "cd" } },
    { "long_word_is_cut", "abcdefghij", 40, true, { "abcd", "efgh", "ij" } },
    { "cjk_breaks_between_characters", "分享全景图", 60, true, { "分享全", "景图" } },
    { "newline_always_breaks", "a\nb", 200, true, { "a", "b" } },
    { "no_wrap_keeps_long_lines", "open the view", 20, false, { "open the view" } },
    { "empty_text_is_one_empty_line", "", 50, true, { "" } },
};

class BreakCases : public ::testing::TestWithParam<BreakCase> {};

TEST_P(BreakCases, LinesFitTheWidth) {
    const BreakCase& c = GetParam();
    // The size of 20 is what makes a character 10 px wide, as the widths in the table assume.
    EXPECT_EQ(break_lines(c.text, c.width, 20.0f, c.wrap, EstimateMeasure()), c.lines);
}

INSTANTIATE_TEST_SUITE_P(Text, BreakCases, ::testing::ValuesIn(kBreakCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Text, BestFitShrinksUntilTheTextFitsTheBox) {
    const EstimateMeasure m;
    // 20 characters: at 40 px that is 400 px wide; a 200 x 50 box holds one line of 20 at 20 px.
    EXPECT_EQ(best_fit_size("abcdefghijklmnopqrst", { 200, 50 }, 8, 40, false, m), 20.0f);
    // At 40 px two characters are 40 px wide and one line is 46 px high, which still fits into 200
    // x 50.
    EXPECT_EQ(best_fit_size("ab", { 200, 50 }, 8, 40, false, m), 40.0f) << "short text keeps the largest size";
    // At 8 px a character is 4 px wide, so wrapping gives 13 lines of 2, far too high for the box.
    // The minimum is returned although the text does not fit.
    EXPECT_EQ(best_fit_size("abcdefghijklmnopqrstuvwxyz", { 10, 10 }, 8, 40, true, m), 8.0f) << "never below the minimum";
}

TEST(Text, AlignmentPlacesEachLineInTheRect) {
    Text t;
    const Rect r { { 0, 0 }, { 200, 100 } };
    const EstimateMeasure m;
    t.set_alignment(TextAnchor::UpperLeft);
    // Arguments are the rect, the line's width, its index, the number of lines and the font size.
    // The result is the line's top-left corner with y pointing up, so the first line starts at the
    // rect's top, 100.
    EXPECT_EQ(t.line_origin(r, 50, 0, 1, 20, m), glm::vec2(0, 100));
    t.set_alignment(TextAnchor::MiddleCenter);
    // x is (200 - 50) / 2 = 75. A line is 23 px high at size 20, so centring one puts its top 11.5
    // above the middle.
    EXPECT_EQ(t.line_origin(r, 50, 0, 1, 20, m), glm::vec2(75, 50 + 11.5f));
    t.set_alignment(TextAnchor::LowerRight);
    // The second of two lines rests on the bottom edge, so its top is one line height up, at 23.
    EXPECT_EQ(t.line_origin(r, 50, 1, 2, 20, m), glm::vec2(150, 23));
}

// A Dear ImGui context of the test's own (the renderer owns it in the app).
class ImGuiScope {
public:
    // CreateContext makes the new context current when there is none, which GetIO needs. Without a
    // null IniFilename, Dear ImGui would read and write its settings file in the working
    // directory.
    ImGuiScope() : m_context(ImGui::CreateContext()) { ImGui::GetIO().IniFilename = nullptr; }
    ~ImGuiScope() { ImGui::DestroyContext(m_context); }

private:
    ImGuiContext* m_context;
};

TEST(Fonts, AtlasHoldsTheLatinLanguageGlyphsAndGrowsForChineseAndTypedText) {
    engine::testing::TestEngine env;
    ImGuiScope imgui;
    Fonts fonts(env.engine());
    ASSERT_TRUE(fonts.cjk_available()) << "scripts/install-deps installs fonts-wqy-microhei";
    ASSERT_TRUE(fonts.build());
    ImFont* regular = fonts.font(FontStyle::Regular);
    ASSERT_NE(regular, nullptr);
    // FindGlyphNoFallback returns null for an absent glyph, where FindGlyph would hand back the
    // fallback glyph and hide the difference.
    EXPECT_NE(regular->FindGlyphNoFallback(U'é'), nullptr) << "French accents from the language file";
    EXPECT_EQ(regular->FindGlyphNoFallback(0x786E), nullptr) << "确: the Chinese texts wait until Chinese is shown";
    bool rebuilt = false;
    fonts.set_atlas_listener([&] { rebuilt = true; });
    fonts.add_glyphs("确定");  // what a Chinese string table adds when it is loaded
    // add_glyphs notes the characters; the atlas is rebuilt during the frame, and the listener
    // tells of it.
    env.frames(1);
    EXPECT_TRUE(rebuilt);
    // Fetched again because the rebuild may have replaced the ImFont the old pointer refers to.
    regular = fonts.font(FontStyle::Regular);
    EXPECT_NE(regular->FindGlyphNoFallback(0x786E), nullptr);
    EXPECT_EQ(regular->FindGlyphNoFallback(0x9F98), nullptr) << "no whole CJK ranges";
    // Two characters a full em wide come to about 40 px at size 20; at half an em each they would
    // reach just 20.
    EXPECT_GT(fonts.text_width("确定", 20.0f, FontStyle::Regular), 30.0f) << "CJK advances come from the CJK font";
    rebuilt = false;
    fonts.add_glyphs("龘");
    env.frames(1);
    EXPECT_TRUE(rebuilt);
    // Added glyphs go into the other styles as well, checked here with Bold.
    EXPECT_NE(fonts.font(FontStyle::Bold)->FindGlyphNoFallback(0x9F98), nullptr);
}

TEST(Fonts, TheAtlasMadeBesideTheStartIsTakenUnlessAGlyphCameSince) {
    for (bool glyph_since : { false, true }) {
        SCOPED_TRACE(glyph_since ? "a glyph noted before the first build" : "nothing noted since");
        engine::testing::TestEngine env;
        ImGuiScope imgui;
        // Remembered before Fonts exists, because build() may point the io at a different atlas.
        const ImFontAtlas* context_atlas = ImGui::GetIO().Fonts;
        Fonts fonts(env.engine());
        if (glyph_since) fonts.add_glyphs("龘");
        ASSERT_TRUE(fonts.build());
        // The atlas prepared in advance lacks a glyph noted since, so in that case the context's
        // own atlas is filled instead; otherwise the prepared one takes its place.
        EXPECT_EQ(ImGui::GetIO().Fonts == context_atlas, glyph_since) << "the context's own atlas is filled only when needed";
        EXPECT_TRUE(ImGui::GetIO().Fonts->IsBuilt());
        EXPECT_NE(fonts.font(FontStyle::Bold)->FindGlyphNoFallback('A'), nullptr);
        EXPECT_EQ(fonts.font(FontStyle::Bold)->FindGlyphNoFallback(0x9F98) != nullptr, glyph_since);
        EXPECT_GT(fonts.text_width("Lake House", 20.0f, FontStyle::Regular), 50.0f);
    }
}

TEST(Fonts, MissingChineseFontIsOneLogLineAndTheLatinFontsStillBuild) {
    ::setenv("OMBRELUX_CJK_FONT", "/nonexistent/cjk.ttc", 1);
    engine::testing::TestEngine env;
    engine::LogCapture capture(env.engine().log());
    ImGuiScope imgui;
    // The font path has to be read in this constructor: the variable is removed right after it,
    // before an assertion could leave the test and pass the setting on to later tests.
    Fonts fonts(env.engine());
    ::unsetenv("OMBRELUX_CJK_FONT");
    EXPECT_FALSE(fonts.cjk_available());
    // The capture was opened before Fonts was made, so it holds what the constructor logged.
    EXPECT_EQ(capture.lines().size(), 1u);
    EXPECT_TRUE(capture.contains_prefix("No font for Chinese found"));
    ASSERT_TRUE(fonts.build());
    EXPECT_EQ(fonts.font(FontStyle::Regular)->FindGlyphNoFallback(0x786E), nullptr);
    EXPECT_NE(fonts.font(FontStyle::Regular)->FindGlyphNoFallback('A'), nullptr);
}

TEST(Fonts, IconsComeFromTheIconFontInEveryStyle) {
    engine::testing::TestEngine env;
    ImGuiScope imgui;
    Fonts fonts(env.engine());
    ASSERT_TRUE(fonts.icons_available()) << "scripts/install-deps installs fonts-material-design-icons-iconfont";
    EXPECT_EQ(fonts.icon_path().extension(), ".ttf");
    ASSERT_TRUE(fonts.build());
    for (FontStyle style : { FontStyle::Regular, FontStyle::Light, FontStyle::Bold })
        for (Icon icon : { Icon::Menu, Icon::Next, Icon::Back, Icon::Play, Icon::Pause, Icon::Exit, Icon::Vr }) {
            SCOPED_TRACE(testing::Message() << to_string(style) << " U+" << std::hex << unsigned(icon));
            const ImFontGlyph* glyph = fonts.font(style)->FindGlyphNoFallback(ImWchar(icon));
            ASSERT_NE(glyph, nullptr);
            EXPECT_TRUE(glyph->Visible);
            EXPECT_GT(glyph->AdvanceX, Fonts::kAtlasSize * 0.9f) << "icons are square, one em wide";
        }
    // The icon comes as UTF-8 bytes, so it can be joined to ordinary text in one string, as the
    // next check does.
    EXPECT_EQ(icon_text(Icon::Menu), "\xEE\x97\x92");
    // The icon adds about one em, 20 px at this size; 15 leaves room for the font's own metrics.
    EXPECT_GT(fonts.text_width(icon_text(Icon::Play) + " Play", 20.0f, FontStyle::Regular),
              fonts.text_width(" Play", 20.0f, FontStyle::Regular) + 15.0f);
}

TEST(Fonts, MissingIconFontIsOneLogLineAndTextsStillBuild) {
    ::setenv("OMBRELUX_ICON_FONT", "/nonexistent/icons.ttf", 1);
    engine::testing::TestEngine env;
    engine::LogCapture capture(env.engine().log());
    ImGuiScope imgui;
    Fonts fonts(env.engine());
    ::unsetenv("OMBRELUX_ICON_FONT");
    EXPECT_FALSE(fonts.icons_available());
    EXPECT_EQ(capture.lines().size(), 1u);
    EXPECT_TRUE(capture.contains_prefix("No icon font found"));
    ASSERT_TRUE(fonts.build());
    // Without the icon font the code point stays absent from the atlas, while Latin text is
    // unaffected.
    EXPECT_EQ(fonts.font(FontStyle::Regular)->FindGlyphNoFallback(ImWchar(Icon::Menu)), nullptr);
    EXPECT_NE(fonts.font(FontStyle::Regular)->FindGlyphNoFallback('A'), nullptr);
}

} // namespace
