#pragma once
// The "share_with" screen: the chosen project's contacts (e-mail recipients and named code
// contacts, refreshed every five seconds, withdrawn after a confirmation) and the four share
// methods, each in its own panel: e-mail, share to the maker, a share code handed to the share
// sheet, and the HTML panorama of one view. The scene builder (app/scenes) makes the objects and
// wires the buttons; these components hold the behaviour.
//
// Index: ShareMainController (list, status line, modes) | contact rows | the four controllers

#include "app/net/AuthenticationManager.h"
#include "app/net/ServerDTO.h"
#include "app/net/ServerRequest.h"
#include "app/share/ShareRequests.h"
#include "app/share/share_type.h"
#include "app/shell/Lang.h"
#include "app/store/IMetaDataManager.h"
#include "app/store/view_folder.h"
#include "engine/core/Component.h"
#include "engine/core/Weak.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class GameObject;
}
namespace engine::ui {
class InputField;
class ModalDialog;
class Text;
} // namespace engine::ui

namespace app {

class IURL_repo;

// A row label shows at most this many characters (the leading blank counts), then "...".
inline constexpr std::size_t kContactLabelLength = 23;
// " " + contact, cut to kContactLabelLength code points followed by "..." when longer.
std::string contact_label(const std::string& contact);

// One contact row: what the row shows and what a withdrawal sends.
class ShareContactRow : public engine::Component {
public:
    std::string contact;        // exactly as the server listed it
    std::string original_text;  // the label before shortening: " " + contact
    share_type type { share_type::generic };
};

class ShareMainController : public engine::Component {
public:
    static constexpr const char* share_with_scene_name = "share_with";
    static constexpr double kRefreshSeconds = 5.0;

    // Scene objects, set by the scene builder.
    engine::Weak<engine::GameObject> share_buttons, email_share, html_email_share, native_share, quorvel_share;
    engine::Weak<engine::GameObject> Scroll_view1, Scroll_view2, shared_with_list, mail_offer;
    engine::Weak<engine::ui::Text> share_gui_text, share_gui_title, shared_with_text;
    engine::Weak<engine::ui::InputField> email_text, html_email_text, native_text;
    engine::Weak<engine::ui::ModalDialog> delete_dialog;

    void awake() override;
    void start() override;
    void update() override;

    void backClicked();
    IAuthenticationManager& get_authentication_manager() { return *auth_manager; }
    IServerRequest& get_server_request() { return *server_request; }
    IURL_repo& get_url_repo() { return *repo; }
    const Lang& language() const { return language_manager; }
    void set_title_text(const std::string& text);
    void clear_gui_text();
    void set_default_shared_text();
    void set_shared_project_text(const std::string& text);
    void on_share_html_snippet();
    // The method buttons give way to one panel.
    void open_panel(engine::GameObject* panel, const std::string& title);

    // The status line: a message for `delay` seconds; the sending animation until stopped.
    void ShowMessage(std::string message, double delay);
    void start_loading_text();
    void stop_loading_text();

    void load_contact();
    // The confirmation for one row, then the withdrawal.
    void ask_unshare(const ShareContactRow& row);
    void unshare(const std::string& contact_id, share_type type);
    // The dialog's two buttons: withdraw the asked share, or leave it.
    void confirm_unshare();
    void cancel_unshare();

    // Offers to open a new mail with this subject and text while the clipboard notice shows
    // (only where the desktop has a mail client).
    void offer_mail(std::string subject, std::string text);

    // The screen's log-in step shared by the share methods: token sign-in, then `send`
    // when it succeeded, else the "Login" screen.
    void sign_in_then(std::function<void()> send);
    // Leaves for the sign-in screen.
    void go_to_login();

    bool contacts_locked() const { return lock_load_contact; }
    const std::string& shared_project_id() const { return project_id; }

private:
    engine::Task update_call();
    engine::Task get_shared_contacts(std::string project_id);
    engine::Task post_list(std::string url, std::string project, std::shared_ptr<ServerDTO> answer);
    engine::Task withdraw(std::string url, std::string field, std::string project, std::string contact);
    engine::Task loading_text(std::uint64_t generation);
    engine::Task message_task(std::uint64_t generation, double delay);
    void destroy_buttons();
    void draw_button(const std::string& contact_id, share_type type);

    std::unique_ptr<IAuthenticationManager> auth_manager;
    std::unique_ptr<IServerRequest> server_request;
    IURL_repo* repo { nullptr };
    Lang language_manager;
    std::string project_id;
    std::string sharing_project, generic_share_title, is_shared_with, selected_view_string;
    bool update_finished { true };
    bool lock_load_contact { false };
    bool leaving { false };
    std::uint64_t m_status_generation { 0 };
    int m_rows_drawn { 0 };
    std::optional<std::string> m_pending_unshare;
    share_type m_pending_type { share_type::generic };
    std::string m_mail_subject, m_mail_text;
    double m_mail_offer_until { 0.0 };
};

// Base of the four share methods: the screen they report to, and one send's ShareRequests.
class ShareMethodController : public engine::Component {
public:
    engine::Weak<ShareMainController> share_main_controller;

protected:
    ShareMainController* screen() const { return share_main_controller.get(); }
    ShareRequests& make_requests();
    std::string text(std::string_view key) const;

    std::unique_ptr<ShareRequests> share_requests;
};

class EmailShareController : public ShareMethodController {
public:
    void onShareClicked();
    static bool succeeded(const ServerDTO& answer);

private:
    engine::Task send_share_request(std::string email, std::string project_id);
};

class QuorvelShareController : public ShareMethodController {
public:
    engine::Weak<engine::ui::ModalDialog> quorvel_share_dialog;
    void onQuorvelButton();
    void onClickShare();
    void onClickYes();
    void onClickNo();
    static bool succeeded(const ServerDTO& answer);

private:
    engine::Task send_share_request(std::string project_id);
};

class NativeShareController : public ShareMethodController {
public:
    static constexpr const char* kSubject = "Ombrelux Project";
    static constexpr const char* kChooserTitle = "Share Via";
    void onNativeShareButton();
    void onClickShare();
    // The share sheet's text: start text, ": ", the code, a line break, the end text.
    std::string share_message(const std::string& share_code) const;

private:
    engine::Task send_share_request(std::string contact_name, std::string project_id);
    void shareViaNativeDialog(const std::string& share_code);
};

class HTMLShareController : public ShareMethodController {
public:
    engine::Weak<engine::GameObject> view_list, share_email_field;

    void update() override;
    void onShareHTMLButton();
    void send_email_share_request();
    void set_selected_view(const view_folder& view, int index);
    int selected_index() const { return m_selected_index; }
    // The highlighted thumbnail; -1 after a touch elsewhere (the selection stays).
    int highlighted_index() const { return m_highlighted; }
    bool sending() const { return share_lock; }

private:
    void create_view_thumbnails();
    void draw_thumbnail(const view_folder& view, int index);
    void highlight(int index);
    engine::Task send_email_share_request(std::string email, std::string project_id, std::string view_id);

    std::unique_ptr<IMetaDataManager> meta_data;
    std::vector<view_folder> view_folders;
    std::vector<engine::Weak<engine::GameObject>> m_items;
    std::optional<view_folder> selected_view;
    int m_selected_index { -1 };
    int m_highlighted { -1 };
    bool thumbnails_created { false };
    bool share_lock { false };
};

} // namespace app
