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

// What can be read from a file that may be damaged.
//
//   Lumito2 Hive 1            readable: the header is there
//   [A]
//   "x"="1"                   kept
//   "y"="2                    errors: {4, "missing closing quote"}, left out
//   [B                        errors: {5, ...}; the values up to the next good
//   "z"="3"                   key line have no key and are left out too
//   (no "; end")              whole == false, one more error (truncated)
//
// A file without the header, or one larger than kMaxHiveFileSize, is not read
// at all (readable == false). parseHive accepts exactly the files that give a
// readable, whole salvage with no errors, and both give the same data.
struct HiveSalvage {
    HiveData data;                // every line that parses
    QList<HiveParseError> errors; // in line order; line 0 for the file as a whole
    bool readable = false;        // false: damaged beyond salvage, data is empty
    bool whole = false;           // ends with the "; end" line: not truncated
};
HiveSalvage salvageHive(const QByteArray& bytes);

// Writes the text form; parseHive(serializeHive(d)) gives d back.
QByteArray serializeHive(const HiveData& data);

// True when a key path can be stored (no control characters, not empty, no brackets at the ends).
bool isStorableKeyPath(const QString& path);

} // namespace hive
