// The share screen headless, with no server: row labels, the modes and what the HTML share does
// without a view on the device.
#include "app/scenes/Scenes.h"
#include "app/share/ShareScreen.h"
#include "app/shell/AppPreferences.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/testing.h"
#include "engine/platform/Shell.h"
#include "engine/ui/Text.h"

#include <gtest/gtest.h>

namespace {

// The limit of 23 counts the leading blank, so 22 characters of the contact are kept. 22 letters
// pass whole; 23 letters lose the last one and gain three dots. The 30-character case ends at v,
// the 22nd letter.
TEST(ShareScreen, RowLabelsAreABlankAndTheContactCutAfterTwentyThreeCharacters) {
    struct Case {
        std::string contact;
        std::string label;
    };
    const Case cases[] = {
        {"Bob", " Bob"},
        {std::string(22, 'a'), " " + std::string(22, 'a')},
        {std::string(23, 'a'), " " + std::string(22, 'a') + "..."},
        {"abcdefghijklmnopqrstuvwxyz0123", " abcdefghijklmnopqrstuv..."},
        // Characters, not bytes: a name in Chinese is cut at the same count.
        {"王小明王小明王小明王小明王小明王小明王小明王小明", " 王小明王小明王小明王小明王小明王小明王小明王..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contact);
        EXPECT_EQ(app::contact_label(c.contact), c.label);
    }
}

class ShareScreenHeadless : public ::testing::Test {
protected:
    // The preferences go in before the scene loads, since the heading shows the stored project
    // name. The controllers are looked up once two frames have run; a lookup that fails leaves
    // null, so a test must check both pointers before using them.
    ShareScreenHeadless() {
        app::register_scenes(env.engine().scenes());
        env.engine().prefs().set_string(app::prefs::Language, "English");
        env.engine().prefs().set_string(app::prefs::share_project_id, "7");
        env.engine().prefs().set_string(app::prefs::share_project_name, "Nowhere");
        env.engine().scenes().load("share_with");
        env.frames(2);
        main = find<app::ShareMainController>("ShareController");
        html = find<app::HTMLShareController>("HTMLShareController");
    }
    template <class T> T* find(const char* name) {
        engine::GameObject* object = env.engine().scenes().active()->find_any(name);
        return object ? object->get_component<T>() : nullptr;
    }
    // A path that is not found counts as inactive. An expectation of false therefore proves little
    // alone; the test below also expects each of these paths to be active at another step.
    bool active(const char* path) {
        engine::GameObject* object = env.engine().scenes().active()->find_any(path);
        return object && object->active_in_hierarchy();
    }
    // A missing object or Text gives a marker instead of an empty string, which keeps it apart
    // from a label that is present but empty.
    std::string text(const char* path) {
        engine::GameObject* object = env.engine().scenes().active()->find_any(path);
        const auto* t = object ? object->get_component<engine::ui::Text>() : nullptr;
        return t ? t->text() : "<none>";
    }

    engine::testing::TestEngine env;
    // Borrowed from the loaded scene, not owned. The test stops using them once the browser scene
    // has replaced this one.
    app::ShareMainController* main { nullptr };
    app::HTMLShareController* html { nullptr };
};

TEST_F(ShareScreenHeadless, WithoutAViewTheHtmlShareSendsNothingAndSaysItFailed) {
    ASSERT_TRUE(main && html);
    EXPECT_EQ(text("Canvas/Text_shared_with"), "Nowhere is shared with:");
    engine::LogCapture log(env.engine().log());
    html->onShareHTMLButton();
    EXPECT_TRUE(main->contacts_locked());
    EXPECT_TRUE(active("Canvas/Scroll_view2"));
    EXPECT_FALSE(active("Canvas/Scroll_view1"));
    EXPECT_FALSE(active("Canvas/share_buttons"));
    EXPECT_EQ(text("Canvas/Text_shared_with"), "Choose a view:");
    // The request ends in the failure text, and the log line checked below would show that it had
    // gone on to send.
    html->send_email_share_request();
    env.frames(2, 0.1);
    EXPECT_EQ(text("Canvas/share_gui_text"), "Sharing failed. Please try again.");
    EXPECT_FALSE(html->sending()) << "no lock is left behind";
    EXPECT_FALSE(log.contains("Sending HTML Panorama Share Request..."));

    // Back: list mode again, the list reloads at the next refresh.
    main->backClicked();
    EXPECT_FALSE(main->contacts_locked());
    EXPECT_TRUE(active("Canvas/share_buttons"));
    EXPECT_TRUE(active("Canvas/Scroll_view1"));
    EXPECT_FALSE(active("Canvas/Scroll_view2"));
    EXPECT_EQ(text("Canvas/TitleBar/share_title"), "Share");
    EXPECT_EQ(text("Canvas/Text_shared_with"), "Nowhere is shared with:");
    // From list mode, back leaves for the browser.
    main->backClicked();
    env.frames(1);
    EXPECT_EQ(env.engine().scenes().active_name(), "MainGUI");
}

} // namespace

namespace {

TEST(ShareSheet, TheMessageGoesToTheClipboardWithANoticeAndOnlyItsSubjectIsLogged) {
    engine::testing::TestEngine env;
    engine::LogCapture log(env.engine().log());
    const std::string message = "Your share code: AB12CD\nOpen the app.";
    env.engine().shell().share_text("Ombrelux Project", message, "Share Via");
    EXPECT_EQ(env.engine().shell().clipboard_text(), message);
    EXPECT_EQ(env.engine().shell().notice(), "Copied to the clipboard: Ombrelux Project");
    // The first line of the message holds the code, so finding it in a captured line would mean
    // the body had reached the log. The capture starts before the share call and so covers it.
    for (const std::string& line : log.lines()) EXPECT_EQ(line.find("AB12CD"), std::string::npos) << line;
    // Headless there is no mail client to offer.
    EXPECT_FALSE(env.engine().shell().can_compose_mail());
}

TEST(ShareSheet, TheNewMailLinkEncodesSubjectAndBodyWholly) {
    // Blanks become %20, the line break %0A and the ampersand %26; a bare ampersand would end the
    // body field and start a new one.
    EXPECT_EQ(engine::mailto_url("Ombrelux Project", "Code: AB12CD\nOpen it & see?"),
              "mailto:?subject=Ombrelux%20Project&body=Code%3A%20AB12CD%0AOpen%20it%20%26%20see%3F");
    // Outside ASCII each UTF-8 byte is encoded by itself: É is the two bytes C3 89 and gives
    // %C3%89. An empty body still keeps its field.
    EXPECT_EQ(engine::mailto_url("Projet « Été »", ""), "mailto:?subject=Projet%20%C2%AB%20%C3%89t%C3%A9%20%C2%BB&body=");
}

} // namespace
