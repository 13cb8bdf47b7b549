#pragma once

#include "HiveFormat.h"

#include <QString>

namespace hive {

// The current user's hive: one text file shared by every process of the user.
//
// Every change takes an exclusive lock (flock on "<file>.lock"), reads the file,
// writes a new one, syncs it and renames it over the old one, so that a crash
// never leaves a half-written file and two processes writing at once never lose
// each other's values. Each replace first keeps the file it replaces as
// "<file>.bak". A change that would make the file larger than kMaxHiveFileSize
// is refused (false, and a message on standard error), the file left as it was.
//
// A damaged file is kept as "<file>.broken-<time>" and replaced by every line
// of it that parses; when it is truncated or not readable at all, those lines
// are added to the values of "<file>.bak". Each left-out line is named with its
// number on standard error.
class Hive {
public:
    explicit Hive(QString filePath);

    // $XDG_CONFIG_HOME/lumito2/hkcu.reg (XDG_CONFIG_HOME defaults to ~/.config).
    static QString defaultFilePath();
    // The hive at defaultFilePath(), looked up again at each call.
    static Hive currentUser();

    const QString& filePath() const { return path_; }

    // The value's data, or nothing when the value is absent. Creates the key
    // (and so the file) when it is absent, as opening a registry key does.
    std::optional<QString> read(const QString& keyPath, const QString& valueName);
    // Stores the value, creating the key. False when the file cannot be written
    // or would grow past kMaxHiveFileSize; the file is then left as it was.
    bool write(const QString& keyPath, const QString& valueName, const QString& data);
    // Creates the key if needed. False when the file cannot be written.
    bool ensureKey(const QString& keyPath);

    // The parsed hive as it is on disk now: empty when absent, what a read would
    // see when damaged (the file itself is not repaired).
    HiveData snapshot();

private:
    QString path_;
};

} // namespace hive
