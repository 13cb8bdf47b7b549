#pragma once

#include "fakes/TestSupport.h"
#include "rinkle/host/IrcHost.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <memory>

namespace lm2test {

// Records the events of a host as short texts:
//   "IRC <set>|<kind>|<text>", "MSG <set>|<type>|<channel>|<nick>|<address>|<text>",
//   "NUM <set>|<numeric>|<text>", "CTCP <set>|<type>|<channel>|<nick>|<address>|<text>",
//   "RINKLE <set>|<tp>|<data...>"
class HostRecorder {
public:
    explicit HostRecorder(rinkle::RinkleApplication& host) {
        using R = rinkle::RinkleApplication;
        QObject::connect(&host, &R::IRCEvent, [this](const QString& s, qint32 k, const QString& t) {
            add(QStringLiteral("IRC %1|%2|%3").arg(s).arg(k).arg(t));
        });
        QObject::connect(
            &host, &R::MessageEvent,
            [this](const QString& s, const QString& c, const QString& n, const QString& a, qint16 t,
                   const QString& m) {
                add(QStringLiteral("MSG %1|%2|%3|%4|%5|%6").arg(s).arg(t).arg(c, n, a, m));
            });
        QObject::connect(&host, &R::NumericMessageEvent,
                         [this](const QString& s, qint32 n, const QString& m) {
                             add(QStringLiteral("NUM %1|%2|%3").arg(s).arg(n).arg(m));
                         });
        QObject::connect(
            &host, &R::CTCPMessageEvent,
            [this](const QString& s, const QString& c, const QString& n, const QString& a, qint16 t,
                   const QString& m) {
                add(QStringLiteral("CTCP %1|%2|%3|%4|%5|%6").arg(s).arg(t).arg(c, n, a, m));
            });
        QObject::connect(&host, &R::RinkleEvent,
                         [this](const QString& s, const QString& tp, const QVariantList& d) {
                             QStringList parts;
                             for (const QVariant& v : d) {
                                 parts.append(v.toString());
                             }
                             add(QStringLiteral("RINKLE %1|%2|%3").arg(s, tp, parts.join(u'|')));
                         });
    }

    QStringList events;

    // Waits for an event that starts with the text (from the last match on);
    // true when it came.
    bool waitFor(const QString& prefix, int timeoutMs = 30000) {
        return waitUntil(
            [&] {
                for (; next_ < events.size(); ++next_) {
                    if (events[next_].startsWith(prefix)) {
                        ++next_;
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
    }
    int count(const QString& prefix) const {
        int n = 0;
        for (const QString& e : events) {
            n += e.startsWith(prefix) ? 1 : 0;
        }
        return n;
    }
    QString dump() const { return events.join(u'\n'); }

private:
    void add(const QString& e) { events.append(e); }
    qsizetype next_ = 0;
};

// Writes the server-set file where the host reads it.
inline QString writeServerSets(const QByteArray& text) {
    const QString path = rinkle::host::ServerSetFilePath();
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text);
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

// Binds a host as the bridge does: switches 1, 3, 2, 5, 4, 6 (4 off), then Attach.
inline void bindLikeTheBridge(rinkle::RinkleApplication& host) {
    for (int id : {1, 3, 2, 5, 4, 6}) {
        host.SetSwitch(id, id == 4 ? VbFalse : VbTrue);
    }
    host.Attach();
}

} // namespace lm2test
