// A first full `ombrelux sync` against the reference server on loopback, next to plain curl
// fetching the same archives one after another in the same run (the floor), and next to curl
// plus the same face files written straight to disk (the floor of the work a sync does); the
// cost of making views durable (the first sync next to the same with fsync and the like made
// no-ops by a preloaded library); then a sync with nothing new, which makes
// only the list requests, next to curl making those same requests. Then two runs of their own:
// the demo data synced through a loopback link that holds every chunk for 50 ms (CPU time over
// wall time: the app must sleep while it waits), and one view of about 200 MB (the peak RSS
// above a sync with nothing new, over the archive's size).
//
//   sync_bench [--projects N] [--views N] [--size N] [--rounds N] [--big-mb N] [--slow-ms N]
//
// Ends with: BENCH sync ratio=<first/curl> vs_written=<first/(curl+writes)> durable_cost=<extra share>
//            durable_waited=<share the sync waited for the disk>
//            noop=<second/curl_same_requests> requests=<n> slow_cpu=<cpu/wall> rss=<peak/archive>

#include "app/sync/ZipArchive.h"
#include "tests/e2e/Processes.h"

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* password = "bench-password-42";

// Thrown to stop the benchmark: the servers and links started so far are stopped on the way out.
struct Stop {};

[[noreturn]] void die(const std::string& what, const e2e::Finished& result = {}) {
    std::fprintf(stderr, "sync_bench: %s\n%s%s", what.c_str(), result.out.c_str(), result.err.c_str());
    throw Stop {};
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
    int big_mb { 200 };
    int slow_ms { 50 };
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
        else if (option == "--big-mb") s.big_mb = value;
        else if (option == "--slow-ms") s.slow_ms = value;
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

// The files one archive unpacks to, read before any timing: (path below the project, bytes).
using Files = std::vector<std::pair<std::string, std::string>>;

Files files_of(const fs::path& archive_file) {
    const std::string bytes = read_text(archive_file);
    auto archive = app::ZipArchive::open_from_memory(std::as_bytes(std::span(bytes.data(), bytes.size())));
    if (!archive) die("cannot open " + archive_file.string());
    Files files;
    for (const app::ZipEntry& entry : archive->entries()) {
        if (entry.is_directory) continue;
        std::string content;
        auto read = archive->read_entry(entry, [&](std::span<const std::byte> piece) {
            content.append(reinterpret_cast<const char*>(piece.data()), piece.size());
            return true;
        });
        if (!read) die("cannot read " + entry.name);
        files.emplace_back(entry.name, std::move(content));
    }
    return files;
}

// Writes every archive's files into its own project folder with plain open/write/close, as
// they arrive in a sync: a folder per project and per view, then the faces.
void write_straight(const fs::path& root, const std::vector<Files>& archives, int views_per_project) {
    for (std::size_t i = 0; i < archives.size(); ++i) {
        const fs::path project = root / ("project_" + std::to_string(i / views_per_project));
        for (const auto& [name, content] : archives[i]) {
            const fs::path path = project / name;
            if (::mkdir(path.parent_path().c_str(), 0777) != 0 && errno != EEXIST) fs::create_directories(path.parent_path());
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) die("cannot write " + path.string());
            ::close(fd);
        }
    }
}

// The milliseconds the sync says it spent making views durable.
double durable_ms(const fs::path& log) {
    const std::string line = "Views made durable before they were recorded; waited ";
    const std::string text = read_text(log);
    const auto at = text.rfind(line);
    if (at == std::string::npos) die("the sync's log does not say how long making views durable took");
    return std::atof(text.c_str() + at + line.size());
}

// A second server of its own, for one of the separate runs.
struct OwnServer {
    fs::path dir;
    std::optional<e2e::ReferenceServer> server;
    fs::path config;
};

} // namespace

int run(int argc, char** argv);

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const Stop&) {
        return 1;
    }
}

int run(int argc, char** argv) {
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

    std::vector<double> first, first_not_durable, floor, floor_written, durable_share, second, floor_same;
    std::vector<Files> archive_files;
    std::uintmax_t archive_bytes = 0;
    int requests = -1;
    for (int round = 0; round < s.rounds; ++round) {
        device = dir / ("device-" + std::to_string(round));
        must(app({ "login", "--user", "bench", "--password-stdin" }, std::string(password) + "\n"), "login");
        e2e::Finished synced;
        const fs::path log = dir / ("first-sync-" + std::to_string(round) + ".log");
        first.push_back(seconds_of([&] { synced = app({ "sync", "--log", log.string() }); }));
        must(synced, "first sync");

        // The same first sync with the calls that wait for the disk made no-ops.
        device = dir / ("device-not-durable-" + std::to_string(round));
        must(app({ "login", "--user", "bench", "--password-stdin" }, std::string(password) + "\n"), "login");
        ::setenv("LD_PRELOAD", OMBRELUX_NO_FSYNC_LIBRARY, 1);
        first_not_durable.push_back(seconds_of([&] { synced = app({ "sync" }); }));
        ::unsetenv("LD_PRELOAD");
        must(synced, "first sync without waiting for the disk");
        device = dir / ("device-" + std::to_string(round));

        const fs::path out = dir / ("curl-" + std::to_string(round));
        fs::create_directories(out);
        std::vector<std::string> args { "-sS", "-f", "--cacert", ca, "-b", jar.string() };
        for (std::size_t i = 0; i < urls.size(); ++i) args.insert(args.end(), { urls[i], "-o", (out / (std::to_string(i) + ".zip")).string() });
        e2e::Finished fetched;
        floor.push_back(seconds_of([&] { fetched = e2e::run("/usr/bin/curl", args); }));
        must(fetched, "curl archives");
        archive_bytes = 0;
        for (const auto& f : fs::directory_iterator(out)) archive_bytes += fs::file_size(f.path());
        durable_share.push_back(durable_ms(log) / 1e3 / first.back());
        if (archive_files.empty())
            for (std::size_t i = 0; i < urls.size(); ++i) archive_files.push_back(files_of(out / (std::to_string(i) + ".zip")));
        const fs::path plain = dir / ("plain-" + std::to_string(round));
        fs::create_directories(plain);
        floor_written.push_back(floor.back() + seconds_of([&] { write_straight(plain, archive_files, s.views); }));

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

    // The demo data through a slow link: the app's CPU time over the wall time of its sync.
    double slow_wall = 0.0, slow_cpu = 0.0;
    {
        const fs::path slow_dir = dir / "slow";
        fs::create_directories(slow_dir);
        auto demo = e2e::ReferenceServer::start(server, slow_dir / "server", true, &problem);
        if (!demo) die(problem);
        e2e::SlowLink link(demo->port(), std::chrono::milliseconds(s.slow_ms));
        if (link.port() == 0) die("cannot open the slow link");
        const fs::path slow_config = demo->write_app_config(slow_dir / "app.toml", link.port());
        const fs::path slow_device = slow_dir / "device";
        auto slow_app = [&](std::vector<std::string> args, const std::string& input = "") {
            args.insert(args.end(), { "--data-dir", slow_device.string(), "--config", slow_config.string(), "--deployment", "local" });
            return e2e::run(OMBRELUX_APP_BINARY, args, input);
        };
        must(slow_app({ "login", "--user", demo->demo_user, "--password-stdin" }, demo->demo_password + "\n"), "login over the slow link");
        e2e::Finished slow;
        slow_wall = seconds_of([&] { slow = slow_app({ "sync" }); });
        must(slow, "sync over the slow link");
        slow_cpu = slow.cpu_seconds;
    }

    // One big view: the sync's peak RSS above that of a sync with nothing new, over its size.
    double big_archive = 0.0, rss_first = 0.0, rss_noop = 0.0;
    {
        const fs::path big_dir = dir / "big";
        const fs::path faces = big_dir / "faces";
        fs::create_directories(faces);
        std::mt19937_64 random(7);
        const std::size_t face_size = static_cast<std::size_t>(s.big_mb) * 1000000 / 6;
        std::string bytes(face_size, '\0');
        for (int face = 0; face < 6; ++face) {
            for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
                const std::uint64_t r = random();
                std::memcpy(bytes.data() + i, &r, 8);
            }
            std::ofstream(faces / ("face" + std::to_string(face) + ".jpg"), std::ios::binary) << bytes;
        }
        bytes = {};
        const fs::path big_data = big_dir / "server";
        must(e2e::run(server, { "admin", "--data-dir", big_data.string(), "add-user", "bench" }, std::string(password) + "\n"), "add-user");
        must(e2e::run(server, { "admin", "--data-dir", big_data.string(), "add-project", "--user", "bench", "--name", "Big",
                                "--from", faces.string() }),
             "add-project");
        fs::remove_all(faces);
        auto big = e2e::ReferenceServer::start(server, big_data, false, &problem);
        if (!big) die(problem);
        const fs::path big_config = big->write_app_config(big_dir / "app.toml");
        const fs::path big_device = big_dir / "device";
        auto big_app = [&](std::vector<std::string> args, const std::string& input = "") {
            args.insert(args.end(), { "--data-dir", big_device.string(), "--config", big_config.string(), "--deployment", "local" });
            return e2e::run(OMBRELUX_APP_BINARY, args, input);
        };
        must(big_app({ "login", "--user", "bench", "--password-stdin" }, std::string(password) + "\n"), "login for the big view");
        const e2e::Finished fetched = big_app({ "sync" });
        must(fetched, "sync of the big view");
        const e2e::Finished again = big_app({ "sync" });
        must(again, "second sync of the big view");
        for (const auto& f : fs::recursive_directory_iterator(big_device))
            if (f.is_regular_file() && f.path().filename().string().starts_with("face")) big_archive += static_cast<double>(f.file_size());
        if (big_archive < s.big_mb * 1e6 * 0.99) die("the big view did not arrive whole", fetched);
        rss_first = fetched.peak_rss_kib * 1024.0;
        rss_noop = again.peak_rss_kib * 1024.0;
    }
    fs::remove_all(dir);

    const double f = best(first), c = best(floor), cw = best(floor_written), n = best(second), cn = best(floor_same);
    const double durable = *std::min_element(durable_share.begin(), durable_share.end());
    const double fn = best(first_not_durable);
    const double slow_ratio = slow_cpu / slow_wall;
    const double rss_ratio = (rss_first - rss_noop) / big_archive;
    std::printf("%d projects x %d views of six %d^2 faces, %.1f MB of archives\n", s.projects, s.views, s.size, archive_bytes / 1e6);
    std::printf("first ombrelux sync      %8.1f ms  (target <= 1.3x curl)\n", f * 1e3);
    std::printf("curl, same archives      %8.1f ms\n", c * 1e3);
    std::printf("curl + faces written     %8.1f ms  (target: first sync <= 1.15x this)\n", cw * 1e3);
    std::printf("first sync, no fsync     %8.1f ms  (the same with the calls that wait for the disk made no-ops)\n", fn * 1e3);
    std::printf("making views durable     %8.1f %%  more time (target <= 10 %%); the sync itself waited %.1f %% of its time\n",
                (f / fn - 1) * 100, durable * 100);
    std::printf("second sync, nothing new %8.1f ms  (target <= 2x curl), %d list requests besides the sign-in\n", n * 1e3, requests);
    std::printf("curl, sign-in and lists  %8.1f ms\n", cn * 1e3);
    std::printf("demo over a %2d ms link   %8.1f ms wall, %.1f ms CPU (target CPU <= 0.2x wall)\n", s.slow_ms, slow_wall * 1e3, slow_cpu * 1e3);
    std::printf("one view of %.0f MB       peak RSS %.0f MB, %.0f MB with nothing new (target <= 1.3x the view above it)\n",
                big_archive / 1e6, rss_first / 1e6, rss_noop / 1e6);
    std::printf("BENCH sync ratio=%.2f vs_written=%.2f durable_cost=%.3f durable_waited=%.3f noop=%.2f requests=%d slow_cpu=%.3f rss=%.2f\n",
                f / c, f / cw, f / fn - 1, durable, n / cn, requests, slow_ratio, rss_ratio);
    return 0;
}
