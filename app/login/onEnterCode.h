#pragma once
// The "share_with_code" screen's component: takes the code typed in "ShareCode", fetches the
// shared project, cycles "Sending request..." in the status line while it runs, and returns to
// the browser when the project came, or shows the invalid-code message for four seconds and
// stays for another try. A confirm while a fetch runs is ignored; the back key leaves.

#include "app/net/AuthenticationManager.h"
#include "app/net/ServerRequest.h"
#include "app/store/MetaDataManager.h"
#include "app/sync/SyncManager.h"
#include "engine/core/Component.h"
#include "engine/core/Weak.h"

#include <memory>
#include <string>

namespace engine {
class GameObject;
}
namespace engine::ui {
class Text;
}

namespace app {

class onEnterCode : public engine::Component {
public:
    // Bound to the confirm button (and Return in the code field).
    void on_enter_code();
    void share_request();
    void return_scene(errors_for_share_with_code error);
    engine::Task loading_text();
    engine::Task ShowMessage(std::string message, double delay);
    void on_click_back();
    void configure_gui_strings();

    static constexpr double kDotSeconds = 0.5;
    static constexpr double kMessageSeconds = 4.0;

    engine::Weak<engine::GameObject> url_repo;
    engine::Weak<engine::ui::Text> gui_text;
    bool loading_flag { false };
    std::string sending_request;
    std::string invalid_code;

    ISyncManager* sync_manager() const { return file_manager.get(); }

protected:
    void start() override;
    void update() override;

private:
    std::unique_ptr<ISyncManager> file_manager;
    std::unique_ptr<IAuthenticationManager> auth_manager;
    std::unique_ptr<IMetaDataManager> meta_data_manager;
    std::unique_ptr<IServerRequest> server_request { std::make_unique<ServerRequest>() };
};

} // namespace app
