// The acstool program, run as a user runs it.
#include "AcsFixture.h"

#include "agent/acs/Acs.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ToolRun {
    int code = -1;
    QString out, err;
};

ToolRun Tool(const QStringList& args) {
    QProcess p;
    p.start(qEnvironmentVariable("LM2_BUILD_DIR") + QStringLiteral("/apps/acstool/acstool"), args);
    ToolRun r;
    if (!p.waitForFinished(30000)) {
        return r;
    }
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

class AcsTool : public ::testing::Test {
protected:
    void SetUp() override {
        file = dir.filePath(QStringLiteral("small.acs"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(agent::acs::WriteAcs(acstest::SmallCharacter()));
    }
    QTemporaryDir dir;
    QString file;
};

} // namespace

TEST_F(AcsTool, ListsInfoStatesAndAnimations) {
    ToolRun r = Tool({QStringLiteral("list"), file});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("size 24 x 20")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("name 0x0411 \"ちび\"")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("IdlingLevel1: RestPose, Wave")));
    EXPECT_TRUE(
        r.out.contains(QStringLiteral("Wave\t3 frames\t150 ms\treturn animation -> WaveReturn")))
        << r.out.toStdString();
}

TEST_F(AcsTool, ExportsFramesAsPictures) {
    const QString one = dir.filePath(QStringLiteral("one.png"));
    ToolRun r = Tool({QStringLiteral("frame"), file, QStringLiteral("wave"), QStringLiteral("1"),
                      one, QStringLiteral("--mouth"), QStringLiteral("3")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const auto ch = acstest::SmallCharacter();
    EXPECT_EQ(
        QImage(one).convertToFormat(QImage::Format_ARGB32),
        agent::acs::RenderFrame(ch, ch.animations[1].frames[1], agent::model::MouthShape::Wide3));

    r = Tool({QStringLiteral("export"), file, QStringLiteral("Wave"),
              dir.filePath(QStringLiteral("out"))});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    for (int i = 0; i < 3; ++i) {
        QImage img(dir.filePath(QStringLiteral("out/Wave_00%1.png").arg(i)));
        EXPECT_EQ(img.convertToFormat(QImage::Format_ARGB32),
                  agent::acs::RenderFrame(ch, ch.animations[1].frames[i]));
    }

    const QString strip = dir.filePath(QStringLiteral("strip.png"));
    r = Tool({QStringLiteral("strip"), file, QStringLiteral("Wave"), strip,
              QStringLiteral("--columns"), QStringLiteral("2")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(QImage(strip).size(), QSize(2 * 24 + 4, 2 * 20 + 4));
}

TEST_F(AcsTool, FailuresSayWhy) {
    const QString missing = dir.filePath(QStringLiteral("gone.acs"));
    ToolRun r = Tool({QStringLiteral("info"), missing});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(missing + QStringLiteral(": file not found")))
        << r.err.toStdString();

    r = Tool({QStringLiteral("frame"), file, QStringLiteral("Dance"), QStringLiteral("0"),
              dir.filePath(QStringLiteral("x.png"))});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("no animation \"Dance\""))) << r.err.toStdString();

    r = Tool({QStringLiteral("frame"), file, QStringLiteral("Wave"), QStringLiteral("3"),
              dir.filePath(QStringLiteral("x.png"))});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("frames 0 .. 2"))) << r.err.toStdString();

    EXPECT_EQ(Tool({QStringLiteral("dance"), file}).code, 2);
    EXPECT_EQ(Tool({}).code, 2);

    // An extra argument is a usage error before anything is listed.
    r = Tool({QStringLiteral("list"), file, QStringLiteral("extra")});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();

    // A character file of another layout is named as one.
    QByteArray older = agent::acs::WriteAcs(acstest::SmallCharacter());
    older[0] = char(0xC2);
    const QString oldFile = dir.filePath(QStringLiteral("old.acs"));
    QFile f(oldFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(older);
    f.close();
    r = Tool({QStringLiteral("info"), oldFile});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("character file of another format (signature "
                                              "0xabcdabc2)")))
        << r.err.toStdString();
}

TEST_F(AcsTool, HelpIsNotAnError) {
    for (const char* flag : {"--help", "-h"}) {
        const ToolRun r = Tool({QString::fromLatin1(flag)});
        EXPECT_EQ(r.code, 0) << flag;
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("usage: acstool"))) << flag;
    }
}
