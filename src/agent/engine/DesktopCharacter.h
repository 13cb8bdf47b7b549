#pragma once

#include "AnimationPlayer.h"
#include "EngineOptions.h"
#include "agent/AgentControl.h"
#include "agent/CharacterModel.h"

#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QRect>

#include <deque>
#include <memory>
#include <optional>

namespace windows {
class LifetimeMarker;
}

namespace agent::engine {

class BalloonWindow;
class CharacterWindow;
class DesktopControl;

// One loaded character of the desktop engine: its window, balloon, pop-up
// menu and request queue.
//
// Requests run one after another in the order made. Each ends with
// RequestComplete on the control, delivered from the event loop: never from
// inside the call that made or stopped the request, so a caller that keeps the
// returned request always sees its completion afterwards.
//   Show: shows the window and plays the Showing state; raises Show. At once
//     when already visible.
//   Hide: plays the Hiding state, then hides the window. At once when hidden.
//   Play: plays the animation by its frames and branches. A name the
//     character lacks fails at once (status Failed, event still queued).
//   Speak: shows the text in the balloon and plays the Speaking state with
//     mouth overlays, for a time in proportion to the text's length; the
//     balloon closes a moment after.
//   MoveTo: walks in Speed milliseconds (1000 by default) with the Moving
//     state of the main direction and lands exactly on the target; Speed 0
//     puts it there without walking.
// While the character is hidden, Play and Speak end at once and MoveTo
// places the character at once. Before an animation starts, the one shown
// is left by its exit branches when it wants that, then its Return animation
// is played when it has one.
class DesktopCharacter : public AgentCharacter {
    Q_OBJECT
public:
    DesktopCharacter(DesktopControl* control, QString id, QString file, model::Character model);
    ~DesktopCharacter() override;

    QString CharacterID() const override { return id_; }
    Request Show() override;
    Request Hide() override;
    Request Play(const QString& Animation) override;
    Request Speak(const QString& Text) override;
    Request MoveTo(qint16 x, qint16 y, qint32 Speed = kDefaultMoveSpeed) override;
    void Stop() override;
    void StopAll(const QString& Types = QString()) override;
    qint16 Left() const override { return qint16(pos_.x()); }
    void setLeft(qint16 x) override;
    qint16 Top() const override { return qint16(pos_.y()); }
    void setTop(qint16 y) override;
    qint16 Width() const override;
    qint16 Height() const override;
    bool Visible() const override { return visible_; }
    bool HasOtherClients() const override;
    QStringList AnimationNames() const override;
    AgentCommands& Commands() override { return commands_; }

    const model::Character& characterModel() const { return model_; }
    const QString& file() const { return file_; }
    CharacterWindow* window() const { return window_.get(); }
    BalloonWindow* balloon() const { return balloon_.get(); }
    // The pop-up menu while it is open (or after), null before the first one.
    QMenu* menu() const { return menu_.data(); }
    bool isIdling() const { return idling_; }
    int pendingRequests() const { return int(queue_.size()) + (current_ ? 1 : 0); }

    // Calls the observer after each paint of the window with the frame's due
    // time and the time it was painted (for timing measurements).
    void setPaintObserver(std::function<void(qint64 dueMs, qint64 paintedMs)> observer);

    // Opens the pop-up menu of the command set at a screen position.
    void openMenu(const QPoint& global);

    // Ends everything without events and hides the windows (before unloading).
    void shutdown();

Q_SIGNALS:
    // A frame of an animation was shown (logic time, before it is painted).
    void frameShown(const QString& animation, int frame);

private:
    enum class Kind { Show, Hide, Play, Speak, Move };
    struct Pending {
        Request handle;
        Kind kind = Kind::Play;
        const model::Animation* animation = nullptr;
        QString text;
        QPoint target;
        qint32 speed = kDefaultMoveSpeed; // of a move: its duration in ms
    };

    Request enqueue(Pending p);
    void pump();
    void start();
    void startShow();
    void startHide();
    void startPlay();
    void startSpeak();
    void startMove();
    void finishCurrent(RequestStatus status);
    void interruptCurrent();
    void leaveThen(std::function<void()> then);
    // Plays an animation and remembers its Return animation for later.
    void playAnimation(const model::Animation* a, std::function<void()> onEnd);
    void leaveRunningAnimation();

    void speechDone();
    void mouthStep();
    void walkStep();
    void beginWalk();
    void endSpeechVisuals(bool hideBalloon);

    void becameQuiet();
    void idleTimeout();
    void playIdle();
    void stopIdle();

    void setPos(QPoint p);
    void renderCurrent(qint64 due = -1);
    void showRestFrame();
    const model::Animation* pickState(const QString& state) const;
    QRect frameRect() const { return QRect(pos_, QSize(Width(), Height())); }
    // Where the balloon points: the visible part of the frame shown when the
    // text started, on the screen.
    QRect balloonAnchor() const { return anchor_.translated(pos_); }

    DesktopControl* control_;
    QString id_;
    QString file_;
    model::Character model_;
    AgentCommands commands_;
    std::unique_ptr<windows::LifetimeMarker> marker_;
    QString markerKey_;
    std::unique_ptr<CharacterWindow> window_;
    std::unique_ptr<BalloonWindow> balloon_;
    QPointer<QMenu> menu_;
    AnimationPlayer player_;
    // The Return animation of the last animation played, owed before the next.
    const model::Animation* returnDue_ = nullptr;

    std::deque<Pending> queue_;
    std::optional<Pending> current_;
    bool exiting_ = false;
    bool pumping_ = false;
    bool visible_ = false;
    QPoint pos_;

    // Speaking.
    std::unique_ptr<ClockTimer> speechTimer_;
    std::unique_ptr<ClockTimer> mouthTimer_;
    std::unique_ptr<ClockTimer> balloonTimer_;
    qint64 speechStart_ = 0;
    QString speechText_;
    std::optional<model::MouthShape> mouth_;
    QRect anchor_;

    // Walking.
    std::unique_ptr<ClockTimer> walkTimer_;
    bool walking_ = false;
    QPoint walkFrom_;
    QPoint walkTo_;
    qint64 walkStart_ = 0;
    qint64 walkDuration_ = 0;
    double walkPixelsPerMs_ = 1;
    bool dragging_ = false;

    // Idling.
    std::unique_ptr<ClockTimer> idleTimer_;
    bool idling_ = false;
    qint64 idleSince_ = 0;

    std::function<void(qint64, qint64)> paintObserver_;
};

} // namespace agent::engine
