// A first full `ombrelux sync` against the reference server on loopback, next to plain curl
// fetching the same archives one after another in the same run (the floor); then a sync with
// nothing new, which makes only the list requests, next to curl making those same requests.
//
//   sync_bench [--projects N] [--views N] [--size N] [--rounds N]
//
// Ends with: BENCH sync ratio=<first/curl> noop=<second/curl_same_requests> requests=<n>

#include "tests/e2e/Processes.h"

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* password = "bench-password-42";

[[noreturn]] void die(const std::string& what, const e2e::Finished& result = {}) {
    std::fprintf(stderr, "sync_bench: %s\n%s%s", what.c_str(), result.out.c_str(), result.err.c_str());
    std::exit(1);
}

void must(const e2e::Finished& result, const std::string& what) {
    if (result.status != 0) die(what, result);
}

template <class F> double seconds_of(F&& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double best(std::vector<double> v) { return *std::min_element(v.begin(), v.end()); }

struct Setup {
    int projects { 20 };
    int views { 5 };
    int size { 1024 };
    int rounds { 3 };
};

Setup parse(int argc, char** argv) {
    Setup s;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        int value = std::max(1, std::atoi(argv[i + 1]));
        if (option == "--projects") s.projects = value;
        else if (option == "--views") s.views = value;
        else if (option == "--size") s.size = value;
        else if (option == "--rounds") s.rounds = value;
    }
    return s;
}

std::string read_text(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A cookie's value from a curl cookie jar (tab-separated, the name in column 6, the value last).
std::string cookie_from_jar(const fs::path& jar, const std::string& name) {
    std::ifstream in(jar);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("#HttpOnly_")) line = line.substr(10);
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) fields.push_back(line.substr(start, tab - start));
        fields.push_back(line.substr(start));
        if (fields.size() >= 7 && fields[5] == name) return fields[6];
    }
    return {};
}

// The archive URLs of the user's projects, from the project list the server gives.
std::vector<std::string> archive_urls(const fs::path& meta, const std::string& base) {
    pugi::xml_document document;
    if (!document.load_file(meta.c_str())) die("no project list from the server");
    std::vector<std::string> urls;
    for (pugi::xml_node p : document.child("Quorvel").children("Project"))
        for (pugi::xml_node v : p.children("View"))
            urls.push_back(base + "/floor_plan/" + p.child_value("ProjectID") + "/" + v.child_value("ViewID"));
    return urls;
}

} // namespace

int main(int argc, char** argv) {
    const Setup s = parse(argc, argv);
    std::random_device rd;
    const fs::path dir = fs::temp_directory_path() / ("ombrelux-sync-bench-" + std::to_string(rd()));
    fs::create_directories(dir);
    const fs::path server_data = dir / "server";

    // The server's data: one user with N projects of V views of six faces.
    must(e2e::run(OMBRELUX_MAKE_PANORAMA, { "project", "--out", (dir / "views").string(), "--views", std::to_string(s.views),
                                            "--size", std::to_string(s.size) }),
         "make-panorama");
    const fs::path server = OMBRELUX_SERVER_BINARY;
    must(e2e::run(server, { "admin", "--data-dir", server_data.string(), "add-user", "bench" }, std::string(password) + "\n"),
         "add-user");
    for (int p = 0; p < s.projects; ++p)
        must(e2e::run(server, { "admin", "--data-dir", server_data.string(), "add-project", "--user", "bench", "--name",
                                "Project " + std::to_string(p + 1), "--from", (dir / "views").string() }),
             "add-project");
    std::string problem;
    auto started = e2e::ReferenceServer::start(server, server_data, false, &problem);
    if (!started) die(problem);
    e2e::ReferenceServer& ref = *started;
    const fs::path config = ref.write_app_config(dir / "app.toml");
    // Each round on fresh folders, removed only at the end: ext4 is slow to hand out inodes next
    // to ones freed a moment ago, which would tax whichever side came after a removal.
    fs::path device = dir / "device";
    auto app = [&](std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.end(), { "--data-dir", device.string(), "--config", config.string(), "--deployment", "local" });
        return e2e::run(OMBRELUX_APP_BINARY, args, input);
    };
    const std::string ca = ref.ca_file().string();
    const std::string login_url = ref.base_url() + "/login";

    // The floor: one curl process, one connection, every archive one after another to disk.
    const fs::path jar = dir / "cookies";
    must(e2e::run("/usr/bin/curl", { "-sS", "-f", "--cacert", ca, "-c", jar.string(), "-d", "username=bench", "-d",
                                     std::string("password=") + password, login_url, "-o", "/dev/null", "--next", "-sS",
                                     "-f", "--cacert", ca, "-b", jar.string(), ref.base_url() + "/download_meta", "-o",
                                     (dir / "meta.xml").string() }),
         "curl sign-in and list");
    const std::vector<std::string> urls = archive_urls(dir / "meta.xml", ref.base_url());
    if (urls.size() != static_cast<std::size_t>(s.projects * s.views)) die("the server lists " + std::to_string(urls.size()) + " views");

    std::vector<double> first, floor, second, floor_same;
    std::uintmax_t archive_bytes = 0;
    int requests = -1;
    for (int round = 0; round < s.rounds; ++round) {
        device = dir / ("device-" + std::to_string(round));
        must(app({ "login", "--user", "bench", "--password-stdin" }, std::string(password) + "\n"), "login");
        e2e::Finished synced;
        first.push_back(seconds_of([&] { synced = app({ "sync" }); }));
        must(synced, "first sync");

        const fs::path out = dir / ("curl-" + std::to_string(round));
        fs::create_directories(out);
        std::vector<std::string> args { "-sS", "-f", "--cacert", ca, "-b", jar.string() };
        for (std::size_t i = 0; i < urls.size(); ++i) args.insert(args.end(), { urls[i], "-o", (out / (std::to_string(i) + ".zip")).string() });
        e2e::Finished fetched;
        floor.push_back(seconds_of([&] { fetched = e2e::run("/usr/bin/curl", args); }));
        must(fetched, "curl archives");
        archive_bytes = 0;
        for (const auto& f : fs::directory_iterator(out)) archive_bytes += fs::file_size(f.path());

        for (int again = 0; again < 2; ++again) {
            e2e::Finished noop;
            second.push_back(seconds_of([&] { noop = app({ "sync" }); }));
            must(noop, "second sync");
            if (auto at = noop.out.find("requests: "); at != std::string::npos) requests = std::atoi(noop.out.c_str() + at + 10);
            if (noop.out.find("0 views fetched") == std::string::npos) die("the second sync fetched views", noop);
            // The same requests by curl: the token sign-in with the token the app keeps, then the
            // two lists. The server hands out a new token; it goes back into the app's file.
            const std::string token = read_text(device / "token.cookie");
            const fs::path jar2 = dir / "jar2";
            fs::remove(jar2);
            e2e::Finished same;
            floor_same.push_back(seconds_of([&] {
                same = e2e::run("/usr/bin/curl", { "-sS", "-f", "--cacert", ca, "-c", jar2.string(), "-b", "QUORVEL=" + token,
                                                  "-d", "null=null", login_url, "-o", "/dev/null", "--next", "-sS", "-f",
                                                  "--cacert", ca, "-b", jar2.string(), ref.base_url() + "/download_meta",
                                                  "-o", (dir / "m1").string(), "--next", "-sS", "-f", "--cacert", ca,
                                                  ref.base_url() + "/sample_meta", "-o", (dir / "m2").string() });
            }));
            const std::string rotated = cookie_from_jar(jar2, "QUORVEL");
            if (rotated.empty()) die("curl got no new token", same);
            std::ofstream(device / "token.cookie", std::ios::trunc) << rotated;
            must(same, "curl lists");
        }
    }
    started.reset();
    fs::remove_all(dir);

    const double f = best(first), c = best(floor), n = best(second), cn = best(floor_same);
    std::printf("%d projects x %d views of six %d^2 faces, %.1f MB of archives\n", s.projects, s.views, s.size, archive_bytes / 1e6);
    std::printf("first ombrelux sync      %8.1f ms  (target <= 1.3x curl)\n", f * 1e3);
    std::printf("curl, same archives      %8.1f ms\n", c * 1e3);
    std::printf("second sync, nothing new %8.1f ms  (target <= 2x curl), %d list requests besides the sign-in\n", n * 1e3, requests);
    std::printf("curl, sign-in and lists  %8.1f ms\n", cn * 1e3);
    std::printf("BENCH sync ratio=%.2f noop=%.2f requests=%d\n", f / c, n / cn, requests);
    return 0;
}
