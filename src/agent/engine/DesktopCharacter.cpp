#include "DesktopCharacter.h"

#include "BalloonWindow.h"
#include "CharacterWindow.h"
#include "DesktopControl.h"
#include "FrameRenderer.h"
#include "platform/windows/Markers.h"

#include <QAction>
#include <QFileInfo>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOption>

#include <cmath>
#include <utility>

namespace agent::engine {

namespace {

const QString kMarkerKind = QStringLiteral("agent-character");

qint16 toShort(int v) {
    return qint16(qBound(-32768, v, 32767));
}

qint16 shiftState(Qt::KeyboardModifiers mods) {
    qint16 s = 0;
    if (mods & Qt::ShiftModifier) {
        s |= 1;
    }
    if (mods & Qt::ControlModifier) {
        s |= 2;
    }
    if (mods & Qt::AltModifier) {
        s |= 4;
    }
    return s;
}

qint16 buttonValue(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

// The mouth shape for the character being spoken: closed on spaces and
// punctuation, otherwise a shape that changes from one character to the next.
model::MouthShape mouthFor(QChar c, int position) {
    using M = model::MouthShape;
    if (c.isSpace() || c.isPunct() || c == QChar::LineSeparator) {
        return M::Closed;
    }
    static constexpr M cycle[] = {M::Wide1, M::Medium, M::Wide3, M::Narrow,
                                  M::Wide2, M::Medium, M::Wide4, M::Narrow};
    return cycle[(c.unicode() + uint(position)) % 8];
}

} // namespace

DesktopCharacter::DesktopCharacter(DesktopControl* control, QString id, QString file,
                                   model::Character model)
    : control_(control), id_(std::move(id)), file_(std::move(file)), model_(std::move(model)),
      player_(control->clock(), control->random()) {
    player_.setCharacter(&model_);
    player_.setFrameCallback([this](int frame, qint64 due) {
        // A frame without images changes nothing on screen.
        if (player_.drawnFrame() == player_.currentFrame()) {
            renderCurrent(due);
        }
        Q_EMIT frameShown(player_.animation() ? player_.animation()->name : QString(), frame);
    });

    const QFileInfo fi(file_);
    markerKey_ = fi.canonicalFilePath().isEmpty() ? fi.absoluteFilePath() : fi.canonicalFilePath();
    marker_ = std::make_unique<windows::LifetimeMarker>(kMarkerKind, markerKey_);

    window_ = std::make_unique<CharacterWindow>(id_, QSize(model_.width, model_.height));
    window_->move(pos_);
    balloon_ = std::make_unique<BalloonWindow>(id_);
    balloon_->setBalloonStyle(model_.balloon.value_or(model::BalloonStyle()),
                              (model_.flags & model::BalloonSizeToText) != 0);

    window_->onDoubleClick = [this](Qt::MouseButton b, Qt::KeyboardModifiers mods, QPoint g) {
        const qint16 button = buttonValue(b);
        const qint16 shift = shiftState(mods);
        control_->post([c = control_, id = id_, button, shift, g] {
            Q_EMIT c->DblClick(id, button, shift, toShort(g.x()), toShort(g.y()));
        });
    };
    window_->onDragStart = [this](Qt::KeyboardModifiers mods, QPoint g) {
        dragging_ = true;
        stopIdle();
        const qint16 shift = shiftState(mods);
        control_->post([c = control_, id = id_, shift, g] {
            Q_EMIT c->DragStart(id, 1, shift, toShort(g.x()), toShort(g.y()));
        });
    };
    window_->onDragMove = [this](QPoint topLeft) { setPos(topLeft); };
    window_->onDragEnd = [this](Qt::KeyboardModifiers mods, QPoint g) {
        dragging_ = false;
        const qint16 shift = shiftState(mods);
        control_->post([c = control_, id = id_, shift, g] {
            Q_EMIT c->DragComplete(id, 1, shift, toShort(g.x()), toShort(g.y()));
        });
        if (walking_) {
            beginWalk(); // on from where it was dropped
        } else if (!current_ && !exiting_ && queue_.empty()) {
            becameQuiet();
        }
    };
    window_->onContextMenu = [this](QPoint g) { openMenu(g); };

    speechTimer_ = control_->clock()->createTimer([this] { speechDone(); });
    mouthTimer_ = control_->clock()->createTimer([this] { mouthStep(); });
    balloonTimer_ = control_->clock()->createTimer([this] { balloon_->hide(); });
    walkTimer_ = control_->clock()->createTimer([this] { walkStep(); });
    idleTimer_ = control_->clock()->createTimer([this] { idleTimeout(); });
}

DesktopCharacter::~DesktopCharacter() {
    shutdown();
    delete menu_.data();
}

void DesktopCharacter::shutdown() {
    queue_.clear();
    current_.reset();
    exiting_ = false;
    speechTimer_->stop();
    mouthTimer_->stop();
    balloonTimer_->stop();
    walkTimer_->stop();
    idleTimer_->stop();
    walking_ = false;
    idling_ = false;
    player_.reset();
    returnDue_ = nullptr;
    if (menu_) {
        menu_->close();
    }
    balloon_->hide();
    window_->hide();
    visible_ = false;
}

// --- requests ---------------------------------------------------------------

Request DesktopCharacter::enqueue(Pending p) {
    p.handle = control_->newRequest();
    Request handle = p.handle;
    queue_.push_back(std::move(p));
    pump();
    return handle;
}

Request DesktopCharacter::Show() {
    return enqueue(Pending{nullptr, Kind::Show, nullptr, {}, {}});
}

Request DesktopCharacter::Hide() {
    return enqueue(Pending{nullptr, Kind::Hide, nullptr, {}, {}});
}

Request DesktopCharacter::Play(const QString& Animation) {
    const model::Animation* a = Animation.isEmpty() ? nullptr : model_.animation(Animation);
    if (!a) {
        Request r = control_->newRequest();
        control_->complete(
            r, RequestStatus::Failed,
            QStringLiteral("the character %1 has no animation \"%2\"").arg(id_, Animation));
        return r;
    }
    return enqueue(Pending{nullptr, Kind::Play, a, {}, {}});
}

Request DesktopCharacter::Speak(const QString& Text) {
    return enqueue(Pending{nullptr, Kind::Speak, nullptr, Text, {}});
}

Request DesktopCharacter::MoveTo(qint16 x, qint16 y, qint32 Speed) {
    return enqueue(Pending{nullptr, Kind::Move, nullptr, {}, QPoint(x, y), qMax(0, Speed)});
}

void DesktopCharacter::Stop() {
    StopAll(QString());
}

void DesktopCharacter::StopAll(const QString& Types) {
    QList<Kind> kinds;
    bool all = Types.trimmed().isEmpty();
    for (const QString& raw : Types.split(u',', Qt::SkipEmptyParts)) {
        const QString t = raw.trimmed();
        auto is = [&](const char* name) {
            return t.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
        };
        if (is("Play")) {
            kinds << Kind::Play;
        } else if (is("Speak")) {
            kinds << Kind::Speak;
        } else if (is("Move") || is("MoveTo")) {
            kinds << Kind::Move;
        } else if (is("Show")) {
            kinds << Kind::Show;
        } else if (is("Hide")) {
            kinds << Kind::Hide;
        }
    }
    auto matches = [&](Kind k) { return all || kinds.contains(k); };

    if (current_ && matches(current_->kind)) {
        interruptCurrent();
    }
    for (auto it = queue_.begin(); it != queue_.end();) {
        if (matches(it->kind)) {
            control_->complete(it->handle, RequestStatus::Interrupted);
            it = queue_.erase(it);
        } else {
            ++it;
        }
    }
    if (all) {
        balloonTimer_->stop();
        balloon_->hide();
    }
    pump();
}

void DesktopCharacter::pump() {
    if (pumping_) {
        return;
    }
    pumping_ = true;
    while (!current_ && !exiting_ && !queue_.empty()) {
        current_ = std::move(queue_.front());
        queue_.pop_front();
        current_->handle->Status = RequestStatus::InProgress;
        stopIdle();
        start();
    }
    pumping_ = false;
    if (!current_ && !exiting_ && queue_.empty()) {
        becameQuiet();
    }
}

void DesktopCharacter::start() {
    switch (current_->kind) {
    case Kind::Show:
        startShow();
        break;
    case Kind::Hide:
        startHide();
        break;
    case Kind::Play:
        startPlay();
        break;
    case Kind::Speak:
        startSpeak();
        break;
    case Kind::Move:
        startMove();
        break;
    }
}

void DesktopCharacter::finishCurrent(RequestStatus status) {
    if (!current_) {
        return;
    }
    Pending done = std::move(*current_);
    current_.reset();
    control_->complete(done.handle, status);
    leaveRunningAnimation();
    pump();
}

void DesktopCharacter::interruptCurrent() {
    Pending done = std::move(*current_);
    current_.reset();
    if (done.kind == Kind::Speak) {
        endSpeechVisuals(true);
    }
    if (done.kind == Kind::Move) {
        walkTimer_->stop();
        walking_ = false;
    }
    control_->complete(done.handle, RequestStatus::Interrupted);
    leaveRunningAnimation();
}

// An animation still running when its request is over (a walk, the speaking
// loop, an interrupted play) leaves by its exit branches; the next request
// waits for that.
void DesktopCharacter::leaveRunningAnimation() {
    if (!player_.isRunning() && !player_.isLeaving()) {
        return;
    }
    exiting_ = true;
    player_.leave([this] {
        exiting_ = false;
        pump();
    });
}

void DesktopCharacter::playAnimation(const model::Animation* a, std::function<void()> onEnd) {
    returnDue_ = nullptr;
    if (a->transition == model::Transition::ReturnAnimation && !a->returnAnimation.isEmpty()) {
        const model::Animation* ret = model_.animation(a->returnAnimation);
        returnDue_ = ret != a ? ret : nullptr;
    }
    player_.play(a, std::move(onEnd));
}

// The animation shown is left the way its file says before the next one
// starts: by its exit branches from where it stands, then by its Return
// animation when it has one.
void DesktopCharacter::leaveThen(std::function<void()> then) {
    const qint32 id = current_ ? current_->handle->ID : 0;
    // Only if the request that asked is still the one running.
    auto stillAsked = [this, id] {
        return (id == 0 && !current_) || (current_ && current_->handle->ID == id);
    };
    auto returned = [this, stillAsked, then = std::move(then)]() mutable {
        if (!stillAsked()) {
            return;
        }
        if (const model::Animation* ret = std::exchange(returnDue_, nullptr)) {
            player_.play(ret, [stillAsked, then = std::move(then)] {
                if (stillAsked()) {
                    then();
                }
            });
        } else {
            then();
        }
    };
    if (player_.needsLeaving()) {
        player_.leave(std::move(returned));
    } else {
        returned();
    }
}

void DesktopCharacter::startShow() {
    if (visible_) {
        finishCurrent(RequestStatus::Complete);
        return;
    }
    const model::Animation* showing = pickState(QStringLiteral("Showing"));
    player_.reset();
    returnDue_ = nullptr;
    if (showing && !showing->frames.isEmpty()) {
        window_->setFrame(composeFrame(model_, showing->frames.first()));
    } else {
        showRestFrame();
    }
    visible_ = true;
    window_->move(pos_);
    window_->show();
    window_->raise();
    control_->post([c = control_, id = id_] { Q_EMIT c->Show(id, 1); });
    if (showing) {
        playAnimation(showing, [this] { finishCurrent(RequestStatus::Complete); });
    } else {
        finishCurrent(RequestStatus::Complete);
    }
}

void DesktopCharacter::startHide() {
    if (!visible_) {
        finishCurrent(RequestStatus::Complete);
        return;
    }
    balloonTimer_->stop();
    balloon_->hide();
    auto hidden = [this] {
        window_->hide();
        visible_ = false;
        player_.reset();
        returnDue_ = nullptr;
        finishCurrent(RequestStatus::Complete);
    };
    if (const model::Animation* hiding = pickState(QStringLiteral("Hiding"))) {
        leaveThen([this, hiding, hidden] { playAnimation(hiding, hidden); });
    } else {
        player_.halt();
        hidden();
    }
}

void DesktopCharacter::startPlay() {
    if (!visible_) {
        finishCurrent(RequestStatus::Complete);
        return;
    }
    const model::Animation* a = current_->animation;
    if (a == returnDue_) {
        returnDue_ = nullptr; // asked for by name: played once, as asked
    }
    leaveThen([this, a] { playAnimation(a, [this] { finishCurrent(RequestStatus::Complete); }); });
}

void DesktopCharacter::startSpeak() {
    if (!visible_ || current_->text.isEmpty()) {
        finishCurrent(RequestStatus::Complete);
        return;
    }
    const EngineTiming& t = control_->timing();
    speechText_ = BalloonWindow::plainText(current_->text);
    balloonTimer_->stop();
    if (model_.flags & model::BalloonEnabled) {
        const QRect visible = window_->shape().boundingRect();
        anchor_ = visible.width() > 1 ? visible : QRect(QPoint(0, 0), frameRect().size());
        balloon_->showText(current_->text, balloonAnchor());
    }
    const qint64 length =
        qMax<qint64>(t.speakMinMs, qint64(current_->text.size()) * t.speakMsPerChar);
    speechStart_ = control_->clock()->nowMs();
    speechTimer_->startAt(speechStart_ + length);

    // Speak in the pose on screen when it has mouths and its animation is
    // over (the pose stays, and is left only before the next animation);
    // otherwise in the Speaking state.
    const model::Frame* f = player_.drawnFrame();
    const bool inPlace = f && !f->mouths.isEmpty() && !player_.isRunning() && !player_.isLeaving();
    if (!inPlace) {
        leaveThen([this] {
            if (const model::Animation* speaking = pickState(QStringLiteral("Speaking"))) {
                playAnimation(speaking, nullptr);
            }
        });
    }
    mouthStep();
}

void DesktopCharacter::mouthStep() {
    if (!current_ || current_->kind != Kind::Speak) {
        return;
    }
    const EngineTiming& t = control_->timing();
    const qint64 elapsed = control_->clock()->nowMs() - speechStart_;
    const int position = int(qBound<qint64>(0, elapsed / qMax(1, t.speakMsPerChar),
                                            qMax<qsizetype>(0, speechText_.size() - 1)));
    // A text of control characters only has nothing left to say.
    const model::MouthShape shape = speechText_.isEmpty()
                                        ? model::MouthShape::Closed
                                        : mouthFor(speechText_.at(position), position);
    if (!mouth_ || *mouth_ != shape) {
        mouth_ = shape;
        renderCurrent();
    }
    if (balloon_->isVisible()) {
        // The words appear as they are spoken, page after page.
        balloon_->setPage(balloon_->pageOfPosition(position));
        balloon_->setRevealed(BalloonWindow::wordEnd(speechText_, position));
    }
    mouthTimer_->startAt(control_->clock()->nowMs() + qMax(10, t.mouthStepMs));
}

void DesktopCharacter::endSpeechVisuals(bool hideBalloon) {
    speechTimer_->stop();
    mouthTimer_->stop();
    if (mouth_) {
        mouth_.reset();
        renderCurrent();
    }
    if (hideBalloon) {
        balloonTimer_->stop();
        balloon_->hide();
    } else if (balloon_->isVisible()) {
        balloon_->setPage(balloon_->pageCount() - 1);
        balloon_->setRevealed(-1);
        balloonTimer_->startAt(control_->clock()->nowMs() + control_->timing().balloonLingerMs);
    }
}

void DesktopCharacter::speechDone() {
    endSpeechVisuals(false);
    finishCurrent(RequestStatus::Complete);
}

void DesktopCharacter::startMove() {
    const QPoint target = current_->target;
    if (!visible_) {
        setPos(target);
        finishCurrent(RequestStatus::Complete);
        return;
    }
    if (target == pos_ || current_->speed == 0) {
        // Speed 0 puts it there without walking.
        setPos(target);
        finishCurrent(RequestStatus::Complete);
        return;
    }
    walkTo_ = target;
    const QPoint d = target - pos_;
    walkPixelsPerMs_ = std::hypot(double(d.x()), double(d.y())) / double(current_->speed);
    leaveThen([this] {
        const QPoint d = walkTo_ - pos_;
        QString state;
        if (std::abs(d.x()) >= std::abs(d.y())) {
            state = d.x() < 0 ? QStringLiteral("MovingLeft") : QStringLiteral("MovingRight");
        } else {
            state = d.y() < 0 ? QStringLiteral("MovingUp") : QStringLiteral("MovingDown");
        }
        if (const model::Animation* a = pickState(state)) {
            playAnimation(a, nullptr);
        }
        walking_ = true;
        beginWalk();
    });
}

void DesktopCharacter::beginWalk() {
    walkFrom_ = pos_;
    walkStart_ = control_->clock()->nowMs();
    const double distance =
        std::hypot(double(walkTo_.x() - walkFrom_.x()), double(walkTo_.y() - walkFrom_.y()));
    // At the speed the move was asked with, also when it goes on from where
    // it was dropped or placed.
    walkDuration_ = qMax<qint64>(1, qint64(std::llround(distance / walkPixelsPerMs_)));
    walkTimer_->startAt(walkStart_ + qMin<qint64>(walkDuration_, control_->timing().walkStepMs));
}

void DesktopCharacter::walkStep() {
    if (!walking_) {
        return;
    }
    if (dragging_) {
        return; // the drop starts the walk again from there
    }
    const qint64 now = control_->clock()->nowMs();
    const qint64 elapsed = now - walkStart_;
    if (elapsed >= walkDuration_) {
        walking_ = false;
        setPos(walkTo_);
        finishCurrent(RequestStatus::Complete);
        return;
    }
    const double f = double(elapsed) / double(walkDuration_);
    setPos(QPoint(walkFrom_.x() + int(std::lround((walkTo_.x() - walkFrom_.x()) * f)),
                  walkFrom_.y() + int(std::lround((walkTo_.y() - walkFrom_.y()) * f))));
    walkTimer_->startAt(qMin(walkStart_ + walkDuration_, now + control_->timing().walkStepMs));
}

// --- idling -----------------------------------------------------------------

void DesktopCharacter::becameQuiet() {
    if (!visible_ || idling_ || dragging_ || idleTimer_->isActive()) {
        return;
    }
    idleTimer_->startAt(control_->clock()->nowMs() + control_->timing().idleDelayMs);
}

void DesktopCharacter::idleTimeout() {
    if (current_ || exiting_ || !queue_.empty() || !visible_ || dragging_) {
        return;
    }
    if (!idling_) {
        idling_ = true;
        idleSince_ = control_->clock()->nowMs();
        control_->post([c = control_, id = id_] { Q_EMIT c->IdleStart(id); });
    }
    playIdle();
}

void DesktopCharacter::playIdle() {
    const EngineTiming& t = control_->timing();
    const qint64 idleFor = control_->clock()->nowMs() - idleSince_;
    int level = idleFor >= t.idleLevel3AfterMs ? 3 : idleFor >= t.idleLevel2AfterMs ? 2 : 1;
    const model::Animation* a = nullptr;
    for (; level >= 1 && !a; --level) {
        a = pickState(QStringLiteral("IdlingLevel%1").arg(level));
    }
    if (!a) {
        return; // nothing to play: no timer either
    }
    leaveThen([this, a] {
        if (!idling_) {
            return;
        }
        playAnimation(a, [this] {
            if (!idling_ || current_) {
                return;
            }
            const EngineTiming& t = control_->timing();
            const int span = qMax(0, t.idlePauseMaxMs - t.idlePauseMinMs);
            const quint32 extra = span > 0 ? control_->random()(quint32(span) + 1) : 0;
            idleTimer_->startAt(control_->clock()->nowMs() + t.idlePauseMinMs + qint64(extra));
        });
    });
}

void DesktopCharacter::stopIdle() {
    idleTimer_->stop();
    idling_ = false;
}

// --- position, frames -------------------------------------------------------

void DesktopCharacter::setPos(QPoint p) {
    p = QPoint(toShort(p.x()), toShort(p.y()));
    if (p == pos_) {
        return;
    }
    pos_ = p;
    window_->move(pos_);
    balloon_->follow(balloonAnchor());
}

void DesktopCharacter::setLeft(qint16 x) {
    setPos(QPoint(x, pos_.y()));
    if (walking_) {
        beginWalk();
    }
}

void DesktopCharacter::setTop(qint16 y) {
    setPos(QPoint(pos_.x(), y));
    if (walking_) {
        beginWalk();
    }
}

void DesktopCharacter::renderCurrent(qint64 due) {
    const model::Frame* f = player_.drawnFrame();
    if (!f) {
        return;
    }
    window_->setFrame(composeFrame(model_, *f, mouth_), due);
}

void DesktopCharacter::showRestFrame() {
    const model::Animation* rest = model_.animation(QStringLiteral("RestPose"));
    if (!rest || rest->frames.isEmpty()) {
        rest = nullptr;
        for (const model::Animation& a : model_.animations) {
            if (!a.frames.isEmpty()) {
                rest = &a;
                break;
            }
        }
    }
    if (rest) {
        window_->setFrame(composeFrame(model_, rest->frames.first()));
    }
}

const model::Animation* DesktopCharacter::pickState(const QString& name) const {
    const model::State* s = model_.state(name);
    if (!s) {
        return nullptr;
    }
    QList<const model::Animation*> choices;
    for (const QString& n : s->animations) {
        if (const model::Animation* a = model_.animation(n)) {
            choices << a;
        }
    }
    if (choices.isEmpty()) {
        return nullptr;
    }
    if (choices.size() == 1) {
        return choices.first();
    }
    return choices[qsizetype(control_->random()(quint32(choices.size())) %
                             quint32(choices.size()))];
}

// --- the rest of the interface ----------------------------------------------

qint16 DesktopCharacter::Width() const {
    return toShort(model_.width);
}

qint16 DesktopCharacter::Height() const {
    return toShort(model_.height);
}

bool DesktopCharacter::HasOtherClients() const {
    return windows::countMarkers(kMarkerKind, markerKey_, true) > 0;
}

QStringList DesktopCharacter::AnimationNames() const {
    QStringList names;
    names.reserve(model_.animations.size());
    for (const model::Animation& a : model_.animations) {
        names << a.name;
    }
    return names;
}

void DesktopCharacter::setPaintObserver(std::function<void(qint64, qint64)> observer) {
    paintObserver_ = std::move(observer);
    if (paintObserver_) {
        window_->onPainted = [this](qint64 due) {
            if (paintObserver_) {
                paintObserver_(due, control_->clock()->nowMs());
            }
        };
    } else {
        window_->onPainted = nullptr;
    }
}

void DesktopCharacter::openMenu(const QPoint& global) {
    if (!commands_.Visible()) {
        return;
    }
    QList<AgentCommand*> shown;
    for (AgentCommand* c : commands_.commands()) {
        // A command without a caption is not a menu entry.
        if (c->Visible() && !c->Caption().isEmpty()) {
            shown << c;
        }
    }
    if (shown.isEmpty()) {
        return;
    }
    if (!menu_) {
        menu_ = new QMenu();
        menu_->setObjectName(QStringLiteral("AgentCommandMenu"));
    }
    menu_->clear();
    menu_->setTitle(commands_.Caption());
    menu_->setMinimumWidth(0);
    if (!commands_.Caption().isEmpty()) {
        menu_->addSection(commands_.Caption());
        // Sections are sized like entries without their margins and shortcut
        // space, which cuts a long heading: make room for all of it.
        QStyleOption opt;
        opt.initFrom(menu_);
        const QStyle* st = menu_->style();
        const int frame = st->pixelMetric(QStyle::PM_MenuPanelWidth, &opt, menu_) +
                          st->pixelMetric(QStyle::PM_MenuHMargin, &opt, menu_);
        QFont heading = menu_->font();
        heading.setBold(true); // some styles draw headings in bold
        const QFontMetrics fm(heading);
        menu_->setMinimumWidth(fm.horizontalAdvance(commands_.Caption()) + 2 * frame +
                               2 * fm.averageCharWidth());
    }
    for (AgentCommand* c : shown) {
        QAction* a = menu_->addAction(c->Caption());
        a->setEnabled(c->Enabled());
        a->setData(c->Name());
        connect(a, &QAction::triggered, this, [this, name = c->Name()] {
            control_->post([c = control_, id = id_, name] {
                Q_EMIT c->Command(UserInput{id, name});
            });
        });
    }
    menu_->popup(global);
}

} // namespace agent::engine
