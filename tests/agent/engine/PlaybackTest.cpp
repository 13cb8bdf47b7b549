// How the engine plays characters made the common way: animations ending on a
// frame without images, exit paths, speaking in the pose on screen, Return
// animations and the speed of a move.
#include "EngineFixture.h"
#include "agent/engine/CharacterWindow.h"

using namespace agent;
using namespace enginetest;
using engine::DesktopCharacter;

namespace {

class PlaybackTest : public EngineTest {
protected:
    DesktopCharacter* shown() {
        DesktopCharacter* c = load(QStringLiteral("A"), conventionalCharacter());
        const Request r = c->Show();
        stepUntil([&] { return r->Status == RequestStatus::Complete; });
        recordFrames(c);
        return c;
    }
    void run(const Request& r) {
        stepUntil([&] { return r->Status == RequestStatus::Complete; });
    }
    static int body(DesktopCharacter* c) { return colourAt(c->window()->frame(), 1, 1); }
};

TEST_F(PlaybackTest, FramesWithoutImagesKeepThePictureAndTheWayOutIsPlayedLater) {
    DesktopCharacter* c = shown();
    run(c->Play(QStringLiteral("Greet")));
    EXPECT_EQ(frames, (QStringList{"Greet:0", "Greet:1", "Greet:4"}));
    EXPECT_EQ(body(c), 6) << "the last frame with images stays on screen";
    EXPECT_FALSE(c->window()->shape().isEmpty());

    frames.clear();
    run(c->Play(QStringLiteral("Nod")));
    // Out through frame 4's exit path (2, 3, and back at 4: out), then Nod,
    // whose own last frame has no images either.
    EXPECT_EQ(frames, (QStringList{"Greet:2", "Greet:3", "Nod:0", "Nod:1", "Nod:2"}));
    EXPECT_EQ(body(c), 12);

    frames.clear();
    run(c->Play(QStringLiteral("Nod")));
    EXPECT_EQ(frames, (QStringList{"Nod:0", "Nod:1", "Nod:2"})) << "nothing to leave";
}

TEST_F(PlaybackTest, SpeaksInThePoseOnScreenWhenItHasMouths) {
    DesktopCharacter* c = shown();
    run(c->Play(QStringLiteral("Greet")));
    frames.clear();
    const Request speak = c->Speak(QStringLiteral("hello there, everyone"));
    QSet<int> mouths;
    while (speak->Status != RequestStatus::Complete) {
        EXPECT_EQ(body(c), 6) << "speaks in Greet's raised pose";
        mouths.insert(colourAt(c->window()->frame(), 7, 10));
        step(50);
    }
    EXPECT_TRUE(frames.isEmpty()) << frames.join(u' ').toStdString();
    EXPECT_GE(mouths.size(), 3);
    for (int m : mouths) {
        EXPECT_TRUE(m >= 20 && m <= 23) << m;
    }
    // The pose is left only before the next animation.
    run(c->Play(QStringLiteral("Nod")));
    EXPECT_EQ(frames.mid(0, 2), (QStringList{"Greet:2", "Greet:3"}));

    // Nod's picture has no mouths: the Speaking state speaks.
    frames.clear();
    const Request again = c->Speak(QStringLiteral("and again"));
    step(200);
    EXPECT_EQ(frames, (QStringList{"Speak:0"}));
    EXPECT_EQ(body(c), 15);
    run(again);
}

TEST_F(PlaybackTest, ReturnAnimationIsPlayedBeforeWhateverComesNext) {
    DesktopCharacter* c = shown();
    const struct {
        const char* name;
        std::function<Request()> next;
        QString firstFrameAfter;
    } cases[] = {
        {"Play", [&] { return c->Play(QStringLiteral("Nod")); }, "Nod:0"},
        {"Speak", [&] { return c->Speak(QStringLiteral("sad words")); }, "Speak:0"},
        {"MoveTo", [&] { return c->MoveTo(200, 10); }, "Walk:0"},
        {"Hide", [&] { return c->Hide(); }, "Hide:0"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        run(c->Play(QStringLiteral("Sad")));
        frames.clear();
        run(tc.next());
        ASSERT_GE(frames.size(), 2);
        EXPECT_EQ(frames[0], QStringLiteral("SadReturn:0"));
        EXPECT_EQ(frames[1], tc.firstFrameAfter);
    }
    run(c->Show());
    // The return is owed once: not again before a later animation, and not
    // twice when the caller plays it by name.
    run(c->Play(QStringLiteral("Sad")));
    run(c->Play(QStringLiteral("Nod")));
    frames.clear();
    run(c->Play(QStringLiteral("Nod")));
    EXPECT_FALSE(frames.contains(QStringLiteral("SadReturn:0")));
    run(c->Play(QStringLiteral("Sad")));
    frames.clear();
    run(c->Play(QStringLiteral("SadReturn")));
    run(c->Play(QStringLiteral("Nod")));
    EXPECT_EQ(frames.count(QStringLiteral("SadReturn:0")), 1) << frames.join(u' ').toStdString();
}

TEST_F(PlaybackTest, MoveToSpeedIsTheDurationOfTheMove) {
    DesktopCharacter* c = shown();
    const struct {
        QPoint target;
        qint32 speed;
        qint64 expected; // ms
    } cases[] = {
        {{1500, 0}, kDefaultMoveSpeed, 1000}, // the default speed, whatever the distance
        {{1480, 20}, kDefaultMoveSpeed, 1000},
        {{1000, 700}, 250, 250},
        {{-1000, 30}, 3000, 3000},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.speed);
        frames.clear();
        const Request r = c->MoveTo(qint16(tc.target.x()), qint16(tc.target.y()), tc.speed);
        const qint64 took = stepUntil([&] { return r->Status == RequestStatus::Complete; });
        EXPECT_NEAR(double(took), double(tc.expected), 20.0);
        EXPECT_EQ(QPoint(c->Left(), c->Top()), tc.target);
        EXPECT_TRUE(frames.contains(QStringLiteral("Walk:0")));
        EXPECT_FALSE(c->window()->shape().isEmpty()) << "visible through the walk";
    }
    // Speed 0: there at once, no walking animation.
    frames.clear();
    const Request jump = c->MoveTo(5, 5, 0);
    EXPECT_EQ(jump->Status, RequestStatus::Complete);
    EXPECT_EQ(QPoint(c->Left(), c->Top()), QPoint(5, 5));
    EXPECT_TRUE(frames.isEmpty());
}

} // namespace
