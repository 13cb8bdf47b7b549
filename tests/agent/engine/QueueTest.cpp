// The request queue and the events of the desktop engine, on a fake clock.
#include "EngineFixture.h"
#include "agent/engine/BalloonWindow.h"
#include "agent/engine/CharacterWindow.h"
#include "agent/engine/DesktopEngine.h"
#include "platform/automation/Automation.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>

#include <cmath>

using namespace agent;
using namespace enginetest;
using engine::DesktopCharacter;

class QueueTest : public EngineTest {
protected:
    DesktopCharacter* shown(const QString& id = QStringLiteral("A"),
                            model::Character m = testCharacter()) {
        DesktopCharacter* c = load(id, std::move(m));
        Request r = c->Show();
        stepUntil([&] { return r->Status == RequestStatus::Complete; });
        deliver();
        log->events.clear();
        log->completed.clear();
        return c;
    }
    QString completeEvent(const Request& r, RequestStatus s) {
        return QStringLiteral("Complete:%1:%2").arg(r->ID).arg(int(s));
    }
};

TEST_F(QueueTest, RequestsRunInOrderWithUniqueIdentifiers) {
    DesktopCharacter* a = load(QStringLiteral("A"));
    DesktopCharacter* b = load(QStringLiteral("B"));
    const QList<Request> requests = {a->Show(), a->Play(QStringLiteral("Wave")),
                                     a->Speak(QStringLiteral("hello")), a->MoveTo(50, 60),
                                     a->Hide()};
    const Request other = b->Play(QStringLiteral("Wave"));
    QSet<qint32> ids;
    for (const Request& r : requests) {
        ids.insert(r->ID);
    }
    ids.insert(other->ID);
    EXPECT_EQ(ids.size(), 6) << "identifiers are unique across characters";

    stepUntil([&] { return log->completed.size() == 6; });
    QStringList expected;
    expected << QStringLiteral("Show:A:1");
    // B is hidden: its play ends at once, before A's show has played out.
    expected << completeEvent(other, RequestStatus::Complete);
    for (const Request& r : requests) {
        expected << completeEvent(r, RequestStatus::Complete);
    }
    EXPECT_EQ(log->events, expected);
    EXPECT_EQ(a->Left(), 50);
    EXPECT_EQ(a->Top(), 60);
    EXPECT_FALSE(a->Visible());
    EXPECT_FALSE(a->window()->isVisible());
}

TEST_F(QueueTest, CompletionIsDeliveredOnlyFromTheEventLoop) {
    DesktopCharacter* c = shown();
    bool inside = false;
    int deliveredInside = 0;
    QObject::connect(control.get(), &AgentControl::RequestComplete, control.get(),
                     [&](const Request&) { deliveredInside += inside ? 1 : 0; });
    auto call = [&](const std::function<Request()>& f) {
        inside = true;
        Request r = f();
        inside = false;
        return r;
    };
    // Ones that end inside the call itself: a show while visible, an unknown animation.
    const Request again = call([&] { return c->Show(); });
    const Request bad = call([&] { return c->Play(QStringLiteral("NoSuchAnimation")); });
    EXPECT_EQ(again->Status, RequestStatus::Complete);
    EXPECT_EQ(bad->Status, RequestStatus::Failed);
    EXPECT_FALSE(bad->Description.isEmpty());
    EXPECT_TRUE(log->completed.isEmpty());
    // Ones ended by Stop.
    const Request loop = call([&] { return c->Play(QStringLiteral("Loop")); });
    const Request speak = call([&] { return c->Speak(QStringLiteral("later")); });
    inside = true;
    c->Stop();
    inside = false;
    EXPECT_EQ(loop->Status, RequestStatus::Interrupted);
    EXPECT_EQ(speak->Status, RequestStatus::Interrupted);
    EXPECT_EQ(log->completed.size(), 0);
    deliver();
    EXPECT_EQ(deliveredInside, 0);
    EXPECT_EQ(log->completed.size(), 4);
    EXPECT_TRUE(log->events.contains(completeEvent(bad, RequestStatus::Failed)));
    EXPECT_TRUE(log->events.contains(completeEvent(loop, RequestStatus::Interrupted)));
    EXPECT_TRUE(log->events.contains(completeEvent(speak, RequestStatus::Interrupted)));
}

TEST_F(QueueTest, FramesFollowTheirDurations) {
    DesktopCharacter* c = shown();
    recordFrames(c);
    const qint64 t0 = clock->nowMs();
    Request r = c->Play(QStringLiteral("Wave"));
    stepUntil([&] { return r->Status == RequestStatus::Complete; });
    EXPECT_EQ(frames, (QStringList{"Wave:0", "Wave:1", "Wave:2"}));
    ASSERT_EQ(frameTimes.size(), 3);
    EXPECT_EQ(frameTimes[0] - t0, 0);
    EXPECT_EQ(frameTimes[1] - t0, 100);
    EXPECT_EQ(frameTimes[2] - t0, 200);
    // The last frame stays on screen after the animation.
    EXPECT_EQ(colourAt(c->window()->frame(), 8, 8), 7);
}

TEST_F(QueueTest, BranchesFollowTheirProbabilities) {
    // Frame 0 branches to frame 2 at 30 % and to frame 3 at 50 %; the draw is in [0, 100).
    const struct {
        quint32 roll;
        QStringList path;
    } cases[] = {
        {0, {"Branchy:0", "Branchy:2", "Branchy:3"}},
        {29, {"Branchy:0", "Branchy:2", "Branchy:3"}},
        {30, {"Branchy:0", "Branchy:3"}},
        {79, {"Branchy:0", "Branchy:3"}},
        {80, {"Branchy:0", "Branchy:1", "Branchy:2", "Branchy:3"}},
        {99, {"Branchy:0", "Branchy:1", "Branchy:2", "Branchy:3"}},
    };
    DesktopCharacter* c = shown();
    recordFrames(c);
    for (const auto& tc : cases) {
        frames.clear();
        rolls = {tc.roll};
        Request r = c->Play(QStringLiteral("Branchy"));
        stepUntil([&] { return r->Status == RequestStatus::Complete; });
        EXPECT_EQ(frames, tc.path) << "roll " << tc.roll;
    }
}

TEST_F(QueueTest, StopInterruptsEverythingAndLeavesByTheExitBranches) {
    DesktopCharacter* c = shown();
    recordFrames(c);
    const Request loop = c->Play(QStringLiteral("Loop"));
    const Request speak = c->Speak(QStringLiteral("never said"));
    const Request move = c->MoveTo(300, 300);
    step(1000);
    // The loop goes 0, 1, 0, 1, ... and never ends by itself.
    EXPECT_EQ(loop->Status, RequestStatus::InProgress);
    EXPECT_EQ(frames.mid(0, 4), (QStringList{"Loop:0", "Loop:1", "Loop:0", "Loop:1"}));
    EXPECT_FALSE(frames.contains(QStringLiteral("Loop:2")));

    frames.clear();
    c->Stop();
    const Request wave = c->Play(QStringLiteral("Wave"));
    deliver();
    EXPECT_EQ(log->events, (QStringList{completeEvent(loop, RequestStatus::Interrupted),
                                        completeEvent(speak, RequestStatus::Interrupted),
                                        completeEvent(move, RequestStatus::Interrupted)}));
    stepUntil([&] { return wave->Status == RequestStatus::Complete; });
    // Out through the exit frame, then the next request.
    EXPECT_EQ(frames, (QStringList{"Loop:2", "Wave:0", "Wave:1", "Wave:2"}));
    EXPECT_FALSE(c->balloon()->isVisible());
    EXPECT_EQ(c->Left(), 0) << "the interrupted walk never started";
}

TEST_F(QueueTest, StopAllRemovesOnlyTheTypesNamed) {
    DesktopCharacter* c = shown();
    const Request play = c->Play(QStringLiteral("Wave"));
    const Request speak = c->Speak(QStringLiteral("one"));
    const Request move = c->MoveTo(20, 0);
    const Request play2 = c->Play(QStringLiteral("Wave"));
    const Request hide = c->Hide();
    c->StopAll(QStringLiteral("Speak, move"));
    EXPECT_EQ(speak->Status, RequestStatus::Interrupted);
    EXPECT_EQ(move->Status, RequestStatus::Interrupted);
    c->StopAll(QStringLiteral("Nonsense"));
    stepUntil([&] { return hide->Status == RequestStatus::Complete; });
    for (const Request& r : {play, play2, hide}) {
        EXPECT_EQ(r->Status, RequestStatus::Complete);
    }
    EXPECT_EQ(c->Left(), 0);
    EXPECT_EQ(log->count(QStringLiteral("Complete:")), 5);
}

TEST_F(QueueTest, SpeakLastsInProportionToTheText) {
    DesktopCharacter* c = shown();
    const engine::EngineTiming& t = control->timing();
    const QString japanese = QStringLiteral("テストさんが #チャンネルにやってきました");
    const struct {
        QString text;
        qint64 expected;
    } cases[] = {
        {QStringLiteral("hi"), t.speakMinMs},
        {QString(30, u'x'), 30 * t.speakMsPerChar},
        {japanese, qMax<qint64>(t.speakMinMs, japanese.size() * t.speakMsPerChar)},
        {QString(100, u'y'), 100 * t.speakMsPerChar},
        {QStringLiteral("\x01\x02\x03"), t.speakMinMs}, // nothing to show, still a speech
    };
    for (const auto& tc : cases) {
        Request r = c->Speak(tc.text);
        const qint64 took = stepUntil([&] { return r->Status == RequestStatus::Complete; });
        EXPECT_GE(took, tc.expected) << tc.text.toStdString();
        EXPECT_LE(took, tc.expected + 10) << tc.text.toStdString();
    }
}

TEST_F(QueueTest, SpeakShowsTheBalloonAndMovesTheMouth) {
    DesktopCharacter* c = shown();
    const QString text = QStringLiteral("<b>hello</b> world, how are you?");
    Request r = c->Speak(text);
    QSet<int> mouthColours;
    int revealed = 0;
    QSet<int> revealedSteps;
    while (r->Status != RequestStatus::Complete) {
        EXPECT_TRUE(c->balloon()->isVisible());
        EXPECT_EQ(c->balloon()->text(), text);
        // The words appear as they are spoken.
        EXPECT_GE(c->balloon()->revealed(), revealed);
        revealed = c->balloon()->revealed();
        revealedSteps.insert(revealed);
        const int body = colourAt(c->window()->frame(), 1, 1);
        EXPECT_EQ(body, 15) << "speaks in the Speaking state";
        mouthColours.insert(colourAt(c->window()->frame(), 7, 10));
        step(50);
    }
    EXPECT_GE(mouthColours.size(), 3) << "the mouth changes while speaking";
    EXPECT_GE(revealedSteps.size(), 5);
    EXPECT_EQ(c->balloon()->revealed(), -1) << "all of it once spoken";
    for (int m : mouthColours) {
        EXPECT_TRUE(m >= 20 && m <= 23) << m;
    }
    // Mouth closed: the frame without overlay.
    EXPECT_EQ(colourAt(c->window()->frame(), 7, 10), 15);
    // The balloon stays a moment, then closes.
    EXPECT_TRUE(c->balloon()->isVisible());
    step(control->timing().balloonLingerMs + 20);
    EXPECT_FALSE(c->balloon()->isVisible());
}

TEST_F(QueueTest, MoveToWalksInTheMainDirectionAndLandsExactly) {
    model::Character m = testCharacter();
    const QStringList dirs = {"MovingLeft", "MovingRight", "MovingUp", "MovingDown"};
    m.states.removeIf([&](const model::State& s) { return dirs.contains(s.name); });
    for (int i = 0; i < dirs.size(); ++i) {
        addAnimation(m, QStringLiteral("Walk") + dirs[i], {frame(addImage(m, 5 + i), 10)});
        addState(m, dirs[i], {QStringLiteral("Walk") + dirs[i]});
    }
    DesktopCharacter* c = shown(QStringLiteral("A"), m);
    c->setLeft(100);
    c->setTop(100);
    const struct {
        QPoint target;
        int colour; // of the walking animation
    } cases[] = {
        {{40, 110}, 5},  {{400, 130}, 6},      {{390, -200}, 7},
        {{400, 500}, 8}, {{-32768, 32767}, 5}, // the far corners of the coordinate range
    };
    for (const auto& tc : cases) {
        const QPoint from(c->Left(), c->Top());
        Request r = c->MoveTo(qint16(tc.target.x()), qint16(tc.target.y()));
        step(10);
        EXPECT_EQ(colourAt(c->window()->frame(), 8, 8), tc.colour);
        double last = 0;
        const qint64 took = stepUntil(
            [&] {
                const QPoint p(c->Left(), c->Top());
                const double done = std::hypot(p.x() - from.x(), p.y() - from.y());
                EXPECT_GE(done + 1, last) << "walks forward";
                last = done;
                EXPECT_EQ(c->window()->pos(), p);
                return r->Status == RequestStatus::Complete;
            },
            120000);
        EXPECT_NEAR(double(took), double(kDefaultMoveSpeed), 20.0);
        EXPECT_EQ(QPoint(c->Left(), c->Top()), tc.target);
        EXPECT_EQ(c->window()->pos(), tc.target);
    }
}

TEST_F(QueueTest, HiddenCharacterTakesRequestsAtOnce) {
    DesktopCharacter* c = load(QStringLiteral("A"));
    const Request move = c->MoveTo(123, 45);
    const Request play = c->Play(QStringLiteral("Wave"));
    const Request speak = c->Speak(QStringLiteral("nobody hears this"));
    const Request hide = c->Hide();
    for (const Request& r : {move, play, speak, hide}) {
        EXPECT_EQ(r->Status, RequestStatus::Complete);
    }
    EXPECT_EQ(QPoint(c->Left(), c->Top()), QPoint(123, 45));
    EXPECT_FALSE(c->balloon()->isVisible());
    EXPECT_EQ(clock->activeTimers(), 0);
    deliver();
    EXPECT_EQ(log->count(QStringLiteral("Complete:")), 4);
    EXPECT_EQ(log->count(QStringLiteral("Show:")), 0);

    const Request show = c->Show();
    stepUntil([&] { return show->Status == RequestStatus::Complete; });
    EXPECT_TRUE(c->window()->isVisible());
    EXPECT_EQ(c->window()->pos(), QPoint(123, 45));
    const Request again = c->Show();
    EXPECT_EQ(again->Status, RequestStatus::Complete);
    deliver();
    EXPECT_EQ(log->count(QStringLiteral("Show:A:1")), 1) << "only a real show raises Show";
}

TEST_F(QueueTest, IdlingStartsAfterTheQuietTimeAndEndsForTheNextRequest) {
    DesktopCharacter* c = shown();
    recordFrames(c);
    const int delay = control->timing().idleDelayMs;
    step(delay - 20);
    EXPECT_EQ(log->count(QStringLiteral("IdleStart")), 0);
    EXPECT_FALSE(c->isIdling());
    step(40);
    EXPECT_EQ(log->events, QStringList{QStringLiteral("IdleStart:A")});
    EXPECT_TRUE(c->isIdling());
    EXPECT_EQ(frames.value(0), QStringLiteral("Doze:0"));
    step(3000);
    EXPECT_EQ(log->count(QStringLiteral("IdleStart")), 1) << "raised once per quiet spell";

    // A request: the dozing animation leaves by its exit frame, then the request plays.
    frames.clear();
    const Request wave = c->Play(QStringLiteral("Wave"));
    EXPECT_FALSE(c->isIdling());
    stepUntil([&] { return wave->Status == RequestStatus::Complete; });
    EXPECT_EQ(frames, (QStringList{"Doze:1", "Wave:0", "Wave:1", "Wave:2"}));
    step(delay + 20);
    EXPECT_EQ(log->count(QStringLiteral("IdleStart")), 2);

    // Hidden: nothing runs at all.
    const Request hide = c->Hide();
    stepUntil([&] { return hide->Status == RequestStatus::Complete; });
    EXPECT_EQ(clock->activeTimers(), 0);
    step(delay * 3);
    EXPECT_EQ(log->count(QStringLiteral("IdleStart")), 2);
}

TEST_F(QueueTest, NoTimerRunsBetweenIdleAnimations) {
    model::Character m = testCharacter();
    m.states.removeIf([](const model::State& s) { return s.name == u"IdlingLevel1"; });
    addAnimation(m, QStringLiteral("Blink"), {frame(addImage(m, 9), 20)});
    addState(m, QStringLiteral("IdlingLevel1"), {QStringLiteral("Blink")});
    DesktopCharacter* c = shown(QStringLiteral("A"), m);
    recordFrames(c);
    const engine::EngineTiming& t = control->timing();
    step(t.idleDelayMs + 10);
    ASSERT_EQ(frames, QStringList{QStringLiteral("Blink:0")});
    step(300); // the blink is over
    // One timer waits for the next idle animation; nothing ticks in between.
    EXPECT_EQ(clock->activeTimers(), 1);
    EXPECT_GE(clock->nextDue() - clock->nowMs(), t.idlePauseMinMs - 300);
    EXPECT_LE(clock->nextDue() - clock->nowMs(), t.idlePauseMaxMs);
    step(clock->nextDue() - clock->nowMs());
    EXPECT_EQ(frames.size(), 2) << "the next idle animation came";
}

TEST_F(QueueTest, LoadRefusesWhatItCannotUse) {
    load(QStringLiteral("LM2Char"));
    model::Character zero = testCharacter();
    zero.width = 0;
    const QString zeroPath = dir.filePath(QStringLiteral("zero.acs"));
    QFile(zeroPath).open(QIODevice::WriteOnly);
    models.insert(zeroPath, zero);
    const QString junkPath = dir.filePath(QStringLiteral("junk.acs"));
    QFile(junkPath).open(QIODevice::WriteOnly);
    const struct {
        QString id;
        QString key;
        QString reason; // a part of the error text
    } cases[] = {
        {QStringLiteral("LM2Feed"), QStringLiteral("dog.acs"), QStringLiteral("dog.acs")},
        {QStringLiteral("LM2Feed"), QStringLiteral("null.acs"), QStringLiteral("null.acs")},
        {QStringLiteral("LM2Feed"), QStringLiteral("peedy.acs"), QStringLiteral("not found")},
        {QStringLiteral("LM2Char"), zeroPath, QStringLiteral("already loaded")},
        {QStringLiteral("lm2char"), zeroPath, QStringLiteral("already loaded")},
        {QStringLiteral("LM2Feed"), zeroPath, QStringLiteral("size")},
        {QStringLiteral("LM2Feed"), junkPath, QStringLiteral("not a character file")},
        {QStringLiteral(""), zeroPath, QStringLiteral("identifier")},
        {QStringLiteral("LM2Feed"), dir.filePath(QStringLiteral("none.acs")),
         QStringLiteral("does not exist")},
    };
    for (const auto& tc : cases) {
        QString error;
        EXPECT_FALSE(control->Characters().Load(tc.id, tc.key, &error)) << tc.key.toStdString();
        EXPECT_TRUE(error.contains(tc.reason)) << error.toStdString();
    }
    EXPECT_EQ(control->characters().size(), 1);
    EXPECT_EQ(control->Characters().Character(QStringLiteral("LM2Feed")), nullptr);
}

TEST_F(QueueTest, UnloadDropsPendingRequestsWithoutEvents) {
    DesktopCharacter* c = shown();
    EXPECT_EQ(c->AnimationNames(), (QStringList{"RestPose", "Show", "Hide", "Wave", "Branchy",
                                                "Loop", "Speak", "Walk", "Doze"}));
    EXPECT_EQ(c->Width(), 16);
    EXPECT_EQ(c->Height(), 16);
    const Request finished = c->Show(); // ends at once: its event is already on its way
    c->Play(QStringLiteral("Loop"));
    c->Speak(QStringLiteral("dropped"));
    auto windowsOf = [](const QString& id) {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            n += w->windowTitle() == id ? 1 : 0;
        }
        return n;
    };
    EXPECT_EQ(windowsOf(QStringLiteral("A")), 2); // the character and its balloon
    control->Characters().Unload(QStringLiteral("a"));
    EXPECT_EQ(control->Characters().Character(QStringLiteral("A")), nullptr);
    EXPECT_EQ(windowsOf(QStringLiteral("A")), 0) << "the windows are released";
    step(5000);
    EXPECT_EQ(log->events, QStringList{completeEvent(finished, RequestStatus::Complete)});
    EXPECT_EQ(clock->activeTimers(), 0);
    // The identifier is free again.
    EXPECT_NE(load(QStringLiteral("A")), nullptr);
}

TEST_F(QueueTest, UnloadingADraggedCharacterCompletesTheDrag) {
    // A feeding item taken away while the user drags it: the drag must still
    // end, or its owner keeps waiting for the drop.
    DesktopCharacter* c = shown(QStringLiteral("LM2Feed"));
    engine::CharacterWindow* w = c->window();
    const QPoint grab = w->pos() + QPoint(5, 5);
    const auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButton button) {
        QMouseEvent e(type, QPointF(global - w->pos()), QPointF(global), button, Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, grab, Qt::LeftButton);
    send(QEvent::MouseMove, grab + QPoint(30, 20), Qt::NoButton);
    deliver();
    ASSERT_EQ(log->events, QStringList{"DragStart:LM2Feed"});

    control->Characters().Unload(QStringLiteral("LM2Feed"));
    deliver();
    EXPECT_EQ(log->events, (QStringList{"DragStart:LM2Feed", "DragComplete:LM2Feed"}));
    step(5000);
    EXPECT_EQ(clock->activeTimers(), 0);
}

TEST(DesktopEngine, CreatingTheControlFailsWithoutADisplay) {
    // The tests run on the offscreen platform: no display.
    EXPECT_FALSE(engine::CanShowWindows());
    engine::RegisterDesktopEngine([](const QString&, QString*) { return testCharacter(); });
    EXPECT_EQ(automation::CreateObject(QStringLiteral("Agent.Control.2")), nullptr);
    automation::UnregisterClass(QStringLiteral("Agent.Control.2"));
}
