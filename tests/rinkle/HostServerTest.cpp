// The host against a real ngircd started here, with raw clients as the other
// parties.
#include "HostRecorder.h"
#include "IrcFixtures.h"

#include "platform/automation/Automation.h"
#include "rinkle/CommandLine.h"

#include <gtest/gtest.h>

using namespace lm2test;
using rinkle::host::IrcHost;

namespace {

QByteArray setsFor(quint16 port, const QByteArray& extra = {}) {
    return "[test net]\n"
           "host = 127.0.0.1\n"
           "port = " +
           QByteArray::number(port) +
           "\n"
           "tls = no\n"
           "nick = tamble, tamble2\n"
           "user = tam\n"
           "realname = Tamble Host\n"
           "keywords = lumito\n"
           "flood_interval_ms = 100\n"
           "reconnect_min_ms = 200\n"
           "reconnect_max_ms = 2000\n" +
           extra;
}

class HostServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.start()) << server_.log().toStdString();
        writeServerSets(setsFor(server_.port()));
        host_ = std::make_unique<IrcHost>();
        rec_ = std::make_unique<HostRecorder>(*host_);
        bindLikeTheBridge(*host_);
    }

    bool connectHost() {
        const qint32 no = host_->SettingNumber(QStringLiteral("TEST NET"));
        host_->OpenSetting(no);
        host_->ConnectSetting(no);
        return waitUntil([&] { return IsVbTrue(host_->IsConnected(no)); }, 60000);
    }
    QString users(const QString& channel) {
        QString list;
        qint32 count = 0;
        host_->ChannelUsers(1, channel, list, count);
        return list;
    }
    qint32 run(const QString& line, QString* result = nullptr) {
        QString r;
        const qint32 rc = host_->ExecuteScript(1, line, r);
        if (result) {
            *result = r;
        }
        return rc;
    }

    FreshSettings xdg_;
    NgircdServer server_;
    std::unique_ptr<IrcHost> host_;
    std::unique_ptr<HostRecorder> rec_;
};

TEST_F(HostServerTest, MembershipEventsAndMemberLists) {
    EXPECT_EQ(host_->SettingCount(), 1);
    QString name;
    ASSERT_TRUE(IsVbTrue(host_->SettingNameAt(1, name)));
    EXPECT_EQ(name, QStringLiteral("test net"));
    EXPECT_FALSE(IsVbTrue(host_->IsConnected(1)));

    RawClient bob, carol;
    ASSERT_TRUE(bob.connectTo(server_.port()) && bob.registerAs("bob"));
    ASSERT_TRUE(carol.connectTo(server_.port()) && carol.registerAs("carol"));
    bob.send("JOIN #test");
    ASSERT_FALSE(bob.waitForContaining(" 366 ").isEmpty());

    ASSERT_TRUE(connectHost());
    ASSERT_TRUE(rec_->waitFor("NUM test net|1|tamble :Welcome"));
    QString list;
    qint32 count = -1;
    ASSERT_TRUE(IsVbTrue(host_->ConnectedSettings(list, count)));
    EXPECT_EQ(list, QStringLiteral("test net"));
    EXPECT_EQ(count, 1);

    host_->JoinSetting(1, QStringLiteral("#test"));
    ASSERT_TRUE(rec_->waitFor("IRC test net|5|tamble ~tam@127.0.0.1 #test"))
        << rec_->dump().toStdString();
    ASSERT_TRUE(rec_->waitFor("IRC test net|9|#test @bob tamble"));
    EXPECT_EQ(users(QStringLiteral("#TEST")), QStringLiteral("@bob tamble"));
    ASSERT_TRUE(IsVbTrue(host_->JoinedChannels(1, list, count)));
    EXPECT_EQ(list, QStringLiteral("#test"));
    EXPECT_EQ(count, 1);

    carol.send("JOIN #test");
    ASSERT_TRUE(rec_->waitFor("IRC test net|5|carol ~carol@127.0.0.1 #test"));
    bob.send("MODE #test +o tamble");
    ASSERT_TRUE(rec_->waitFor("IRC test net|12|bob ~bob@127.0.0.1 #test +o tamble"));
    EXPECT_EQ(users(QStringLiteral("#test")), QStringLiteral("@bob carol @tamble"));
    bob.send("KICK #test carol :out you go");
    ASSERT_TRUE(rec_->waitFor("IRC test net|14|bob ~bob@127.0.0.1 #test carol out you go"));
    EXPECT_EQ(users(QStringLiteral("#test")), QStringLiteral("@bob @tamble"));
    bob.send("NICK robert");
    ASSERT_TRUE(rec_->waitFor("IRC test net|4|robert bob"));
    EXPECT_EQ(users(QStringLiteral("#test")), QStringLiteral("@robert @tamble"));
    bob.send("PART #test :see you later");
    ASSERT_TRUE(rec_->waitFor("IRC test net|10|robert ~bob@127.0.0.1 #test see you later"));
    carol.send("JOIN #test");
    ASSERT_TRUE(rec_->waitFor("IRC test net|5|carol"));
    carol.send("QUIT :bye now");
    ASSERT_TRUE(rec_->waitFor("IRC test net|11|carol ~carol@127.0.0.1 "))
        << rec_->dump().toStdString();
    EXPECT_EQ(users(QStringLiteral("#test")), QStringLiteral("@tamble"));

    // The user's own nickname change and part.
    EXPECT_EQ(run(QStringLiteral("/nick tambler")), -1);
    ASSERT_TRUE(rec_->waitFor("IRC test net|4|tambler tamble"));
    QString me;
    EXPECT_EQ(run(QStringLiteral("/comresult $me\r\n"), &me), -1);
    EXPECT_EQ(me, QStringLiteral("tambler"));
    EXPECT_EQ(run(QStringLiteral("/part #test")), -1);
    ASSERT_TRUE(rec_->waitFor("IRC test net|10|tambler ~tam@127.0.0.1 #test"));
    ASSERT_TRUE(IsVbTrue(host_->JoinedChannels(1, list, count)));
    EXPECT_EQ(count, 0);
}

TEST_F(HostServerTest, MessagesCtcpAndKeywords) {
    RawClient bob;
    ASSERT_TRUE(bob.connectTo(server_.port()) && bob.registerAs("bob"));
    ASSERT_TRUE(connectHost());
    EXPECT_EQ(run(QStringLiteral("/join #test")), -1);
    ASSERT_TRUE(rec_->waitFor("IRC test net|9|#test"));
    bob.send("JOIN #test");
    ASSERT_TRUE(rec_->waitFor("IRC test net|5|bob"));

    bob.send("PRIVMSG #test :hello Lumito friends");
    ASSERT_TRUE(rec_->waitFor("MSG test net|0|#test|bob|~bob@127.0.0.1|hello Lumito friends"));
    ASSERT_TRUE(rec_->waitFor("RINKLE test net|KEYWORD|#test|bob"));
    bob.send("PRIVMSG tamble :just for you");
    ASSERT_TRUE(rec_->waitFor("MSG test net|0|bob|bob|~bob@127.0.0.1|just for you"));

    // The user's own messages reach the bridge as the user's.
    bob.clear();
    EXPECT_EQ(run(QStringLiteral("/msg #test my own words, lumito")), -1);
    ASSERT_TRUE(rec_->waitFor("MSG test net|0|#test|tamble|"));
    EXPECT_FALSE(bob.waitForContaining("PRIVMSG #test :my own words, lumito").isEmpty());
    EXPECT_EQ(rec_->count("RINKLE test net|KEYWORD|#test|tamble"), 0);

    // A CTCP to the channel reaches the handler, which answers the sender
    // privately from inside the event, as the bridge does.
    QObject::connect(host_.get(), &rinkle::RinkleApplication::CTCPMessageEvent,
                     [&](const QString&, const QString&, const QString& nick, const QString&,
                         qint16 type, const QString& message) {
                         if (type == 0 && message == QStringLiteral("VERSION")) {
                             QString r;
                             host_->ExecuteScript(host_->SettingNumber(QStringLiteral("test net")),
                                                  QStringLiteral("/ctcpreply ") +
                                                      rinkle::QuoteArgument(QStringLiteral(
                                                          "VERSION Tamble \"Agent\"")) +
                                                      u' ' + nick,
                                                  r);
                         }
                     });
    bob.clear();
    bob.send("PRIVMSG #test :\x01VERSION\x01");
    ASSERT_TRUE(rec_->waitFor("CTCP test net|0|#test|bob|~bob@127.0.0.1|VERSION"));
    const QByteArray reply = bob.waitForContaining("NOTICE bob :\x01VERSION");
    EXPECT_TRUE(reply.endsWith("NOTICE bob :\x01VERSION Tamble \"Agent\"\x01"))
        << reply.toStdString();
    // Switch 4 is off: the host itself did not answer VERSION, only PING.
    bob.send("PRIVMSG tamble :\x01PING 42\x01");
    EXPECT_FALSE(bob.waitForContaining("NOTICE bob :\x01PING 42\x01").isEmpty());
    for (const QByteArray& l : bob.lines()) {
        EXPECT_FALSE(l.contains("lumito2 IRC host")) << l.toStdString();
    }

    // A CTCP request from the host, and the other party's reply.
    EXPECT_EQ(run(QStringLiteral("/ctcp \"LM2IAMCA\" bob")), -1);
    EXPECT_FALSE(bob.waitForContaining("PRIVMSG bob :\x01LM2IAMCA\x01").isEmpty());
    bob.send("NOTICE tamble :\x01LM2IAMPA Bob's agent\x01");
    ASSERT_TRUE(rec_->waitFor("CTCP test net|1|bob|bob|~bob@127.0.0.1|LM2IAMPA Bob's agent"));

    // Refused lines reach nothing.
    EXPECT_EQ(run(QStringLiteral("/ctcp \"X\r\nQUIT :gotcha\" bob")), 0);
    EXPECT_EQ(run(QStringLiteral("/frobnicate now")), 0);
    EXPECT_EQ(run(QStringLiteral("/whois")), 0);
    QString me;
    EXPECT_EQ(host_->ExecuteScript(7, QStringLiteral("/comresult $me"), me), 0); // no such set
    EXPECT_TRUE(IsVbTrue(host_->IsConnected(1)));
}

TEST_F(HostServerTest, WhoisOfPresentAndDepartedNicknames) {
    RawClient bob, carol;
    ASSERT_TRUE(carol.connectTo(server_.port()) && carol.registerAs("carol"));
    QElapsedTimer carolOnline;
    carolOnline.start();
    ASSERT_TRUE(bob.connectTo(server_.port()) && bob.registerAs("bob"));
    bob.send("JOIN #test");
    ASSERT_FALSE(bob.waitForContaining(" 366 ").isEmpty());
    ASSERT_TRUE(connectHost());

    EXPECT_EQ(run(QStringLiteral("/whois bob\r\n")), -1);
    ASSERT_TRUE(rec_->waitFor("NUM test net|311|tamble bob ~bob 127.0.0.1 * :bob"));
    ASSERT_TRUE(rec_->waitFor("NUM test net|319|tamble bob :@#test"));
    ASSERT_TRUE(rec_->waitFor("NUM test net|318|tamble bob :"));
    EXPECT_TRUE(rec_->events.contains("IRC test net|25|bob ~bob@127.0.0.1 bob"));

    // ngircd keeps history only of users who stayed 30 seconds or more.
    waitUntil([&] { return carolOnline.elapsed() > 32000; }, 60000);
    carol.send("QUIT :gone");
    EXPECT_TRUE(waitUntil([&] { return !carol.isConnected(); }, 30000));
    EXPECT_EQ(run(QStringLiteral("/whois carol\r\n")), -1);
    ASSERT_TRUE(rec_->waitFor("NUM test net|401|tamble carol :"));
    ASSERT_TRUE(rec_->waitFor("NUM test net|318|tamble carol :"));
    ASSERT_TRUE(rec_->waitFor("NUM test net|314|tamble carol ~carol 127.0.0.1 * :carol"))
        << rec_->dump().toStdString();
    ASSERT_TRUE(rec_->waitFor("NUM test net|369|tamble carol :"));
    EXPECT_EQ(rec_->count("NUM test net|314|"), 1);

    EXPECT_EQ(run(QStringLiteral("/whois nobody")), -1);
    ASSERT_TRUE(rec_->waitFor("NUM test net|318|tamble nobody :"));
    ASSERT_TRUE(rec_->waitFor("NUM test net|369|tamble nobody :"));
    EXPECT_EQ(rec_->count("NUM test net|314|tamble nobody"), 0);
}

TEST_F(HostServerTest, ReconnectsAfterTheServerRestartsAndRejoins) {
    ASSERT_TRUE(connectHost());
    EXPECT_EQ(run(QStringLiteral("/join #back")), -1);
    ASSERT_TRUE(rec_->waitFor("IRC test net|5|tamble ~tam@127.0.0.1 #back"));
    ASSERT_TRUE(server_.restart()) << server_.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !IsVbTrue(host_->IsConnected(1)); }, 60000));
    ASSERT_TRUE(waitUntil([&] { return IsVbTrue(host_->IsConnected(1)); }, 60000));
    ASSERT_TRUE(rec_->waitFor("IRC test net|5|tamble ~tam@127.0.0.1 #back", 60000))
        << rec_->dump().toStdString();
    EXPECT_EQ(users(QStringLiteral("#back")), QStringLiteral("@tamble"));

    // Disconnecting stops it for good.
    host_->DisconnectSetting(1);
    EXPECT_FALSE(IsVbTrue(host_->IsConnected(1)));
    RawClient probe;
    ASSERT_TRUE(probe.connectTo(server_.port()) && probe.registerAs("probe"));
    probe.send("ISON tamble");
    EXPECT_FALSE(probe
                     .waitFor([](const QByteArray& l) {
                         return l.contains(" 303 probe :") && !l.contains("tamble");
                     })
                     .isEmpty());
}

TEST_F(HostServerTest, QuitEndsTheConnectionWithoutComingBack) {
    ASSERT_TRUE(connectHost());
    RawClient bob;
    ASSERT_TRUE(bob.connectTo(server_.port()) && bob.registerAs("bob"));
    bob.send("JOIN #q");
    run(QStringLiteral("/join #q"));
    ASSERT_FALSE(bob.waitForContaining("JOIN :#q").isEmpty());
    EXPECT_EQ(run(QStringLiteral("/quit\r\n")), -1);
    host_->DisconnectSetting(1);
    EXPECT_FALSE(bob.waitForContaining(" QUIT ").isEmpty());
    EXPECT_FALSE(IsVbTrue(host_->IsConnected(1)));
    EXPECT_FALSE(host_->connection(1)->isActive());
}

TEST_F(HostServerTest, TheHostMayBeReleasedInsideOneOfItsEvents) {
    ASSERT_TRUE(connectHost());
    RawClient bob;
    ASSERT_TRUE(bob.connectTo(server_.port()) && bob.registerAs("bob"));
    run(QStringLiteral("/join #gone"));
    ASSERT_TRUE(rec_->waitFor("IRC test net|9|#gone"));
    bool released = false;
    QPointer<IrcHost> host = host_.get();
    QPointer<rinkle::host::IrcConnection> connection = host_->connection(1);
    QObject::connect(host_.get(), &rinkle::RinkleApplication::MessageEvent, [&] {
        if (!released) {
            released = true;
            delete host_.release(); // a client that drops the object inside a handler
        }
    });
    // Two lines in one read: the second arrives after the host is gone.
    bob.send("PRIVMSG tamble :first\r\nPRIVMSG tamble :second");
    ASSERT_TRUE(waitUntil([&] { return released; }, 30000));
    EXPECT_TRUE(waitUntil([&] { return host.isNull() && connection.isNull(); }, 30000));
}

TEST(HostTlsTest, VerifiesCertificatesAndAcceptsASelfSignedOneOnlyWhenAsked) {
    FreshSettings xdg;
    NgircdServer server;
    ASSERT_TRUE(server.start(true)) << server.log().toStdString();
    RawClient occupant; // holds the first nickname: the host falls back to the second
    ASSERT_TRUE(occupant.connectTo(server.port()) && occupant.registerAs("tamble"));
    const QByteArray port = QByteArray::number(server.tlsPort());
    writeServerSets("[strict]\nhost = 127.0.0.1\nport = " + port +
                    "\ntls = yes\nnick = tamble\nreconnect_min_ms = 60000\n"
                    "[self signed]\nhost = 127.0.0.1\nport = " +
                    port + "\ntls = yes\ntls_accept_self_signed = yes\nnick = tamble, tamble2\n");
    IrcHost host;
    ASSERT_EQ(host.SettingCount(), 2);
    bindLikeTheBridge(host);
    host.OpenSetting(1);
    host.ConnectSetting(1);
    host.OpenSetting(2);
    host.ConnectSetting(2);
    ASSERT_TRUE(waitUntil([&] { return IsVbTrue(host.IsConnected(2)); }, 60000));
    QString me;
    EXPECT_EQ(host.ExecuteScript(2, QStringLiteral("/comresult $me"), me), -1);
    EXPECT_EQ(me, QStringLiteral("tamble2"));
    ASSERT_TRUE(waitUntil([&] { return host.connection(1)->tlsRefusals() > 0; }, 60000));
    EXPECT_FALSE(IsVbTrue(host.IsConnected(1)));
}

TEST(HostRegistration, CreateObjectMakesAHostFromTheUsersFile) {
    FreshSettings xdg;
    writeServerSets(
        "[one]\nhost = 127.0.0.1\nport = 1\n$autoconnectonboot = 1\n$autochannel = #a #b\n"
        "password = hidden\n[two words]\nhost = 127.0.0.1\n");
    rinkle::host::RegisterIrcHost();
    auto obj =
        automation::CreateObjectAs<rinkle::RinkleApplication>(QStringLiteral("rinkle.application"));
    ASSERT_TRUE(obj);
    EXPECT_EQ(obj->SettingCount(), 2);
    EXPECT_EQ(obj->SettingNumber(QStringLiteral("TWO WORDS")), 2);
    EXPECT_EQ(obj->SettingNumber(QStringLiteral("three")), 0);
    QString v;
    EXPECT_TRUE(IsVbTrue(obj->SettingValue(1, QStringLiteral("$autoconnectonboot"), v)));
    EXPECT_EQ(v, QStringLiteral("1"));
    EXPECT_TRUE(IsVbTrue(obj->SettingValue(1, QStringLiteral("$autochannel"), v)));
    EXPECT_EQ(v, QStringLiteral("#a #b"));
    EXPECT_TRUE(IsVbTrue(obj->SettingValue(2, QStringLiteral("$autoconnectonboot"), v)));
    EXPECT_EQ(v, QStringLiteral("0"));
    EXPECT_TRUE(IsVbTrue(obj->SettingValue(2, QStringLiteral("$autochannel"), v)));
    EXPECT_EQ(v, QString());
    EXPECT_FALSE(IsVbTrue(obj->SettingValue(1, QStringLiteral("password"), v)));
    EXPECT_TRUE(v.isEmpty());
    EXPECT_FALSE(IsVbTrue(obj->SettingValue(9, QStringLiteral("$autochannel"), v)));
    QList<qint32> data(6, 7);
    qint32 param = 0;
    obj->GetInfo(1, QStringLiteral("WINDOW"), param, data);
    EXPECT_EQ(data[1], 0);
    EXPECT_EQ(data[2], 0);
    // Commands on a set that never connected do nothing.
    EXPECT_EQ(obj->ExecuteScript(1, QStringLiteral("/whois bob\r\n"), v), 0);
    obj->JoinSetting(1, QStringLiteral("#a"));
    obj->DisconnectSetting(2);
    EXPECT_FALSE(IsVbTrue(obj->IsConnected(1)));
    automation::UnregisterClass(QStringLiteral("RINKLE.Application"));
}

} // namespace
