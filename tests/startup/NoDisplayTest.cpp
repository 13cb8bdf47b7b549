// Both programs started without a usable display: each ends at once with one
// clear line on standard error and a non-zero code, never with Qt's abort.
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct DisplayCase {
    const char* what;
    const char* display;        // DISPLAY, or nullptr for none
    const char* waylandDisplay; // WAYLAND_DISPLAY, or nullptr for none
    const char* expected;       // part of the line on standard error
};

TEST(NoDisplay, BothProgramsEndWithAClearLine) {
    const DisplayCase cases[] = {
        {"no display at all", nullptr, nullptr, "画面（X ディスプレイ）が見つかりません"},
        {"a display nobody answers", ":97", nullptr, "に接続できません"},
        {"Wayland without XWayland", nullptr, "wayland-9", "XWayland"},
    };
    for (const char* exe : {LM2_VANTOR_EXE, LM2_KELVANE_EXE}) {
        for (const DisplayCase& c : cases) {
            SCOPED_TRACE(std::string(exe) + ": " + c.what);
            QTemporaryDir home;
            ASSERT_TRUE(home.isValid());
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            for (const char* v :
                 {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"}) {
                env.remove(QString::fromLatin1(v));
            }
            if (c.display != nullptr) {
                env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.display));
            }
            if (c.waylandDisplay != nullptr) {
                env.insert(QStringLiteral("WAYLAND_DISPLAY"),
                           QString::fromLatin1(c.waylandDisplay));
            }
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
            env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(QString::fromLocal8Bit(exe), {});
            ASSERT_TRUE(p.waitForStarted(3000));
            const bool ended = p.waitForFinished(3000);
            if (!ended) {
                p.kill();
                p.waitForFinished();
            }
            EXPECT_TRUE(ended);
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit); // no crash signal
            EXPECT_NE(p.exitCode(), 0);
            const QString err = QString::fromUtf8(p.readAllStandardError());
            EXPECT_TRUE(err.contains(QString::fromUtf8(c.expected))) << err.toStdString();
            EXPECT_FALSE(err.contains(QStringLiteral("Reinstalling"))) << err.toStdString();
        }
    }
}

} // namespace
