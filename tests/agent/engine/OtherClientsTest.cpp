// HasOtherClients: another process with the same character file loaded.
#include "EngineFixture.h"
#include "fakes/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

using namespace enginetest;

TEST_F(EngineTest, HasOtherClientsWhileAnotherProcessHasTheFileLoaded) {
    agent::engine::DesktopCharacter* mine = load(QStringLiteral("A"));
    // A second control in this process counts as the same client.
    agent::engine::DesktopControl second([](const QString&, QString*) { return testCharacter(); });
    ASSERT_TRUE(second.Characters().Load(QStringLiteral("Same"), mine->file()));
    EXPECT_FALSE(mine->HasOtherClients());

    // Another process loads the same file through a different path spelling.
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    const QString roundabout = dir.path() + QStringLiteral("/sub/../A.acs");
    QProcess child;
    child.start(QStringLiteral(LM2_ENGINE_CHILD), {roundabout});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(lm2test::waitUntil([&] {
        child.waitForReadyRead(50);
        return child.readAllStandardOutput().contains("ready") ||
               child.state() == QProcess::NotRunning;
    }));
    EXPECT_TRUE(mine->HasOtherClients());
    EXPECT_TRUE(second.character(QStringLiteral("Same"))->HasOtherClients());

    // A different file is not shared.
    agent::engine::DesktopCharacter* other = load(QStringLiteral("B"));
    EXPECT_FALSE(other->HasOtherClients());

    // Killed, even without a chance to clean up: no longer counted.
    child.kill();
    child.waitForFinished();
    EXPECT_FALSE(mine->HasOtherClients());
}
