#pragma once
// A headless engine with input and the event system, and helpers to build a UI tree in a scene.

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/testing.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

#include <functional>

namespace uitest {

using namespace engine::ui;

inline RectLayout box(float x, float y, float w, float h, glm::vec2 anchor = glm::vec2(0.5f)) {
    RectLayout l;
    l.anchor_min = l.anchor_max = anchor;
    l.anchored_position = { x, y };
    l.size_delta = { w, h };
    return l;
}

inline engine::GameObject& child(engine::GameObject& parent, const std::string& name, const RectLayout& layout) {
    engine::GameObject& o = parent.scene().create(name, &parent);
    o.add_component<RectTransform>(layout);
    return o;
}

class UiEnv {
public:
    // Builds the scene "Ui" with a root "Canvas" (reference = screen size, scale 1) and `build`.
    explicit UiEnv(std::function<void(engine::Scene&, engine::GameObject& canvas)> build) {
        auto input = std::make_shared<engine::Input>(engine());
        m_input = input.get();
        engine().set_service<engine::Input>(input);
        engine().set_service<EventSystem>(std::make_shared<EventSystem>(engine(), *input));
        engine().scenes().register_scene("Ui", [build](engine::Scene& s) {
            engine::GameObject& canvas = s.create("Canvas");
            canvas.add_component<RectTransform>().stretch_to_parent();
            canvas.add_component<Canvas>();
            build(s, canvas);
        });
        engine().scenes().load("Ui");
        frames(1);
    }
    engine::Engine& engine() { return m_env.engine(); }
    engine::Scene& scene() { return *engine().scenes().active(); }
    engine::Input& input() { return *m_input; }
    void frames(int n, double step = 1.0 / 60.0) { m_env.frames(n, step); }
    // A tap at window pixels from the top-left: press one frame, release the next.
    void tap(glm::vec2 top_left) {
        m_input->inject_pointer_down(top_left);
        frames(1);
        m_input->inject_pointer_up(top_left);
        frames(2);
    }
    engine::GameObject& find(const std::string& path) { return *scene().find_any(path); }

private:
    engine::testing::TestEngine m_env;
    engine::Input* m_input { nullptr };
};

} // namespace uitest
