/*
 * Builds the glyph atlas Dear ImGui draws text from, merging Latin, icon and CJK fonts into one
 * font per style. The constructor starts a thread that reads the files and fills a first atlas; a
 * frame hook then calls build(), which adopts that work and either gives the prepared atlas to the
 * context or refills the context's own. New code points go into a set and mark the atlas dirty,
 * which makes the hook rebuild it. fill() is static and works only on its arguments, so both
 * threads can use it.
 */
#include "engine/ui/Fonts.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "engine/ui/Icons.h"
#include "engine/ui/Utf8.h"

#include <algorithm>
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

// In the order of FontStyle: the same index picks the file, its bytes and the finished font.
constexpr const char* kLatinFiles[3] = { "fonts/Montserrat_400Regular.ttf", "fonts/Montserrat_300Light.ttf",
                                         "fonts/Montserrat_700Bold.ttf" };
constexpr char32_t kProbe = U'\u4E2D';  // a common ideograph: the font must have it

struct PatternFree { void operator()(FcPattern* p) const { FcPatternDestroy(p); } };
struct ConfigFree { void operator()(FcConfig* c) const { FcConfigDestroy(c); } };
using PatternPtr = std::unique_ptr<FcPattern, PatternFree>;

// Asks for the best sans-serif match for Chinese and then checks the probe character, because
// fontconfig answers with its nearest font even when that one lacks the script.
std::optional<fs::path> fontconfig_cjk() {
    std::unique_ptr<FcConfig, ConfigFree> config(FcInitLoadConfigAndFonts());
    if (!config) return std::nullopt;
    PatternPtr pattern(FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=zh-cn")));
    if (!pattern) return std::nullopt;
    // FcFontMatch expects a pattern that has been through both substitutions, the configuration's
    // rules first and the defaults after them.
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
    // The string belongs to the match pattern, which is freed on return, so the path takes a copy.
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
    // Each pass either skips a rejected code point or swallows a whole run. With 0x41, 0x42, 0x43
    // and 0x61 kept, the output is 0x41, 0x43, 0x61, 0x61, 0.
    for (auto it = glyphs.begin(); it != glyphs.end();) {
        if (!keep(*it)) { ++it; continue; }
        const unsigned first = *it;
        unsigned last = first;
        for (++it; it != glyphs.end() && *it == last + 1 && keep(*it); ++it) last = *it;
        out.push_back(static_cast<unsigned short>(first));
        out.push_back(static_cast<unsigned short>(last));
    }
    // Written even when nothing was kept, so a list of size 1 means no glyphs; fill() relies on
    // this for the icons.
    out.push_back(0);
}

void add_range(std::set<unsigned>& glyphs, unsigned from, unsigned to) {
    for (unsigned c = from; c <= to; ++c) glyphs.insert(c);
}

} // namespace

namespace {
// A font named by an environment variable (its value read beforehand: set means "this file or
// none"), else the fontconfig answer, else known paths.
std::optional<fs::path> find_font(const std::optional<std::string>& forced, std::optional<fs::path> (*ask)(),
                                  std::initializer_list<const char*> known) {
    // The error_code overload makes an unreadable path count as "not a file" instead of throwing.
    std::error_code ec;
    // A variable that is set but empty, or names no regular file, switches the font off: neither
    // fontconfig nor the known paths are tried.
    if (forced) {
        if (!forced->empty() && fs::is_regular_file(*forced, ec)) return fs::path(*forced);
        return std::nullopt;
    }
    if (auto found = ask()) return found;
    for (const char* path : known)
        if (fs::is_regular_file(path, ec)) return fs::path(path);
    return std::nullopt;
}

// Keeps an unset variable apart from an empty one, which find_font() treats differently, and
// copies the value so that it can go to another thread.
std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

constexpr std::initializer_list<const char*> kKnownCjk = { "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
                                                           "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc" };
constexpr std::initializer_list<const char*> kKnownIcons = {
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"
};
} // namespace

std::optional<fs::path> Fonts::find_cjk_font() { return find_font(environment("OMBRELUX_CJK_FONT"), fontconfig_cjk, kKnownCjk); }

std::optional<fs::path> Fonts::find_icon_font() {
    return find_font(environment("OMBRELUX_ICON_FONT"), fontconfig_icons, kKnownIcons);
}

std::string icon_text(Icon icon) {
    std::string out;
    // The enumerator's value is the code point itself.
    utf8::append(out, static_cast<char32_t>(icon));
    return out;
}

// Bundles the thread's atlas with the files and ranges it was filled from, so they stay alive
// together until build() takes them. The glyph set is kept to tell whether the atlas is still up
// to date.
struct Fonts::Prepared {
    FontFiles files;
    std::set<unsigned> glyphs;  // what the atlas was filled for
    std::unique_ptr<ImFontAtlas, AtlasDeleter> atlas;
    Filled filled;
};

// Pairs with the IM_NEW in the constructor, so the memory returns through Dear ImGui's allocator.
void Fonts::AtlasDeleter::operator()(ImFontAtlas* atlas) const { IM_DELETE(atlas); }

Fonts::FontFiles Fonts::read_font_files(std::vector<fs::path> latin_paths, std::optional<std::string> forced_cjk,
                                         std::optional<std::string> forced_icons) {
    FontFiles files;
    for (std::size_t i = 0; i < latin_paths.size(); ++i) {
        auto bytes = latin_paths[i].empty() ? std::expected<std::string, FileError>(std::unexpected(FileError { "missing" }))
                                            : read_file(latin_paths[i]);
        // All three Latin files or none: if only Bold is missing, the Regular and Light bytes
        // already read are dropped as well. fill() indexes latin by style and checks only whether
        // it is empty.
        if (!bytes) {
            files.missing_latin = kLatinFiles[i];
            files.latin.clear();
            break;
        }
        files.latin.push_back(std::move(*bytes));
    }
    // A CJK font is megabytes: read once a glyph of it is wanted (see fill).
    if (auto cjk = find_font(forced_cjk, fontconfig_cjk, kKnownCjk)) files.cjk_path = *cjk;
    if (auto icons = find_font(forced_icons, fontconfig_icons, kKnownIcons))
        if (auto bytes = read_file(*icons)) {
            // Bytes and path are set together, so icon_path is never filled for a font that could
            // not be read.
            files.icons = std::move(*bytes);
            files.icon_path = *icons;
        }
    return files;
}

Fonts::Fonts(Engine& engine) : m_engine(engine) {
    for (Icon icon : kAllIcons) m_glyphs.insert(unsigned(icon));
    add_range(m_glyphs, 0x20, 0x7E);
    add_range(m_glyphs, 0xA0, 0xFF);
    // Dashes, curly quotes, the ellipsis, the euro sign and the replacement character lie outside
    // the two ranges above.
    for (unsigned c : { 0x2013u, 0x2014u, 0x2018u, 0x2019u, 0x201Cu, 0x201Du, 0x2026u, 0x20ACu, 0xFFFDu }) m_glyphs.insert(c);
    if (const fs::path language = engine.resource_path("language.xml"); !language.empty())
        if (auto text = read_file(language)) add_glyphs_except_cjk(*text);
    m_dirty = true;
    // Paths are resolved here so that the thread gets plain values and needs neither the engine
    // nor this object.
    std::vector<fs::path> latin_paths;
    for (const char* name : kLatinFiles) latin_paths.push_back(engine.resource_path(name));
    // Reading three font files and a CJK one, asking fontconfig twice and rasterising the
    // glyphs take tens of milliseconds: done beside whatever the main thread does meanwhile.
    // The environment is read here, on the thread that may change it.
    m_preparing = std::async(std::launch::async, [paths = std::move(latin_paths), glyphs = m_glyphs,
                                                  cjk = environment("OMBRELUX_CJK_FONT"),
                                                  icons = environment("OMBRELUX_ICON_FONT")] {
        auto prepared = std::make_unique<Prepared>();
        prepared->files = read_font_files(paths, cjk, icons);
        prepared->glyphs = glyphs;
        prepared->atlas.reset(IM_NEW(ImFontAtlas)());
        prepared->filled = fill(*prepared->atlas, prepared->files, glyphs);
        if (prepared->filled.ok) {
            unsigned char* pixels = nullptr;
            int width = 0, height = 0;
            // The call rasterises nothing new but converts the pixels to RGBA, and the atlas
            // caches them, so a later request for them is cheap.
            prepared->atlas->GetTexDataAsRGBA32(&pixels, &width, &height);  // what the GL backend uploads
        }
        return prepared;
    });
    engine.add_frame_hook(FramePhase::Input, [this] { rebuild_if_needed(); });
}

// A context that has taken another atlas since the last build is left alone.
Fonts::~Fonts() {
    if (m_preparing.valid()) m_preparing.wait();
    // The atlas may outlive us in the context: leave it without our font data.
    if (ImGui::GetCurrentContext() && m_built_atlas == ImGui::GetIO().Fonts) ImGui::GetIO().Fonts->Clear();
}

// Const, with mutable members behind it, because the const getters call it to be sure the file
// data has arrived.
void Fonts::adopt() const {
    if (!m_preparing.valid()) return;
    // Blocks while the thread is still working. get() also empties the future, so later calls
    // return at the check above and each missing font is logged once.
    m_prepared = m_preparing.get();
    m_files = std::move(m_prepared->files);  // the bytes move, their addresses stay
    if (!m_files.missing_latin.empty())
        log_line("font " + m_files.missing_latin + " is missing; texts use Dear ImGui's built-in font");
    if (m_files.cjk_path.empty()) log_line("No font for Chinese found (install fonts-wqy-microhei); Chinese texts show as question marks");
    if (m_files.icons.empty())
        log_line("No icon font found (install fonts-material-design-icons-iconfont); icons show as question marks");
}

void Fonts::add_glyphs(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        // decode moves i past the character it read, which is why the loop has no step of its own.
        const char32_t cp = utf8::decode(text, i);
        if (cp < 0x20 || cp > 0xFFFF) continue;  // the atlas holds 16-bit code points
        // insert tells whether the code point is new, so showing the same text again causes no
        // rebuild.
        if (m_glyphs.insert(unsigned(cp)).second) m_dirty = true;
    }
}

// Chinese, Japanese and Korean characters and their punctuation: thousands of glyphs in three
// styles, rasterised only once a language that uses them is shown (see add_glyphs).
namespace {
// U+4E2D falls in the first range, while the ellipsis U+2026 that the constructor adds falls in
// none and so does not cause the CJK font to be read.
bool is_cjk(unsigned cp) {
    return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7AF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFFEF);
}
} // namespace

void Fonts::add_glyphs_except_cjk(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = utf8::decode(text, i);
        if (cp < 0x20 || cp > 0xFFFF || is_cjk(unsigned(cp))) continue;
        if (m_glyphs.insert(unsigned(cp)).second) m_dirty = true;
    }
}

bool Fonts::built() const {
    // fill() clears all three pointers when it fails, so the first speaks for the others.
    // Comparing atlases makes the fonts count as unbuilt once the context uses a different one.
    return m_filled.fonts[0] && ImGui::GetCurrentContext() && m_built_atlas == ImGui::GetIO().Fonts;
}

ImFont* Fonts::font(FontStyle style) const { return built() ? m_filled.fonts[static_cast<int>(style)] : nullptr; }

float Fonts::text_width(std::string_view text, float size_px, FontStyle style) const {
    ImFont* f = font(style);
    if (!f) return 0.0f;
    // The huge maximum width and a wrap width of 0 measure the text uncut and unwrapped. The end
    // pointer is passed because a string_view need not end in a zero.
    return f->CalcTextSizeA(size_px, 1e9f, 0.0f, text.data(), text.data() + text.size()).x;
}

void Fonts::rebuild_if_needed() {
    if (!ImGui::GetCurrentContext()) return;
    // Besides new glyphs, a context whose atlas is not the one last built also needs a build.
    if (!m_dirty && m_built_atlas == ImGui::GetIO().Fonts) return;
    if (build() && m_listener) m_listener();
}

Fonts::Filled Fonts::fill(ImFontAtlas& atlas, FontFiles& files, const std::set<unsigned>& glyphs) {
    Filled filled;
    // Also drops the fonts of the previous fill, so ImFont pointers obtained before a rebuild must
    // not be kept.
    atlas.Clear();
    // The icons come from the icon font alone, so a CJK font's private-use glyphs cannot shadow them.
    build_ranges(glyphs, filled.ranges, [](unsigned cp) { return !is_icon(cp); });
    build_ranges(glyphs, filled.icon_ranges, is_icon);
    // The atlas keeps these pointers instead of copying the lists, so the vectors live in the
    // returned Filled. The cast needs ImWchar to be 16 bits wide.
    const ImWchar* ranges = reinterpret_cast<const ImWchar*>(filled.ranges.data());
    const ImWchar* icon_ranges = reinterpret_cast<const ImWchar*>(filled.icon_ranges.data());
    // Each font added is copied into the atlas (three styles: three copies of a CJK font's
    // megabytes): the CJK font only while its glyphs are wanted.
    const bool wants_cjk = std::any_of(glyphs.begin(), glyphs.end(), is_cjk);
    // The bytes stay in files, so later rebuilds do not read the disk again.
    if (wants_cjk && files.cjk.empty() && !files.cjk_path.empty()) {
        if (auto bytes = read_file(files.cjk_path)) files.cjk = std::move(*bytes);
        else files.cjk_path.clear();  // gone since it was found: Chinese shows as question marks
    }
    for (int style = 0; style < 3; ++style) {
        ImFontConfig config;
        // The strings in files own the bytes; with true the atlas would free memory it did not
        // allocate.
        config.FontDataOwnedByAtlas = false;
        config.OversampleH = 1;
        config.PixelSnapH = false;
        if (files.latin.empty()) {
            config.SizePixels = kAtlasSize;
            filled.fonts[style] = atlas.AddFontDefault(&config);
        } else {
            std::string& data = files.latin[std::size_t(style)];
            filled.fonts[style] = atlas.AddFontFromMemoryTTF(data.data(), int(data.size()), kAtlasSize, &config, ranges);
        }
        // Merge mode adds to the font added last, so each style's base font has to come first and
        // its merges right after it.
        if (!files.icons.empty() && filled.icon_ranges.size() > 1) {
            ImFontConfig merge;
            merge.FontDataOwnedByAtlas = false;
            merge.MergeMode = true;
            merge.OversampleH = 1;
            // 48 * 0.12 moves the icons down by 5.76 pixels at atlas size.
            merge.GlyphOffset.y = kAtlasSize * 0.12f;  // the icons' box sits on the text's baseline
            atlas.AddFontFromMemoryTTF(files.icons.data(), int(files.icons.size()), kAtlasSize, &merge, icon_ranges);
        }
        if (wants_cjk && !files.cjk.empty()) {
            // Given the same ranges as the Latin font, but merging keeps glyphs already present,
            // so this font only fills the gaps.
            ImFontConfig merge;
            merge.FontDataOwnedByAtlas = false;
            merge.MergeMode = true;
            merge.OversampleH = 1;
            atlas.AddFontFromMemoryTTF(files.cjk.data(), int(files.cjk.size()), kAtlasSize, &merge, ranges);
        }
    }
    filled.ok = atlas.Build();
    if (!filled.ok) filled.fonts[0] = filled.fonts[1] = filled.fonts[2] = nullptr;
    return filled;
}

bool Fonts::build() {
    if (!ImGui::GetCurrentContext()) return false;
    adopt();
    ImGuiIO& io = ImGui::GetIO();
    // Taken out whatever follows: a prepared atlas that is not used is freed on return, and later
    // calls refill the context's atlas.
    std::unique_ptr<Prepared> prepared = std::move(m_prepared);
    // If a text added a glyph since the thread started, the sets differ and the atlas is filled
    // again, though from the bytes the thread already read.
    if (prepared && prepared->filled.ok && prepared->glyphs == m_glyphs && !io.Fonts->Locked) {
        // The atlas made beside the start has every glyph noted since: the context takes it.
        ImFontAtlas* previous = io.Fonts;
        io.Fonts = prepared->atlas.release();
        IM_DELETE(previous);
        // Moving the vectors keeps their buffers in place, so the range pointers inside the atlas
        // stay valid.
        m_filled = std::move(prepared->filled);
    } else {
        m_filled = fill(*io.Fonts, m_files, m_glyphs);
    }
    m_built_atlas = io.Fonts;
    // Cleared after a failure too, so the hook does not retry and log every frame but waits for a
    // new glyph or another atlas.
    m_dirty = false;
    if (!m_filled.ok) log_line("The font atlas could not be built; texts are not drawn");
    return m_filled.ok;
}

} // namespace engine::ui
