#pragma once

#include "FloodControl.h"
#include "IrcSession.h"
#include "ServerSets.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>

#include <deque>

namespace rinkle::host {

// Receives what one connection raises, with the name of its server set.
class ConnectionListener {
public:
    virtual ~ConnectionListener() = default;
    virtual void ircEvent(const QString& set, qint32 kind, const QString& text) = 0;
    virtual void messageEvent(const QString& set, const QString& channel, const QString& nick,
                              const QString& address, qint16 type, const QString& message) = 0;
    virtual void numericEvent(const QString& set, qint32 numeric, const QString& message) = 0;
    virtual void ctcpEvent(const QString& set, const QString& channel, const QString& nick,
                           const QString& address, qint16 type, const QString& message) = 0;
    virtual void keywordEvent(const QString& set, const QString& channel, const QString& nick) = 0;
    virtual bool answersVersion() const = 0;
};

// The transport of one server set: the socket (plain or TLS), reading lines,
// the send queue with flood control, keep-alive, and reconnection with
// exponential backoff after a lost connection. Nothing here waits: every step
// is a signal or a timer of the event loop.
class IrcConnection : public QObject, private IrcSession::Delegate {
    Q_OBJECT
public:
    // Incoming lines longer than this (tags included) are dropped whole.
    static constexpr int kMaxIncomingLine = 32768;
    static constexpr int kMaxQueuedLines = 2000;
    static constexpr int kPingIdleMs = 120000;
    static constexpr int kPingTimeoutMs = 60000;
    static constexpr int kConnectTimeoutMs = 60000;

    IrcConnection(const ServerSet& set, ConnectionListener& listener, QObject* parent = nullptr);
    ~IrcConnection() override;

    const ServerSet& set() const { return set_; }
    IrcSession& session() { return session_; }
    const IrcSession& session() const { return session_; }

    // Starts connecting unless a connection is up or on its way; connects again
    // by itself after a loss until close() is called.
    void open();
    // Closes the connection and stops reconnecting.
    void close();
    // The user quit: the server will close the link; do not come back.
    void quit(const QString& message);
    // Ends the connection for an owner that is going away: no event reaches
    // the listener any more, and the object deletes itself (later, when a line
    // is being read right now).
    void shutdown();
    bool isRegistered() const { return session_.isRegistered(); }
    bool isActive() const { return wanted_; }
    int queuedLines() const { return int(queue_.size()); }
    int reconnectAttempts() const { return attempts_; }
    // How often a TLS handshake was given up because of the certificate.
    int tlsRefusals() const { return tlsRefusals_; }

private:
    // IrcSession::Delegate
    void sendLine(const QByteArray& line, bool priority) override;
    bool sendCtcpReply(const QByteArray& receiverKey, const QByteArray& line) override;
    void ircEvent(qint32 kind, const QString& text) override;
    void messageEvent(const QString& channel, const QString& nick, const QString& address,
                      qint16 type, const QString& message) override;
    void numericEvent(qint32 numeric, const QString& message) override;
    void ctcpEvent(const QString& channel, const QString& nick, const QString& address, qint16 type,
                   const QString& message) override;
    void keywordEvent(const QString& channel, const QString& nick) override;
    void registered() override;
    void giveUp(const QString& why) override;
    bool answersVersion() const override { return listener_ && listener_->answersVersion(); }

    void connectNow();
    void onConnected();
    void onReadyRead();
    void onDisconnected();
    void onSslErrors(const QList<QSslError>& errors);
    void lost(const QString& why);
    void scheduleReconnect();
    void pump();
    void write(const QByteArray& line);
    void tick();
    void dropSocket();

    ServerSet set_;
    ConnectionListener* listener_;
    IrcSession session_;
    QPointer<QSslSocket> socket_;
    QByteArray inBuffer_;
    bool discarding_ = false;
    int processing_ = 0;
    bool wanted_ = false;
    bool userQuit_ = false;
    bool up_ = false;
    int attempts_ = 0;
    int tlsRefusals_ = 0;

    QElapsedTimer clock_;
    qint64 lastReceived_ = 0;
    qint64 connectStarted_ = 0;
    bool pingSent_ = false;
    TokenBucket bucket_;
    CtcpReplyLimiter ctcpLimiter_;
    std::deque<QByteArray> queue_;
    QTimer pumpTimer_;
    QTimer reconnectTimer_;
    QTimer tickTimer_;
};

} // namespace rinkle::host
