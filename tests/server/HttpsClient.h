#pragma once
// A small libcurl client for the tests: GET and form POST over HTTPS, verifying the server
// against the given CA, with an optional Cookie header. One connection per request.
#include <curl/curl.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct Reply {
    long status { 0 };
    std::string body;
    std::string content_type;
    std::vector<std::string> set_cookies;  // each Set-Cookie header value
    std::string error;                     // transport failure, empty when an answer arrived

    // The value of a cookie set by this answer.
    [[nodiscard]] std::optional<std::string> cookie(const std::string& name) const;
};

using Fields = std::vector<std::pair<std::string, std::string>>;

class HttpsClient {
public:
    HttpsClient(std::string base_url, std::filesystem::path ca_file) : m_base(std::move(base_url)), m_ca(std::move(ca_file)) {}

    [[nodiscard]] Reply get(const std::string& path, const std::string& cookie = {}) const;
    [[nodiscard]] Reply post(const std::string& path, const Fields& fields, const std::string& cookie = {}) const;
    // A POST with a raw body and content type, for malformed requests.
    [[nodiscard]] Reply post_raw(const std::string& path, const std::string& body, const std::string& content_type) const;

private:
    [[nodiscard]] Reply perform(const std::string& path, const std::optional<std::string>& body, const std::string& content_type,
                                const std::string& cookie) const;

    std::string m_base;
    std::filesystem::path m_ca;
};
