#pragma once
// Time sources for the frame loop. The engine reads time only through a Clock, so tests inject
// a ManualClock and advance it by hand.

#include <chrono>

namespace engine {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since an arbitrary fixed start; never decreases.
    virtual double now() const = 0;
    // True when the clock follows the wall clock (the loop may then sleep until a timer is due).
    virtual bool is_real() const = 0;
};

class SystemClock final : public Clock {
public:
    double now() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }
    bool is_real() const override { return true; }

private:
    std::chrono::steady_clock::time_point m_start { std::chrono::steady_clock::now() };
};

// A clock that moves only when told; frames see the same time until advance() is called.
// With a step set, every frame advances it by that step (a fixed-step simulation).
class ManualClock final : public Clock {
public:
    double now() const override { return m_now; }
    bool is_real() const override { return false; }
    void advance(double seconds) { m_now += seconds; }
    void set(double seconds) { m_now = seconds; }

private:
    double m_now { 0.0 };
};

} // namespace engine
