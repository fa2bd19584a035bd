#pragma once
// Parts the form screens (sign-in, enter code) share: a white one-line input field with its
// placeholder first and its label second, an icon button, and the screens' colours.

#include "engine/ui/Geometry.h"
#include "engine/ui/RectTransform.h"

#include <string>

namespace engine {
class GameObject;
}
namespace engine::ui {
class Button;
class InputField;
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
// A layout in the top-left corner: (x, y) from that corner, down and right, of size (w, h).
engine::ui::RectLayout top_left(float x, float y, float w, float h);

} // namespace app::form
