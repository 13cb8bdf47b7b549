#include "Markers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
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

QString markerDir() {
    const QString dir = markerRoot() + QStringLiteral("/markers");
    QDir().mkpath(dir);
    return dir;
}

std::atomic<int> counter{0};

} // namespace

QString markerRoot() {
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString root;
    if (!base.isEmpty() && QDir::isAbsolutePath(base) && QDir(base).exists()) {
        root = base + QStringLiteral("/lumito2");
    } else {
        root = QDir::tempPath() + QStringLiteral("/lumito2-%1").arg(::getuid());
    }
    if (QDir().mkpath(root)) {
        ::chmod(QFile::encodeName(root).constData(), 0700);
    }
    return root;
}

LifetimeMarker::LifetimeMarker(const QString& kind, const QString& key) {
    const QString dir = markerDir();
    const QString name =
        digest(kind, key) + QStringLiteral(".%1.%2").arg(::getpid()).arg(counter++);
    // Lock under a temporary name first, then rename into place, so that no
    // other process ever sees the marker unlocked and takes it for stale.
    const QString tmp = dir + QStringLiteral("/.new-") + name;
    const QByteArray tmpName = QFile::encodeName(tmp);
    const int fd = ::open(tmpName.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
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
    const QString prefix = digest(kind, key) + u'.';
    const QStringList names = QDir(dir).entryList({prefix + u'*'}, QDir::Files);
    const QString ownPid = QString::number(::getpid());
    int live = 0;
    for (const QString& name : names) {
        const QString path = dir + u'/' + name;
        const QByteArray fileName = QFile::encodeName(path);
        const int fd = ::open(fileName.constData(), O_RDWR | O_CLOEXEC);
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
