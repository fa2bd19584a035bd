/*
 * Runs the share screen. ShareMainController owns the sign-in and request services, refreshes the
 * contact list, withdraws shares and controls the status line. The share method controllers read
 * their input, pass a send action to its sign_in_then(), post through ShareRequests and report
 * with ShowMessage(). Three pieces of state tie this together: lock_load_contact keeps the list
 * empty during an HTML share, leaving stops refreshes, and m_status_generation decides which task
 * may write to the status line. awake() must have built the services before a share method runs.
 */
#include "app/share/ShareScreen.h"

#include "app/config/AppConfig.h"
#include "app/net/URL_repo.h"
#include "app/share/ShareAnswers.h"
#include "app/share/ShareConstants.h"
#include "app/shell/AppPreferences.h"
#include "app/shell/OrientationRules.h"
#include "app/shell/SceneNames.h"
#include "app/store/MetaDataManager.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/platform/Shell.h"
#include "engine/ui/Button.h"
#include "engine/ui/FileSprite.h"
#include "engine/ui/Icons.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/ModalDialog.h"
#include "engine/ui/Outline.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toast.h"
#include "engine/ui/Utf8.h"

#include <algorithm>

namespace app {

using namespace engine::ui;
using engine::GameObject;

namespace {

// Returns a reference, so the fallback is a static object with empty secrets that outlives the
// call.
const Secrets& secrets_of(engine::Engine& engine) {
    static const Secrets none {};
    const AppConfig* config = engine.service<AppConfig>();
    return config ? config->secrets : none;
}

std::string trimmed(std::string_view text) {
    // Takes unsigned char because std::isspace is undefined for negative values, which bytes of
    // UTF-8 text can be where char is signed.
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// Layout hanging from the parent's top edge at the parent's width. y points up, hence the negative
// offset; an inset of 10 makes the width 20 smaller than the parent, 10 on each side.
RectLayout top_stretch(float top, float height, float inset = 0.0f) {
    RectLayout l;
    l.anchor_min = { 0.0f, 1.0f };
    l.anchor_max = { 1.0f, 1.0f };
    l.pivot = { 0.5f, 1.0f };
    l.anchored_position = { 0.0f, -top };
    l.size_delta = { -2.0f * inset, height };
    return l;
}

// Adds the RectTransform straight after creation, so the components that callers add next find the
// layout in place.
GameObject& ui_child(GameObject& parent, const std::string& name, const RectLayout& layout) {
    GameObject& object = parent.scene().create(name, &parent);
    object.add_component<RectTransform>(layout);
    return object;
}

const Color kHighlight { 36.0f / 255.0f, 105.0f / 255.0f, 163.0f / 255.0f, 1.0f };

} // namespace

// Counts characters and not bytes, so a multi-byte letter is never cut in half. The leading blank
// counts towards the limit but the three dots don't: the longest label has kContactLabelLength + 3
// characters.
std::string contact_label(const std::string& contact) {
    const std::string label = " " + contact;
    if (utf8::count(label) <= kContactLabelLength) return label;
    return std::string(utf8::prefix(label, kContactLabelLength)) + "...";
}

// ---- ShareMainController ------------------------------------------------------------------

void ShareMainController::awake() {
    apply_share_orientation(engine().screen());
    // The scene must already hold "URL_repo" with its component when this runs, because the
    // services below are built on it.
    GameObject* repo_object = game_object().scene().find("URL_repo");
    URL_repo* url_repo = repo_object ? repo_object->get_component<URL_repo>() : nullptr;
    repo = url_repo;
    auth_manager = std::make_unique<AuthenticationManager>(*repo);
    // Works through the authentication manager it is given by pointer, so that one has to be
    // created first.
    server_request = std::make_unique<ServerRequest>(auth_manager.get());
    language_manager = Lang();
    is_shared_with = language_manager.getString("is_shared_with");
    sharing_project = language_manager.getString("share_request");
    // Has to be set before start() asks whether there was an earlier sign-in.
    auth_manager->set_path_to_remember_me_token(engine().data_dir().string());
    // Read once for the contact list. The share methods and unshare() read the preference again at
    // the moment they are used.
    project_id = engine().prefs().get_string(prefs::share_project_id);
    generic_share_title = language_manager.getString("share");
    selected_view_string = language_manager.getString("selected_view");
}

void ShareMainController::start() {
    set_default_shared_text();
    set_title_text(generic_share_title);
    // With an earlier sign-in the session is renewed first and the list is requested from the
    // callback, when the exchange is over. The weak handle covers a screen that was closed in the
    // meantime.
    if (auth_manager->have_we_signed_in_before()) {
        engine::Weak<ShareMainController> self(this);
        start_task(auth_manager->authenticate([self] {
            if (ShareMainController* screen = self.get()) screen->load_contact();
        }));
    }
    // The scene builder creates both of these active, and this is the first point at which the
    // links to them are set.
    if (GameObject* view = Scroll_view2.get()) view->set_active(false);
    if (GameObject* offer = mail_offer.get()) offer->set_active(false);
}

void ShareMainController::update() {
    if (leaving) return;
    // The flag is cleared before the task starts and set again as the task's last step, so only
    // one refresh timer runs at a time.
    if (update_finished) {
        update_finished = false;
        start_task(update_call());
    }
    // Takes the mail offer away when the time set by offer_mail() is reached.
    if (GameObject* offer = mail_offer.get(); offer && offer->active_self() && engine().time() >= m_mail_offer_until)
        offer->set_active(false);
    if (const engine::Input* input = engine().service<engine::Input>(); input && input->back_pressed())
        engine().scenes().load(scene_names::MainGUI);
}

// One round of the refresh: wait, ask for the list, then let update() start the next round.
// load_contact() starts a task of its own, so the next wait doesn't include the time the server
// needs.
engine::Task ShareMainController::update_call() {
    engine::log_line("Update Contact List");
    co_await engine::wait_seconds(kRefreshSeconds);
    load_contact();
    update_finished = true;
}

// Can be reached from several running tasks; the log line is written only for the first. Setting
// leaving stops update() and keeps answers still on their way from redrawing the list.
void ShareMainController::go_to_login() {
    if (!leaving) engine::log_line("The session has ended: going to Login");
    leaving = true;
    engine().scenes().load(scene_names::Login);
}

// Does nothing while the HTML share has the list's place or the screen is being left.
void ShareMainController::load_contact() {
    if (lock_load_contact || leaving) return;
    start_task(get_shared_contacts(project_id));
}

// Posts one contact list query. The answer object is shared by the callback and the caller, who
// reads it after awaiting this task and has to check for an error and for the sign-in page.
engine::Task ShareMainController::post_list(std::string url, std::string project, std::shared_ptr<ServerDTO> answer) {
    OrderedMap fields;
    fields.set("secret", secrets_of(engine()).contacts);
    fields.set("project_id", std::move(project));
    ResponseCallback keep = [answer](ServerDTO dto) { answer->copy(dto); };
    co_await server_request->post_server_authenticated(std::move(url), std::move(fields), std::move(keep));
}

// Asks for the e-mail contacts and then for the code contacts, and touches the rows only when both
// answers are in. Until then the old rows stay visible, so a refresh causes no empty list in
// between.
engine::Task ShareMainController::get_shared_contacts(std::string project) {
    auto emails = std::make_shared<ServerDTO>();
    co_await post_list(repo->get_shared_email_contacts_url(), project, emails);
    // The server sent its sign-in page: the session is over; nothing more goes out.
    if (share_answers::is_login_page(emails->text_or_empty())) {
        go_to_login();
        co_return;
    }
    // A failed request counts as an empty list, so the contacts of the other query are still
    // shown.
    const std::vector<std::string> email_contacts = emails->Error() ? std::vector<std::string> {} : share_answers::contacts(emails->text_or_empty());
    auto codes = std::make_shared<ServerDTO>();
    co_await post_list(repo->get_generic_shared_contacts_url(), project, codes);
    if (share_answers::is_login_page(codes->text_or_empty())) {
        go_to_login();
        co_return;
    }
    const std::vector<std::string> code_contacts = codes->Error() ? std::vector<std::string> {} : share_answers::contacts(codes->text_or_empty());
    if (lock_load_contact || leaving) co_return;  // the HTML share took the list's place meanwhile
    destroy_buttons();
    const std::string maker = ShareConstants::QUORVEL_SHARE_EMAIL();
    // Shares to the maker go through the same e-mail exchange, so the maker's address can turn up
    // among the contacts; it is left out of the list.
    for (const std::string& contact : email_contacts)
        if (contact != maker) draw_button(contact, share_type::email);
    for (const std::string& contact : code_contacts) draw_button(contact, share_type::generic);
}

// The row counter goes back to 0 with the rows, so that the names start again at "Contact 0".
void ShareMainController::destroy_buttons() {
    GameObject* list = shared_with_list.get();
    if (!list) return;
    for (GameObject* row : list->children()) row->destroy();
    m_rows_drawn = 0;
}

void ShareMainController::draw_button(const std::string& contact_id, share_type type) {
    GameObject* list = shared_with_list.get();
    // Empty entries are normal input here: the plain split gives one for an empty answer.
    if (contact_id.empty() || !list) return;
    RectLayout layout = top_stretch(0.0f, 64.0f);
    // "Contact 0", "Contact 1", ... in list order, so that scripts can find a row.
    GameObject& row = ui_child(*list, "Contact " + std::to_string(m_rows_drawn++), layout);
    row.add_component<Image>(Color { 0.96f, 0.97f, 0.98f, 1.0f });
    // The row keeps the contact twice: untouched for the withdraw request, and with a leading
    // blank but not shortened for the dialog. The visible label may be cut and must not be used
    // for either.
    auto& record = row.add_component<ShareContactRow>();
    record.contact = contact_id;
    record.original_text = " " + contact_id;
    record.type = type;

    RectLayout icon_layout;
    icon_layout.anchor_min = { 0.0f, 0.5f };
    icon_layout.anchor_max = { 0.0f, 0.5f };
    icon_layout.anchored_position = { 32.0f, 0.0f };
    icon_layout.size_delta = { 44.0f, 44.0f };
    GameObject& icon = ui_child(row, "Image", icon_layout);
    auto& icon_label = icon.add_component<Text>(icon_text(type == share_type::email ? Icon::Share : Icon::Person));
    icon_label.set_font_size(30.0f);
    icon_label.set_color(kHighlight);
    icon_label.set_alignment(TextAnchor::MiddleCenter);

    // With centred pivots the label starts 70 + 6 = 76 units from the left, past the icon that
    // ends at 54, and stops 70 - 6 = 64 units from the right, where the delete button begins (36 +
    // 28).
    RectLayout label_layout;
    label_layout.anchor_min = { 0.0f, 0.0f };
    label_layout.anchor_max = { 1.0f, 1.0f };
    label_layout.anchored_position = { 6.0f, 0.0f };
    label_layout.size_delta = { -140.0f, 0.0f };
    GameObject& label = ui_child(row, "Label", label_layout);
    auto& label_text = label.add_component<Text>(contact_label(contact_id));
    label_text.set_font_size(24.0f);
    label_text.set_color(kBlack);
    label_text.set_alignment(TextAnchor::MiddleLeft);
    label_text.set_wrap(false);

    RectLayout delete_layout;
    delete_layout.anchor_min = { 1.0f, 0.5f };
    delete_layout.anchor_max = { 1.0f, 0.5f };
    delete_layout.anchored_position = { -36.0f, 0.0f };
    delete_layout.size_delta = { 56.0f, 52.0f };
    GameObject& remove = ui_child(row, "DeleteButton", delete_layout);
    remove.add_component<Image>(Color { 0.85f, 0.25f, 0.22f, 1.0f });
    auto& button = remove.add_component<Button>();
    // Stretched over the whole button, so the glyph is centred on it.
    GameObject& glyph = ui_child(remove, "Text", RectLayout { { 0, 0 }, { 1, 1 }, { 0.5f, 0.5f }, { 0, 0 }, { 0, 0 } });
    auto& glyph_text = glyph.add_component<Text>(icon_text(Icon::Delete));
    glyph_text.set_font_size(30.0f);
    glyph_text.set_alignment(TextAnchor::MiddleCenter);
    engine::Weak<ShareMainController> self(this);
    // A refresh can destroy the row while the screen lives on, so both are held weakly and both
    // are checked before the dialog opens.
    engine::Weak<ShareContactRow> handle(&record);
    button.add_listener([self, handle] {
        if (ShareMainController* screen = self.get(); screen && handle.get()) screen->ask_unshare(*handle.get());
    });
}

void ShareMainController::ask_unshare(const ShareContactRow& row) {
    ModalDialog* dialog = delete_dialog.get();
    if (!dialog) return;
    // Contact and type are copied because the next refresh may destroy the row while the dialog is
    // still open.
    m_pending_unshare = row.contact;
    m_pending_type = row.type;
    dialog->heading()->set_text(language_manager.getString("unshare_heading") + ":");
    dialog->message()->set_text(row.original_text + "\n\n" + language_manager.getString("continue") + "?");
    dialog->show();
}

// Forgets the contact and closes the dialog. confirm_unshare() uses it for the same clean-up.
void ShareMainController::cancel_unshare() {
    m_pending_unshare.reset();
    if (ModalDialog* dialog = delete_dialog.get()) dialog->hide();
}

void ShareMainController::confirm_unshare() {
    // Comes before cancel_unshare(), which clears the contact. withdraw() takes its strings by
    // value, so the running request doesn't depend on the pending contact any more. Without a
    // pending contact only the dialog is closed.
    if (m_pending_unshare) unshare(*m_pending_unshare, m_pending_type);
    cancel_unshare();
}

void ShareMainController::unshare(const std::string& contact_id, share_type type) {
    const std::string project = trimmed(engine().prefs().get_string(prefs::share_project_id));
    // The contact goes out exactly as the server listed it, so that names with blanks at
    // either end are found again.
    if (type == share_type::generic)
        start_task(withdraw(repo->get_generic_unshare_url(), "contact_name", project, contact_id));
    else
        start_task(withdraw(repo->get_unshare_project_shared_via_email_url(), "email", project, contact_id));
}

// Serves both kinds of share; they differ in the address and in the name of the field that carries
// the contact ("contact_name" or "email").
engine::Task ShareMainController::withdraw(std::string url, std::string field, std::string project, std::string contact) {
    OrderedMap fields;
    fields.set("secret", secrets_of(engine()).withdraw);
    fields.set("project_id", std::move(project));
    fields.set(field, std::move(contact));
    auto answer = std::make_shared<ServerDTO>();
    ResponseCallback keep = [answer](ServerDTO dto) { answer->copy(dto); };
    co_await server_request->post_server_authenticated(std::move(url), std::move(fields), std::move(keep));
    engine::log_line("Unshare Project Succesful: " + answer->text_or_empty());
    // The row isn't removed by hand: the list is requested again, so what it shows comes from the
    // server.
    load_contact();
}

void ShareMainController::set_title_text(const std::string& text) {
    if (Text* title = share_gui_title.get()) title->set_text(text);
}

// Raising the generation ends a running dots animation and disarms the timers of earlier messages,
// so none of them writes to the cleared line.
void ShareMainController::clear_gui_text() {
    ++m_status_generation;
    if (Text* status = share_gui_text.get()) status->set_text("");
}

// The heading is the project's name, a blank, the translated phrase and a colon.
void ShareMainController::set_default_shared_text() {
    set_shared_project_text(engine().prefs().get_string(prefs::share_project_name) + " " + is_shared_with + ":");
}

void ShareMainController::set_shared_project_text(const std::string& text) {
    if (Text* line = shared_with_text.get()) line->set_text(text);
}

void ShareMainController::on_share_html_snippet() {
    set_shared_project_text(selected_view_string + ":");
    // Locked before the rows are destroyed: a list request already on its way sees the lock when
    // its answers arrive and draws nothing into the hidden view.
    lock_load_contact = true;
    destroy_buttons();
    if (GameObject* buttons = share_buttons.get()) buttons->set_active(false);
    if (GameObject* view = Scroll_view1.get()) view->set_active(false);
    if (GameObject* view = Scroll_view2.get()) view->set_active(true);
}

// Doesn't close other panels. It relies on the method buttons being hidden while one is open, so
// that a second can't be chosen.
void ShareMainController::open_panel(GameObject* panel, const std::string& title) {
    if (GameObject* buttons = share_buttons.get()) buttons->set_active(false);
    if (panel) panel->set_active(true);
    set_title_text(title);
}

// Has two meanings. With the method buttons visible no share method is open and the screen is left
// for the main one; otherwise the open method is closed and the screen goes back to its starting
// state.
void ShareMainController::backClicked() {
    GameObject* buttons = share_buttons.get();
    if (!buttons || buttons->active_self()) {
        leaving = true;
        engine().scenes().load(scene_names::MainGUI);
        return;
    }
    if (GameObject* panel = quorvel_share.get()) panel->set_active(false);
    for (InputField* field : { email_text.get(), html_email_text.get(), native_text.get() })
        if (field) field->set_text("");
    for (GameObject* panel : { email_share.get(), html_email_share.get(), native_share.get() })
        if (panel) panel->set_active(false);
    set_default_shared_text();
    // Only lifts the lock. After an HTML share the list is still empty, and the next refresh fills
    // it.
    lock_load_contact = false;
    buttons->set_active(true);
    set_title_text(generic_share_title);
    if (GameObject* view = Scroll_view1.get()) view->set_active(true);
    if (GameObject* view = Scroll_view2.get()) view->set_active(false);
    clear_gui_text();
}

// Shows a message for delay seconds. Taking a new generation makes it the owner of the line, which
// ends the dots and any earlier message's timer. The object is activated because the timer of an
// earlier message may have hidden it.
void ShareMainController::ShowMessage(std::string message, double delay) {
    const std::uint64_t generation = ++m_status_generation;
    if (Text* status = share_gui_text.get()) {
        status->set_text(std::move(message));
        status->game_object().set_active(true);
    }
    start_task(message_task(generation, delay));
}

// Example: message A takes generation 5 for 3 seconds and B takes 6 after 2 seconds. At second 3
// A's task finds 6 and leaves the line alone; B's own task hides it at second 5.
engine::Task ShareMainController::message_task(std::uint64_t generation, double delay) {
    co_await engine::wait_seconds(delay);
    if (generation != m_status_generation) co_return;  // a newer message owns the line
    if (Text* status = share_gui_text.get()) status->game_object().set_active(false);
}

void ShareMainController::start_loading_text() {
    const std::uint64_t generation = ++m_status_generation;
    if (Text* status = share_gui_text.get()) status->game_object().set_active(true);
    start_task(loading_text(generation));
}

// Ends the animation but leaves the last text standing; the loop notices the new generation when
// its current wait is over.
void ShareMainController::stop_loading_text() { ++m_status_generation; }

engine::Task ShareMainController::loading_text(std::uint64_t generation) {
    // Runs until another call takes the generation. The dots go 0, 1, 2, 3 and back to 0, one step
    // each half second, so a full cycle takes two seconds.
    for (int dots = 0; generation == m_status_generation; dots = (dots + 1) % 4) {
        if (Text* status = share_gui_text.get()) status->set_text(sharing_project + std::string(std::size_t(dots), '.'));
        co_await engine::wait_seconds(0.5);
    }
}

void ShareMainController::offer_mail(std::string subject, std::string text) {
    GameObject* offer = mail_offer.get();
    // Without a way to compose mail on the device the offer doesn't appear and earlier texts are
    // left as they are.
    if (!offer || !engine().shell().can_compose_mail()) return;
    m_mail_subject = std::move(subject);
    m_mail_text = std::move(text);
    m_mail_offer_until = engine().time() + engine::ui::Toast::kSeconds;
    offer->set_active(true);
    if (Button* button = offer->get_component<Button>()) {
        // The same button serves each offer; without this a click would run the listeners of all
        // earlier offers too. The listener reads subject and text from the members when it is
        // clicked, so it uses the latest ones.
        button->remove_all_listeners();
        engine::Weak<ShareMainController> self(this);
        button->add_listener([self] {
            ShareMainController* screen = self.get();
            if (!screen) return;
            screen->engine().shell().compose_mail(screen->m_mail_subject, screen->m_mail_text);
            if (GameObject* shown = screen->mail_offer.get()) shown->set_active(false);
        });
    }
}

// Runs send only after a successful authentication. Without an earlier sign-in, or when
// authentication fails, the user goes to the login screen and send is dropped. It may run much
// later than the click, so send has to check for itself that its owner still exists.
void ShareMainController::sign_in_then(std::function<void()> send) {
    if (!auth_manager->have_we_signed_in_before()) {
        go_to_login();
        return;
    }
    engine::Weak<ShareMainController> self(this);
    start_task(auth_manager->authenticate([self, send = std::move(send)] {
        ShareMainController* screen = self.get();
        if (!screen) return;
        if (screen->auth_manager->are_we_authenticated()) send();
        else screen->go_to_login();
    }));
}

// ---- The share methods ----------------------------------------------------------------------

ShareRequests& ShareMethodController::make_requests() {
    // Uses the screen's services, so the link to the main controller must be set; the click
    // handlers check that before they call this.
    share_requests = std::make_unique<ShareRequests>(screen()->get_server_request(), screen()->get_url_repo());
    return *share_requests;
}

std::string ShareMethodController::text(std::string_view key) const { return screen()->language().getString(key); }

// Accepts an answer that contains the success word among other text, while the share to the maker
// demands an exact match.
bool EmailShareController::succeeded(const ServerDTO& answer) { return share_answers::contains_success(answer); }

// Takes the input, hands the sending to sign_in_then() and puts the method buttons back without
// waiting for the server. The outcome appears later on the status line.
void EmailShareController::onShareClicked() {
    ShareMainController* main = screen();
    if (!main) return;
    make_requests();
    std::string email;
    if (InputField* field = main->email_text.get()) {
        // Copied before the field is cleared, as the request may go out long after the click.
        email = field->text();
        field->set_text("");
    }
    // Read at the click, so the share goes to the project chosen then, even if signing in takes a
    // while.
    const std::string project = engine().prefs().get_string(prefs::share_project_id);
    engine::Weak<EmailShareController> self(this);
    main->sign_in_then([self, email, project] {
        if (EmailShareController* c = self.get()) c->start_task(c->send_share_request(email, project));
    });
    if (GameObject* buttons = main->share_buttons.get()) buttons->set_active(true);
    if (GameObject* panel = main->email_share.get()) panel->set_active(false);
    main->set_title_text(text("share"));
}

engine::Task EmailShareController::send_share_request(std::string email, std::string project_id) {
    ShareMainController* main = screen();
    main->start_loading_text();
    // An empty address ends the task here: the animation is stopped and the line cleared, with no
    // message about a result.
    if (email.empty()) {
        main->stop_loading_text();
        main->clear_gui_text();
        co_return;
    }
    auto answer = std::make_shared<ServerDTO>();
    co_await share_requests->share_email(email, project_id, answer);
    main->stop_loading_text();
    // The dots have stopped, and the last progress text stays for a second before the result
    // replaces it.
    co_await engine::wait_seconds(1.0);
    main->ShowMessage(text(succeeded(*answer) ? "share_success" : "share_fail"), 3.0);
}

bool QuorvelShareController::succeeded(const ServerDTO& answer) { return share_answers::is_success(answer); }

void QuorvelShareController::onQuorvelButton() {
    if (ShareMainController* main = screen()) main->open_panel(main->quorvel_share.get(), text("nominate_for_featured"));
}

// Only asks for confirmation; onClickYes() does the sending.
void QuorvelShareController::onClickShare() {
    if (ModalDialog* dialog = quorvel_share_dialog.get()) dialog->show();
}

void QuorvelShareController::onClickNo() {
    if (ModalDialog* dialog = quorvel_share_dialog.get()) dialog->hide();
}

void QuorvelShareController::onClickYes() {
    // Used here just to close the dialog before the share starts.
    onClickNo();
    ShareMainController* main = screen();
    if (!main) return;
    make_requests();
    const std::string project = engine().prefs().get_string(prefs::share_project_id);
    engine::Weak<QuorvelShareController> self(this);
    main->sign_in_then([self, project] {
        if (QuorvelShareController* c = self.get()) c->start_task(c->send_share_request(project));
    });
    if (GameObject* panel = main->quorvel_share.get()) panel->set_active(false);
    if (GameObject* buttons = main->share_buttons.get()) buttons->set_active(true);
    main->set_title_text(text("share"));
}

engine::Task QuorvelShareController::send_share_request(std::string project_id) {
    ShareMainController* main = screen();
    main->start_loading_text();
    auto answer = std::make_shared<ServerDTO>();
    // A share to the maker is an ordinary e-mail share with the configured address in place of
    // typed input.
    co_await share_requests->share_email(ShareConstants::QUORVEL_SHARE_EMAIL(), project_id, answer);
    main->stop_loading_text();
    co_await engine::wait_seconds(1.0);
    main->ShowMessage(text(succeeded(*answer) ? "quorvel_share_success" : "share_fail"), 3.0);
}

void NativeShareController::onNativeShareButton() {
    if (ShareMainController* main = screen()) main->open_panel(main->native_share.get(), text("share_natively"));
}

// Follows the same steps as the e-mail share, with a contact name in place of the address.
void NativeShareController::onClickShare() {
    ShareMainController* main = screen();
    if (!main) return;
    make_requests();
    std::string contact_name;
    if (InputField* field = main->native_text.get()) {
        contact_name = field->text();
        field->set_text("");
    }
    const std::string project = engine().prefs().get_string(prefs::share_project_id);
    engine::Weak<NativeShareController> self(this);
    main->sign_in_then([self, contact_name, project] {
        if (NativeShareController* c = self.get()) c->start_task(c->send_share_request(contact_name, project));
    });
    if (GameObject* buttons = main->share_buttons.get()) buttons->set_active(true);
    if (GameObject* panel = main->native_share.get()) panel->set_active(false);
    main->set_title_text(text("share"));
}

engine::Task NativeShareController::send_share_request(std::string contact_name, std::string project_id) {
    ShareMainController* main = screen();
    main->start_loading_text();
    if (contact_name.empty()) {
        main->stop_loading_text();
        main->clear_gui_text();
        co_return;
    }
    auto answer = std::make_shared<ServerDTO>();
    co_await share_requests->generic_share(project_id, contact_name, answer);
    main->stop_loading_text();
    co_await engine::wait_seconds(1.0);
    // On success the whole answer text is the code. The test also rules out an answer without
    // text, so Text() can be dereferenced below.
    if (share_answers::is_share_code(*answer)) {
        main->ShowMessage(text("share_generic_success"), 3.0);
        shareViaNativeDialog(*answer->Text());
    } else {
        main->ShowMessage(text("share_fail"), 3.0);
    }
}

// Puts the code on the first line after the opening phrase and a colon, and the closing phrase on
// the second line.
std::string NativeShareController::share_message(const std::string& share_code) const {
    return text("share_string_start") + ": " + share_code + "\n" + text("share_string_end");
}

void NativeShareController::shareViaNativeDialog(const std::string& share_code) {
    const std::string message = share_message(share_code);
    engine().shell().share_text(kSubject, message, kChooserTitle);
    // Offered in addition to the system's share dialog, with the same subject and text.
    if (ShareMainController* main = screen()) main->offer_mail(kSubject, message);
}

void HTMLShareController::onShareHTMLButton() {
    ShareMainController* main = screen();
    if (!main) return;
    main->set_title_text(text("share_html_snippet"));
    // Comes before the thumbnails, because it writes the bare heading for the selected view and
    // set_selected_view() then replaces it with the view's number. Without views the bare heading
    // stays.
    main->on_share_html_snippet();
    create_view_thumbnails();
    if (GameObject* field = share_email_field.get()) field->set_active(true);
}

void HTMLShareController::create_view_thumbnails() {
    // The thumbnails are built once per controller. Opening the HTML share again only selects the
    // first view, which also brings back a highlight that was taken away.
    if (thumbnails_created) {
        if (!view_folders.empty()) set_selected_view(view_folders[0], 0);
        return;
    }
    meta_data = std::make_unique<MetaDataManager>(engine().data_dir().string());
    const project_folder project { project_type::USER, engine().prefs().get_string(prefs::share_project_name),
                                   engine().prefs().get_string(prefs::share_project_id) };
    // Without a folder for the project on the device the list stays empty, no view is selected and
    // sending ends with the failure message.
    if (const auto folder = meta_data->get_sky_box_folder(project)) view_folders = meta_data->get_valid_views(*folder);
    for (std::size_t i = 0; i < view_folders.size(); ++i) draw_thumbnail(view_folders[i], int(i));
    if (!view_folders.empty()) set_selected_view(view_folders[0], 0);
    thumbnails_created = true;
}

// Needs meta_data, which create_view_thumbnails() sets up before its loop.
void HTMLShareController::draw_thumbnail(const view_folder& view, int index) {
    GameObject* list = view_list.get();
    if (!list) return;
    GameObject& item = ui_child(*list, "Thumbnail " + std::to_string(index), RectLayout { { 0.5f, 0.5f }, { 0.5f, 0.5f }, { 0.5f, 0.5f }, { 0, 0 }, { 150, 190 } });
    item.add_component<Image>(Color { 0.93f, 0.94f, 0.96f, 1.0f });
    // The preview is square: 150 - 16 by 190 - 56 is 134 x 134. Moved up by 20, it leaves 8 units
    // above and 48 below, where the title takes 4 to 36.
    GameObject& preview = ui_child(item, "Preview", RectLayout { { 0, 0 }, { 1, 1 }, { 0.5f, 0.5f }, { 0, 20 }, { -16, -56 } });
    preview.add_component<Image>(Color { 1, 1, 1, 1 });
    preview.add_component<FileSprite>().load(meta_data->get_face_texture_path(view, 0));
    auto& button = preview.add_component<Button>();
    GameObject& title = ui_child(item, "Title", RectLayout { { 0, 0 }, { 1, 0 }, { 0.5f, 0.0f }, { 0, 4 }, { 0, 32 } });
    auto& title_text = title.add_component<Text>(text("view") + " " + std::to_string(index));
    title_text.set_font_size(22.0f);
    title_text.set_color(kBlack);
    title_text.set_alignment(TextAnchor::MiddleCenter);
    // The position in m_items has to equal the view's index, because highlight() and update() use
    // it to find the thumbnail; drawing in list order ensures that.
    m_items.emplace_back(&item);
    engine::Weak<HTMLShareController> self(this);
    // The view is captured by value, so the listener doesn't depend on view_folders.
    button.add_listener([self, view, index] {
        if (HTMLShareController* c = self.get()) c->set_selected_view(view, index);
    });
    if (index == 0) highlight(0);
}

void HTMLShareController::update() {
    // A touch outside the highlighted thumbnail takes the highlight away, not the selection.
    if (m_highlighted < 0 || m_highlighted >= int(m_items.size())) return;
    const engine::Input* input = engine().service<engine::Input>();
    // Looks at the first finger only, and only in the frame in which it touches down, so dragging
    // or lifting it changes nothing.
    if (!input || input->touch_count() == 0 || input->touch(0).phase != engine::TouchPhase::Began) return;
    GameObject* item = m_items[std::size_t(m_highlighted)].get();
    const std::optional<Rect> rect = item ? screen_rect_of(*item) : std::nullopt;
    // A touch on the highlighted thumbnail keeps the highlight. If the thumbnail no longer exists
    // there is no rectangle, and the highlight is dropped.
    if (rect && rect->contains(input->touch(0).position)) return;
    highlight(-1);
    engine::log_line("Remove highlight");
}

// Goes through all thumbnails on each call, so the old highlight disappears as the new one is set.
// An index of -1 matches none and clears them all. The outline is added only where there is none,
// so repeated calls don't stack outlines.
void HTMLShareController::highlight(int index) {
    m_highlighted = index;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        GameObject* item = m_items[i].get();
        if (!item) continue;
        const bool on = int(i) == index;
        Outline* outline = item->get_component<Outline>();
        if (on && !outline) item->add_component<Outline>(kHighlight, glm::vec2(4.0f, -4.0f));
        if (!on && outline) outline->destroy();
        if (GameObject* title = item->find_child("Title"))
            if (Text* caption = title->get_component<Text>()) caption->set_color(on ? kWhite : kBlack);
        if (Image* background = item->get_component<Image>()) background->set_color(on ? kHighlight : Color { 0.93f, 0.94f, 0.96f, 1.0f });
    }
}

// Sets what will be sent and how it is shown together. selected_view is the part that counts for
// sending, so a removed highlight doesn't undo the choice.
void HTMLShareController::set_selected_view(const view_folder& view, int index) {
    selected_view = view;
    m_selected_index = index;
    highlight(index);
    if (ShareMainController* main = screen()) main->set_shared_project_text(text("selected_view") + ": " + std::to_string(index));
}

void HTMLShareController::send_email_share_request() {
    // One HTML share at a time: the lock is taken below before signing in and released at the end
    // of the sending task, and clicks in between are ignored.
    if (share_lock) return;
    ShareMainController* main = screen();
    if (!main) return;
    // Without a view on the device there is nothing to send.
    if (!selected_view) {
        main->ShowMessage(text("share_fail"), 3.0);
        return;
    }
    share_lock = true;
    make_requests();
    // Unlike in the other methods, the field keeps its text and the panel stays open, so another
    // view can be sent to the same address. backClicked() clears and closes them.
    InputField* field = main->html_email_text.get();
    const std::string email = field ? field->text() : std::string();
    const std::string project = engine().prefs().get_string(prefs::share_project_id);
    const std::string view = selected_view->view_id;
    engine::Weak<HTMLShareController> self(this);
    main->sign_in_then([self, email, project, view] {
        if (HTMLShareController* c = self.get()) c->start_task(c->send_email_share_request(email, project, view));
    });
}

// Sends the HTML share and reports the result as soon as the answer is in, without the pause of
// the other methods.
engine::Task HTMLShareController::send_email_share_request(std::string email, std::string project_id, std::string view_id) {
    ShareMainController* main = screen();
    main->start_loading_text();
    auto answer = std::make_shared<ServerDTO>();
    co_await share_requests->share_html_panorama_email(project_id, view_id, email, answer);
    main->stop_loading_text();
    main->clear_gui_text();
    main->ShowMessage(text(share_answers::contains_success(*answer) ? "share_success" : "share_fail"), 3.0);
    // Released last, after the answer has been reported, which lets the next click through.
    share_lock = false;
}

} // namespace app
