// The real ombrelux-server binary: first start writes its CA and a localhost certificate,
// serves HTTPS on a free port, and the admin commands and the demo seed work on its data.
#include "HttpsClient.h"
#include "ServerProcess.h"
#include "TestService.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <map>
#include <regex>

namespace fs = std::filesystem;


namespace {

// The mask drops the file-type bits, so a folder and a file can both be compared with plain octal
// modes such as 0700 and 0600.
mode_t mode_of(const fs::path& path) {
    struct stat info{};
    stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

TEST(ServerBinary, FirstStartMakesATrustedLocalhostCertificateAndServes) {
    TempFolder temp;
    const fs::path data = temp.path() / "data";
    // The data folder does not exist yet, so this admin command has to create it. The server
    // started next must find carol in it.
    ASSERT_EQ(run_binary({"admin", "--data-dir", data.string(), "add-user", "carol"}, "carol's password\n").status, 0);
    RunningServer server(data);
    // The constructor returns once the listening line is read or the output ends. A port of 0
    // therefore means the server never came up, and its output is printed to show why.
    ASSERT_GT(server.port(), 0) << server.output();
    EXPECT_TRUE(fs::exists(data / "ca.pem"));
    // Both private keys may be read by their owner alone, and the folder around them is closed to
    // everyone else.
    EXPECT_EQ(mode_of(data / "server-key.pem"), 0600u);
    EXPECT_EQ(mode_of(data / "ca-key.pem"), 0600u);
    EXPECT_EQ(mode_of(data), 0700u);

    // Both names of the certificate verify against the CA it wrote.
    for (const std::string host : {"localhost", "127.0.0.1"}) {
        SCOPED_TRACE(host);
        const HttpsClient client("https://" + host + ":" + std::to_string(server.port()), data / "ca.pem");
        const Reply login = client.post("/login", {{"username", "carol"}, {"password", "carol's password"}});
        EXPECT_EQ(login.error, "");
        EXPECT_EQ(login.status, 200);
        EXPECT_TRUE(login.cookie("QUORVEL"));
    }
    // Without the CA, the certificate is not trusted.
    const HttpsClient untrusted("https://localhost:" + std::to_string(server.port()), "/nonexistent-ca.pem");
    // A failed certificate check has to come back as a transport error in the Reply, since no HTTP
    // answer is ever received.
    EXPECT_FALSE(untrusted.get("/sample_meta").error.empty());
    const int status = server.stop();
    // stop sends SIGTERM and returns the raw waitpid status. WIFEXITED rules out a server killed
    // by the signal: it must catch SIGTERM and leave with code 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // A second start keeps the same authority.
    std::ifstream first(data / "ca.pem");
    // The CA is kept as text and compared byte for byte after the restart. A new one would make
    // every copy already given to a client useless.
    const std::string before((std::istreambuf_iterator<char>(first)), {});
    RunningServer again(data);
    ASSERT_GT(again.port(), 0);
    std::ifstream second(data / "ca.pem");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(second)), {}), before);
}

TEST(ServerBinary, AdminCommandsManageUsersProjectsAndShares) {
    TempFolder temp;
    const std::string data = (temp.path() / "data").string();
    // Makes VIEW_1 and VIEW_2 with face0.jpg to face5.jpg in each. The contents are two digits,
    // "10" for the first face and "25" for the last, so add-project has to take faces without
    // decoding them.
    for (int v = 1; v <= 2; ++v)
        for (int i = 0; i < 6; ++i) {
            fs::create_directories(temp.path() / "views" / ("VIEW_" + std::to_string(v)));
            std::ofstream(temp.path() / "views" / ("VIEW_" + std::to_string(v)) / ("face" + std::to_string(i) + ".jpg")) << v << i;
        }
    // Empty input means end of file where the password is expected. The same name is accepted on
    // the next line, which shows that the refused attempt left no user behind.
    EXPECT_NE(run_binary({"admin", "--data-dir", data, "add-user", "dan"}, "").status, 0);  // no password given
    ASSERT_EQ(run_binary({"admin", "--data-dir", data, "add-user", "dan"}, "pw\n").status, 0);
    EXPECT_NE(run_binary({"admin", "--data-dir", data, "add-user", "dan"}, "pw\n").status, 0);  // taken
    // One --view-name is given for two views. It names the first, and the second falls back to
    // "View 2", as the project list below shows.
    const Finished added = run_binary({"admin", "--data-dir", data, "add-project", "--user", "dan", "--name", "Dune Villa", "--from",
                                       (temp.path() / "views").string(), "--view-name", "Patio"});
    ASSERT_EQ(added.status, 0) << added.out;
    EXPECT_NE(added.out.find("with 2 views"), std::string::npos);
    // The folder is the one add-project just accepted, so the refusal is about the comma in the
    // name.
    EXPECT_NE(run_binary({"admin", "--data-dir", data, "add-sample", "--name", "Bad, Name", "--from", (temp.path() / "views").string()}).status, 0);

    const Finished projects = run_binary({"admin", "--data-dir", data, "list", "projects"});
    EXPECT_NE(projects.out.find("Dune Villa\tviews 1:Patio 2:View 2"), std::string::npos) << projects.out;
    // Ids start at 1 in a fresh data folder, so Dune Villa is project 1. The refused sample before
    // it must not matter here.
    const Finished code = run_binary({"admin", "--data-dir", data, "share", "--project", "1", "--contact", "Eve"});
    ASSERT_EQ(code.status, 0);
    // The command prints the code first, and a code has six characters, so the first six are
    // enough to find its row in the share list and to withdraw it.
    const std::string issued = code.out.substr(0, 6);
    EXPECT_NE(run_binary({"admin", "--data-dir", data, "list", "shares"}).out.find(issued + "\tcode\tproject 1\tEve\tlive"), std::string::npos);
    EXPECT_EQ(run_binary({"admin", "--data-dir", data, "withdraw", issued}).status, 0);
    // A withdrawn share stays in the list with a changed state instead of vanishing from it.
    EXPECT_NE(run_binary({"admin", "--data-dir", data, "list", "shares"}).out.find("withdrawn"), std::string::npos);
    // The data folder may also be named after the command.
    EXPECT_NE(run_binary({"admin", "list", "users", "--data-dir", data}).out.find("\tdan\n"), std::string::npos);
    // Deleting the user has to take his projects along, both from the list and from disk. is_empty
    // throws on a missing path, so the archives folder itself must remain.
    EXPECT_EQ(run_binary({"admin", "--data-dir", data, "delete-user", "dan"}).status, 0);
    EXPECT_EQ(run_binary({"admin", "--data-dir", data, "list", "projects"}).out, "");
    EXPECT_TRUE(fs::is_empty(temp.path() / "data" / "archives"));
}

// A stand-in generator with the command line of the real one, writing tiny faces.
fs::path fake_generator(const fs::path& folder) {
    const fs::path script = folder / "make-panorama";
    // Options are read as pairs, hence the shift by 2, and a command other than project ends with
    // status 2. With --first-id 3 and --views 2 the loop makes VIEW_3 and VIEW_4. The faces hold
    // just label, seed, view index and face number, so equal arguments give equal files.
    std::ofstream(script) << R"sh(#!/bin/sh
[ "$1" = project ] || exit 2
shift
out= views= first=1 label= seed=
while [ $# -gt 0 ]; do
  case "$1" in
    --out) out=$2;; --views) views=$2;; --first-id) first=$2;; --label) label=$2;; --seed) seed=$2;;
  esac
  shift 2
done
i=0
while [ $i -lt "$views" ]; do
  d="$out/VIEW_$((first + i))"; mkdir -p "$d"
  for f in 0 1 2 3 4 5; do printf '%s %s %s %s' "$label" "$seed" "$i" "$f" > "$d/face$f.jpg"; done
  i=$((i + 1))
done
)sh";
    // The script is spawned as a program, so it needs the execute bit. The stream that wrote it is
    // already closed here, which matters because a file still open for writing cannot be executed
    // on Linux.
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

TEST(ServerBinary, DemoSeedIsIdempotentAndItsLoginAndCodeWork) {
    TempFolder temp;
    const std::string data = (temp.path() / "data").string();
    const std::string generator = fake_generator(temp.path()).string();
    const Finished first = run_binary({"admin", "--data-dir", data, "--make-panorama", generator, "seed-demo"});
    ASSERT_EQ(first.status, 0) << first.out;
    const Finished second = run_binary({"admin", "--data-dir", data, "--make-panorama", generator, "seed-demo"});
    // Equal output means the second run reports the same password and share code as the first, so
    // a login already handed out stays valid.
    EXPECT_EQ(second.out, first.out);
    std::smatch login;
    // Group 1 is the password and group 2 the share code. Both are used against the running server
    // below, so this output must show the real values.
    ASSERT_TRUE(std::regex_search(first.out, login, std::regex("demo user: demo\ndemo password: (\\S+)\ndemo share code: ([A-Z0-9]{6})\n")))
        << first.out;
    const std::string projects = run_binary({"admin", "--data-dir", data, "list", "projects"}).out;
    // The list has one line per project, samples included: six projects, of which three are
    // counted as samples below.
    EXPECT_EQ(std::count(projects.begin(), projects.end(), '\n'), 6);
    std::size_t samples = 0;
    // The step ++at moves past the tab just found. Without it, find would return the same match
    // forever.
    for (std::size_t at = 0; (at = projects.find("\tsample\t", at)) != std::string::npos; ++at) ++samples;
    EXPECT_EQ(samples, 3u);

    RunningServer server(temp.path() / "data");
    ASSERT_GT(server.port(), 0);
    const HttpsClient client("https://localhost:" + std::to_string(server.port()), temp.path() / "data" / "ca.pem");
    const Reply signed_in = client.post("/login", {{"username", "demo"}, {"password", login[1]}});
    ASSERT_EQ(signed_in.status, 200);
    // The session cookie is sent by hand as a header value, here and for the panorama share below.
    const Reply meta = client.get("/download_meta", "JSESSIONID=" + *signed_in.cookie("JSESSIONID"));
    EXPECT_NE(meta.body.find("Riverside Loft"), std::string::npos);
    EXPECT_NE(meta.body.find("Garden Pavilion"), std::string::npos);
    // Lake House is absent from the demo user's own projects, yet the share code opens it below.
    // This shows a project that is reachable through a code and not through the login.
    EXPECT_EQ(meta.body.find("Lake House"), std::string::npos);
    auto secrets = Secrets::load(fs::path(OMBRELUX_SOURCE_RESOURCES) / "secrets.toml");
    ASSERT_TRUE(secrets);
    const Reply shared = client.post("/share_code", {{"secret", secrets->code_lookup}, {"code", login[2]}});
    EXPECT_EQ(shared.status, 200);
    // The answer is an array of view ids with the project name last, so checking the end is enough
    // without knowing the ids.
    EXPECT_TRUE(shared.body.ends_with(",\"Lake House\"]")) << shared.body;

    // An HTML panorama share lands in the outbox, which the admin command and the local path show.
    std::smatch ids;
    // Takes the first project id and the id of its first view. The part [^V]* cannot run past a
    // capital V, so it stops at the nearest ViewCount and the two ids belong to the same project.
    ASSERT_TRUE(std::regex_search(meta.body, ids, std::regex("<ProjectID>([0-9]+)</ProjectID>[^V]*<ViewCount>[0-9]+</ViewCount>\\s*<View>\\s*"
                                                             "<ViewName>[^<]*</ViewName>\\s*<ViewID>([0-9]+)</ViewID>")));
    const Reply panorama = client.post("/share_html_panorama", {{"secret", secrets->share},
                                                                {"project_id", ids[1]},
                                                                {"view_id", ids[2]},
                                                                {"email_address", "guest@example.org"}},
                                       "JSESSIONID=" + *signed_in.cookie("JSESSIONID"));
    EXPECT_EQ(panorama.body, "Success");
    // The list names recipient, kind, project and the page's address on the running server.
    const std::string listed = run_binary({"admin", "--data-dir", data, "list", "outbox"}).out;
    std::smatch entry;
    // The anchors allow exactly one row, so seeding itself may not have sent anything. Group 1 is
    // the project name and group 2 the path with its key. The port must match too, although the
    // admin command is a separate process that was not told it.
    ASSERT_TRUE(std::regex_search(listed, entry,
                                  std::regex("^1\tpanorama\tguest@example\\.org\t(Riverside Loft|Garden Pavilion)\thttps://127\\.0\\.0\\.1:" +
                                             std::to_string(server.port()) + "(/admin/outbox/1\\?key=[0-9a-f]+)\n$")))
        << listed;
    // Without an id, outbox prints the same text as list outbox.
    EXPECT_EQ(run_binary({"admin", "--data-dir", data, "outbox"}).out, listed);
    const std::string page_file = (temp.path() / "page.html").string();
    // With an id it prints the message, and --html also writes the page to the given file.
    const Finished shown = run_binary({"admin", "--data-dir", data, "outbox", "1", "--html", page_file});
    ASSERT_EQ(shown.status, 0);
    std::ifstream page_in(page_file);
    const std::string page((std::istreambuf_iterator<char>(page_in)), {});
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    std::smatch path;
    ASSERT_TRUE(std::regex_search(shown.out, path, std::regex("(/admin/outbox/1\\?key=[0-9a-f]+)"))) << shown.out;
    // The path and its key must be the same in the list and in the single message, so either one
    // can be opened.
    EXPECT_EQ(path[1], entry[2]);
    EXPECT_NE(shown.out.find("Project: " + entry[1].str() + "\n"), std::string::npos) << shown.out;
    // This request carries no session cookie. The key in the path is enough, and the served page
    // equals the written file byte for byte.
    EXPECT_EQ(client.get(path[1]).body, page);
}

TEST(ServerBinary, DemoSeedLeavesAccountsMadeByHandAndAFailedGeneratorChangesNothing) {
    TempFolder temp;
    const std::string data = (temp.path() / "data").string();
    ASSERT_TRUE(run_binary({"admin", "--data-dir", data, "add-user", "demo"}, "my own password\n").succeeded());
    const std::string generator = fake_generator(temp.path()).string();
    // An account named demo with a password of its own makes the seed refuse to run, since it
    // could not report a password that works.
    EXPECT_FALSE(run_binary({"admin", "--data-dir", data, "--make-panorama", generator, "seed-demo"}).succeeded());
    // Samples appear in this list as well, so an empty one shows that the refusal came before
    // anything was added.
    EXPECT_EQ(run_binary({"admin", "--data-dir", data, "list", "projects"}).out, "");
    // Clears the name, so the next failure can be put down to the generator.
    ASSERT_TRUE(run_binary({"admin", "--data-dir", data, "delete-user", "demo"}).succeeded());

    const fs::path failing = temp.path() / "failing-generator";
    std::ofstream(failing) << "#!/bin/sh\nexit 1\n";
    fs::permissions(failing, fs::perms::owner_all);
    EXPECT_FALSE(run_binary({"admin", "--data-dir", data, "--make-panorama", failing.string(), "seed-demo"}).succeeded());
    // A generator that exits with 1 must leave no demo user. Otherwise the name would count as
    // taken and the retry below would be refused like the first attempt.
    EXPECT_EQ(run_binary({"admin", "--data-dir", data, "list", "users"}).out, "");
    EXPECT_TRUE(run_binary({"admin", "--data-dir", data, "--make-panorama", generator, "seed-demo"}).succeeded());
}

#ifdef OMBRELUX_MAKE_PANORAMA
TEST(ServerBinary, DemoSeedRunsTheRealPanoramaGenerator) {
    TempFolder temp;
    const std::string data = (temp.path() / "data").string();
    const Finished seeded = run_binary({"admin", "--data-dir", data, "--make-panorama", OMBRELUX_MAKE_PANORAMA, "seed-demo"});
    ASSERT_EQ(seeded.status, 0) << seeded.out;
    EXPECT_EQ(seeded.out.rfind("demo user: demo\n", 0), 0u) << seeded.out;  // the generator's own lines are not on stdout
    std::size_t archives = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(temp.path() / "data" / "archives")) {
        ++archives;
        // Each archive file holds one view, so the loop both opens every seeded view and counts
        // them, 14 in all.
        auto view = read_view_archive(entry.path());
        ASSERT_TRUE(view) << view.error().message;
        EXPECT_EQ(view->extension, ".jpg");
        for (const std::string& face : view->faces) EXPECT_EQ(face.substr(0, 3), "\xff\xd8\xff");  // JPEG
    }
    EXPECT_EQ(archives, 14u);
}

// An equirectangular render given to add-project or add-sample becomes one view, cut by the
// generator into faces of its own format; a picture that cannot be cut adds nothing.
TEST(ServerBinary, AdminAddsEquirectangularPicturesAsViews) {
    TempFolder temp;
    const std::string data = (temp.path() / "data").string();
    const std::string jpeg = (temp.path() / "room.jpg").string(), png = (temp.path() / "room.png").string();
    // The generator is called directly to make the source pictures, one per format, so the admin
    // commands below are tested on real images.
    for (const std::string& file : {jpeg, png})
        ASSERT_TRUE(run_program(OMBRELUX_MAKE_PANORAMA, {"equirect", "--out", file, "--id", "4", "--width", "256"}).succeeded());
    const fs::path folder = temp.path() / "faces";
    ASSERT_TRUE(run_program(OMBRELUX_MAKE_PANORAMA, {"view", "--out", folder.string(), "--id", "2", "--size", "16"}).succeeded());
    ASSERT_EQ(run_binary({"admin", "--data-dir", data, "add-user", "ann"}, "pw\n").status, 0);
    const std::vector<std::string> make = {"admin", "--data-dir", data, "--make-panorama", OMBRELUX_MAKE_PANORAMA};
    // The arguments are taken by value, so the shared options can be put in front without changing
    // the caller's list.
    auto admin = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), make.begin(), make.end());
        return run_binary(arguments);
    };

    // Mixes a picture and a folder of faces in one command. Each --from gives one view, in the
    // order given, so the name Hall goes to the picture.
    const Finished project = admin({"add-project", "--user", "ann", "--name", "Render", "--from", jpeg, "--from", (folder / "VIEW_2").string(),
                                    "--view-name", "Hall"});
    ASSERT_EQ(project.status, 0) << project.out;
    EXPECT_NE(project.out.find("with 2 views"), std::string::npos) << project.out;
    const Finished sample = admin({"add-sample", "--name", "Render Sample", "--from", png});
    ASSERT_EQ(sample.status, 0) << sample.out;
    EXPECT_NE(admin({"list", "projects"}).out.find("Render\tviews 1:Hall 2:View 2"), std::string::npos);

    std::map<std::string, int> extensions;
    for (const fs::directory_entry& entry : fs::directory_iterator(temp.path() / "data" / "archives")) {
        auto view = read_view_archive(entry.path());
        ASSERT_TRUE(view) << view.error().message;
        ++extensions[view->extension];
    }
    // The JPEG picture and the face folder give two .jpg views and the PNG sample gives one .png.
    // Comparing the whole map also rules out any other format or an extra archive.
    EXPECT_EQ(extensions, (std::map<std::string, int>{{".jpg", 2}, {".png", 1}}));

    // A picture that is not 2:1, and a generator that is missing: errors, and nothing is added.
    fs::copy_file((folder / "VIEW_2" / "face0.jpg"), temp.path() / "square.jpg");
    // A single cube face is as wide as it is high, which makes it a valid JPEG that still cannot
    // be cut.
    EXPECT_NE(admin({"add-sample", "--name", "Square", "--from", (temp.path() / "square.jpg").string()}).status, 0);
    EXPECT_NE(run_binary({"admin", "--data-dir", data, "--make-panorama", (temp.path() / "none").string(), "add-sample", "--name", "None",
                          "--from", png}).status, 0);
    EXPECT_EQ(admin({"list", "projects"}).out.find("Square"), std::string::npos);
    // Nothing named import- may be left in the data folder, neither after the imports that worked
    // nor after the two that failed.
    for (const fs::directory_entry& entry : fs::directory_iterator(temp.path() / "data"))
        EXPECT_FALSE(entry.path().filename().string().starts_with("import-")) << entry.path();
}
#endif

} // namespace
