#pragma once
// The UI's fonts in Dear ImGui's atlas: Montserrat Regular, Light and Bold from the resources,
// each with the glyphs of a CJK system font and of the Material Icons font merged in (both found
// through fontconfig; the icons' code points are in Icons.h). The atlas
// holds only the glyphs that texts use (the language resource, texts shown, typed text), and is
// rebuilt before the next frame when a new one appears. Attached as an engine service.

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct ImFont;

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

    // Loads the font files and the language resource's glyphs; the atlas is built at the start
    // of a frame once a Dear ImGui context exists.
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

    bool cjk_available() const { return !m_cjk_data.empty(); }
    const std::filesystem::path& cjk_path() const { return m_cjk_path; }
    bool icons_available() const { return !m_icon_data.empty(); }
    const std::filesystem::path& icon_path() const { return m_icon_path; }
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
    void rebuild_if_needed();

    Engine& m_engine;
    std::vector<std::string> m_latin_data;  // Regular, Light, Bold file bytes
    std::string m_cjk_data;
    std::filesystem::path m_cjk_path;
    std::string m_icon_data;
    std::filesystem::path m_icon_path;
    std::set<unsigned> m_glyphs;
    std::vector<unsigned short> m_ranges;   // kept alive for the atlas
    std::vector<unsigned short> m_icon_ranges;
    bool m_dirty { true };
    const void* m_built_atlas { nullptr };
    ImFont* m_fonts[3] { nullptr, nullptr, nullptr };
    std::function<void()> m_listener;
};

} // namespace engine::ui
