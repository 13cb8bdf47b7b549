// Finding character files by name in the character folders.
#include "agent/engine/CharacterFolders.h"
#include "fakes/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using agent::engine::characterFolders;
using agent::engine::findCharacterFile;

namespace {

void touch(const QString& folder, const QString& name) {
    QDir().mkpath(folder);
    QFile f(folder + u'/' + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

} // namespace

TEST(CharacterFolders, SearchedInTheDocumentedOrder) {
    lm2test::ScopedEnvDir home("XDG_DATA_HOME");
    lm2test::ScopedEnvDir sys1("XDG_DATA_DIRS");
    QTemporaryDir sys2;
    ScopedEnv dirs(
        "XDG_DATA_DIRS",
        QFile::encodeName(sys1.path() + u':' + QStringLiteral("relative/x") + u':' + sys2.path()));
    const QStringList folders = characterFolders();
    ASSERT_GE(folders.size(), 4);
    EXPECT_EQ(folders[0], home.path() + QStringLiteral("/lumito2/chars"));
    EXPECT_EQ(folders[1], sys1.path() + QStringLiteral("/lumito2/chars"));
    EXPECT_EQ(folders[2], sys2.path() + QStringLiteral("/lumito2/chars"))
        << "relative entries are ignored";
    EXPECT_EQ(folders[3], QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                          QStringLiteral("/../share/lumito2/chars")));
    EXPECT_TRUE(folders.contains(QDir::cleanPath(qEnvironmentVariable("LM2_BUILD_DIR") +
                                                 QStringLiteral("/share/lumito2/chars"))));
    {
        ScopedEnv unsetHome("XDG_DATA_HOME", "not/absolute");
        ScopedEnv unsetDirs("XDG_DATA_DIRS", "");
        const QStringList defaults = characterFolders();
        EXPECT_EQ(defaults[0], QDir::homePath() + QStringLiteral("/.local/share/lumito2/chars"));
        EXPECT_EQ(defaults[1], QStringLiteral("/usr/local/share/lumito2/chars"));
        EXPECT_EQ(defaults[2], QStringLiteral("/usr/share/lumito2/chars"));
    }
}

TEST(CharacterFolders, ExactNamesWinOverCaseInsensitiveOnes) {
    lm2test::ScopedEnvDir home("XDG_DATA_HOME");
    lm2test::ScopedEnvDir sys("XDG_DATA_DIRS");
    const QString first = home.path() + QStringLiteral("/lumito2/chars");
    const QString second = sys.path() + QStringLiteral("/lumito2/chars");
    touch(first, QStringLiteral("Kit.ACS"));
    touch(second, QStringLiteral("kit.acs"));
    touch(second, QStringLiteral("Fruit.acs"));
    touch(first, QStringLiteral("both.acs"));
    touch(second, QStringLiteral("both.acs"));
    QDir().mkpath(first + QStringLiteral("/folder.acs"));

    const struct {
        QString key;
        QString found; // empty: not found
    } cases[] = {
        {QStringLiteral("kit.acs"), second + QStringLiteral("/kit.acs")},
        {QStringLiteral("Kit.ACS"), first + QStringLiteral("/Kit.ACS")},
        {QStringLiteral("KIT.acs"), first + QStringLiteral("/Kit.ACS")},
        {QStringLiteral("fruit.acs"), second + QStringLiteral("/Fruit.acs")},
        {QStringLiteral("both.acs"), first + QStringLiteral("/both.acs")},
        {QStringLiteral("folder.acs"), QString()},
        {QStringLiteral("peedy.acs"), QString()},
        {QStringLiteral(".."), QString()},
        {QString(), QString()},
        {second + QStringLiteral("/Fruit.acs"), second + QStringLiteral("/Fruit.acs")},
        {second + QStringLiteral("/fruit.acs"), QString()}, // a path is used as given
    };
    for (const auto& tc : cases) {
        QString error;
        const QString found = findCharacterFile(tc.key, &error);
        EXPECT_EQ(found, tc.found) << tc.key.toStdString();
        EXPECT_EQ(error.isEmpty(), !tc.found.isEmpty()) << error.toStdString();
    }
    QString error;
    findCharacterFile(QStringLiteral("dog.acs"), &error);
    EXPECT_TRUE(error.contains(QStringLiteral("dog.acs")) && error.contains(first))
        << error.toStdString();
}
