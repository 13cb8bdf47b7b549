#pragma once

#include "agent/engine/Clock.h"

#include <QList>

#include <functional>
#include <memory>

namespace enginetest {

// A clock that moves only when the test advances it. Timers fire in the order
// of their due times, each with the clock set to its own due time.
class FakeClock : public agent::engine::Clock {
public:
    ~FakeClock() override;
    qint64 nowMs() const override { return now_; }
    std::unique_ptr<agent::engine::ClockTimer> createTimer(std::function<void()> fire) override;

    // Moves the time forward, firing every timer that falls due on the way.
    void advance(qint64 ms);
    // Timers waiting to fire, and the earliest due time among them (-1: none).
    int activeTimers() const;
    qint64 nextDue() const;

private:
    class Timer;
    friend class Timer;
    qint64 now_ = 1000;
    qint64 seq_ = 0;
    QList<Timer*> timers_;
};

} // namespace enginetest
