#include "bridge/LM2RINKLE.h"
#include "character/LM2Char.h"
#include "notices/NoticeList.h"
#include "platform/windows/Forms.h"
#include "settings/Registry.h"
#include "startup/CoreFixture.h"
#include "startup/Global.h"
#include "startup/StubForms.h"
#include "startup/frmTimer.h"

namespace {

using coretest::StubForm;

constexpr qint32 NICK = 4, JOIN = 5, TOPIC = 8, PART = 10, QUIT = 11;

// The user "me" on the connected set "net", watching #watch (alice and bob in
// it) and the nickname "dave", with the character up and the timer window loaded.
class Events : public coretest::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        Registry::SetCharName(QStringLiteral("Tama"));
        auto& net = rinkle->addSet(QStringLiteral("net"), true);
        net.myNick = QStringLiteral("me");
        rinkle->addSet(QStringLiteral("off"));
        rinkle->join(QStringLiteral("net"), QStringLiteral("#watch"),
                     {QStringLiteral("@alice"), QStringLiteral("bob")});
        ASSERT_TRUE(startCharacter());
        ASSERT_TRUE(startBridge());
        NoticeList::AddChannelNotice(QStringLiteral("net"), QStringLiteral("#watch"));
        NoticeList::AddNickNotice(QStringLiteral("dave"));
        RegisterStubForms();
        timer = windows::Forms().load<frmTimer>();
        rinkle->clearCalls();
    }
    static void RegisterStubForms() {
        coretest::RegisterStubForms({QStringLiteral("frmWhois"), QStringLiteral("frmConsole")});
    }
    QStringList said() const { return historyOf(QStringLiteral("Speak:")); }
    int refreshes() const { return rinkle->callsOf(QStringLiteral("ChannelUsers")).size(); }
    void irc(qint32 kind, const QString& text) {
        rinkle->raiseIRCEvent(QStringLiteral("net"), kind, text);
    }
    frmTimer* timer = nullptr;
};

TEST_F(Events, WindowEventsArmTheFollowTimerUnlessMinimised) {
    auto raise = [&](const char* tp, QVariantList data) {
        timer->MoveTimer()->stop();
        rinkle->raiseRinkleEvent(QStringLiteral("net"), QString::fromLatin1(tp), data);
        return timer->MoveTimer()->isActive();
    };
    EXPECT_TRUE(raise("MOVE", {0, 10, 20, 300, 400}));
    EXPECT_TRUE(raise("size", {QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("20")}));
    EXPECT_FALSE(raise("MOVE", {2, 10, 20, 300, 400}));
    EXPECT_FALSE(raise("MOVE", {0, 10})); // no top: nothing to follow
    EXPECT_FALSE(raise("MOVE", {}));
    EXPECT_FALSE(raise("URLBUTTON", {0, 10, 20}));

    rinkle->raiseRinkleEvent(QString(), QStringLiteral("ACTIVEWINDOW"), {0, 1, 2});
    EXPECT_EQ(BridgeObj->GetActiveServerSet(), QStringLiteral("net"));
    EXPECT_FALSE(raise("ACTIVEWINDOW", {2, 1, 2, 3, 4})); // minimised: still becomes active
    EXPECT_EQ(BridgeObj->GetActiveServerSet(), QStringLiteral("net"));
    rinkle->raiseRinkleEvent(QStringLiteral("off"), QStringLiteral("ACTIVEWINDOW"), {2, 0, 0});
    EXPECT_EQ(BridgeObj->GetActiveServerSet(), QStringLiteral("off"));
}

TEST_F(Events, KeywordsOfWatchedPartiesAreAnnouncedWithoutARefresh) {
    rinkle->raiseRinkleEvent(QStringLiteral("net"), QStringLiteral("KEYWORD"),
                             {QStringLiteral("#watch"), QStringLiteral("zed")});
    rinkle->raiseRinkleEvent(QStringLiteral("net"), QStringLiteral("KEYWORD"),
                             {QStringLiteral("#else"), QStringLiteral("zed")});
    rinkle->raiseRinkleEvent(QStringLiteral("net"), QStringLiteral("KEYWORD"), {});
    EXPECT_EQ(said(), QStringList({QStringLiteral("Speak:zed さんに #watchでよばれましたよ")}));
    EXPECT_EQ(
        historyOf(QStringLiteral("Play:")),
        QStringList({QStringLiteral("Play:Announce"), QStringLiteral("Play:AnnounceReturn")}));
    EXPECT_EQ(refreshes(), 0);
}

// A channel agent flooding LM2PLAY with long texts: its speech is cut and only
// two of its plays wait at once, so a watched join is announced after at most
// 10 s of the agent's speech (100 ms a character, at least 1.5 s a speech).
// The notice's own text is never cut.
TEST_F(Events, AgentSpeechHoldsAWatchedNoticeBackAtMostTenSeconds) {
    rinkle->raiseCTCP(QStringLiteral("net"), QStringLiteral("ca1"), QStringLiteral("LM2IAMCA"));
    const QString longText(440, QChar(0x3042));
    for (int i = 0; i < 10; ++i) {
        rinkle->raiseCTCP(QStringLiteral("net"), QStringLiteral("ca1"),
                          QStringLiteral("LM2PLAY Wave ") + longText, 1);
    }
    const QString comment(300, u'x');
    irc(JOIN, QStringLiteral("zed z@host #watch"));
    irc(PART, QStringLiteral("alice x #watch ") + comment);
    const QString join = QStringLiteral("zed さんが #watchにやってきました");
    const QString part = QStringLiteral("alice さんが #watchからぬけました (") + comment + u')';

    qint64 aheadMs = 0;
    QStringList spoken;
    for (const auto& e : ch()->queue) {
        if (e.kind == u"Speak") {
            spoken << e.text;
            if (e.text != join && e.text != part) {
                aheadMs += qMax<qint64>(1500, 100 * e.text.size());
            }
        }
    }
    const QString cut = longText.left(49) + QChar(0x2026);
    EXPECT_EQ(spoken, QStringList({cut, cut, join, part}));
    EXPECT_LE(aheadMs, 10000);

    // Once the agent's plays have ended it is heard again.
    ch()->completeAll();
    ch()->history.clear();
    rinkle->raiseCTCP(QStringLiteral("net"), QStringLiteral("ca1"),
                      QStringLiteral("LM2PLAY Wave hi"), 1);
    EXPECT_EQ(said(), QStringList({QStringLiteral("Speak:hi")}));
}

TEST_F(Events, JoinsAreCountedAlwaysAndAnnouncedForOthers) {
    irc(JOIN, QStringLiteral("me me@host #watch"));
    EXPECT_EQ(CharObj->GetHappyLevel(), 505);
    EXPECT_TRUE(said().isEmpty());

    irc(JOIN, QStringLiteral("zed z@host #watch"));
    EXPECT_EQ(CharObj->GetHappyLevel(), 510);
    EXPECT_EQ(said(), QStringList({QStringLiteral("Speak:zed さんが #watchにやってきました")}));
    EXPECT_EQ(historyOf(QStringLiteral("Play:")), QStringList({QStringLiteral("Play:Sing_2")}));
    EXPECT_EQ(refreshes(), 1);

    irc(JOIN, QStringLiteral("zed z@host #quiet"));
    EXPECT_EQ(said().size(), 1);
    EXPECT_EQ(refreshes(), 1);
}

TEST_F(Events, NicknameChangesAreAnnouncedOldNameFirst) {
    irc(NICK, QStringLiteral("bob2 bob")); // bob is a member of #watch
    irc(NICK, QStringLiteral("dave zed")); // the new name is watched
    irc(NICK, QStringLiteral("me bob"));   // someone takes the user's nickname
    irc(NICK, QStringLiteral("dave me"));  // the user's own change, to a watched name
    irc(NICK, QStringLiteral("dave"));     // no old name, the new one watched
    irc(NICK, QStringLiteral("zed2 zed")); // nobody watched
    EXPECT_EQ(said(), QStringList({QStringLiteral("Speak:bob さんが bob2さんになりました"),
                                   QStringLiteral("Speak:zed さんが daveさんになりました")}));
    EXPECT_EQ(refreshes(), 2);
}

TEST_F(Events, PartsCarryTheirComment) {
    irc(PART, QStringLiteral("dave x #c see you later")); // a watched nickname
    irc(PART, QStringLiteral("alice x #watch"));
    EXPECT_EQ(said(),
              QStringList({QStringLiteral("Speak:dave さんが #cからぬけました (see you later)"),
                           QStringLiteral("Speak:alice さんが #watchからぬけました ()")}));
    EXPECT_EQ(CharObj->GetHappyLevel(), 490);
}

TEST_F(Events, QuitsOfMembersAreAnnouncedAndRefreshTheSnapshot) {
    rinkle->join(QStringLiteral("net"), QStringLiteral("#watch"), {QStringLiteral("bob")});
    irc(QUIT, QStringLiteral("alice a@host Ping timeout: 120 seconds"));
    EXPECT_EQ(said(), QStringList({QStringLiteral(
                          "Speak:alice さんが IRC からぬけました (Ping timeout: 120 seconds)")}));
    EXPECT_EQ(refreshes(), 1);
    // alice is gone from the refreshed snapshot; a second quit is not announced.
    irc(QUIT, QStringLiteral("alice a@host"));
    irc(QUIT, QStringLiteral("me m@host bye"));
    EXPECT_EQ(said().size(), 1);
    irc(QUIT, QStringLiteral("dave d@host")); // no quit message
    EXPECT_EQ(said().last(), QStringLiteral("Speak:dave さんが IRC からぬけました ()"));
    EXPECT_EQ(CharObj->GetHappyLevel(), 480);
    // Kinds without an action change nothing.
    irc(TOPIC, QStringLiteral("bob x #watch topic"));
    irc(99, QStringLiteral("bob"));
    EXPECT_EQ(CharObj->GetHappyLevel(), 480);
}

TEST_F(Events, TheUsersOwnMessagesAreCounted) {
    CharObj->SetWordCount(100);
    rinkle->raiseMessage(QStringLiteral("net"), QStringLiteral("#watch"), QStringLiteral("ME"),
                         QStringLiteral("こんにちは"));
    EXPECT_EQ(CharObj->GetMessageCount(), 105); // characters, not bytes
    // An empty nickname on a connected set counts as the user's own.
    rinkle->raiseMessage(QStringLiteral("net"), QString(), QString(), QStringLiteral("abc"));
    EXPECT_EQ(CharObj->GetMessageCount(), 108);
    EXPECT_TRUE(said().isEmpty());
    EXPECT_EQ(CharObj->GetHappyLevel(), 502);
}

TEST_F(Events, PrivateMessagesAreAnnouncedWhenWatchedOrWhenAllAre) {
    auto msg = [&](const char* channel, const char* nick, qint16 type = 0) {
        rinkle->raiseMessage(QStringLiteral("net"), QString::fromLatin1(channel),
                             QString::fromLatin1(nick), QStringLiteral("hi"), type);
    };
    msg("dave", "dave");
    msg("", "alice");     // in the snapshot of #watch
    msg("zed", "zed");    // nobody watched
    msg("%chan", "dave"); // "%" and "&" channels are not private
    msg("&chan", "dave");
    msg("dave", "dave", 1); // type 1: ignored entirely
    EXPECT_EQ(said(), QStringList({QStringLiteral("Speak:dave さんに priv でよばれてるよ"),
                                   QStringLiteral("Speak:alice さんに priv でよばれてるよ")}));
    EXPECT_EQ(CharObj->GetHappyLevel(), 505);
    EXPECT_EQ(refreshes(), 2);

    Registry::SetPrivAll(true);
    msg("zed", "zed");
    msg("#watch", "zed");
    EXPECT_EQ(said().last(), QStringLiteral("Speak:zed さんに priv でよばれてるよ"));
    EXPECT_EQ(said().size(), 3);
}

TEST_F(Events, TheCharactersNameInAMessageIsACall) {
    rinkle->raiseMessage(QStringLiteral("net"), QStringLiteral("#any"), QStringLiteral("zed"),
                         QStringLiteral("hey Tamago"));
    rinkle->raiseMessage(QStringLiteral("net"), QStringLiteral("#any"), QStringLiteral("zed"),
                         QStringLiteral("hey tama"));
    EXPECT_EQ(said(), QStringList({QStringLiteral("Speak:zedさんになまえよばれたよ")}));
    EXPECT_EQ(historyOf(QStringLiteral("Play:")), QStringList({QStringLiteral("Play:Surprised")}));
    EXPECT_EQ(CharObj->GetHappyLevel(), 500 + 5 + 1 + 1);
}

struct Lookup {
    const char* name;
    QList<QPair<int, const char*>> replies;
    const char* result; // the WhoisResults call, or "" for none
    const char* spoken;
};

class Lookups : public Events, public ::testing::WithParamInterface<Lookup> {};

TEST_P(Lookups, CompleteFromTheSumOfReplies) {
    BridgeObj->Whois(QStringLiteral("net"), QStringLiteral("Bob"));
    for (const auto& [numeric, text] : GetParam().replies) {
        rinkle->raiseNumeric(QStringLiteral("elsewhere"), numeric, QString::fromUtf8(text));
    }
    const QString result = QString::fromUtf8(GetParam().result);
    QStringList calls;
    for (const QString& l : StubForm::log()) {
        if (l.startsWith(u"WhoisResults:")) {
            calls << l;
        }
    }
    EXPECT_EQ(calls, result.isEmpty() ? QStringList() : QStringList{result});
    const QString spoken = QString::fromUtf8(GetParam().spoken);
    EXPECT_EQ(said(), spoken.isEmpty() ? QStringList() : QStringList{spoken});
    if (!result.isEmpty()) {
        // The result loaded the lookup dialog, which was closed.
        EXPECT_TRUE(StubForm::log().contains(QStringLiteral("load:frmWhois")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, Lookups,
    ::testing::Values(
        Lookup{"Online",
               {{311, "me bob user host * :Bob"},
                {319, "me bob :@#a #b "},
                {319, "me bob :#c  #d"},
                {318, "me bob :End of WHOIS"}},
               "WhoisResults:Bob|#c  #d|1|1",
               "Speak:Bob さんはここにいます"},
        Lookup{"OnlineNoChannels",
               {{311, "me BOB u h * :B"}, {318, "me BOB :End"}},
               "WhoisResults:Bob||1|1",
               "Speak:Bob さんはどのチャンネルにも参加していません"},
        Lookup{"WasOnline",
               {{318, "me bob :End"}, {314, "me bob u h * :B"}, {369, "me bob :End of WHOWAS"}},
               "WhoisResults:Bob||0|1",
               "Speak:Bob さんはいたんだけど 今はいません"},
        Lookup{"NotFound",
               {{401, "me bob :No such nick"}, {318, "me bob :End"}, {369, "me bob :End"}},
               "WhoisResults:Bob||0|0",
               "Speak:Bob さんはいません"},
        Lookup{"RepeatedUserReplyNeverCompletes",
               {{311, "me bob u h * :B"}, {311, "me bob u h * :B"}, {318, "me bob :End"}},
               "",
               ""},
        Lookup{"OtherNicknamesAreIgnored",
               {{311, "me zed u h * :Z"}, {318, "me zed :End"}, {318, "me bob :End"}},
               "",
               ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Events, ANewLookupReplacesTheOldOne) {
    BridgeObj->Whois(QStringLiteral("net"), QStringLiteral("bob"));
    rinkle->raiseNumeric(QStringLiteral("net"), 311, QStringLiteral("me bob u h * :B"));
    BridgeObj->Whois(QStringLiteral("net"), QStringLiteral("zed"));
    rinkle->raiseNumeric(QStringLiteral("net"), 318, QStringLiteral("me zed :End"));
    rinkle->raiseNumeric(QStringLiteral("net"), 369, QStringLiteral("me zed :End"));
    EXPECT_EQ(said(), QStringList({QStringLiteral("Speak:zed さんはいません")}));
}

TEST_F(Events, ALookupWithoutChannelsDoesNotReportThoseOfThePreviousOne) {
    BridgeObj->Whois(QStringLiteral("net"), QStringLiteral("bob"));
    rinkle->raiseNumeric(QStringLiteral("net"), 311, QStringLiteral("me bob u h * :B"));
    rinkle->raiseNumeric(QStringLiteral("net"), 319, QStringLiteral("me bob :#a #b"));
    rinkle->raiseNumeric(QStringLiteral("net"), 318, QStringLiteral("me bob :End"));
    BridgeObj->Whois(QStringLiteral("net"), QStringLiteral("zed"));
    rinkle->raiseNumeric(QStringLiteral("net"), 311, QStringLiteral("me zed u h * :Z"));
    rinkle->raiseNumeric(QStringLiteral("net"), 318, QStringLiteral("me zed :End"));

    QStringList results;
    for (const QString& l : StubForm::log()) {
        if (l.startsWith(u"WhoisResults:")) {
            results << l;
        }
    }
    EXPECT_EQ(results, (QStringList{"WhoisResults:bob|#a #b|1|1", "WhoisResults:zed||1|1"}));
    EXPECT_EQ(said(), (QStringList{"Speak:bob さんはここにいます",
                                   "Speak:zed さんはどのチャンネルにも参加していません"}));
}

TEST_F(Events, WithoutTheCharacterTheLookupDialogIsStillTold) {
    delete CharObj;
    CharObj = nullptr;
    BridgeObj->Whois(QStringLiteral("net"), QStringLiteral("bob"));
    rinkle->raiseNumeric(QStringLiteral("net"), 311, QStringLiteral("me bob u h * :B"));
    rinkle->raiseNumeric(QStringLiteral("net"), 318, QStringLiteral("me bob :End"));
    EXPECT_TRUE(StubForm::log().contains(QStringLiteral("WhoisResults:bob||1|1")));
    // And the other events pass without it.
    irc(JOIN, QStringLiteral("zed z@host #watch"));
    rinkle->raiseMessage(QStringLiteral("net"), QString(), QStringLiteral("dave"),
                         QStringLiteral("hi"));
    EXPECT_EQ(refreshes(), 2);
}

} // namespace
