#pragma once
// The first-run language choice: a drop-down (English, Chinese, French) and a confirm button.
// Lives on the "choose_language" screen; confirming stores "Language" and opens the browser.

#include "engine/core/Component.h"
#include "engine/core/Weak.h"

#include <cstdint>

namespace engine::ui {
class Dropdown;
class Text;
} // namespace engine::ui

namespace app {

class choose_language : public engine::Cloneable<choose_language> {
public:
    // Bound to the drop-down's value change: logs and remembers the index.
    void drop_down_callback(const engine::ui::Dropdown& dropdown);
    void drop_down_callback(int index);
    // Bound to the confirm button: 1 Chinese, 2 French, anything else English; stores it, saves,
    // loads "MainGUI".
    void onOk();

    std::int32_t language_option { 0 };
    // The confirm button's caption: "ok" in the current language, set when the screen starts.
    engine::Weak<engine::ui::Text> ok_text;

protected:
    void awake() override;
    void start() override;
};

} // namespace app
