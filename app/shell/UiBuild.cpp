/*
 * Creates UI objects and hands back references, so a screen can go on configuring what it gets.
 * rect is the base of both label and button, and the two layout helpers supply their placement.
 */
#include "app/shell/UiBuild.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace app::ui_build {

using namespace engine::ui;

engine::GameObject& canvas(engine::Scene& scene, const std::string& name) {
    engine::GameObject& object = scene.create(name);
    object.add_component<RectTransform>().stretch_to_parent();
    auto& c = object.add_component<Canvas>();
    c.set_reference_resolution({ 540.0f, 960.0f });
    c.set_match_width_or_height(0.5f);
    return object;
}

engine::GameObject& rect(engine::GameObject& parent, const std::string& name, const RectLayout& layout) {
    engine::GameObject& object = parent.scene().create(name, &parent);
    object.add_component<RectTransform>(layout);
    return object;
}

RectLayout centered(float x, float y, float w, float h) {
    // The anchors keep RectLayout's defaults; centered(0, 400, 500, 80) sets an offset of 400 on
    // the second axis and a size of 500 by 80.
    RectLayout l;
    l.anchored_position = { x, y };
    l.size_delta = { w, h };
    return l;
}

RectLayout stretched() {
    RectLayout l;
    l.anchor_min = glm::vec2(0.0f);
    l.anchor_max = glm::vec2(1.0f);
    // The anchors span the parent from corner to corner, so a size delta of zero makes the
    // rectangle exactly as large as the parent.
    l.size_delta = glm::vec2(0.0f);
    return l;
}

Text& label(engine::GameObject& parent, const std::string& name, const std::string& text, float size) {
    engine::GameObject& object = rect(parent, name, stretched());
    auto& t = object.add_component<Text>(text);
    t.set_font_size(size);
    t.set_alignment(TextAnchor::MiddleCenter);
    return t;
}

Button& button(engine::GameObject& parent, const std::string& name, const RectLayout& layout, Color color,
               const std::string& caption) {
    engine::GameObject& object = rect(parent, name, layout);
    object.add_component<Image>(color);
    auto& b = object.add_component<Button>();
    // The caption is a stretched child, so it follows the button's size. Its colour is set here
    // because label leaves the default.
    label(object, "Text", caption, 30.0f).set_color(kWhite);
    return b;
}

} // namespace app::ui_build
