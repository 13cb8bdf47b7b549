#include "CoreFixture.h"
#include "character/LM2Char.h"
#include "platform/windows/Forms.h"
#include "platform/windows/Markers.h"
#include "startup/Global.h"
#include "startup/frmTimer.h"

#include <QElapsedTimer>
#include <QPointer>

namespace {

class TimerWindow : public coretest::CoreTest {
protected:
    frmTimer* load() { return windows::Forms().load<frmTimer>(); }
};

TEST_F(TimerWindow, LoadingStartsTheMoodTickAndMarksTheProgramUntilUnloaded) {
    EXPECT_FALSE(windows::FindWindowA(QStringLiteral("LM2TimerForm")));
    QPointer<frmTimer> t = load();
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->isVisible());
    EXPECT_TRUE(windows::FindWindowA(QStringLiteral("LM2TimerForm")));
    EXPECT_TRUE(t->HappyDecTimer()->isActive());
    EXPECT_FALSE(t->HappyDecTimer()->isSingleShot());
    EXPECT_EQ(t->HappyDecTimer()->interval(), 60000);
    EXPECT_FALSE(t->MoveTimer()->isActive());

    t->MoveTimerSet(10, 20);
    EXPECT_TRUE(t->MoveTimer()->isActive());
    EXPECT_TRUE(t->MoveTimer()->isSingleShot());
    EXPECT_EQ(t->MoveTimer()->interval(), 1000);

    windows::Forms().unload(QStringLiteral("frmTimer"));
    ASSERT_TRUE(t); // destroyed later
    EXPECT_FALSE(t->HappyDecTimer()->isActive());
    EXPECT_FALSE(t->MoveTimer()->isActive());
    EXPECT_FALSE(windows::FindWindowA(QStringLiteral("LM2TimerForm")));
}

TEST_F(TimerWindow, TicksReachTheCharacter) {
    ASSERT_TRUE(startCharacter());
    frmTimer* t = load();
    CharObj->SetHappyLevel(99);
    t->HappyDecTimer_Timer();
    t->HappyDecTimer_Timer();
    EXPECT_EQ(historyOf(QStringLiteral("Play:")),
              QStringList({QStringLiteral("Play:Sad"), QStringLiteral("Play:Sad")}));

    t->MoveTimerSet(0, 0);
    t->MoveTimer_Timer();
    EXPECT_EQ(historyOf(QStringLiteral("MoveTo:")), QStringList({QStringLiteral("MoveTo:200,0")}));
    EXPECT_FALSE(t->MoveTimer()->isActive());
}

TEST_F(TimerWindow, TicksWithoutACharacterDoNothingAndTheFollowTimerStillStops) {
    frmTimer* t = load();
    t->HappyDecTimer_Timer();
    t->MoveTimerSet(0, 0);
    t->MoveTimer_Timer();
    EXPECT_FALSE(t->MoveTimer()->isActive());
    EXPECT_TRUE(t->HappyDecTimer()->isActive());
}

// Reports closer together than the delay restart it: the character moves once,
// a full second after the last report.
TEST_F(TimerWindow, FollowingIsDebounced) {
    ASSERT_TRUE(startCharacter());
    frmTimer* t = load();
    QElapsedTimer clock;
    clock.start();
    t->MoveTimerSet(0, 0);
    ASSERT_TRUE(lm2test::waitUntil([&] { return clock.elapsed() >= 500; }));
    t->MoveTimerSet(0, 0);
    // Without the restart the first report would have moved it at about 1.0 s.
    lm2test::waitUntil([&] { return clock.elapsed() >= 1200; });
    EXPECT_TRUE(historyOf(QStringLiteral("MoveTo:")).isEmpty());
    ASSERT_TRUE(
        lm2test::waitUntil([&] { return !historyOf(QStringLiteral("MoveTo:")).isEmpty(); }));
    EXPECT_GE(clock.elapsed(), 1400);
    lm2test::waitUntil([&] { return clock.elapsed() >= 2600; });
    EXPECT_EQ(historyOf(QStringLiteral("MoveTo:")).size(), 1);
}

} // namespace
