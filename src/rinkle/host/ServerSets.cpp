#include "ServerSets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <deque>

namespace rinkle::host {

namespace {

std::optional<bool> parseBool(const QString& v) {
    const QString s = v.toLower();
    if (s == u"yes" || s == u"true" || s == u"on" || s == u"1") {
        return true;
    }
    if (s == u"no" || s == u"false" || s == u"off" || s == u"0") {
        return false;
    }
    return std::nullopt;
}

QStringList splitList(const QString& v, bool spacesToo) {
    QStringList out;
    const QStringList parts = v.split(u',');
    for (const QString& part : parts) {
        if (spacesToo) {
            for (const QString& w : part.split(u' ', Qt::SkipEmptyParts)) {
                out.append(w.trimmed());
            }
        } else if (!part.trimmed().isEmpty()) {
            out.append(part.trimmed());
        }
    }
    out.removeAll(QString());
    return out;
}

bool validWireWord(const QString& s) {
    if (s.isEmpty() || s.startsWith(u':')) {
        return false;
    }
    for (QChar c : s) {
        if (c == u' ' || c == u'\r' || c == u'\n' || c == u'\0' || c == u',') {
            return false;
        }
    }
    return true;
}

const QSet<QString>& knownKeys() {
    static const QSet<QString> keys = {
        QStringLiteral("host"),
        QStringLiteral("port"),
        QStringLiteral("tls"),
        QStringLiteral("tls_accept_self_signed"),
        QStringLiteral("password"),
        QStringLiteral("nick"),
        QStringLiteral("user"),
        QStringLiteral("realname"),
        QStringLiteral("sasl_account"),
        QStringLiteral("sasl_password"),
        QStringLiteral("encoding"),
        QStringLiteral("keywords"),
        QStringLiteral("window"),
        QStringLiteral("flood_burst"),
        QStringLiteral("flood_interval_ms"),
        QStringLiteral("reconnect_min_ms"),
        QStringLiteral("reconnect_max_ms"),
    };
    return keys;
}

struct PendingSet {
    ServerSet set;
    int line = 0;
    bool bad = false;
    QHash<QString, int> keyLines;
};

} // namespace

QString ServerSetFilePath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty()) {
        base = QDir::homePath() + QStringLiteral("/.config");
    }
    return base + QStringLiteral("/lumito2/servers.ini");
}

ServerSetFile LoadServerSets(const QString& path) {
    QFile f(path);
    if (!f.exists()) {
        return {};
    }
    if (!f.open(QIODevice::ReadOnly)) {
        ServerSetFile out;
        out.messages.append(
            {true, QStringLiteral("%1: cannot be read: %2").arg(path, f.errorString())});
        return out;
    }
    const QByteArray text = f.read(1 << 20);
    ServerSetFile out = ParseServerSets(text, path, int(f.permissions()));
    if (!f.atEnd()) {
        out.messages.append(
            {true, QStringLiteral("%1: longer than 1 MiB; the rest is not read").arg(path)});
    }
    return out;
}

ServerSetFile ParseServerSets(const QByteArray& text, const QString& fileName, int fileMode) {
    ServerSetFile out;
    std::deque<PendingSet> pending; // stable addresses for current
    QSet<QString> names;
    PendingSet* current = nullptr;

    auto message = [&](bool error, int line, const QString& key, const QString& what) {
        QString t = QStringLiteral("%1:%2: ").arg(fileName).arg(line);
        if (!key.isEmpty()) {
            t += QStringLiteral("key \"%1\": ").arg(key);
        }
        out.messages.append({error, t + what});
    };

    const QList<QByteArray> lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        QByteArray raw = lines[i];
        if (raw.endsWith('\r')) {
            raw.chop(1);
        }
        if (i == 0 && raw.startsWith("\xEF\xBB\xBF")) {
            raw.remove(0, 3);
        }
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';')) {
            continue;
        }
        if (line.contains(QChar(0xFFFD)) || raw.contains('\0')) {
            message(true, lineNo, QString(), QStringLiteral("the line is not UTF-8 text"));
            if (current) {
                current->bad = true;
            }
            continue;
        }
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']')) {
                message(true, lineNo, QString(), QStringLiteral("a set name must end with \"]\""));
                current = nullptr;
                continue;
            }
            const QString name = line.mid(1, line.size() - 2).trimmed();
            if (name.isEmpty()) {
                message(true, lineNo, QString(), QStringLiteral("the set has no name"));
                current = nullptr;
                continue;
            }
            if (names.contains(name.toLower())) {
                message(true, lineNo, QString(),
                        QStringLiteral("the set \"%1\" is named twice; the second one is skipped")
                            .arg(name));
                pending.emplace_back();
                current = &pending.back();
                current->bad = true;
                continue;
            }
            names.insert(name.toLower());
            pending.emplace_back();
            current = &pending.back();
            current->set.name = name;
            current->line = lineNo;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0) {
            message(true, lineNo, QString(),
                    QStringLiteral("expected \"key = value\" or \"[set name]\""));
            if (current) {
                current->bad = true;
            }
            continue;
        }
        const QString key = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        if (!current) {
            message(true, lineNo, key, QStringLiteral("stands before the first \"[set name]\""));
            continue;
        }
        if (current->set.values.contains(key)) {
            message(true, lineNo, key,
                    QStringLiteral("given twice in the set (first on line %1)")
                        .arg(current->keyLines.value(key)));
            current->bad = true;
            continue;
        }
        current->set.values.insert(key, value);
        current->keyLines.insert(key, lineNo);
        if (!key.startsWith(u'$') && !knownKeys().contains(key)) {
            message(false, lineNo, key, QStringLiteral("is not a known key; it is ignored"));
        }
    }

    for (PendingSet& p : pending) {
        if (p.set.name.isEmpty()) {
            continue; // a skipped duplicate
        }
        ServerSet& s = p.set;
        const auto& v = s.values;
        auto bad = [&](const QString& key, const QString& what) {
            message(true, p.keyLines.value(key, p.line), key,
                    what + QStringLiteral("; the set \"%1\" is skipped").arg(s.name));
            p.bad = true;
        };
        auto intValue = [&](const QString& key, int lo, int hi, int& target) {
            if (!v.contains(key)) {
                return;
            }
            bool ok = false;
            const int n = v.value(key).toInt(&ok);
            if (!ok || n < lo || n > hi) {
                bad(key, QStringLiteral("\"%1\" is not a whole number from %2 to %3")
                             .arg(v.value(key))
                             .arg(lo)
                             .arg(hi));
            } else {
                target = n;
            }
        };

        s.host = v.value(QStringLiteral("host"));
        if (s.host.isEmpty() || s.host.contains(u' ')) {
            bad(QStringLiteral("host"), s.host.isEmpty() ? QStringLiteral("is missing or empty")
                                                         : QStringLiteral("holds a space"));
        }
        std::optional<bool> tls;
        if (v.contains(QStringLiteral("tls"))) {
            tls = parseBool(v.value(QStringLiteral("tls")));
            if (!tls) {
                bad(QStringLiteral("tls"),
                    QStringLiteral("\"%1\" is not yes or no").arg(v.value(QStringLiteral("tls"))));
            }
        }
        int port = 0;
        intValue(QStringLiteral("port"), 1, 65535, port);
        if (port == 0) {
            port = tls.value_or(true) ? 6697 : 6667;
        }
        s.port = quint16(port);
        s.tls = tls.value_or(port == 6697);
        if (v.contains(QStringLiteral("tls_accept_self_signed"))) {
            const auto b = parseBool(v.value(QStringLiteral("tls_accept_self_signed")));
            if (!b) {
                bad(QStringLiteral("tls_accept_self_signed"), QStringLiteral("is not yes or no"));
            }
            s.tlsAcceptSelfSigned = b.value_or(false);
        }
        s.password = v.value(QStringLiteral("password"));
        s.nicks = splitList(v.value(QStringLiteral("nick")), true);
        if (s.nicks.isEmpty()) {
            const QString login = qEnvironmentVariable("USER", QStringLiteral("lumito"));
            s.nicks.append(login.isEmpty() ? QStringLiteral("lumito") : login);
        }
        for (const QString& n : s.nicks) {
            if (!validWireWord(n) || n.startsWith(u'#') || n.startsWith(u'&')) {
                bad(QStringLiteral("nick"),
                    QStringLiteral("\"%1\" is not a usable nickname").arg(n));
                break;
            }
        }
        s.user = v.value(QStringLiteral("user"), s.nicks.value(0));
        if (!validWireWord(s.user) || s.user.contains(u'@')) {
            bad(QStringLiteral("user"),
                QStringLiteral("\"%1\" is not a usable user name").arg(s.user));
        }
        s.realName = v.value(QStringLiteral("realname"), s.user);
        s.saslAccount = v.value(QStringLiteral("sasl_account"));
        s.saslPassword = v.value(QStringLiteral("sasl_password"));
        if (s.saslAccount.isEmpty() != s.saslPassword.isEmpty()) {
            bad(s.saslAccount.isEmpty() ? QStringLiteral("sasl_account")
                                        : QStringLiteral("sasl_password"),
                QStringLiteral("SASL needs both sasl_account and sasl_password"));
        }
        if (v.contains(QStringLiteral("encoding"))) {
            const auto kind = TextCodec::kindForName(v.value(QStringLiteral("encoding")));
            if (!kind) {
                bad(QStringLiteral("encoding"),
                    QStringLiteral("\"%1\" is not UTF-8, ISO-2022-JP or CP932")
                        .arg(v.value(QStringLiteral("encoding"))));
            } else {
                s.encoding = *kind;
            }
        }
        s.keywords = splitList(v.value(QStringLiteral("keywords")), false);
        s.window = v.value(QStringLiteral("window"));
        intValue(QStringLiteral("flood_burst"), 1, 100, s.floodBurst);
        intValue(QStringLiteral("flood_interval_ms"), 1, 60000, s.floodIntervalMs);
        intValue(QStringLiteral("reconnect_min_ms"), 1, 3600000, s.reconnectMinMs);
        intValue(QStringLiteral("reconnect_max_ms"), 1, 86400000, s.reconnectMaxMs);
        if (s.reconnectMaxMs < s.reconnectMinMs) {
            s.reconnectMaxMs = s.reconnectMinMs;
        }
        if (p.bad) {
            continue;
        }
        out.sets.append(s);
    }

    bool holdsSecret = false;
    for (const ServerSet& s : std::as_const(out.sets)) {
        holdsSecret = holdsSecret || !s.password.isEmpty() || !s.saslPassword.isEmpty();
    }
    const int othersRead = int(QFile::ReadGroup | QFile::ReadOther);
    if (holdsSecret && (fileMode & othersRead) != 0) {
        out.messages.append(
            {false, QStringLiteral("%1: holds a password and other users may read it; "
                                   "make it private with: chmod 600 %1")
                        .arg(fileName)});
    }
    return out;
}

} // namespace rinkle::host
