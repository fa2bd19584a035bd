#pragma once
// A URL-encoded form: text fields in the order added, encoded as browsers encode them.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class HttpForm {
public:
    static constexpr std::string_view content_type = "application/x-www-form-urlencoded";

    void add_field(std::string name, std::string value) { m_fields.emplace_back(std::move(name), std::move(value)); }
    // "name=value&name=value", each part form-escaped (UTF-8 bytes as %XX, space as "+").
    std::string body() const;
    const std::vector<std::pair<std::string, std::string>>& fields() const { return m_fields; }

private:
    std::vector<std::pair<std::string, std::string>> m_fields;
};

} // namespace engine
