#include "AnimationPlayer.h"

namespace agent::engine {

AnimationPlayer::AnimationPlayer(std::shared_ptr<Clock> clock, RandomSource random)
    : clock_(std::move(clock)), random_(std::move(random)) {
    timer_ = clock_->createTimer([this] { advance(); });
}

AnimationPlayer::~AnimationPlayer() = default;

void AnimationPlayer::setCharacter(const model::Character* character) {
    reset();
    character_ = character;
}

const model::Frame* AnimationPlayer::currentFrame() const {
    if (!animation_ || frame_ < 0 || frame_ >= animation_->frames.size()) {
        return nullptr;
    }
    return &animation_->frames[frame_];
}

void AnimationPlayer::play(const model::Animation* animation, std::function<void()> onEnd) {
    timer_->stop();
    animation_ = animation;
    onEnd_ = std::move(onEnd);
    zeroSteps_ = 0;
    if (!animation_ || animation_->frames.isEmpty()) {
        state_ = State::Ended;
        frame_ = -1;
        finish(onEnd_);
        return;
    }
    state_ = State::Running;
    show(0, clock_->nowMs());
}

void AnimationPlayer::leave(std::function<void()> onDone) {
    onEnd_ = std::move(onDone);
    if (state_ == State::Leaving) {
        return; // already on its way out: the new callback runs when it is out
    }
    if (!needsLeaving()) {
        timer_->stop();
        if (state_ == State::Running) {
            state_ = State::Left;
        }
        finish(onEnd_);
        return;
    }
    const bool ended = state_ == State::Ended;
    state_ = State::Leaving;
    leftThrough_.fill(false, animation_->frames.size());
    leftThrough_[frame_] = true;
    if (ended) {
        // The last frame has had its time: go on from it right away.
        timer_->stop();
        nextDue_ = clock_->nowMs();
        advance();
    }
    // Otherwise the current frame keeps its time, and the exit path starts
    // when it is over.
}

void AnimationPlayer::halt() {
    timer_->stop();
    onEnd_ = nullptr;
    if (state_ == State::Running || state_ == State::Leaving) {
        state_ = State::Left;
    }
}

void AnimationPlayer::reset() {
    halt();
    animation_ = nullptr;
    drawn_ = nullptr;
    frame_ = -1;
    state_ = State::Idle;
}

bool AnimationPlayer::hasExitFrames() const {
    if (!animation_) {
        return false;
    }
    const qsizetype n = animation_->frames.size();
    for (const model::Frame& f : animation_->frames) {
        if (f.exitFrame >= 0 && f.exitFrame < n) {
            return true;
        }
    }
    return false;
}

bool AnimationPlayer::needsLeaving() const {
    switch (state_) {
    case State::Running:
    case State::Leaving:
        return hasExitFrames();
    case State::Ended: {
        const model::Frame* f = currentFrame();
        return f && f->exitFrame >= 0 && f->exitFrame < animation_->frames.size();
    }
    default:
        return false;
    }
}

void AnimationPlayer::show(int index, qint64 due) {
    const qint64 now = clock_->nowMs();
    if (due < now - 1000) {
        due = now; // far behind (the process was stopped): start the schedule again
    }
    frame_ = index;
    due_ = due;
    const model::Frame& shown = animation_->frames[index];
    if (!shown.images.isEmpty()) {
        drawn_ = &shown;
    }
    if (frameCallback_) {
        frameCallback_(index, due);
    }
    qint64 duration = qint64(shown.duration) * 10;
    if (duration == 0) {
        // Zero-length frames pass at once; a cycle of them would never yield,
        // so after a full round they get the shortest real duration.
        if (++zeroSteps_ > animation_->frames.size() + 1) {
            duration = 10;
            zeroSteps_ = 0;
        }
    } else {
        zeroSteps_ = 0;
    }
    nextDue_ = due_ + duration;
    timer_->startAt(nextDue_);
}

int AnimationPlayer::nextFrame(int from) {
    const model::Frame& f = animation_->frames[from];
    if (!f.branches.isEmpty()) {
        const quint32 r = random_ ? random_(100) : 0;
        quint32 total = 0;
        for (const model::Branch& b : f.branches) {
            total += b.probability;
            if (r < total) {
                if (b.frameIndex < animation_->frames.size()) {
                    return b.frameIndex;
                }
                break; // a branch to nowhere: take the next frame
            }
        }
    }
    return from + 1;
}

int AnimationPlayer::exitFrame(int from) const {
    const model::Frame& f = animation_->frames[from];
    if (f.exitFrame >= 0 && f.exitFrame < animation_->frames.size()) {
        return f.exitFrame;
    }
    return from + 1;
}

void AnimationPlayer::advance() {
    if (!animation_ || frame_ < 0) {
        return;
    }
    const qsizetype count = animation_->frames.size();
    int next;
    if (state_ == State::Leaving) {
        next = exitFrame(frame_);
        if (next < count) {
            if (leftThrough_[next]) {
                next = int(count); // back where the way out passed: it is out
            } else {
                leftThrough_[next] = true;
            }
        }
    } else if (state_ == State::Running) {
        next = nextFrame(frame_);
    } else {
        return;
    }
    if (next >= count) {
        state_ = state_ == State::Leaving ? State::Left : State::Ended;
        finish(onEnd_);
        return;
    }
    show(next, nextDue_);
}

void AnimationPlayer::finish(std::function<void()>& cb) {
    std::function<void()> f = std::move(cb);
    cb = nullptr;
    if (f) {
        f();
    }
}

} // namespace agent::engine
