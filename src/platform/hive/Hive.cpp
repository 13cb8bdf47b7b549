#include "Hive.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hive {

namespace {

// Holds flock() on the hive's lock file for the lifetime of the object.
class FileLock {
public:
    FileLock(const QString& lockPath, int operation) {
        fd_ = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            return;
        }
        while (::flock(fd_, operation) != 0) {
            if (errno != EINTR) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~FileLock() {
        if (fd_ >= 0) {
            ::close(fd_); // releases the lock
        }
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

void report(const QString& text) {
    std::fprintf(stderr, "lumito2: %s\n", text.toLocal8Bit().constData());
}

bool ensureParentDir(const QString& path) {
    return QDir().mkpath(QFileInfo(path).absolutePath());
}

// Reads the whole file. Absent file: empty array and true.
bool readAll(const QString& path, QByteArray* out, bool* exists) {
    out->clear();
    *exists = false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT;
    }
    *exists = true;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ::close(fd);
            return false;
        }
        if (n == 0) {
            break;
        }
        out->append(buf, n);
        if (out->size() > kMaxHiveFileSize) {
            break; // the parser refuses it; no need to read more
        }
    }
    ::close(fd);
    return true;
}

bool writeAllSynced(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += n;
        left -= n;
    }
    return ::fsync(fd) == 0;
}

void removeStaleTemporaries(const QString& path) {
    const QFileInfo fi(path);
    QDir dir(fi.absolutePath());
    const QStringList stale =
        dir.entryList({fi.fileName() + QStringLiteral(".tmp-*")}, QDir::Files | QDir::Hidden);
    for (const QString& name : stale) {
        dir.remove(name);
    }
}

// Replaces the file with the new contents: temporary file, fsync, rename, fsync of the folder.
bool replaceFile(const QString& path, const QByteArray& bytes) {
    removeStaleTemporaries(path);
    const QString tmp = path + QStringLiteral(".tmp-%1").arg(::getpid());
    const QByteArray tmpName = QFile::encodeName(tmp);
    const int fd = ::open(tmpName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        report(QStringLiteral("cannot write %1: %2")
                   .arg(tmp, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    const bool written = writeAllSynced(fd, bytes);
    ::close(fd);
    if (!written || ::rename(tmpName.constData(), QFile::encodeName(path).constData()) != 0) {
        report(QStringLiteral("cannot write %1: %2")
                   .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        ::unlink(tmpName.constData());
        return false;
    }
    const int dirFd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

// Moves a damaged file aside; never overwrites an earlier copy.
void keepAside(const QString& path, const QString& why) {
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
    QString target = path + QStringLiteral(".broken-") + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n) {
        target = path + QStringLiteral(".broken-%1-%2").arg(stamp).arg(n);
    }
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) == 0) {
        report(QStringLiteral("settings file %1 cannot be read (%2); it was kept as %3 and the "
                              "defaults are used")
                   .arg(path, why, target));
    } else {
        report(QStringLiteral("settings file %1 cannot be read (%2) and cannot be moved aside: %3")
                   .arg(path, why, QString::fromLocal8Bit(std::strerror(errno))));
    }
}

enum class Load { Ok, Absent, Damaged, IoError };

// Loads the hive file. The caller holds the lock (shared for reading, exclusive
// when it may move a damaged file aside).
Load loadLocked(const QString& path, HiveData* data, bool mayMoveAside) {
    QByteArray bytes;
    bool exists = false;
    *data = HiveData{};
    if (!readAll(path, &bytes, &exists)) {
        report(QStringLiteral("cannot read settings file %1: %2")
                   .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return Load::IoError;
    }
    if (!exists) {
        return Load::Absent;
    }
    HiveParseError err;
    auto parsed = parseHive(bytes, &err);
    if (!parsed) {
        const QString why = err.line > 0
                                ? QStringLiteral("line %1: %2").arg(err.line).arg(err.message)
                                : err.message;
        if (mayMoveAside) {
            keepAside(path, why);
        }
        return Load::Damaged;
    }
    *data = std::move(*parsed);
    return Load::Ok;
}

} // namespace

Hive::Hive(QString filePath) : path_(std::move(filePath)) {}

QString Hive::defaultFilePath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.config");
    }
    return base + QStringLiteral("/lumito2/hkcu.reg");
}

Hive Hive::currentUser() {
    return Hive(defaultFilePath());
}

HiveData Hive::snapshot() {
    HiveData data;
    if (!QFileInfo::exists(path_)) {
        return data;
    }
    FileLock lock(path_ + QStringLiteral(".lock"), LOCK_SH);
    loadLocked(path_, &data, false);
    return data;
}

std::optional<QString> Hive::read(const QString& keyPath, const QString& valueName) {
    if (!ensureParentDir(path_)) {
        return std::nullopt;
    }
    HiveData data;
    {
        FileLock lock(path_ + QStringLiteral(".lock"), LOCK_SH);
        if (lock.held() && loadLocked(path_, &data, false) == Load::Ok) {
            if (const HiveKey* key = data.findKey(keyPath)) {
                if (const HiveValue* v = key->findValue(valueName)) {
                    return v->data;
                }
                return std::nullopt;
            }
        }
    }
    // The key is absent (or the file is absent or damaged): create it, as opening would.
    ensureKey(keyPath);
    return std::nullopt;
}

bool Hive::ensureKey(const QString& keyPath) {
    if (!isStorableKeyPath(keyPath) || !ensureParentDir(path_)) {
        return false;
    }
    FileLock lock(path_ + QStringLiteral(".lock"), LOCK_EX);
    if (!lock.held()) {
        return false;
    }
    HiveData data;
    if (loadLocked(path_, &data, true) == Load::IoError) {
        return false;
    }
    if (data.findKey(keyPath)) {
        return true;
    }
    data.ensureKey(keyPath);
    return replaceFile(path_, serializeHive(data));
}

bool Hive::write(const QString& keyPath, const QString& valueName, const QString& value) {
    if (!isStorableKeyPath(keyPath) || !ensureParentDir(path_)) {
        return false;
    }
    FileLock lock(path_ + QStringLiteral(".lock"), LOCK_EX);
    if (!lock.held()) {
        return false;
    }
    HiveData data;
    if (loadLocked(path_, &data, true) == Load::IoError) {
        return false;
    }
    HiveKey& key = data.ensureKey(keyPath);
    if (HiveValue* v = key.findValue(valueName)) {
        v->data = value;
    } else {
        key.values.append(HiveValue{valueName, value});
    }
    return replaceFile(path_, serializeHive(data));
}

} // namespace hive
