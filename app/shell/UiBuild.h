#pragma once
// Small builders the app's screens share: a full-screen canvas and the usual UI objects,
// created with the names the screens look them up by.

#include "engine/ui/Geometry.h"
#include "engine/ui/RectTransform.h"

#include <string>

namespace engine {
class GameObject;
class Scene;
} // namespace engine

namespace engine::ui {
class Text;
class Button;
} // namespace engine::ui

namespace app::ui_build {

// "Canvas": a root canvas for a portrait phone (540 x 960 reference).
engine::GameObject& canvas(engine::Scene& scene, const std::string& name = "Canvas");
// A child with a RectTransform of the given layout.
engine::GameObject& rect(engine::GameObject& parent, const std::string& name, const engine::ui::RectLayout& layout);
// A layout centred on (x, y) canvas units from the parent's centre, of size (w, h).
engine::ui::RectLayout centered(float x, float y, float w, float h);
engine::ui::RectLayout stretched();
// A full-size child text of `parent`.
engine::ui::Text& label(engine::GameObject& parent, const std::string& name, const std::string& text, float size);
// An image with a centred caption ("Text" child) and a Button.
engine::ui::Button& button(engine::GameObject& parent, const std::string& name, const engine::ui::RectLayout& layout,
                           engine::ui::Color color, const std::string& caption);

} // namespace app::ui_build
