#include "rinkle/host/FloodControl.h"
#include "rinkle/host/KeywordMatcher.h"
#include "rinkle/host/ServerSets.h"
#include "rinkle/host/TextCodec.h"

#include "fakes/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringMatcher>

#include <gtest/gtest.h>

using namespace rinkle::host;

namespace {

TEST(TextCodec, Iso2022JpRoundTripsAndKeepsWhatFollowsABadSequence) {
    TextCodec jis(TextCodec::Kind::Iso2022Jp);
    const QString text = QStringLiteral("abc 日本語 テスト ①");
    const QByteArray wire = jis.encode(QStringLiteral("abc 日本語 テスト"));
    for (char c : wire) {
        EXPECT_LT(uchar(c), 0x80);
    }
    EXPECT_TRUE(wire.endsWith("\x1b(B"));
    EXPECT_EQ(jis.decode(wire), QStringLiteral("abc 日本語 テスト"));
    // A character ISO-2022-JP cannot hold becomes "?", in ASCII, and the rest stays.
    EXPECT_EQ(jis.decode(jis.encode(QStringLiteral("あ😀い"))), QStringLiteral("あ?い"));
    // Half-width katakana go out full-width.
    EXPECT_EQ(jis.decode(jis.encode(QStringLiteral("ｶﾞｲﾄﾞ"))), QStringLiteral("ガイド"));
    // SO/SI katakana, an unknown escape, an undefined JIS code and half a character.
    EXPECT_EQ(jis.decode("\x0e\x31\x0fz"), QStringLiteral("ｱz"));
    EXPECT_EQ(jis.decode("a\x1b%Gb"), QStringLiteral("a\x1b%Gb"));
    EXPECT_EQ(jis.decode("\x1b$B\x7f\x7f$\"\x1b(Bok"), QStringLiteral("\x7f\x7fあok"));
    EXPECT_EQ(jis.decode("\x1b$B\x22\x2f$\"\x1b(Bok"),
              QString(QChar(0xFFFD)) + QStringLiteral("あok"));
    EXPECT_EQ(jis.decode("\x1b$B$"), QString(QChar(0xFFFD)));
    // 8-bit text on an ISO-2022-JP set: UTF-8 when it is, else CP932.
    EXPECT_EQ(jis.decode("\xe3\x81\x82"), QStringLiteral("あ"));
    EXPECT_EQ(jis.decode("\x82\xa0"), QStringLiteral("あ"));
}

TEST(TextCodec, Cp932AndUtf8NeverLoseTheRest) {
    TextCodec sjis(TextCodec::Kind::Cp932);
    EXPECT_EQ(sjis.decode(sjis.encode(QStringLiteral("表示 ①ｱ"))), QStringLiteral("表示 ①ｱ"));
    EXPECT_EQ(sjis.decode("\x82\xa0\xff\x82\xa2\x82"), QStringLiteral("あ\uFFFDい\uFFFD"));
    TextCodec utf8;
    EXPECT_EQ(utf8.decode("ok\xff\xfe ok"), QStringLiteral("ok\uFFFD\uFFFD ok"));
    EXPECT_EQ(TextCodec::kindForName(QStringLiteral("shift_jis")), TextCodec::Kind::Cp932);
    EXPECT_EQ(TextCodec::kindForName(QStringLiteral("iso-2022-JP")), TextCodec::Kind::Iso2022Jp);
    EXPECT_FALSE(TextCodec::kindForName(QStringLiteral("EBCDIC")).has_value());
}

// The search on ASCII bytes finds a keyword exactly where the case-insensitive
// QStringMatcher finds it in the decoded text, for keywords whose characters
// fold to ASCII from elsewhere (the Kelvin sign to "k", the long s to "s"), or
// not at all ("ß", the dotted capital I), and for texts that hold them in
// pieces, at their ends, or not at all.
TEST(KeywordMatcher, FindsWhatTheCaseInsensitiveMatcherFinds) {
    const QString keywords[] = {
        QStringLiteral("tamble"),
        QStringLiteral("TaMbLe"),
        QStringLiteral("a"),
        QStringLiteral("\u212Aey"),
        QStringLiteral("\u017Fee"),
        QStringLiteral("stra\u00DFe"),
        QStringLiteral("\u0130stanbul"),
        QStringLiteral("\u0131x"),
        QStringLiteral("lumi to"),
        QStringLiteral("aab"),
        QStringLiteral("[x]^"),
        QStringLiteral("\u3042"),
        QStringLiteral("\U0001F600"),
        QString(),
    };
    QStringList texts = {QString(),
                         QStringLiteral("tamble"),
                         QStringLiteral("hello TAMBLE!"),
                         QStringLiteral("tambl tambletamble"),
                         QStringLiteral("KEY key Key"),
                         QStringLiteral("see strasse"),
                         QStringLiteral("istanbul ISTANBUL 0stanbul 1x"),
                         QStringLiteral("aaab aab"),
                         QStringLiteral("ix IX [X]~ [x]^"),
                         QStringLiteral("lumi to LUMI TO lumito")};
    QRandomGenerator rng(20240501);
    for (int i = 0; i < 2000; ++i) {
        QString t;
        const int n = rng.bounded(12);
        for (int j = 0; j < n; ++j) {
            t += QLatin1Char("aAbBkKsSeEyYtT~^[] "[rng.bounded(19)]);
        }
        texts.append(t);
    }
    for (const QString& k : keywords) {
        const KeywordMatcher matcher(k);
        const QStringMatcher reference(k, Qt::CaseInsensitive);
        for (const QString& t : std::as_const(texts)) {
            SCOPED_TRACE((k + u'|' + t).toStdString());
            const bool expected = reference.indexIn(t) >= 0;
            EXPECT_EQ(matcher.foundInAscii(t.toLatin1()), expected);
            EXPECT_EQ(matcher.foundIn(t), expected);
        }
    }
}

TEST(ServerSets, ReadsEveryKey) {
    const QByteArray text = "# my sets\n"
                            "[My Net]\n"
                            "host = irc.example.net\n"
                            "nick = tam, tam_ tam__\n"
                            "user = tamu\n"
                            "realname = Tam the User\n"
                            "sasl_account = tam\n"
                            "sasl_password = s3cret\n"
                            "encoding = ISO-2022-JP\n"
                            "$autoconnectonboot = 1\n"
                            "$autochannel = #a #b\n"
                            "keywords = tamble, lumi to\n"
                            "window = WeeChat\n"
                            "\n"
                            "[local]\n"
                            "host=127.0.0.1\n"
                            "port=6667\n"
                            "password = pw\n"
                            "tls_accept_self_signed = yes\n";
    const ServerSetFile f = ParseServerSets(text, QStringLiteral("servers.ini"), 0600);
    EXPECT_TRUE(f.messages.isEmpty()) << f.messages.value(0).text.toStdString();
    ASSERT_EQ(f.sets.size(), 2);
    const ServerSet& a = f.sets[0];
    EXPECT_EQ(a.name, QStringLiteral("My Net"));
    EXPECT_EQ(a.port, 6697);
    EXPECT_TRUE(a.tls);
    EXPECT_EQ(a.nicks, (QStringList{"tam", "tam_", "tam__"}));
    EXPECT_EQ(a.user, QStringLiteral("tamu"));
    EXPECT_EQ(a.realName, QStringLiteral("Tam the User"));
    EXPECT_EQ(a.saslAccount, QStringLiteral("tam"));
    EXPECT_EQ(a.encoding, TextCodec::Kind::Iso2022Jp);
    EXPECT_EQ(a.keywords, (QStringList{"tamble", "lumi to"}));
    EXPECT_EQ(a.window, QStringLiteral("WeeChat"));
    EXPECT_EQ(a.values.value("$autochannel"), QStringLiteral("#a #b"));
    const ServerSet& b = f.sets[1];
    EXPECT_EQ(b.port, 6667);
    EXPECT_FALSE(b.tls); // TLS is on by default only for 6697
    EXPECT_TRUE(b.tlsAcceptSelfSigned);
    EXPECT_EQ(b.password, QStringLiteral("pw"));
    EXPECT_EQ(b.encoding, TextCodec::Kind::Utf8);
}

TEST(ServerSets, MessagesNameTheFileTheLineAndTheKey) {
    struct Case {
        const char* text;
        const char* message; // a part of the one message expected
        int sets;
    };
    const Case cases[] = {
        {"[a]\nhost = h\nport = 99999\n", "f.ini:3: key \"port\": \"99999\" is not a whole number",
         0},
        {"[a]\nhost = h\ntls = maybe\n", "f.ini:3: key \"tls\"", 0},
        {"[a]\nport = 1\n", "f.ini:1: key \"host\": is missing", 0},
        {"host = h\n[a]\nhost = h\n", "f.ini:1: key \"host\": stands before", 1},
        {"[a]\nhost = h\nencoding = EBCDIC\n", "f.ini:3: key \"encoding\"", 0},
        {"[a]\nhost = h\nnick = #chan\n", "f.ini:3: key \"nick\"", 0},
        {"[a]\nhost = h\nsasl_account = x\n", "f.ini:1: key \"sasl_password\": SASL needs both", 0},
        {"[a]\nhost = h\nhost = g\n", "f.ini:3: key \"host\": given twice", 0},
        {"[a]\nhost = h\njust words\n", "f.ini:3: expected \"key = value\"", 0},
        {"[a\n", "f.ini:1: a set name must end", 0},
        {"[a]\nhost = h\n[A]\nhost = g\n", "f.ini:3: the set \"A\" is named twice", 1},
        {"[a]\nhost = h\ncolour = blue\n", "f.ini:3: key \"colour\": is not a known key", 1},
        {"[a]\nhost = h\nrealname = \xff\xfe\n", "f.ini:3: the line is not UTF-8", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ServerSetFile f = ParseServerSets(c.text, QStringLiteral("f.ini"));
        ASSERT_EQ(f.messages.size(), 1) << f.messages.value(1).text.toStdString();
        EXPECT_TRUE(f.messages[0].text.startsWith(QString::fromUtf8(c.message)))
            << f.messages[0].text.toStdString();
        EXPECT_EQ(f.sets.size(), c.sets);
    }
}

TEST(ServerSets, WarnsWhenOthersMayReadAPasswordAndNeverWritesTheFile) {
    lm2test::FreshSettings xdg;
    const QString path = ServerSetFilePath();
    EXPECT_EQ(path, xdg.path() + QStringLiteral("/lumito2/servers.ini"));
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray text = "[a]\nhost = h\nsasl_account = x\nsasl_password = y\n";
    f.write(text);
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    ServerSetFile loaded = LoadServerSets(path);
    ASSERT_EQ(loaded.messages.size(), 1);
    EXPECT_TRUE(loaded.messages[0].text.contains(QStringLiteral("chmod 600")));
    EXPECT_FALSE(loaded.messages[0].error);
    EXPECT_EQ(loaded.sets.size(), 1);
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_TRUE(LoadServerSets(path).messages.isEmpty());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), text);
    EXPECT_TRUE(LoadServerSets(xdg.path() + QStringLiteral("/missing.ini")).sets.isEmpty());
}

TEST(FloodControl, BurstThenSteadyRate) {
    TokenBucket b(3, 1000);
    int sent = 0;
    while (b.tryTake(0)) {
        ++sent;
    }
    EXPECT_EQ(sent, 3);
    EXPECT_EQ(b.waitMs(0), 1000);
    EXPECT_FALSE(b.tryTake(999));
    EXPECT_TRUE(b.tryTake(1000));
    EXPECT_FALSE(b.tryTake(1500));
    b.force(1500); // a line that may not wait runs into debt
    EXPECT_EQ(b.waitMs(1500), 1500);
    EXPECT_TRUE(b.tryTake(3500));
    EXPECT_TRUE(b.full(100000));
}

TEST(FloodControl, CtcpRepliesAreLimitedPerSenderAndOverall) {
    CtcpReplyLimiter l;
    EXPECT_TRUE(l.allow("a", 0));
    EXPECT_TRUE(l.allow("a", 0));
    EXPECT_FALSE(l.allow("a", 0)); // a's burst is spent
    EXPECT_TRUE(l.allow("b", 0));
    EXPECT_TRUE(l.allow("c", 0));
    EXPECT_FALSE(l.allow("d", 0)); // everyone's burst is spent
    EXPECT_TRUE(l.allow("d", CtcpReplyLimiter::kOverallIntervalMs));
    EXPECT_FALSE(l.allow("a", CtcpReplyLimiter::kOverallIntervalMs)); // a waits longer
    EXPECT_TRUE(l.allow("a", CtcpReplyLimiter::kPerSenderIntervalMs));
    // Many senders at once cannot grow the table without bound.
    int allowed = 0;
    for (int i = 0; i < 10000; ++i) {
        allowed += l.allow(QByteArray::number(i), 100000 + i * CtcpReplyLimiter::kOverallIntervalMs)
                       ? 1
                       : 0;
    }
    EXPECT_GT(allowed, 0);
}

} // namespace
