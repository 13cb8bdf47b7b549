#include "notices/NoticeList.h"
#include "bridge/LM2RINKLE.h"
#include "settings/Registry.h"
#include "startup/CoreFixture.h"
#include "startup/Global.h"

#include <climits>

using namespace NoticeList;

namespace {

class NoticeLists : public coretest::CoreTest {
protected:
    // A bridge to a host with the set "net" joined to #watch and #other.
    void SetUp() override {
        CoreTest::SetUp();
        rinkle->addSet(QStringLiteral("net"), true);
        rinkle->join(QStringLiteral("net"), QStringLiteral("#watch"),
                     {QStringLiteral("@alice"), QStringLiteral("+bob"), QStringLiteral("carol"),
                      QStringLiteral("@@dan")});
        rinkle->join(QStringLiteral("net"), QStringLiteral("#other"), {QStringLiteral("erin")});
        ASSERT_TRUE(startBridge());
        rinkle->clearCalls();
    }
    int memberQueries() const { return rinkle->callsOf(QStringLiteral("ChannelUsers")).size(); }
};

TEST_F(NoticeLists, LoadingCollapsesDuplicatesAndSnapshotsMembers) {
    Registry::SetNOFChannelNotice(3);
    Registry::SetChannelNotice(0, QStringLiteral("net"), QStringLiteral("#watch"));
    Registry::SetChannelNotice(1, QStringLiteral("NET"), QStringLiteral("#WATCH"));
    Registry::SetChannelNotice(2, QStringLiteral("My Set"), QStringLiteral("#x"));
    Registry::SetNOFNickNotice(2);
    Registry::SetNickNotice(0, QStringLiteral("Dave"));
    Registry::SetNickNotice(1, QStringLiteral("dAVE"));

    InitNoticeLists();

    ASSERT_EQ(ChannelNoticeCount(), 2);
    EXPECT_EQ(ChannelNoticeAt(0).Channel, QStringLiteral("#watch"));
    EXPECT_EQ(ChannelNoticeAt(0).UserList, QStringLiteral("@alice +bob carol @@dan"));
    EXPECT_EQ(ChannelNoticeAt(0).UserCount, 4);
    EXPECT_EQ(ChannelNoticeAt(1).SettingNM, QStringLiteral("My Set"));
    EXPECT_EQ(ChannelNoticeAt(1).UserCount, 0); // unknown to the host
    EXPECT_EQ(memberQueries(), 2);              // one per entry, not per stored value
    ASSERT_EQ(NickNoticeCount(), 1);
    EXPECT_EQ(GetNoticeNickText(), QStringLiteral("Dave\r\n"));
}

struct Case {
    const char* set;
    const char* channel;
    const char* nick;
    bool expected;
};

class NoticeRules : public NoticeLists, public ::testing::WithParamInterface<Case> {};

TEST_P(NoticeRules, AnswerByTheThreeRules) {
    AddChannelNotice(QStringLiteral("net"), QStringLiteral("#watch"));
    AddNickNotice(QStringLiteral("dave"));
    const Case& c = GetParam();
    EXPECT_EQ(IsNoticeTarget(QString::fromUtf8(c.set), QString::fromUtf8(c.channel),
                             QString::fromUtf8(c.nick)),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoticeRules,
    ::testing::Values(
        // 1. watched channel (needs set and channel)
        Case{"net", "#watch", "", true}, Case{"NET", "#WATCH", "x", true},
        Case{"other", "#watch", "", false}, Case{"", "#watch", "", false},
        // 2. member of a watched channel: one leading "@" is dropped, nothing else
        Case{"net", "", "alice", true}, Case{"net", "", "ALICE", true},
        Case{"net", "", "@alice", false}, Case{"net", "", "bob", false},
        Case{"net", "", "+bob", true}, Case{"net", "", "carol", true},
        Case{"net", "", "@dan", true}, Case{"net", "", "dan", false},
        Case{"other", "", "carol", false}, Case{"net", "#other", "carol", false},
        Case{"net", "", "erin", false}, // #other is not watched
        // 3. watched nickname, whatever the set
        Case{"", "", "dave", true}, Case{"x", "#y", "DAVE", true},
        // nothing given
        Case{"", "", "", false}, Case{"net", "", "", false}));

TEST_F(NoticeLists, AStarNicknameMatchesEveryoneAndSwallowsLaterAdditions) {
    AddNickNotice(QStringLiteral("*"));
    AddNickNotice(QStringLiteral("bob"));
    EXPECT_EQ(NickNoticeCount(), 1);
    EXPECT_TRUE(IsNoticeTarget(QString(), QString(), QStringLiteral("anyone")));
    EXPECT_FALSE(IsNoticeTarget(QStringLiteral("net"), QString(), QString()));

    ClearNickNotices();
    AddNickNotice(QStringLiteral("alice"));
    AddNickNotice(QStringLiteral("*")); // equal to the first entry, not an entry of its own
    ASSERT_EQ(NickNoticeCount(), 1);
    EXPECT_EQ(NickNoticeAt(0).Nick, QStringLiteral("alice"));
    EXPECT_FALSE(IsNoticeTarget(QString(), QString(), QStringLiteral("zed")));
}

TEST_F(NoticeLists, AStarSetOrChannelInAStoredEntryMatchesEverySetOrChannel) {
    AddChannelNotice(QStringLiteral("*"), QStringLiteral("#watch"));
    EXPECT_TRUE(IsNoticeTarget(QStringLiteral("elsewhere"), QStringLiteral("#watch"), QString()));
    EXPECT_FALSE(IsNoticeTarget(QStringLiteral("elsewhere"), QStringLiteral("#any"), QString()));
    // Equal to the first entry, so it does not become one of its own.
    AddChannelNotice(QStringLiteral("net"), QStringLiteral("*"));
    EXPECT_EQ(ChannelNoticeCount(), 1);

    InitNoticeLists();
    AddChannelNotice(QStringLiteral("net"), QStringLiteral("*"));
    EXPECT_TRUE(IsNoticeTarget(QStringLiteral("net"), QStringLiteral("#any"), QString()));
    EXPECT_FALSE(IsNoticeTarget(QStringLiteral("elsewhere"), QStringLiteral("#any"), QString()));
}

TEST_F(NoticeLists, ARemovedChannelStopsNoticesAndComesBackWithoutANewEntry) {
    AddChannelNotice(QStringLiteral("net"), QStringLiteral("#watch"));
    RemoveChannelNotice(QStringLiteral("NET"), QStringLiteral("#Watch"));
    EXPECT_FALSE(IsNoticeTarget(QStringLiteral("net"), QStringLiteral("#watch"), QString()));
    EXPECT_FALSE(IsNoticeTarget(QStringLiteral("net"), QString(), QStringLiteral("alice")));

    // The member list changes, but re-adding keeps the old snapshot.
    rinkle->join(QStringLiteral("net"), QStringLiteral("#watch"), {QStringLiteral("zed")});
    rinkle->clearCalls();
    AddChannelNotice(QStringLiteral("net"), QStringLiteral("#watch"));
    EXPECT_EQ(ChannelNoticeCount(), 1);
    EXPECT_EQ(memberQueries(), 0);
    EXPECT_TRUE(IsNoticeTarget(QStringLiteral("net"), QString(), QStringLiteral("alice")));
}

TEST_F(NoticeLists, RefreshRereadsOnlyEnabledEntries) {
    AddChannelNotice(QStringLiteral("net"), QStringLiteral("#watch"));
    AddChannelNotice(QStringLiteral("net"), QStringLiteral("#other"));
    RemoveChannelNotice(QStringLiteral("net"), QStringLiteral("#other"));
    rinkle->join(QStringLiteral("net"), QStringLiteral("#watch"), {QStringLiteral("zed")});
    rinkle->join(QStringLiteral("net"), QStringLiteral("#other"), {QStringLiteral("yan")});
    rinkle->clearCalls();

    RefreshChannelUsers();

    EXPECT_EQ(memberQueries(), 1);
    EXPECT_EQ(ChannelNoticeAt(0).UserList, QStringLiteral("zed"));
    EXPECT_EQ(ChannelNoticeAt(1).UserList, QStringLiteral("erin"));
}

TEST_F(NoticeLists, SavingStoresEnabledEntriesAndLeavesOlderValuesUncounted) {
    Registry::SetNOFChannelNotice(3);
    Registry::SetChannelNotice(0, QStringLiteral("net"), QStringLiteral("#a"));
    Registry::SetChannelNotice(1, QStringLiteral("My Set"), QStringLiteral("#b"));
    Registry::SetChannelNotice(2, QStringLiteral("net"), QStringLiteral("#c"));
    InitNoticeLists();
    RemoveChannelNotice(QStringLiteral("net"), QStringLiteral("#a"));
    RemoveChannelNotice(QStringLiteral("net"), QStringLiteral("#c"));
    AddNickNotice(QStringLiteral("x"));
    AddNickNotice(QStringLiteral(" y"));

    SaveNoticeLists();

    EXPECT_EQ(Registry::GetNOFChannelNotice(), 1);
    QString set, channel;
    Registry::GetChannelNotice(0, set, channel);
    EXPECT_EQ(set, QStringLiteral("My Set"));
    EXPECT_EQ(channel, QStringLiteral("#b"));
    Registry::GetChannelNotice(2, set, channel); // left in place, no longer counted
    EXPECT_EQ(channel, QStringLiteral("#c"));
    EXPECT_EQ(Registry::GetNOFNickNotice(), 2);
    QString nick;
    Registry::GetNickNotice(1, nick);
    EXPECT_EQ(nick, QStringLiteral(" y"));

    InitNoticeLists();
    EXPECT_EQ(ChannelNoticeCount(), 1);
    EXPECT_EQ(GetNoticeNickText(), QStringLiteral("x\r\n y\r\n"));
}

// The member rule reads exactly the reported number of fields, as GetToken
// gives them past the end of the list (the last character, over and over).
TEST_F(NoticeLists, MemberRuleWalksTheReportedCount) {
    rinkle->set(QStringLiteral("net"))->channel(QStringLiteral("#watch"))->reportedCount = 1;
    AddChannelNotice(QStringLiteral("net"), QStringLiteral("#watch"));
    EXPECT_TRUE(IsNoticeTarget(QStringLiteral("net"), QString(), QStringLiteral("alice")));
    EXPECT_FALSE(IsNoticeTarget(QStringLiteral("net"), QString(), QStringLiteral("+bob")));

    rinkle->join(QStringLiteral("net"), QStringLiteral("#watch"),
                 {QStringLiteral("al"), QStringLiteral("bo")});
    rinkle->set(QStringLiteral("net"))->channel(QStringLiteral("#watch"))->reportedCount = 4;
    RefreshChannelUsers();
    EXPECT_TRUE(IsNoticeTarget(QStringLiteral("net"), QString(), QStringLiteral("o")));

    // A host that reports an absurd count is still answered at once.
    rinkle->set(QStringLiteral("net"))->channel(QStringLiteral("#watch"))->reportedCount = INT_MAX;
    RefreshChannelUsers();
    EXPECT_FALSE(IsNoticeTarget(QStringLiteral("net"), QString(), QStringLiteral("zed")));
    EXPECT_TRUE(IsNoticeTarget(QStringLiteral("net"), QString(), QStringLiteral("O")));
}

TEST_F(NoticeLists, WithoutABridgeEntriesHaveNoMembers) {
    delete BridgeObj;
    BridgeObj = nullptr;
    AddChannelNotice(QStringLiteral("net"), QStringLiteral("#watch"));
    EXPECT_EQ(ChannelNoticeAt(0).UserCount, 0);
    EXPECT_TRUE(ChannelNoticeAt(0).UserList.isEmpty());
    RefreshChannelUsers();
    EXPECT_TRUE(IsNoticeTarget(QStringLiteral("net"), QStringLiteral("#watch"), QString()));
}

TEST_F(NoticeLists, NonAsciiNicknamesCompareByTheLocale) {
    rinkle->join(QStringLiteral("net"), QStringLiteral("#watch"),
                 {QStringLiteral("@Ærø"), QStringLiteral("たろう")});
    AddChannelNotice(QStringLiteral("net"), QStringLiteral("#watch"));
    EXPECT_TRUE(IsNoticeTarget(QStringLiteral("net"), QString(), QStringLiteral("ærØ")));
    EXPECT_TRUE(IsNoticeTarget(QStringLiteral("net"), QString(), QStringLiteral("たろう")));
    EXPECT_FALSE(IsNoticeTarget(QStringLiteral("net"), QString(), QStringLiteral("たろ")));
}

} // namespace
