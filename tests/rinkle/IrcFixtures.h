#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace lm2test {

// A port on 127.0.0.1 that nothing listens on right now.
quint16 freeLoopbackPort();

// An ngircd from the system's packages, on loopback ports of its own, with a
// configuration written for the test; stopped by the destructor.
class NgircdServer {
public:
    NgircdServer();
    ~NgircdServer();
    // Starts and waits until the plain (and, with TLS, the TLS) port accepts.
    bool start(bool withTls = false);
    void stop();
    // Stops and starts again on the same ports.
    bool restart();
    quint16 port() const { return port_; }
    quint16 tlsPort() const { return tlsPort_; }
    QString log() const { return log_; }

private:
    bool launch();
    QTemporaryDir dir_;
    std::unique_ptr<QProcess> proc_;
    quint16 port_ = 0;
    quint16 tlsPort_ = 0;
    bool tls_ = false;
    QString log_;
};

// A ZNC bouncer from the system's packages in a temporary data folder, with
// the user "tester" (password "secret") and the network "test" pointed at an
// IRC server on loopback, its channel "#znc" joined.
class ZncBouncer {
public:
    ZncBouncer();
    ~ZncBouncer();
    bool start(quint16 upstreamPort);
    void stop();
    quint16 port() const { return port_; }
    static QByteArray password() { return "tester/test:secret"; }
    QString log() const;

private:
    QTemporaryDir dir_;
    std::unique_ptr<QProcess> proc_;
    quint16 port_ = 0;
};

// The other party: a plain line-based IRC client driven by the test.
class RawClient {
public:
    RawClient();
    ~RawClient();
    bool connectTo(quint16 port);
    // Registers (optionally with a server password and capabilities) and
    // waits for 001.
    bool registerAs(const QByteArray& nick, const QByteArray& password = {},
                    const QByteArray& caps = {});
    void send(const QByteArray& line);
    // Waits until a line received from now on (or, with fromStart, at any
    // time) satisfies the test; returns it, or an empty array on timeout.
    QByteArray waitFor(const std::function<bool(const QByteArray&)>& test, int timeoutMs = 30000,
                       bool fromStart = false);
    QByteArray waitForContaining(const QByteArray& text, int timeoutMs = 30000);
    // Forgets the lines received so far.
    void clear() { seen_ = lines_.size(); }
    const QList<QByteArray>& lines() const { return lines_; }
    bool isConnected() const;

private:
    void read();
    std::unique_ptr<QTcpSocket> socket_;
    QByteArray buffer_;
    QList<QByteArray> lines_;
    qsizetype seen_ = 0;
};

} // namespace lm2test
