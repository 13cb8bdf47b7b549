#pragma once

#include "TextCodec.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace rinkle::host {

// One named connection of the server-set file.
struct ServerSet {
    QString name; // may hold spaces; unique without regard to case
    QString host;
    quint16 port = 6697;
    bool tls = true;
    bool tlsAcceptSelfSigned = false;
    QString password;  // server password (PASS); empty for none
    QStringList nicks; // the nickname, then its alternatives
    QString user;
    QString realName;
    QString saslAccount; // SASL PLAIN; empty for none
    QString saslPassword;
    TextCodec::Kind encoding = TextCodec::Kind::Utf8;
    QStringList keywords;
    QString window; // caption of a desktop window to follow; empty for none
    // Flood control of the send queue: a burst of lines, then one line per interval.
    int floodBurst = 5;
    int floodIntervalMs = 2000;
    // Reconnection after a lost connection: the first wait, doubled up to the last.
    int reconnectMinMs = 2000;
    int reconnectMaxMs = 300000;
    // Every "key = value" of the set, keys lower-cased, values as written.
    QHash<QString, QString> values;
};

struct ServerSetMessage {
    bool error = false; // an error skips the set it is in; a warning does not
    QString text;       // "<file>:<line>: key "<key>": what is wrong"
};

struct ServerSetFile {
    QList<ServerSet> sets; // in file order: set number i + 1
    QList<ServerSetMessage> messages;
};

// Where the file lives: $XDG_CONFIG_HOME/lumito2/servers.ini (~/.config when
// XDG_CONFIG_HOME is not set).
QString ServerSetFilePath();

// Reads the file. A missing file gives no sets and no message. The file is
// only read, never written.
ServerSetFile LoadServerSets(const QString& path);
// The same from text, with the file name used in messages; fileMode carries the
// QFile::Permissions of the file for the check of who may read a password.
ServerSetFile ParseServerSets(const QByteArray& text, const QString& fileName, int fileMode = 0600);

} // namespace rinkle::host
