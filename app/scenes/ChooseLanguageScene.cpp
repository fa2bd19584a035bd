/*
 * Builds the language selection screen and connects its widgets to a choose_language component.
 * The visible parts are made first, then the component on its own object, and last the listeners
 * that forward a changed selection and a press of OK to it. The builder keeps nothing; after it
 * returns, the screen works through these listeners.
 */
#include "app/scenes/ChooseLanguageScene.h"

#include "app/shell/UiBuild.h"
#include "app/shell/choose_language.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/Outline.h"
#include "engine/ui/Text.h"

namespace app {

using namespace engine::ui;

void build_choose_language_scene(engine::Scene& scene) {
    scene.create("Main Camera");
    engine::GameObject& canvas = ui_build::canvas(scene);
    ui_build::rect(canvas, "Background", ui_build::stretched()).add_component<Image>(Color::hex(0x1E2A38FF));

    engine::GameObject& title = ui_build::rect(canvas, "Title", ui_build::centered(0.0f, 220.0f, 480.0f, 200.0f));
    // Centred at 220 and 200 high, the title spans 120 to 320, clear of the drop-down, which ends
    // at 36.
    auto& title_text = title.add_component<Text>("Choose your language\nChoisissez votre langue\n选择语言");
    title_text.set_font(FontStyle::Bold);
    title_text.set_font_size(32.0f);
    title_text.set_alignment(TextAnchor::MiddleCenter);
    title.add_component<Outline>(Color { 0, 0, 0, 0.6f }, glm::vec2(1.5f, -1.5f));

    // Indices are what onOk maps: 0 English, 1 Chinese, 2 French.
    engine::GameObject& drop = ui_build::rect(canvas, "Dropdown", ui_build::centered(0.0f, 0.0f, 360.0f, 72.0f));
    drop.add_component<Image>(kWhite);
    drop.add_component<Outline>(Color::hex(0xE8A33DFF), glm::vec2(2.0f, -2.0f));
    auto& dropdown = drop.add_component<Dropdown>();
    Text& caption = ui_build::label(drop, "Label", "", 30.0f);
    // Black, because the caption lies on the drop-down's white image.
    caption.set_color(kBlack);
    dropdown.set_caption_text(&caption);
    dropdown.set_options({ "English", "中文", "Français" });

    Button& ok = ui_build::button(canvas, "OK", ui_build::centered(0.0f, -200.0f, 240.0f, 80.0f), Color::hex(0xE8A33DFF), "");
    // find_child() and get_component() are dereferenced unchecked, so this relies on the button
    // helper making a "Text" child with a Text.
    ok.game_object().find_child("Text")->get_component<Text>()->set_font(FontStyle::Bold);

    engine::GameObject& chooser = scene.create("LanguageChooser");
    auto& component = chooser.add_component<choose_language>();
    component.ok_text.reset(ok.game_object().find_child("Text")->get_component<Text>());
    // The listeners hold a weak handle, so a press after the component is gone does nothing.
    engine::Weak<choose_language> handle(&component);
    // The new index is ignored, as the callback gets the drop-down itself.
    dropdown.on_value_changed([handle, &dropdown](int) {
        if (choose_language* c = handle.get()) c->drop_down_callback(dropdown);
    });
    ok.add_listener([handle] {
        if (choose_language* c = handle.get()) c->onOk();
    });
}

} // namespace app
