// The "share_with" screen's objects: title bar, the line above the list, the contact list
// (Scroll_view1) or the HTML share's views (Scroll_view2), the share method buttons and their
// panels, the status line, the mail offer, and the two confirmation dialogs.
#include "app/net/URL_repo.h"
#include "app/share/ShareScreen.h"
#include "app/shell/Lang.h"
#include "app/shell/UiBuild.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/Icons.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/ModalDialog.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "engine/ui/VerticalLayoutGroup.h"

namespace app {

using namespace engine::ui;
using engine::GameObject;

namespace {

// Colours are written as red, green, blue, alpha. kAccent is 36, 105, 163, the same blue as
// kHighlight in ShareScreen.cpp, so a change to one needs the other.
const Color kBar = Color::hex(0x1E2A38FF);
const Color kAccent = Color::hex(0x2469A3FF);
const Color kMaker = Color::hex(0xE8A33DFF);
const Color kGrey = Color::hex(0x6B7785FF);

// Canvas units from the top of the 540 x 960 reference to a centred layout.
RectLayout at_top(float top, float height, float width = 500.0f, float x = 0.0f) {
    // Turns a distance from the top edge into the centre offset that centered() takes, with y
    // pointing up from the middle of the 960-unit height. The title bar (top 0, height 90) gets
    // 480 - 0 - 45 = 435; the first method button (top 600, height 62) gets 480 - 600 - 31 = -151.
    return ui_build::centered(x, 480.0f - top - height * 0.5f, width, height);
}

// Makes a white field with two text children on the same rectangle, one for the typed text and one
// for the hint. The hint's object name is a parameter because the e-mail button's listener looks
// it up by that name. Both texts start empty; the hints are filled in by build_share_with_scene.
InputField& input_field(GameObject& parent, const std::string& name, const std::string& placeholder_name, const RectLayout& layout) {
    GameObject& object = ui_build::rect(parent, name, layout);
    auto& field = object.add_component<InputField>();
    field.set_color(kWhite);
    RectLayout inner = ui_build::stretched();
    // On a stretched layout the size is relative to the parent, so this leaves 12 units free at
    // the left and right and 4 above and below: a 460 x 64 field gets a 436 x 56 text area.
    inner.size_delta = { -24.0f, -8.0f };
    Text& text = ui_build::rect(object, "Text", inner).add_component<Text>("");
    text.set_font_size(26.0f);
    text.set_color(kBlack);
    text.set_alignment(TextAnchor::MiddleLeft);
    field.set_text_component(&text);
    Text& placeholder = ui_build::rect(object, placeholder_name, inner).add_component<Text>("");
    placeholder.set_font_size(26.0f);
    placeholder.set_color(Color { 0.55f, 0.55f, 0.55f, 1.0f });
    placeholder.set_alignment(TextAnchor::MiddleLeft);
    field.set_placeholder(&placeholder);
    return field;
}

// The four callers place their buttons 72 units apart; at a height of 62 that leaves a gap of 10.
// The icon is a glyph in front of the caption in the same text, so the font size set here applies
// to both.
Button& method_button(GameObject& parent, const std::string& name, float top, Color color, Icon icon, const std::string& caption) {
    Button& button = ui_build::button(parent, name, at_top(top, 62.0f, 460.0f), color, icon_text(icon) + "  " + caption);
    button.game_object().find_child("Text")->get_component<Text>()->set_font_size(26.0f);
    return button;
}

// A panel covers the whole canvas, so its children can use at_top() with the same numbers as
// children of the canvas. It starts inactive and stays so until its share method is chosen.
GameObject& panel(GameObject& canvas, const std::string& name) {
    GameObject& object = ui_build::rect(canvas, name, ui_build::stretched());
    object.set_active(false);
    return object;
}

// Connects a button to a member function without arguments. The listener keeps a weak handle, so a
// click does nothing once the component has been destroyed. An overloaded member has to be cast to
// one signature by the caller, as F can't be deduced otherwise.
template <class T, class F> void on_click(Button& button, T& component, F call) {
    engine::Weak<T> handle(&component);
    button.add_listener([handle, call] {
        if (T* c = handle.get()) (c->*call)();
    });
}

} // namespace

// Creates the repository first, then the visible objects from back to front, and last the
// controllers, whose links point at objects made before them. Visibility and texts that depend on
// the project are left to ShareMainController::start().
void build_share_with_scene(engine::Scene& scene) {
    scene.create("Main Camera");
    // Before the screen's components: they build their services on it when they wake.
    scene.create("URL_repo").add_component<URL_repo>();
    const Lang lang;
    GameObject& canvas = ui_build::canvas(scene);
    ui_build::rect(canvas, "Background", ui_build::stretched()).add_component<Image>(Color::hex(0xF4F6F8FF));

    // Title bar with the back button.
    GameObject& bar = ui_build::rect(canvas, "TitleBar", at_top(0.0f, 90.0f, 540.0f));
    bar.add_component<Image>(kBar);
    // Left empty here: start() writes the title, and the share methods replace it while their
    // panel is open.
    Text& title = ui_build::label(bar, "share_title", "", 32.0f);
    title.set_font(FontStyle::Bold);
    Button& back = ui_build::button(bar, "BackButton", ui_build::centered(-230.0f, 0.0f, 70.0f, 70.0f), kBar, icon_text(Icon::ArrowBack));

    GameObject& shared_line = ui_build::rect(canvas, "Text_shared_with", at_top(100.0f, 56.0f));
    Text& shared_text = shared_line.add_component<Text>("");
    shared_text.set_font_size(26.0f);
    shared_text.set_color(kBar);
    shared_text.set_alignment(TextAnchor::MiddleLeft);
    shared_text.set_wrap(true);

    // The contact list.
    GameObject& view1 = ui_build::rect(canvas, "Scroll_view1", at_top(160.0f, 420.0f));
    view1.add_component<Image>(kWhite);
    // Anchored to the top edge at full width with the pivot on top, so the content grows downwards
    // as its height changes. The height of 0 is only a start value, since the layout groups below
    // fit it to their children. Both lists use this layout.
    RectLayout top_rows;
    top_rows.anchor_min = { 0, 1 };
    top_rows.anchor_max = { 1, 1 };
    top_rows.pivot = { 0.5f, 1 };
    top_rows.size_delta = { 0, 0 };
    GameObject& list = ui_build::rect(view1, "shared_with_list", top_rows);
    auto& rows = list.add_component<VerticalLayoutGroup>();
    rows.set_padding({ 8, 8, 8, 8 });
    rows.set_spacing({ 0, 6 });
    rows.set_fit_height(true);
    view1.add_component<ScrollRect>().set_content(list.get_component<RectTransform>());

    // The views of the HTML share.
    GameObject& view2 = ui_build::rect(canvas, "Scroll_view2", at_top(160.0f, 420.0f));
    view2.add_component<Image>(kWhite);
    GameObject& views = ui_build::rect(view2, "view_list", top_rows);
    auto& grid = views.add_component<GridLayoutGroup>();
    // The cell has the size of a thumbnail drawn by HTMLShareController. Three cells and two gaps
    // take 3 * 150 + 2 * 10 = 470 of the 500 units, which leaves 30 for the padding.
    grid.set_cell_size({ 150.0f, 190.0f });
    grid.set_columns(3);
    grid.set_centre_columns(true);
    grid.set_padding({ 8, 8, 10, 10 });
    grid.set_spacing({ 10, 10 });
    grid.set_fit_height(true);
    view2.add_component<ScrollRect>().set_content(views.get_component<RectTransform>());

    // The share method buttons.
    GameObject& buttons = ui_build::rect(canvas, "share_buttons", ui_build::stretched());
    Button& email_button = method_button(buttons, "EmailShareButton", 600.0f, kAccent, Icon::Share, lang.getString("share_via_email"));
    Button& native_button = method_button(buttons, "native_share_button", 672.0f, kAccent, Icon::Person, lang.getString("share_natively"));
    Button& html_button = method_button(buttons, "HTMLShareButton", 744.0f, kAccent, Icon::Panorama, lang.getString("share_html_snippet"));
    Button& maker_button = method_button(buttons, "QuorvelShareButton", 816.0f, kMaker, Icon::Check, lang.getString("nominate_for_featured"));

    // The four panels.
    GameObject& email_panel = panel(canvas, "email_share");
    // The panel's parts lie where the method buttons are, which works because opening a panel
    // hides the button group.
    InputField& email_field = input_field(email_panel, "email", "email_placeholder", at_top(610.0f, 64.0f, 460.0f));
    Button& email_send = ui_build::button(email_panel, "EmailSendButton", at_top(700.0f, 64.0f, 300.0f), kAccent, lang.getString("submit"));

    GameObject& native_panel = panel(canvas, "native_share");
    InputField& native_field = input_field(native_panel, "native_contact_name", "contact_name_placeholder", at_top(610.0f, 64.0f, 460.0f));
    Button& native_send = ui_build::button(native_panel, "NativeSendButton", at_top(700.0f, 64.0f, 300.0f), kAccent, lang.getString("submit"));

    GameObject& maker_panel = panel(canvas, "quorvel_share");
    Text& maker_text = ui_build::rect(maker_panel, "QuorvelText", at_top(600.0f, 100.0f, 460.0f)).add_component<Text>(lang.getString("quorvel_share_string_start"));
    maker_text.set_font_size(24.0f);
    maker_text.set_color(kBar);
    maker_text.set_wrap(true);
    maker_text.set_alignment(TextAnchor::MiddleCenter);
    Button& maker_send = ui_build::button(maker_panel, "QuorvelSendButton", at_top(720.0f, 64.0f, 300.0f), kMaker, lang.getString("submit"));

    GameObject& html_panel = panel(canvas, "html_email_share");
    InputField& html_field = input_field(html_panel, "html_email", "html_email_placeholder", at_top(610.0f, 64.0f, 460.0f));
    Button& html_send = ui_build::button(html_panel, "HTMLSendButton", at_top(700.0f, 64.0f, 300.0f), kAccent, lang.getString("submit"));

    // Status line and the mail offer.
    GameObject& status = ui_build::rect(canvas, "share_gui_text", at_top(900.0f, 50.0f));
    Text& status_text = status.add_component<Text>("");
    status_text.set_font_size(26.0f);
    status_text.set_color(kBar);
    status_text.set_alignment(TextAnchor::MiddleCenter);
    // Lies over the lower end of the scroll views (520 to 576, they end at 580) and is created
    // after them so that it is drawn on top. start() hides it and offer_mail() brings it up.
    Button& offer = ui_build::button(canvas, "OpenMailButton", at_top(520.0f, 56.0f, 380.0f), kGrey,
                                     icon_text(Icon::Share) + "  " + lang.getString("open_new_mail"));
    offer.game_object().find_child("Text")->get_component<Text>()->set_font_size(24.0f);

    // The dialogs, above everything else.
    ModalDialog& delete_dialog = ModalDialog::create(canvas, "DeleteContactDialog");
    ModalDialog& maker_dialog = ModalDialog::create(canvas, "QuorvelShareDialog");
    maker_dialog.heading()->set_text(lang.getString("nominate_for_featured"));
    maker_dialog.message()->set_text(lang.getString("quorvel_share_string_start") + ".\n\n" + lang.getString("continue") + "?");

    GameObject& controllers = scene.create("ShareController");
    // The links are filled in after the component has been added, so awake() must not use them;
    // code that needs them belongs in start() or later.
    auto& main = controllers.add_component<ShareMainController>();
    main.share_buttons.reset(&buttons);
    main.email_share.reset(&email_panel);
    main.html_email_share.reset(&html_panel);
    main.native_share.reset(&native_panel);
    main.quorvel_share.reset(&maker_panel);
    main.Scroll_view1.reset(&view1);
    main.Scroll_view2.reset(&view2);
    main.shared_with_list.reset(&list);
    main.mail_offer.reset(&offer.game_object());
    main.share_gui_text.reset(&status_text);
    main.share_gui_title.reset(&title);
    main.shared_with_text.reset(&shared_text);
    main.email_text.reset(&email_field);
    main.html_email_text.reset(&html_field);
    main.native_text.reset(&native_field);
    main.delete_dialog.reset(&delete_dialog);
    on_click(back, main, &ShareMainController::backClicked);

    // The dialog buttons take lambdas and not a Button&, so on_click() doesn't fit and the weak
    // handle is written out.
    engine::Weak<ShareMainController> screen(&main);
    delete_dialog.add_button("Yes", lang.getString("yes"), kAccent, [screen] {
        if (ShareMainController* s = screen.get()) s->confirm_unshare();
    });
    delete_dialog.add_button("No", lang.getString("no"), kGrey, [screen] {
        if (ShareMainController* s = screen.get()) s->cancel_unshare();
    });

    auto& email = controllers.add_component<EmailShareController>();
    auto& maker = controllers.add_component<QuorvelShareController>();
    auto& native = controllers.add_component<NativeShareController>();
    GameObject& html_carrier = scene.create("HTMLShareController");
    auto& html = html_carrier.add_component<HTMLShareController>();
    // The list type is spelled out because the four pointers have different types and nothing
    // could be deduced from them. The share methods reach the panels, the status line and the
    // request services through this link, so it has to be set before a button is pressed.
    for (ShareMethodController* method : std::initializer_list<ShareMethodController*> { &email, &maker, &native, &html })
        method->share_main_controller.reset(&main);
    maker.quorvel_share_dialog.reset(&maker_dialog);
    html.view_list.reset(&views);
    // Despite the name this is the whole panel with field and send button, which
    // onShareHTMLButton() switches on.
    html.share_email_field.reset(&html_panel);

    engine::Weak<ShareMainController> opener(&main);
    // The two texts are copied into the listener because lang ends with this function. The panel
    // and the field are held by reference and belong to the same scene as the main controller, so
    // they are touched only after the weak handle has shown that it still exists.
    email_button.add_listener([opener, &email_panel, &email_field, lang_title = lang.getString("share_via_email"),
                               placeholder = lang.getString("email_address")] {
        ShareMainController* s = opener.get();
        if (!s) return;
        s->open_panel(&email_panel, lang_title);
        if (Text* shown = email_field.game_object().find_child("email_placeholder")->get_component<Text>()) shown->set_text(placeholder);
    });
    on_click(email_send, email, &EmailShareController::onShareClicked);
    on_click(native_button, native, &NativeShareController::onNativeShareButton);
    on_click(native_send, native, &NativeShareController::onClickShare);
    on_click(maker_button, maker, &QuorvelShareController::onQuorvelButton);
    // Opens the confirmation dialog and sends nothing yet; the request starts from the dialog's
    // "Yes" button below.
    on_click(maker_send, maker, &QuorvelShareController::onClickShare);
    maker_dialog.add_button("Yes", lang.getString("yes"), kMaker, [handle = engine::Weak<QuorvelShareController>(&maker)] {
        if (QuorvelShareController* c = handle.get()) c->onClickYes();
    });
    maker_dialog.add_button("No", lang.getString("no"), kGrey, [handle = engine::Weak<QuorvelShareController>(&maker)] {
        if (QuorvelShareController* c = handle.get()) c->onClickNo();
    });
    on_click(html_button, html, &HTMLShareController::onShareHTMLButton);
    // send_email_share_request has two overloads, and the cast picks the one without arguments,
    // which collects the input and then starts the other as a task.
    on_click(html_send, html, static_cast<void (HTMLShareController::*)()>(&HTMLShareController::send_email_share_request));
    // These hints are set once here, while the e-mail hint is written each time its panel is
    // opened.
    native_field.placeholder()->set_text(lang.getString("contact_name"));
    html_field.placeholder()->set_text(lang.getString("email_address"));
}

} // namespace app
