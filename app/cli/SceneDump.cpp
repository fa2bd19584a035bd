/*
 * Describes the running app as one JSON text, put together by plain string concatenation, and
 * writes it to a file. The active scene's objects are walked depth first into a flat list,
 * followed by the GUI pass, preferences, screen, viewer state, notice and VR state. Small helpers
 * turn strings, numbers and booleans into JSON values, and new fields should go through them. The
 * GUI and VR parts are pasted in as they come, so their sources must deliver valid JSON.
 */
#include "app/cli/SceneDump.h"

#include "app/viewer/makeSkyBox.h"
#include "engine/core/Engine.h"
#include "engine/gfx/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/gui/GuiSystem.h"
#include "engine/platform/Files.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Outline.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toast.h"

#include <cmath>
#include <cstdio>

namespace app {

namespace {

using namespace engine::ui;

std::string quote(std::string_view s) {
    std::string out = "\"";
    // Read as unsigned so that bytes from 0x80 up, as in UTF-8 text, are not negative and do not
    // fall under the control character test. They are copied unchanged.
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

std::string num(double v) {
    // JSON has no way to write infinity or NaN.
    if (!std::isfinite(v)) return "null";
    char buf[32];
    // Six significant digits: 12345.678 is written as 12345.7, so large values lose their
    // fraction.
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

std::string vec(glm::vec2 v) { return "[" + num(v.x) + "," + num(v.y) + "]"; }
std::string vec(glm::vec3 v) { return "[" + num(v.x) + "," + num(v.y) + "," + num(v.z) + "]"; }
std::string boolean(bool b) { return b ? "true" : "false"; }

// Window pixels from the top-left, as script coordinates.
std::string rect_json(const Rect& r, float screen_h) {
    // The rect's y runs upwards, so its top edge is max.y and has to be flipped. On a screen 720
    // high, a rect with max.y 700 gets y 20.
    return "{\"x\":" + num(r.min.x) + ",\"y\":" + num(screen_h - r.max.y) + ",\"w\":" + num(r.width()) +
           ",\"h\":" + num(r.height()) + "}";
}

// Writes one object. Each part after the path brings its own leading comma, so parts can be added
// or left out freely. A component's key is there only when the object has that component, so
// readers must test for the key; "rect" is always there, and null when the object has no screen
// rect.
void object_json(const engine::GameObject& o, float screen_h, std::string& out) {
    out += "{\"path\":" + quote(o.path()) + ",\"name\":" + quote(o.name());
    out += ",\"active_self\":" + boolean(o.active_self()) + ",\"active\":" + boolean(o.active_in_hierarchy());
    out += ",\"position\":" + vec(o.transform().position());
    out += ",\"rotation\":" + vec(o.transform().euler_angles());  // world, Euler degrees
    if (const auto* camera = o.get_component<engine::gfx::Camera>())
        out += ",\"camera\":{\"field_of_view\":" + num(camera->field_of_view) + "}";
    const std::optional<Rect> rect = screen_rect_of(o);
    out += ",\"rect\":" + (rect ? rect_json(*rect, screen_h) : std::string("null"));
    if (const Text* t = o.get_component<Text>())
        out += ",\"text\":{\"text\":" + quote(t->text()) + ",\"color\":" + quote(t->color().to_hex()) + ",\"font\":" +
               quote(to_string(t->font())) + ",\"size\":" + num(t->font_size()) + ",\"alignment\":" +
               quote(to_string(t->alignment())) + ",\"enabled\":" + boolean(t->enabled()) + "}";
    // With a sprite, "sprite_size" follows its name; without one "sprite" is null and the size key
    // is missing.
    if (const Image* i = o.get_component<Image>())
        out += ",\"image\":{\"color\":" + quote(i->color().to_hex()) + ",\"sprite\":" +
               (i->sprite() ? quote(i->sprite()->name) + ",\"sprite_size\":" + vec(i->sprite()->size) : std::string("null")) +
               ",\"type\":" + quote(to_string(i->type())) +
               ",\"raycast_target\":" + boolean(i->raycast_target()) + "}";
    if (const Button* b = o.get_component<Button>()) out += ",\"button\":{\"interactable\":" + boolean(b->interactable()) + "}";
    if (const Outline* l = o.get_component<Outline>())
        out += ",\"outline\":{\"color\":" + quote(l->effect_color().to_hex()) + ",\"distance\":" + vec(l->effect_distance()) +
               ",\"enabled\":" + boolean(l->enabled()) + "}";
    if (const InputField* f = o.get_component<InputField>())
        out += ",\"input_field\":{\"text\":" + quote(f->display_text()) + ",\"password\":" +
               boolean(f->content_type() == ContentType::Password) + ",\"placeholder\":" +
               (f->placeholder() ? quote(f->placeholder()->text()) : std::string("null")) + ",\"focused\":" +
               boolean(f->focused()) + "}";
    if (const Dropdown* d = o.get_component<Dropdown>()) {
        out += ",\"dropdown\":{\"value\":" + std::to_string(d->value()) + ",\"options\":[";
        // The comma goes before each option but the first, so an empty list gives [].
        for (std::size_t i = 0; i < d->options().size(); ++i) out += (i ? "," : "") + quote(d->options()[i]);
        out += "],\"expanded\":" + boolean(d->expanded()) + "}";
    }
    if (const ScrollRect* s = o.get_component<ScrollRect>())
        out += ",\"scroll_rect\":{\"normalized_position\":" + vec(s->normalized_position()) + ",\"horizontal\":" +
               boolean(s->horizontal()) + ",\"vertical\":" + boolean(s->vertical()) + "}";
    if (const Canvas* c = o.get_component<Canvas>())
        out += ",\"canvas\":{\"sort_order\":" + std::to_string(c->sort_order()) + ",\"scale\":" + num(c->scale_factor()) +
               ",\"world_space\":" + boolean(c->render_mode() == RenderMode::WorldSpace) + "}";
    out += "}";
}

// Writes the parent before its children, inactive objects included. The list is flat, so the
// nesting shows only in each object's path. The flag is passed by reference through the whole
// recursion and across the roots, which puts exactly one comma between any two objects.
void walk(const engine::GameObject& o, float screen_h, std::string& out, bool& first) {
    if (!first) out += ",\n";
    first = false;
    out += "    ";
    object_json(o, screen_h, out);
    for (engine::GameObject* child : o.children()) walk(*child, screen_h, out, first);
}

// Values keep their kind as far as JSON allows: the string 3 is quoted and the int 3 is not, but a
// float of 1.0 is written as 1 and looks like an int. The last branch takes whatever is neither
// int nor float to be a string; std::get throws if it is not.
std::string preferences_json(const engine::Preferences& prefs) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : prefs.values()) {
        out += (first ? "" : ",") + quote(key) + ":";
        first = false;
        if (const int* i = std::get_if<int>(&value)) out += std::to_string(*i);
        else if (const float* f = std::get_if<float>(&value)) out += num(*f);
        else out += quote(std::get<std::string>(value));
    }
    return out + "}";
}

std::string screen_json(const engine::Screen& s) {
    const engine::AutoRotation& a = s.auto_rotation();
    // Mind the names: "orientation" holds device_orientation(), while orientation() goes out as
    // "requested".
    return "{\"width\":" + std::to_string(s.width()) + ",\"height\":" + std::to_string(s.height()) +
           ",\"orientation\":" + quote(engine::to_string(s.device_orientation())) + ",\"requested\":" +
           quote(engine::to_string(s.orientation())) + ",\"auto_rotation\":{\"portrait\":" + boolean(a.to_portrait) +
           ",\"portrait_upside_down\":" + boolean(a.to_portrait_upside_down) + ",\"landscape_left\":" +
           boolean(a.to_landscape_left) + ",\"landscape_right\":" + boolean(a.to_landscape_right) + "}}";
}

// The viewer's class-level state (it outlives screens, so it is dumped on every screen).
std::string viewer_json() {
    // Reads static members only, so no viewer object has to exist.
    return "{\"project_folder\":" + quote(makeSkyBox::sky_box_folder) + ",\"view_index\":" +
           std::to_string(makeSkyBox::view_index) + ",\"views\":" + std::to_string(makeSkyBox::get_number_of_views()) +
           ",\"slide_show\":" + boolean(makeSkyBox::get_is_slide_show()) + ",\"vr_mode\":" + boolean(makeSkyBox::get_vr_mode()) + "}";
}

} // namespace

std::string scene_dump_json(engine::Engine& e, const DumpSources& sources) {
    const engine::Engine& engine = e;
    // Without an active scene the name is null and the object list empty, but the other sections
    // are still written.
    const engine::Scene* scene = e.scenes().active();
    // Read once and handed down, so all rects are flipped against the same height.
    const float screen_h = float(e.screen().height());
    std::string out = "{\n  \"scene\": " + (scene ? quote(scene->name()) : std::string("null"));
    out += ",\n  \"frame\": " + std::to_string(engine.frame_count()) + ",\n  \"time\": " + num(engine.time());
    out += ",\n  \"objects\": [\n";
    bool first = true;
    if (scene)
        for (engine::GameObject* root : scene->roots()) walk(*root, screen_h, out, first);
    out += "\n  ],\n  \"gui\": ";
    // What the last immediate-mode GUI pass drew (an empty list on screens that draw none).
    const engine::gui::GuiSystem* gui = e.service<engine::gui::GuiSystem>();
    out += gui ? gui->last_pass_json() : std::string("[]");
    out += ",\n  \"preferences\": " + preferences_json(e.prefs());
    out += ",\n  \"screen\": " + screen_json(e.screen());
    out += ",\n  \"viewer\": " + viewer_json();
    // Asked for the same engine time that is written as "time" above, so the notice matches that
    // moment.
    const std::optional<Toast::Shown> notice = Toast::shown_at(e.shell(), engine.time());
    out += ",\n  \"notice\": " + (notice ? quote(notice->text) : std::string("null"));
    // The callback is optional, and it may also return nothing; both cases give null. Its text is
    // not quoted, so it has to be JSON already.
    std::optional<std::string> vr = sources.vr_state ? sources.vr_state() : std::nullopt;
    out += ",\n  \"vr\": " + vr.value_or("null") + "\n}\n";
    return out;
}

// The whole text is built in memory before the file is written. A failed write comes back as a
// DumpError that carries only the message of the file error.
std::expected<void, DumpError> write_scene_dump(engine::Engine& engine, const std::filesystem::path& file,
                                                const DumpSources& sources) {
    auto written = engine::write_file_atomic(file, scene_dump_json(engine, sources), 0644);
    if (!written) return std::unexpected(DumpError { written.error().message });
    return {};
}

} // namespace app
