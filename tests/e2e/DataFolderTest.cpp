// The data folder as the user set it up: the app creates a missing one private, never changes
// the mode of one that exists (nor of a link's target), and refuses, in one line with status 1,
// one it cannot use. As root and, where privileges can be dropped, as an ordinary user.

#include "tests/e2e/Processes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uid_t nobody = 65534;

fs::path temp_dir(const std::string& tag) {
    std::random_device rd;
    fs::path dir = fs::temp_directory_path() / (tag + "-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir);
    return dir;
}

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

bool can_drop_privileges() { return ::geteuid() == 0 && fs::exists("/usr/bin/setpriv"); }

// The other user must reach the app and the resources it reads (a clone under a folder only
// root may enter cannot be run by anyone else, whatever the data folder).
bool other_user_can_run_the_app() {
    const fs::path secrets = fs::path(OMBRELUX_SOURCE_DIR) / "resources" / "secrets.toml";
    const e2e::Finished probe = e2e::run("/usr/bin/setpriv", { "--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                                               "/usr/bin/test", "-r", secrets.string(), "-a", "-x",
                                                               OMBRELUX_APP_BINARY });
    return probe.status == 0;
}

struct Case {
    const char* name;
    // Prepares the place in `root` and gives the path handed to --data-dir and the folder whose
    // mode is checked afterwards (the link's target for a link).
    std::function<std::pair<fs::path, fs::path>(const fs::path& root, uid_t owner)> setup;
    std::optional<mode_t> mode_set;  // the mode given to an existing folder; absent when missing
    bool usable_by_root;
    bool usable_by_user;
    const char* refusal;             // part of the one line when refused
    bool warns { false };            // others may write in it: one log line says so
};

fs::path folder(const fs::path& path, mode_t mode, uid_t owner) {
    fs::create_directories(path);
    (void)::chown(path.c_str(), owner, owner);
    ::chmod(path.c_str(), mode);
    return path;
}

std::vector<Case> cases() {
    return {
        { "Missing", [](const fs::path& r, uid_t) { return std::pair { r / "new", r / "new" }; }, std::nullopt, true, true, "" },
        { "Existing0755", [](const fs::path& r, uid_t o) { return std::pair { folder(r / "d", 0755, o), r / "d" }; }, 0755, true,
          true, "" },
        { "Sticky1777", [](const fs::path& r, uid_t o) { return std::pair { folder(r / "d", 01777, o), r / "d" }; }, 01777, true,
          true, "", true },
        { "ReadOnly0500", [](const fs::path& r, uid_t o) { return std::pair { folder(r / "d", 0500, o), r / "d" }; }, 0500, true,
          false, "cannot write in" },
        { "LinkToAFolder",
          [](const fs::path& r, uid_t o) {
              folder(r / "target", 0750, o);
              fs::create_symlink(r / "target", r / "link");
              return std::pair { r / "link", r / "target" };
          },
          0750, true, true, "" },
        { "DanglingLink",
          [](const fs::path& r, uid_t) {
              fs::create_symlink(r / "gone", r / "link");
              return std::pair { r / "link", r / "gone" };
          },
          std::nullopt, false, false, "is a link to nothing" },
        { "AFile",
          [](const fs::path& r, uid_t o) {
              e2e::run("/usr/bin/touch", { (r / "file").string() });
              (void)::chown((r / "file").c_str(), o, o);
              return std::pair { r / "file", r / "file" };
          },
          std::nullopt, false, false, "is not a folder" },
    };
}

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class DataFolder : public ::testing::TestWithParam<Case> {
protected:
    void check(bool as_user) {
        const Case& c = GetParam();
        const fs::path root = temp_dir("ombrelux-data-folder");
        ::chmod(root.c_str(), 0755);
        const uid_t owner = as_user ? nobody : ::geteuid();
        auto [given, checked] = c.setup(root, owner);
        const bool usable = as_user || ::geteuid() != 0 ? c.usable_by_user : c.usable_by_root;
        // Missing folder as the user: its parent is the user's own.
        if (as_user && !c.mode_set) (void)::chown(root.c_str(), nobody, nobody);
        for (const char* command : { "list", "logout", "sync", "login" }) {
            SCOPED_TRACE(command);
            std::vector<std::string> args { command, "--data-dir", given.string() };
            const bool login = std::string(command) == "login";
            if (login) args.insert(args.end(), { "--user", "demo", "--password-stdin" });
            fs::path program = OMBRELUX_APP_BINARY;
            if (as_user) {
                args.insert(args.begin(), { "--reuid=65534", "--regid=65534", "--clear-groups", "--", program.string() });
                program = "/usr/bin/setpriv";
            }
            // sync and login need a server; list and logout show a usable folder. A folder that
            // cannot be used stops them all before any request, login included.
            if (usable && (std::string(command) == "sync" || login)) continue;
            const e2e::Finished result = e2e::run(program, args, login ? "some-password\n" : "");
            if (usable) {
                EXPECT_EQ(result.status, 0) << result.err;
                EXPECT_EQ(mode_of(checked), c.mode_set.value_or(0700)) << "the folder's mode";
                const std::string warning = "can be written by other users";
                const std::size_t at = result.err.find(warning);
                EXPECT_EQ(at != std::string::npos, c.warns) << result.err;
                if (at != std::string::npos) {
                    EXPECT_EQ(result.err.find(warning, at + 1), std::string::npos) << "said once";
                }
            } else {
                EXPECT_EQ(result.status, 1) << result.err;
                EXPECT_NE(result.err.find(c.refusal), std::string::npos) << result.err;
                EXPECT_NE(result.err.find(given.string()), std::string::npos) << "names the folder: " << result.err;
                EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
                EXPECT_EQ(result.out, "") << "nothing such as \"signed in\" is said";
                if (c.mode_set) {
                    EXPECT_EQ(mode_of(checked), *c.mode_set);
                }
            }
        }
        EXPECT_FALSE(fs::exists(checked / "token.cookie") && !usable);
        fs::remove_all(root);
    }
};

TEST_P(DataFolder, AsThisUser) { check(false); }

TEST_P(DataFolder, AsAnOrdinaryUser) {
    if (!can_drop_privileges()) GTEST_SKIP() << "needs root and setpriv to run as another user";
    if (!other_user_can_run_the_app()) GTEST_SKIP() << "the build tree is not readable by another user";
    check(true);
}

INSTANTIATE_TEST_SUITE_P(Cases, DataFolder, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
