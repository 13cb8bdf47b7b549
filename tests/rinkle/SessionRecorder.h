#pragma once

#include "rinkle/host/IrcSession.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace lm2test {

// Records what an IrcSession sends and raises, as short texts:
//   "IRC <kind> <text>", "MSG <type>|<channel>|<nick>|<address>|<text>",
//   "NUM <numeric> <text>", "CTCP <type>|<channel>|<nick>|<address>|<text>",
//   "KEY <channel>|<nick>".
class SessionRecorder : public rinkle::host::IrcSession::Delegate {
public:
    QList<QByteArray> sent;
    QStringList events;
    QList<QByteArray> ctcpReplies;
    bool allowCtcp = true;
    bool version = true;
    int registeredCount = 0;

    void sendLine(const QByteArray& line, bool) override { sent.append(line); }
    bool sendCtcpReply(const QByteArray&, const QByteArray& line) override {
        if (!allowCtcp) {
            return false;
        }
        ctcpReplies.append(line);
        sent.append(line);
        return true;
    }
    void ircEvent(qint32 kind, const QString& text) override {
        events.append(QStringLiteral("IRC %1 %2").arg(kind).arg(text));
    }
    void messageEvent(const QString& channel, const QString& nick, const QString& address,
                      qint16 type, const QString& message) override {
        events.append(
            QStringLiteral("MSG %1|%2|%3|%4|%5").arg(type).arg(channel, nick, address, message));
    }
    void numericEvent(qint32 numeric, const QString& message) override {
        events.append(QStringLiteral("NUM %1 %2").arg(numeric).arg(message));
    }
    void ctcpEvent(const QString& channel, const QString& nick, const QString& address, qint16 type,
                   const QString& message) override {
        events.append(
            QStringLiteral("CTCP %1|%2|%3|%4|%5").arg(type).arg(channel, nick, address, message));
    }
    void keywordEvent(const QString& channel, const QString& nick) override {
        events.append(QStringLiteral("KEY %1|%2").arg(channel, nick));
    }
    void registered() override { ++registeredCount; }
    bool answersVersion() const override { return version; }

    QStringList take() {
        QStringList out = events;
        events.clear();
        return out;
    }
    QStringList eventsStarting(const QString& prefix) const {
        QStringList out;
        for (const QString& e : events) {
            if (e.startsWith(prefix)) {
                out.append(e);
            }
        }
        return out;
    }
};

} // namespace lm2test
