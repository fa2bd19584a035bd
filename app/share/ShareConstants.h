#pragma once
// Constants of the share exchanges. The maker's address is a setting (`[share] maker_email`).

#include <cstdint>
#include <string>

namespace app {

class ShareConstants {
public:
    // An answer of exactly this many letters or digits to a code share is the share code.
    static constexpr std::int32_t SHARE_CODE_LENGTH = 6;
    // The maker's address that receives shares to the maker, from the current engine's
    // AppConfig (the built-in default without one).
    static std::string QUORVEL_SHARE_EMAIL();
};

} // namespace app
