#include "Hive.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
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

Q_LOGGING_CATEGORY(lcHive, "lumito2.hive")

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

// What the user must read (a value not stored, a damaged file and what became
// of it) goes to standard error; diagnostics go to the lcHive category.
void tellUser(const QString& text) {
    std::fprintf(stderr, "lumito2: %s\n", text.toLocal8Bit().constData());
}

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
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

// Makes "<file>.bak" a copy of the file as it is now, atomically: a second
// name for the file (or, where the file system has no hard links, a written
// copy of `current`) under a temporary name, renamed over the old copy.
void keepPrevious(const QString& path, const QByteArray& current) {
    const QByteArray tmpName =
        QFile::encodeName(path + QStringLiteral(".tmp-bak-%1").arg(::getpid()));
    ::unlink(tmpName.constData());
    bool made = ::link(QFile::encodeName(path).constData(), tmpName.constData()) == 0;
    if (!made) {
        const int fd = ::open(tmpName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            made = writeAllSynced(fd, current);
            ::close(fd);
        }
    }
    if (!made || ::rename(tmpName.constData(),
                          QFile::encodeName(path + QStringLiteral(".bak")).constData()) != 0) {
        qCWarning(lcHive) << "cannot keep the previous copy of" << path << ":" << errnoText();
        ::unlink(tmpName.constData());
    }
}

// Replaces the file with the new contents: temporary file, fsync, rename, fsync
// of the folder. With `previous` (the good file being replaced), that file is
// kept as "<file>.bak" first.
bool replaceFile(const QString& path, const QByteArray& bytes, const QByteArray* previous) {
    removeStaleTemporaries(path);
    const QString tmp = path + QStringLiteral(".tmp-%1").arg(::getpid());
    const QByteArray tmpName = QFile::encodeName(tmp);
    const int fd = ::open(tmpName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        tellUser(QStringLiteral("cannot write %1: %2").arg(tmp, errnoText()));
        return false;
    }
    const bool written = writeAllSynced(fd, bytes);
    ::close(fd);
    if (written && previous) {
        keepPrevious(path, *previous);
    }
    if (!written || ::rename(tmpName.constData(), QFile::encodeName(path).constData()) != 0) {
        tellUser(QStringLiteral("cannot write %1: %2").arg(path, errnoText()));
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

// Keeps the damaged file under a new name, never overwriting an earlier copy.
// The file stays in place (a second name), for the caller replaces it with what
// was saved from it; only where hard links fail is it moved. Returns the copy's
// name, or nothing with *why set.
std::optional<QString> keepAside(const QString& path, QString* why) {
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
    QString target = path + QStringLiteral(".broken-") + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n) {
        target = path + QStringLiteral(".broken-%1-%2").arg(stamp).arg(n);
    }
    const QByteArray from = QFile::encodeName(path);
    const QByteArray to = QFile::encodeName(target);
    if (::link(from.constData(), to.constData()) == 0 ||
        ::rename(from.constData(), to.constData()) == 0) {
        return target;
    }
    *why = errnoText();
    return std::nullopt;
}

// Adds the values of `top` to `base`, replacing those of the same name.
void overlay(HiveData& base, const HiveData& top) {
    for (const HiveKey& key : top.keys) {
        HiveKey& into = base.ensureKey(key.path);
        for (const HiveValue& v : key.values) {
            if (HiveValue* old = into.findValue(v.name)) {
                old->data = v.data;
            } else {
                into.values.append(v);
            }
        }
    }
}

std::optional<HiveData> readPrevious(const QString& path) {
    QByteArray bytes;
    bool exists = false;
    if (!readAll(path + QStringLiteral(".bak"), &bytes, &exists) || !exists) {
        return std::nullopt;
    }
    HiveParseError err;
    auto data = parseHive(bytes, &err);
    if (!data) {
        qCWarning(lcHive) << "the previous copy of" << path << "is damaged too:" << err.message;
    }
    return data;
}

QString describe(const HiveParseError& e) {
    return e.line > 0 ? QStringLiteral("line %1: %2").arg(e.line).arg(e.message) : e.message;
}

// Tells the user what was wrong with the file and what was kept of it.
void reportSalvage(const QString& path, const HiveSalvage& salvage,
                   const std::optional<QString>& keptAs, const QString& whyNotKept,
                   bool usedPrevious) {
    constexpr qsizetype kLinesShown = 20;
    for (qsizetype i = 0; i < salvage.errors.size() && i < kLinesShown; ++i) {
        tellUser(QStringLiteral("settings file %1, %2").arg(path, describe(salvage.errors[i])));
    }
    if (salvage.errors.size() > kLinesShown) {
        tellUser(QStringLiteral("settings file %1: %2 more damaged lines")
                     .arg(path)
                     .arg(salvage.errors.size() - kLinesShown));
    }
    QString what = QStringLiteral("settings file %1 is damaged").arg(path);
    what += keptAs ? QStringLiteral("; the original was kept as %1").arg(*keptAs)
                   : QStringLiteral("; the original cannot be kept aside: %1").arg(whyNotKept);
    if (usedPrevious) {
        what += salvage.readable
                    ? QStringLiteral("; its readable lines were added to the previous copy %1.bak")
                    : QStringLiteral("; the previous copy %1.bak is used");
        what = what.arg(path);
    } else if (salvage.readable) {
        what += QStringLiteral("; every readable line is used, the damaged ones are left out");
    } else {
        what += QStringLiteral("; the defaults are used");
    }
    tellUser(what);
}

enum class Load { Ok, Absent, Damaged, IoError };

struct Loaded {
    Load state = Load::Absent;
    HiveData data;    // for a damaged file, what could be saved of it
    QByteArray bytes; // the file as read, when Ok: kept as the previous copy on replace
};

// Loads the hive file. A damaged file gives every line that parses; when it is
// truncated or not readable at all, those lines are added to the previous copy.
// With `repair` (the caller holds the exclusive lock and replaces the file
// next), the damaged file is kept aside and the user told; otherwise (shared
// lock) nothing on disk changes.
Loaded loadLocked(const QString& path, bool repair) {
    Loaded out;
    bool exists = false;
    if (!readAll(path, &out.bytes, &exists)) {
        tellUser(QStringLiteral("cannot read settings file %1: %2").arg(path, errnoText()));
        out.state = Load::IoError;
        return out;
    }
    if (!exists) {
        return out;
    }
    HiveSalvage salvage = salvageHive(out.bytes);
    if (salvage.errors.isEmpty()) {
        out.state = Load::Ok;
        out.data = std::move(salvage.data);
        return out;
    }
    out.state = Load::Damaged;
    out.bytes.clear();
    std::optional<HiveData> previous;
    if (!salvage.readable || !salvage.whole) {
        previous = readPrevious(path);
    }
    if (previous) {
        out.data = std::move(*previous);
        overlay(out.data, salvage.data);
    } else {
        out.data = salvage.data;
    }
    if (repair) {
        QString whyNotKept;
        const std::optional<QString> keptAs = keepAside(path, &whyNotKept);
        reportSalvage(path, salvage, keptAs, whyNotKept, previous.has_value());
    } else {
        qCDebug(lcHive) << path << "is damaged;" << salvage.errors.size()
                        << "errors, first:" << describe(salvage.errors.first());
    }
    return out;
}

// Under the exclusive lock: loads the file (repairing a damaged one), lets
// `change` edit the data (it returns whether it changed anything) and replaces
// the file. A change that would make the file larger than the reader accepts
// is not stored: the user is told and the file stays as it was (a damaged one
// is still replaced by what was saved of it). `what` names the change.
template <class Change> bool update(const QString& path, const QString& what, Change change) {
    FileLock lock(path + QStringLiteral(".lock"), LOCK_EX);
    if (!lock.held()) {
        tellUser(QStringLiteral("cannot lock settings file %1: %2").arg(path, errnoText()));
        return false;
    }
    Loaded loaded = loadLocked(path, true);
    if (loaded.state == Load::IoError) {
        return false;
    }
    const HiveData before = loaded.data;
    if (!change(loaded.data) && loaded.state != Load::Damaged) {
        return true;
    }
    const QByteArray bytes = serializeHive(loaded.data);
    if (bytes.size() > kMaxHiveFileSize) {
        tellUser(QStringLiteral("%1 was not stored: the settings file %2 would grow to %3 bytes, "
                                "over its limit of %4; the file was left as it was")
                     .arg(what, path)
                     .arg(bytes.size())
                     .arg(kMaxHiveFileSize));
        if (loaded.state == Load::Damaged) {
            const QByteArray saved = serializeHive(before);
            if (saved.size() <= kMaxHiveFileSize) {
                replaceFile(path, saved, nullptr);
            }
        }
        return false;
    }
    return replaceFile(path, bytes, loaded.state == Load::Ok ? &loaded.bytes : nullptr);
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
    if (!QFileInfo::exists(path_)) {
        return HiveData{};
    }
    FileLock lock(path_ + QStringLiteral(".lock"), LOCK_SH);
    return loadLocked(path_, false).data;
}

std::optional<QString> Hive::read(const QString& keyPath, const QString& valueName) {
    if (!ensureParentDir(path_)) {
        return std::nullopt;
    }
    {
        FileLock lock(path_ + QStringLiteral(".lock"), LOCK_SH);
        const Loaded loaded = lock.held() ? loadLocked(path_, false) : Loaded{};
        if (loaded.state == Load::Ok) {
            if (const HiveKey* key = loaded.data.findKey(keyPath)) {
                if (const HiveValue* v = key->findValue(valueName)) {
                    return v->data;
                }
                return std::nullopt;
            }
        }
    }
    // The key is absent, or the file is absent or damaged: create the key, as
    // opening would, repairing the file on the way.
    if (!isStorableKeyPath(keyPath)) {
        return std::nullopt;
    }
    std::optional<QString> found;
    update(path_, QStringLiteral("the key [%1]").arg(keyPath), [&](HiveData& data) {
        const bool existed = data.findKey(keyPath) != nullptr;
        if (const HiveValue* v = data.ensureKey(keyPath).findValue(valueName)) {
            found = v->data;
        }
        return !existed;
    });
    return found;
}

bool Hive::ensureKey(const QString& keyPath) {
    if (!isStorableKeyPath(keyPath) || !ensureParentDir(path_)) {
        return false;
    }
    return update(path_, QStringLiteral("the key [%1]").arg(keyPath), [&](HiveData& data) {
        const bool existed = data.findKey(keyPath) != nullptr;
        data.ensureKey(keyPath);
        return !existed;
    });
}

bool Hive::write(const QString& keyPath, const QString& valueName, const QString& value) {
    if (!isStorableKeyPath(keyPath) || !ensureParentDir(path_)) {
        return false;
    }
    return update(path_, QStringLiteral("the value \"%1\" of [%2]").arg(valueName, keyPath),
                  [&](HiveData& data) {
                      HiveKey& key = data.ensureKey(keyPath);
                      if (HiveValue* v = key.findValue(valueName)) {
                          if (v->data == value) {
                              return false;
                          }
                          v->data = value;
                      } else {
                          key.values.append(HiveValue{valueName, value});
                      }
                      return true;
                  });
}

} // namespace hive
