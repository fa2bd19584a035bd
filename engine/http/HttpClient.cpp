// The one file that speaks to libcurl.
#include "engine/http/HttpClient.h"

#include "engine/core/Engine.h"
#include "engine/http/HttpForm.h"
#include "engine/http/HttpStatus.h"

#include <curl/curl.h>

#include <algorithm>
#include <new>
#include <cctype>
#include <cmath>
#include <map>
#include <thread>
#include <utility>

namespace engine {

namespace {

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

bool has_line_break(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// The reason phrase of a raw status line ("HTTP/1.1 200 OK" -> "OK"); empty when there is none.
std::string reason_of(std::string_view status_line) {
    const auto first = status_line.find(' ');
    if (first == std::string_view::npos) return {};
    const auto second = status_line.find(' ', first + 1);
    if (second == std::string_view::npos) return {};
    return std::string(trim(status_line.substr(second + 1)));
}

std::string latin1_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Whether an answer's body is also wanted as text. Textual types are; binary ones (an archive,
// an image) only when short, as a server may label a one-word answer loosely.
bool wants_text(const std::optional<std::string>& content_type, std::size_t size) {
    constexpr std::size_t short_body = 64 * 1024;
    if (!content_type || size <= short_body) return true;
    const std::string type = lower(trim(*content_type));
    if (type.empty() || type.starts_with("text/")) return true;
    for (const char* part : { "xml", "json", "javascript", "x-www-form-urlencoded" })
        if (type.find(part) != std::string::npos) return true;
    return false;
}

// The body as text by the charset its content type names; UTF-8 (as received) otherwise.
std::string decode_text(std::string_view body, const std::optional<std::string>& content_type) {
    if (!content_type) return std::string(body);
    const std::string type = lower(*content_type);
    const auto at = type.find("charset=");
    if (at == std::string::npos) return std::string(body);
    std::string charset(trim(type.substr(at + 8)));
    charset = charset.substr(0, charset.find(';'));
    std::erase(charset, '"');
    if (charset == "iso-8859-1" || charset == "latin1" || charset == "iso8859-1" || charset == "us-ascii")
        return latin1_to_utf8(body);
    return std::string(body);
}

} // namespace

struct HttpTransfer::State {
    HttpClient::Impl* owner { nullptr };
    HeaderList headers;  // declared before the handle, so that it outlives it
    EasyHandle easy;
    HttpResponse response;
    Signal signal { make_signal() };
    std::string raw_status_line;
    char error_buffer[CURL_ERROR_SIZE] {};

    void finish_with_error(std::string message) {
        response.error = std::move(message);
        response.status_line.clear();
        response.headers.clear();
        response.status_code = 0;
        mark_finished();
    }
    void mark_finished() {
        const auto type = response.header("Content-Type");
        if (wants_text(type, response.body.size()))
            response.text = decode_text(std::string_view(reinterpret_cast<const char*>(response.body.data()), response.body.size()), type);
        response.bytes_downloaded = static_cast<std::int64_t>(response.body.size());
        response.finished = true;
        signal->fire();
    }
};

struct HttpClient::Impl {
    HttpSettings settings;
    MultiHandle multi;
    std::map<CURL*, std::shared_ptr<HttpTransfer::State>> active;

    explicit Impl(HttpSettings s) : settings(std::move(s)) {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi.reset(curl_multi_init());
    }
    ~Impl() {
        for (auto& [easy, state] : active) {
            curl_multi_remove_handle(multi.get(), easy);
            state->owner = nullptr;
        }
        active.clear();
        multi.reset();
        curl_global_cleanup();
    }

    void remove(HttpTransfer::State& state) {
        auto it = active.find(state.easy.get());
        if (it == active.end()) return;
        curl_multi_remove_handle(multi.get(), state.easy.get());
        state.owner = nullptr;
        active.erase(it);
    }

    std::size_t collect_finished() {
        std::size_t count = 0;
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            auto it = active.find(message->easy_handle);
            if (it == active.end()) continue;
            std::shared_ptr<HttpTransfer::State> state = it->second;
            const CURLcode result = message->data.result;  // read before the handle leaves the multi
            remove(*state);
            finish(*state, result);
            ++count;
        }
        return count;
    }

    static void finish(HttpTransfer::State& state, CURLcode result) {
        if (result != CURLE_OK) {
            state.finish_with_error(state.error_buffer[0] ? state.error_buffer : curl_easy_strerror(result));
            return;
        }
        long code = 0;
        curl_easy_getinfo(state.easy.get(), CURLINFO_RESPONSE_CODE, &code);
        std::string reason = reason_of(state.raw_status_line);
        if (reason.empty()) reason = std::string(reason_phrase(code));
        state.response.status_code = code;
        state.response.status_line = "HTTP/1.1 " + std::to_string(code) + " " + reason;
        if (code >= 400) state.response.error = std::to_string(code) + " " + std::string(reason_phrase(code));
        state.mark_finished();
    }
};

// ---- curl callbacks -----------------------------------------------------------------------
namespace {

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<HttpTransfer::State*>(user);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    try {
        state->response.body.insert(state->response.body.end(), bytes, bytes + size * count);
    } catch (const std::bad_alloc&) {
        return 0;  // no room: curl ends the transfer with a write error
    }
    return size * count;
}

// A stated Content-Length larger than this reserves only this much; the rest grows as it comes.
// As large as the largest archive the app takes: growing a body of hundreds of megabytes by
// doubling would hold it twice over for a moment. Room reserved but never filled costs address
// space only (blocks this large are mapped, their pages touched as bytes arrive).
constexpr curl_off_t largest_reservation = curl_off_t { 1 } << 30;

// At the end of an answer's headers: room for the whole body it announces, so that appending
// it never moves what arrived so far.
void reserve_for_body(HttpTransfer::State& state) {
    curl_off_t length = -1;
    if (curl_easy_getinfo(state.easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length <= 0) return;
    // Inside a curl callback nothing may throw: a reservation refused leaves the body to grow.
    try {
        state.response.body.reserve(static_cast<std::size_t>(std::min(length, largest_reservation)));
    } catch (const std::bad_alloc&) {
    }
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<HttpTransfer::State*>(user);
    const std::string_view raw(data, size * count);
    const std::string_view line = trim(raw);
    std::vector<HttpHeader>& headers = state->response.headers;
    if (line.empty()) {
        reserve_for_body(*state);
    } else if (line.starts_with("HTTP/")) {
        // A new answer (after a 100 Continue, say): only the last one counts.
        state->raw_status_line = std::string(line);
        headers.clear();
    } else if (!raw.empty() && (raw.front() == ' ' || raw.front() == '\t') && !headers.empty() && !line.empty()) {
        headers.back().value += " " + std::string(line);  // an obsolete folded continuation line
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        headers.push_back({ std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))) });
    }
    return size * count;
}

} // namespace

// ---- HttpTransfer ---------------------------------------------------------------------------
HttpTransfer& HttpTransfer::operator=(HttpTransfer&& other) noexcept {
    if (this != &other) {
        cancel();
        m_state = std::move(other.m_state);
    }
    return *this;
}

HttpTransfer::~HttpTransfer() { cancel(); }

void HttpTransfer::cancel() {
    if (m_state && m_state->owner) m_state->owner->remove(*m_state);
    m_state.reset();
}

HttpTransfer HttpTransfer::failed(std::string error) {
    auto state = std::make_shared<State>();
    state->finish_with_error(std::move(error));
    return HttpTransfer(state);
}

bool HttpTransfer::finished() const { return m_state && m_state->response.finished; }

Signal HttpTransfer::finished_signal() const { return m_state ? m_state->signal : make_signal(); }

const HttpResponse& HttpTransfer::response() const {
    static const HttpResponse none {};
    return m_state ? m_state->response : none;
}

HttpResponse HttpTransfer::take_response() {
    if (!m_state) return {};
    HttpResponse taken = std::exchange(m_state->response, {});
    m_state->response.finished = taken.finished;  // still finished: only the outcome was handed over
    return taken;
}

// ---- HttpClient -----------------------------------------------------------------------------
HttpClient::HttpClient(HttpSettings settings) : m_impl(std::make_unique<Impl>(std::move(settings))) {}

HttpClient::~HttpClient() = default;

const HttpSettings& HttpClient::settings() const { return m_impl->settings; }

std::size_t HttpClient::in_flight() const { return m_impl->active.size(); }

namespace {

// Everything of a request but its handle's place in the multi; an error text when it cannot go.
std::optional<std::string> configure(HttpTransfer::State& state, const HttpRequest& request, const HttpSettings& settings) {
    CURL* easy = state.easy.get();
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.ca_file.empty()) {
        // The file is the whole set of trusted CAs: the system's folder of CAs is left out too.
        curl_easy_setopt(easy, CURLOPT_CAINFO, settings.ca_file.c_str());
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, settings.connect_timeout_seconds);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, settings.low_speed_limit_bytes);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, settings.low_speed_time_seconds);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, state.error_buffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &state);

    curl_slist* list = nullptr;
    auto append = [&](const std::string& line) {
        curl_slist* next = curl_slist_append(list, line.c_str());
        if (next) list = next;
    };
    bool has_content_type = false;
    for (const HttpHeader& h : request.headers) {
        if (h.name.empty() || has_line_break(h.name) || has_line_break(h.value) || h.name.find(':') != std::string::npos)
            return "invalid request header " + (has_line_break(h.name) ? std::string("name") : h.name);
        if (lower(h.name) == "content-type") has_content_type = true;
        append(h.name + ": " + h.value);
    }
    if (request.method == HttpMethod::Post) {
        if (!has_content_type)
            append("Content-Type: " + (request.content_type.empty() ? std::string(HttpForm::content_type) : request.content_type));
        append("Expect:");  // no 100-continue round trip for larger forms
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
    }
    state.headers.reset(list);
    if (list) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
    return std::nullopt;
}

} // namespace

HttpTransfer HttpClient::send(HttpRequest request) {
    auto state = std::make_shared<HttpTransfer::State>();
    state->easy.reset(curl_easy_init());
    if (!state->easy || !m_impl->multi) {
        state->finish_with_error("cannot start an HTTP transfer");
        return HttpTransfer(state);
    }
    if (auto error = configure(*state, request, m_impl->settings)) {
        state->finish_with_error(*error);
        return HttpTransfer(state);
    }
    if (CURLMcode added = curl_multi_add_handle(m_impl->multi.get(), state->easy.get()); added != CURLM_OK) {
        state->finish_with_error(curl_multi_strerror(added));
        return HttpTransfer(state);
    }
    state->owner = m_impl.get();
    m_impl->active.emplace(state->easy.get(), state);
    return HttpTransfer(state);
}

std::size_t HttpClient::poll() {
    if (m_impl->active.empty()) return 0;
    int running = 0;
    curl_multi_perform(m_impl->multi.get(), &running);
    return m_impl->collect_finished();
}

void HttpClient::wait(double max_seconds) {
    if (max_seconds <= 0.0) return;
    if (m_impl->active.empty()) {
        std::this_thread::sleep_for(std::chrono::duration<double>(max_seconds));
        return;
    }
    if (poll() > 0) return;  // something finished: the next frame has work
    const int ms = static_cast<int>(std::ceil(max_seconds * 1000.0));
    curl_multi_poll(m_impl->multi.get(), nullptr, 0, ms, nullptr);
}

HttpClient& attach_http(Engine& engine, HttpSettings settings) {
    auto client = std::make_shared<HttpClient>(std::move(settings));
    HttpClient& ref = *client;
    engine.set_service<HttpClient>(client);
    engine.add_frame_hook(FramePhase::Input, [&ref] { ref.poll(); });
    engine.set_idle_wait([&ref](double max_seconds) { ref.wait(max_seconds); });
    return ref;
}

} // namespace engine
