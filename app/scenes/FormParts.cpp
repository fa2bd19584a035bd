/*
 * Assembles the widgets that form screens have in common. A screen calls frame() first, which
 * makes the camera, the endpoint object, the canvas and the back arrow, then places its headings
 * and fields on the returned canvas. The helpers create objects under the given parent and return
 * references to them, leaving listeners and most texts to the caller.
 */
#include "app/scenes/FormParts.h"

#include "app/net/URL_repo.h"
#include "app/shell/UiBuild.h"
#include "engine/core/Scene.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Icons.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Outline.h"
#include "engine/ui/Text.h"

namespace app::form {

using namespace engine::ui;

namespace {
// On a stretched rectangle size_delta is relative to the parent, so inset(18) takes 36 off the
// width: a field 440 wide leaves 404 for its text. The height is unchanged.
RectLayout inset(float x) {
    RectLayout l = ui_build::stretched();
    l.size_delta = { -2.0f * x, 0.0f };
    return l;
}
} // namespace

InputField& input_field(engine::GameObject& parent, const std::string& name, const RectLayout& layout) {
    engine::GameObject& object = ui_build::rect(parent, name, layout);
    auto& field = object.add_component<InputField>();
    field.set_color(kWhite);
    object.add_component<Outline>(Color { 0.0f, 0.0f, 0.0f, 0.35f }, glm::vec2(2.0f, -2.0f));
    // The placeholder comes first, so that "the first text within the field" is the hint.
    auto& hint = ui_build::rect(object, "Placeholder", inset(18.0f)).add_component<Text>();
    hint.set_font_size(28.0f);
    hint.set_color(Color { 0.45f, 0.45f, 0.5f, 1.0f });
    hint.set_alignment(TextAnchor::MiddleLeft);
    // Same inset, size and alignment as the hint, so typed text appears exactly where the hint
    // stood.
    auto& text = ui_build::rect(object, "Text", inset(18.0f)).add_component<Text>();
    text.set_font_size(28.0f);
    text.set_color(kBlack);
    text.set_alignment(TextAnchor::MiddleLeft);
    field.set_placeholder(&hint);
    field.set_text_component(&text);
    return field;
}

Button& icon_button(engine::GameObject& parent, const std::string& name, const RectLayout& layout, Icon icon) {
    engine::GameObject& object = ui_build::rect(parent, name, layout);
    // Alpha 0 keeps the button's own area invisible, so just the glyph shows on the background.
    object.add_component<Image>(Color { 1.0f, 1.0f, 1.0f, 0.0f });
    auto& button = object.add_component<Button>();
    Text& glyph = ui_build::label(object, "Text", icon_text(icon), 44.0f);
    glyph.set_color(kWhite);
    return button;
}

Frame frame(engine::Scene& scene) {
    scene.create("Main Camera");
    // Made before the canvas, and so before whatever components the caller adds once frame() has
    // returned.
    engine::GameObject& repo = scene.create("URL_repo");
    repo.add_component<URL_repo>();
    engine::GameObject& canvas = ui_build::canvas(scene);
    ui_build::rect(canvas, "Background", ui_build::stretched()).add_component<Image>(kBackground);
    Button& back = icon_button(canvas, "Back", top_left(12.0f, 12.0f, 80.0f, 80.0f), Icon::ArrowBack);
    return { repo, canvas, back };
}

Text& title(engine::GameObject& canvas, const std::string& name, float y) {
    auto& text = ui_build::rect(canvas, name, ui_build::centered(0.0f, y, 480.0f, 80.0f)).add_component<Text>();
    text.set_font(FontStyle::Bold);
    text.set_font_size(38.0f);
    text.set_best_fit(true, 20.0f, 38.0f);
    text.set_alignment(TextAnchor::MiddleCenter);
    return text;
}

RectLayout top_left(float x, float y, float w, float h) {
    RectLayout l;
    // Both anchors meet in one point, so size_delta is the size itself rather than a difference
    // from the parent.
    l.anchor_min = l.anchor_max = { 0.0f, 1.0f };
    l.pivot = { 0.0f, 1.0f };
    // y grows upwards in the layout, hence the minus: top_left(12, 12, 80, 80) puts the corner at
    // (12, -12), and the rectangle reaches 92 to the right and 92 down.
    l.anchored_position = { x, -y };
    l.size_delta = { w, h };
    return l;
}

} // namespace app::form
