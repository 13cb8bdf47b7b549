#include "IrcConnection.h"

#include <QLoggingCategory>
#include <QRandomGenerator>

#include <algorithm>

Q_LOGGING_CATEGORY(lcIrc, "lumito2.irc")

namespace rinkle::host {

IrcConnection::IrcConnection(const ServerSet& set, ConnectionListener& listener, QObject* parent)
    : QObject(parent), set_(set), listener_(&listener), session_(set_, *this),
      bucket_(set.floodBurst, set.floodIntervalMs) {
    clock_.start();
    pumpTimer_.setSingleShot(true);
    connect(&pumpTimer_, &QTimer::timeout, this, &IrcConnection::pump);
    reconnectTimer_.setSingleShot(true);
    connect(&reconnectTimer_, &QTimer::timeout, this, &IrcConnection::connectNow);
    tickTimer_.setInterval(5000);
    connect(&tickTimer_, &QTimer::timeout, this, &IrcConnection::tick);
}

IrcConnection::~IrcConnection() {
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
        delete socket_;
    }
}

void IrcConnection::open() {
    if (wanted_) {
        return;
    }
    wanted_ = true;
    userQuit_ = false;
    attempts_ = 0;
    connectNow();
}

void IrcConnection::close() {
    wanted_ = false;
    reconnectTimer_.stop();
    if (processing_ > 0) {
        // Called from an event handler while a line is being read: finish that
        // line first, then close.
        QTimer::singleShot(0, this, [this] {
            if (!wanted_) {
                dropSocket();
            }
        });
        return;
    }
    dropSocket();
}

void IrcConnection::shutdown() {
    listener_ = nullptr;
    wanted_ = false;
    userQuit_ = false;
    reconnectTimer_.stop();
    setParent(nullptr);
    if (processing_ > 0) {
        deleteLater();
    } else {
        delete this;
    }
}

void IrcConnection::quit(const QString& message) {
    userQuit_ = true;
    wanted_ = false;
    reconnectTimer_.stop();
    if (up_) {
        session_.quit(message);
    } else {
        close();
    }
}

void IrcConnection::dropSocket() {
    tickTimer_.stop();
    pumpTimer_.stop();
    queue_.clear();
    inBuffer_.clear();
    discarding_ = false;
    up_ = false;
    session_.reset();
    if (socket_) {
        QSslSocket* s = socket_;
        socket_ = nullptr;
        s->disconnect(this);
        // Let what was written (a QUIT) leave, then go.
        connect(s, &QAbstractSocket::disconnected, s, &QObject::deleteLater);
        QTimer::singleShot(3000, s, [s] {
            s->abort();
            s->deleteLater();
        });
        s->disconnectFromHost();
    }
}

void IrcConnection::connectNow() {
    if (!wanted_) {
        return;
    }
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
    }
    auto* s = new QSslSocket(this);
    socket_ = s;
    up_ = false;
    inBuffer_.clear();
    discarding_ = false;
    queue_.clear();
    connect(s, &QAbstractSocket::readyRead, this, &IrcConnection::onReadyRead);
    connect(s, &QAbstractSocket::disconnected, this, &IrcConnection::onDisconnected);
    connect(s, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (socket_ && socket_ == sender()) {
            lost(socket_->errorString());
        }
    });
    connectStarted_ = clock_.elapsed();
    tickTimer_.start();
    if (set_.tls) {
        connect(s, &QSslSocket::encrypted, this, &IrcConnection::onConnected);
        connect(s, &QSslSocket::sslErrors, this, &IrcConnection::onSslErrors);
        s->setPeerVerifyMode(QSslSocket::VerifyPeer);
        s->connectToHostEncrypted(set_.host, set_.port);
    } else {
        connect(s, &QAbstractSocket::connected, this, &IrcConnection::onConnected);
        s->connectToHost(set_.host, set_.port);
    }
    qCInfo(lcIrc) << "connecting" << set_.name << set_.host << set_.port
                  << (set_.tls ? "TLS" : "plain");
}

void IrcConnection::onSslErrors(const QList<QSslError>& errors) {
    if (!set_.tlsAcceptSelfSigned || !socket_) {
        ++tlsRefusals_;
        qCWarning(lcIrc) << set_.name << "TLS certificate refused:" << errors;
        return; // the socket aborts the handshake
    }
    for (const QSslError& e : errors) {
        if (e.error() != QSslError::SelfSignedCertificate &&
            e.error() != QSslError::SelfSignedCertificateInChain) {
            ++tlsRefusals_;
            qCWarning(lcIrc) << set_.name << "TLS certificate refused:" << e.errorString();
            return;
        }
    }
    socket_->ignoreSslErrors(errors);
}

void IrcConnection::onConnected() {
    up_ = true;
    lastReceived_ = clock_.elapsed();
    pingSent_ = false;
    bucket_ = TokenBucket(set_.floodBurst, set_.floodIntervalMs);
    session_.start();
}

void IrcConnection::registered() {
    attempts_ = 0;
    qCInfo(lcIrc) << set_.name << "registered as" << session_.ownNick();
}

void IrcConnection::giveUp(const QString& why) {
    qCWarning(lcIrc) << set_.name << "gives up:" << why;
    close();
}

void IrcConnection::onReadyRead() {
    QPointer<IrcConnection> self(this);
    QSslSocket* s = socket_;
    if (!s) {
        return;
    }
    inBuffer_ += s->readAll();
    lastReceived_ = clock_.elapsed();
    pingSent_ = false;
    ++processing_;
    qsizetype start = 0;
    {
        // The session may call back into us, and a handler may drop the
        // connection, which empties the buffer. The lines are read from a copy
        // that shares the buffer's bytes, so that those stay alive while a line
        // that views them is handled, without copying each line.
        const QByteArray received = inBuffer_;
        while (self && socket_ == s && (wanted_ || userQuit_)) {
            const qsizetype nl = received.indexOf('\n', start);
            if (nl < 0) {
                break;
            }
            const QByteArrayView line = QByteArrayView(received).sliced(start, nl - start);
            const bool skip = discarding_;
            discarding_ = false;
            if (!skip && line.size() <= kMaxIncomingLine) {
                session_.handleLine(line);
            }
            if (!self) {
                return;
            }
            start = nl + 1;
        }
    }
    --processing_;
    if (socket_ != s) {
        return;
    }
    inBuffer_.remove(0, std::min(start, inBuffer_.size()));
    if (inBuffer_.size() > kMaxIncomingLine) {
        // A line without its end that is already too long: drop what we have
        // and the rest of it up to the next line feed.
        inBuffer_.clear();
        discarding_ = true;
    }
}

void IrcConnection::onDisconnected() {
    if (sender() != socket_) {
        return;
    }
    lost(QStringLiteral("the server closed the connection"));
}

void IrcConnection::lost(const QString& why) {
    if (!socket_) {
        return;
    }
    qCInfo(lcIrc) << set_.name << "connection lost:" << why;
    QSslSocket* s = socket_;
    socket_ = nullptr;
    s->disconnect(this);
    s->abort();
    s->deleteLater();
    up_ = false;
    tickTimer_.stop();
    pumpTimer_.stop();
    queue_.clear();
    inBuffer_.clear();
    session_.reset();
    if (userQuit_) {
        wanted_ = false;
    }
    scheduleReconnect();
}

void IrcConnection::scheduleReconnect() {
    if (!wanted_) {
        return;
    }
    const int shift = std::min(attempts_, 20);
    qint64 delay = std::min<qint64>(qint64(set_.reconnectMinMs) << shift, set_.reconnectMaxMs);
    delay += qint64(QRandomGenerator::global()->bounded(0.25) * double(delay)); // spread the herd
    ++attempts_;
    qCInfo(lcIrc) << set_.name << "reconnects in" << delay << "ms";
    reconnectTimer_.start(int(std::min<qint64>(delay, std::numeric_limits<int>::max())));
}

void IrcConnection::tick() {
    const qint64 now = clock_.elapsed();
    if (!up_) {
        if (socket_ && now - connectStarted_ > kConnectTimeoutMs) {
            lost(QStringLiteral("connecting timed out"));
        }
        return;
    }
    if (!session_.isRegistered() && now - connectStarted_ > kConnectTimeoutMs * 2) {
        lost(QStringLiteral("registration timed out"));
        return;
    }
    const qint64 idle = now - lastReceived_;
    if (idle > kPingIdleMs + kPingTimeoutMs) {
        lost(QStringLiteral("no answer to PING"));
    } else if (idle > kPingIdleMs && !pingSent_) {
        pingSent_ = true;
        sendLine("PING :lumito2", true);
    }
}

void IrcConnection::sendLine(const QByteArray& line, bool priority) {
    if (!up_ || !socket_) {
        return;
    }
    if (priority) {
        bucket_.force(clock_.elapsed());
        write(line);
        return;
    }
    if (queue_.size() >= size_t(kMaxQueuedLines)) {
        qCWarning(lcIrc) << set_.name << "send queue full; a line is dropped";
        return;
    }
    queue_.push_back(line);
    pump();
}

bool IrcConnection::sendCtcpReply(const QByteArray& receiverKey, const QByteArray& line) {
    if (!up_ || !ctcpLimiter_.allow(receiverKey, clock_.elapsed())) {
        return false;
    }
    sendLine(line, false);
    return true;
}

void IrcConnection::pump() {
    const qint64 now = clock_.elapsed();
    while (!queue_.empty() && bucket_.tryTake(now)) {
        const QByteArray line = std::move(queue_.front());
        queue_.pop_front();
        write(line);
    }
    if (!queue_.empty() && !pumpTimer_.isActive()) {
        pumpTimer_.start(int(std::max<qint64>(1, bucket_.waitMs(now))));
    }
}

void IrcConnection::write(const QByteArray& line) {
    if (!socket_ || line.isEmpty() || line.size() > IrcSession::kMaxLineBytes ||
        !IsSafeWireText(line)) {
        return;
    }
    socket_->write(line + "\r\n");
}

void IrcConnection::ircEvent(qint32 kind, const QString& text) {
    if (listener_) {
        listener_->ircEvent(set_.name, kind, text);
    }
}

void IrcConnection::messageEvent(const QString& channel, const QString& nick,
                                 const QString& address, qint16 type, const QString& message) {
    if (listener_) {
        listener_->messageEvent(set_.name, channel, nick, address, type, message);
    }
}

void IrcConnection::numericEvent(qint32 numeric, const QString& message) {
    if (listener_) {
        listener_->numericEvent(set_.name, numeric, message);
    }
}

void IrcConnection::ctcpEvent(const QString& channel, const QString& nick, const QString& address,
                              qint16 type, const QString& message) {
    if (listener_) {
        listener_->ctcpEvent(set_.name, channel, nick, address, type, message);
    }
}

void IrcConnection::keywordEvent(const QString& channel, const QString& nick) {
    if (listener_) {
        listener_->keywordEvent(set_.name, channel, nick);
    }
}

} // namespace rinkle::host
