// The configuration files: defaults, key-by-key overrides, and one clear line per bad value.
#include "app/config/ConfigLoader.h"
#include "app/config/DisplaySettings.h"
#include "app/net/ServerAccess.h"
#include "engine/core/testing.h"
#include "engine/http/HttpClient.h"
#include "engine/platform/Files.h"

#include <gtest/gtest.h>

#include <cstdlib>

#ifndef OMBRELUX_SOURCE_RESOURCES
#error "the tests read the checked-in resources"
#endif

namespace {

namespace fs = std::filesystem;

// A full set that passes the checks, for tests whose subject is something else, since loading
// fails when a secret is missing. The length and the permitted letters belong to each key: share
// takes 20 lower-case letters and digits, while code_lookup has 27 characters and withdraw 28.
// Changing a value here can break every test that loads it.
const char* const valid_secrets = R"([secrets]
code_lookup = "abcdefghijklmnopqrstuvwxyz0"
view_archive = "0zyxwvutsrqponmlkjihgfedcba"
share_exists = "ABCDEFGHIJKLMNOPqrstuvwxyz01"
delete_project = "ABCDEFGHIJklmnopqrst12"
share = "abcdefghij0123456789"
contacts = "ABCDEFGHIJKLMnopqrstuvwxyz"
withdraw = "0123456789ABCDEFGHIJklmnopqr"
)";

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // Copies the old value before setenv runs, because the pointer from getenv may no longer be
    // valid afterwards. Only the pointer to the name is kept, so the name must outlive the object;
    // the tests pass literals.
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        // A variable that was not set before is removed again, since an empty value would not be
        // the same as no value.
        if (m_old) ::setenv(m_name, m_old->c_str(), 1);
        else ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

class ConfigTest : public ::testing::Test {
protected:
    // Points XDG_DATA_HOME at a folder that does not exist yet, so a reference server's CA on the
    // developer's machine cannot change the results.
    ConfigTest() : m_dir(engine::testing::make_temp_dir("ombrelux-config")), m_xdg_data("XDG_DATA_HOME", (m_dir / "xdg-data").string()) {}
    ~ConfigTest() override { fs::remove_all(m_dir); }

    // Does not create folders: a test that passes a name such as certs/ca.pem must make the folder
    // first.
    fs::path file(const std::string& name, const std::string& content) {
        const fs::path path = m_dir / name;
        EXPECT_TRUE(engine::write_file_atomic(path, content));
        return path;
    }
    // The sources go from the lowest to the highest priority, and the flag in each says whether
    // the file must exist.
    std::expected<app::LoadedConfig, app::ConfigError> load(std::vector<app::ConfigSource> sources) {
        return app::load_config(sources);
    }

    // Must stay declared before m_xdg_data, whose value is built from this path during
    // construction.
    fs::path m_dir;
    ScopedEnv m_xdg_data;  // no reference CA unless a test writes one
};

TEST_F(ConfigTest, CheckedInFilesLoadCleanlyAndMatchTheBuiltInDefaults) {
    const fs::path resources = OMBRELUX_SOURCE_RESOURCES;
    auto loaded = load({ { resources / "config.toml", true }, { resources / "secrets.toml", true } });
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_TRUE(loaded->warnings.empty());
    const app::AppConfig& c = loaded->config;
    // A default-constructed configuration holds the built-in values. Comparing the loaded one with
    // it makes the test fail when only one of the two places is edited.
    const app::AppConfig defaults;
    // The checked-in files choose no deployment, so the optional stays empty and the choice is
    // left to others.
    EXPECT_FALSE(c.deployment);
    EXPECT_EQ(c.deployments.local, "https://localhost:8443");
    for (app::server_type type : { app::server_type::LOCAL_SERVER, app::server_type::TEST_SERVER,
                                   app::server_type::CHINESE_SERVER, app::server_type::PRODUCTION_SERVER }) {
        EXPECT_EQ(c.deployments.base_url(type), defaults.deployments.base_url(type));
        EXPECT_EQ(c.mock.base_url(type), defaults.mock.base_url(type));
    }
    // Guards against the mock and the real test server being given the same address, which the
    // comparison with the defaults would not notice.
    EXPECT_NE(c.mock.test, c.deployments.test);
    EXPECT_EQ(c.pages.register_page, defaults.pages.register_page);
    EXPECT_EQ(c.pages.forgot_password_page, defaults.pages.forgot_password_page);
    EXPECT_EQ(c.pages.chinese_register_page, defaults.pages.chinese_register_page);
    EXPECT_EQ(c.share.maker_email, defaults.share.maker_email);
    EXPECT_FLOAT_EQ(c.vr.k1, 0.441f);
    EXPECT_FLOAT_EQ(c.vr.k2, 0.156f);
    EXPECT_FLOAT_EQ(c.vr.fov_degrees, 40.0f);
    EXPECT_FLOAT_EQ(c.vr.lens_separation_mm, 60.0f);
    EXPECT_EQ(c.viewer.face_size_cap, 4096);
    EXPECT_EQ(c.secrets.code_lookup.size(), 27u);
    EXPECT_EQ(c.secrets.withdraw.size(), 28u);
    EXPECT_TRUE(c.tls.ca_file.empty());
}

TEST_F(ConfigTest, LensAndViewerValuesReachTheEngineSettings) {
    auto loaded = load({ { file("s.toml", valid_secrets), true },
                         { file("v.toml", "[vr]\nk1 = 0.3\nk2 = 0.2\nfov_degrees = 45\nlens_separation_mm = 62\n"
                                          "[viewer]\nface_size_cap = 2048\n"), true } });
    ASSERT_TRUE(loaded) << loaded.error().message;
    engine::vr::VrSettings base;
    // The configuration has no key for the mesh. An unusual value in the base settings shows that
    // the conversion changes the lens values and keeps everything else.
    base.mesh_columns = 7;
    const engine::vr::VrSettings vr = app::to_vr_settings(loaded->config.vr, base);
    EXPECT_FLOAT_EQ(vr.k1, 0.3f);
    EXPECT_FLOAT_EQ(vr.k2, 0.2f);
    // The angle is passed on as it is, so 45 in the file means 45 degrees for each side.
    EXPECT_FLOAT_EQ(vr.fov_per_side, 45.0f);
    EXPECT_FLOAT_EQ(vr.lens_separation_mm, 62.0f);
    EXPECT_EQ(vr.mesh_columns, 7);
    EXPECT_EQ(app::to_image_settings(loaded->config.viewer).max_face_size, 2048);
}

TEST_F(ConfigTest, LaterFilesOverrideSingleKeys) {
    const fs::path base = file("base.toml", std::string(valid_secrets) + R"(
deployment = "test"
[deployments]
test = "https://first.example"
production = "https://prod.example"
[vr]
k1 = 0.5
)");
    // Names a single key of the deployments section. The production address from the base file
    // must survive, which shows that sections are merged key by key and not replaced.
    const fs::path user = file("user.toml", "[deployments]\ntest = \"https://second.example:9443\"\n");
    const fs::path extra = file("extra.toml", "deployment = \"local\"\n[vr]\nfov_degrees = 50\n");
    // The absent file is marked as optional and is skipped without an error. The order matters, as
    // a later source wins for each key it names.
    auto loaded = load({ { base, true }, { user, false }, { m_dir / "absent.toml", false }, { extra, true } });
    ASSERT_TRUE(loaded) << loaded.error().message;
    const app::AppConfig& c = loaded->config;
    EXPECT_EQ(c.deployment, app::server_type::LOCAL_SERVER);
    EXPECT_EQ(c.deployments.test, "https://second.example:9443");
    EXPECT_EQ(c.deployments.production, "https://prod.example");
    // No file here sets the local address, so the built-in default shows through.
    EXPECT_EQ(c.deployments.local, "https://localhost:8443");
    // The last file has a vr section too, but only with the field of view, so k1 keeps the 0.5
    // from the first file.
    EXPECT_FLOAT_EQ(c.vr.k1, 0.5f);
    EXPECT_FLOAT_EQ(c.vr.fov_degrees, 50.0f);
}

// The line is the one in bad.toml where the message must point, counted from 1 and including blank
// lines and section headers.
struct BadCase {
    const char* name;
    std::string content;
    int line;
    std::string key;  // empty: a parse error
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// BadCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class BadConfig : public ConfigTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadConfig, OneLineNamingFileLineAndKey) {
    const BadCase& c = GetParam();
    const fs::path path = file("bad.toml", c.content);
    // The valid secrets are loaded first, so the bad file is the only possible cause of the error.
    // A case with a bad secret still works, because its later value overrides the valid one. The
    // file also serves as a target for one of the ca_file cases.
    auto loaded = load({ { file("secrets.toml", valid_secrets), true }, { path, true } });
    ASSERT_FALSE(loaded);
    const std::string& message = loaded.error().message;
    EXPECT_TRUE(message.starts_with(path.string() + ":" + std::to_string(c.line) + ":")) << message;
    if (!c.key.empty()) {
        // The space after the key makes the match exact at its end: a search for deployment is not
        // satisfied by a message about deployments.local.
        EXPECT_NE(message.find("key " + c.key + " "), std::string::npos) << message;
    }
    EXPECT_EQ(message.find('\n'), std::string::npos);
    // This text is the start of the value in the secret_too_long case. The message may name the
    // key but must not quote what was written there.
    EXPECT_EQ(message.find("toolongsecretvalue"), std::string::npos) << "a secret leaked: " << message;
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadConfig,
    ::testing::Values(
        BadCase { "does_not_parse", "[deployments]\nlocal = \"https://a\n", 2, "" },
        BadCase { "duplicate_key", "deployment = \"local\"\ndeployment = \"test\"\n", 2, "" },
        BadCase { "plain_http", "[deployments]\nlocal = \"http://localhost:8443\"\n", 2, "deployments.local" },
        BadCase { "with_a_path", "\n[deployments]\ntest = \"https://test.example/api\"\n", 3, "deployments.test" },
        BadCase { "trailing_slash", "[mock]\nproduction = \"https://prod.example/\"\n", 2, "mock.production" },
        BadCase { "bad_port", "[deployments]\nchinese = \"https://cn.example:99999\"\n", 2, "deployments.chinese" },
        BadCase { "no_host", "[deployments]\nproduction = \"https://:443\"\n", 2, "deployments.production" },
        BadCase { "not_a_string", "[deployments]\nlocal = 8443\n", 2, "deployments.local" },
        BadCase { "secret_too_long", "[secrets]\ncode_lookup = \"toolongsecretvaluetoolongsecretvalue\"\n", 2,
                  "secrets.code_lookup" },
        BadCase { "secret_upper_case_where_lower_is_asked", "[secrets]\nshare = \"ABCDEFGHIJ0123456789\"\n", 2,
                  "secrets.share" },
        BadCase { "secret_with_punctuation", "[secrets]\ndelete_project = \"ABCDEFGHIJklmnopqrs-12\"\n", 2,
                  "secrets.delete_project" },
        BadCase { "unknown_deployment", "deployment = \"staging\"\n", 1, "deployment" },
        BadCase { "page_over_http", "[pages]\nregister = \"http://www.example/r.php\"\n", 2, "pages.register" },
        BadCase { "maker_email_without_at", "[share]\nmaker_email = \"nobody\"\n", 2, "share.maker_email" },
        BadCase { "fov_not_a_number", "[vr]\nfov_degrees = \"wide\"\n", 2, "vr.fov_degrees" },
        BadCase { "face_size_cap_zero", "[viewer]\nface_size_cap = 0\n", 2, "viewer.face_size_cap" },
        BadCase { "ca_file_missing", "[tls]\nca_file = \"missing.pem\"\n", 2, "tls.ca_file" },
        BadCase { "ca_file_without_a_certificate", "[tls]\nca_file = \"secrets.toml\"\n", 2, "tls.ca_file" },
        BadCase { "ca_file_a_folder", "[tls]\nca_file = \".\"\n", 2, "tls.ca_file" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigTest, MissingFilesAndSecrets) {
    auto missing = load({ { m_dir / "nope.toml", true } });
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message.find("nope.toml"), std::string::npos);

    // The path exists, so a check for existence alone would let it through; the loader must still
    // refuse it and name it.
    fs::create_directories(m_dir / "conf.d");
    auto folder = load({ { file("s.toml", valid_secrets), true }, { m_dir / "conf.d", true } });
    ASSERT_FALSE(folder) << "a folder given as a configuration file";
    EXPECT_NE(folder.error().message.find("conf.d"), std::string::npos) << folder.error().message;

    // Every secret is missing here, yet the error names only code_lookup, in keeping with the rule
    // of one line for each failure.
    auto no_secrets = load({ { file("c.toml", "[vr]\nk1 = 0.4\n"), true } });
    ASSERT_FALSE(no_secrets);
    EXPECT_NE(no_secrets.error().message.find("key secrets.code_lookup"), std::string::npos) << no_secrets.error().message;
}

TEST_F(ConfigTest, UnknownKeysAreReportedAndIgnored) {
    auto loaded = load({ { file("s.toml", valid_secrets), true }, { file("u.toml", "\n[deployments]\nstaging = \"x\"\n"), true } });
    ASSERT_TRUE(loaded) << loaded.error().message;
    ASSERT_EQ(loaded->warnings.size(), 1u);
    EXPECT_EQ(loaded->warnings[0], (m_dir / "u.toml").string() + ":3: unknown key deployments.staging (ignored)");
}

TEST_F(ConfigTest, CaFileRelativeToItsFileEmptyForTheSystemAndTheReferenceServersByDefault) {
    fs::create_directories(m_dir / "certs");
    // The opening line of a certificate is enough for the loader, so the test needs no real one.
    file("certs/ca.pem", "-----BEGIN CERTIFICATE-----\n");
    const fs::path secrets = file("s.toml", valid_secrets);

    // The path is resolved from the folder of the file that names it, so it does not depend on
    // where the program was started.
    auto relative = load({ { secrets, true }, { file("r.toml", "[tls]\nca_file = \"certs/ca.pem\"\n"), true } });
    ASSERT_TRUE(relative) << relative.error().message;
    EXPECT_EQ(relative->config.tls.ca_file, m_dir / "certs/ca.pem");

    // Has to run before the reference CA is written below, because that file alone changes the
    // result of the same load.
    auto none = load({ { secrets, true } });
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->config.tls.ca_file.empty());

    // This is below the XDG_DATA_HOME set by the fixture. With the file in place, the load that
    // gave an empty path before now picks it up, although no configuration file mentions it.
    fs::create_directories(m_dir / "xdg-data/ombrelux-server");
    file("xdg-data/ombrelux-server/ca.pem", "-----BEGIN CERTIFICATE-----\n");
    auto reference = load({ { secrets, true } });
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->config.tls.ca_file, m_dir / "xdg-data/ombrelux-server/ca.pem");

    // The reference CA is still there, but a ca_file key written in a file takes precedence over
    // that default, and the path stays empty.
    auto system = load({ { secrets, true }, { file("e.toml", "[tls]\nca_file = \"\"\n"), true } });
    ASSERT_TRUE(system);
    EXPECT_TRUE(system->config.tls.ca_file.empty());
}

TEST_F(ConfigTest, StandardSourcesInOrder) {
    // Restored at the end of this test, before the fixture puts its own variable back.
    ScopedEnv config_home("XDG_CONFIG_HOME", (m_dir / "xdg-config").string());
    const std::vector<fs::path> extra { "one.toml", "two.toml" };
    const auto sources = app::standard_config_sources("/res", extra);
    // Two files from the resources, one from the user's folder and the two extra ones give five.
    // The user's file comes before the extra ones, so a file named explicitly overrides it.
    ASSERT_EQ(sources.size(), 5u);
    EXPECT_EQ(sources[0].path, fs::path("/res/config.toml"));
    EXPECT_EQ(sources[1].path, fs::path("/res/secrets.toml"));
    EXPECT_EQ(sources[2].path, m_dir / "xdg-config/ombrelux/config.toml");
    // Most users will not have this file, so its absence is no error, whereas a file named
    // explicitly has to exist.
    EXPECT_FALSE(sources[2].required);
    EXPECT_EQ(sources[3].path, fs::path("one.toml"));
    EXPECT_TRUE(sources[4].required);
}

TEST_F(ConfigTest, SetUpAttachesTheConfigurationAndTheClientAndTheOptionWins) {
    // Leads to a folder without a configuration, so the developer's own file cannot take part.
    ScopedEnv config_home("XDG_CONFIG_HOME", (m_dir / "xdg-config").string());
    engine::testing::TestEngine env;
    const std::vector<fs::path> files { file("d.toml", "deployment = \"test\"\n") };
    // The file asks for test and the option for local, so the check below can only pass when the
    // option wins.
    ASSERT_TRUE(app::setup_server_access(env.engine(), files, std::string("local")));
    const app::AppConfig* config = env.engine().service<app::AppConfig>();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->deployment, app::server_type::LOCAL_SERVER);
    EXPECT_TRUE(env.engine().service<engine::HttpClient>());

    // A second engine is needed, as the first already holds both services and could not show that
    // a failed set-up attaches none.
    engine::testing::TestEngine other;
    // A number where a name is expected makes the load fail. Afterwards neither the configuration
    // nor the HTTP client may be attached, so that no code finds a half-finished set-up.
    const std::vector<fs::path> broken { file("b.toml", "deployment = 3\n") };
    auto failed = app::setup_server_access(other.engine(), broken, std::nullopt);
    ASSERT_FALSE(failed);
    EXPECT_FALSE(other.engine().service<app::AppConfig>());
    EXPECT_FALSE(other.engine().service<engine::HttpClient>());
}

} // namespace
