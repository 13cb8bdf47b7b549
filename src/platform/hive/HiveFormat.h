#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace hive {

// One named text value of a key.
struct HiveValue {
    QString name;
    QString data; // may hold NUL characters; readers cut at the first one
};

struct HiveKey {
    QString path; // as first written, e.g. "SOFTWARE\Torvane\Lumito2"
    QList<HiveValue> values;

    HiveValue* findValue(const QString& name);
    const HiveValue* findValue(const QString& name) const;
};

// The whole per-user hive: keys in the order they were created.
struct HiveData {
    QList<HiveKey> keys;

    HiveKey* findKey(const QString& path);
    const HiveKey* findKey(const QString& path) const;
    HiveKey& ensureKey(const QString& path);
};

// Key paths and value names compare as the registry compares them: ignoring case.
bool sameHiveName(const QString& a, const QString& b);

struct HiveParseError {
    int line = 0; // 1-based; 0 when the error is about the file as a whole
    QString message;
};

// Largest hive file that is read; larger files are refused as damaged.
constexpr qint64 kMaxHiveFileSize = 1024 * 1024;

// Parses the text form. On failure returns nothing and fills *error.
std::optional<HiveData> parseHive(const QByteArray& bytes, HiveParseError* error);

// Writes the text form; parseHive(serializeHive(d)) gives d back.
QByteArray serializeHive(const HiveData& data);

// True when a key path can be stored (no control characters, not empty, no brackets at the ends).
bool isStorableKeyPath(const QString& path);

} // namespace hive
