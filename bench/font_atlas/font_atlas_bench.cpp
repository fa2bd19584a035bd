// How much start-up the used-glyph atlas saves: our Fonts atlas (Montserrat x3 with the CJK glyphs
// of the language file merged in) against the same three fonts with Dear ImGui's whole
// "Chinese simplified common" range merged in, built in the same run.
#include "engine/core/testing.h"
#include "engine/platform/Files.h"
#include "engine/ui/Fonts.h"

#include <imgui.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Times two ways of filling ImGui's font atlas in one process and prints how many times longer the
// whole-range build takes. Each round in main runs fonts.build() and then build_whole_range, and
// the fastest round of each counts. build_whole_range works on the atlas of the current ImGui
// context, so a context must exist first, and it clears whatever that atlas held.
double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The three Latin fonts plus the whole common CJK range, as a naive atlas would be.
double build_whole_range(engine::Engine& engine, const std::string& cjk, int& glyphs) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    atlas->Clear();
    std::vector<std::string> latin;
    for (const char* name : { "fonts/Montserrat_400Regular.ttf", "fonts/Montserrat_300Light.ttf", "fonts/Montserrat_700Bold.ttf" })
        latin.push_back(engine::read_file(engine.resource_path(name)).value_or(""));
    const auto start = std::chrono::steady_clock::now();
    for (std::string& data : latin) {
        ImFontConfig config;
        // The bytes stay in latin and cjk and the atlas must not free them, so both strings have
        // to outlive Build(), which rasterises the glyphs.
        config.FontDataOwnedByAtlas = false;
        config.OversampleH = 1;
        atlas->AddFontFromMemoryTTF(data.data(), int(data.size()), engine::ui::Fonts::kAtlasSize, &config, atlas->GetGlyphRangesDefault());
        ImFontConfig merge;
        merge.FontDataOwnedByAtlas = false;
        // Merge mode adds the glyphs to the font added just before, so the six calls give three
        // fonts, each with Latin and CJK glyphs.
        merge.MergeMode = true;
        merge.OversampleH = 1;
        atlas->AddFontFromMemoryTTF(const_cast<char*>(cjk.data()), int(cjk.size()), engine::ui::Fonts::kAtlasSize, &merge,
                                    atlas->GetGlyphRangesChineseSimplifiedCommon());
    }
    atlas->Build();
    const double took = seconds_since(start);
    glyphs = atlas->Fonts.empty() ? 0 : atlas->Fonts[0]->Glyphs.Size;
    return took;
}

} // namespace

int main(int argc, char** argv) {
    int repeat = 3;
    // atoi gives 0 for text, which is raised to 1, so at least one round replaces the 1e9 starting
    // values.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::max(1, std::atoi(argv[i + 1]));
    engine::testing::TestEngine env;
    ImGuiContext* context = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    engine::ui::Fonts fonts(env.engine());
    const auto cjk_path = engine::ui::Fonts::find_cjk_font();
    if (!fonts.cjk_available() || !cjk_path) {
        std::printf("BENCH font_atlas ratio=0 skipped=no_cjk_font\n");
        ImGui::DestroyContext(context);
        return 0;
    }
    const std::string cjk = engine::read_file(*cjk_path).value_or("");
    double ours = 1e9, whole = 1e9;
    int our_glyphs = 0, whole_glyphs = 0;
    for (int r = 0; r < repeat; ++r) {
        const auto start = std::chrono::steady_clock::now();
        fonts.build();
        ours = std::min(ours, seconds_since(start));
        // Read before build_whole_range, whose Clear() deletes the fonts in the context's atlas.
        our_glyphs = fonts.font(engine::ui::FontStyle::Regular)->Glyphs.Size;
        whole = std::min(whole, build_whole_range(env.engine(), cjk, whole_glyphs));
    }
    std::printf("used glyphs: %d per style in %.1f ms; whole common range: %d per style in %.1f ms\n", our_glyphs,
                ours * 1e3, whole_glyphs, whole * 1e3);
    // With 0.020 s for ours and 0.500 s for the whole range this prints ratio=25.00 used_ms=20.0
    // whole_ms=500.0.
    std::printf("BENCH font_atlas ratio=%.2f used_ms=%.1f whole_ms=%.1f used_glyphs=%d whole_glyphs=%d\n", whole / ours,
                ours * 1e3, whole * 1e3, our_glyphs, whole_glyphs);
    ImGui::GetIO().Fonts->Clear();
    ImGui::DestroyContext(context);
    return 0;
}
