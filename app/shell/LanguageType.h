#pragma once
// The three interface languages by the names the "Language" preference and the language
// resource use. No state; class-level functions only.

#include <string>

namespace app {

class LanguageType {
public:
    static std::string English() { return "English"; }
    static std::string French() { return "French"; }
    static std::string Chinese() { return "Chinese"; }
};

} // namespace app
