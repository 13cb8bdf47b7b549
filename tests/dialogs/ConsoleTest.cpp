#include "DialogsFixture.h"

#include "character/frmDbgConsole.h"
#include "settings/Registry.h"

using namespace dlgtest;

namespace {

class ConsoleTest : public DialogsTest {
protected:
    void SetUp() override {
        DialogsTest::SetUp();
        rinkle->addSet(QStringLiteral("net1"), true).myNick = QStringLiteral("me");
        Registry::SetTotalWordCount(12345);
        Registry::SetCharName(QStringLiteral("LM2NULLNAME"));
        startBridge();
        startCharacter();
    }
    static windows::Form* console() { return windows::Forms().find(QStringLiteral("frmConsole")); }
    static windows::Form* debug() { return windows::Forms().find(QStringLiteral("frmDbgConsole")); }
    static QString text(windows::Form* f, const char* label) {
        auto* l = child<QLabel>(f, label);
        return l ? l->text() : QString();
    }
    static bool enabled(windows::Form* f, const char* button) {
        auto* b = child<QAbstractButton>(f, button);
        return b && b->isEnabled();
    }
};

TEST_F(ConsoleTest, ShowsTheNameAndTheCountAndFollowsThem) {
    open("frmConsole");
    EXPECT_EQ(text(console(), "lblCharName"), QStringLiteral("キャラクタの名前 : (なし)"));
    EXPECT_EQ(text(console(), "lblWordCount"), QStringLiteral("12345"));
    // The character writes the count while the panel is open.
    CharObj->AddMessageCount(10);
    EXPECT_EQ(text(console(), "lblWordCount"), QStringLiteral("12355"));
}

TEST_F(ConsoleTest, MessageButtonsTurnOnWhenAnAgentAnnouncesItself) {
    open("frmConsole");
    EXPECT_FALSE(enabled(console(), "cmdDNG"));
    EXPECT_FALSE(enabled(console(), "cmdDNGCheck"));
    announceCA(QStringLiteral("net1"), QStringLiteral("ca"));
    EXPECT_TRUE(enabled(console(), "cmdDNG"));
    EXPECT_TRUE(enabled(console(), "cmdDNGCheck"));

    // Opened after an agent is known, it starts with them on.
    click(console(), "cmdClose");
    EXPECT_FALSE(loaded("frmConsole"));
    flushDeletes();
    open("frmConsole");
    EXPECT_TRUE(enabled(console(), "cmdDNG"));
    EXPECT_TRUE(enabled(console(), "cmdDNGCheck"));
}

TEST_F(ConsoleTest, ButtonsReachTheirWindowsAndCommands) {
    announceCA(QStringLiteral("net1"), QStringLiteral("ca"));
    open("frmConsole");
    for (const auto& [button, form] :
         {std::pair{"cmdDNG", "frmDengon"}, std::pair{"cmdConnect", "frmConnect"},
          std::pair{"PrefsButton", "frmNoticePrefs"}, std::pair{"cmdWhois", "frmWhois"}}) {
        click(console(), button);
        ASSERT_TRUE(loaded(form)) << button;
        EXPECT_TRUE(windows::Forms().find(QLatin1String(form))->isVisible()) << form;
    }

    rinkle->clearCalls();
    click(console(), "cmdDNGCheck");
    const QStringList checks = scriptsStartingWith(QStringLiteral("/ctcp"));
    ASSERT_EQ(checks.size(), 1);
    EXPECT_TRUE(checks[0].contains(u"LM2DENGONCHECK") && checks[0].endsWith(u" ca"));

    click(console(), "cmdRudi");
    EXPECT_NE(agent->character(QStringLiteral("LM2Feed")), nullptr);
}

TEST_F(ConsoleTest, TheFeedButtonLeavesQueuedNoticesToPlay) {
    open("frmConsole");
    CharObj->NoticeJoin(QStringLiteral("#c"), QStringLiteral("alice"));
    const int queued = character->queue.size();
    ASSERT_GT(queued, 0);
    const QStringList before = character->history;
    click(console(), "cmdRudi");
    ASSERT_NE(agent->character(QStringLiteral("LM2Feed")), nullptr);
    EXPECT_EQ(character->history, before);
    EXPECT_EQ(character->queue.size(), queued);
}

TEST_F(ConsoleTest, QuitHidesTheCharacterThenEndsTheProgram) {
    open("frmConsole");
    character->history.clear();
    click(console(), "cmdQuit");
    EXPECT_EQ(character->history, QStringList{"Hide"});
    EXPECT_FALSE(programEnded);
    character->completeNext();
    EXPECT_TRUE(programEnded);
    EXPECT_FALSE(loaded("frmConsole"));
}

TEST_F(ConsoleTest, DebugConsoleShowsAndSetsHappinessAndCount) {
    open("frmDbgConsole");
    EXPECT_EQ(text(debug(), "HappyMeter"), QStringLiteral("500"));
    EXPECT_EQ(text(debug(), "lblWordCount"), QStringLiteral("12345"));
    auto* happy = child<QLineEdit>(debug(), "txtManuHappy");
    auto* words = child<QLineEdit>(debug(), "txtManuWordC");
    EXPECT_TRUE(happy->text().isEmpty());
    EXPECT_TRUE(words->text().isEmpty());

    struct Case {
        const char* entry;
        qint32 count; // the count afterwards (unchanged entries keep the previous one)
    };
    const Case counts[] = {
        {"2.5", 2},
        {"3.5", 4},
        {"-2.5", -2},
        {" 17 ", 17},
        {"１２０", 120},
        {"1e3", 1000},
        {"abc", 1000},
        {"", 1000},
        {"12abc", 1000},
        {"1,000", 1000},
        {"4294967296", 1000},
        {"2147483647.4", 2147483647},
        {"-2147483648", -2147483648LL},
        {"inf", -2147483648LL},
        {"0x10", -2147483648LL},
    };
    for (const Case& c : counts) {
        words->setText(QString::fromUtf8(c.entry));
        click(debug(), "cmdSetWordC");
        EXPECT_EQ(CharObj->GetMessageCount(), c.count) << c.entry;
        EXPECT_TRUE(words->text().isEmpty()) << c.entry;
    }
    words->setText(QStringLiteral("7"));
    click(debug(), "cmdSetWordC");
    EXPECT_EQ(text(debug(), "lblWordCount"), QStringLiteral("7"));

    const Case happiness[] = {{"120.5", 120}, {"-40", 0}, {"x", 0}, {"99", 99}};
    for (const Case& c : happiness) {
        happy->setText(QString::fromUtf8(c.entry));
        click(debug(), "cmdSetHappy");
        EXPECT_EQ(CharObj->GetHappyLevel(), c.count) << c.entry;
        EXPECT_EQ(text(debug(), "HappyMeter"), QString::number(c.count)) << c.entry;
        EXPECT_TRUE(happy->text().isEmpty());
    }
}

TEST(DebugConsoleNumbers, ReadAsWholeNumbersHalvesToEven) {
    const struct {
        const char* text;
        std::optional<qint32> value;
    } cases[] = {{"0.5", 0},
                 {"1.5", 2},
                 {"2.5", 2},
                 {"-0.5", 0},
                 {".5", 0},
                 {"5.", 5},
                 {"+3", 3},
                 {"2.4999", 2},
                 {"1e-1", 0},
                 {"nan", {}},
                 {"- 1", {}},
                 {"1 2", {}},
                 {"2147483647.5", {}},
                 {"-2147483648.5", -2147483648LL}};
    for (const auto& c : cases) {
        EXPECT_EQ(frmDbgConsole::ReadNumber(QString::fromUtf8(c.text)), c.value) << c.text;
    }
}

} // namespace
