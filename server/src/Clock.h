#pragma once
// Time as the service sees it, in whole seconds since the epoch. Stores and limiters take a
// Clock so that tests can move time forward instead of sleeping.
#include <chrono>
#include <cstdint>

class Clock {
public:
    virtual ~Clock() = default;
    [[nodiscard]] virtual std::int64_t now() const = 0;
};

// The wall clock.
class SystemClock final : public Clock {
public:
    [[nodiscard]] std::int64_t now() const override {
        using namespace std::chrono;
        return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    }
};
