#include "CharacterFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace agent::engine {

namespace {

const QString kSubfolder = QStringLiteral("lumito2/chars");

bool isAbsolute(const QString& path) {
    return !path.isEmpty() && QDir::isAbsolutePath(path);
}

} // namespace

QStringList characterFolders() {
    QStringList folders;
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (!isAbsolute(dataHome)) {
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    }
    folders << QDir::cleanPath(dataHome + u'/' + kSubfolder);

    QStringList dataDirs;
    for (const QString& d : qEnvironmentVariable("XDG_DATA_DIRS").split(u':', Qt::SkipEmptyParts)) {
        if (isAbsolute(d)) {
            dataDirs << d;
        }
    }
    if (dataDirs.isEmpty()) {
        dataDirs << QStringLiteral("/usr/local/share") << QStringLiteral("/usr/share");
    }
    for (const QString& d : dataDirs) {
        folders << QDir::cleanPath(d + u'/' + kSubfolder);
    }

    if (QCoreApplication::instance()) {
        folders << QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                   QStringLiteral("/../share/") + kSubfolder);
    }
#ifdef LM2_BUILD_CHARS_DIR
    folders << QDir::cleanPath(QStringLiteral(LM2_BUILD_CHARS_DIR));
#endif
    folders.removeDuplicates();
    return folders;
}

QString findCharacterFile(const QString& key, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) {
            *error = why;
        }
        return QString();
    };
    if (key.isEmpty()) {
        return fail(QStringLiteral("no character file named"));
    }
    if (key.contains(u'/')) {
        const QFileInfo fi(key);
        if (!fi.isFile()) {
            return fail(QStringLiteral("character file %1 does not exist").arg(key));
        }
        return fi.absoluteFilePath();
    }
    if (key == u"." || key == u"..") {
        return fail(QStringLiteral("%1 is not a character file name").arg(key));
    }
    const QStringList folders = characterFolders();
    for (const QString& folder : folders) {
        const QFileInfo fi(folder + u'/' + key);
        if (fi.isFile()) {
            return fi.absoluteFilePath();
        }
    }
    for (const QString& folder : folders) {
        const QDir dir(folder);
        QStringList names = dir.entryList(QDir::Files | QDir::Readable, QDir::Name);
        for (const QString& name : names) {
            if (name.compare(key, Qt::CaseInsensitive) == 0) {
                return dir.absoluteFilePath(name);
            }
        }
    }
    return fail(QStringLiteral("character file %1 not found in %2")
                    .arg(key, folders.join(QStringLiteral(", "))));
}

} // namespace agent::engine
