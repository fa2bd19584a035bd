#pragma once
// The fields of an "application/x-www-form-urlencoded" body, by name. Fields of the query
// string are not looked at: the exchanges send everything in the body.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class FormFields {
public:
    [[nodiscard]] static FormFields parse(std::string_view body);

    // The first field of that name.
    [[nodiscard]] std::optional<std::string> get(std::string_view name) const;
    [[nodiscard]] bool has(std::string_view name) const { return get(name).has_value(); }
    // The field names in the order they were sent.
    [[nodiscard]] std::vector<std::string> names() const;

private:
    std::vector<std::pair<std::string, std::string>> m_fields;
};
