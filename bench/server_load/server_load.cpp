// Load on the reference server over HTTPS on loopback: N clients, each on its own kept-alive
// connection, sign in with the password, then loop over token sign-in, the project list and
// the project's view archives. Prints requests per second, p99 latency and errors. The ratio
// compares archive downloads from the server with the same bytes from a bare cpp-httplib
// server on the same certificate, measured in the same run.
// Then two hostile loads, each measured against the same clients without it: slow connections
// from 127.0.0.2 that each send one header line every 5 s (reconnecting when closed), and a
// burst of concurrent password sign-ins from other addresses. Both print the p99 of the
// normal clients' sample list requests with and without the hostile load.
//   server_load [--seconds 20] [--baseline-seconds 6] [--clients 50] [--hostile-seconds 12]
//               [--slow-connections 500] [--sign-in-burst 200]
#include "Backend.h"
#include "Certificates.h"
#include "Secrets.h"
#include "WebService.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

// Starts the reference server and a bare cpp-httplib server in this process, drives them over TLS
// with libcurl clients and prints the figures, ending with a BENCH line. The timed loads go
// through run_clients, which gives each client a thread and gathers its samples in a Tally. The
// phases run one after another: archive downloads, the mixed load, then the sample list with and
// without SlowClients and SignInBurst. Both servers run on their own threads until the last phase
// is over. After set-up, the exit code depends on the errors of the mixed load and of the hostile
// phases.
struct CurlFree {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Counts the body and throws it away. The full size must be returned, because libcurl aborts the
// transfer when a write callback reports fewer bytes than it was given.
size_t discard_body(char*, size_t size, size_t count, void* user) {
    *static_cast<std::size_t*>(user) += size * count;
    return size * count;
}

// libcurl calls this once per header line. "Set-Cookie: token=abc; Path=/" is stored as the pair
// token and abc: the name starts at 12, after the prefix, and the value lies between the first '='
// and the first ';'.
size_t keep_cookies(char* data, size_t size, size_t count, void* user) {
    std::string line(data, size * count);
    if (line.rfind("Set-Cookie: ", 0) == 0) {
        const auto eq = line.find('='), end = line.find(';');
        static_cast<std::vector<std::pair<std::string, std::string>>*>(user)->emplace_back(line.substr(12, eq - 12),
                                                                                           line.substr(eq + 1, end - eq - 1));
    }
    return size * count;
}

// One client on one connection, reused for every request.
class LoadClient {
public:
    LoadClient(std::string base, const fs::path& ca, const std::string& from = {}) : m_base(std::move(base)), m_curl(curl_easy_init()) {
        curl_easy_setopt(m_curl.get(), CURLOPT_CAINFO, ca.c_str());
        // The "host!" prefix makes libcurl read the rest as a source address and not as the name
        // of a network interface.
        if (!from.empty()) curl_easy_setopt(m_curl.get(), CURLOPT_INTERFACE, ("host!" + from).c_str());
        // Without this libcurl may use signals for its timeouts, which must not happen in a
        // program with many threads.
        curl_easy_setopt(m_curl.get(), CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(m_curl.get(), CURLOPT_TIMEOUT, 30L);
        curl_easy_setopt(m_curl.get(), CURLOPT_WRITEFUNCTION, discard_body);
        // The handle keeps the addresses of m_bytes and m_cookies, so a LoadClient must stay where
        // it was built. main holds its long-lived clients through unique_ptr, so a growing vector
        // does not move them.
        curl_easy_setopt(m_curl.get(), CURLOPT_WRITEDATA, &m_bytes);
        curl_easy_setopt(m_curl.get(), CURLOPT_HEADERFUNCTION, keep_cookies);
        curl_easy_setopt(m_curl.get(), CURLOPT_HEADERDATA, &m_cookies);
    }

    // Returns the status (0 on a transport failure); cookies() holds what the answer set.
    long request(const std::string& path, const std::string* form, const std::string& cookie) {
        // Cookies and byte count belong to one request only, so after a transport failure no
        // cookie of an earlier answer is left to be read by mistake.
        m_cookies.clear();
        m_bytes = 0;
        curl_easy_setopt(m_curl.get(), CURLOPT_URL, (m_base + path).c_str());
        std::unique_ptr<curl_slist, ListFree> headers;
        // The cookie goes out as a plain header and libcurl's own cookie handling stays off, so
        // the caller decides for each request which cookies are sent.
        if (!cookie.empty()) headers.reset(curl_slist_append(nullptr, ("COOKIE: " + cookie).c_str()));
        // libcurl does not copy the list, so it has to live until curl_easy_perform returns. The
        // option is set on every call, to null when there is no cookie, so no transfer uses the
        // list of the one before.
        curl_easy_setopt(m_curl.get(), CURLOPT_HTTPHEADER, headers.get());
        if (form) {
            // Setting the fields turns the request into a POST. The text is not copied either, so
            // the form must outlive the call.
            curl_easy_setopt(m_curl.get(), CURLOPT_POSTFIELDS, form->c_str());
        } else {
            // Puts the handle back to GET after an earlier POST on the same client.
            curl_easy_setopt(m_curl.get(), CURLOPT_HTTPGET, 1L);
        }
        if (curl_easy_perform(m_curl.get()) != CURLE_OK) return 0;
        long status = 0;
        curl_easy_getinfo(m_curl.get(), CURLINFO_RESPONSE_CODE, &status);
        return status;
    }
    // Gives the first cookie of that name from the last answer, or an empty string, which the
    // sign-ins of the mixed load treat as a failure for the token.
    std::string cookie(const std::string& name) const {
        for (const auto& [key, value] : m_cookies)
            if (key == name) return value;
        return {};
    }
    std::size_t bytes() const { return m_bytes; }

private:
    std::string m_base;
    std::unique_ptr<CURL, CurlFree> m_curl;
    std::vector<std::pair<std::string, std::string>> m_cookies;
    std::size_t m_bytes { 0 };
};

// The order must match kind_names, and the report in main casts 0 to 3 back to Kind. A new kind
// needs a name and a higher loop bound there.
enum class Kind { archive, list, token_sign_in, password_sign_in };
constexpr const char* kind_names[] = {"archive", "project list", "token sign-in", "password sign-in"};

struct Sample {
    Kind kind;
    double ms;
};

// Takes a copy because it sorts. The index is cut down to a whole number: with 50 values and p =
// 0.99 it is 49 * 0.99 = 48.51, so 48, the second largest value.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::ranges::sort(values);
    return values[static_cast<std::size_t>(static_cast<double>(values.size() - 1) * p)];
}

// The mutex guards samples against clients that finish together. errors and bytes are atomic
// because the clients raise them while the load is running.
struct Tally {
    std::mutex mutex;
    std::vector<Sample> samples;
    std::atomic<long> errors { 0 };
    std::atomic<long> bytes { 0 };

    void add(const std::vector<Sample>& mine) {
        std::lock_guard lock(mutex);
        samples.insert(samples.end(), mine.begin(), mine.end());
    }
    // Reads samples without the lock, so it may be called only after run_clients has joined its
    // threads. With no kind given, the samples of all kinds are mixed.
    std::vector<double> latencies(std::optional<Kind> kind = std::nullopt) const {
        std::vector<double> values;
        for (const Sample& sample : samples)
            if (!kind || sample.kind == *kind) values.push_back(sample.ms);
        return values;
    }
};

// Calls body(i, end, timed) on one thread per client and returns when all have finished. The body
// has to watch `end` itself; a request begun just before it is still completed, so a run lasts a
// little longer than `seconds` and callers that want a rate measure the elapsed time themselves.
template <class Body>
void run_clients(int clients, double seconds, Tally& tally, Body body) {
    const auto end = Steady::now() + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(seconds));
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        // The index is copied because the loop changes it. The rest can be captured by reference,
        // since the threads are joined before this function returns.
        threads.emplace_back([&, i] {
            std::vector<Sample> mine;
            // Failed calls are timed too, so their latencies count in the percentiles. Samples go
            // to a list of the thread's own, which keeps the shared lock out of the measured loop.
            auto timed = [&](Kind kind, auto&& call) {
                const auto start = Steady::now();
                const bool ok = call();
                mine.push_back(Sample{kind, std::chrono::duration<double, std::milli>(Steady::now() - start).count()});
                if (!ok) ++tally.errors;
            };
            body(i, end, timed);
            tally.add(mine);
        });
    }
    for (std::thread& thread : threads) thread.join();
}

std::string random_bytes(std::size_t size) {
    std::string bytes(size, '\0');
    randombytes_buf(bytes.data(), bytes.size());
    return bytes;
}

// The first match wins, and a name at the very end with no value after it leaves the fallback.
// Values are read as double; main cuts the counts to int.
double option(int argc, char** argv, const std::string& name, double fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (argv[i] == name) return std::stod(argv[i + 1]);
    return fallback;
}

// The sample list asked for by `clients` clients for `seconds`: p99 in ms and the errors.
struct ListLoad {
    double p99 { 0 };
    long errors { 0 };
    std::size_t requests { 0 };
};

// Each client opens a new connection, so its first sample includes the TCP and TLS set-up as well
// as the request.
ListLoad sample_list_load(const std::string& base, const fs::path& ca, int clients, double seconds) {
    Tally tally;
    run_clients(clients, seconds, tally, [&](int, Steady::time_point end, auto& timed) {
        LoadClient client(base, ca);
        while (Steady::now() < end) timed(Kind::list, [&] { return client.request("/sample_meta", nullptr, "") == 200; });
    });
    return ListLoad{percentile(tally.latencies(), 0.99), tally.errors.load(), tally.samples.size()};
}

// Connections that begin a request and then send one header line every `interval`, never
// ending it, from one address; each one the server closes is opened again.
class SlowClients {
public:
    SlowClients(int port, std::string from, int count, std::chrono::milliseconds interval)
        : m_port(port), m_from(std::move(from)), m_slots(static_cast<std::size_t>(count)), m_interval(interval),
          m_context(SSL_CTX_new(TLS_client_method())) {
        // Started in the constructor's body, when every member the thread uses has been
        // initialised.
        m_thread = std::thread([this] { keep_going(); });
    }
    // The slots belong to the thread and have no lock, so it must be joined before they are
    // dropped here. The context is freed after the last connection made from it.
    ~SlowClients() {
        m_running = false;
        m_thread.join();
        for (Slot& slot : m_slots) drop(slot);
        SSL_CTX_free(m_context);
    }
    [[nodiscard]] int most_held() const { return m_most_held; }
    [[nodiscard]] long refused() const { return m_refused; }
    [[nodiscard]] long closed_by_server() const { return m_closed; }
    // True after the first full pass over the slots, when each has had at least one attempt to
    // connect.
    [[nodiscard]] bool ready() const { return m_rounds > 0; }

private:
    // A closed slot has fd -1 and a null ssl. The line counter starts again at 0 with each new
    // connection, because drop() resets the whole slot.
    struct Slot {
        int fd { -1 };
        SSL* ssl { nullptr };
        Steady::time_point next_line;
        int lines { 0 };
    };

    // One thread serves all slots in passes that start at least 250 ms apart. A line that falls
    // due just after its slot was visited therefore waits for the next pass; when a pass takes
    // longer than 250 ms, the next one follows at once.
    void keep_going() {
        while (m_running) {
            const auto round_start = Steady::now();
            int held = 0;
            for (Slot& slot : m_slots) {
                // Checked for every slot, because opening connections can block and the destructor
                // would otherwise wait for the whole pass.
                if (!m_running) return;
                // Looked at before writing, so that a close by the server is counted as such and
                // not met as a failed write. The emptied slot is opened again a few lines down in
                // the same pass.
                if (slot.ssl && server_closed(slot)) {
                    drop(slot);
                    ++m_closed;
                }
                // Counts failed attempts, not slots: a slot that stays refused is tried again in
                // each pass and adds one every time.
                if (!slot.ssl && !open(slot)) ++m_refused;
                if (slot.ssl && Steady::now() >= slot.next_line) {
                    const std::string line = "X-Slow-" + std::to_string(slot.lines++) + ": 1\r\n";
                    if (SSL_write(slot.ssl, line.data(), static_cast<int>(line.size())) <= 0) drop(slot);
                    slot.next_line = Steady::now() + m_interval;
                }
                held += slot.ssl != nullptr;
            }
            // Loading and then storing is enough here, because only this thread writes the value;
            // main merely reads it.
            m_most_held = std::max(m_most_held.load(), held);
            ++m_rounds;
            std::this_thread::sleep_until(round_start + std::chrono::milliseconds(250));
        }
    }
    bool open(Slot& slot) {
        slot.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local {}, remote {};
        local.sin_family = remote.sin_family = AF_INET;
        inet_pton(AF_INET, m_from.c_str(), &local.sin_addr);
        inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
        remote.sin_port = htons(static_cast<std::uint16_t>(m_port));
        // Limits each wait for the server's bytes to two seconds, so that a silent handshake
        // cannot hold up the other slots for longer.
        timeval timeout { 2, 0 };
        setsockopt(slot.fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        // Binding first sets the source address the server sees. The local port is left at 0, so
        // the system chooses a free one.
        if (::bind(slot.fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::connect(slot.fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
            drop(slot);
            return false;
        }
        slot.ssl = SSL_new(m_context);
        SSL_set_fd(slot.ssl, slot.fd);
        // The blank line that would end the headers is left out, so the request stays incomplete
        // and each later X-Slow line only extends it.
        const std::string start = "GET /sample_meta HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        if (SSL_connect(slot.ssl) != 1 || SSL_write(slot.ssl, start.data(), static_cast<int>(start.size())) <= 0) {
            drop(slot);
            return false;
        }
        slot.next_line = Steady::now() + m_interval;
        return true;
    }
    static bool server_closed(const Slot& slot) {
        // The server's end of the stream; its post-handshake tickets alone are not.
        pollfd state { slot.fd, POLLRDHUP, 0 };
        // A timeout of 0 makes this a look at the current state that does not block. POLLRDHUP is
        // reported only when asked for, while POLLHUP and POLLERR always are.
        return poll(&state, 1, 0) > 0 && (state.revents & (POLLRDHUP | POLLHUP | POLLERR));
    }
    // Works on a slot in any state, also one that failed halfway through open(). SSL_free does not
    // close a descriptor given with SSL_set_fd, so that is done separately.
    static void drop(Slot& slot) {
        if (slot.ssl) SSL_free(slot.ssl);
        if (slot.fd >= 0) ::close(slot.fd);
        slot = Slot{};
    }

    int m_port;
    std::string m_from;
    std::vector<Slot> m_slots;
    std::chrono::milliseconds m_interval;
    SSL_CTX* m_context;
    std::atomic<bool> m_running { true };
    std::atomic<int> m_most_held { 0 };
    std::atomic<long> m_refused { 0 }, m_closed { 0 }, m_rounds { 0 };
    std::thread m_thread;
};

// Password sign-ins from `count` clients at once, spread over ten addresses of 127.0.1.0/24,
// each signing in again as soon as it is answered, until stopped.
class SignInBurst {
public:
    // The threads start at once and use this object's counters, so it must outlive them. The base
    // address and the path are copied into each thread.
    SignInBurst(const std::string& base, const fs::path& ca, int count) {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this, base, ca, i] {
                // Clients 0, 10, 20 and so on share 127.0.1.1. With 200 clients that makes 20
                // connections per address, below the 64 that main allows.
                LoadClient client(base, ca, "127.0.1." + std::to_string(1 + i % 10));
                const std::string form = "username=load&password=load%20password";
                while (m_running) {
                    // Anything but 200 and 503 counts as other, including the 0 of a transport
                    // failure, and main adds those to the errors.
                    const long status = client.request("/login", &form, "");
                    (status == 200 ? m_signed_in : status == 503 ? m_busy : m_other)++;
                    // As a client should, it waits the Retry-After second before the next try.
                    if (status == 503) std::this_thread::sleep_for(std::chrono::seconds(1));
                }
            });
    }
    ~SignInBurst() { stop(); }
    // May be called twice, by main and again by the destructor. Requests under way are finished
    // first, and once it returns the counters no longer change.
    void stop() {
        m_running = false;
        for (std::thread& thread : m_threads)
            if (thread.joinable()) thread.join();
    }
    [[nodiscard]] long signed_in() const { return m_signed_in; }
    [[nodiscard]] long busy() const { return m_busy; }
    [[nodiscard]] long other() const { return m_other; }

private:
    std::atomic<bool> m_running { true };
    std::atomic<long> m_signed_in { 0 }, m_busy { 0 }, m_other { 0 };
    std::vector<std::thread> m_threads;
};

} // namespace

int main(int argc, char** argv) {
    const double seconds = option(argc, argv, "--seconds", 20);
    const double baseline_seconds = option(argc, argv, "--baseline-seconds", 6);
    const int clients = static_cast<int>(option(argc, argv, "--clients", 50));
    const double hostile_seconds = option(argc, argv, "--hostile-seconds", 12);
    const int slow_connections = static_cast<int>(option(argc, argv, "--slow-connections", 500));
    const int sign_in_burst = static_cast<int>(option(argc, argv, "--sign-in-burst", 200));
    // Has to run before any thread uses libcurl.
    curl_global_init(CURL_GLOBAL_DEFAULT);

    const fs::path data = fs::temp_directory_path() / ("ombrelux-server-load-" + std::to_string(std::random_device{}()));
    // Removes the data directory on every return from main. It is declared before the backend and
    // the service, so it runs after both are destroyed; the error_code form keeps the destructor
    // from throwing.
    struct Cleanup {
        fs::path path;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } cleanup{data};
    SystemClock clock;
    AuthPolicy policy;
    auto backend = Backend::open(data, clock, policy);
    auto tls = ensure_tls_files(data);
    auto secrets = Secrets::load(fs::path(OMBRELUX_SOURCE_RESOURCES) / "secrets.toml");
    if (!backend || !tls || !secrets) {
        std::cerr << "set-up failed\n";
        return 1;
    }
    // A project of three views with 1024-pixel-sized JPEG-like faces of about 200 KB each.
    std::vector<ViewFaces> views(3);
    for (ViewFaces& view : views) {
        // Random bytes do not compress, so the archives stay about as large as the faces in them.
        for (std::string& face : view.faces) face = random_bytes(200 * 1024);
        view.extension = ".jpg";
    }
    auto user = (*backend)->users().add("load", "load password");
    auto project = (*backend)->projects().create(user->id, "Load Test", views);
    auto key = (*backend)->admin_key();
    // Fifty clients of one address need more than the default allowance of 32 connections.
    ConnectionLimits limits;
    limits.per_address = 64;
    // Port 0 lets the system choose a free port, which is read back through port() below.
    auto service = WebService::bind(**backend, *secrets, *tls, "127.0.0.1", 0, *key, limits);
    if (!user || !project || !service) {
        std::cerr << "server set-up failed\n";
        return 1;
    }
    std::thread serving([&] { (*service)->run(); });
    const std::string base = "https://127.0.0.1:" + std::to_string((*service)->port());
    // One path for each view. The loads choose with n % 3, which has to match the three views made
    // above.
    std::vector<std::string> archive_paths;
    for (const ViewRecord& view : project->views)
        archive_paths.push_back("/floor_plan/" + std::to_string(project->id) + "/" + std::to_string(view.id));
    // The archive of the first view as the server stored it, read once so that the bare server can
    // answer from memory.
    const std::string archive_bytes = [&] {
        std::ifstream in(data / "archives" / (std::to_string(project->views[0].id) + ".zip"), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }();

    // The bare library: the same archive bytes from memory, no sign-in, no database.
    httplib::SSLServer plain(tls->certificate.c_str(), tls->private_key.c_str());
    // cpp-httplib keeps a worker busy for as long as a connection is kept alive, so the pool must
    // be larger than the number of clients: 96 is enough for the default 50.
    plain.new_task_queue = [] { return new httplib::ThreadPool(96); };
    plain.set_tcp_nodelay(true);
    plain.Get("/archive", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(archive_bytes, "application/zip");
    });
    // Binding here makes the port known before the thread starts; listen_after_bind then blocks
    // until stop().
    const int plain_port = plain.bind_to_any_port("127.0.0.1");
    std::thread plain_serving([&] { plain.listen_after_bind(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    const std::string password_form = "username=load&password=load%20password";
    // The token itself travels in the QUORVEL cookie and not in this form.
    const std::string token_form = "null=null";

    // Archive downloads only, on both servers, for the ratio; one session shared by all clients.
    std::string shared_cookie;
    {
        LoadClient client(base, tls->authority);
        client.request("/login", &password_form, "");
        shared_cookie = "JSESSIONID=" + client.cookie("JSESSIONID");
    }
    // Returns requests per second over the measured time. Every call makes new clients, so
    // connection set-up is part of the figure on both servers.
    auto archive_rate = [&](const std::string& url_base, bool signed_in, double duration) {
        Tally tally;
        std::atomic<long> count { 0 };
        const auto start = Steady::now();
        run_clients(clients, duration, tally, [&](int, Steady::time_point end, auto& timed) {
            LoadClient client(url_base, tls->authority);
            const std::string cookie = signed_in ? shared_cookie : std::string();
            for (std::size_t n = 0; Steady::now() < end; ++n) {
                timed(Kind::archive, [&] { return client.request(signed_in ? archive_paths[n % 3] : "/archive", nullptr, cookie) == 200; });
                ++count;
            }
        });
        const double elapsed = std::chrono::duration<double>(Steady::now() - start).count();
        return static_cast<double>(count) / elapsed;
    };
    // Alternating short rounds, so that a change in the machine's load falls on both sides.
    double plain_rps = 0, archive_rps = 0;
    // With the default 6 s each server gets three turns of 2 s. Each rate is divided by the number
    // of rounds as it is added, so the sums are averages: 900, 1000 and 1100 give 1000.
    constexpr int rounds = 3;
    for (int round = 0; round < rounds; ++round) {
        plain_rps += archive_rate("https://127.0.0.1:" + std::to_string(plain_port), false, baseline_seconds / rounds) / rounds;
        archive_rps += archive_rate(base, true, baseline_seconds / rounds) / rounds;
    }

    // The mixed load: sign in with the password, then token sign-ins, lists and archives.
    // Every client signs in with the password once before the clock starts, as a device does
    // once; in the run, one request in two hundred is another password sign-in.
    Tally tally;
    std::atomic<long> requests { 0 };
    // Kept from the first sign-in through the timed run, so the run starts on connections that are
    // already open.
    std::vector<std::unique_ptr<LoadClient>> load_clients;
    // The token and the session of each client. Entry i is touched only by the thread of client i
    // and the vector is sized beforehand, so no lock is needed.
    std::vector<std::pair<std::string, std::string>> credentials(static_cast<std::size_t>(clients));
    for (int i = 0; i < clients; ++i) load_clients.push_back(std::make_unique<LoadClient>(base, tls->authority));
    {
        std::vector<std::thread> signing;
        for (int i = 0; i < clients; ++i)
            signing.emplace_back([&, i] {
                LoadClient& client = *load_clients[static_cast<std::size_t>(i)];
                if (client.request("/login", &password_form, "") != 200) ++tally.errors;
                credentials[static_cast<std::size_t>(i)] = {client.cookie("QUORVEL"), client.cookie("JSESSIONID")};
            });
        for (std::thread& thread : signing) thread.join();
    }
    const auto start = Steady::now();
    run_clients(clients, seconds, tally, [&](int i, Steady::time_point end, auto& timed) {
        LoadClient& client = *load_clients[static_cast<std::size_t>(i)];
        auto& [token, session] = credentials[static_cast<std::size_t>(i)];
        auto password_sign_in = [&] {
            const bool ok = client.request("/login", &password_form, "") == 200;
            token = client.cookie("QUORVEL");
            session = client.cookie("JSESSIONID");
            return ok && !token.empty();
        };
        // The test for 200 must come first, because 200 is also a multiple of 5. Of 200 requests
        // in a row, 1 is a password sign-in, 39 are token sign-ins, 40 are lists and 120 are
        // archives.
        for (std::size_t n = 1; Steady::now() < end; ++n) {
            if (n % 200 == 0) {
                timed(Kind::password_sign_in, password_sign_in);
            } else if (n % 5 == 0) {
                timed(Kind::token_sign_in, [&] {
                    const bool ok = client.request("/login", &token_form, "QUORVEL=" + token) == 200;
                    // The next token sign-in sends what this answer set. An answer without a token
                    // or a session counts as an error.
                    token = client.cookie("QUORVEL");
                    session = client.cookie("JSESSIONID");
                    return ok && !token.empty() && !session.empty();
                });
            } else if (n % 5 == 1) {
                timed(Kind::list, [&] { return client.request("/download_meta", nullptr, "JSESSIONID=" + session) == 200; });
            } else {
                timed(Kind::archive, [&] {
                    const bool ok = client.request(archive_paths[n % 3], nullptr, "JSESSIONID=" + session) == 200;
                    tally.bytes += static_cast<long>(client.bytes());
                    return ok;
                });
            }
            ++requests;
        }
    });
    // Covers the timed run only; the first password sign-ins are already done by then.
    const double elapsed = std::chrono::duration<double>(Steady::now() - start).count();
    const double rps = static_cast<double>(requests) / elapsed;
    // Their connections would count against the next clients' allowance until the server closed them.
    load_clients.clear();
    const double p99 = percentile(tally.latencies(), 0.99);

    // Slow connections from another address: the normal clients' sample list with and without.
    const ListLoad slow_base = sample_list_load(base, tls->authority, clients, hostile_seconds / 2);
    ListLoad slow_load;
    int slow_held = 0;
    long slow_refused = 0, slow_closed = 0;
    {
        // The block ends the slow connections before the next baseline is taken, so the counters
        // are copied out while the object still exists.
        SlowClients slow((*service)->port(), "127.0.0.2", slow_connections, std::chrono::seconds(5));
        while (!slow.ready()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        slow_load = sample_list_load(base, tls->authority, clients, hostile_seconds);
        slow_held = slow.most_held();
        slow_refused = slow.refused();
        slow_closed = slow.closed_by_server();
    }
    // A burst of password sign-ins from other addresses, the same way.
    const ListLoad burst_base = sample_list_load(base, tls->authority, clients, hostile_seconds / 2);
    ListLoad burst_load;
    long burst_signed_in = 0, burst_busy = 0, burst_other = 0;
    {
        SignInBurst burst(base, tls->authority, sign_in_burst);
        // Gives the sign-ins a head start, so they are already under way when the measured load
        // begins.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        burst_load = sample_list_load(base, tls->authority, clients, hostile_seconds);
        // Stopped before the counters are read, so that the three numbers are final and belong
        // together.
        burst.stop();
        burst_signed_in = burst.signed_in();
        burst_busy = burst.busy();
        burst_other = burst.other();
    }

    (*service)->stop();
    plain.stop();
    serving.join();
    plain_serving.join();
    std::printf("mixed load: %d clients, %.1f s, %ld requests, %.0f requests/s, p99 %.1f ms, %ld errors, %.0f MB/s of archives\n",
                clients, elapsed, requests.load(), rps, p99, tally.errors.load(), static_cast<double>(tally.bytes) / elapsed / 1e6);
    for (int k = 0; k < 4; ++k) {
        const auto values = tally.latencies(static_cast<Kind>(k));
        std::printf("  %-17s %6zu requests  p50 %7.1f ms  p99 %7.1f ms\n", kind_names[k], values.size(), percentile(values, 0.5),
                    percentile(values, 0.99));
    }
    std::printf("archives only: server %.0f/s, bare cpp-httplib %.0f/s\n", archive_rps, plain_rps);
    std::printf("slow connections: %d from 127.0.0.2 (at most %d held open, %ld refused at once, %ld closed at their deadline)\n",
                slow_connections, slow_held, slow_refused, slow_closed);
    std::printf("  sample list, %d clients: p99 %.1f ms without (%zu requests, %ld errors), %.1f ms with (%zu requests, %ld errors): %.2fx\n",
                clients, slow_base.p99, slow_base.requests, slow_base.errors, slow_load.p99, slow_load.requests, slow_load.errors,
                slow_load.p99 / slow_base.p99);
    std::printf("sign-in burst: %d clients, %ld signed in, %ld answered 503 at once, %ld other\n", sign_in_burst, burst_signed_in,
                burst_busy, burst_other);
    std::printf("  sample list, %d clients: p99 %.1f ms without (%zu requests, %ld errors), %.1f ms with (%zu requests, %ld errors): %.2fx\n",
                clients, burst_base.p99, burst_base.requests, burst_base.errors, burst_load.p99, burst_load.requests, burst_load.errors,
                burst_load.p99 / burst_base.p99);
    // A 503 to a password sign-in is an expected answer under the burst and is left out; any other
    // failure there counts.
    const long hostile_errors = slow_base.errors + slow_load.errors + burst_base.errors + burst_load.errors + burst_other;
    // ratio is the server's archive rate over the bare one, so 800/s against 1000/s prints 0.800
    // and higher is better. The two p99 ratios are with over without the hostile load, so there
    // 1.00 means no effect and higher is worse.
    std::printf("BENCH server_load ratio=%.3f rps=%.0f p99_ms=%.1f errors=%ld clients=%d seconds=%.0f archive_rps=%.0f plain_archive_rps=%.0f "
                "slow_p99_ratio=%.2f slow_p99_ms=%.1f slow_base_p99_ms=%.1f slow_errors=%ld "
                "sign_in_burst_p99_ratio=%.2f sign_in_burst_p99_ms=%.1f sign_in_base_p99_ms=%.1f sign_in_burst_errors=%ld\n",
                archive_rps / plain_rps, rps, p99, tally.errors.load(), clients, seconds, archive_rps, plain_rps, slow_load.p99 / slow_base.p99,
                slow_load.p99, slow_base.p99, slow_load.errors, burst_load.p99 / burst_base.p99, burst_load.p99, burst_base.p99,
                burst_load.errors + burst_other);
    // Comes after the last easy handle is gone: load_clients was cleared and the other clients
    // ended with their threads or blocks.
    curl_global_cleanup();
    return tally.errors.load() == 0 && hostile_errors == 0 ? 0 : 1;
}
