#pragma once
// Parts the form screens (sign-in, enter code) share: a white one-line input field with its
// placeholder first and its label second, an icon button, and the screens' colours.

#include "engine/ui/Geometry.h"
#include "engine/ui/RectTransform.h"

#include <string>

namespace engine {
class GameObject;
class Scene;
}
namespace engine::ui {
class Button;
class InputField;
class Text;
enum class Icon : char32_t;
} // namespace engine::ui

namespace app::form {

inline constexpr engine::ui::Color kBackground = engine::ui::Color::hex(0x1E2A38FF);
inline constexpr engine::ui::Color kAccent = engine::ui::Color::hex(0xE8A33DFF);
inline constexpr engine::ui::Color kMessage = engine::ui::Color::hex(0xFF8A80FF);
inline constexpr engine::ui::Color kLink = engine::ui::Color::hex(0x9EC9FFFF);

engine::ui::InputField& input_field(engine::GameObject& parent, const std::string& name, const engine::ui::RectLayout& layout);
// A flat button showing one icon, for the screens' back arrow.
engine::ui::Button& icon_button(engine::GameObject& parent, const std::string& name, const engine::ui::RectLayout& layout,
                                engine::ui::Icon icon);
// What every form screen starts with: the camera, the "URL_repo" endpoints (the screen's
// services are built on them when it starts), the canvas with its background and the back arrow.
struct Frame {
    engine::GameObject& repo;
    engine::GameObject& canvas;
    engine::ui::Button& back;
};
Frame frame(engine::Scene& scene);
// The screen's bold heading, fitted between 20 and 38 px, centred at (0, y).
engine::ui::Text& title(engine::GameObject& canvas, const std::string& name, float y);
// A layout in the top-left corner: (x, y) from that corner, down and right, of size (w, h).
engine::ui::RectLayout top_left(float x, float y, float w, float h);

} // namespace app::form
