/*
 * Drives the screens for signing in and for entering a share code by calling their handlers
 * directly, on scenes that hold just the objects those handlers need. Two environment structs
 * build such a scene inside a test engine, load it and run a few frames, after which a test
 * presses a button through the component pointer. Results are read from the captured log, the
 * status line and the data folder. The scene has to be loaded before the pointer is used, because
 * the scene callback is what fills it in.
 */
#include "app/config/AppConfig.h"
#include "app/login/onClickLoginGui.h"
#include "app/login/onEnterCode.h"
#include "app/shell/AppPreferences.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/testing.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

// The last field is the complete log line expected, since opening a page is observed through the
// log.
struct PageCase {
    const char* name;
    const char* language;
    bool forgot;  // the forgot-password button, else register
    const char* opened;
};

const PageCase kPageCases[] = {
    { "english_register", "English", false, "Open URL: https://maker.test/register" },
    { "french_forgot", "French", true, "Open URL: https://maker.test/forgot" },
    { "chinese_register", "Chinese", false, "Open URL: http://cn.test/index/register" },
    { "chinese_forgot_opens_the_register_page", "Chinese", true, "Open URL: http://cn.test/index/register" },
};

class PageCases : public ::testing::TestWithParam<PageCase> {};

// The screen component on a bare scene, with the configured pages.
struct LoginGuiEnv {
    // The configuration is registered before the scene loads, so it is there whenever the
    // component asks for it. The scene callback keeps this object's address, so the environment
    // must stay where it was built.
    explicit LoginGuiEnv(app::WebPages pages) {
        auto config = std::make_shared<app::AppConfig>();
        config->pages = std::move(pages);
        env.engine().set_service<app::AppConfig>(config);
        env.engine().scenes().register_scene("Login", [this](engine::Scene& s) { gui = &s.create("Gui").add_component<app::onClickLoginGui>(); });
        env.engine().scenes().load("Login");
        env.frames(1);
    }
    engine::testing::TestEngine env;
    app::onClickLoginGui* gui { nullptr };
};

// Chinese has a single page here, which is why both of its rows in the table expect the same
// address.
app::WebPages test_pages() {
    return { "https://maker.test/register", "https://maker.test/forgot", "http://cn.test/index/register" };
}

TEST_P(PageCases, OpensThePageOfTheLanguage) {
    const PageCase& c = GetParam();
    LoginGuiEnv e(test_pages());
    // Set after the screen is up, so the page has to be chosen at the press and not when the
    // component starts.
    e.env.engine().prefs().set_string(app::prefs::Language, c.language);
    engine::LogCapture capture(e.env.engine().log());
    c.forgot ? e.gui->onForgotPassword() : e.gui->onRegister();
    EXPECT_EQ(capture.count(c.opened), 1u);
    EXPECT_EQ(e.env.engine().scenes().active()->name(), "Login") << "the app stays on the screen";
}

INSTANTIATE_TEST_SUITE_P(LoginPages, PageCases, ::testing::ValuesIn(kPageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two presses have to give two refusals, and the loop then makes sure that no line reports an
// opened page beside them.
TEST(LoginPages, AConfiguredPageThatIsNotHttpIsNotOpened) {
    LoginGuiEnv e({ "javascript:alert(1)", "file:///etc/passwd", "ftp://cn.test/" });
    engine::LogCapture capture(e.env.engine().log());
    e.gui->onRegister();
    e.gui->onForgotPassword();
    EXPECT_EQ(capture.count("Refusing to open a URL that is not http or https"), 2u);
    for (const auto& entry : capture.entries()) EXPECT_EQ(entry.text.find("Open URL"), std::string::npos) << entry.text;
}

// The enter-code screen on a bare scene: the code field, the status line, the component.
struct EnterCodeEnv {
    // Text and component are created in the same callback so that the status line can be attached
    // by hand before the first frame runs.
    explicit EnterCodeEnv(const std::string& code) {
        env.engine().scenes().register_scene("share_with_code", [this, code](engine::Scene& s) {
            engine::GameObject& canvas = s.create("Canvas");
            canvas.add_component<engine::ui::RectTransform>().stretch_to_parent();
            engine::GameObject& field = s.create("ShareCode", &canvas);
            field.add_component<engine::ui::RectTransform>();
            field.add_component<engine::ui::InputField>().set_text(code);
            engine::GameObject& status = s.create("StatusText", &canvas);
            status.add_component<engine::ui::RectTransform>();
            auto& text = status.add_component<engine::ui::Text>();
            screen = &s.create("Controller").add_component<app::onEnterCode>();
            screen->gui_text.reset(&text);
        });
        env.engine().scenes().load("share_with_code");
        env.frames(2);
    }
    engine::testing::TestEngine env;
    app::onEnterCode* screen { nullptr };
};

TEST(EnterCode, ACodeRefusedAtOnceShowsTheMessageAndNoCycleOutlivesIt) {
    EnterCodeEnv e("../x");
    engine::LogCapture capture(e.env.engine().log());
    e.screen->on_enter_code();
    // Checked before another frame runs: the refusal happens inside the call itself, and the flag
    // must not stay set, or the next confirm would be ignored.
    EXPECT_FALSE(e.screen->loading_flag);
    EXPECT_EQ(capture.count("INVALID_CODE"), 1u);
    // Three frames of 0.6 seconds make 1.8, so the message must still be there. The three frames
    // of one second further down bring the total to 4.8, past the four seconds after which it is
    // hidden.
    e.env.frames(3, 0.6);
    EXPECT_EQ(e.screen->gui_text->text(), e.screen->invalid_code) << "the status line did not go back to cycling";
    EXPECT_TRUE(e.screen->gui_text->enabled());
    e.env.frames(3, 1.0);
    EXPECT_FALSE(e.screen->gui_text->enabled()) << "hidden after four seconds";
    // Joined to the shared folder, the code "../x" would name an entry x one level up, in the data
    // folder itself.
    EXPECT_FALSE(std::filesystem::exists(e.env.data_dir() / "x"));
    EXPECT_FALSE(std::filesystem::exists(e.env.data_dir() / "shared" / ".." / "x"));
}

TEST(EnterCode, AConfirmWhileAFetchRunsStartsNothing) {
    EnterCodeEnv e("ABCDEF");
    // Set by hand in place of a real fetch, so whatever happens afterwards can come from the
    // second confirm alone.
    e.screen->loading_flag = true;  // a fetch under way
    engine::LogCapture capture(e.env.engine().log());
    e.screen->on_enter_code();
    e.env.frames(2, 0.6);
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(capture.entries().empty()) << capture.entries().front().text;
    EXPECT_EQ(e.screen->gui_text->text(), "") << "no second cycling line";
}

} // namespace
