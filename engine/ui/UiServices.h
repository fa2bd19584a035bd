#pragma once
// Attaches the input and UI services to an engine, in the order their frame hooks must run:
// Input (rebuilds touches and keys), then the event system, then the fonts.

namespace engine {
class Engine;
}

namespace engine::ui {

void attach_input_and_ui(Engine& engine);

} // namespace engine::ui
