#include "FakeClock.h"

namespace enginetest {

class FakeClock::Timer : public agent::engine::ClockTimer {
public:
    Timer(FakeClock* clock, std::function<void()> fire) : clock_(clock), fire_(std::move(fire)) {
        clock_->timers_.append(this);
    }
    ~Timer() override {
        if (clock_) {
            clock_->timers_.removeOne(this);
        }
    }
    void startAt(qint64 dueMs) override {
        due = dueMs;
        seq = ++clock_->seq_;
        active = true;
    }
    void stop() override { active = false; }
    bool isActive() const override { return active; }

    FakeClock* clock_;
    std::function<void()> fire_;
    qint64 due = 0;
    qint64 seq = 0;
    bool active = false;
};

FakeClock::~FakeClock() {
    for (Timer* t : timers_) {
        t->clock_ = nullptr;
    }
}

std::unique_ptr<agent::engine::ClockTimer> FakeClock::createTimer(std::function<void()> fire) {
    return std::make_unique<Timer>(this, std::move(fire));
}

void FakeClock::advance(qint64 ms) {
    const qint64 target = now_ + ms;
    for (;;) {
        Timer* next = nullptr;
        for (Timer* t : timers_) {
            if (t->active && t->due <= target &&
                (!next || t->due < next->due || (t->due == next->due && t->seq < next->seq))) {
                next = t;
            }
        }
        if (!next) {
            break;
        }
        now_ = qMax(now_, next->due);
        next->active = false;
        next->fire_();
    }
    now_ = target;
}

int FakeClock::activeTimers() const {
    int n = 0;
    for (const Timer* t : timers_) {
        n += t->active ? 1 : 0;
    }
    return n;
}

qint64 FakeClock::nextDue() const {
    qint64 due = -1;
    for (const Timer* t : timers_) {
        if (t->active && (due < 0 || t->due < due)) {
            due = t->due;
        }
    }
    return due;
}

} // namespace enginetest
