/*
 * Fills the database with the demo accounts, projects and share code, and does so once. seed_demo
 * renders all panoramas into a temporary folder before it writes anything, then adds users,
 * projects and the share. Two settings record how far it came: demo_seed_started is set before the
 * first user is added, demo_login after the last step. With the first alone present, the next run
 * clears the remains and starts again; with the second present, it returns the stored login.
 */
#include "DemoSeed.h"

#include "Crypto.h"

#include <spawn.h>
#include <sys/wait.h>

#include <optional>
#include <vector>

namespace fs = std::filesystem;

extern char** environ;

namespace {

// The seed also names the output folder in render, so two entries must not share one. The number
// of view names decides how many views are rendered.
struct DemoProject {
    const char* owner;  // nullptr for a sample
    const char* name;
    int seed;
    std::vector<std::string> view_names;
};

// seed_demo relies on this list: an owner other than "demo" is treated as the friend, and at least
// one such entry must exist, because its project is the one that gets shared.
const std::vector<DemoProject>& demo_projects() {
    static const std::vector<DemoProject> projects = {
        {"demo", "Riverside Loft", 11, {"Living Room", "Kitchen", "Terrace"}},
        {"demo", "Garden Pavilion", 12, {"Entrance", "Garden Room"}},
        {nullptr, "Harbour Gallery", 21, {"Main Hall", "Upper Gallery", "Cafe"}},
        {nullptr, "Mountain Chalet", 22, {"Lounge", "Bedroom"}},
        {nullptr, "City Atrium", 23, {"Atrium", "Lobby"}},
        {"friend", "Lake House", 31, {"Deck", "Boathouse"}},
    };
    return projects;
}

} // namespace

// Starts the program, waits for it to end and turns every outcome but exit status 0 into a
// Failure. The path is used as given, since posix_spawn does not search PATH.
std::expected<void, Failure> run_generator(const fs::path& make_panorama, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    std::string program = make_panorama.string();
    argv.push_back(program.data());
    // argv holds plain pointers into program and copies, so neither may change or go away before
    // posix_spawn has returned. The copies exist because argv wants writable characters.
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // Its progress lines go to our stderr, so that stdout carries only the demo login.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, descriptor 1 becomes a duplicate of descriptor 2; the stdout of this process
    // stays as it is.
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (spawned != 0) return std::unexpected(Failure{"cannot run " + program});
    int status = 0;
    // Waiting also reaps the child, which would otherwise stay behind as a zombie. The exit status
    // has a meaning only after a normal exit, hence the order of the tests; a child ended by a
    // signal counts as failed.
    if (waitpid(child, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::unexpected(Failure{program + " failed"});
    return {};
}

namespace {

std::expected<std::vector<ViewFaces>, Failure> render(const fs::path& make_panorama, const fs::path& work, const DemoProject& project) {
    const fs::path out = work / std::to_string(project.seed);
    // For Riverside Loft this asks for 3 views with seed 11 in the folder "11" below work. The
    // label contains a blank and still arrives as one argument.
    auto ran = run_generator(make_panorama, {"project", "--out", out.string(), "--views", std::to_string(project.view_names.size()),
                                             "--first-id", "1", "--size", "1024", "--format", "jpg", "--seed",
                                             std::to_string(project.seed), "--label", project.name});
    if (!ran) return std::unexpected(ran.error());
    return read_views(out);
}

// Removes what a seed that stopped half-way left behind, so the next seed starts clean.
std::expected<void, Failure> forget_partial_seed(Backend& backend) {
    // A seed can stop at any step, so a missing user is skipped and not an error. The projects go
    // first, while the user's id is still there to list them by.
    for (const char* name : {"demo", "friend"}) {
        auto user = backend.users().find(name);
        if (!user) return std::unexpected(user.error());
        if (!*user) continue;
        auto projects = backend.projects().list((*user)->id);
        if (!projects) return std::unexpected(projects.error());
        for (const ProjectRecord& project : *projects)
            if (auto ok = backend.projects().remove(project.id); !ok) return std::unexpected(ok.error());
        if (auto ok = backend.users().remove(name); !ok) return std::unexpected(ok.error());
    }
    // Samples have no owner to find them by, so they are recognised by name among the projects
    // without one. Samples with other names stay.
    auto samples = backend.projects().list(std::nullopt);
    if (!samples) return std::unexpected(samples.error());
    for (const ProjectRecord& sample : *samples)
        for (const DemoProject& demo : demo_projects())
            if (!demo.owner && sample.name == demo.name)
                if (auto ok = backend.projects().remove(sample.id); !ok) return std::unexpected(ok.error());
    return {};
}

} // namespace

// Returns the stored login when the seed was completed before, else builds the data set. Failures
// up to the started mark leave no new account or project; a failure after it is cleared up by the
// next call.
std::expected<DemoLogin, Failure> seed_demo(Backend& backend, const fs::path& make_panorama) {
    auto done = backend.setting("demo_login");
    if (!done) return std::unexpected(done.error());
    if (*done) {
        // The setting holds the password, a blank and the share code. The password is hex and
        // contains no blank, so the first one is the separator.
        const auto space = (*done)->find(' ');
        if (space == std::string::npos) return std::unexpected(Failure{"stored demo login is damaged"});
        return DemoLogin{"demo", (*done)->substr(0, space), (*done)->substr(space + 1)};
    }
    std::error_code ec;
    // Tested after the stored login, so that a finished seed can be reported even where the
    // generator is absent.
    if (!fs::exists(make_panorama, ec))
        return std::unexpected(Failure{"the panorama generator is not built: " + make_panorama.string() +
                                       " (build the make-panorama target or pass --make-panorama PATH)"});
    // Render everything first: a generator that fails leaves the database as it was.
    const fs::path work = backend.data_dir() / ("seed-" + random_hex(4));
    fs::create_directories(work, ec);
    // Removes the rendered files on every way out of the function, including the early returns on
    // failure. It lives until the end, so the files are still there while the projects are
    // created.
    struct Cleanup {
        fs::path path;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } cleanup{work};
    // Entry i holds the views of demo_projects()[i]; the loop that creates the projects relies on
    // that order.
    std::vector<std::vector<ViewFaces>> rendered;
    for (const DemoProject& project : demo_projects()) {
        auto views = render(make_panorama, work, project);
        if (!views) return std::unexpected(views.error());
        rendered.push_back(std::move(*views));
    }

    // A seed that stopped half-way is cleared; accounts of the same names made by hand are not touched.
    auto started = backend.setting("demo_seed_started");
    if (!started) return std::unexpected(started.error());
    // The mark without a demo_login means that an earlier seed got past the name check below, so
    // accounts with these names are taken as its own and removed.
    if (*started) {
        if (auto ok = forget_partial_seed(backend); !ok) return std::unexpected(ok.error());
    } else {
        for (const char* name : {"demo", "friend"}) {
            auto user = backend.users().find(name);
            if (!user) return std::unexpected(user.error());
            if (*user) return std::unexpected(Failure{std::string("a user named ") + name + " exists already; the demo seed needs that name"});
        }
    }
    // Must come after the name check and before the first account. Set earlier, a refused seed
    // would make the next run delete accounts made by hand; set later, a stop in between would
    // leave a user that the next run refuses to touch.
    if (auto ok = backend.set_setting("demo_seed_started", "1"); !ok) return std::unexpected(ok.error());

    // The demo password is random, not a well-known word; it is kept so that reseeding can print it.
    const DemoLogin login{"demo", random_hex(6), ""};
    auto demo = backend.users().add("demo", login.password);
    if (!demo) return std::unexpected(demo.error());
    // This password is neither stored in a setting nor returned.
    auto friend_user = backend.users().add("friend", random_hex(16));
    if (!friend_user) return std::unexpected(friend_user.error());

    std::optional<std::int64_t> shared_project;
    for (std::size_t i = 0; i < demo_projects().size(); ++i) {
        const DemoProject& project = demo_projects()[i];
        std::optional<std::int64_t> owner;
        // Stays empty for a sample, which create then receives as having no owner.
        if (project.owner) owner = std::string(project.owner) == "demo" ? demo->id : friend_user->id;
        auto created = backend.projects().create(owner, project.name, rendered[i], project.view_names);
        if (!created) return std::unexpected(created.error());
        // An empty owner does not compare equal to an id, so samples are passed over. With several
        // friend projects the last one would be shared.
        if (owner == friend_user->id) shared_project = created->id;
    }
    auto code = backend.shares().share(*shared_project, ShareKind::code, "Demo user");
    if (!code) return std::unexpected(code.error());
    // Has to be the last write, because its presence is what marks the seed as complete.
    // demo_seed_started may stay, since this setting is looked at first.
    if (auto ok = backend.set_setting("demo_login", login.password + " " + *code); !ok) return std::unexpected(ok.error());
    return DemoLogin{login.user, login.password, *code};
}
