#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

namespace agent::engine {

// A one-shot timer made by a Clock. Destroying it cancels it.
class ClockTimer {
public:
    virtual ~ClockTimer() = default;
    // Fires once when the clock reaches dueMs; when that time has passed it
    // fires as soon as possible, but always later, from the event loop (never
    // from inside this call).
    virtual void startAt(qint64 dueMs) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// The engine's time: a monotonic time in milliseconds and one-shot timers.
// The engine uses the system clock; tests give it a clock they advance by hand.
class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 nowMs() const = 0;
    virtual std::unique_ptr<ClockTimer> createTimer(std::function<void()> fire) = 0;

    void startIn(ClockTimer& timer, qint64 ms) { timer.startAt(nowMs() + ms); }
};

// The monotonic system clock with precise Qt timers, shared by every control.
std::shared_ptr<Clock> systemClock();

} // namespace agent::engine
