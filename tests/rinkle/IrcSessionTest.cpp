#include "SessionRecorder.h"

#include "rinkle/host/IrcSession.h"

#include <gtest/gtest.h>

using namespace rinkle::host;
using lm2test::SessionRecorder;

namespace {

ServerSet makeSet() {
    ServerSet s;
    s.name = QStringLiteral("test net");
    s.host = QStringLiteral("irc.test");
    s.nicks = {QStringLiteral("me"), QStringLiteral("me2")};
    s.user = QStringLiteral("u");
    s.realName = QStringLiteral("Real Name");
    s.keywords = {QStringLiteral("tamble")};
    return s;
}

class SessionTest : public ::testing::Test {
protected:
    explicit SessionTest(ServerSet set = makeSet()) : set_(std::move(set)), session_(set_, rec_) {}

    void feed(std::initializer_list<const char*> lines) {
        for (const char* l : lines) {
            session_.handleLine(QByteArrayView(l));
        }
    }
    void registerAs(const char* nick = "me") {
        session_.start();
        feed({"CAP * LS :multi-prefix"});
        feed({"CAP * ACK :multi-prefix"});
        session_.handleLine(QByteArray(":irc.test 001 ") + nick + " :Welcome");
        feed({":irc.test 005 me PREFIX=(ov)@+ CHANTYPES=#& CASEMAPPING=rfc1459 :are supported"});
        rec_.sent.clear();
        rec_.events.clear();
    }
    QStringList users(const QString& channel) {
        QStringList u;
        session_.channelUsers(channel, u);
        return u;
    }

    ServerSet set_;
    SessionRecorder rec_;
    IrcSession session_;
};

TEST_F(SessionTest, RegistersWithCapabilitiesAndJoinsTheAutoChannels) {
    set_.password = QStringLiteral("secret word");
    set_.values.insert(QStringLiteral("$autochannel"), QStringLiteral("#a #b"));
    IrcSession s(set_, rec_);
    s.start();
    EXPECT_EQ(rec_.sent, (QList<QByteArray>{"CAP LS 302", "PASS :secret word", "NICK me",
                                            "USER u 0 * :Real Name"}));
    rec_.sent.clear();
    s.handleLine("CAP * LS * :multi-prefix sasl=PLAIN,EXTERNAL away-notify");
    EXPECT_TRUE(rec_.sent.isEmpty()); // waits for the last LS line
    s.handleLine("CAP * LS :server-time echo-message");
    ASSERT_EQ(rec_.sent.size(), 1);
    EXPECT_EQ(rec_.sent[0],
              QByteArray("CAP REQ :multi-prefix server-time echo-message")); // no sasl: no account
    s.handleLine("CAP * ACK :multi-prefix server-time echo-message");
    EXPECT_EQ(rec_.sent.last(), QByteArray("CAP END"));
    EXPECT_TRUE(s.capEnabled("echo-message"));
    EXPECT_FALSE(s.isRegistered());
    s.handleLine(":irc.test 001 me :Welcome");
    EXPECT_TRUE(s.isRegistered());
    EXPECT_EQ(rec_.registeredCount, 1);
    EXPECT_EQ(rec_.sent.last(), QByteArray("JOIN #a,#b"));
}

TEST_F(SessionTest, NicknameFallsBackToAlternativesThenNumbers) {
    session_.start();
    rec_.sent.clear();
    feed({":irc.test 433 * me :Nickname already in use"});
    EXPECT_EQ(rec_.sent.last(), QByteArray("NICK me2"));
    feed({":irc.test 433 * me2 :Nickname already in use"});
    EXPECT_EQ(rec_.sent.last(), QByteArray("NICK me_1"));
    feed({":irc.test 432 * me_1 :Erroneous nickname"});
    EXPECT_EQ(rec_.sent.last(), QByteArray("NICK me_2"));
    feed({":irc.test 001 me_2 :Welcome"});
    EXPECT_EQ(session_.ownNick(), QStringLiteral("me_2"));
    rec_.sent.clear();
    feed({":irc.test 433 me_2 other :Nickname already in use"}); // after registration: no retry
    EXPECT_TRUE(rec_.sent.isEmpty());
}

TEST_F(SessionTest, SaslPlainRunsBeforeCapEnd) {
    set_.saslAccount = QStringLiteral("acct");
    set_.saslPassword = QStringLiteral("pw");
    IrcSession s(set_, rec_);
    s.start();
    rec_.sent.clear();
    s.handleLine("CAP * LS :sasl multi-prefix");
    EXPECT_EQ(rec_.sent.last(), QByteArray("CAP REQ :sasl multi-prefix"));
    s.handleLine("CAP * ACK :sasl multi-prefix");
    EXPECT_EQ(rec_.sent.last(), QByteArray("AUTHENTICATE PLAIN"));
    s.handleLine("AUTHENTICATE +");
    EXPECT_EQ(rec_.sent.last(), "AUTHENTICATE " + QByteArray("acct\0acct\0pw", 12).toBase64());
    EXPECT_FALSE(rec_.sent.contains("CAP END"));
    s.handleLine(":irc.test 900 me me!u@h acct :You are now logged in");
    s.handleLine(":irc.test 903 me :SASL authentication successful");
    EXPECT_EQ(rec_.sent.last(), QByteArray("CAP END"));
}

TEST_F(SessionTest, SaslFailureStillEndsNegotiation) {
    set_.saslAccount = QStringLiteral("acct");
    set_.saslPassword = QStringLiteral("bad");
    IrcSession s(set_, rec_);
    s.start();
    s.handleLine("CAP * LS :sasl");
    s.handleLine("CAP * ACK :sasl");
    s.handleLine("AUTHENTICATE +");
    s.handleLine(":irc.test 904 * :SASL authentication failed");
    EXPECT_EQ(rec_.sent.last(), QByteArray("CAP END"));
}

// The texts that the bridge cuts at single spaces, field by field.
TEST_F(SessionTest, EventLayouts) {
    registerAs();
    feed({":me!u@my.host JOIN #c", ":irc.test 353 me = #c :@me", ":irc.test 366 me #c :End"});
    rec_.events.clear();
    struct Case {
        const char* line;
        const char* event;
    };
    const Case cases[] = {
        {":bob!b@b.host JOIN #c", "IRC 5 bob b@b.host #c"},
        {":bob!b@b.host JOIN #c acct :Real Bob", "IRC 5 bob b@b.host #c"}, // extended-join
        {":bob!b@b.host NICK :robert", "IRC 4 robert bob"},
        {":robert!b@b.host PART #c :see you later", "IRC 10 robert b@b.host #c see you later"},
        {":carol!c@c.host JOIN #c", "IRC 5 carol c@c.host #c"},
        {":carol!c@c.host PART #c", "IRC 10 carol c@c.host #c "},
        {":dave JOIN #c", "IRC 5 dave * #c"}, // no address: "*" holds its place
        {":dave!d@d QUIT :Quit: bye now", "IRC 11 dave d@d Quit: bye now"},
        {":me!u@my.host TOPIC #c :new topic here", "IRC 8 me u@my.host #c new topic here"},
        {":op!o@o MODE #c +ov-v me me me", "IRC 12 op o@o #c +ov-v me me me"},
        {":op!o@o KICK #c eve :go away now", "IRC 14 op o@o #c eve go away now"},
        {":op!o@o INVITE me #other", "IRC 18 op o@o me #other"},
        {":irc.test 303 me :a b c ", "IRC 24 a b c"},
        {":irc.test 311 me bob b b.host * :Bob Real", "IRC 25 bob b@b.host Bob Real"},
        {":irc.test 352 me #c b b.host irc.test bob H@ :0 Bob Real",
         "IRC 27 bob b@b.host #c irc.test H@ Bob Real"},
        {":bob!b@b.host PRIVMSG #c :\x01"
         "ACTION waves at all\x01",
         "IRC 22 bob b@b.host #c waves at all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        rec_.events.clear();
        session_.handleLine(QByteArrayView(c.line));
        EXPECT_TRUE(rec_.events.contains(QString::fromUtf8(c.event)))
            << rec_.events.join(u'\n').toStdString();
    }
}

// Each field of an event is decoded on its own, whichever way the host takes
// to build the text (widening plain ASCII, decoding the rest, keeping names it
// has seen): the events equal the fields decoded one by one with the codec.
TEST(SessionTexts, EveryFieldIsDecodedOnItsOwnInEveryEncoding) {
    struct Case {
        TextCodec::Kind kind;
        QByteArray nick, address, channel, text;
    };
    const QByteArray bom = "\xef\xbb\xbf";
    const Case cases[] = {
        {TextCodec::Kind::Utf8,
         "b\xc3\xa9"
         "b",
         "u@h\xc3\xa9", "#caf\xc3\xa9", "d\xc3\xa9j\xc3\xa0 vu"},
        {TextCodec::Kind::Utf8, "bob", "u@h", "#c", "broken \xff\xfe \xe3\x81 end"},
        // A byte order mark at the start of a field is dropped, as decoding a
        // field alone drops it; one inside a field is kept.
        {TextCodec::Kind::Utf8, bom + "bob", "u@" + bom + "h", "#c", bom + "hi" + bom},
        // A field left in a two-byte set does not run into the next one.
        {TextCodec::Kind::Iso2022Jp, "\x1b$B$?\x1b(B", "u@h", "#\x1b$BF|", "\x1b$B$\"$$"},
        {TextCodec::Kind::Iso2022Jp, "bob", "u@h", "#c", "\xe3\x81\x82 utf-8 and \x82\xa0 cp932"},
        {TextCodec::Kind::Cp932, "\x82\xa0", "u@\x83\x65", "#\x95\x5c",
         "\x95\x5c\x8e\xa6 \xff\x82"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toHex().toStdString());
        ServerSet set = makeSet();
        set.encoding = c.kind;
        SessionRecorder rec;
        IrcSession s(set, rec);
        s.start();
        s.handleLine(":irc.test 001 me :Welcome");
        s.handleLine(":me!u@h JOIN " + c.channel);
        rec.events.clear();
        const QByteArray source = ":" + c.nick + "!" + c.address + " ";
        s.handleLine(source + "PRIVMSG " + c.channel + " :" + c.text);
        s.handleLine(source + "PRIVMSG " + c.channel + " :" + c.text); // its names kept now
        s.handleLine(source + "JOIN " + c.channel);
        s.handleLine(source + "PART " + c.channel + " :" + c.text);
        s.handleLine(source + "QUIT :" + c.text);
        const QByteArray user = c.address.left(c.address.indexOf('@'));
        const QByteArray host = c.address.mid(c.address.indexOf('@') + 1);
        s.handleLine(":irc.test 311 me " + c.nick + " " + user + " " + host + " * :" + c.text);
        const TextCodec& codec = s.codec();
        const auto d = [&](const QByteArray& b) { return codec.decode(b); };
        const QString msg = QStringLiteral("MSG 0|%1|%2|%3|%4")
                                .arg(d(c.channel), d(c.nick), d(c.address), d(c.text));
        EXPECT_EQ(rec.eventsStarting("MSG"), (QStringList{msg, msg}));
        EXPECT_EQ(
            rec.eventsStarting("IRC"),
            (QStringList{
                QStringLiteral("IRC 5 %1 %2 %3").arg(d(c.nick), d(c.address), d(c.channel)),
                QStringLiteral("IRC 10 %1 %2 %3 %4")
                    .arg(d(c.nick), d(c.address), d(c.channel), d(c.text)),
                QStringLiteral("IRC 11 %1 %2 %3").arg(d(c.nick), d(c.address), d(c.text)),
                QStringLiteral("IRC 25 %1 %2@%3 %4").arg(d(c.nick), d(user), d(host), d(c.text)),
            }));
        EXPECT_EQ(rec.eventsStarting("NUM 311"),
                  QStringList{QStringLiteral("NUM 311 me %1 %2 %3 * :%4")
                                  .arg(d(c.nick), d(user), d(host), d(c.text))});
    }
}

// Names are kept by their exact bytes: the same name in other capitals, or the
// same nickname from another host, is a name of its own; and many more names
// than the host keeps are all given right.
TEST_F(SessionTest, KeptNamesAreTheExactOnes) {
    registerAs();
    feed({":me!u@h JOIN #c", ":bob!b@h PRIVMSG #c :1", ":Bob!b@h PRIVMSG #C :2",
          ":bob!b@other PRIVMSG #c :3", ":bob!b@h PRIVMSG #c :4"});
    EXPECT_EQ(rec_.eventsStarting("MSG"),
              (QStringList{"MSG 0|#c|bob|b@h|1", "MSG 0|#C|Bob|b@h|2", "MSG 0|#c|bob|b@other|3",
                           "MSG 0|#c|bob|b@h|4"}));
    rec_.events.clear();
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 3000; ++i) {
            const QByteArray n = "n" + QByteArray::number(i);
            session_.handleLine(":" + n + "!u" + n + "@h" + n + " PRIVMSG #c" +
                                QByteArray::number(i % 7) + " :x");
            ASSERT_EQ(rec_.take(),
                      QStringList{QStringLiteral("MSG 0|#c%1|n%2|un%2@hn%2|x").arg(i % 7).arg(i)});
        }
    }
}

// What counts as a channel follows the server's ISUPPORT.
TEST_F(SessionTest, ChannelTypesAndStatusTargetsFollowIsupport) {
    registerAs();
    feed({":bob!b@h PRIVMSG !chan :a", ":bob!b@h PRIVMSG ~#c :b",
          ":irc.test 005 me CHANTYPES=#! STATUSMSG=~@ :are supported", ":bob!b@h PRIVMSG !chan :c",
          ":bob!b@h PRIVMSG ~#c :d", ":bob!b@h PRIVMSG &c :e",
          ":irc.test 005 me -STATUSMSG :are supported", ":bob!b@h PRIVMSG +#c :f"});
    EXPECT_EQ(rec_.eventsStarting("MSG"),
              (QStringList{"MSG 0|bob|bob|b@h|a", "MSG 0|bob|bob|b@h|b", "MSG 0|!chan|bob|b@h|c",
                           "MSG 0|#c|bob|b@h|d", "MSG 0|bob|bob|b@h|e", "MSG 0|#c|bob|b@h|f"}));
}

TEST_F(SessionTest, MessagesAndTheirTypes) {
    registerAs();
    feed({":bob!b@h PRIVMSG #c :hello there", ":bob!b@h PRIVMSG me :private words",
          ":bob!b@h NOTICE me :a notice", ":bob!b@h PRIVMSG @#c :to the ops",
          ":bob!b@h PRIVMSG #c :\x01"
          "ACTION dances\x01",
          "PRIVMSG me :from the server itself",
          ":irc.test NOTICE * :*** Looking up your hostname"});
    EXPECT_EQ(rec_.take(), (QStringList{
                               "MSG 0|#c|bob|b@h|hello there",
                               "MSG 0|bob|bob|b@h|private words",
                               "MSG 1|bob|bob|b@h|a notice",
                               "MSG 0|#c|bob|b@h|to the ops",
                               "IRC 22 bob b@h #c dances",
                               "MSG 2|#c|bob|b@h|dances",
                               "MSG 0|irc.test|irc.test|*|from the server itself",
                               "MSG 1|irc.test|irc.test|*|*** Looking up your hostname",
                           }));
}

TEST_F(SessionTest, OwnMessagesAreRaisedOnceWhetherEchoedOrNot) {
    registerAs();
    feed({":me!u@my.host JOIN #c"});
    rec_.events.clear();
    // Without echo-message the host raises what it sent.
    ASSERT_TRUE(session_.sendText(QStringLiteral("#c"), QStringLiteral("my words"), false));
    EXPECT_EQ(rec_.sent.last(), QByteArray("PRIVMSG #c :my words"));
    EXPECT_EQ(rec_.take(), QStringList{"MSG 0|#c|me|u@my.host|my words"});
    ASSERT_TRUE(session_.sendText(QStringLiteral("bob"), QStringLiteral("hi bob"), false));
    EXPECT_EQ(rec_.take(), QStringList{"MSG 0|bob|me|u@my.host|hi bob"});

    // With echo-message (or from another client of a bouncer) the server's
    // echo is the one event, with the other party as the channel.
    feed({"CAP me ACK :echo-message"});
    ASSERT_TRUE(session_.sendText(QStringLiteral("bob"), QStringLiteral("again"), false));
    EXPECT_TRUE(rec_.take().isEmpty());
    feed({"@time=2024-01-01T00:00:00.000Z :me!u@my.host PRIVMSG bob :again",
          ":ME!u@my.host PRIVMSG #c :from my phone, tamble"});
    EXPECT_EQ(rec_.take(), (QStringList{"MSG 0|bob|me|u@my.host|again",
                                        "MSG 0|#c|ME|u@my.host|from my phone, tamble"}));
}

TEST_F(SessionTest, LongOwnMessagesAreSplitIntoLinesThatFit) {
    registerAs();
    const QString text = QString(300, u'あ'); // 900 bytes in UTF-8
    ASSERT_TRUE(session_.sendText(QStringLiteral("#c"), text, false));
    ASSERT_GE(rec_.sent.size(), 2);
    QString joined;
    for (const QByteArray& l : rec_.sent) {
        EXPECT_LE(l.size(), 510);
        EXPECT_TRUE(l.startsWith("PRIVMSG #c :"));
        joined += QString::fromUtf8(l.mid(12));
    }
    EXPECT_EQ(joined, text);

    // Characters outside the BMP are never cut between their two halves.
    for (int lead = 0; lead < 4; ++lead) {
        rec_.sent.clear();
        const QString emoji = QString(lead, u'a') + QString::fromUtf8("😀").repeated(250);
        ASSERT_TRUE(session_.sendText(QStringLiteral("#c"), emoji, false));
        QString back;
        for (const QByteArray& l : rec_.sent) {
            const QString piece = QString::fromUtf8(l.mid(12));
            EXPECT_FALSE(piece.contains(QChar(0xFFFD)));
            back += piece;
        }
        EXPECT_EQ(back, emoji);
    }
}

TEST_F(SessionTest, KeywordsOfOthersRaiseKeywordEvents) {
    registerAs();
    feed({":bob!b@h PRIVMSG #c :hello TAMBLE", ":bob!b@h PRIVMSG me :tamble?",
          ":bob!b@h NOTICE #c :tamble notice", ":me!u@h PRIVMSG #c :tamble from me",
          ":carol!c@h PRIVMSG #c :\xe3\x81\x82 TaMbLe \xe3\x81\x84", ":dave!d@h PRIVMSG #c :tambl",
          ":eve!e@h PRIVMSG #c :\x01"
          "ACTION pets tamble\x01"});
    EXPECT_EQ(rec_.eventsStarting("KEY"),
              (QStringList{"KEY #c|bob", "KEY |bob", "KEY #c|carol", "KEY #c|eve"}));
}

TEST_F(SessionTest, MembersFollowNamesJoinPartQuitKickNickAndMode) {
    registerAs();
    feed({":me!u@h JOIN #c", ":irc.test 353 me = #c :me @+op +voice plain",
          ":irc.test 353 me = #c :other!o@host", ":irc.test 366 me #c :End of NAMES"});
    EXPECT_EQ(users("#c"), (QStringList{"me", "@op", "other", "plain", "voice"}));
    EXPECT_TRUE(rec_.events.contains("IRC 9 #c me @op other plain voice"));
    feed({":new!n@h JOIN #C", ":plain!p@h PART #c :bye", ":other!o@h QUIT :gone",
          ":op!o@h KICK #c voice :out", ":op!o@h NICK boss",
          ":boss!o@h MODE #c +o-o+v new boss new", ":boss!o@h MODE #c +b-l *!*@bad"});
    EXPECT_EQ(users("#c"), (QStringList{"boss", "me", "@new"}));
    feed({":boss!o@h MODE #c +kolv-o key me 10 boss new"});
    EXPECT_EQ(users("#c"), (QStringList{"boss", "@me", "new"}));
    EXPECT_EQ(session_.memberCount(QStringLiteral("#C")), 3);
    feed({":irc.test 353 me = #c :@me +x",
          ":irc.test 366 me #c :End"}); // a new NAMES replaces the list
    EXPECT_EQ(users("#c"), (QStringList{"@me", "x"}));
    // Names longer than most: the lookups fold them elsewhere than short ones.
    const QByteArray longNick = "N" + QByteArray(80, 'x');
    const QByteArray longChan = "#L" + QByteArray(90, 'y');
    session_.handleLine(":me!u@h JOIN " + longChan);
    session_.handleLine(":" + longNick + "!l@h JOIN " + longChan.toLower());
    session_.handleLine(":" + longNick + "!l@h JOIN #c");
    EXPECT_EQ(users(longChan), (QStringList{"me", longNick}));
    session_.handleLine(":" + longNick.toLower() + "!l@h NICK short");
    EXPECT_EQ(users(longChan), (QStringList{"me", "short"}));
    EXPECT_EQ(users("#c"), (QStringList{"@me", "short", "x"}));
    session_.handleLine(":me!u@h PART " + longChan.toUpper());
    EXPECT_EQ(session_.joinedChannels(), QStringList{"#c"});
    feed({":op!o@h KICK #c me :bye"});
    EXPECT_TRUE(session_.joinedChannels().isEmpty());
    QStringList none;
    EXPECT_FALSE(session_.channelUsers(QStringLiteral("#c"), none));
}

TEST_F(SessionTest, PrefixChangesAfterRegistrationAreApplied) {
    registerAs();
    feed({":me!u@h JOIN #c", ":irc.test 353 me = #c :~owner &admin @op %half +voice me",
          ":irc.test 366 me #c :End"});
    // Before the server says so, "~" and "&" are not prefixes here.
    EXPECT_TRUE(users("#c").contains("~owner"));
    feed({":irc.test 005 me PREFIX=(qaohv)~&@%+ :are supported",
          ":irc.test 353 me = #c :~owner &admin @op %half +voice me", ":irc.test 366 me #c :End"});
    EXPECT_EQ(users("#c"), (QStringList{"@admin", "half", "me", "@op", "@owner", "voice"}));
    feed({":irc.test 005 me PREFIX=(ov)@+ :are supported"});
    // q and a are gone; o stays.
    EXPECT_EQ(users("#c"), (QStringList{"admin", "half", "me", "@op", "owner", "voice"}));
    feed({":irc.test 005 me CASEMAPPING=ascii :are supported", ":op!o@h NICK [op]"});
    EXPECT_EQ(users("#c").at(0), QStringLiteral("@[op]"));
    EXPECT_EQ(session_.joinedChannels(), QStringList{"#c"});
}

TEST_F(SessionTest, NumericTextsKeepFieldsAndMarkTheLastParameter) {
    registerAs();
    feed({":irc.test 319 me bob #only", ":irc.test 319 me bob :@#a +#b",
          ":irc.test 318 me bob :End of WHOIS", ":irc.test 999 me",
          "@tag=1 421 me FOO :Unknown command"});
    EXPECT_EQ(rec_.take(), (QStringList{"NUM 319 me bob :#only", "NUM 319 me bob :@#a +#b",
                                        "NUM 318 me bob :End of WHOIS", "NUM 999 me",
                                        "NUM 421 me FOO :Unknown command"}));
}

TEST_F(SessionTest, WhoisOfAnAbsentNicknameAsksForOneHistoryEntry) {
    registerAs();
    ASSERT_TRUE(session_.whois(QStringLiteral("Gone")));
    EXPECT_EQ(rec_.sent.last(), QByteArray("WHOIS Gone"));
    feed({":irc.test 401 me gone :No such nick", ":irc.test 318 me gone :End of WHOIS"});
    EXPECT_EQ(rec_.sent.last(), QByteArray("WHOWAS gone 1"));
    rec_.sent.clear();
    // A 401 for a nickname we did not ask about (a message to nobody) starts nothing.
    feed({":irc.test 401 me nobody :No such nick"});
    EXPECT_TRUE(rec_.sent.isEmpty());
    // A present nickname: the replies in between pass through as numerics.
    ASSERT_TRUE(session_.whois(QStringLiteral("bob")));
    rec_.events.clear();
    feed({":irc.test 311 me bob b h * :Bob", ":irc.test 301 me bob :away",
          ":irc.test 319 me bob :#c", ":irc.test 312 me bob irc.test :Test",
          ":irc.test 317 me bob 5 1700000000 :idle",
          ":irc.test 330 me bob bobacct :is logged in as",
          ":irc.test 671 me bob :is using a secure connection",
          ":irc.test 318 me bob :End of WHOIS"});
    QStringList nums = rec_.eventsStarting("NUM");
    ASSERT_EQ(nums.size(), 8);
    EXPECT_EQ(nums.first(), "NUM 311 me bob b h * :Bob");
    EXPECT_EQ(nums.last(), "NUM 318 me bob :End of WHOIS");
    EXPECT_EQ(rec_.sent.size(), 1); // only the WHOIS itself
}

TEST_F(SessionTest, CtcpRequestsRepliesAndAnswers) {
    registerAs();
    feed({":bob!b@h PRIVMSG #c :\x01VERSION\x01", ":bob!b@h NOTICE me :\x01VERSION other 1.0\x01",
          ":bob!b@h PRIVMSG me :\x01LM2IAMCA",
          ":bob!b@h PRIVMSG me :\x01PING 12345\x01 trailing junk"});
    EXPECT_EQ(rec_.take(),
              (QStringList{"CTCP 0|#c|bob|b@h|VERSION", "CTCP 1|bob|bob|b@h|VERSION other 1.0",
                           "CTCP 0|bob|bob|b@h|LM2IAMCA", "CTCP 0|bob|bob|b@h|PING 12345"}));
    // A channel's CTCP is answered to the sender alone.
    EXPECT_EQ(rec_.ctcpReplies,
              (QList<QByteArray>{"NOTICE bob :\x01VERSION lumito2 IRC host 1.1\x01",
                                 "NOTICE bob :\x01PING 12345\x01"}));
    rec_.ctcpReplies.clear();
    rec_.version = false; // switch 4 off: VERSION is the client's to answer
    feed({":bob!b@h PRIVMSG me :\x01VERSION\x01", ":me!u@h PRIVMSG bob :\x01PING 1\x01",
          "PRIVMSG me :\x01PING 2\x01"});
    EXPECT_TRUE(rec_.ctcpReplies.isEmpty()); // nor our own echo, nor a sourceless line
}

// Formatting never reaches the events, whichever text carries it; a CTCP
// request is still answered with what was sent.
TEST_F(SessionTest, FormattingIsRemovedFromEveryText) {
    registerAs();
    feed({":me!u@h JOIN #c", ":irc.test 353 me = #c :@me bob", ":irc.test 366 me #c :End"});
    rec_.events.clear();
    feed({":bob!b@h PRIVMSG #c :\x03"
          "04,01red\x03 and \x02tamble\x02",
          ":bob!b@h NOTICE #c :\x1Dnote\x0F",
          ":bob!b@h PRIVMSG #c :\x01"
          "ACTION \x03"
          "3waves\x01",
          ":bob!b@h PRIVMSG me :\x01PING \x02"
          "1\x01",
          ":bob!b@h TOPIC #c :\x04"
          "ff0000topic",
          ":op!o@o KICK #c bob :\x1F"
          "out",
          ":bob!b@h PART #c :\x16"
          "bye",
          ":bob!b@h QUIT :\x11"
          "gone"});
    EXPECT_EQ(rec_.take(), (QStringList{"MSG 0|#c|bob|b@h|red and tamble", "KEY #c|bob",
                                        "MSG 1|#c|bob|b@h|note", "IRC 22 bob b@h #c waves",
                                        "MSG 2|#c|bob|b@h|waves", "CTCP 0|bob|bob|b@h|PING 1",
                                        "IRC 8 bob b@h #c topic", "IRC 14 op o@o #c bob out",
                                        "IRC 10 bob b@h #c bye", "IRC 11 bob b@h gone"}));
    EXPECT_EQ(rec_.ctcpReplies, (QList<QByteArray>{"NOTICE bob :\x01PING \x02"
                                                   "1\x01"}));
}

TEST_F(SessionTest, CtcpCommandsOfTheBridge) {
    registerAs();
    ASSERT_TRUE(session_.sendCtcp(QStringLiteral("ca"), QStringLiteral("LM2DENGONCHECK"), false));
    EXPECT_EQ(rec_.sent.last(), QByteArray("PRIVMSG ca :\x01LM2DENGONCHECK\x01"));
    ASSERT_TRUE(session_.sendCtcp(QStringLiteral("ca"), QStringLiteral("LM2IAMPA \"Tam\""), true));
    EXPECT_EQ(rec_.ctcpReplies.last(), QByteArray("NOTICE ca :\x01LM2IAMPA \"Tam\"\x01"));
    EXPECT_FALSE(session_.sendCtcp(QStringLiteral("ca"),
                                   QStringLiteral("a\x01"
                                                  "b"),
                                   false));
    EXPECT_FALSE(session_.sendCtcp(QStringLiteral("two words"), QStringLiteral("X"), false));
    EXPECT_FALSE(session_.sendCtcp(QStringLiteral("ca"), QString(600, u'x'), false));
    rec_.allowCtcp = false;
    EXPECT_FALSE(session_.sendCtcp(QStringLiteral("ca"), QStringLiteral("LM2WORD 5"), true));
}

TEST_F(SessionTest, BrokenLinesRaiseNothingAndSendNothing) {
    registerAs();
    feed({"PRIVMSG", "PRIVMSG #c", ":x JOIN", ":x PART", ":x KICK #c", ":x NICK", ":x MODE #c",
          ":x TOPIC", ":x INVITE me", ":irc.test 353 me", ":irc.test 366", "CAP", "CAP me", "BATCH",
          "AUTHENTICATE", ":x FOO bar baz", ":irc.test 311 me", ":irc.test 352 me #c",
          ":x NICK :bad nick"});
    EXPECT_TRUE(rec_.sent.isEmpty());
    for (const QString& e : rec_.events) {
        EXPECT_TRUE(e.startsWith("NUM")) << e.toStdString();
    }
}

TEST_F(SessionTest, PingIsAnsweredEvenWithoutSourceOrTags) {
    registerAs();
    feed({"PING :irc.test", "@t=1 :irc.test PING abc", "PING"});
    EXPECT_EQ(rec_.sent, (QList<QByteArray>{"PONG :irc.test", "PONG :abc", "PONG :irc.test"}));
}

TEST_F(SessionTest, PlayedBackHistoryRaisesNothing) {
    registerAs();
    feed({":me!u@h JOIN #c", "BATCH +h1 chathistory #c",
          "@batch=h1;time=2020-01-01T00:00:00Z :bob!b@h PRIVMSG #c :old tamble",
          "@batch=h1 :old!o@h JOIN #c", "@batch=h1 :bob!b@h PRIVMSG me :\x01VERSION\x01",
          "BATCH -h1", "@batch=h1 :bob!b@h PRIVMSG #c :after the batch ended"});
    EXPECT_EQ(rec_.eventsStarting("MSG"), QStringList{"MSG 0|#c|bob|b@h|after the batch ended"});
    EXPECT_TRUE(rec_.eventsStarting("KEY").isEmpty());
    EXPECT_TRUE(rec_.ctcpReplies.isEmpty());
    EXPECT_FALSE(users("#c").contains("old"));
}

TEST_F(SessionTest, TenThousandNamesAreTakenIntoTheMemberList) {
    registerAs();
    feed({":me!u@h JOIN #big"});
    QByteArray chunk;
    int lines = 0;
    for (int i = 0; i < 10000; ++i) {
        chunk += (i % 10 == 0 ? "@" : "") + QByteArray("nick") + QByteArray::number(i) + ' ';
        if (chunk.size() > 400) {
            session_.handleLine(":irc.test 353 me = #big :" + chunk);
            chunk.clear();
            ++lines;
        }
    }
    session_.handleLine(":irc.test 353 me = #big :" + chunk);
    feed({":irc.test 366 me #big :End"});
    EXPECT_GT(lines, 20);
    EXPECT_EQ(session_.memberCount(QStringLiteral("#big")), 10000);
    QStringList u = users("#big");
    EXPECT_EQ(u.size(), 10000);
    EXPECT_TRUE(u.contains("@nick9990"));
    EXPECT_TRUE(u.contains("nick9999"));
}

class Iso2022JpSessionTest : public SessionTest {
protected:
    static ServerSet jisSet() {
        ServerSet s = makeSet();
        s.encoding = TextCodec::Kind::Iso2022Jp;
        s.keywords = {QStringLiteral("たんぶる")};
        return s;
    }
    Iso2022JpSessionTest() : SessionTest(jisSet()) {}
};

TEST_F(Iso2022JpSessionTest, SevenBitLinesAreDecodedAndNamesCompareOnBytes) {
    registerAs();
    // "#日本" and "こんにちは" in ISO-2022-JP: 7-bit bytes with ESC sequences.
    const QByteArray chan = "#\x1b$BF|K\\\x1b(B";
    session_.handleLine(":me!u@h JOIN " + chan);
    session_.handleLine(":irc.test 353 me = " + chan + " :@me bob");
    session_.handleLine(":irc.test 366 me " + chan + " :End");
    rec_.events.clear();
    session_.handleLine(":bob!b@h PRIVMSG " + chan +
                        " :\x1b$B$3$s$K$A$O\x1b(B \x1b$B$?$s$V$k\x1b(B");
    EXPECT_EQ(rec_.take(), (QStringList{QStringLiteral("MSG 0|#日本|bob|b@h|こんにちは たんぶる"),
                                        QStringLiteral("KEY #日本|bob")}));
    EXPECT_EQ(session_.joinedChannels(), QStringList{QStringLiteral("#日本")});
    EXPECT_EQ(users(QStringLiteral("#日本")), (QStringList{"bob", "@me"}));
    // Half-width katakana (ESC ( I), which the C library refuses, then more text.
    session_.handleLine(":bob!b@h PRIVMSG me :\x1b(I1\x1b(B abc \x1b$B$\"\x1b(B");
    EXPECT_EQ(rec_.take(), QStringList{QStringLiteral("MSG 0|bob|bob|b@h|ｱ abc あ")});
    // Our own text goes out in ISO-2022-JP.
    ASSERT_TRUE(session_.sendText(QStringLiteral("#日本"), QStringLiteral("やあ"), false));
    EXPECT_EQ(rec_.sent.last(), "PRIVMSG " + chan + " :\x1b$B$d$\"\x1b(B");
}

} // namespace
