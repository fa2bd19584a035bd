/*
 * Joins the form's fields into one request body, empty when there are none.
 */
#include "engine/http/HttpForm.h"

#include "engine/http/UrlEncoding.h"

namespace engine {

std::string HttpForm::body() const {
    std::string out;
    for (const auto& [name, value] : m_fields) {
        // Each field writes at least "=", so only the first finds this empty.
        if (!out.empty()) out += '&';
        out += form_escape(name);
        out += '=';
        out += form_escape(value);
    }
    return out;
}

} // namespace engine
