#pragma once

#include "Clock.h"
#include "agent/CharacterModel.h"

#include <QList>

#include <functional>
#include <memory>

namespace agent::engine {

// A random number in [0, bound); the engine draws branches and idle choices
// from it. Tests give a scripted one.
using RandomSource = std::function<quint32(quint32 bound)>;

// Plays the frames of one animation at a time on a clock.
//
// Each frame stays for its duration (hundredths of a second). After a frame,
// its branches are drawn: a number r in [0, 100) is taken and the first branch
// whose running total of probabilities exceeds r is followed; otherwise the
// next frame follows. Past the last frame the animation has ended and its last
// frame stays shown.
//
// Leaving an animation follows the exit branches instead: from each frame to
// its exit frame, or to the next frame where it has none, ignoring the random
// branches, until past the last frame or back at a frame already passed on the
// way out. An animation without any exit frame is left at once, where it
// stands. Frame times are kept on a schedule (each due time is the previous one
// plus the duration), so late timers do not add up.
//
// Frames without images are shown (their branches count) but draw nothing: the
// picture of the last frame that had images stays, drawnFrame(). Characters
// commonly end an animation on such a frame, e.g.
//   Greet: 0 raise, 1 wave (branch 100 % to 4), 2 lower, 3 lowered, 4 no images, exit to 2
// plays 0, 1, 4 and ends with frame 1's picture on screen and frame 4 current;
// leaving it plays 2, 3 and stops when the path comes back to 4.
class AnimationPlayer {
public:
    // Called for every frame shown, with the time it was due.
    using FrameCallback = std::function<void(int frame, qint64 dueMs)>;

    AnimationPlayer(std::shared_ptr<Clock> clock, RandomSource random);
    ~AnimationPlayer();

    void setCharacter(const model::Character* character);
    void setFrameCallback(FrameCallback cb) { frameCallback_ = std::move(cb); }

    // Starts an animation at its first frame (shown from inside this call);
    // onEnd runs when it has played past its last frame.
    void play(const model::Animation* animation, std::function<void()> onEnd);
    // Leaves the current animation by its exit branches; onDone runs when it
    // has left (at once when there is nothing to leave). Replaces any pending
    // onEnd or onDone.
    void leave(std::function<void()> onDone);
    // Stops the timers and forgets the callbacks; the current frame stays.
    void halt();
    // Forgets the animation entirely (after a hide).
    void reset();

    // True while an animation that has exit frames is shown and has not been
    // left yet: it is still running, or it ended on a frame with an exit branch
    // that is to be followed before the next animation.
    bool needsLeaving() const;
    bool isRunning() const { return state_ == State::Running; }
    bool isLeaving() const { return state_ == State::Leaving; }
    const model::Animation* animation() const { return animation_; }
    // Index of the frame shown, -1 when none.
    int frame() const { return frame_; }
    const model::Frame* currentFrame() const;
    // The last frame shown that had images (of this animation or an earlier
    // one): what is on screen. Null before any such frame or after reset().
    const model::Frame* drawnFrame() const { return drawn_; }

private:
    enum class State { Idle, Running, Ended, Leaving, Left };

    void show(int index, qint64 due);
    void advance();
    int nextFrame(int from);
    int exitFrame(int from) const;
    bool hasExitFrames() const;
    void finish(std::function<void()>& cb);

    std::shared_ptr<Clock> clock_;
    RandomSource random_;
    const model::Character* character_ = nullptr;
    const model::Animation* animation_ = nullptr;
    FrameCallback frameCallback_;
    std::unique_ptr<ClockTimer> timer_;
    std::function<void()> onEnd_;
    State state_ = State::Idle;
    int frame_ = -1;
    qint64 due_ = 0;
    qint64 nextDue_ = 0;
    const model::Frame* drawn_ = nullptr;
    int zeroSteps_ = 0;
    // Frames passed on the way out, so that an exit path that comes back on
    // itself ends.
    QList<bool> leftThrough_;
};

} // namespace agent::engine
