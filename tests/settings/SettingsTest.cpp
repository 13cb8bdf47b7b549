#include "platform/hive/Hive.h"
#include "settings/Registry.h"
#include "settings/Win32API.h"

#include "fakes/TestSupport.h"

#include <gtest/gtest.h>

using namespace Registry;

namespace {

QString raw(const QString& name) {
    const auto v = hive::Hive::currentUser().read(SettingsKey, name);
    return v ? *v : QStringLiteral("<absent>");
}

} // namespace

TEST(Win32APITest, ReadsAndWritesTextValues) {
    lm2test::FreshSettings fresh;
    const QString key = QStringLiteral("SOFTWARE\\Torvane\\Lumito2");
    EXPECT_EQ(Win32API::LoadString(key, QStringLiteral("Never")), QString());
    EXPECT_NE(hive::Hive::currentUser().snapshot().findKey(key),
              nullptr); // the read created the key

    Win32API::SaveString(key, QStringLiteral("Empty"), QString());
    EXPECT_EQ(Win32API::LoadString(key, QStringLiteral("Empty")), QString());
    Win32API::SaveString(key, QStringLiteral("Nul"), QString::fromUtf16(u"ab\0cd", 5));
    EXPECT_EQ(Win32API::LoadString(key, QStringLiteral("Nul")), QStringLiteral("ab"));
    Win32API::SaveString(key, QStringLiteral("Twice"), QStringLiteral("first"));
    Win32API::SaveString(key, QStringLiteral("Twice"), QStringLiteral("さんが"));
    EXPECT_EQ(Win32API::LoadString(key, QStringLiteral("Twice")), QStringLiteral("さんが"));
    EXPECT_EQ(Win32API::LoadString(key.toLower(), QStringLiteral("TWICE")),
              QStringLiteral("さんが"));
}

TEST(RegistryTest, FirstRunGivesTheDefaults) {
    lm2test::FreshSettings fresh;
    EXPECT_EQ(GetNOFChannelNotice(), 0);
    EXPECT_EQ(GetNOFNickNotice(), 0);
    EXPECT_EQ(GetCharFileName(), QStringLiteral("tamble.acs"));
    EXPECT_EQ(GetNoticeAnimName(), QStringLiteral("Announce"));
    EXPECT_EQ(GetAnnounceAnimName(), QStringLiteral("Sing_2"));
    EXPECT_TRUE(GetWindowFollow());
    qint32 x = 7, y = 7;
    GetCharPos(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(GetWhoisHistory(), QString());
    EXPECT_FALSE(GetPrivAll());
    EXPECT_EQ(GetTotalWordCount(), 0);
    EXPECT_EQ(GetCharName(), QString());
}

TEST(RegistryTest, ReadingRulesOfStoredTexts) {
    lm2test::FreshSettings fresh;
    struct Case {
        const char* value;
        const char* text;
        bool windowFollow;
        bool privAll;
    };
    // WindowFollow is False only for exactly "False"; PrivAll is True only for exactly "True".
    const Case cases[] = {
        {"WindowFollow", "False", false, false}, {"WindowFollow", "false", true, false},
        {"WindowFollow", "FALSE", true, false},  {"WindowFollow", "0", true, false},
        {"PrivAll", "True", true, true},         {"PrivAll", "true", true, false},
        {"PrivAll", "-1", true, false},
    };
    for (const Case& c : cases) {
        Win32API::SaveString(SettingsKey, QStringLiteral("WindowFollow"), QString());
        Win32API::SaveString(SettingsKey, QStringLiteral("PrivAll"), QString());
        Win32API::SaveString(SettingsKey, QLatin1String(c.value), QLatin1String(c.text));
        EXPECT_EQ(GetWindowFollow(), c.windowFollow) << c.value << "=" << c.text;
        EXPECT_EQ(GetPrivAll(), c.privAll) << c.value << "=" << c.text;
    }
    SetWindowFollow(false);
    EXPECT_EQ(raw(QStringLiteral("WindowFollow")), QStringLiteral("False"));
    SetPrivAll(true);
    EXPECT_EQ(raw(QStringLiteral("PrivAll")), QStringLiteral("True"));

    SetCharFileName(QString());
    EXPECT_EQ(GetCharFileName(), QStringLiteral("tamble.acs"));
    SetNoticeAnimName(QString());
    EXPECT_EQ(GetNoticeAnimName(), QStringLiteral("Announce"));
    SetCharName(QStringLiteral("LM2NULLNAME"));
    EXPECT_EQ(GetCharName(), QStringLiteral("LM2NULLNAME"));
}

TEST(RegistryTest, NumbersAreDecimalTextAndNonNumbersReadAsZero) {
    lm2test::FreshSettings fresh;
    SetCharPos(-35, 1200);
    EXPECT_EQ(raw(QStringLiteral("CharX")), QStringLiteral("-35"));
    EXPECT_EQ(raw(QStringLiteral("CharY")), QStringLiteral("1200"));
    qint32 x = 0, y = 0;
    GetCharPos(x, y);
    EXPECT_EQ(x, -35);
    EXPECT_EQ(y, 1200);
    SetTotalWordCount(2147483647);
    EXPECT_EQ(GetTotalWordCount(), 2147483647);
    for (const char* text : {"abc", "12abc", "99999999999", "1.5", ""}) {
        Win32API::SaveString(SettingsKey, QStringLiteral("TotalWordCount"), QLatin1String(text));
        EXPECT_EQ(GetTotalWordCount(), 0) << text;
    }
}

TEST(RegistryTest, ChannelEntriesSplitAtTheFirstSpace) {
    lm2test::FreshSettings fresh;
    Win32API::SaveString(SettingsKey, QStringLiteral("ChannelNotice0"),
                         QStringLiteral("#a My Server Set"));
    QString set, channel;
    GetChannelNotice(0, set, channel);
    EXPECT_EQ(channel, QStringLiteral("#a"));
    EXPECT_EQ(set, QStringLiteral("My Server Set"));
    SetChannelNotice(0, set, channel);
    EXPECT_EQ(raw(QStringLiteral("ChannelNotice0")), QStringLiteral("#a My Server Set"));
    SetChannelNotice(10, QStringLiteral("s"), QStringLiteral("#ten"));
    EXPECT_EQ(raw(QStringLiteral("ChannelNotice10")), QStringLiteral("#ten s"));
    SetNickNotice(3, QStringLiteral("alice"));
    QString nick;
    GetNickNotice(3, nick);
    EXPECT_EQ(nick, QStringLiteral("alice"));
}

TEST(RegistryTest, ShorterListsLeaveHigherNumberedValuesInPlace) {
    lm2test::FreshSettings fresh;
    for (int i = 0; i < 3; ++i) {
        SetChannelNotice(i, QStringLiteral("set"), QStringLiteral("#c%1").arg(i));
    }
    SetNOFChannelNotice(3);
    SetChannelNotice(0, QStringLiteral("set"), QStringLiteral("#only"));
    SetNOFChannelNotice(1);
    EXPECT_EQ(GetNOFChannelNotice(), 1);
    EXPECT_EQ(raw(QStringLiteral("ChannelNotice1")), QStringLiteral("#c1 set"));
    EXPECT_EQ(raw(QStringLiteral("ChannelNotice2")), QStringLiteral("#c2 set"));
}
