#include "FloodControl.h"

#include <algorithm>
#include <cmath>

namespace rinkle::host {

TokenBucket::TokenBucket(int burst, int intervalMs)
    : burst_(std::max(1, burst)), intervalMs_(std::max(1, intervalMs)), tokens_(burst_) {}

void TokenBucket::refill(qint64 nowMs) {
    if (last_ >= 0 && nowMs > last_) {
        tokens_ = std::min<double>(burst_, tokens_ + double(nowMs - last_) / intervalMs_);
    }
    if (last_ < 0 || nowMs > last_) {
        last_ = nowMs;
    }
}

bool TokenBucket::tryTake(qint64 nowMs) {
    refill(nowMs);
    if (tokens_ >= 1.0) {
        tokens_ -= 1.0;
        return true;
    }
    return false;
}

void TokenBucket::force(qint64 nowMs) {
    refill(nowMs);
    tokens_ = std::max<double>(tokens_ - 1.0, -burst_);
}

qint64 TokenBucket::waitMs(qint64 nowMs) {
    refill(nowMs);
    if (tokens_ >= 1.0) {
        return 0;
    }
    return qint64(std::ceil((1.0 - tokens_) * intervalMs_));
}

bool TokenBucket::full(qint64 nowMs) {
    refill(nowMs);
    return tokens_ >= burst_;
}

bool CtcpReplyLimiter::allow(const QByteArray& receiverKey, qint64 nowMs) {
    if (perSender_.size() >= kMaxTracked && !perSender_.contains(receiverKey)) {
        for (auto it = perSender_.begin(); it != perSender_.end();) {
            it = it->full(nowMs) ? perSender_.erase(it) : std::next(it);
        }
        if (perSender_.size() >= kMaxTracked) {
            return false; // too many senders at once: a flood in itself
        }
    }
    auto it = perSender_.find(receiverKey);
    if (it == perSender_.end()) {
        it = perSender_.insert(receiverKey, TokenBucket(kPerSenderBurst, kPerSenderIntervalMs));
    }
    if (it->waitMs(nowMs) > 0 || overall_.waitMs(nowMs) > 0) {
        return false;
    }
    it->tryTake(nowMs);
    overall_.tryTake(nowMs);
    return true;
}

} // namespace rinkle::host
