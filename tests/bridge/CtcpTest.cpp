#include "bridge/LM2RINKLE.h"
#include "character/LM2Char.h"
#include "platform/windows/Forms.h"
#include "rinkle/CommandLine.h"
#include "settings/Registry.h"
#include "startup/CoreFixture.h"
#include "startup/Global.h"
#include "startup/StubForms.h"

namespace {

using coretest::StubForm;

class Ctcp : public coretest::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        Registry::SetCharName(QStringLiteral("LM2NULLNAME"));
        auto& net = rinkle->addSet(QStringLiteral("net"), true);
        net.myNick = QStringLiteral("me");
        rinkle->addSet(QStringLiteral("my set"), true).myNick = QStringLiteral("me");
        ASSERT_TRUE(startCharacter());
        ASSERT_TRUE(startBridge());
        coretest::RegisterStubForms({QStringLiteral("frmConsole")});
        rinkle->clearCalls();
    }
    void ctcp(const QString& nick, const QString& text, qint16 type = 0,
              const QString& set = QStringLiteral("net")) {
        rinkle->raiseCTCP(set, nick, text, type);
    }
    // The CTCP lines run, without the "/comresult" lines of the own-nickname test.
    QStringList sent() const {
        QStringList out;
        for (const QString& s : rinkle->scripts) {
            if (!s.contains(QStringLiteral("/comresult"))) {
                out << s;
            }
        }
        return out;
    }
};

TEST_F(Ctcp, AnswersVersionRequestsOnly) {
    ctcp(QStringLiteral("zed"), QStringLiteral("version"));
    ctcp(QStringLiteral("zed"), QStringLiteral("VERSION"), 1);
    ctcp(QString(), QStringLiteral("VERSION")); // empty nickname: taken as the user's own
    ctcp(QStringLiteral("ME"), QStringLiteral("VERSION"));
    EXPECT_EQ(sent(), QStringList({QStringLiteral(
                          "net|/ctcpreply \"Tamble Agent for RINKLE 1.1R (Win95/NT)\" zed")}));
}

TEST_F(Ctcp, ACaIsRecordedAnsweredAndTurnsOnTheMessageCommands) {
    windows::Forms().load(QStringLiteral("frmConsole"));
    EXPECT_FALSE(BridgeObj->IsCAAvail());
    EXPECT_FALSE(ch()->Commands().Command(QStringLiteral("Dengon"))->Enabled());

    ctcp(QStringLiteral("ca1"), QStringLiteral("LM2IAMCA"), 1);

    EXPECT_EQ(sent(), QStringList({QStringLiteral("net|/ctcpreply \"LM2IAMPA LM2NULLNAME\" ca1")}));
    EXPECT_TRUE(BridgeObj->IsCAAvail());
    EXPECT_EQ(BridgeObj->GetCACount(), 1);
    EXPECT_EQ(BridgeObj->GetCASettingNM(0), QStringLiteral("net"));
    for (const char* name : {"Dengon", "DengonCheck"}) {
        auto* c = ch()->Commands().Command(QString::fromLatin1(name));
        EXPECT_TRUE(c->Enabled() && c->Visible()) << name;
    }
    EXPECT_TRUE(StubForm::log().contains(QStringLiteral("EnableDengon:frmConsole")));
}

// An agent is one entry however often it announces itself, under any case of
// its nickname; the same nickname on another set is another agent.
TEST_F(Ctcp, EachAgentIsOneEntryAndChecksGoToEach) {
    ctcp(QStringLiteral("ca1"), QStringLiteral("LM2IAMCA"));
    ctcp(QStringLiteral("ca2"), QStringLiteral("LM2IAMCA"), 0, QStringLiteral("my set"));
    ctcp(QStringLiteral("ca1"), QStringLiteral("lm2iamca extra"));
    ctcp(QStringLiteral("CA1"), QStringLiteral("LM2IAMCA"), 1);
    ctcp(QStringLiteral("ca2"), QStringLiteral("LM2IAMCA"));
    // Every announcement is still answered.
    EXPECT_EQ(sent().size(), 5);
    EXPECT_EQ(BridgeObj->GetCACount(), 3);
    EXPECT_EQ(BridgeObj->GetCASettingNM(0), QStringLiteral("my set"));
    EXPECT_EQ(BridgeObj->GetCASettingNM(3), QString());
    EXPECT_EQ(BridgeObj->GetCASettingNM(-1), QString());
    rinkle->clearCalls();

    BridgeObj->CheckDengon();
    EXPECT_EQ(sent(), QStringList({QStringLiteral("my set|/ctcp \"LM2DENGONCHECK\" ca2"),
                                   QStringLiteral("net|/ctcp \"LM2DENGONCHECK\" CA1"),
                                   QStringLiteral("net|/ctcp \"LM2DENGONCHECK\" ca2")}));
    rinkle->clearCalls();

    BridgeObj->Dengon(QStringLiteral("MY SET"), QStringLiteral("bob"),
                      QStringLiteral("see you at 9"));
    BridgeObj->Dengon(QStringLiteral("nowhere"), QStringLiteral("bob"), QStringLiteral("x"));
    EXPECT_EQ(sent(),
              QStringList({QStringLiteral("my set|/ctcp \"LM2DENGON bob see you at 9\" ca2")}));
}

// A flood of announcements from many nicknames keeps a bounded list per set:
// the oldest go, the newest stay, the other set keeps its agent, and a message
// check sends one line per kept agent.
TEST_F(Ctcp, TheAgentListOfASetIsBoundedAndDropsTheOldest) {
    ctcp(QStringLiteral("other"), QStringLiteral("LM2IAMCA"), 0, QStringLiteral("my set"));
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 100; ++i) {
            ctcp(QStringLiteral("flood%1").arg(i), QStringLiteral("LM2IAMCA"));
        }
    }
    rinkle->clearCalls();
    BridgeObj->CheckDengon();
    QStringList lines = sent();
    ASSERT_EQ(lines.size(), 33);
    EXPECT_EQ(lines.first(), QStringLiteral("my set|/ctcp \"LM2DENGONCHECK\" other"));
    EXPECT_EQ(lines[1], QStringLiteral("net|/ctcp \"LM2DENGONCHECK\" flood68"));
    EXPECT_EQ(lines.last(), QStringLiteral("net|/ctcp \"LM2DENGONCHECK\" flood99"));
    EXPECT_EQ(lines.removeDuplicates(), 0);
}

TEST_F(Ctcp, OnlyAKnownCaMakesTheCharacterPlayAndSpeak) {
    ctcp(QStringLiteral("ca1"), QStringLiteral("LM2PLAY Wave hello there"), 1); // not a CA yet
    ctcp(QStringLiteral("ca1"), QStringLiteral("LM2IAMCA"));
    ctcp(QStringLiteral("ca1"), QStringLiteral("LM2PLAY Wave hello there"), 0); // a request
    ctcp(QStringLiteral("ca1"), QStringLiteral("LM2PLAY Wave hello there"), 1,
         QStringLiteral("my set"));
    EXPECT_TRUE(ch()->history.isEmpty());

    ctcp(QStringLiteral("CA1"), QStringLiteral("LM2PLAY Wave hello  there"), 1);
    EXPECT_EQ(ch()->history,
              QStringList({QStringLiteral("Play:Wave"), QStringLiteral("Speak:hello  there")}));
    ch()->completeAll();
    // Without words there is nothing to speak, and without an animation only the words.
    ch()->history.clear();
    ctcp(QStringLiteral("ca1"), QStringLiteral("LM2PLAY Wave"), 1);
    ctcp(QStringLiteral("ca1"), QStringLiteral("LM2PLAY NoSuchAnim words"), 1);
    ctcp(QStringLiteral("ca1"), QStringLiteral("LM2PLAY"), 1);
    EXPECT_EQ(ch()->history,
              QStringList({QStringLiteral("Play:Wave"), QStringLiteral("Speak:words")}));
}

TEST_F(Ctcp, CountRequestsAreAnsweredButCountRepliesAreNot) {
    CharObj->SetWordCount(12345);
    ctcp(QStringLiteral("zed"), QStringLiteral("LM2WORD"));
    ctcp(QStringLiteral("zed"), QStringLiteral("LM2WORD 999"), 1);
    EXPECT_EQ(sent(), QStringList({QStringLiteral("net|/ctcpreply \"LM2WORD 12345\" zed")}));
}

TEST_F(Ctcp, FeedRequestsAndRepliesBringTheItem) {
    LM2Char::setRandomSource([] { return 0.5; });
    ctcp(QStringLiteral("zed"), QStringLiteral("LM2FEED"), 1);
    EXPECT_NE(engine()->character(QStringLiteral("LM2Feed")), nullptr);
    ctcp(QStringLiteral("zed"), QStringLiteral("LM2DENGON bob hi"));
    ctcp(QStringLiteral("zed"), QStringLiteral("LM2DENGONCHECK"));
    ctcp(QStringLiteral("zed"), QStringLiteral("PING 123"));
    EXPECT_TRUE(sent().isEmpty());
}

// Texts reach the host's interpreter intact, whatever they hold; line breaks
// and NUL never reach it.
TEST_F(Ctcp, SentTextsAreQuotedAndLineBreaksRefused) {
    ctcp(QStringLiteral("ca"), QStringLiteral("LM2IAMCA"));
    rinkle->clearCalls();
    const QString tricky = QStringLiteral("say \"hi\" \\ back\\\" /quit");
    BridgeObj->Dengon(QStringLiteral("net"), QStringLiteral("bob"), tricky);
    BridgeObj->Dengon(QStringLiteral("net"), QStringLiteral("bob"), QStringLiteral("a\r\n/quit"));
    BridgeObj->Dengon(QStringLiteral("net"), QStringLiteral("bob"), QStringLiteral("a\nb"));
    BridgeObj->Dengon(QStringLiteral("net"), QStringLiteral("bob"), QStringLiteral("a") + QChar(0));
    ASSERT_EQ(sent().size(), 1);
    const QString line = sent()[0].section(u'|', 1);
    const auto parsed = rinkle::ParseCommandLine(line);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->command, QStringLiteral("ctcp"));
    EXPECT_EQ(parsed->args,
              QStringList({QStringLiteral("LM2DENGON bob ") + tricky, QStringLiteral("ca")}));
}

TEST_F(Ctcp, ANameThatIsNotOneWordStaysOneArgument) {
    Registry::SetCharName(QStringLiteral("\"Tama\" chan"));
    CharObj->RegetCharName();
    ctcp(QStringLiteral("ca"), QStringLiteral("LM2IAMCA"));
    const auto parsed = rinkle::ParseCommandLine(sent().value(0).section(u'|', 1));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->args,
              QStringList({QStringLiteral("LM2IAMPA \"Tama\" chan"), QStringLiteral("ca")}));
}

} // namespace
