#include "bridge/EventText.h"
#include "bridge/LM2RINKLE.h"
#include "startup/CoreFixture.h"
#include "startup/Global.h"

namespace {

using Call = fakes::FakeRinkle::Call;

class Bridge : public coretest::CoreTest {
protected:
    QStringList connects() const {
        QStringList out;
        for (const Call& c : rinkle->calls) {
            if (c.member == u"OpenSetting" || c.member == u"ConnectSetting") {
                out << c.member + u':' + c.args.value(0).toString();
            }
        }
        return out;
    }
};

TEST_F(Bridge, BindsTheHostSetsItsSwitchesAndConnectsTheMarkedSets) {
    rinkle->addSet(QStringLiteral("a"))
        .values.insert(QStringLiteral("$autoconnectonboot"), QStringLiteral("1"));
    rinkle->addSet(QStringLiteral("b"), true)
        .values.insert(QStringLiteral("$autoconnectonboot"), QStringLiteral("1"));
    rinkle->addSet(QStringLiteral("c"))
        .values.insert(QStringLiteral("$autoconnectonboot"), QStringLiteral("2 "));
    rinkle->addSet(QStringLiteral("d"))
        .values.insert(QStringLiteral("$autoconnectonboot"), QStringLiteral("0"));

    ASSERT_TRUE(startBridge());

    QStringList switches;
    for (const Call& c : rinkle->callsOf(QStringLiteral("SetSwitch"))) {
        switches << QStringLiteral("%1=%2").arg(c.args[0].toInt()).arg(c.args[1].toInt());
    }
    EXPECT_EQ(switches, QStringList({"1=-1", "3=-1", "2=-1", "5=-1", "4=0", "6=-1"}));
    EXPECT_EQ(rinkle->callNames().indexOf(QStringLiteral("Attach")), 6);
    // a and c start (open, then connect); b is connected already; d is not marked.
    EXPECT_EQ(connects(), QStringList({"OpenSetting:1", "ConnectSetting:1", "OpenSetting:3",
                                       "ConnectSetting:3"}));
    EXPECT_EQ(BridgeObj->GetActiveServerSet(), QStringLiteral("c"));
    EXPECT_EQ(BridgeObj->GetCACount(), 0);
}

TEST_F(Bridge, WithoutAutoConnectTheFirstConnectedSetIsActive) {
    rinkle->addSet(QStringLiteral("x"));
    rinkle->addSet(QStringLiteral("a"), true);
    rinkle->addSet(QStringLiteral("b"), true);
    ASSERT_TRUE(startBridge());
    EXPECT_EQ(BridgeObj->GetActiveServerSet(), QStringLiteral("a"));
}

TEST_F(Bridge, OneConnectedSetWithASpaceInItsNameIsActiveWhole) {
    rinkle->addSet(QStringLiteral("my set"), true);
    ASSERT_TRUE(startBridge());
    EXPECT_EQ(BridgeObj->GetActiveServerSet(), QStringLiteral("my set"));
}

TEST_F(Bridge, AutoConnectValuesReadAsLeadingNumbers) {
    struct {
        const char* text;
        bool on;
    } cases[] = {{"1", true},  {"-1", true},    {" 3abc", true}, {"0.5", true},
                 {"0", false}, {"", false},     {"abc", false},  {"00", false},
                 {".", false}, {"+0.0", false}, {"x1", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(EventText::LeadingNumberIsNonZero(QString::fromLatin1(c.text)), c.on) << c.text;
    }
}

TEST_F(Bridge, AMissingHostFailsWithItsMessage) {
    fakes::FakeRinkle::uninstall();
    EXPECT_FALSE(startBridge());
    BridgeObj->ErrorDialog();
    BridgeObj->ErrorDialog(); // the code was cleared: an empty message
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1], QStringLiteral("Tambleエージェント for RINKLE エラー|16|"));
    EXPECT_EQ(boxes[0], QStringLiteral("Tambleエージェント for RINKLE エラー|16|"
                                       "RINKLE がインストールされていません\r\n\r\n"
                                       "RINKLE のインストールを確認してください"));

    // Unbound, every query is empty and every command does nothing.
    QString name = QStringLiteral("keep");
    QStringList list = {QStringLiteral("keep")};
    qint32 count = 7, left = 7, top = 7;
    EXPECT_EQ(BridgeObj->GetSettingCount(), 0);
    EXPECT_FALSE(BridgeObj->GetSettingAt(1, name));
    EXPECT_FALSE(BridgeObj->IsConnect(QStringLiteral("a")));
    EXPECT_FALSE(BridgeObj->IsMe(QStringLiteral("a"), QString()));
    EXPECT_EQ(BridgeObj->GetJoinedChannelsNum(), 0);
    EXPECT_FALSE(BridgeObj->GetAvailChannelList(QStringLiteral("a"), list, count));
    BridgeObj->GetConnectedSet(true, list, count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list, QStringList({QStringLiteral("keep")}));
    BridgeObj->GetActiveRinklePosition(left, top);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(top, 0);
    BridgeObj->ConnectServer(QStringLiteral("a"));
    BridgeObj->Whois(QStringLiteral("a"), QStringLiteral("b"));
    BridgeObj->CheckDengon();
}

class BoundBridge : public Bridge {
protected:
    void SetUp() override {
        Bridge::SetUp();
        auto& a = rinkle->addSet(QStringLiteral("a"), true);
        a.myNick = QStringLiteral("Me");
        a.windowLeft = 30;
        a.windowTop = 40;
        rinkle->join(QStringLiteral("a"), QStringLiteral("#one"));
        rinkle->join(QStringLiteral("a"), QStringLiteral("#two"));
        auto& b = rinkle->addSet(QStringLiteral("b"));
        b.values.insert(QStringLiteral("$autochannel"), QStringLiteral("#x #y"));
        rinkle->addSet(QStringLiteral("c"), true);
        rinkle->join(QStringLiteral("c"), QStringLiteral("#three"));
        rinkle->addSet(QStringLiteral("d"));
        ASSERT_TRUE(startBridge());
        rinkle->clearCalls();
    }
};

TEST_F(BoundBridge, ListsSetsByConnectionState) {
    QStringList list = {QStringLiteral("old1"), QStringLiteral("old2"), QStringLiteral("old3")};
    qint32 count = -1;
    BridgeObj->GetConnectedSet(true, list, count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(list, QStringList({QStringLiteral("a"), QStringLiteral("c")}));
    BridgeObj->GetConnectedSet(false, list, count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(list, QStringList({QStringLiteral("b"), QStringLiteral("d")}));
    EXPECT_EQ(BridgeObj->GetJoinedChannelsNum(), 3);
    QString name;
    EXPECT_TRUE(BridgeObj->GetSettingAt(2, name));
    EXPECT_EQ(name, QStringLiteral("b"));
    EXPECT_EQ(BridgeObj->GetSettingCount(), 4);
}

TEST_F(BoundBridge, OffersJoinedOrConfiguredChannelsWithASpareEntry) {
    QStringList list;
    qint32 count = 0;
    EXPECT_TRUE(BridgeObj->GetAvailChannelList(QStringLiteral("a"), list, count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(list, QStringList({QStringLiteral("#one"), QStringLiteral("#two"), QString()}));
    EXPECT_TRUE(BridgeObj->GetAvailChannelList(QStringLiteral("b"), list, count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(list, QStringList({QStringLiteral("#x"), QStringLiteral("#y"), QString()}));
    // No "$autochannel" value: one empty channel name.
    QStringList fresh;
    EXPECT_FALSE(BridgeObj->GetAvailChannelList(QStringLiteral("d"), fresh, count));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(fresh, QStringList({QString(), QString()}));
    // The list is resized keeping what it held: the spare entry is not cleared.
    BridgeObj->GetAvailChannelList(QStringLiteral("d"), list, count);
    EXPECT_EQ(list, QStringList({QString(), QStringLiteral("#y")}));
}

TEST_F(BoundBridge, CommandsGoToConnectedSetsOnly) {
    BridgeObj->JoinChannel(QStringLiteral("a"), QStringLiteral("#new"));
    BridgeObj->JoinChannel(QStringLiteral("b"), QStringLiteral("#new"));
    BridgeObj->QuitAndDisconnect(QStringLiteral("b"));
    BridgeObj->Whois(QStringLiteral("b"), QStringLiteral("x"));
    BridgeObj->QuitAndDisconnect(QStringLiteral("a"));
    BridgeObj->ConnectServer(QStringLiteral("c")); // asked without looking at its state
    EXPECT_EQ(rinkle->callNames(), QStringList({"JoinSetting", "ExecuteScript", "DisconnectSetting",
                                                "OpenSetting", "ConnectSetting"}));
    EXPECT_EQ(rinkle->callsOf(QStringLiteral("JoinSetting"))[0].args,
              QVariantList({1, QStringLiteral("#new")}));
    EXPECT_EQ(scripts(), QStringList({QStringLiteral("a|/quit\r\n")}));
    EXPECT_EQ(rinkle->callsOf(QStringLiteral("OpenSetting"))[0].args, QVariantList({3}));
}

TEST_F(BoundBridge, KnowsTheUsersOwnNickname) {
    EXPECT_TRUE(BridgeObj->IsMe(QStringLiteral("a"), QStringLiteral("me")));
    EXPECT_FALSE(BridgeObj->IsMe(QStringLiteral("a"), QStringLiteral("you")));
    EXPECT_TRUE(BridgeObj->IsMe(QStringLiteral("a"), QString()));
    EXPECT_FALSE(BridgeObj->IsMe(QStringLiteral("b"), QString()));
    EXPECT_EQ(scripts().first(), QStringLiteral("a|/comresult $me\r\n"));
}

TEST_F(BoundBridge, ReportsTheHostWindowPosition) {
    qint32 left = -1, top = -1;
    BridgeObj->GetRinklePosition(QString(), left, top);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(top, 0);
    EXPECT_TRUE(rinkle->callsOf(QStringLiteral("GetInfo")).isEmpty());
    BridgeObj->GetActiveRinklePosition(left, top); // active: "a", the first connected set
    EXPECT_EQ(left, 30);
    EXPECT_EQ(top, 40);
    EXPECT_EQ(rinkle->callsOf(QStringLiteral("GetInfo"))[0].args,
              QVariantList({1, QStringLiteral("WINDOW"), 0}));
}

TEST_F(BoundBridge, WhoisSendsOneLineAndRefusesLineBreaks) {
    BridgeObj->Whois(QStringLiteral("a"), QStringLiteral("bob"));
    BridgeObj->Whois(QStringLiteral("a"), QStringLiteral("bob\r\n/quit"));
    BridgeObj->Whois(QStringLiteral("a"), QString(QChar(0)));
    EXPECT_EQ(scripts(), QStringList({QStringLiteral("a|/whois bob\r\n")}));
}

} // namespace
