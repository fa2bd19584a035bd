#include "engine/ui/Fonts.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "engine/ui/Icons.h"
#include "engine/ui/Utf8.h"

#include <fontconfig/fontconfig.h>
#include <imgui.h>

#include <cstdlib>
#include <memory>

namespace engine::ui {

namespace fs = std::filesystem;

std::string_view to_string(FontStyle style) {
    switch (style) {
    case FontStyle::Regular: return "Regular";
    case FontStyle::Light: return "Light";
    case FontStyle::Bold: return "Bold";
    }
    return "Regular";
}

namespace {

constexpr const char* kLatinFiles[3] = { "fonts/Montserrat_400Regular.ttf", "fonts/Montserrat_300Light.ttf",
                                         "fonts/Montserrat_700Bold.ttf" };
constexpr char32_t kProbe = U'\u4E2D';  // a common ideograph: the font must have it

struct PatternFree { void operator()(FcPattern* p) const { FcPatternDestroy(p); } };
struct ConfigFree { void operator()(FcConfig* c) const { FcConfigDestroy(c); } };
using PatternPtr = std::unique_ptr<FcPattern, PatternFree>;

std::optional<fs::path> fontconfig_cjk() {
    std::unique_ptr<FcConfig, ConfigFree> config(FcInitLoadConfigAndFonts());
    if (!config) return std::nullopt;
    PatternPtr pattern(FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=zh-cn")));
    if (!pattern) return std::nullopt;
    FcConfigSubstitute(config.get(), pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(config.get(), pattern.get(), &result));
    if (!match) return std::nullopt;
    FcCharSet* charset = nullptr;
    FcChar8* file = nullptr;
    if (FcPatternGetCharSet(match.get(), FC_CHARSET, 0, &charset) != FcResultMatch || !FcCharSetHasChar(charset, kProbe))
        return std::nullopt;
    if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) return std::nullopt;
    return fs::path(reinterpret_cast<const char*>(file));
}

// Fontconfig lists the family's woff files too: the atlas reads TrueType only.
std::optional<fs::path> fontconfig_icons() {
    std::unique_ptr<FcConfig, ConfigFree> config(FcInitLoadConfigAndFonts());
    if (!config) return std::nullopt;
    PatternPtr pattern(FcNameParse(reinterpret_cast<const FcChar8*>("Material Icons:style=Regular")));
    if (!pattern) return std::nullopt;
    std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(FcObjectSetBuild(FC_FILE, nullptr),
                                                                       &FcObjectSetDestroy);
    std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> set(FcFontList(config.get(), pattern.get(), objects.get()),
                                                               &FcFontSetDestroy);
    if (!set) return std::nullopt;
    for (int i = 0; i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
        fs::path path(reinterpret_cast<const char*>(file));
        if (path.extension() == ".ttf" || path.extension() == ".otf") return path;
    }
    return std::nullopt;
}

bool is_icon(unsigned cp) { return cp >= kIconRangeFirst && cp <= kIconRangeLast; }

// Consecutive code points become one range: pairs of [first, last], ended by 0.
template <class Keep>
void build_ranges(const std::set<unsigned>& glyphs, std::vector<unsigned short>& out, Keep keep) {
    out.clear();
    for (auto it = glyphs.begin(); it != glyphs.end();) {
        if (!keep(*it)) { ++it; continue; }
        const unsigned first = *it;
        unsigned last = first;
        for (++it; it != glyphs.end() && *it == last + 1 && keep(*it); ++it) last = *it;
        out.push_back(static_cast<unsigned short>(first));
        out.push_back(static_cast<unsigned short>(last));
    }
    out.push_back(0);
}

void add_range(std::set<unsigned>& glyphs, unsigned from, unsigned to) {
    for (unsigned c = from; c <= to; ++c) glyphs.insert(c);
}

} // namespace

std::optional<fs::path> Fonts::find_cjk_font() {
    if (const char* forced = std::getenv("OMBRELUX_CJK_FONT")) {
        std::error_code ec;
        if (*forced && fs::is_regular_file(forced, ec)) return fs::path(forced);
        return std::nullopt;
    }
    if (auto found = fontconfig_cjk()) return found;
    for (const char* known : { "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
                               "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc" }) {
        std::error_code ec;
        if (fs::is_regular_file(known, ec)) return fs::path(known);
    }
    return std::nullopt;
}

std::optional<fs::path> Fonts::find_icon_font() {
    if (const char* forced = std::getenv("OMBRELUX_ICON_FONT")) {
        std::error_code ec;
        if (*forced && fs::is_regular_file(forced, ec)) return fs::path(forced);
        return std::nullopt;
    }
    if (auto found = fontconfig_icons()) return found;
    const fs::path known = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";
    std::error_code ec;
    if (fs::is_regular_file(known, ec)) return known;
    return std::nullopt;
}

std::string icon_text(Icon icon) {
    std::string out;
    utf8::append(out, static_cast<char32_t>(icon));
    return out;
}

Fonts::Fonts(Engine& engine) : m_engine(engine) {
    for (const char* name : kLatinFiles) {
        const fs::path path = engine.resource_path(name);
        auto bytes = path.empty() ? std::expected<std::string, FileError>(std::unexpected(FileError { "missing" }))
                                  : read_file(path);
        if (!bytes) {
            log_line(std::string("font ") + name + " is missing; texts use Dear ImGui's built-in font");
            m_latin_data.clear();
            break;
        }
        m_latin_data.push_back(std::move(*bytes));
    }
    if (auto cjk = find_cjk_font()) {
        if (auto bytes = read_file(*cjk)) {
            m_cjk_data = std::move(*bytes);
            m_cjk_path = *cjk;
        }
    }
    if (m_cjk_data.empty()) log_line("No font for Chinese found (install fonts-wqy-microhei); Chinese texts show as question marks");
    if (auto icons = find_icon_font()) {
        if (auto bytes = read_file(*icons)) {
            m_icon_data = std::move(*bytes);
            m_icon_path = *icons;
        }
    }
    if (m_icon_data.empty())
        log_line("No icon font found (install fonts-material-design-icons-iconfont); icons show as question marks");
    for (Icon icon : kAllIcons) m_glyphs.insert(unsigned(icon));
    add_range(m_glyphs, 0x20, 0x7E);
    add_range(m_glyphs, 0xA0, 0xFF);
    for (unsigned c : { 0x2013u, 0x2014u, 0x2018u, 0x2019u, 0x201Cu, 0x201Du, 0x2026u, 0x20ACu, 0xFFFDu }) m_glyphs.insert(c);
    if (const fs::path language = engine.resource_path("language.xml"); !language.empty())
        if (auto text = read_file(language)) add_glyphs(*text);
    m_dirty = true;
    engine.add_frame_hook(FramePhase::Input, [this] { rebuild_if_needed(); });
}

Fonts::~Fonts() {
    // The atlas may outlive us in the context: leave it without our font data.
    if (ImGui::GetCurrentContext() && m_built_atlas == ImGui::GetIO().Fonts) ImGui::GetIO().Fonts->Clear();
}

void Fonts::add_glyphs(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = utf8::decode(text, i);
        if (cp < 0x20 || cp > 0xFFFF) continue;  // the atlas holds 16-bit code points
        if (m_glyphs.insert(unsigned(cp)).second) m_dirty = true;
    }
}

bool Fonts::built() const {
    return m_fonts[0] && ImGui::GetCurrentContext() && m_built_atlas == ImGui::GetIO().Fonts;
}

ImFont* Fonts::font(FontStyle style) const { return built() ? m_fonts[static_cast<int>(style)] : nullptr; }

float Fonts::text_width(std::string_view text, float size_px, FontStyle style) const {
    ImFont* f = font(style);
    if (!f) return 0.0f;
    return f->CalcTextSizeA(size_px, 1e9f, 0.0f, text.data(), text.data() + text.size()).x;
}

void Fonts::rebuild_if_needed() {
    if (!ImGui::GetCurrentContext()) return;
    if (!m_dirty && m_built_atlas == ImGui::GetIO().Fonts) return;
    if (build() && m_listener) m_listener();
}

bool Fonts::build() {
    if (!ImGui::GetCurrentContext()) return false;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    atlas->Clear();
    // The icons come from the icon font alone, so a CJK font's private-use glyphs cannot shadow them.
    build_ranges(m_glyphs, m_ranges, [](unsigned cp) { return !is_icon(cp); });
    build_ranges(m_glyphs, m_icon_ranges, is_icon);
    const ImWchar* ranges = reinterpret_cast<const ImWchar*>(m_ranges.data());
    const ImWchar* icon_ranges = reinterpret_cast<const ImWchar*>(m_icon_ranges.data());
    for (int style = 0; style < 3; ++style) {
        ImFontConfig config;
        config.FontDataOwnedByAtlas = false;
        config.OversampleH = 1;
        config.PixelSnapH = false;
        if (m_latin_data.empty()) {
            config.SizePixels = kAtlasSize;
            m_fonts[style] = atlas->AddFontDefault(&config);
        } else {
            std::string& data = m_latin_data[std::size_t(style)];
            m_fonts[style] = atlas->AddFontFromMemoryTTF(data.data(), int(data.size()), kAtlasSize, &config, ranges);
        }
        if (!m_icon_data.empty() && m_icon_ranges.size() > 1) {
            ImFontConfig merge;
            merge.FontDataOwnedByAtlas = false;
            merge.MergeMode = true;
            merge.OversampleH = 1;
            merge.GlyphOffset.y = kAtlasSize * 0.12f;  // the icons' box sits on the text's baseline
            atlas->AddFontFromMemoryTTF(m_icon_data.data(), int(m_icon_data.size()), kAtlasSize, &merge, icon_ranges);
        }
        if (!m_cjk_data.empty()) {
            ImFontConfig merge;
            merge.FontDataOwnedByAtlas = false;
            merge.MergeMode = true;
            merge.OversampleH = 1;
            atlas->AddFontFromMemoryTTF(m_cjk_data.data(), int(m_cjk_data.size()), kAtlasSize, &merge, ranges);
        }
    }
    const bool ok = atlas->Build();
    m_built_atlas = atlas;
    m_dirty = false;
    if (!ok) {
        log_line("The font atlas could not be built; texts are not drawn");
        m_fonts[0] = m_fonts[1] = m_fonts[2] = nullptr;
    }
    return ok;
}

} // namespace engine::ui
