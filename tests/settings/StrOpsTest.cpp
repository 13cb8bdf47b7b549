#include "settings/StrOps.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using StrOps::CountString;
using StrOps::GetToken;
using StrOps::IsSameName;

TEST(GetTokenTest, FieldsAndTheLastFieldFlag) {
    struct Case {
        const char* source;
        int index;
        bool flagIn;
        const char* expected;
        bool flagOut;
    };
    const Case cases[] = {
        {"ab cd ef", 1, false, "ab", false},
        {"ab cd ef", 2, false, "cd", false},
        {"ab cd ef", 3, false, "ef", true},
        {"ab cd ef", 2, true, "cd ef", true},
        {"ab cd ef", 1, true, "ab cd ef", true},
        {"abc", 1, false, "abc", true},
        {"a  b", 2, false, "", false},
        {"a  b", 3, false, "b", true},
        {"a b ", 3, false, "", true},
        {"ab cd", 3, false, "d", true}, // beyond the last: the last character
        {"ab cd", 9, false, "d", true},
        {"a ", 3, false, " ", true}, // ...which may be the separator itself
        {"", 1, false, "", true},
        {"", 3, false, "", true},
        {" x", 1, false, "", false},
    };
    const QString sep = QStringLiteral(" ");
    for (const Case& c : cases) {
        bool flag = c.flagIn;
        EXPECT_EQ(GetToken(QString::fromUtf8(c.source), sep, c.index, flag),
                  QString::fromUtf8(c.expected))
            << '"' << c.source << "\" #" << c.index;
        EXPECT_EQ(flag, c.flagOut) << '"' << c.source << "\" #" << c.index;
    }
}

TEST(GetTokenTest, MultiCharacterSeparatorsAndUtf16) {
    bool flag = false;
    const QString text = QStringLiteral("alice\r\n\r\nボブ\r\n");
    const QString crlf = QStringLiteral("\r\n");
    EXPECT_EQ(GetToken(text, crlf, 1, flag), QStringLiteral("alice"));
    EXPECT_EQ(GetToken(text, crlf, 2, flag), QString());
    EXPECT_EQ(GetToken(text, crlf, 3, flag), QStringLiteral("ボブ"));
    EXPECT_FALSE(flag);
    EXPECT_EQ(GetToken(text, crlf, 4, flag), QString());
    EXPECT_TRUE(flag);
    flag = false;
    EXPECT_EQ(GetToken(QStringLiteral("a\r"), crlf, 1, flag), QStringLiteral("a\r"));
}

TEST(CountStringTest, CountsOverlappingOccurrences) {
    EXPECT_EQ(CountString(QStringLiteral("a b c"), QStringLiteral(" ")), 2);
    EXPECT_EQ(CountString(QStringLiteral("abc"), QStringLiteral(" ")), 0);
    EXPECT_EQ(CountString(QStringLiteral("aaa"), QStringLiteral("aa")), 2);
    EXPECT_EQ(CountString(QString(), QStringLiteral(" ")), 0);
    EXPECT_EQ(CountString(QStringLiteral("x\r\ny\r\n"), QStringLiteral("\r\n")), 2);
}

TEST(IsSameNameTest, CaseInsensitiveByLocaleWithAWholeValueWildcard) {
    struct Case {
        QString a, b;
        bool same;
    };
    const Case cases[] = {
        {QStringLiteral("Nick"), QStringLiteral("nICK"), true},
        {QStringLiteral("*"), QStringLiteral("anything"), true},
        {QStringLiteral("anything"), QStringLiteral("*"), true},
        {QStringLiteral("*"), QString(), true},
        {QStringLiteral("a*"), QStringLiteral("ab"), false},
        {QString(), QString(), true},
        {QStringLiteral("#Chan"), QStringLiteral("#chan"), true},
        {QStringLiteral("#chan"), QStringLiteral("#chan2"), false},
        {QStringLiteral("ＮＩＣＫ"), QStringLiteral("ｎｉｃｋ"), true}, // full-width letters
        {QStringLiteral("Ärger"), QStringLiteral("ärger"), true},
        {QStringLiteral("Ärger"), QStringLiteral("Arger"), false},
        {QStringLiteral("nick["), QStringLiteral("nick{"), false}, // not IRC case mapping
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSameName(c.a, c.b), c.same) << c.a.toStdString() << " / " << c.b.toStdString();
    }
}

// The collator skips invisible code points; a look-alike name holding one is a
// different name, while width and kana type still do not matter.
TEST(IsSameNameTest, InvisibleAndControlCodePointsMakeADifferentName) {
    struct Case {
        QString a, b;
        bool same;
    };
    const QString tag = QString::fromUcs4(U"\U000E0041", 1); // a surrogate pair
    const Case cases[] = {
        {u"ca1\u00ADnet"_s, u"ca1net"_s, false},
        {u"ca1\u200Bnet"_s, u"ca1net"_s, false},
        {u"ca1\u200Dnet"_s, u"CA1NET"_s, false},
        {u"\uFEFFca1net"_s, u"ca1net"_s, false},
        {u"ca1net\uFE0F"_s, u"ca1net"_s, false},
        {u"ca1\u2060net"_s, u"ca1net"_s, false},
        {u"ca1\u034Fnet"_s, u"ca1net"_s, false},
        {u"ca1\u3164net"_s, u"ca1net"_s, false},
        {u"ca1net"_s + tag, u"ca1net"_s, false},
        {u"ca1\u0001net"_s, u"ca1net"_s, false},
        {u"ca1\u007Fnet"_s, u"ca1net"_s, false},
        {u"ca1\u0085net"_s, u"ca1net"_s, false},
        {u"ca1\u00ADnet"_s, u"ca1\u200Bnet"_s, false},
        {u"ca\u00AD1net"_s, u"ca1\u00ADnet"_s, false}, // same mark, elsewhere
        {u"ca1\u00ADnet"_s, u"CA1\u00ADNET"_s, true},
        {u"Ｃａ\u200Bｎｅｔ"_s, u"ca\u200Bnet"_s, true},   // width around the mark
        {u"かな\u00ADﾅﾏｴ"_s, u"カナ\u00ADなまえ"_s, true}, // kana type and width
        {u"ｶﾅ"_s, u"かな"_s, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSameName(c.a, c.b), c.same) << c.a.toStdString() << " / " << c.b.toStdString();
        EXPECT_EQ(IsSameName(c.b, c.a), c.same) << c.b.toStdString() << " / " << c.a.toStdString();
    }
}

// The one-pass walk yields what GetToken with a cleared flag gives for every
// index, past the end included.
TEST(TokenWalkerTest, MatchesGetTokenOnGeneratedTexts) {
    QRandomGenerator rng(20261212);
    const QString alphabet = QStringLiteral("ab@#+ ");
    for (const QString& sep : {QStringLiteral(" "), QStringLiteral("\r\n"), QStringLiteral("aa")}) {
        for (int round = 0; round < 300; ++round) {
            QString text;
            const int len = int(rng.bounded(0, 24));
            for (int i = 0; i < len; ++i) {
                const int pick = int(rng.bounded(0, alphabet.size() + 2));
                text += pick < alphabet.size()
                            ? QString(alphabet[pick])
                            : (pick == alphabet.size() ? sep : QStringLiteral("\r"));
            }
            const int fields = CountString(text, sep) + 1;
            StrOps::TokenWalker walker(text, sep);
            for (int k = 1; k <= fields + 3; ++k) {
                bool flag = false;
                const QString expected = GetToken(text, sep, k, flag);
                const QString got = walker.next().toString();
                ASSERT_EQ(got, expected)
                    << "text \"" << text.toStdString() << "\" sep " << sep.size() << " #" << k;
                ASSERT_EQ(walker.atLast(), flag) << "text \"" << text.toStdString() << "\" #" << k;
            }
        }
    }
}
