#include "rinkle/host/IrcMessage.h"
#include "rinkle/host/ServerFeatures.h"

#include <gtest/gtest.h>

using namespace rinkle::host;

namespace {

QByteArray p(const IrcMessage& m, int i) {
    return m.param(i).toByteArray();
}

struct LineCase {
    const char* line;
    const char* source;
    const char* command;
    std::vector<const char*> params;
    bool trailing;
};

TEST(IrcMessage, ParsesTheShapesOfLinesServersSend) {
    const LineCase cases[] = {
        {"PING :irc.test", "", "PING", {"irc.test"}, true},
        {":nick!user@host PRIVMSG #chan :hello world",
         "nick!user@host",
         "PRIVMSG",
         {"#chan", "hello world"},
         true},
        {"@time=2024-01-01T00:00:00Z;batch=x :srv 001 me :Welcome",
         "srv",
         "001",
         {"me", "Welcome"},
         true},
        {"@a=b PRIVMSG me :no source but tags", "", "PRIVMSG", {"me", "no source but tags"}, true},
        {":srv 353 me = #c :@a +b c", "srv", "353", {"me", "=", "#c", "@a +b c"}, true},
        {":srv 319 me bob #only", "srv", "319", {"me", "bob", "#only"}, false},
        {":n!u@h PART #c", "n!u@h", "PART", {"#c"}, false},
        {":n!u@h QUIT :", "n!u@h", "QUIT", {""}, true},
        {":a   MODE   #c  +o   x  ", "a", "MODE", {"#c", "+o", "x"}, false},
        {"PRIVMSG #c ::-)", "", "PRIVMSG", {"#c", ":-)"}, true},
        {"NOTICE * :*** Looking up\r\n", "", "NOTICE", {"*", "*** Looking up"}, true},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        IrcMessage m;
        ASSERT_TRUE(ParseIrcLine(QByteArrayView(c.line), m));
        EXPECT_EQ(m.source.toByteArray(), QByteArray(c.source));
        EXPECT_EQ(m.command.toByteArray(), QByteArray(c.command));
        ASSERT_EQ(m.paramCount, int(c.params.size()));
        for (int i = 0; i < m.paramCount; ++i) {
            EXPECT_EQ(p(m, i), QByteArray(c.params[i]));
        }
        EXPECT_EQ(m.hasTrailing, c.trailing);
    }
}

TEST(IrcMessage, RefusesLinesWithoutACommandOrWithNul) {
    IrcMessage m;
    for (QByteArray bad :
         {QByteArray(""), QByteArray("   "), QByteArray(":prefix-only"), QByteArray("@tags-only"),
          QByteArray("@t :src"), QByteArray("PRIVMSG #c :a\0b", 15), QByteArray("PING a\rb")}) {
        EXPECT_FALSE(ParseIrcLine(bad, m)) << bad.toStdString();
    }
}

TEST(IrcMessage, TagsAreUnescapedAndSourcePartsSplit) {
    IrcMessage m;
    ASSERT_TRUE(
        ParseIrcLine("@msgid=a\\sb\\:c\\\\d;flag;batch=ref :nick!~u@h.example PRIVMSG #c :x", m));
    EXPECT_EQ(m.tag("msgid"), QByteArray("a b;c\\d"));
    EXPECT_FALSE(m.tag("flag").isNull());
    EXPECT_TRUE(m.tag("flag").isEmpty());
    EXPECT_TRUE(m.tag("missing").isNull());
    EXPECT_EQ(m.sourceNick().toByteArray(), QByteArray("nick"));
    EXPECT_EQ(m.sourceAddress().toByteArray(), QByteArray("~u@h.example"));
    EXPECT_EQ(m.numeric(), -1);
    ASSERT_TRUE(ParseIrcLine(":irc.server.example 005 me X", m));
    EXPECT_EQ(m.sourceNick().toByteArray(), QByteArray("irc.server.example"));
    EXPECT_TRUE(m.sourceAddress().isEmpty());
    EXPECT_EQ(m.numeric(), 5);
}

TEST(IrcMessage, ManyParametersFoldIntoTheLast) {
    QByteArray line = "CMD";
    for (int i = 0; i < 40; ++i) {
        line += " p" + QByteArray::number(i);
    }
    IrcMessage m;
    ASSERT_TRUE(ParseIrcLine(line, m));
    EXPECT_EQ(m.paramCount, IrcMessage::kMaxParams);
    EXPECT_TRUE(p(m, IrcMessage::kMaxParams - 1).startsWith("p31 p32"));
}

TEST(IrcMessage, BuildRefusesUnsafePartsAndLongLines) {
    EXPECT_EQ(BuildIrcLine("PRIVMSG", {"#c"}, "hi there", true),
              QByteArray("PRIVMSG #c :hi there"));
    EXPECT_TRUE(BuildIrcLine("PRIVMSG", {"#c"}, "a\r\nQUIT", true).isEmpty());
    EXPECT_TRUE(BuildIrcLine("PRIVMSG", {"a b"}, "x", true).isEmpty());
    EXPECT_TRUE(BuildIrcLine("PRIVMSG", {":x"}, "x", true).isEmpty());
    EXPECT_TRUE(BuildIrcLine("PRIVMSG", {""}, "x", true).isEmpty());
    EXPECT_TRUE(BuildIrcLine("PRIVMSG", {"#c"}, QByteArray(600, 'a'), true).isEmpty());
    EXPECT_TRUE(BuildIrcLine("PRIVMSG", {"#c"}, QByteArray("a\0b", 3), true).isEmpty());
}

TEST(IrcFormatting, CodesAndTheirNumbersAreRemoved) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"plain text, 1,2", "plain text, 1,2"},
        {"\x02"
         "bold\x02 \x1Dit\x1D \x1Fun\x1F \x1Est\x1E \x11mono\x11 \x16rev\x16 end\x0F",
         "bold it un st mono rev end"},
        {"\x03"
         "4red",
         "red"},
        {"\x03"
         "04red",
         "red"},
        {"\x03"
         "4,1red",
         "red"},
        {"\x03"
         "04,01red\x03",
         "red"},
        {"\x03"
         "123",
         "3"}, // two digits at most
        {"\x03"
         "04,012",
         "2"}, // and for the background too
        {"a\x03"
         "b",
         "ab"}, // a bare colour code
        {"\x03"
         ",5",
         ",5"}, // no foreground: the comma is text
        {"\x03"
         "12,x",
         ",x"}, // no background number: the comma is text
        {"\x03"
         "7,",
         ","}, // nor at the end
        {"\x03", ""},
        {"\x04"
         "FF00aaHex",
         "Hex"},
        {"\x04"
         "ff0000,00FF00hex",
         "hex"},
        {"\x04"
         "ff00,1",
         "ff00,1"}, // not six hex digits: only the code goes
        {"\x04"
         "ABCDEF,12",
         ",12"},
        {"\xe8\x89\xb2\x03"
         "4\xe8\x89\xb2",
         "\xe8\x89\xb2\xe8\x89\xb2"}, // UTF-8 around it
        {"\x01"
         "ACTION \x02waves\x02\x01",
         "\x01"
         "ACTION waves\x01"}, // CTCP delimiters stay
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QByteArray(c.in).toHex(' ').toStdString());
        QByteArray buffer;
        EXPECT_EQ(StripIrcFormatting(QByteArrayView(c.in), buffer).toByteArray(),
                  QByteArray(c.out));
    }
}

TEST(ServerFeatures, CaseMappingsFoldOnBytes) {
    ServerFeatures f;
    EXPECT_TRUE(f.sameName("Nick[a]~", "nick{A}^")); // rfc1459 before any 005
    f.apply("CASEMAPPING=strict-rfc1459");
    EXPECT_TRUE(f.sameName("a[\\]", "A{|}"));
    EXPECT_FALSE(f.sameName("a~", "a^"));
    f.apply("CASEMAPPING=ascii");
    EXPECT_FALSE(f.sameName("a[", "a{"));
    EXPECT_TRUE(f.sameName("ABC", "abc"));
    // Bytes above 0x7F are never folded.
    EXPECT_FALSE(f.sameName("\xC3\x84", "\xC3\xA4"));
}

TEST(ServerFeatures, PrefixChanTypesAndChanModes) {
    ServerFeatures f;
    EXPECT_TRUE(f.apply("PREFIX=(qaohv)~&@%+"));
    EXPECT_EQ(f.modeForSymbol('%'), 'h');
    EXPECT_EQ(f.rankOf('q'), 0);
    EXPECT_FALSE(f.apply("PREFIX=(qaohv)~&@%+"));
    f.apply("CHANTYPES=#");
    EXPECT_FALSE(f.isChannel("&local"));
    EXPECT_TRUE(f.isChannel("#x"));
    EXPECT_EQ(f.stripStatusPrefix("@#x").toByteArray(), QByteArray("#x"));
    EXPECT_EQ(f.stripStatusPrefix("@nick").toByteArray(), QByteArray("@nick"));
    f.apply("CHANMODES=beI,k,lj,imnpst");
    EXPECT_TRUE(f.modeTakesArgument('j', true));
    EXPECT_FALSE(f.modeTakesArgument('j', false));
    EXPECT_TRUE(f.modeTakesArgument('k', false));
    EXPECT_FALSE(f.modeTakesArgument('m', true));
    f.apply("PREFIX=(ov"); // broken: back to the default
    EXPECT_EQ(f.prefixSymbols(), QByteArray("@+"));
}

} // namespace
