// The connection's transport against a scripted server on loopback: how lines
// are cut from the stream, over-long lines, and the send queue.
#include "HostRecorder.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace lm2test;
using rinkle::host::IrcHost;

namespace {

// A listening socket that the test drives line by line as the IRC server.
class ScriptedServer {
public:
    ScriptedServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            peer_ = server_.nextPendingConnection();
            QObject::connect(peer_, &QTcpSocket::readyRead, [this] {
                buffer_ += peer_->readAll();
                qsizetype nl;
                while ((nl = buffer_.indexOf("\r\n")) >= 0) {
                    received.append(buffer_.left(nl));
                    buffer_.remove(0, nl + 2);
                }
            });
        });
    }
    quint16 port() const { return server_.serverPort(); }
    bool waitForClient() {
        return waitUntil([&] { return peer_ != nullptr; }, 30000);
    }
    void write(const QByteArray& bytes) {
        peer_->write(bytes);
        peer_->flush();
    }
    int count(const QByteArray& prefix) const {
        int n = 0;
        for (const QByteArray& l : received) {
            n += l.startsWith(prefix) ? 1 : 0;
        }
        return n;
    }
    QList<QByteArray> received;

private:
    QTcpServer server_;
    QTcpSocket* peer_ = nullptr;
    QByteArray buffer_;
};

class TransportTest : public ::testing::Test {
protected:
    virtual int floodIntervalMs() const { return 50; }
    void SetUp() override {
        writeServerSets(
            "[scripted]\nhost = 127.0.0.1\nport = " + QByteArray::number(server_.port()) +
            "\ntls = no\nnick = me\nflood_burst = 5\nflood_interval_ms = " +
            QByteArray::number(floodIntervalMs()) + "\n");
        host_ = std::make_unique<IrcHost>();
        rec_ = std::make_unique<HostRecorder>(*host_);
        bindLikeTheBridge(*host_);
        host_->OpenSetting(1);
        host_->ConnectSetting(1);
        ASSERT_TRUE(server_.waitForClient());
        ASSERT_TRUE(waitUntil([&] { return server_.count("USER ") == 1; }, 30000));
        server_.write(":srv 001 me :Welcome\r\n");
        ASSERT_TRUE(waitUntil([&] { return IsVbTrue(host_->IsConnected(1)); }, 30000));
    }

    FreshSettings xdg_;
    ScriptedServer server_;
    std::unique_ptr<IrcHost> host_;
    std::unique_ptr<HostRecorder> rec_;
};

TEST_F(TransportTest, LinesAreCutFromTheStreamAndOverlongOnesDropped) {
    EXPECT_EQ(server_.received.value(0), QByteArray("CAP LS 302"));
    // A line in three pieces, bare LF endings, and an over-long line with
    // valid lines on both sides of it.
    server_.write(":a!u@h PRIVMSG me :one");
    server_.write(" piece");
    server_.write(" at a time\r\n:a!u@h PRIVMSG me :bare lf\n");
    server_.write(":a!u@h PRIVMSG me :before\r\n:a!u@h PRIVMSG me :" + QByteArray(40000, 'x'));
    server_.write(QByteArray(40000, 'y') + "\r\n:a!u@h PRIVMSG me :after\r\n");
    ASSERT_TRUE(rec_->waitFor("MSG scripted|0|a|a|u@h|one piece at a time"));
    ASSERT_TRUE(rec_->waitFor("MSG scripted|0|a|a|u@h|bare lf"));
    ASSERT_TRUE(rec_->waitFor("MSG scripted|0|a|a|u@h|before"));
    ASSERT_TRUE(rec_->waitFor("MSG scripted|0|a|a|u@h|after"));
    EXPECT_EQ(rec_->count("MSG scripted|0|a|a|u@h|xxx"), 0);
    EXPECT_EQ(rec_->count("MSG scripted|0|a|a|u@h|yyy"), 0);
    // A line with NUL inside is refused; the next one is read.
    const char withNul[] = ":a!u@h PRIVMSG me :nul\0inside\r\nPING :still here\r\n";
    server_.write(QByteArray(withNul, sizeof withNul - 1));
    ASSERT_TRUE(waitUntil([&] { return server_.count("PONG :still here") == 1; }, 30000));
    EXPECT_EQ(rec_->count("MSG scripted|0|a|a|u@h|nul"), 0);
}

TEST_F(TransportTest, TheSendQueueHoldsLinesBeyondTheBurstAndSendsThemAll) {
    server_.received.clear();
    QString r;
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(host_->ExecuteScript(1, QStringLiteral("/msg #c line %1").arg(i), r), -1);
    }
    // Registration spent the burst: everything waits in the queue, in order.
    EXPECT_GE(host_->connection(1)->queuedLines(), 15);
    ASSERT_TRUE(waitUntil([&] { return server_.count("PRIVMSG #c :line ") == 20; }, 60000));
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(server_.received[i], "PRIVMSG #c :line " + QByteArray::number(i));
    }
}

// A queue that drains one line a minute: what leaves at once is only the
// burst, and PONG, which never waits behind it.
class SlowQueueTest : public TransportTest {
protected:
    int floodIntervalMs() const override { return 60000; }
};

TEST_F(SlowQueueTest, PongDoesNotWaitBehindQueuedLines) {
    server_.received.clear();
    QString r;
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(host_->ExecuteScript(1, QStringLiteral("/msg #c line %1").arg(i), r), -1);
    }
    const int queued = host_->connection(1)->queuedLines();
    EXPECT_GE(queued, 15);
    server_.write("PING :now\r\n");
    ASSERT_TRUE(waitUntil([&] { return server_.count("PONG :now") == 1; }, 30000));
    EXPECT_EQ(host_->connection(1)->queuedLines(), queued);
    EXPECT_EQ(server_.count("PRIVMSG #c :line "), 20 - queued);
}

TEST_F(TransportTest, CtcpFloodGetsFewReplies) {
    server_.received.clear();
    QByteArray flood;
    for (int i = 0; i < 50; ++i) {
        flood += ":n" + QByteArray::number(i % 3) + "!u@h PRIVMSG me :\x01PING " +
                 QByteArray::number(i) + "\x01\r\n";
    }
    flood += "PING :done\r\n";
    server_.write(flood);
    ASSERT_TRUE(waitUntil([&] { return server_.count("PONG :done") == 1; }, 30000));
    ASSERT_TRUE(waitUntil([&] { return host_->connection(1)->queuedLines() == 0; }, 30000));
    EXPECT_EQ(rec_->count("CTCP scripted|0|"), 50); // every request reaches the client
    EXPECT_LE(server_.count("NOTICE n"), 4);        // the replies are few
    EXPECT_GE(server_.count("NOTICE n"), 1);
}

} // namespace
