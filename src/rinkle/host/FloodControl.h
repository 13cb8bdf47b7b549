#pragma once

#include <QByteArray>
#include <QHash>

namespace rinkle::host {

// A token bucket: up to `burst` lines at once, then one line per interval.
// Times are milliseconds of a steady clock, given by the caller.
class TokenBucket {
public:
    TokenBucket(int burst = 5, int intervalMs = 2000);

    // Takes a token when one is there.
    bool tryTake(qint64 nowMs);
    // Takes a token even when none is there (lines that must not wait); the
    // debt is paid back before any other line goes.
    void force(qint64 nowMs);
    // Milliseconds until the next token (0 when one is there).
    qint64 waitMs(qint64 nowMs);
    bool full(qint64 nowMs);

private:
    void refill(qint64 nowMs);

    int burst_;
    int intervalMs_;
    double tokens_;
    qint64 last_ = -1;
};

// Limits the CTCP replies that leave the host: a bucket per receiver (the
// sender of the request) and one for all of them. A reply that finds either
// bucket empty is dropped, not queued: queued replies would still flood.
class CtcpReplyLimiter {
public:
    static constexpr int kPerSenderBurst = 2;
    static constexpr int kPerSenderIntervalMs = 10000;
    static constexpr int kOverallBurst = 4;
    static constexpr int kOverallIntervalMs = 5000;
    static constexpr int kMaxTracked = 256;

    bool allow(const QByteArray& receiverKey, qint64 nowMs);

private:
    QHash<QByteArray, TokenBucket> perSender_;
    TokenBucket overall_{kOverallBurst, kOverallIntervalMs};
};

} // namespace rinkle::host
