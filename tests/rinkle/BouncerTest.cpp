// The host attached to a ZNC bouncer, where the user also chats from another
// client of the same bouncer.
#include "HostRecorder.h"
#include "IrcFixtures.h"

#include <gtest/gtest.h>

using namespace lm2test;
using rinkle::host::IrcHost;

namespace {

TEST(Bouncer, MessagesFromTheUsersOtherClientArriveAsTheUsersOwn) {
    FreshSettings xdg;
    NgircdServer server;
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    ZncBouncer znc;
    ASSERT_TRUE(znc.start(server.port())) << znc.log().toStdString();

    RawClient bob; // on the network itself
    ASSERT_TRUE(bob.connectTo(server.port()) && bob.registerAs("bob"));
    bob.send("JOIN #znc");

    writeServerSets("[bouncer]\nhost = 127.0.0.1\nport = " + QByteArray::number(znc.port()) +
                    "\ntls = no\nnick = tester\npassword = " + ZncBouncer::password() +
                    "\nflood_interval_ms = 100\n");
    IrcHost host;
    HostRecorder rec(host);
    bindLikeTheBridge(host);
    host.OpenSetting(1);
    host.ConnectSetting(1);
    ASSERT_TRUE(waitUntil([&] { return IsVbTrue(host.IsConnected(1)); }, 60000))
        << znc.log().toStdString();
    // The bouncer brings its channel along.
    ASSERT_TRUE(rec.waitFor("IRC bouncer|5|tester ", 60000)) << rec.dump().toStdString();
    ASSERT_TRUE(waitUntil(
        [&] {
            QString list;
            qint32 count = 0;
            host.ChannelUsers(1, QStringLiteral("#znc"), list, count);
            return list.contains(QStringLiteral("bob"));
        },
        60000))
        << rec.dump().toStdString();

    RawClient phone; // the user's other client of the same bouncer
    ASSERT_TRUE(phone.connectTo(znc.port()) && phone.registerAs("tester", ZncBouncer::password()));
    phone.send("PRIVMSG #znc :written on my phone");
    phone.send("PRIVMSG bob :private, from my phone");
    ASSERT_TRUE(rec.waitFor("MSG bouncer|0|#znc|tester|~tester@127.0.0.1|written on my phone"))
        << rec.dump().toStdString();
    ASSERT_TRUE(rec.waitFor("MSG bouncer|0|bob|tester|~tester@127.0.0.1|private, from my phone"))
        << rec.dump().toStdString();
    QString me;
    ASSERT_EQ(host.ExecuteScript(1, QStringLiteral("/comresult $me"), me), -1);
    EXPECT_EQ(me, QStringLiteral("tester"));

    // Someone else on the network.
    bob.send("PRIVMSG #znc :hello tester");
    ASSERT_TRUE(rec.waitFor("MSG bouncer|0|#znc|bob|~bob@127.0.0.1|hello tester"));

    // What the host itself sends is raised once, whether or not the bouncer echoes it.
    ASSERT_EQ(host.ExecuteScript(1, QStringLiteral("/msg #znc from the host"), me), -1);
    EXPECT_FALSE(bob.waitForContaining("PRIVMSG #znc :from the host").isEmpty());
    ASSERT_TRUE(rec.waitFor("MSG bouncer|0|#znc|tester|"));
    bob.send("PRIVMSG #znc :after");
    ASSERT_TRUE(rec.waitFor("MSG bouncer|0|#znc|bob|~bob@127.0.0.1|after"));
    int fromHost = 0;
    for (const QString& e : rec.events) {
        fromHost +=
            e.startsWith(u"MSG bouncer|0|#znc|tester|") && e.endsWith(u"|from the host") ? 1 : 0;
    }
    EXPECT_EQ(fromHost, 1) << rec.dump().toStdString();
}

} // namespace
