#include "platform/windows/Markers.h"

#include <QProcess>

#include <gtest/gtest.h>

// A second vantor started while a window captioned "LM2TimerForm" exists ends
// at once, silently, with success.
TEST(SecondCopy, EndsSilentlyWhileTheMarkerExists) {
    windows::CaptionMarker running(QStringLiteral("LM2TimerForm"));
    QProcess vantor;
    vantor.start(QStringLiteral(LM2_VANTOR_EXE), {});
    ASSERT_TRUE(vantor.waitForFinished(60000));
    EXPECT_EQ(vantor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(vantor.exitCode(), 0);
    EXPECT_EQ(vantor.readAllStandardOutput(), QByteArray());
    EXPECT_EQ(vantor.readAllStandardError(), QByteArray());
}
