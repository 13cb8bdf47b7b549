#include "Markers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace windows {

namespace {

QString digest(const QString& kind, const QString& key) {
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(kind.toUtf8());
    h.addData(QByteArrayView("\n", 1));
    h.addData(key.toUtf8());
    return QString::fromLatin1(h.result().toHex());
}

// Why the folder may not hold markers, or nothing when it may: a real folder
// (not a symbolic link) of this user that no one else can enter or change.
std::optional<QString> unsafeBecause(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return errno == ELOOP || errno == ENOTDIR
                   ? QStringLiteral("it is not a folder (a symbolic link or a file)")
                   : QString::fromLocal8Bit(std::strerror(errno));
    }
    struct stat st {};
    const int rc = ::fstat(fd, &st);
    ::close(fd);
    if (rc != 0) {
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    if (st.st_uid != ::geteuid()) {
        return QStringLiteral("it belongs to user %1, not to you").arg(st.st_uid);
    }
    if ((st.st_mode & 077) != 0) {
        return QStringLiteral("other users have access to it (mode %1)")
            .arg(st.st_mode & 0777, 3, 8, QLatin1Char('0'));
    }
    return std::nullopt;
}

// Creates the folder with mode 0700 when absent. Returns why it cannot be
// used, or nothing.
std::optional<QString> makePrivateDir(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) == 0) {
        ::chmod(name.constData(), 0700); // whatever the umask took away
    } else if (errno != EEXIST) {
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    return unsafeBecause(path);
}

// Says once per folder and reason that markers cannot be used; the programs
// then run without seeing each other rather than end.
void reportUnsafe(const QString& path, const QString& why) {
    static std::mutex mutex;
    static QString lastReport;
    const QString text = QStringLiteral("lumito2: the folder %1 is not safe for the markers of "
                                        "running programs (%2); running copies of Vantor and "
                                        "Kelvane cannot see each other. Remove the folder or "
                                        "set XDG_RUNTIME_DIR to a private folder.")
                             .arg(path, why);
    const std::lock_guard<std::mutex> lock(mutex);
    if (text != lastReport) {
        lastReport = text;
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }
}

QString markerDir() {
    const QString root = markerRoot();
    if (root.isEmpty()) {
        return QString();
    }
    // Inside a private root only this user can make entries; a folder left with
    // wider access by an older version is narrowed.
    const QString dir = root + QStringLiteral("/markers");
    const QByteArray name = QFile::encodeName(dir);
    if (::mkdir(name.constData(), 0700) != 0 && errno == EEXIST) {
        const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            ::fchmod(fd, 0700);
            ::close(fd);
        }
    }
    if (const auto why = unsafeBecause(dir)) {
        reportUnsafe(dir, *why);
        return QString();
    }
    return dir;
}

std::atomic<int> counter{0};

} // namespace

QString markerRoot() {
    const QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!base.isEmpty() && QDir::isAbsolutePath(base) && !unsafeBecause(base)) {
        const QString root = base + QStringLiteral("/lumito2");
        if (const auto why = makePrivateDir(root)) {
            reportUnsafe(root, *why);
            return QString();
        }
        return root;
    }
    // A name that anyone can predict: someone else may have made it first.
    const QString root = QDir::tempPath() + QStringLiteral("/lumito2-%1").arg(::geteuid());
    if (const auto why = makePrivateDir(root)) {
        reportUnsafe(root, *why);
        return QString();
    }
    return root;
}

LifetimeMarker::LifetimeMarker(const QString& kind, const QString& key) {
    const QString dir = markerDir();
    if (dir.isEmpty()) {
        return;
    }
    const QString name =
        digest(kind, key) + QStringLiteral(".%1.%2").arg(::getpid()).arg(counter++);
    // Lock under a temporary name first, then rename into place, so that no
    // other process ever sees the marker unlocked and takes it for stale.
    const QString tmp = dir + QStringLiteral("/.new-") + name;
    const QByteArray tmpName = QFile::encodeName(tmp);
    // Only a file made here is written: never one found under the name, nor
    // what a symbolic link planted there points to.
    const int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(tmpName.constData(), flags, 0600);
    if (fd < 0 && errno == EEXIST && ::unlink(tmpName.constData()) == 0) {
        fd = ::open(tmpName.constData(), flags, 0600); // left by a dead process of the same id
    }
    if (fd < 0) {
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        ::unlink(tmpName.constData());
        return;
    }
    const QByteArray text = kind.toUtf8() + '\n' + key.toUtf8() + '\n';
    [[maybe_unused]] const ssize_t n = ::write(fd, text.constData(), size_t(text.size()));
    path_ = dir + u'/' + name;
    if (::rename(tmpName.constData(), QFile::encodeName(path_).constData()) != 0) {
        ::close(fd);
        ::unlink(tmpName.constData());
        path_.clear();
        return;
    }
    fd_ = fd;
}

LifetimeMarker::~LifetimeMarker() {
    if (fd_ >= 0) {
        ::unlink(QFile::encodeName(path_).constData());
        ::close(fd_);
    }
}

int countMarkers(const QString& kind, const QString& key, bool otherProcessesOnly) {
    const QString dir = markerDir();
    if (dir.isEmpty()) {
        return 0;
    }
    const QString prefix = digest(kind, key) + u'.';
    const QStringList names = QDir(dir).entryList({prefix + u'*'}, QDir::Files);
    const QString ownPid = QString::number(::getpid());
    int live = 0;
    for (const QString& name : names) {
        const QString path = dir + u'/' + name;
        const QByteArray fileName = QFile::encodeName(path);
        const int fd = ::open(fileName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue; // removed meanwhile
        }
        // A lock held by any open description of the file, in this process or
        // another, makes this attempt fail: the marker is alive.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            const QString pid = name.section(u'.', 1, 1);
            if (!otherProcessesOnly || pid != ownPid) {
                ++live;
            }
            continue;
        }
        ::unlink(fileName.constData()); // stale: its process is gone
        ::close(fd);
    }
    return live;
}

CaptionMarker::CaptionMarker(const QString& caption)
    : caption_(caption), marker_(QStringLiteral("window-caption"), caption) {}

bool FindWindowA(const QString& caption) {
    return countMarkers(QStringLiteral("window-caption"), caption, false) > 0;
}

} // namespace windows
