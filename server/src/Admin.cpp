/*
 * Carries out one admin command on the data folder and turns the outcome into an exit status, 0 or
 * 1. run_admin takes the first argument as the command, splits the rest into options and
 * positional words, and hands them to the function for that command. That function checks its
 * input, calls the stores of the Backend and prints the result to context.out. A store call that
 * fails, or a name or id that is not found, ends the command early through fail, which writes to
 * context.err. The lookups give two layers: the outer one is a failure of the store, the inner one
 * says whether the thing exists.
 */
#include "Admin.h"

#include "Crypto.h"
#include "DemoSeed.h"
#include "Names.h"

#include <fstream>
#include <iostream>
#include <map>

namespace fs = std::filesystem;

namespace {

// "--name value" options after the command; repeated options keep every value.
using Options = std::multimap<std::string, std::string>;

// Starts at 1 because arguments[0] is the command itself. "add-project --user ann --from a --from
// b" gives user=ann, from=a and from=b, with no positional words.
std::expected<std::pair<Options, std::vector<std::string>>, Failure> split_options(const std::vector<std::string>& arguments) {
    Options options;
    std::vector<std::string> positional;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (!arguments[i].starts_with("--")) {
            positional.push_back(arguments[i]);
            continue;
        }
        // The next argument is the value whatever it looks like, even when it begins with "--"; an
        // option in last place has none and fails the whole split.
        if (i + 1 >= arguments.size()) return std::unexpected(Failure{arguments[i] + " needs a value"});
        options.emplace(arguments[i].substr(2), arguments[i + 1]);
        ++i;
    }
    return std::pair{options, positional};
}

// nullopt means the option was not given, which keeps it apart from an option given with an empty
// value.
std::optional<std::string> one(const Options& options, const std::string& name) {
    auto found = options.find(name);
    if (found == options.end()) return std::nullopt;
    return found->second;
}

// A multimap keeps equal keys in the order they were inserted, so the values come back in
// command-line order. An absent option gives an empty vector.
std::vector<std::string> all(const Options& options, const std::string& name) {
    std::vector<std::string> values;
    for (auto [it, end] = options.equal_range(name); it != end; ++it) values.push_back(it->second);
    return values;
}

// Returns the exit status, so that a command can report and leave in a single "return fail(...)".
int fail(AdminContext& context, const std::string& message) {
    context.err << "error: " << message << "\n";
    return 1;
}

// The password is the first line of the input stream; anything after it is left unread. With no
// input the password is empty and goes to users().add like that.
int add_user(AdminContext& context, const std::vector<std::string>& positional) {
    if (positional.size() != 1) return fail(context, "add-user NAME, with the password on stdin");
    std::string password;
    std::getline(context.in, password);
    // getline drops the "\n" but keeps the "\r" of a CRLF line, which would otherwise become part
    // of the password.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    auto user = context.backend.users().add(positional[0], password);
    if (!user) return fail(context, user.error().message);
    context.out << "user " << user->name << " id " << user->id << "\n";
    return 0;
}

// A JPEG or PNG file, by its first bytes: an equirectangular render, one view.
bool is_picture_file(const fs::path& source) {
    std::error_code ec;
    // A folder or a missing path is no picture here and goes on to read_views, which then reports
    // on it. The error code keeps the test from throwing.
    if (!fs::is_regular_file(source, ec)) return false;
    std::ifstream in(source, std::ios::binary);
    char head[8] = {};
    in.read(head, sizeof head);
    // gcount keeps the view to the bytes really read, so a file shorter than eight bytes is not
    // matched against the zeros left in head.
    const std::string_view bytes(head, static_cast<std::size_t>(in.gcount()));
    return bytes.starts_with("\xff\xd8\xff") || bytes.starts_with("\x89PNG\r\n\x1a\n");
}

// A folder of work files in the data folder, removed with everything in it when done.
struct WorkFolder {
    // Empty until the first picture needs the folder; the destructor then has nothing to remove.
    fs::path path;
    // How many pictures were given a subfolder so far, and so the name of the next one.
    int used { 0 };
    ~WorkFolder() {
        // The clean-up runs on every way out of add_project, error returns included, so a failed
        // removal is dropped instead of thrown from a destructor.
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
};

// The views of one --from source; a picture is cut into six faces by the panorama generator.
std::expected<std::vector<ViewFaces>, Failure> read_source(AdminContext& context, const fs::path& source, WorkFolder& work) {
    // Sources that are not pictures are read where they lie; they need neither the generator nor
    // the work folder.
    if (!is_picture_file(source)) return read_views(source);
    std::error_code ec;
    if (!fs::exists(context.make_panorama, ec))
        return std::unexpected(Failure{"the panorama generator is not built: " + context.make_panorama.string() +
                                       " (build the make-panorama target or pass --make-panorama PATH)"});
    // Made once per command, at the first picture, and shared by the later ones. The random part
    // of the name keeps two imports running at the same time apart.
    if (work.path.empty()) {
        work.path = context.backend.data_dir() / ("import-" + random_hex(4));
        fs::create_directories(work.path, ec);
        if (ec) return std::unexpected(Failure{"cannot create " + work.path.string() + ": " + ec.message()});
    }
    // Each picture gets a subfolder of its own, so faces of different pictures cannot mix. For a
    // picture, a folder and another picture the outputs are "0" and "1"; the folder takes no
    // number.
    const fs::path out = work.path / std::to_string(work.used++);
    // An absolute path never reads as an option of the generator.
    auto cut = run_generator(context.make_panorama, {"from-equirect", fs::absolute(source).string(), "--out", out.string()});
    if (!cut) return std::unexpected(Failure{"cannot cut " + source.string() + " into faces: " + cut.error().message});
    return read_views(out);
}

// Serves both add-project and add-sample. A sample has no owner, so --user is neither needed nor
// looked at for it.
int add_project(AdminContext& context, const Options& options, bool sample) {
    const auto name = one(options, "name");
    const auto sources = all(options, "from");
    if (!name || sources.empty()) return fail(context, "--name and at least one --from are needed");
    // Stays empty for a sample, and create is given it that way.
    std::optional<std::int64_t> owner;
    if (!sample) {
        const auto user_name = one(options, "user");
        if (!user_name) return fail(context, "--user is needed");
        auto user = context.backend.users().find(*user_name);
        if (!user) return fail(context, user.error().message);
        if (!*user) return fail(context, "no user " + *user_name);
        owner = (*user)->id;
    }
    std::vector<ViewFaces> views;
    // Lives until the function returns, so the faces cut from pictures are still on disk while
    // create runs.
    WorkFolder work;
    for (const std::string& source : sources) {
        auto read = read_source(context, source, work);
        if (!read) return fail(context, read.error().message);
        // One source can hold several views; they are appended in the order of the --from options.
        // Since create comes after the loop, a source that cannot be read leaves no project
        // behind.
        for (ViewFaces& view : *read) views.push_back(std::move(view));
    }
    auto project = context.backend.projects().create(owner, *name, views, all(options, "view-name"));
    if (!project) return fail(context, project.error().message);
    context.out << (sample ? "sample " : "project ") << project->id << " \"" << project->name << "\" with " << project->views.size()
                << " views\n";
    return 0;
}

// Prints the new code alone on its line, with no label around it.
int share(AdminContext& context, const Options& options) {
    const auto project_id = one(options, "project");
    const auto contact = one(options, "contact");
    // The digits test has to come before std::stoll further down, which throws on text that is not
    // a number.
    if (!project_id || !contact || !is_decimal_id(*project_id)) return fail(context, "--project ID and --contact NAME are needed");
    // check_contact_name gives back the text of the problem, or nothing when the name will do.
    if (auto problem = check_contact_name(*contact)) return fail(context, *problem);
    auto project = context.backend.projects().find(std::stoll(*project_id));
    if (!project) return fail(context, project.error().message);
    // A sample is refused with the same message as an id that does not exist: codes are issued
    // here for projects that have an owner.
    if (!*project || (*project)->is_sample()) return fail(context, "no user project " + *project_id);
    auto code = context.backend.shares().share((*project)->id, ShareKind::code, *contact);
    if (!code) return fail(context, code.error().message);
    context.out << *code << "\n";
    return 0;
}

// Writes one line per record with tabs between the fields. Without a word, or with an unknown one,
// it falls through to the usage message at the end.
int list(AdminContext& context, const std::vector<std::string>& positional) {
    const std::string what = positional.empty() ? "" : positional[0];
    Backend& backend = context.backend;
    if (what == "users") {
        auto users = backend.users().list();
        if (!users) return fail(context, users.error().message);
        for (const User& user : *users) context.out << user.id << "\t" << user.name << "\n";
        return 0;
    }
    if (what == "projects") {
        auto projects = backend.projects().list_all();
        if (!projects) return fail(context, projects.error().message);
        for (const ProjectRecord& project : *projects) {
            // owner_id is read only after is_sample has ruled out a project without an owner. A
            // line looks like "7, user 2, Loft, views 11:Hall 12:Bath", with tabs in place of the
            // commas.
            context.out << project.id << "\t" << (project.is_sample() ? std::string("sample") : "user " + std::to_string(*project.owner_id))
                        << "\t" << project.name << "\tviews";
            for (const ViewRecord& view : project.views) context.out << " " << view.id << ":" << view.name;
            context.out << "\n";
        }
        return 0;
    }
    if (what == "shares") {
        auto shares = backend.shares().list_all();
        if (!shares) return fail(context, shares.error().message);
        for (const ShareRecord& share : *shares)
            context.out << share.code << "\t" << (share.kind == ShareKind::email ? "email" : "code") << "\tproject "
                        << (share.project_id ? std::to_string(*share.project_id) : "-") << "\t" << share.contact << "\t"
                        << (share.withdrawn ? "withdrawn" : "live") << "\n";
        return 0;
    }
    if (what == "outbox") {
        auto messages = backend.outbox().list();
        if (!messages) return fail(context, messages.error().message);
        auto key = backend.admin_key();
        if (!key) return fail(context, key.error().message);
        // Empty until a server has noted its address; the lines below then show the bare path
        // without a host.
        auto base = backend.setting(served_at_setting);
        if (!base) return fail(context, base.error().message);
        for (const OutboxMessage& message : *messages)
            context.out << message.id << "\t" << message.kind << "\t" << message.recipient << "\t" << message.project << "\t"
                        << base->value_or("") << admin_outbox_path(message.id, *key) << "\n";
        return 0;
    }
    return fail(context, "list users|projects|shares|outbox");
}

int outbox(AdminContext& context, const Options& options, const std::vector<std::string>& positional) {
    // Without an id this is the same as "list outbox".
    if (positional.empty()) return list(context, {"outbox"});
    if (!is_decimal_id(positional[0])) return fail(context, "outbox ID [--html FILE]");
    auto message = context.backend.outbox().find(std::stoll(positional[0]));
    if (!message) return fail(context, message.error().message);
    if (!*message) return fail(context, "no message " + positional[0]);
    context.out << "To: " << (*message)->recipient << "\nProject: " << (*message)->project << "\nSubject: " << (*message)->subject
                << "\n\n" << (*message)->body;
    // A message without an HTML page ends here, before the link and before --html is looked at.
    if (!(*message)->html) return 0;
    auto key = context.backend.admin_key();
    auto base = context.backend.setting(served_at_setting);
    // The link is an extra: if the key or the address cannot be read it is left out, and the
    // command goes on.
    if (key && base)
        context.out << "\nHTML page: " << base->value_or("") << admin_outbox_path((*message)->id, *key) << " (from this machine only)\n";
    if (const auto file = one(options, "html")) {
        std::ofstream html(*file, std::ios::binary);
        html << *(*message)->html;
        // This also catches a file that could not be opened, because writing to an unopened stream
        // sets its error state.
        if (!html) return fail(context, "cannot write " + *file);
        context.out << "wrote " << *file << "\n";
    }
    return 0;
}

int withdraw(AdminContext& context, const std::vector<std::string>& positional) {
    if (positional.size() != 1) return fail(context, "withdraw CODE");
    auto withdrawn = context.backend.shares().withdraw_code(positional[0]);
    if (!withdrawn) return fail(context, withdrawn.error().message);
    // The call itself worked but matched nothing, which still counts as an error for the exit
    // status.
    if (!*withdrawn) return fail(context, "no live share with code " + positional[0]);
    context.out << "withdrawn " << positional[0] << "\n";
    return 0;
}

int delete_user(AdminContext& context, const std::vector<std::string>& positional) {
    if (positional.size() != 1) return fail(context, "delete-user NAME");
    auto user = context.backend.users().find(positional[0]);
    if (!user) return fail(context, user.error().message);
    if (!*user) return fail(context, "no user " + positional[0]);
    auto projects = context.backend.projects().list((*user)->id);
    if (!projects) return fail(context, projects.error().message);
    // Projects go before their owner. If one removal fails the user is still there, so the same
    // command can be run again for the rest.
    for (const ProjectRecord& project : *projects)
        if (auto ok = context.backend.projects().remove(project.id); !ok) return fail(context, ok.error().message);
    if (auto ok = context.backend.users().remove(positional[0]); !ok) return fail(context, ok.error().message);
    context.out << "deleted user " << positional[0] << "\n";
    return 0;
}

int delete_project(AdminContext& context, const std::vector<std::string>& positional) {
    if (positional.size() != 1 || !is_decimal_id(positional[0])) return fail(context, "delete-project ID");
    auto removed = context.backend.projects().remove(std::stoll(positional[0]));
    if (!removed) return fail(context, removed.error().message);
    // False here means the id matched no project; a failure of the store was handled just above.
    if (!*removed) return fail(context, "no project " + positional[0]);
    context.out << "deleted project " << positional[0] << "\n";
    return 0;
}

} // namespace

// For id 5 and key "ab" this gives "/admin/outbox/5?key=ab". The key is put in as it stands, so it
// must hold only characters that a URL query allows.
std::string admin_outbox_path(std::int64_t id, const std::string& key) {
    return "/admin/outbox/" + std::to_string(id) + "?key=" + key;
}

// The command must be the first argument; options and positional words may follow in any order.
int run_admin(AdminContext context, const std::vector<std::string>& arguments) {
    if (arguments.empty()) return fail(context, "no admin command");
    // Runs before the command is looked at, so an option without a value is reported even when the
    // command is unknown.
    auto split = split_options(arguments);
    if (!split) return fail(context, split.error().message);
    const auto& [options, positional] = *split;
    const std::string& command = arguments[0];
    if (command == "add-user") return add_user(context, positional);
    if (command == "add-project") return add_project(context, options, false);
    if (command == "add-sample") return add_project(context, options, true);
    if (command == "share") return share(context, options);
    if (command == "list") return list(context, positional);
    if (command == "outbox") return outbox(context, options, positional);
    if (command == "withdraw") return withdraw(context, positional);
    if (command == "delete-user") return delete_user(context, positional);
    if (command == "delete-project") return delete_project(context, positional);
    if (command == "seed-demo") {
        auto login = seed_demo(context.backend, context.make_panorama);
        if (!login) return fail(context, login.error().message);
        context.out << "demo user: " << login->user << "\ndemo password: " << login->password << "\ndemo share code: " << login->share_code
                    << "\n";
        return 0;
    }
    return fail(context, "unknown admin command " + command);
}
