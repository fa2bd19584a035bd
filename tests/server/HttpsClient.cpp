/*
 * Turns one request into a single libcurl transfer and collects the outcome in a Reply. The public
 * calls only prepare a body and content type; they all end in perform, which creates the handle,
 * lets the two callbacks fill the Reply while the transfer runs, then reads the status and content
 * type. An engaged optional body, even an empty one, is what makes the request a POST. No state
 * passes from one request to the next, so callers hand cookies back themselves.
 */
#include "HttpsClient.h"

#include <memory>

namespace {

struct CurlFree {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// libcurl takes any return value other than the size it offered as a write error and aborts the
// transfer.
size_t collect_body(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

size_t collect_header(char* data, size_t size, size_t count, void* user) {
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // Header names ignore case, so the line's start is lowered before comparing: "Set-Cookie:
    // sid=1" is stored as "sid=1".
    const std::string prefix = "set-cookie:";
    if (line.size() > prefix.size()) {
        std::string head = line.substr(0, prefix.size());
        for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (head == prefix) {
            std::string value = line.substr(prefix.size());
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            static_cast<Reply*>(user)->set_cookies.push_back(value);
        }
    }
    return size * count;
}

std::string escape(CURL* curl, const std::string& text) {
    std::unique_ptr<char, decltype(&curl_free)> escaped(curl_easy_escape(curl, text.c_str(), static_cast<int>(text.size())), &curl_free);
    return escaped ? std::string(escaped.get()) : std::string();
}

} // namespace

std::optional<std::string> Reply::cookie(const std::string& name) const {
    for (const std::string& header : set_cookies) {
        // Including the "=" keeps "sid" from matching a cookie named "sid2".
        if (header.rfind(name + "=", 0) != 0) continue;
        const auto end = header.find(';');
        // For "sid=abc; Path=/" and the name "sid", the ";" is at 7, so 7 - 3 - 1 = 3 characters
        // are taken from index 4: "abc".
        return header.substr(name.size() + 1, end == std::string::npos ? std::string::npos : end - name.size() - 1);
    }
    return std::nullopt;
}

Reply HttpsClient::get(const std::string& path, const std::string& cookie) const { return perform(path, std::nullopt, {}, cookie); }

Reply HttpsClient::post(const std::string& path, const Fields& fields, const std::string& cookie) const {
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body += '&';
        body += escape(curl.get(), name) + "=" + escape(curl.get(), value);
    }
    return perform(path, body, "application/x-www-form-urlencoded", cookie);
}

Reply HttpsClient::post_raw(const std::string& path, const std::string& body, const std::string& content_type) const {
    return perform(path, body, content_type, {});
}

Reply HttpsClient::perform(const std::string& path, const std::optional<std::string>& body, const std::string& content_type,
                           const std::string& cookie) const {
    Reply reply;
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    const std::string url = m_base + path;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_CAINFO, m_ca.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect_body);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, collect_header);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &reply);
    std::unique_ptr<curl_slist, ListFree> headers;
    // Appending returns the list's head. The old head is released first, or reset would free nodes
    // the new list still uses.
    auto add_header = [&](const std::string& header) { headers.reset(curl_slist_append(headers.release(), header.c_str())); };
    if (!cookie.empty()) add_header("COOKIE: " + cookie);
    if (body) {
        // libcurl keeps this pointer without copying, so the body must outlive the transfer. The
        // explicit size lets zero bytes through.
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body->c_str());
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
        add_header("Content-Type: " + content_type);
    }
    if (headers) curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
    const CURLcode rc = curl_easy_perform(curl.get());
    // Only transport failures end here, with status left at 0; a 404 is an ordinary answer.
    if (rc != CURLE_OK) {
        reply.error = curl_easy_strerror(rc);
        return reply;
    }
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &reply.status);
    char* type = nullptr;
    // The string belongs to the handle, so it is copied before the handle goes.
    curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_TYPE, &type);
    if (type) reply.content_type = type;
    return reply;
}
