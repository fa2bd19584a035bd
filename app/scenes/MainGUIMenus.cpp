/*
 * Builds the panels, dialogs and status strip as plain UI objects, then adds the controller
 * components and fills their handles with the objects they work on. Clicks reach the controllers
 * through bind, which holds them weakly. The controllers refer to one another by game object, so
 * an object can be handed out before its component exists: the sync object is created ahead of the
 * side menu's wiring, but gets its component near the end. The context menu and the delete dialog,
 * wired earlier, receive that object last.
 */
#include "app/scenes/MainGUIMenus.h"

#include "app/browser/ContextMenuController.h"
#include "app/browser/DeleteDialogController.h"
#include "app/browser/HamburgerMenuController.h"
#include "app/browser/SyncProjectController.h"
#include "app/shell/Lang.h"
#include "app/shell/UiBuild.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/ui/BusyIndicator.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Icons.h"
#include "engine/ui/Image.h"
#include "engine/ui/ModalDialog.h"
#include "engine/ui/Outline.h"
#include "engine/ui/Text.h"

namespace app {

using namespace engine::ui;

namespace {

constexpr Color kInk = Color::hex(0x1E2A38FF);
constexpr Color kAccent = Color::hex(0xE8A33DFF);
// Marks the confirming button of the delete dialog, while kQuiet marks the refusing one, so the
// destructive choice stands out.
constexpr Color kDanger = Color::hex(0xC0392BFF);
constexpr Color kQuiet = Color::hex(0x6B7785FF);
// Has to match the constant of the same name in MainGUIScene.cpp, 96 in both: the side menu hangs
// this far below the canvas top, which puts its upper edge on the bar's lower edge.
constexpr float kTopBar = 96.0f;
constexpr float kEntry = 84.0f;

// A row of the context menu or the side menu: an icon at the left, the caption beside it.
Button& entry(engine::GameObject& parent, const std::string& name, float top, float height, Icon icon, Text** caption) {
    RectLayout l;
    l.anchor_min = { 0.0f, 1.0f };
    l.anchor_max = { 1.0f, 1.0f };
    l.pivot = { 0.5f, 1.0f };
    l.anchored_position = { 0.0f, -top };
    l.size_delta = { 0.0f, height };
    engine::GameObject& row = ui_build::rect(parent, name, l);
    // Alpha 0 keeps the row itself invisible, so the panel's white shows behind the icon and the
    // caption.
    row.add_component<Image>(Color { 1.0f, 1.0f, 1.0f, 0.0f });
    auto& button = row.add_component<Button>();
    // The caption first: it is the first text within the row.
    RectLayout text_layout = ui_build::stretched();
    // Around a centred pivot, shrinking by 64 and shifting by 32 takes all of the space from the
    // left: the caption starts 64 units in and still reaches the right edge. The icon covers 16 to
    // 56, which leaves a gap of 8.
    text_layout.anchored_position = { 32.0f, 0.0f };
    text_layout.size_delta = { -64.0f, 0.0f };
    auto& text = ui_build::rect(row, "Text", text_layout).add_component<Text>();
    text.set_font_size(26.0f);
    text.set_alignment(TextAnchor::MiddleLeft);
    text.set_color(kInk);
    text.set_best_fit(true, 16.0f, 26.0f);
    RectLayout icon_layout;
    icon_layout.anchor_min = { 0.0f, 0.0f };
    icon_layout.anchor_max = { 0.0f, 1.0f };
    icon_layout.pivot = { 0.0f, 0.5f };
    icon_layout.anchored_position = { 16.0f, 0.0f };
    icon_layout.size_delta = { 40.0f, 0.0f };
    auto& glyph = ui_build::rect(row, "Icon", icon_layout).add_component<Text>(icon_text(icon));
    glyph.set_font_size(32.0f);
    glyph.set_alignment(TextAnchor::MiddleCenter);
    glyph.set_color(kInk);
    // The caption is handed back only on request, and it is still empty then; a caller that passes
    // nullptr gets the button alone.
    if (caption) *caption = &text;
    return button;
}

// Connects a click to a controller's method. The listener keeps a copy of a weak handle and not a
// reference, so a click that comes after the component is gone does nothing.
template <class C, class F> void bind(Button& button, C& component, F method) {
    engine::Weak<C> handle(&component);
    button.add_listener([handle, method] {
        if (C* c = handle.get()) (c->*method)();
    });
}

} // namespace

// The canvas, top bar, context menu and context menu controller are dereferenced at once, so they
// must not be null, and the context menu must already have its RectTransform. The other objects
// are only passed on into handles.
void add_main_gui_menus(engine::Scene& scene, const MainGUIObjects& o) {
    engine::GameObject& canvas = *o.canvas;
    Lang lang;

    // ---- Context menu ------------------------------------------------------------------------
    engine::GameObject& menu = *o.context_menu;
    // Three rows of 66 and a margin of 6 above and below make 210, replacing the height of 200 the
    // panel was created with. The rows start at 6, 72 and 138, and the last ends at 204. Another
    // row needs both the height and the offsets changed.
    menu.get_component<RectTransform>()->set_size_delta({ 240.0f, 3.0f * 66.0f + 12.0f });
    // On a canvas of its own, above the headings, the dots and the list.
    auto& menu_canvas = menu.add_component<Canvas>();
    menu_canvas.set_override_sorting(true);
    // Lower than the side menu's 600, so the side menu lies on top where the two overlap.
    menu_canvas.set_sort_order(500);
    menu.add_component<Image>(kWhite);
    menu.add_component<Outline>(Color { 0.0f, 0.0f, 0.0f, 0.3f }, glm::vec2(2.0f, -2.0f));
    Button& open = entry(menu, "Open", 6.0f, 66.0f, Icon::Panorama, nullptr);
    Button& share = entry(menu, "Share", 72.0f, 66.0f, Icon::Share, nullptr);
    Button& remove = entry(menu, "Delete", 138.0f, 66.0f, Icon::Delete, nullptr);
    auto& menu_controller = o.context_menu_controller->add_component<ContextMenuController>();
    menu_controller.context_menu.reset(&menu);
    // The controller gets the buttons' game objects here, while the clicks are bound to the Button
    // components below.
    menu_controller.open_button.reset(&open.game_object());
    menu_controller.share_button.reset(&share.game_object());
    menu_controller.delete_button.reset(&remove.game_object());
    bind(open, menu_controller, &ContextMenuController::onOpen);
    bind(share, menu_controller, &ContextMenuController::onShare);
    bind(remove, menu_controller, &ContextMenuController::onDelete);

    // ---- Delete dialog -----------------------------------------------------------------------
    ModalDialog& dialog = ModalDialog::create(canvas, "Delete Dialog");
    // Both captions and both callbacks are left empty: the controller receives the text handles
    // further down, and bind attaches the clicks once the controller exists.
    Button& yes = dialog.add_button("Yes", "", kDanger, {});
    Button& no = dialog.add_button("No", "", kQuiet, {});
    engine::GameObject& dialog_object = scene.create("Delete Dialog Controller");
    auto& delete_dialog = dialog_object.add_component<DeleteDialogController>();
    delete_dialog.delete_dialog.reset(&dialog.game_object());
    delete_dialog.context_menu.reset(&menu);
    delete_dialog.swipe_gesture_controller.reset(o.swipe_gesture_controller);
    delete_dialog.context_menu_controller_obj.reset(o.context_menu_controller);
    delete_dialog.heading_text.reset(dialog.heading());
    delete_dialog.warning_text.reset(dialog.message());
    // Relies on the dialog's buttons having a child named "Text" with a Text component, since
    // neither lookup is checked.
    delete_dialog.yes_text.reset(yes.game_object().find_child("Text")->get_component<Text>());
    delete_dialog.no_text.reset(no.game_object().find_child("Text")->get_component<Text>());
    bind(yes, delete_dialog, &DeleteDialogController::on_yes);
    bind(no, delete_dialog, &DeleteDialogController::on_no);
    // Completes the link in both directions: the dialog's controller already holds the context
    // menu's controller object.
    menu_controller.delete_dialog_controller.reset(&dialog_object);

    // ---- No-gyroscope dialog -----------------------------------------------------------------
    ModalDialogStyle gyro_style;
    gyro_style.panel_size = { 460.0f, 340.0f };
    ModalDialog& gyro = ModalDialog::create(canvas, "NoGyroScopeDialog", gyro_style);
    // This dialog has no controller in this scene, so its texts are looked up once, while the
    // screen is built.
    gyro.heading()->set_text(lang.getString("mode"));
    gyro.message()->set_text(lang.getString("gyro_warning"));
    gyro.message()->set_wrap(true);
    // The dialog's own button keeps the callback, so the callback holds the dialog weakly and
    // checks the handle before hiding it.
    engine::Weak<ModalDialog> gyro_handle(&gyro);
    gyro.add_button("OK", lang.getString("ok"), kAccent, [gyro_handle] {
        if (ModalDialog* d = gyro_handle.get()) d->hide();
    });

    // ---- Synchronisation starter and its status line -----------------------------------------
    RectLayout status_layout;
    // A strip 56 units high along the bottom edge of the canvas, as wide as the canvas.
    status_layout.anchor_min = { 0.0f, 0.0f };
    status_layout.anchor_max = { 1.0f, 0.0f };
    status_layout.pivot = { 0.5f, 0.0f };
    status_layout.anchored_position = { 0.0f, 0.0f };
    status_layout.size_delta = { 0.0f, 56.0f };
    engine::GameObject& status = ui_build::rect(canvas, "Sync Status", status_layout);
    status.add_component<Image>(Color { 0.12f, 0.16f, 0.22f, 0.92f });
    RectLayout status_text_layout = ui_build::stretched();
    // Shifting by 34 and shrinking by 84 gives insets of 34 + 42 = 76 on the left and 42 - 34 = 8
    // on the right. The busy indicator, 48 wide and centred at 36, ends at 60, so the text clears
    // it by 16.
    status_text_layout.anchored_position = { 34.0f, 0.0f };
    status_text_layout.size_delta = { -84.0f, 0.0f };
    auto& status_text = ui_build::rect(status, "Text", status_text_layout).add_component<Text>();
    status_text.set_font_size(22.0f);
    status_text.set_color(kWhite);
    status_text.set_alignment(TextAnchor::MiddleLeft);
    status_text.set_wrap(false);
    status_text.set_best_fit(true, 14.0f, 22.0f);
    RectLayout busy_layout;
    busy_layout.anchor_min = busy_layout.anchor_max = { 0.0f, 0.5f };
    busy_layout.anchored_position = { 36.0f, 0.0f };
    busy_layout.size_delta = { 48.0f, 14.0f };
    ui_build::rect(status, "Busy", busy_layout).add_component<BusyIndicator>(kAccent);
    // Hidden from the start; the synchronisation controller gets this object as its status_line.
    status.set_active(false);

    // ---- Hamburger button and side menu -------------------------------------------------------
    RectLayout burger_layout;
    // Anchored to the middle of the bar's right edge, so the button keeps its distance of 8 from
    // that edge at any screen width.
    burger_layout.anchor_min = burger_layout.anchor_max = { 1.0f, 0.5f };
    burger_layout.pivot = { 1.0f, 0.5f };
    burger_layout.anchored_position = { -8.0f, 0.0f };
    burger_layout.size_delta = { 80.0f, 80.0f };
    engine::GameObject& burger = ui_build::rect(*o.top_bar, "Hamburger", burger_layout);
    burger.add_component<Image>(Color { 1.0f, 1.0f, 1.0f, 0.0f });
    auto& burger_button = burger.add_component<Button>();
    ui_build::label(burger, "Text", icon_text(Icon::Menu), 44.0f).set_color(kWhite);

    RectLayout side_layout;
    side_layout.anchor_min = { 1.0f, 1.0f };
    side_layout.anchor_max = { 1.0f, 1.0f };
    side_layout.pivot = { 1.0f, 1.0f };
    side_layout.anchored_position = { 0.0f, -kTopBar };
    // Three entries of 84 and a margin of 12 above and below make 276. The entries start at 12, 96
    // and 180, and the last ends at 264.
    side_layout.size_delta = { 330.0f, 3.0f * kEntry + 24.0f };
    engine::GameObject& side = ui_build::rect(canvas, "Hamburger_Menu", side_layout);
    auto& side_canvas = side.add_component<Canvas>();
    side_canvas.set_override_sorting(true);
    side_canvas.set_sort_order(600);
    side.add_component<Image>(kWhite);
    side.add_component<Outline>(Color { 0.0f, 0.0f, 0.0f, 0.3f }, glm::vec2(-2.0f, -2.0f));
    // Filled by the entry calls below, and read only after them when the controller's text handles
    // are set.
    Text* sign_in_caption = nullptr;
    Text* vr_caption = nullptr;
    Text* code_caption = nullptr;
    Button& sign_in = entry(side, "SignIn", 12.0f, kEntry, Icon::Person, &sign_in_caption);
    Button& vr = entry(side, "VRMode", 12.0f + kEntry, kEntry, Icon::Vr, &vr_caption);
    Button& code = entry(side, "EnterCode", 12.0f + 2.0f * kEntry, kEntry, Icon::Add, &code_caption);
    side.set_active(false);

    // Created without its component, because the side menu's controller needs the object's address
    // a few lines on.
    engine::GameObject& sync_object = scene.create("Sync Project Controller");
    engine::GameObject& side_object = scene.create("Hamburger Menu Controller");
    auto& side_menu = side_object.add_component<HamburgerMenuController>();
    side_menu.Hamburger_Menu.reset(&side);
    side_menu.sign_in_text.reset(sign_in_caption);
    side_menu.vr_mode_text.reset(vr_caption);
    side_menu.enter_code_text.reset(code_caption);
    side_menu.MainGUI_object.reset(o.browser);
    side_menu.url_repo.reset(o.url_repo);
    side_menu.swipe_toggle_state_controller.reset(o.swipe_toggle_state_controller);
    side_menu.NoGyroScopeDialog.reset(&gyro.game_object());
    side_menu.sync_controller.reset(&sync_object);
    bind(burger_button, side_menu, &HamburgerMenuController::on_hamburger_menu);
    bind(sign_in, side_menu, &HamburgerMenuController::on_sign_in_or_out);
    bind(vr, side_menu, &HamburgerMenuController::on_vr_button);
    bind(code, side_menu, &HamburgerMenuController::onEnterCode);

    // Added after the other controllers of this function, so that its start step comes late, as
    // the header asks.
    auto& sync = sync_object.add_component<SyncProjectController>();
    sync.mainGUI.reset(o.browser);
    sync.url_repo.reset(o.url_repo);
    sync.initial_folder_controller.reset(o.initial_folders_controller);
    sync.status_line.reset(&status);
    // These two controllers were wired before the sync object existed, so their handles to it are
    // filled here.
    menu_controller.sync_controller.reset(&sync_object);
    delete_dialog.sync_controller.reset(&sync_object);
}

} // namespace app
