// A chain of HTTPS requests, each sent when the previous one has answered, through the engine's
// headless loop (tasks, the multi interface, the idle wait in curl_multi_poll) against plain
// libcurl doing the same requests back to back on one easy handle. The ratio shows what the
// frame loop costs a chain; one request per 60 Hz frame would make it far larger.
//   http_chain_bench [--requests N]
#include "TestTls.h"

#include "engine/core/Engine.h"
#include "engine/core/testing.h"
#include "engine/http/HttpClient.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

double plain_curl(const std::string& url, const std::string& ca_file, int requests) {
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CAINFO, ca_file.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    const auto start = Clock::now();
    for (int i = 0; i < requests; ++i) curl_easy_perform(easy);
    const double ms = ms_since(start);
    curl_easy_cleanup(easy);
    return ms;
}

// The chain as a task on a headless engine with the real clock, run by Engine::run.
struct Chain {
    engine::HttpClient* http { nullptr };
    std::string url;
    int left { 0 };
    int failures { 0 };

    engine::Task run(engine::Engine* engine) {
        while (left-- > 0) {
            engine::HttpRequest request;
            request.url = url;
            engine::HttpTransfer transfer = http->send(std::move(request));
            co_await engine::wait_signal(transfer.finished_signal());
            failures += transfer.response().status_code != 200;
        }
        engine->quit(0);
    }
};

double engine_chain(const std::string& url, const std::string& ca_file, int requests, int& failures) {
    engine::EngineOptions options;
    options.headless = true;
    options.console_log = false;
    engine::Engine engine(std::move(options));
    engine::HttpSettings settings;
    settings.ca_file = ca_file;
    Chain chain { &engine::attach_http(engine, settings), url, requests };
    const auto start = Clock::now();
    engine.tasks().start(&chain, chain.run(&engine));
    engine.run();
    failures = chain.failures;
    return ms_since(start);
}

} // namespace

int main(int argc, char** argv) {
    int requests = 300;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--requests") == 0) requests = std::atoi(argv[i + 1]);

    const auto dir = engine::testing::make_temp_dir("ombrelux-http-bench");
    const auto ca = testing_tls::TestCa::create(dir);
    testing_tls::HttpsTestServer server(ca);
    server.server().set_keep_alive_max_count(1000000);
    server.server().Get("/ping", [](const httplib::Request&, httplib::Response& res) { res.set_content("pong", "text/plain"); });
    server.start();
    const std::string url = server.base_url() + "/ping";

    int failures = 0;
    plain_curl(url, ca.ca_file, 5);  // warm up both sides
    const double curl_ms = plain_curl(url, ca.ca_file, requests);
    const double engine_ms = engine_chain(url, ca.ca_file, requests, failures);
    std::filesystem::remove_all(dir);
    if (failures) {
        std::fprintf(stderr, "%d requests failed\n", failures);
        return 1;
    }
    std::printf("BENCH http_chain ratio=%.2f requests=%d engine_ms=%.1f curl_ms=%.1f frame_paced_ms=%.0f\n",
                engine_ms / curl_ms, requests, engine_ms, curl_ms, requests * 1000.0 / 60.0);
    return 0;
}
