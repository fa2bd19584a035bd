// The endpoint repository: deployment choice, URL composition, and the mock's fixed answers.
#include "app/config/AppConfig.h"
#include "app/net/URL_repo.h"
#include "app/net/URL_repo_mock.h"
#include "engine/core/testing.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using app::server_type;

// Checks how a deployment is chosen and how endpoint URLs are built from its base. UrlRepoScene
// puts an optional language and configuration into a test engine, then loads a scene whose
// URL_repo sets itself up from them. One table of getters and paths is run against four
// deployments; the mock has its own table, since some of its answers are fixed letters. Every host
// in the configuration is different, so a wrong choice of deployment, or of mock over real, shows
// in the URL.
app::AppConfig test_config() {
    app::AppConfig config;
    config.deployments = { "https://local.test:8443", "https://test.test", "https://cn.test", "https://prod.test" };
    config.mock = { "https://mock-local.test:8443", "https://mock-dev.test:8443", "https://mock-cn.test",
                    "https://mock-prod.test" };
    return config;
}

// A loaded scene with one URL_repo, set up as a screen would have it.
class UrlRepoScene {
public:
    // Language and configuration must be in place before the scene loads, because the component
    // reads them during its set-up. An absent language leaves the preference unset, which is a
    // different case from storing an empty one. With with_config false no AppConfig service is
    // registered, and the deployment argument has no effect.
    UrlRepoScene(std::optional<std::string> language, std::optional<server_type> deployment, bool with_config = true) {
        engine::Engine& engine = m_env.engine();
        if (language) engine.prefs().set_string("Language", *language);
        if (with_config) {
            auto config = std::make_shared<app::AppConfig>(test_config());
            // nullopt means that no deployment is configured, which leaves the choice to the
            // language.
            config->deployment = deployment;
            engine.set_service<app::AppConfig>(config);
        }
        // The callback runs inside load and writes m_repo through this, so the pointer is set by
        // the time the constructor ends.
        engine.scenes().register_scene("Net", [this](engine::Scene& scene) {
            m_repo = &scene.create("URL_repo").add_component<app::URL_repo>();
        });
        engine.scenes().load("Net");
        // Gives the component a frame to finish its set-up before a test reads its base URL.
        m_env.frames(1);
    }
    app::URL_repo& repo() { return *m_repo; }

private:
    engine::testing::TestEngine m_env;
    // Points at a component inside m_env's scene, so it is valid only while that scene stays
    // loaded.
    app::URL_repo* m_repo { nullptr };
};

// The name also becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores only.
struct ChoiceCase {
    const char* name;
    std::optional<std::string> language;
    std::optional<server_type> deployment;
    server_type expected_type;
    std::string expected_base;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name where it would
// otherwise dump the struct's bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class UrlRepoChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(UrlRepoChoice, SetUpPicksTheDeployment) {
    const ChoiceCase& c = GetParam();
    UrlRepoScene scene(c.language, c.deployment);
    EXPECT_EQ(scene.repo().repo_type, c.expected_type);
    EXPECT_EQ(scene.repo().base_url, c.expected_base);
    EXPECT_EQ(scene.repo().get_login_url(), c.expected_base + "/login");
}

// Rows with nullopt as deployment test the language alone. The three configured rows must give
// their own deployment whatever the language, and two of them set Chinese to prove that it is
// overruled.
INSTANTIATE_TEST_SUITE_P(
    LanguageAndDeployment, UrlRepoChoice,
    ::testing::Values(
        ChoiceCase { "no_language", std::nullopt, std::nullopt, server_type::PRODUCTION_SERVER, "https://prod.test" },
        ChoiceCase { "empty_language", "", std::nullopt, server_type::PRODUCTION_SERVER, "https://prod.test" },
        ChoiceCase { "english", "English", std::nullopt, server_type::PRODUCTION_SERVER, "https://prod.test" },
        ChoiceCase { "french", "French", std::nullopt, server_type::PRODUCTION_SERVER, "https://prod.test" },
        ChoiceCase { "chinese", "Chinese", std::nullopt, server_type::CHINESE_SERVER, "https://cn.test" },
        ChoiceCase { "chinese_lower_case", "chinese", std::nullopt, server_type::PRODUCTION_SERVER, "https://prod.test" },
        ChoiceCase { "configured_local_wins_over_chinese", "Chinese", server_type::LOCAL_SERVER,
                     server_type::LOCAL_SERVER, "https://local.test:8443" },
        ChoiceCase { "configured_test", "English", server_type::TEST_SERVER, server_type::TEST_SERVER, "https://test.test" },
        ChoiceCase { "configured_production_wins_over_chinese", "Chinese", server_type::PRODUCTION_SERVER,
                     server_type::PRODUCTION_SERVER, "https://prod.test" }),
    [](const auto& info) { return std::string(info.param.name); });

using Getter = std::function<std::string(app::IURL_repo&)>;

// Each getter is a pointer to a member of the interface, so the same entry can be called on the
// component or on the mock and reaches the override of the object passed in.
const std::vector<std::pair<Getter, std::string>>& getters_and_paths() {
    // Static, so the returned reference stays valid after the call. Two of the paths, /floor_plan/
    // and /sample/, end in a slash because ids are appended to them.
    static const std::vector<std::pair<Getter, std::string>> table = {
        { &app::IURL_repo::get_login_url, "/login" },
        { &app::IURL_repo::get_view_url, "/floor_plan/" },
        { &app::IURL_repo::get_download_meta_url, "/download_meta" },
        { &app::IURL_repo::get_download_sample_meta_url, "/sample_meta" },
        { &app::IURL_repo::get_download_sample_url, "/sample/" },
        { &app::IURL_repo::get_share_via_email_url, "/share_with" },
        { &app::IURL_repo::get_enter_code_url, "/share_code" },
        { &app::IURL_repo::get_share_download_view_url, "/share_download_view" },
        { &app::IURL_repo::get_delete_project_url, "/delete_project" },
        { &app::IURL_repo::get_shared_email_contacts_url, "/get_shared_contacts" },
        { &app::IURL_repo::get_unshare_project_shared_via_email_url, "/delete_code" },
        { &app::IURL_repo::get_shared_project_exists_url, "/check_if_shared_project_exists" },
        { &app::IURL_repo::get_generic_share_url, "/generic_share" },
        { &app::IURL_repo::get_generic_shared_contacts_url, "/get_generic_shared_contacts" },
        { &app::IURL_repo::get_generic_unshare_url, "/delete_code_generic" },
        { &app::IURL_repo::get_share_html_panorama_url, "/share_html_panorama" },
    };
    return table;
}

TEST(UrlRepoComposition, EveryUrlIsTheBaseOneSlashAndThePathForEveryDeployment) {
    for (server_type type : { server_type::LOCAL_SERVER, server_type::TEST_SERVER, server_type::CHINESE_SERVER,
                              server_type::PRODUCTION_SERVER }) {
        // A new engine and scene for each type, so no base URL is carried over from the previous
        // round.
        UrlRepoScene scene(std::nullopt, type);
        // base_url gives an optional; it can be dereferenced here because test_config fills in
        // each of the four deployments.
        const std::string base = *test_config().deployments.base_url(type);
        for (const auto& [getter, path] : getters_and_paths()) {
            SCOPED_TRACE(base + path);
            const std::string url = getter(scene.repo());
            EXPECT_EQ(url, base + path);
            const std::size_t after_scheme = url.find("://") + 3;
            const std::size_t slash = url.find('/', after_scheme);
            ASSERT_NE(slash, std::string::npos);
            EXPECT_EQ(url.substr(after_scheme, slash - after_scheme), base.substr(base.find("://") + 3));
            EXPECT_NE(url[slash + 1], '/');
        }
    }
}

// The ids are appended by plain concatenation: the getter brings the slash before the project, and
// the caller adds the one between project and view.
TEST(UrlRepoComposition, ArchiveUrlEndsInProjectAndView) {
    UrlRepoScene scene(std::nullopt, std::nullopt);
    EXPECT_EQ(scene.repo().get_view_url() + "42" + "/" + "7", "https://prod.test/floor_plan/42/7");
    EXPECT_EQ(scene.repo().get_download_sample_url() + "3/9", "https://prod.test/sample/3/9");
}

TEST(UrlRepoComposition, WithoutConfigurationTheBuiltInProductionBaseIsUsed) {
    UrlRepoScene scene(std::nullopt, std::nullopt, false);
    // Compared with a default-constructed AppConfig, so the built-in address is not repeated in
    // the test.
    EXPECT_EQ(scene.repo().base_url, app::AppConfig {}.deployments.production);
}

TEST(UrlRepoComposition, UnconfiguredGivesBarePathsAndAnUnknownTypeKeepsTheBase) {
    // Created outside a scene and never configured, so its base is empty and the path is all that
    // is left of each URL.
    app::URL_repo loose;
    EXPECT_EQ(loose.get_login_url(), "/login");
    EXPECT_EQ(loose.get_view_url(), "/floor_plan/");

    UrlRepoScene scene(std::nullopt, std::nullopt);
    // 7 is used as a value that matches no deployment. configure_repo must then leave the
    // production base from set-up as it is, not clear it.
    scene.repo().repo_type = static_cast<server_type>(7);
    scene.repo().configure_repo();
    EXPECT_EQ(scene.repo().base_url, "https://prod.test");
    // The same object must still accept a known type afterwards, and its URLs must follow the new
    // base.
    scene.repo().repo_type = server_type::LOCAL_SERVER;
    scene.repo().configure_repo();
    EXPECT_EQ(scene.repo().get_download_meta_url(), "https://local.test:8443/download_meta");
}

TEST(UrlRepoMock, ConstructorAnswersProductionAndPlaceholders) {
    // No configure_repo call follows: the constructor alone has to choose production and compose
    // the URLs.
    app::URL_repo_mock mock(test_config().mock);
    EXPECT_EQ(mock.repo_type, server_type::PRODUCTION_SERVER);
    const std::string base = "https://mock-prod.test";
    // Six of the sixteen getters answer a fixed letter with no base in front; the other ten are
    // composed like the real ones.
    const std::pair<Getter, std::string> answers[] = {
        { &app::IURL_repo::get_login_url, base + "/login" },
        { &app::IURL_repo::get_view_url, base + "/floor_plan/" },
        { &app::IURL_repo::get_download_meta_url, base + "/download_meta" },
        { &app::IURL_repo::get_download_sample_meta_url, base + "/sample_meta" },
        { &app::IURL_repo::get_download_sample_url, base + "/sample/" },
        { &app::IURL_repo::get_share_via_email_url, "A" },
        { &app::IURL_repo::get_enter_code_url, base + "/share_code" },
        { &app::IURL_repo::get_share_download_view_url, base + "/share_download_view" },
        { &app::IURL_repo::get_delete_project_url, base + "/delete_project" },
        { &app::IURL_repo::get_shared_email_contacts_url, base + "/get_shared_contacts" },
        { &app::IURL_repo::get_unshare_project_shared_via_email_url, "C" },
        { &app::IURL_repo::get_shared_project_exists_url, base + "/check_if_shared_project_exists" },
        { &app::IURL_repo::get_generic_share_url, "B" },
        { &app::IURL_repo::get_generic_shared_contacts_url, "C" },
        { &app::IURL_repo::get_generic_unshare_url, "C" },
        { &app::IURL_repo::get_share_html_panorama_url, "C" },
    };
    for (const auto& [getter, expected] : answers) EXPECT_EQ(getter(mock), expected);
    // The composed share and unshare URLs come from these two getters of the mock itself; the
    // interface getters for sharing and unsharing by email answer "A" and "C".
    EXPECT_EQ(mock.get_share_with_url(), base + "/share_with");
    EXPECT_EQ(mock.get_unshare_url(), base + "/delete_code");
}

TEST(UrlRepoMock, ReconfiguresForEachDeploymentAndKeepsFieldsForAnUnknownOne) {
    app::URL_repo_mock mock(test_config().mock);
    const std::pair<server_type, std::string> cases[] = {
        { server_type::LOCAL_SERVER, "https://mock-local.test:8443" },
        { server_type::TEST_SERVER, "https://mock-dev.test:8443" },
        { server_type::CHINESE_SERVER, "https://mock-cn.test" },
        { server_type::PRODUCTION_SERVER, "https://mock-prod.test" },
    };
    // One mock goes through all rows, so each configure_repo must overwrite what the previous row
    // left. Production has to stay last, because the check after the loop expects its base to
    // survive the unknown type.
    for (const auto& [type, base] : cases) {
        mock.repo_type = type;
        mock.configure_repo();
        EXPECT_EQ(mock.get_login_url(), base + "/login");
        EXPECT_EQ(mock.get_shared_project_exists_url(), base + "/check_if_shared_project_exists");
    }
    mock.repo_type = static_cast<server_type>(-1);
    mock.configure_repo();
    EXPECT_EQ(mock.get_login_url(), "https://mock-prod.test/login");
}

TEST(UrlRepoMock, ParameterlessConstructorReadsTheEngineConfiguration) {
    engine::testing::TestEngine env;
    // The service must be registered before the mock is made, since its constructor reads the
    // configuration.
    env.engine().set_service<app::AppConfig>(std::make_shared<app::AppConfig>(test_config()));
    EXPECT_EQ(app::URL_repo_mock().get_login_url(), "https://mock-prod.test/login");
}

} // namespace
