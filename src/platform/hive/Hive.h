#pragma once

#include "HiveFormat.h"

#include <QString>

namespace hive {

// The current user's hive: one text file shared by every process of the user.
//
// Every change takes an exclusive lock (flock on "<file>.lock"), reads the file,
// writes a new one, syncs it and renames it over the old one, so that a crash
// never leaves a half-written file and two processes writing at once never lose
// each other's values. A file that cannot be parsed is moved aside to
// "<file>.broken-<time>", reported on standard error, and reads then see an
// empty hive.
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
    // Stores the value, creating the key. False when the file cannot be written.
    bool write(const QString& keyPath, const QString& valueName, const QString& data);
    // Creates the key if needed. False when the file cannot be written.
    bool ensureKey(const QString& keyPath);

    // The parsed hive as it is on disk now (empty when absent or damaged).
    HiveData snapshot();

private:
    QString path_;
};

} // namespace hive
