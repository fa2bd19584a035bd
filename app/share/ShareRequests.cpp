/*
 * Posts the share requests with their form fields and hands back the answers. The three public
 * tasks differ in address and fields and meet in post(), which waits for the exchange and copies
 * the result to the caller. Settings come from the current engine's AppConfig, with defaults when
 * there is none.
 */
#include "app/share/ShareRequests.h"

#include "app/config/AppConfig.h"
#include "app/share/ShareConstants.h"
#include "app/shell/AppPreferences.h"
#include "app/shell/LanguageType.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace app {

namespace {
// Null when no engine is running or it has no AppConfig; callers must handle both.
const AppConfig* app_config() {
    if (engine::Engine* engine = engine::Engine::current_or_null()) return engine->service<AppConfig>();
    return nullptr;
}
} // namespace

std::string ShareConstants::QUORVEL_SHARE_EMAIL() {
    if (const AppConfig* config = app_config()) return config->share.maker_email;
    return ShareSettings {}.maker_email;
}

std::string ShareRequests::secret() {
    if (const AppConfig* config = app_config()) return config->secrets.share;
    return {};
}

// Adds nothing without an engine or for another language, so the field's absence is a normal case.
void ShareRequests::add_client_type(OrderedMap& fields) {
    engine::Engine* engine = engine::Engine::current_or_null();
    if (engine && engine->prefs().get_string(prefs::Language) == LanguageType::French()) fields.set("client_type", "French");
}

engine::Task ShareRequests::post(std::string url, OrderedMap fields, std::shared_ptr<ServerDTO> return_data) {
    // Lives in the coroutine frame, so the callback's reference stays valid while the request is
    // awaited. The caller's object is written once, after the request has ended; a null
    // return_data drops the answer.
    ServerDTO received;
    ResponseCallback keep = [&received](ServerDTO dto) { received = std::move(dto); };
    engine::Task request = server_request.post_server_authenticated(std::move(url), std::move(fields), std::move(keep));
    co_await request;
    if (return_data) return_data->copy(received);
}

engine::Task ShareRequests::share_email(std::string email, std::string project_id, std::shared_ptr<ServerDTO> return_data) {
    // Ends the task before anything is logged or sent, so the caller finds return_data as it
    // created it.
    if (email.empty()) co_return;
    engine::log_line("Sending Email Share Request...");
    OrderedMap fields;
    fields.set("secret", secret());
    fields.set("email_address", std::move(email));
    fields.set("project_id", std::move(project_id));
    add_client_type(fields);
    co_await post(url_repo.get_share_via_email_url(), std::move(fields), std::move(return_data));
}

engine::Task ShareRequests::generic_share(std::string project_id, std::string contact_name, std::shared_ptr<ServerDTO> return_data) {
    engine::log_line("Sending Generic Share Request...");
    OrderedMap fields;
    fields.set("secret", secret());
    fields.set("project_id", std::move(project_id));
    fields.set("contact_name", std::move(contact_name));
    // This exchange carries no "client_type", unlike the other two.
    co_await post(url_repo.get_generic_share_url(), std::move(fields), std::move(return_data));
}

engine::Task ShareRequests::share_html_panorama_email(std::string project_id, std::string view_id, std::string email,
                                                      std::shared_ptr<ServerDTO> return_data) {
    engine::log_line("Sending HTML Panorama Share Request...");
    OrderedMap fields;
    fields.set("secret", secret());
    fields.set("project_id", std::move(project_id));
    fields.set("view_id", std::move(view_id));
    fields.set("email_address", std::move(email));
    add_client_type(fields);
    co_await post(url_repo.get_share_html_panorama_url(), std::move(fields), std::move(return_data));
}

} // namespace app
