// The "MainGUI" screen: the project browser and start screen. A top bar with the logo, the
// category heading (the three headings side by side when swiping), the dot bar, and the scroll
// view whose content is a grid of thumbnails. The components are created in the order their
// steps need: the endpoints and the browser wake first; the toggle bar and the swipe recogniser
// start before the category controller, whose start fills the list.

#include "app/scenes/MainGUIScene.h"

#include "app/browser/InitialFoldersController.h"
#include "app/browser/Logo.h"
#include "app/browser/MainGUI.h"
#include "app/browser/SwipeGestureController.h"
#include "app/browser/SwipeToggleStateController.h"
#include "app/browser/Thumbnail.h"
#include "app/net/URL_repo.h"
#include "app/shell/UiBuild.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/ui/FileSprite.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/Icons.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"

namespace app {

using namespace engine::ui;

namespace {

constexpr Color kInk = Color::hex(0x1E2A38FF);
constexpr Color kPaper = Color::hex(0xEEF1F5FF);
constexpr Color kAccent = Color::hex(0xE8A33DFF);
// MainGUIMenus.cpp repeats this value to place the side menu under the bar, so the two must change
// together.
constexpr float kTopBar = 96.0f;
constexpr float kHeading = 64.0f;
constexpr float kDots = 28.0f;
// The thumbnail card is built to this size and the grid uses it for its cells, so a card fills its
// cell exactly.
constexpr glm::vec2 kCell { 240.0f, 288.0f };

// A layout hanging from the parent's top edge, stretched across it, `top` below the edge.
RectLayout top_strip(float top, float height) {
    RectLayout l;
    l.anchor_min = { 0.0f, 1.0f };
    l.anchor_max = { 1.0f, 1.0f };
    l.pivot = { 0.5f, 1.0f };
    l.anchored_position = { 0.0f, -top };
    // With the anchors at both side edges, the width here is a difference from the parent's width:
    // 0 means just as wide, and a negative value leaves a margin.
    l.size_delta = { 0.0f, height };
    return l;
}

// A layout of a fixed size hanging from the middle of the parent's top edge.
RectLayout top_centred(float top, float w, float h) {
    RectLayout l;
    // Both anchors sit on one point, so size_delta is the size itself, whatever the width of the
    // parent.
    l.anchor_min = l.anchor_max = { 0.5f, 1.0f };
    l.pivot = { 0.5f, 1.0f };
    l.anchored_position = { 0.0f, -top };
    l.size_delta = { w, h };
    return l;
}

engine::GameObject& top_bar(engine::GameObject& canvas) {
    engine::GameObject& bar = ui_build::rect(canvas, "Top Bar", top_strip(0.0f, kTopBar));
    bar.add_component<Image>(kInk);
    RectLayout logo_layout;
    logo_layout.anchor_min = logo_layout.anchor_max = { 0.0f, 0.5f };
    // The position is that of the logo's centre: a margin of 20 plus half of its 64 units, so the
    // logo covers 20 to 84 from the left.
    logo_layout.anchored_position = { 20.0f + 32.0f, 0.0f };
    logo_layout.size_delta = { 64.0f, 64.0f };
    engine::GameObject& logo = ui_build::rect(bar, "Logo", logo_layout);
    logo.add_component<Image>();
    logo.add_component<Logo>();
    RectLayout name_layout = ui_build::stretched();
    // Shifting by 50 and shrinking by 100 leaves 100 free on the left and nothing on the right, so
    // the name starts 16 units after the logo.
    name_layout.anchored_position = { 50.0f, 0.0f };
    name_layout.size_delta = { -100.0f, 0.0f };
    engine::GameObject& name = ui_build::rect(bar, "App Name", name_layout);
    auto& text = name.add_component<Text>("ombrelux");
    text.set_font(FontStyle::Bold);
    text.set_font_size(34.0f);
    text.set_alignment(TextAnchor::MiddleLeft);
    text.set_color(kWhite);
    return bar;
}

// The three headings get the same place, from 104 to 168 below the canvas top, and no text. Their
// handles go to the folders controller at the end of the scene's build.
engine::GameObject& heading(engine::GameObject& canvas, const std::string& name) {
    engine::GameObject& object = ui_build::rect(canvas, name, top_centred(kTopBar + 8.0f, 540.0f, kHeading));
    Text& text = ui_build::label(object, "Text", "", 34.0f);
    text.set_font(FontStyle::Bold);
    text.set_color(kInk);
    // Nothing in the build shows a heading again, so each one stays hidden until it is activated
    // at run time.
    object.set_active(false);
    return object;
}

// The dot bar: a pill (its two caps and a middle strip) with the dots on it.
SwipeToggleStateController& toggle_bar(engine::Scene& scene, engine::GameObject& canvas) {
    // Starts at 96 + 8 + 64 = 168, right under the heading, and ends at 196. The list's top edge
    // is worked out from the same constants.
    engine::GameObject& bar = ui_build::rect(canvas, "Swipe Toggle Bar", top_centred(kTopBar + 8.0f + kHeading, 96.0f, kDots));
    // The strip is 22 high against the caps' 28, so the round glyphs stand out a little above and
    // below it.
    engine::GameObject& strip = ui_build::rect(bar, "Strip", ui_build::centered(0.0f, 0.0f, 96.0f, kDots - 6.0f));
    strip.add_component<Image>(kInk);
    // Makes one round end from a lens glyph as large as the bar is high. Both caps are placed at
    // the bar's centre here, and only the controller, which holds them and the strip, can tell
    // them apart as left and right.
    const auto cap = [&bar](const std::string& name) -> engine::GameObject& {
        engine::GameObject& object = ui_build::rect(bar, name, ui_build::centered(0.0f, 0.0f, kDots, kDots));
        auto& text = object.add_component<Text>(icon_text(Icon::Lens));
        text.set_font_size(kDots);
        text.set_alignment(TextAnchor::MiddleCenter);
        text.set_color(kInk);
        return object;
    };
    engine::GameObject& left = cap("Left Cap");
    engine::GameObject& right = cap("Right Cap");
    RectLayout dot_layout;
    // Anchored to the middle of the bar's lower edge and left at the default position, since this
    // object serves as the template for the dots.
    dot_layout.anchor_min = dot_layout.anchor_max = { 0.5f, 0.0f };
    dot_layout.size_delta = { 32.0f, kDots };
    engine::GameObject& dot = ui_build::rect(bar, "Toggle", dot_layout);
    auto& dot_text = dot.add_component<Text>(icon_text(Icon::Lens));
    dot_text.set_font_size(16.0f);
    dot_text.set_alignment(TextAnchor::MiddleCenter);
    // White at 45 percent is the look of the template dot; the colour of a selected one is set on
    // the controller as toggle_selected_color.
    dot_text.set_color(Color { 1.0f, 1.0f, 1.0f, 0.45f });
    // The template must not show up as a dot itself.
    dot.set_active(false);

    // The controller sits on an object of its own and not on the bar, so it doesn't depend on
    // whether the bar is active. Its MainGUI_object is still unset on return and is filled by the
    // caller.
    auto& controller = scene.create("Swipe Toggle State Controller").add_component<SwipeToggleStateController>();
    controller.toggle_template.reset(&dot);
    controller.left_semi_circle.reset(&left);
    controller.right_semi_circle.reset(&right);
    controller.swipe_toggle_bar.reset(&bar);
    controller.bar_strip.reset(&strip);
    controller.toggle_selected_color = kAccent;
    return controller;
}

// The thumbnail template: a card with the "Preview" picture and the "Title" under it.
engine::GameObject& thumbnail_template(engine::GameObject& canvas) {
    engine::GameObject& card = ui_build::rect(canvas, "Thumbnail", ui_build::centered(0.0f, 0.0f, kCell.x, kCell.y));
    card.add_component<Image>(kWhite);
    // A square of 240 - 16 = 224 with a margin of 8 at the top and sides, so it ends 232 below the
    // card's top.
    engine::GameObject& preview = ui_build::rect(card, "Preview", top_centred(8.0f, kCell.x - 16.0f, kCell.x - 16.0f));
    preview.add_component<Image>(Color::hex(0xC9D1DBFF));
    preview.add_component<FileSprite>();
    preview.add_component<Thumbnail>();
    // Starts at 236, 4 below the picture, and is 288 - 240 = 48 high, so it ends at 284 and leaves
    // 4 at the bottom of the card.
    RectLayout title_layout = top_strip(kCell.x - 4.0f, kCell.y - kCell.x);
    // Narrows the full-width strip by 8 on each side, which lines the title up with the picture.
    title_layout.size_delta.x = -16.0f;
    engine::GameObject& title = ui_build::rect(card, "Title", title_layout);
    auto& text = title.add_component<Text>();
    text.set_font_size(22.0f);
    text.set_alignment(TextAnchor::MiddleCenter);
    text.set_wrap(true);
    text.set_color(kBlack);
    // Only a pattern for the browser, which gets it as thumbnail_template, so it stays hidden.
    card.set_active(false);
    return card;
}

} // namespace

// Creates the visible objects first and then the controllers. Where two controllers need each
// other, the later one is handed to the earlier one once it exists. The menus' panel and
// controller object are created here too, but get their components in add_main_gui_menus.
void build_main_gui_scene(engine::Scene& scene) {
    scene.create("Main Camera");
    engine::GameObject& repo = scene.create("URL_repo");
    repo.add_component<URL_repo>();

    engine::GameObject& canvas = ui_build::canvas(scene);
    ui_build::rect(canvas, "Background", ui_build::stretched()).add_component<Image>(kPaper);

    // The list: a vertical scroll view under the heading and the dots, a grid of thumbnails.
    const float list_top = kTopBar + 8.0f + kHeading + kDots + 8.0f;
    RectLayout view_layout = ui_build::stretched();
    // list_top is 96 + 8 + 64 + 28 + 8 = 204. Moving the view down by 102 and shrinking it by 204
    // cuts all of that from the top and keeps the lower edge on the canvas's lower edge.
    view_layout.anchored_position = { 0.0f, -list_top / 2.0f };
    view_layout.size_delta = { 0.0f, -list_top };
    engine::GameObject& view = ui_build::rect(canvas, "Scroll View", view_layout);
    // The height of 0 is only a starting value, as the grid is told to fit the height.
    engine::GameObject& content = ui_build::rect(view, "Content", top_strip(0.0f, 0.0f));
    auto& grid = content.add_component<GridLayoutGroup>();
    grid.set_cell_size(kCell);
    // With the cell width of 240, two columns take 500 units and three take 760, side padding not
    // included.
    grid.set_spacing({ 20.0f, 20.0f });
    grid.set_padding({ 20.0f, 20.0f, 12.0f, 24.0f });
    grid.set_centre_columns(true);
    grid.set_fit_height(true);
    auto& scroll = view.add_component<ScrollRect>();
    scroll.set_content(content.get_component<RectTransform>());

    // The returned bar isn't needed here, because nothing in this function adds to it afterwards.
    top_bar(canvas);
    engine::GameObject& featured = heading(canvas, "Featured Heading");
    engine::GameObject& users = heading(canvas, "Users Heading");
    engine::GameObject& shared = heading(canvas, "Shared Heading");
    engine::GameObject& card = thumbnail_template(canvas);
    // An empty, hidden area over the whole canvas, passed to the folders controller below.
    engine::GameObject& initial_folders = ui_build::rect(canvas, "initialFolders", ui_build::stretched());
    initial_folders.set_active(false);
    // The context menu's panel; hidden when a swipe is recognised.
    engine::GameObject& context_menu = ui_build::rect(canvas, "Context Menu", ui_build::centered(0.0f, 0.0f, 240.0f, 200.0f));
    context_menu.set_active(false);
    // Still without a component, but the browser needs the object for its handle now.
    engine::GameObject& context_menu_controller = scene.create("Context Menu Controller");

    engine::GameObject& browser_object = scene.create("MainGUI");
    auto& browser = browser_object.add_component<MainGUI>();
    // The card, the content and the repository object exist by now; the swipe and folders handles
    // follow as soon as those objects are created.
    browser.thumbnail_template.reset(&card);
    browser.Content.reset(&content);
    browser.url_repo.reset(&repo);
    browser.Context_Menu_Controller.reset(&context_menu_controller);

    // Comes before the swipe and folders controllers because of the start order, and the folders
    // controller also takes this object as a handle.
    SwipeToggleStateController& bar = toggle_bar(scene, canvas);
    bar.MainGUI_object.reset(&browser_object);

    engine::GameObject& swipe_object = scene.create("Swipe Gesture Controller");
    auto& swipe = swipe_object.add_component<SwipeGestureController>();
    swipe.MainGUI_object.reset(&browser_object);
    swipe.content_scroll_view.reset(&view);
    swipe.content_menu.reset(&context_menu);
    // The browser and the swipe controller now hold each other, which could not be set while the
    // browser was being built.
    browser.swipe_gesture_controller.reset(&swipe_object);

    engine::GameObject& folders_object = scene.create("Initial Folders Controller");
    auto& folders = folders_object.add_component<InitialFoldersController>();
    folders.Main_GUI_object.reset(&browser_object);
    folders.initialFolders.reset(&initial_folders);
    folders.url_repo.reset(&repo);
    folders.swipe_toggle_state_controller.reset(&bar.game_object());
    folders.swipe_gesture_controller.reset(&swipe_object);
    folders.featured_heading.reset(&featured);
    folders.users_heading.reset(&users);
    folders.shared_heading.reset(&shared);
    // Closes the remaining circle: the folders controller holds the swipe controller and the
    // browser, and both of them hold it in return.
    swipe.Initial_Folder_Controller.reset(&folders_object);
    browser.Initial_Folder_Controller.reset(&folders_object);
}

} // namespace app
