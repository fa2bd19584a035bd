#pragma once
// The UI's fonts in Dear ImGui's atlas: Montserrat Regular, Light and Bold from the resources,
// each with the glyphs of a CJK system font and of the Material Icons font merged in (both found
// through fontconfig; the icons' code points are in Icons.h). The atlas
// holds only the glyphs that texts use (the language resource without its CJK characters, the
// texts of each language loaded, texts shown, typed text), and is rebuilt before the next frame
// when a new one appears. Attached as an engine service.

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct ImFont;
struct ImFontAtlas;

namespace engine {
class Engine;
}

namespace engine::ui {

enum class FontStyle { Regular, Light, Bold };
std::string_view to_string(FontStyle style);

class Fonts {
public:
    // Pixel size the atlas is rasterised at; texts scale from it.
    static constexpr float kAtlasSize = 48.0f;

    // Notes the language resource's glyphs, then finds and reads the font files and builds a
    // first atlas on a thread of its own (so made before the window, it is ready when the window
    // is); the context takes that atlas, or builds one, at the start of a frame once it exists.
    explicit Fonts(Engine& engine);
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // The renderer's hook to upload the atlas again after a rebuild.
    void set_atlas_listener(std::function<void()> listener) { m_listener = std::move(listener); }
    // Notes the glyphs of `utf8`; a new one makes the atlas rebuild before the next frame.
    void add_glyphs(std::string_view utf8);
    // Builds the atlas into the current context now (outside a frame); false without a context.
    bool build();
    bool built() const;

    bool cjk_available() const { return adopt(), !m_files.cjk_path.empty(); }
    const std::filesystem::path& cjk_path() const { return adopt(), m_files.cjk_path; }
    bool icons_available() const { return adopt(), !m_files.icons.empty(); }
    const std::filesystem::path& icon_path() const { return adopt(), m_files.icon_path; }
    // The font for a style; nullptr before the atlas is built.
    ImFont* font(FontStyle style) const;

    // Width in pixels of one line of text, and the height of a line.
    float text_width(std::string_view utf8, float size_px, FontStyle style) const;
    float line_height(float size_px) const { return size_px * 1.15f; }

    // A font covering Chinese: OMBRELUX_CJK_FONT when set, else fontconfig, else known paths.
    static std::optional<std::filesystem::path> find_cjk_font();
    // The Material Icons font: OMBRELUX_ICON_FONT when set, else fontconfig, else Debian's path.
    static std::optional<std::filesystem::path> find_icon_font();

private:
    // What the font files hold; the atlas points into these bytes, so they live as long as we do.
    struct FontFiles {
        std::vector<std::string> latin;  // Regular, Light, Bold file bytes; empty: built-in font
        std::string missing_latin;       // the file that was missing, for the log
        std::string cjk;                 // read once a CJK glyph is wanted
        std::filesystem::path cjk_path;  // empty: no CJK font
        std::string icons;
        std::filesystem::path icon_path;
    };
    // An atlas filled from files for a set of glyphs, with the ranges it points at.
    struct Filled {
        std::vector<unsigned short> ranges, icon_ranges;
        ImFont* fonts[3] { nullptr, nullptr, nullptr };
        bool ok { false };
    };
    struct Prepared;
    struct AtlasDeleter {
        void operator()(ImFontAtlas* atlas) const;
    };

    void rebuild_if_needed();
    void add_glyphs_except_cjk(std::string_view utf8);
    // Takes what the thread prepared (waiting for it); logs the fonts that were not found.
    void adopt() const;
    static FontFiles read_font_files(std::vector<std::filesystem::path> latin_paths, std::optional<std::string> forced_cjk,
                                     std::optional<std::string> forced_icons);
    static Filled fill(ImFontAtlas& atlas, FontFiles& files, const std::set<unsigned>& glyphs);

    Engine& m_engine;
    mutable std::future<std::unique_ptr<Prepared>> m_preparing;
    mutable std::unique_ptr<Prepared> m_prepared;  // adopted, its atlas not taken yet
    mutable FontFiles m_files;
    std::set<unsigned> m_glyphs;
    Filled m_filled;  // of the context's atlas
    bool m_dirty { true };
    const void* m_built_atlas { nullptr };
    std::function<void()> m_listener;
};

} // namespace engine::ui
