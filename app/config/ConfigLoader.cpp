/*
 * Builds the AppConfig by laying TOML files over the built-in defaults in list order, so a later
 * file's value replaces an earlier one's. load_config passes each source to read_one, whose
 * FileReader walks the tables and looks up each dotted key in the rule table; the rule checks the
 * value and stores it. A bad value ends the load with its file and line, while an unknown key only
 * adds a warning. The CA fallback and the check for absent secrets come last, because any file may
 * still supply them. standard_config_sources gives the usual list and so decides which file wins.
 */
#include "app/config/ConfigLoader.h"

#include <toml++/toml.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <functional>
#include <sstream>

namespace app {

namespace fs = std::filesystem;

namespace {

// ---- Value checks ---------------------------------------------------------------------------
enum class Charset { LowerAndDigits, LettersAndDigits };

// Plain ASCII ranges, so the result does not depend on the locale and bytes above 0x7f are
// refused.
bool in_charset(char c, Charset set) {
    const bool digit = c >= '0' && c <= '9';
    const bool lower = c >= 'a' && c <= 'z';
    const bool upper = c >= 'A' && c <= 'Z';
    switch (set) {
    case Charset::LowerAndDigits: return digit || lower;
    case Charset::LettersAndDigits: return digit || lower || upper;
    }
    return false;
}

// Never quotes the value: secrets stay out of error lines.
std::optional<std::string> secret_problem(std::string_view value, std::size_t length, Charset set) {
    const std::string chars = set == Charset::LowerAndDigits ? "lower-case letters and digits" : "letters and digits";
    const std::string want = "must be " + std::to_string(length) + " " + chars;
    // A value of 26 characters where 27 are wanted gives "must be 27 lower-case letters and
    // digits, has 26 characters".
    if (value.size() != length) return want + ", has " + std::to_string(value.size()) + " characters";
    for (char c : value)
        if (!in_charset(c, set)) return want + ", has another character";
    return std::nullopt;
}

bool valid_host(std::string_view host) {
    if (host.empty()) return false;
    // A bracketed IPv6 host such as [::1] is handled apart, because its colons would fail the
    // character test below. The size test refuses an empty pair of brackets.
    if (host.front() == '[') return host.size() > 2 && host.back() == ']';
    for (char c : host)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'))
            return false;
    return true;
}

bool valid_port(std::string_view port) {
    // At most five digits keeps value at 99999 or less, so the int cannot overflow; the range test
    // at the end then refuses 0 and 65536.
    if (port.empty() || port.size() > 5) return false;
    int value = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 65535;
}

// Looser than base_url_problem, since a page has a path: only the part up to the first slash is
// examined, or the whole rest when there is no slash.
std::optional<std::string> page_problem(std::string_view url) {
    if (!url.starts_with("https://")) return "must be an https:// address";
    std::string_view rest = url.substr(8);
    const std::string_view authority = rest.substr(0, rest.find('/'));
    const auto colon = authority.rfind(':');
    // A colon with a ']' after it lies inside an IPv6 host and starts no port. In [::1] the last
    // colon is such a one; in [::1]:8443 the last colon comes after the bracket, so a port
    // follows.
    const bool has_port = colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos;
    if (!valid_host(has_port ? authority.substr(0, colon) : authority)) return "has no valid host";
    return std::nullopt;
}

std::optional<std::string> email_problem(std::string_view value) {
    // Exactly one @ is allowed, with at least one character on each side.
    const auto at = value.find('@');
    if (at == std::string_view::npos || at == 0 || at + 1 == value.size() || value.find('@', at + 1) != std::string_view::npos)
        return "must be an e-mail address";
    // These characters would let in a list of addresses or a display name with the address in
    // angle brackets.
    if (value.find_first_of(" \t\r\n,;<>") != std::string_view::npos) return "must be one e-mail address";
    return std::nullopt;
}

// ---- Key table ------------------------------------------------------------------------------
struct ApplyContext {
    // What a rule may touch while one file is read. config and ca_file_set are the same objects
    // for all files of a load; file changes with each one, and relative paths are resolved against
    // it.
    AppConfig& config;
    const fs::path& file;
    bool& ca_file_set;
};

// Applies one value; returns the problem when it is unusable.
using Apply = std::function<std::optional<std::string>(const toml::node&, ApplyContext&)>;

struct KeyRule {
    std::string_view key;  // dotted: "deployments.local"
    Apply apply;
};

// Makes a rule for a string setting out of a check and a function that finds the field. Both are
// captured by value, because the rule sits in a static table long after this call. The field is
// written only after the check passes, so a refused value leaves it as it was.
Apply text(std::function<std::optional<std::string>(std::string_view)> check,
           std::function<std::string&(AppConfig&)> field) {
    return [check, field](const toml::node& node, ApplyContext& ctx) -> std::optional<std::string> {
        const auto* value = node.as_string();
        if (!value) return "must be a string";
        const std::string& s = value->get();
        if (auto problem = check(s)) return problem;
        field(ctx.config) = s;
        return std::nullopt;
    };
}

Apply secret(std::size_t length, Charset set, std::string Secrets::*member) {
    return text([length, set](std::string_view v) { return secret_problem(v, length, set); },
                [member](AppConfig& c) -> std::string& { return c.secrets.*member; });
}

// mock chooses between the two DeploymentUrls sets, so a "mock." key and its "deployments." twin
// share the same member and the same check.
Apply base_url(std::string DeploymentUrls::*member, bool mock) {
    return text(base_url_problem, [member, mock](AppConfig& c) -> std::string& {
        return mock ? c.mock.*member : c.deployments.*member;
    });
}

Apply page(std::string WebPages::*member) {
    return text(page_problem, [member](AppConfig& c) -> std::string& { return c.pages.*member; });
}

Apply number(float VrSettings::*member, double low, double high) {
    return [member, low, high](const toml::node& node, ApplyContext& ctx) -> std::optional<std::string> {
        std::optional<double> value = node.value<double>();
        // A whole number such as 40 is accepted as well as 40.0. TOML can also write nan and inf:
        // nan would slip through the range test below, since both of its comparisons are false, so
        // isfinite has to stop it here.
        if (!node.is_number() || !value || !std::isfinite(*value)) return "must be a number";
        if (*value < low || *value > high) {
            std::ostringstream out;
            out << "must be between " << low << " and " << high;
            return out.str();
        }
        ctx.config.vr.*member = static_cast<float>(*value);
        return std::nullopt;
    };
}

std::optional<std::string> apply_browser_style(const toml::node& node, ApplyContext& ctx) {
    const auto* value = node.as_string();
    if (!value) return "must be a string";
    if (value->get() == "standard") ctx.config.browser.style = BrowserStyle::standard;
    else if (value->get() == "legacy") ctx.config.browser.style = BrowserStyle::legacy;
    else return "must be standard or legacy";
    return std::nullopt;
}

std::optional<std::string> apply_deployment(const toml::node& node, ApplyContext& ctx) {
    const auto* value = node.as_string();
    if (!value) return "must be a string";
    auto type = server_type_from_name(value->get());
    if (!type) return "must be local, test, chinese or production";
    ctx.config.deployment = type;
    return std::nullopt;
}

std::optional<std::string> apply_face_size_cap(const toml::node& node, ApplyContext& ctx) {
    const auto* value = node.as_integer();
    if (!value) return "must be a whole number";
    // Tested on the 64-bit TOML integer, before the cast, so a huge value is refused instead of
    // being wrapped into an int.
    if (value->get() < 1 || value->get() > 65536) return "must be between 1 and 65536";
    ctx.config.viewer.face_size_cap = static_cast<int>(value->get());
    return std::nullopt;
}

std::optional<std::string> apply_ca_file(const toml::node& node, ApplyContext& ctx) {
    const auto* value = node.as_string();
    if (!value) return "must be a string";
    // Set before the value is examined, so that an empty string counts as a choice too: it selects
    // the system's CAs, and load_config then leaves out its fallback to the reference server's CA.
    ctx.ca_file_set = true;
    fs::path path = value->get();
    if (path.empty()) {
        ctx.config.tls.ca_file.clear();  // the system's CAs
        return std::nullopt;
    }
    // A relative path starts from the folder of the configuration file that names it, not from the
    // working directory, so the same file means the same CA wherever the app is started.
    if (path.is_relative()) path = ctx.file.parent_path() / path;
    // With an error code the test returns false on a file system error instead of throwing, and
    // the load ends with an ordinary message.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return "names " + path.string() + ", which is not a readable file";
    // The HTTP client reads PEM bundles; a file without one certificate would fail every request.
    std::ifstream in(path, std::ios::binary);
    if (!in) return "names " + path.string() + ", which is not a readable file";
    const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (pem.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
        return "names " + path.string() + ", which holds no PEM certificate";
    ctx.config.tls.ca_file = path;
    return std::nullopt;
}

// The full list of accepted keys; a setting without a row here is reported as unknown and ignored.
// A new secret needs a row in check_secrets as well, or nobody notices when it has no value.
const std::vector<KeyRule>& key_rules() {
    using S = Secrets;
    using D = DeploymentUrls;
    // Built on the first call and never changed, so the pointers find_key returns stay valid. The
    // keys are views of string literals, which live as long as the program.
    static const std::vector<KeyRule> specs = {
        { "deployment", apply_deployment },
        { "deployments.local", base_url(&D::local, false) },
        { "deployments.test", base_url(&D::test, false) },
        { "deployments.chinese", base_url(&D::chinese, false) },
        { "deployments.production", base_url(&D::production, false) },
        { "mock.local", base_url(&D::local, true) },
        { "mock.test", base_url(&D::test, true) },
        { "mock.chinese", base_url(&D::chinese, true) },
        { "mock.production", base_url(&D::production, true) },
        { "pages.register", page(&WebPages::register_page) },
        { "pages.forgot_password", page(&WebPages::forgot_password_page) },
        { "pages.chinese_register", page(&WebPages::chinese_register_page) },
        { "pages.maker_site", page(&WebPages::maker_site) },
        { "browser.style", apply_browser_style },
        { "secrets.code_lookup", secret(27, Charset::LowerAndDigits, &S::code_lookup) },
        { "secrets.view_archive", secret(27, Charset::LowerAndDigits, &S::view_archive) },
        { "secrets.share_exists", secret(28, Charset::LettersAndDigits, &S::share_exists) },
        { "secrets.delete_project", secret(22, Charset::LettersAndDigits, &S::delete_project) },
        { "secrets.share", secret(20, Charset::LowerAndDigits, &S::share) },
        { "secrets.contacts", secret(26, Charset::LettersAndDigits, &S::contacts) },
        { "secrets.withdraw", secret(28, Charset::LettersAndDigits, &S::withdraw) },
        { "share.maker_email", text(email_problem, [](AppConfig& c) -> std::string& { return c.share.maker_email; }) },
        { "vr.k1", number(&VrSettings::k1, -10.0, 10.0) },
        { "vr.k2", number(&VrSettings::k2, -10.0, 10.0) },
        { "vr.fov_degrees", number(&VrSettings::fov_degrees, 1.0, 179.0) },
        { "vr.lens_separation_mm", number(&VrSettings::lens_separation_mm, 1.0, 200.0) },
        { "viewer.face_size_cap", apply_face_size_cap },
        { "tls.ca_file", apply_ca_file },
    };
    return specs;
}

// Returns null for an unknown key and also for a plain section name such as "deployments", which
// is how walk knows that it has to go down into the table.
const KeyRule* find_key(std::string_view key) {
    for (const KeyRule& rule : key_rules())
        if (rule.key == key) return &rule;
    return nullptr;
}

std::string where(const fs::path& file, const toml::source_region& region) {
    return file.string() + ":" + std::to_string(region.begin.line);
}

// ---- Reading one file -----------------------------------------------------------------------
struct FileReader {
    ApplyContext& ctx;
    std::vector<std::string>& warnings;

    // Goes through the tables depth first and joins names with dots: for k1 under [vr], the key
    // "vr" has no rule and is a table, so walk calls itself with the prefix "vr" and finds the
    // rule "vr.k1".
    std::optional<ConfigError> walk(const toml::table& table, const std::string& prefix) {
        for (const auto& [name, node] : table) {
            const std::string key = prefix.empty() ? std::string(name.str()) : prefix + "." + std::string(name.str());
            const KeyRule* rule = find_key(key);
            // The rule is looked up before the node's type matters. A table written where a value
            // belongs, such as [deployment], therefore reaches the rule and fails with "must be a
            // string". An unknown section gets no warning itself, but its keys do.
            if (!rule && node.is_table()) {
                if (auto error = walk(*node.as_table(), key)) return error;
                continue;
            }
            if (!rule) {
                warnings.push_back(where(ctx.file, node.source()) + ": unknown key " + key + " (ignored)");
                continue;
            }
            // The first problem ends the walk. Values stored before it remain in the config, but
            // load_config returns the error in its place.
            if (auto problem = rule->apply(node, ctx))
                return ConfigError { where(ctx.file, node.source()) + ": key " + key + " " + *problem };
        }
        return std::nullopt;
    }
};

std::optional<ConfigError> read_one(const ConfigSource& source, ApplyContext& ctx, std::vector<std::string>& warnings) {
    std::error_code ec;
    // Only absence is forgiven, and only for an optional source: a file that exists but cannot be
    // parsed, or holds a bad value, ends the load even when it is not required.
    if (!fs::exists(source.path, ec)) {
        if (!source.required) return std::nullopt;
        return ConfigError { source.path.string() + ": no such configuration file" };
    }
    if (!fs::is_regular_file(source.path, ec)) return ConfigError { source.path.string() + ": not a configuration file (a folder or a device)" };
    toml::table table;
    try {
        // The parser reports syntax errors by throwing; they are turned into a ConfigError here,
        // so callers have one kind of failure to handle.
        table = toml::parse_file(source.path.string());
    } catch (const toml::parse_error& e) {
        return ConfigError { source.path.string() + ":" + std::to_string(e.source().begin.line) + ": " +
                             std::string(e.description()) };
    }
    FileReader reader { ctx, warnings };
    return reader.walk(table, "");
}

// Works on the merged result, so each secret may come from a different file. The rules have
// already checked the form, and as they accept no empty secret, an empty one here means that no
// file gave it. The error names the first one lacking a value and lists the files searched.
std::optional<ConfigError> check_secrets(const AppConfig& config, std::span<const ConfigSource> sources) {
    const std::pair<std::string_view, const std::string*> secrets[] = {
        { "code_lookup", &config.secrets.code_lookup }, { "view_archive", &config.secrets.view_archive },
        { "share_exists", &config.secrets.share_exists }, { "delete_project", &config.secrets.delete_project },
        { "share", &config.secrets.share }, { "contacts", &config.secrets.contacts },
        { "withdraw", &config.secrets.withdraw },
    };
    for (const auto& [name, value] : secrets) {
        if (!value->empty()) continue;
        std::string files;
        for (const ConfigSource& s : sources) files += (files.empty() ? "" : ", ") + s.path.string();
        return ConfigError { "key secrets." + std::string(name) + " has no value in any configuration file (" + files + ")" };
    }
    return std::nullopt;
}

// A variable that is set but empty counts as unset, so the callers fall back to their defaults in
// both cases.
fs::path env_path(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? fs::path(value) : fs::path();
}

} // namespace

std::optional<std::string> base_url_problem(std::string_view url) {
    if (!url.starts_with("https://")) return "must be an https:// address";
    const std::string_view authority = url.substr(8);
    // Once this passes, the rest of the address is nothing but host and port, so the code below
    // can split it at the last colon.
    if (authority.find_first_of("/?#") != std::string_view::npos) return "must have no path and no trailing slash";
    // Has to come before the port is split off: in user:pw@host the last colon would make
    // "pw@host" look like a port, and the message would blame the port.
    if (authority.find('@') != std::string_view::npos) return "must have no user name";
    const auto colon = authority.rfind(':');
    const bool has_port = colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos;
    if (!valid_host(has_port ? authority.substr(0, colon) : authority)) return "has no valid host";
    if (has_port && !valid_port(authority.substr(colon + 1))) return "has an invalid port";
    return std::nullopt;
}

// Follows the XDG rule for data files: XDG_DATA_HOME, else .local/share under HOME. The result is
// empty when neither is set, and it may name a file that does not exist, so load_config tests
// both.
fs::path reference_ca_file() {
    fs::path data = env_path("XDG_DATA_HOME");
    if (data.empty()) {
        const fs::path home = env_path("HOME");
        if (home.empty()) return {};
        data = home / ".local" / "share";
    }
    return data / "ombrelux-server" / "ca.pem";
}

// The order is the precedence, lowest first: the app's own files, then the user's, then the extra
// ones. The user's file may be absent, while each of the others must exist. An empty resources_dir
// leaves out both of the app's files, and the secrets must then come from elsewhere.
std::vector<ConfigSource> standard_config_sources(const fs::path& resources_dir, std::span<const fs::path> extra_files) {
    std::vector<ConfigSource> sources;
    if (!resources_dir.empty()) {
        sources.push_back({ resources_dir / "config.toml", true });
        sources.push_back({ resources_dir / "secrets.toml", true });
    }
    fs::path user = env_path("XDG_CONFIG_HOME");
    if (user.empty() && !env_path("HOME").empty()) user = env_path("HOME") / ".config";
    if (!user.empty()) sources.push_back({ user / "ombrelux" / "config.toml", false });
    for (const fs::path& extra : extra_files) sources.push_back({ extra, true });
    return sources;
}

std::expected<LoadedConfig, ConfigError> load_config(std::span<const ConfigSource> sources) {
    LoadedConfig loaded;
    // One flag for the whole list, so a tls.ca_file in one file still counts after later files
    // that do not mention it.
    bool ca_file_set = false;
    for (const ConfigSource& source : sources) {
        // Each round writes into the same loaded.config; that is what lets a later file override
        // single keys and leave the rest alone.
        ApplyContext ctx { loaded.config, source.path, ca_file_set };
        if (auto error = read_one(source, ctx, loaded.warnings)) return std::unexpected(*error);
    }
    // The reference CA is used only when no file mentioned the key and the file is there;
    // otherwise ca_file stays empty, which stands for the system's CAs.
    if (!ca_file_set) {
        std::error_code ec;
        if (const fs::path ca = reference_ca_file(); !ca.empty() && fs::is_regular_file(ca, ec))
            loaded.config.tls.ca_file = ca;
    }
    if (auto error = check_secrets(loaded.config, sources)) return std::unexpected(*error);
    return loaded;
}

std::optional<std::string> DeploymentUrls::base_url(server_type type) const {
    switch (type) {
    case server_type::LOCAL_SERVER: return local;
    case server_type::TEST_SERVER: return test;
    case server_type::CHINESE_SERVER: return chinese;
    case server_type::PRODUCTION_SERVER: return production;
    }
    // Reached only by a number cast to server_type that matches none of the cases above.
    return std::nullopt;
}

} // namespace app
