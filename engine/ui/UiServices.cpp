#include "engine/ui/UiServices.h"

#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Fonts.h"
#include "engine/ui/Toast.h"

namespace engine::ui {

void attach_input_and_ui(Engine& engine) {
    auto input = std::make_shared<Input>(engine);
    engine.set_service<Input>(input);
    engine.set_service<EventSystem>(std::make_shared<EventSystem>(engine, *input));
    engine.set_service<Fonts>(std::make_shared<Fonts>(engine));
    engine.set_service<Toast>(std::make_shared<Toast>(engine));
}

} // namespace engine::ui
