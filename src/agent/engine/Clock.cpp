#include "Clock.h"

#include <QElapsedTimer>
#include <QTimer>

#include <limits>

namespace agent::engine {

namespace {

class SystemTimer : public ClockTimer {
public:
    SystemTimer(const QElapsedTimer& base, std::function<void()> fire) : base_(base) {
        timer_.setSingleShot(true);
        // Frame times are in hundredths of a second: a coarse timer's 5 % slack
        // would be visible on long frames.
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, std::move(fire));
    }
    void startAt(qint64 dueMs) override {
        const qint64 wait = dueMs - base_.elapsed();
        timer_.start(int(qBound(qint64(0), wait, qint64(std::numeric_limits<int>::max()))));
    }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

private:
    const QElapsedTimer& base_;
    QTimer timer_;
};

class SystemClock : public Clock {
public:
    SystemClock() { base_.start(); }
    qint64 nowMs() const override { return base_.elapsed(); }
    std::unique_ptr<ClockTimer> createTimer(std::function<void()> fire) override {
        return std::make_unique<SystemTimer>(base_, std::move(fire));
    }

private:
    QElapsedTimer base_;
};

} // namespace

std::shared_ptr<Clock> systemClock() {
    static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}

} // namespace agent::engine
