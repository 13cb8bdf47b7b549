#include "bridge/LM2RINKLE.h"
#include "character/LM2Char.h"
#include "platform/windows/Metrics.h"
#include "settings/Registry.h"
#include "startup/CoreFixture.h"
#include "startup/Global.h"

#include <QQueue>

#include <climits>

namespace {

class Mood : public coretest::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        ASSERT_TRUE(startCharacter());
        LM2Char::setRandomSource([this] { return randoms.isEmpty() ? 0.0 : randoms.dequeue(); });
    }
    // A connected set with n joined channels, and the bridge up.
    void joinChannels(int n) {
        auto& s = rinkle->addSet(QStringLiteral("net"), true);
        for (int i = 0; i < n; ++i) {
            s.channels.append({QStringLiteral("#c%1").arg(i), {}, -1});
        }
        ASSERT_TRUE(startBridge());
    }
    QQueue<double> randoms;
};

TEST_F(Mood, CountersMoveHappinessAndItNeverGoesBelowZero) {
    CharObj->OnePrivMessage();
    CharObj->OneJoin();
    CharObj->OneNameCall();
    CharObj->OnePart();
    CharObj->OneQuit();
    EXPECT_EQ(CharObj->GetHappyLevel(), 501);
    CharObj->SetHappyLevel(3);
    CharObj->OnePart();
    EXPECT_EQ(CharObj->GetHappyLevel(), 0);
    CharObj->SetHappyLevel(-40);
    EXPECT_EQ(CharObj->GetHappyLevel(), 0);
    // It stops at the top of its range instead of wrapping to a negative value.
    CharObj->SetHappyLevel(INT_MAX - 2);
    CharObj->OneJoin();
    EXPECT_EQ(CharObj->GetHappyLevel(), INT_MAX);
}

TEST_F(Mood, EachMinuteCostsAQuarterOfTheJoinedChannelsRoundedToEven) {
    // channels -> cost: 0,1,2 -> 0; 3..5 -> 1; 6..10 -> 2; 11..13 -> 3; 14 -> 4
    const int costs[] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4};
    joinChannels(0);
    for (int n = 0; n <= 14; ++n) {
        rinkle->set(QStringLiteral("net"))->channels.clear();
        for (int i = 0; i < n; ++i) {
            rinkle->set(QStringLiteral("net"))
                ->channels.append({QStringLiteral("#c%1").arg(i), {}, -1});
        }
        CharObj->SetHappyLevel(500);
        CharObj->OneMinPass();
        EXPECT_EQ(CharObj->GetHappyLevel(), 500 - costs[n]) << n << " channels";
    }
    EXPECT_TRUE(ch()->history.isEmpty()); // 100..1000 shows nothing
}

TEST_F(Mood, TheMinuteShowsSadnessOrHappiness) {
    CharObj->SetHappyLevel(99);
    CharObj->OneMinPass();
    CharObj->OneMinPass();
    CharObj->SetHappyLevel(100);
    CharObj->OneMinPass();
    CharObj->SetHappyLevel(1000);
    CharObj->OneMinPass();
    EXPECT_EQ(ch()->history, QStringList({"Play:Sad", "Play:Sad"}));

    ch()->history.clear();
    CharObj->SetHappyLevel(1001);
    randoms << 0.0 << 0.34 << 0.99;
    CharObj->OneMinPass();
    CharObj->OneMinPass();
    CharObj->OneMinPass();
    EXPECT_EQ(ch()->history,
              QStringList({"Play:Congratulate", "Play:Congratulate_2", "Play:Pleased"}));
}

TEST_F(Mood, OtherCharactersAreAlwaysCongratulated) {
    delete CharObj;
    auto files = defaultFiles();
    files.insert(QStringLiteral("dog.acs"), fakes::defaultAnimations());
    installEngine(files);
    Registry::SetCharFileName(QStringLiteral("dog.acs"));
    ASSERT_TRUE(startCharacter());
    CharObj->SetHappyLevel(5000);
    randoms << 0.99;
    CharObj->OneMinPass();
    EXPECT_EQ(ch()->history, QStringList({"Play:Congratulate"}));
}

struct CountCase {
    const char* name;
    qint32 start;
    qint32 add;
    qint32 result;
    QStringList said;
};

class Counts : public Mood, public ::testing::WithParamInterface<CountCase> {};

TEST_P(Counts, AreCelebratedAtEachTenThousandAndResetPastAMillion) {
    const CountCase& c = GetParam();
    CharObj->SetWordCount(c.start);
    ch()->history.clear();
    CharObj->AddMessageCount(c.add);
    EXPECT_EQ(CharObj->GetMessageCount(), c.result);
    EXPECT_EQ(historyOf(QStringLiteral("Speak:")), c.said);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, Counts,
    ::testing::Values(
        CountCase{"Silent", 10, 5, 15, {}},
        CountCase{"Crossing", 9995, 30, 10025, {"Speak:10000 文字突破！！"}},
        CountCase{"Landing", 9990, 10, 10000, {"Speak:10000 文字突破！！"}},
        CountCase{"Jump", 5000, 25000, 30000, {"Speak:30000 文字突破！！"}},
        CountCase{
            "PastTheMillion", 999990, 20, 0, {"Speak:999999 文字突破！！", "Speak:0 にもどすね"}},
        CountCase{
            "OnTheMillion", 999990, 10, 0, {"Speak:999999 文字突破！！", "Speak:0 にもどすね"}},
        CountCase{
            "AboveTheMillionNeverResets", 1500000, 10000, 1510000, {"Speak:1510000 文字突破！！"}},
        CountCase{"StopsAtTheTopOfItsRange", INT_MAX - 5, 10, INT_MAX, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Mood, TheMillionIsAnnouncedWithItsAnimations) {
    CharObj->SetWordCount(999999);
    ch()->history.clear();
    CharObj->AddMessageCount(1);
    EXPECT_EQ(ch()->history, QStringList({"Play:Congratulate", "Speak:999999 文字突破！！",
                                          "Speak:0 にもどすね"}));
}

class Feeding : public Mood {
protected:
    fakes::FakeAgentCharacter* item() const {
        return engine()->character(QStringLiteral("LM2Feed"));
    }
    // Shows the item at the given fractions of the screen and completes its show.
    void bringItem(double rx, double ry) {
        randoms << rx << ry;
        CharObj->ShowFeed();
        ASSERT_NE(item(), nullptr);
        item()->completeNext();
    }
};

TEST_F(Feeding, TheCharacterWalksToTheItemEatsItAndGoesHome) {
    const QRect screen = windows::ScreenRect();
    bringItem(0.5, 0.25);
    EXPECT_EQ(item()->Left(), int(0.5 * screen.width()));
    EXPECT_EQ(item()->Top(), int(0.25 * screen.height()));
    const QString walk =
        QStringLiteral("MoveTo:%1,%2").arg(item()->Left() - 35).arg(item()->Top() - 66);
    EXPECT_EQ(ch()->history, QStringList({walk}));

    randoms << 0.3; // 4 in 1..10: eat
    ch()->completeNext();
    EXPECT_EQ(ch()->history.last(), QStringLiteral("Play:EatRudi"));
    ch()->completeNext();
    EXPECT_EQ(item(), nullptr);
    EXPECT_EQ(ch()->history.last(), QStringLiteral("Play:EatRudiReturn"));
    ch()->completeNext();
    EXPECT_EQ(ch()->history.last(), QStringLiteral("MoveTo:200,0"));
    EXPECT_EQ(CharObj->GetHappyLevel(), 500);
}

TEST_F(Feeding, ThreeInTenAreDeclined) {
    bringItem(0.1, 0.1);
    randoms << 0.29; // 3: decline
    ch()->completeNext();
    EXPECT_EQ(ch()->history.last(), QStringLiteral("Play:Decline"));
    ch()->completeNext();
    EXPECT_EQ(item(), nullptr);
    EXPECT_EQ(ch()->history.last(), QStringLiteral("Play:DeclineRudiReturn"));
}

TEST_F(Feeding, ADraggedItemIsWaitedForAndFollowed) {
    bringItem(0.5, 0.5);
    engine()->raiseDragStart(QStringLiteral("LM2Feed"));
    ch()->completeNext(); // the walk ends while the item is held
    EXPECT_EQ(ch()->history.size(), 1);
    item()->setLeft(400);
    item()->setTop(300);
    engine()->raiseDragComplete(QStringLiteral("LM2Feed"));
    EXPECT_EQ(ch()->history.last(), QStringLiteral("MoveTo:365,234"));
    randoms << 0.9;
    ch()->completeNext();
    EXPECT_EQ(ch()->history.last(), QStringLiteral("Play:EatRudi"));
}

TEST_F(Feeding, ASecondRequestWhileTheItemIsOutDoesNothing) {
    bringItem(0.5, 0.5);
    CharObj->ShowFeed();
    EXPECT_EQ(engine()->characters().loadLog.last(),
              QStringLiteral("Load:LM2Feed:rudi.acs:failed"));
    EXPECT_EQ(ch()->history.size(), 1);
    // Events about an item that is gone change nothing.
    ch()->completeNext();
    ch()->completeNext();
    ASSERT_EQ(item(), nullptr);
    const QStringList before = ch()->history;
    engine()->raiseDragComplete(QStringLiteral("LM2Feed"));
    engine()->raiseShow(QStringLiteral("LM2Feed"));
    EXPECT_EQ(ch()->history, before);
}

TEST_F(Feeding, TheFeedCommandDropsQueuedNoticesFirst) {
    CharObj->NoticeJoin(QStringLiteral("#c"), QStringLiteral("bob"));
    randoms << 0.5 << 0.5;
    engine()->raiseCommand(QStringLiteral("LM2Char"), QStringLiteral("Feed"));
    EXPECT_TRUE(ch()->queue.isEmpty());
    EXPECT_EQ(ch()->history.mid(2), QStringList({"StopAll:Play", "StopAll:Speak"}));
    EXPECT_NE(item(), nullptr);
    fakes::FakeAgentControl::flush(); // the dropped requests complete: no chain reacts
    EXPECT_EQ(ch()->history.size(), 4);
}

TEST_F(Feeding, WithoutTheItemFileNothingHappens) {
    delete CharObj;
    installEngine({{QStringLiteral("tamble.acs"), fakes::defaultAnimations()}});
    ASSERT_TRUE(startCharacter());
    CharObj->ShowFeed();
    EXPECT_EQ(item(), nullptr);
    EXPECT_TRUE(ch()->history.isEmpty());
}

} // namespace
