#pragma once
// A modal dialog: a full-screen blocker that swallows every touch, and a panel centred over it
// with a heading, a message and a row of buttons, all on a canvas of its own sorted above the
// screen's. A screen builds it once, hidden, under its root canvas; show() and hide() switch it.
// The objects keep fixed names ("Blocker", "Panel", "Heading", "Message", the buttons' names)
// so that scripts and scene dumps find them.

#include "engine/core/Component.h"
#include "engine/core/Weak.h"
#include "engine/ui/Geometry.h"

#include <functional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

namespace engine {
class GameObject;
}

namespace engine::ui {

class Button;
class Text;

struct ModalDialogStyle {
    Color blocker { 0.0f, 0.0f, 0.0f, 0.55f };
    Color panel { kWhite };
    Color heading { kBlack };
    Color message { 0.25f, 0.25f, 0.25f, 1.0f };
    glm::vec2 panel_size { 460.0f, 300.0f };  // canvas units
    int sort_order { 1000 };                  // above the screen, below drop-down lists
};

class ModalDialog : public engine::Cloneable<ModalDialog> {
public:
    // Builds the dialog `name` under `root_canvas` (the screen's root canvas object), hidden.
    static ModalDialog& create(GameObject& root_canvas, const std::string& name, const ModalDialogStyle& style = {});

    GameObject* panel() const { return m_panel.get(); }
    Text* heading() const { return m_heading.get(); }
    Text* message() const { return m_message.get(); }
    // A button in the row along the panel's foot; the row is laid out again for each new one.
    Button& add_button(const std::string& name, const std::string& caption, Color color, std::function<void()> on_click);
    const std::vector<Weak<Button>>& buttons() const { return m_buttons; }

    void show();
    void hide();
    bool shown() const;

    void remap(const CloneMap& map) override;

private:
    void lay_out_buttons();

    ModalDialogStyle m_style;
    Weak<GameObject> m_panel;
    Weak<Text> m_heading;
    Weak<Text> m_message;
    std::vector<Weak<Button>> m_buttons;
};

} // namespace engine::ui
