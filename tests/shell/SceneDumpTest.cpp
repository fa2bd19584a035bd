/*
 * Builds a small form, runs it for two frames and checks the JSON dump by searching for exact
 * pieces of it. The pieces depend on the order of fields and the spacing in the dump, so a change
 * of its format must be made here too. The same scene is then dumped again with a source for the
 * vr entry.
 */
#include "app/cli/SceneDump.h"
#include "app/shell/UiBuild.h"
#include "engine/core/GameObject.h"
#include "engine/core/testing.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"

#include <gtest/gtest.h>

namespace {

using namespace engine::ui;

TEST(SceneDump, ListsObjectsWithRectsTextsAndMasksPasswords) {
    engine::testing::TestEngine env;
    engine::Engine& e = env.engine();
    e.scenes().register_scene("Form", [](engine::Scene& s) {
        engine::GameObject& canvas = app::ui_build::canvas(s);
        // On the 540 x 960 screen this lands at x = (540 - 200) / 2 = 170 and y = (960 - 50) / 2 =
        // 455.
        engine::GameObject& field = app::ui_build::rect(canvas, "password", app::ui_build::centered(0, 0, 200, 50));
        auto& input = field.add_component<InputField>();
        input.set_text_component(&app::ui_build::label(field, "Text", "", 20));
        input.set_content_type(ContentType::Password);
        // The mask has one star a character, seven here. The search for a leak uses only the part
        // before the quote mark, as escaping would change the text from there on.
        input.set_text("s3cr\"et");
        Button& b = app::ui_build::button(canvas, "Go", app::ui_build::centered(0, -100, 100, 40), kWhite, "Go");
        b.set_interactable(false);
        // An inactive object must still be listed, with both flags false.
        app::ui_build::rect(canvas, "Hidden", app::ui_build::stretched()).set_active(false);
    });
    e.prefs().set_string("Language", "French");
    e.scenes().load("Form");
    env.frames(2);
    const std::string json = app::scene_dump_json(e, {});
    EXPECT_EQ(json.find("s3cr"), std::string::npos) << "a password never shows";
    EXPECT_NE(json.find("\"input_field\":{\"text\":\"*******\",\"password\":true"), std::string::npos);
    EXPECT_NE(json.find("\"path\":\"Canvas/password/Text\""), std::string::npos);
    EXPECT_NE(json.find("\"button\":{\"interactable\":false}"), std::string::npos);
    // 200 x 50 centred on a 540 x 960 screen, from the top-left.
    EXPECT_NE(json.find("\"rect\":{\"x\":170,\"y\":455,\"w\":200,\"h\":50}"), std::string::npos);
    EXPECT_NE(json.find("\"path\":\"Canvas/Hidden\",\"name\":\"Hidden\",\"active_self\":false,\"active\":false"), std::string::npos);
    EXPECT_NE(json.find("\"preferences\": {\"Language\":\"French\"}"), std::string::npos);
    EXPECT_NE(json.find("\"orientation\":\"Portrait\""), std::string::npos);
    EXPECT_NE(json.find("\"vr\": null"), std::string::npos);
    // The string goes into the dump as JSON, without quotes around it; with no source given the
    // entry is null.
    app::DumpSources with_vr { [] { return std::optional<std::string>("{\"device\":\"Cardboard\"}"); } };
    EXPECT_NE(app::scene_dump_json(e, with_vr).find("\"vr\": {\"device\":\"Cardboard\"}"), std::string::npos);
}

} // namespace
