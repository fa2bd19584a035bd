// The "RenderVR" screen: the panorama viewer. A container ("Player") turned by the camera
// controls holds the camera at its start rotation; the camera carries the gaze pointer;
// makeSkyBox shows the open project's views, with the prefetcher that prepares the neighbours.
// Outside VR mode a side menu opens from an icon; in VR mode a panel floats below the eye line,
// used by gaze. In VR mode the container holds the panoramas' upright frame (the start rotation)
// and the headset pose turns the camera inside it, so the floor menu lives in that frame too.

#include "app/shell/UiBuild.h"
#include "app/shell/transition_scene.h"
#include "app/viewer/CameraTouchControl.h"
#include "app/viewer/FaceSlots.h"
#include "app/viewer/FloorMenu.h"
#include "app/viewer/RenderVRHamburgerMenuController.h"
#include "app/viewer/ViewerKeys.h"
#include "app/viewer/ViewerZoom.h"
#include "app/viewer/makeSkyBox.h"
#include "engine/core/Engine.h"
#include "engine/gfx/Camera.h"
#include "engine/gfx/TexturePrefetcher.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Icons.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/vr/HeadPoseDriver.h"
#include "engine/vr/VrLayer.h"

namespace app {

namespace {

using namespace engine::ui;

// The camera's world rotation on a landscape screen; the panoramas are made for it.
constexpr glm::vec3 camera_start_rotation { 0.0f, 0.0f, camera_start_roll };
// The last two digits are the opacity: E6 is 230 of 255, about 90 percent, so the panorama shows
// faintly through the panels. The entries' 14 is 20 of 255, about 8 percent, a light tint on the
// panel.
constexpr Color panel_colour = Color::hex(0x1E2A38E6);
constexpr Color entry_colour = Color::hex(0xFFFFFF14);
constexpr Color accent = Color::hex(0xE8A33DFF);

// Every path into the viewer goes through the transition screen.
void reopen_viewer(engine::Engine& engine) {
    // The destination has to be set before the load, since the load call names only the transition
    // screen itself.
    transition_scene::scene_name = "RenderVR";
    engine.scenes().load("transition_scene");
}

// Connects a click to a method without parameters. The handler's type ties it to the component's
// class, and the weak handle turns a click into nothing once the component is gone.
template <class T> void bind(Button& button, T& component, void (T::*handler)()) {
    engine::Weak<T> handle(&component);
    button.add_listener([handle, handler] {
        if (T* c = handle.get()) (c->*handler)();
    });
}

// An icon glyph in a square at the left of `parent`, or filling it.
Text& icon(engine::GameObject& parent, Icon glyph, const RectLayout& layout, float size) {
    engine::GameObject& object = ui_build::rect(parent, "Icon", layout);
    auto& t = object.add_component<Text>(icon_text(glyph));
    t.set_font_size(size);
    t.set_alignment(TextAnchor::MiddleCenter);
    t.set_wrap(false);
    return t;
}

// A box of fixed size measured from the parent's upper left corner, with top counted downwards. It
// serves for whole menu entries as well as for the square icon inside one.
RectLayout left_column(float top, float height, float width) {
    RectLayout l;
    l.anchor_min = { 0.0f, 1.0f };
    l.anchor_max = { 0.0f, 1.0f };
    l.pivot = { 0.0f, 1.0f };
    l.anchored_position = { 0.0f, -top };
    l.size_delta = { width, height };
    return l;
}

// One entry of the side menu: an icon and a label ("Text") beside it.
Button& menu_entry(engine::GameObject& panel, const std::string& name, Icon glyph, float top) {
    engine::GameObject& object = ui_build::rect(panel, name, left_column(top, 64.0f, 320.0f));
    object.add_component<Image>(entry_colour);
    auto& button = object.add_component<Button>();
    RectLayout label_layout = ui_build::stretched();
    // Shifting by 36 and shrinking by 72 leaves 72 free on the left and nothing on the right. The
    // icon's square takes the first 64, so 8 remain between them.
    label_layout.anchored_position = { 36.0f, 0.0f };
    label_layout.size_delta = { -72.0f, 0.0f };
    // The name "Text" matters: the scene builder finds the label by it to fill the controllers'
    // handles.
    engine::GameObject& label_object = ui_build::rect(object, "Text", label_layout);
    auto& label = label_object.add_component<Text>();
    label.set_font_size(24.0f);
    label.set_alignment(TextAnchor::MiddleLeft);
    label.set_wrap(false);
    icon(object, glyph, left_column(0.0f, 64.0f, 64.0f), 34.0f).set_color(accent);
    return button;
}

// What build_screen_menu hands to the scene builder for wiring. The pointers own nothing, and each
// one is set before the function returns.
struct ScreenMenu {
    engine::GameObject* panel;
    engine::GameObject* icon;
    Button *next, *back, *slide_show, *head_tracking, *exit;
    engine::GameObject* dialog;
    Button* dialog_ok;
    Text* dialog_text;
};

// Builds the looks only: no click is bound and no caption is written here, apart from the glyph of
// the menu icon. The panel and the dialog are returned hidden, the icon visible.
ScreenMenu build_screen_menu(engine::Scene& scene) {
    engine::GameObject& canvas = ui_build::canvas(scene);
    ScreenMenu m {};
    Button& open = ui_build::button(canvas, "MenuIcon", left_column(12.0f, 60.0f, 60.0f), Color::hex(0x1E2A38B3), "");
    // The button is made with an empty caption, and its "Text" child then shows the menu glyph in
    // place of words.
    open.game_object().find_child("Text")->get_component<Text>()->set_text(icon_text(Icon::Menu));
    open.game_object().find_child("Text")->get_component<Text>()->set_font_size(36.0f);
    m.icon = &open.game_object();
    RectLayout panel_layout;
    // Stretched over the full height of the left edge with a fixed width of 320, the same width
    // the entries have.
    panel_layout.anchor_min = { 0.0f, 0.0f };
    panel_layout.anchor_max = { 0.0f, 1.0f };
    panel_layout.pivot = { 0.0f, 0.5f };
    panel_layout.size_delta = { 320.0f, 0.0f };
    engine::GameObject& panel = ui_build::rect(canvas, "HamburgerMenu", panel_layout);
    panel.add_component<Image>(panel_colour);
    m.panel = &panel;
    // The offsets grow by 68, an entry's 64 plus a gap of 4. The first one, 84, stays clear of the
    // menu icon, which covers 12 to 72 below the top. A hidden entry keeps its slot, as the
    // offsets are fixed.
    m.next = &menu_entry(panel, "Next", Icon::Next, 84.0f);
    m.back = &menu_entry(panel, "Back", Icon::Back, 152.0f);
    m.slide_show = &menu_entry(panel, "SlideShow", Icon::Play, 220.0f);
    m.head_tracking = &menu_entry(panel, "HeadTracking", Icon::Rotation, 288.0f);
    m.head_tracking->game_object().set_active(false);  // shown by the camera controls
    m.exit = &menu_entry(panel, "Exit", Icon::Exit, 356.0f);
    panel.set_active(false);

    engine::GameObject& dialog = ui_build::rect(canvas, "NoGyroScopeDialog", ui_build::centered(0.0f, 0.0f, 460.0f, 240.0f));
    dialog.add_component<Image>(panel_colour);
    RectLayout message_layout = ui_build::stretched();
    // In the dialog of 460 by 240 the message gets 420 by 130, centred 40 above the middle, so it
    // reaches down to 25 below it. The OK button covers 52 to 108 below the middle, which leaves
    // 27 between the two.
    message_layout.anchored_position = { 0.0f, 40.0f };
    message_layout.size_delta = { -40.0f, -110.0f };
    engine::GameObject& message = ui_build::rect(dialog, "Message", message_layout);
    m.dialog_text = &message.add_component<Text>();
    m.dialog_text->set_font_size(22.0f);
    m.dialog_text->set_alignment(TextAnchor::MiddleCenter);
    m.dialog_ok = &ui_build::button(dialog, "OK", ui_build::centered(0.0f, -80.0f, 160.0f, 56.0f), accent, "");
    dialog.set_active(false);
    m.dialog = &dialog;
    return m;
}

// A button of the floor menu: an icon over its label ("Text").
Button& floor_button(engine::GameObject& panel, const std::string& name, Icon glyph, float x, float y, float w) {
    engine::GameObject& object = ui_build::rect(panel, name, ui_build::centered(x, y, w, 150.0f));
    // The gaze's highlight lights the button up from its resting shade.
    object.add_component<Image>(Color::hex(0x4A6688FF));
    auto& button = object.add_component<Button>();
    ColorBlock colors;
    // The resting tint is well below white, because white is the full tint and leaves no room to
    // go brighter. Gaze goes from 0.62 to 1, and a press falls back to 0.8, still above the
    // resting shade.
    colors.normal = { 0.62f, 0.62f, 0.62f, 1.0f };
    colors.highlighted = kWhite;
    colors.pressed = { 0.8f, 0.8f, 0.8f, 1.0f };
    colors.disabled = { 0.45f, 0.45f, 0.45f, 0.6f };
    button.set_colors(colors);
    RectLayout label_layout = ui_build::stretched();
    // The label gets the lower 70 of the button's 150 units, from 75 to 5 below the middle.
    label_layout.anchored_position = { 0.0f, -40.0f };
    label_layout.size_delta = { -12.0f, -80.0f };
    auto& label = ui_build::rect(object, "Text", label_layout).add_component<Text>();
    label.set_font_size(24.0f);
    label.set_alignment(TextAnchor::MiddleCenter);
    RectLayout icon_layout = ui_build::stretched();
    // The icon's box is 90 high and centred 30 above the middle, so it dips 10 units into the
    // label's box. The glyph of size 56, centred in it, stays above the label.
    icon_layout.anchored_position = { 0.0f, 30.0f };
    icon_layout.size_delta = { 0.0f, -60.0f };
    icon(object, glyph, icon_layout, 56.0f).set_color(accent);
    return button;
}

// A canvas in the scene below the eye line, tilted to face the eye.
engine::GameObject& floor_canvas(engine::Scene& scene, engine::GameObject& frame, const std::string& name, glm::vec2 size_px,
                                 glm::vec3 position) {
    // Created as a child of the frame, so the position and tilt below are relative to the frame
    // and follow when it turns.
    engine::GameObject& object = scene.create(name, &frame);
    object.add_component<RectTransform>().stretch_to_parent();
    // Each pixel is 0.0016 units wide: the floor menu's 900 by 380 pixels become 1.44 by 0.608
    // units, and the small panel's 180 become 0.288.
    object.add_component<Canvas>().set_world_space(size_px, 0.0016f);
    object.transform().set_local_position(position);
    // The tilt belongs to the position the callers pass: 0.75 down and 1.2 ahead is an angle of
    // atan(0.75 / 1.2), about 32 degrees, so the canvas faces an eye at the frame's origin
    // squarely. Another position needs another angle.
    object.transform().set_local_euler_angles({ 32.0f, 0.0f, 0.0f });
    return object;
}

} // namespace

// Builds the camera rig first, then the viewer, and the menus last, because the menu controllers
// take handles to objects that must exist by then.
void build_render_vr_scene(engine::Scene& scene) {
    engine::Engine& engine = scene.engine();
    // Read once while the scene is built. Here it decides only which object takes the start
    // rotation; both menus are built in either mode.
    const bool vr = makeSkyBox::get_vr_mode();
    // Every way into the viewer turns a portrait screen to landscape-left first; opened
    // directly (from the command line) it does so here.
    if (!engine.screen().is_landscape()) engine.screen().set_orientation(engine::ScreenOrientation::LandscapeLeft);

    engine::GameObject& container = scene.create("Player");
    engine::GameObject& camera = scene.create("Main Camera", &container);
    camera.add_component<engine::gfx::Camera>();
    // Just one of the two objects is given the start rotation. In VR mode the camera inherits it
    // from the container and its own local rotation stays free for the headset pose; otherwise the
    // container stays unturned and the camera carries the roll itself.
    if (vr) container.transform().set_rotation(engine::euler_to_quat(camera_start_rotation));
    else camera.transform().set_euler_angles(camera_start_rotation);
    engine::vr::make_gaze_pointer(scene, camera);
    camera.add_component<engine::vr::HeadPoseDriver>();
    camera.add_component<ViewerZoom>();
    // An empty object without components, lent to the camera controls as their dummyTransform.
    engine::GameObject& scratch = scene.create("DummyTransform");

    engine::GameObject& viewer = scene.create("SkyBox");
    viewer.add_component<engine::gfx::TexturePrefetcher>();
    viewer.add_component<makeSkyBox>();
    // The callback captures the engine and not the scene, so it holds no reference to the scene
    // that reopening replaces.
    viewer.add_component<ViewerKeys>().reopen_viewer = [&engine] { reopen_viewer(engine); };
    viewer.add_component<RenderStart>();

    // ---- Side menu and the no-gyroscope dialog ------------------------------------------
    const ScreenMenu menu = build_screen_menu(scene);
    // Added later than the camera's other components, because it needs the head tracking entry and
    // the dialog from the screen menu.
    auto& controls = camera.add_component<CameraTouchControl>();
    controls.container.reset(&container);
    controls.dummyTransform.reset(&scratch);
    controls.toggle_button.reset(&menu.head_tracking->game_object());
    // The same dialog goes to NoGyroScopeController below, whose on_ok is bound to its button.
    controls.noGyroScopeDialog.reset(menu.dialog);
    // The menu controller gets this same label as its headtracking_text, so a caption written by
    // one of the two replaces the other's.
    controls.headtracking_text.reset(menu.head_tracking->game_object().find_child("Text")->get_component<Text>());
    bind(*menu.head_tracking, controls, &CameraTouchControl::onClick);

    engine::GameObject& menus = scene.create("Menus");
    auto& side = menus.add_component<RenderVRHamburgerMenuController>();
    side.hamburger_menu.reset(menu.panel);
    side.hamburger_menu_icon.reset(menu.icon);
    // Works for menu entries, floor buttons and plain buttons alike, as each of them has a child
    // named "Text". The lookup isn't checked, so a button without such a child must not be passed.
    const auto label_of = [](Button* b) { return b->game_object().find_child("Text")->get_component<Text>(); };
    side.next_text.reset(label_of(menu.next));
    side.back_text.reset(label_of(menu.back));
    side.slideshow_text.reset(label_of(menu.slide_show));
    side.exit_text.reset(label_of(menu.exit));
    side.headtracking_text.reset(label_of(menu.head_tracking));
    // Besides the labels, the controller gets these three buttons themselves; exit and head
    // tracking are known to it only by their captions.
    side.next_button.reset(menu.next);
    side.back_button.reset(menu.back);
    side.slide_show_button.reset(menu.slide_show);
    // The screen menu keeps the icon as a game object, so its Button has to be fetched again for
    // the binding.
    bind(*menu.icon->get_component<Button>(), side, &RenderVRHamburgerMenuController::onClick);
    bind(*menu.next, side, &RenderVRHamburgerMenuController::onNext);
    bind(*menu.back, side, &RenderVRHamburgerMenuController::onBack);
    bind(*menu.slide_show, side, &RenderVRHamburgerMenuController::onSlideShow);
    bind(*menu.exit, side, &RenderVRHamburgerMenuController::onExit);

    // Shares the "Menus" object with the side menu's and the floor menu's controllers. That object
    // isn't part of a panel, so hiding a panel leaves the controllers active.
    auto& no_gyro = menus.add_component<NoGyroScopeController>();
    no_gyro.NoGyroScopeDialog.reset(menu.dialog);
    no_gyro.ok_text.reset(label_of(menu.dialog_ok));
    no_gyro.gyro_warning_text.reset(menu.dialog_text);
    bind(*menu.dialog_ok, no_gyro, &NoGyroScopeController::on_ok);

    // ---- Floor menu (VR mode) ------------------------------------------------------------
    engine::GameObject& panel = floor_canvas(scene, container, "Floor_Canvas", { 900.0f, 380.0f }, { 0.0f, -0.75f, 1.2f });
    panel.add_component<Image>(panel_colour);
    // The component exists before its buttons, so each one can be bound to it as soon as the row
    // is complete.
    auto& floor = menus.add_component<FloorMenu>();
    // Five buttons of 160 at steps of 170 cover -420 to 420 on the panel's 900 pixels, which
    // leaves 30 free at each side.
    Button& f_next = floor_button(panel, "Next", Icon::Next, -340.0f, 70.0f, 160.0f);
    Button& f_back = floor_button(panel, "Back", Icon::Back, -170.0f, 70.0f, 160.0f);
    Button& f_slide = floor_button(panel, "SlideShow", Icon::Play, 0.0f, 70.0f, 160.0f);
    Button& f_hide = floor_button(panel, "HideMenu", Icon::Close, 170.0f, 70.0f, 160.0f);
    Button& f_exit = floor_button(panel, "Exit", Icon::Exit, 340.0f, 70.0f, 160.0f);
    // The second row holds two buttons, centred at -85 and 85 so that the pair sits in the middle.
    // It covers 30 to 180 below the centre, while the first row ends 5 below it, so the rows are
    // 25 apart.
    Button& f_vr = floor_button(panel, "ToggleVr", Icon::Vr, -85.0f, -105.0f, 160.0f);
    label_of(&f_vr)->set_text("VR");
    Button& f_lens = floor_button(panel, "ToggleDistortion", Icon::Lens, 85.0f, -105.0f, 160.0f);
    // The label is kept empty and the icon alone stands for the button; the "Text" child remains.
    label_of(&f_lens)->set_text("");
    floor.next_button.reset(&f_next);
    floor.back_button.reset(&f_back);
    floor.slide_show_button.reset(&f_slide);
    bind(f_next, floor, &FloorMenu::onNext);
    bind(f_back, floor, &FloorMenu::onBack);
    bind(f_slide, floor, &FloorMenu::onSlideShow);
    bind(f_hide, floor, &FloorMenu::onHideMenu);
    bind(f_exit, floor, &FloorMenu::onExit);
    bind(f_vr, floor, &FloorMenu::onToggleVr);
    bind(f_lens, floor, &FloorMenu::onToggleDistortion);

    // Has the position and tilt of the full panel, so this small square appears at its centre, and
    // the two would overlap if shown together.
    engine::GameObject& reopen = floor_canvas(scene, container, "ToggleMenu", { 180.0f, 180.0f }, { 0.0f, -0.75f, 1.2f });
    reopen.add_component<Image>(panel_colour);
    // At 160 by 150 the button nearly fills the square of 180, leaving 10 at the sides and 15
    // above and below.
    Button& f_open = floor_button(reopen, "OpenMenu", Icon::Menu, 0.0f, 0.0f, 160.0f);
    label_of(&f_open)->set_text("");
    // Bound to the same FloorMenu as the big panel's buttons, so hiding and opening are handled by
    // one component.
    bind(f_open, floor, &FloorMenu::onOpenMenu);
    // The handle takes the whole small canvas and not the button on it, so switching it off hides
    // the background along with the button.
    floor.toggle_button.reset(&reopen);
}

} // namespace app
