/*
 * Remembers the drop-down's last index and turns it into a stored language only on confirmation;
 * until then the preferences stay untouched.
 */
#include "app/shell/choose_language.h"

#include "app/shell/AppPreferences.h"
#include "app/shell/Lang.h"
#include "app/shell/LanguageType.h"
#include "app/shell/OrientationRules.h"
#include "app/shell/SceneNames.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Text.h"

namespace app {

void choose_language::awake() { apply_language_orientation(engine().screen()); }

void choose_language::start() {
    Lang language_manager;
    if (engine::ui::Text* text = ok_text.get()) text->set_text(language_manager.getString("ok"));
}

void choose_language::drop_down_callback(const engine::ui::Dropdown& dropdown) { drop_down_callback(dropdown.value()); }

void choose_language::drop_down_callback(int index) {
    engine::log_line("In CallBack");
    engine::log_line(std::to_string(index));
    language_option = index;
}

void choose_language::onOk() {
    std::string language;
    // These cases must match the order of the drop-down's entries. The index starts at 0, so
    // confirming without a choice gives English.
    switch (language_option) {
    case 1: language = LanguageType::Chinese(); break;
    case 2: language = LanguageType::French(); break;
    default: language = LanguageType::English(); break;
    }
    // Stored before the load is requested, so that a Lang made on the next screen reads the new
    // language.
    engine().prefs().set_string(prefs::Language, language);
    engine().prefs().save();
    engine().scenes().load(scene_names::MainGUI);
}

} // namespace app
