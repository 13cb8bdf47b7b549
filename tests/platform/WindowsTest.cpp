#include "platform/automation/Automation.h"
#include "platform/windows/Forms.h"
#include "platform/windows/Markers.h"
#include "platform/windows/Metrics.h"
#include "platform/windows/MsgBox.h"

#include "fakes/TestSupport.h"

#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

using namespace windows;

namespace {

struct Child {
    QProcess process;
    explicit Child(const QString& caption) {
        process.start(QStringLiteral(LM2_PLATFORM_CHILD), {QStringLiteral("marker"), caption});
        process.waitForReadyRead(30000);
    }
    ~Child() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
};

// A form that counts its handlers.
class frmProbe : public Form {
    Q_OBJECT
public:
    static inline int loads = 0;
    static inline int unloads = 0;
    frmProbe() { setWindowTitle(QStringLiteral("ProbeCaption")); }

protected:
    void Form_Load() override { ++loads; }
    void Form_Unload() override { ++unloads; }
};

class frmHider : public Form {
    Q_OBJECT
protected:
    bool hidesOnClose() const override { return true; }
};

} // namespace

TEST(CaptionMarkers, FoundWhileTheWindowExistsInThisProcess) {
    const QString caption = QStringLiteral("InProcessCaption");
    EXPECT_FALSE(FindWindowA(caption));
    {
        CaptionMarker marker(caption);
        EXPECT_TRUE(FindWindowA(caption));
        EXPECT_FALSE(FindWindowA(QStringLiteral("inprocesscaption"))); // exact caption only
    }
    EXPECT_FALSE(FindWindowA(caption));
}

TEST(CaptionMarkers, SeenAcrossProcessesAndGoneWhenTheProcessIsKilled) {
    const QString caption = QStringLiteral("LM2TimerForm");
    Child child(caption);
    ASSERT_EQ(child.process.state(), QProcess::Running);
    EXPECT_TRUE(FindWindowA(caption));
    EXPECT_EQ(countMarkers(QStringLiteral("window-caption"), caption, true), 1);
    ::kill(pid_t(child.process.processId()), SIGKILL);
    child.process.waitForFinished(30000);
    EXPECT_FALSE(FindWindowA(caption));
}

TEST(CaptionMarkers, OtherProcessesOnlyLeavesOurOwnOut) {
    LifetimeMarker mine(QStringLiteral("character"), QStringLiteral("/chars/tamble.acs"));
    EXPECT_EQ(countMarkers(QStringLiteral("character"), QStringLiteral("/chars/tamble.acs"), false),
              1);
    EXPECT_EQ(countMarkers(QStringLiteral("character"), QStringLiteral("/chars/tamble.acs"), true),
              0);
}

TEST(Forms, ExistAtMostOnceAndRunTheirHandlers) {
    auto& forms = Forms();
    forms.registerForm<frmProbe>();
    frmProbe::loads = frmProbe::unloads = 0;

    EXPECT_EQ(forms.find(QStringLiteral("frmProbe")), nullptr);
    Form* loaded = forms.load(QStringLiteral("frmProbe"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(loaded->isVisible());
    EXPECT_TRUE(FindWindowA(QStringLiteral("ProbeCaption"))); // hidden windows count
    EXPECT_EQ(forms.open<frmProbe>(), loaded);
    EXPECT_TRUE(loaded->isVisible());
    EXPECT_EQ(frmProbe::loads, 1);

    loaded->close(); // the window's close control unloads it
    EXPECT_EQ(frmProbe::unloads, 1);
    EXPECT_EQ(forms.find<frmProbe>(), nullptr);
    EXPECT_FALSE(FindWindowA(QStringLiteral("ProbeCaption")));

    forms.unload(QStringLiteral("frmProbe")); // not loaded: nothing
    EXPECT_EQ(frmProbe::unloads, 1);
    Form* again = forms.open(QStringLiteral("frmProbe"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(frmProbe::loads, 2);
    forms.unload<frmProbe>();
    EXPECT_EQ(frmProbe::unloads, 2);
    EXPECT_EQ(forms.load(QStringLiteral("frmUnknown")), nullptr);
}

TEST(Forms, AFormThatHidesOnCloseStaysLoaded) {
    auto& forms = Forms();
    forms.registerForm<frmHider>();
    Form* f = forms.open<frmHider>();
    ASSERT_NE(f, nullptr);
    f->close();
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(forms.find<frmHider>(), f);
    forms.unload<frmHider>();
    EXPECT_EQ(forms.find<frmHider>(), nullptr);
}

TEST(MsgBoxTest, TestsAnswerItAndEmptyTitlesGetTheApplicationTitle) {
    setApplicationTitle(QStringLiteral("AppTitle"));
    QString seenPrompt, seenTitle;
    int seenButtons = -1;
    setMsgBoxHandler([&](const QString& p, int b, const QString& t) {
        seenPrompt = p;
        seenButtons = b;
        seenTitle = t;
        return int(vbNo);
    });
    EXPECT_EQ(MsgBox(QStringLiteral("Q?"), vbYesNo | vbExclamation), vbNo);
    EXPECT_EQ(seenPrompt, QStringLiteral("Q?"));
    EXPECT_EQ(seenButtons, vbYesNo | vbExclamation);
    EXPECT_EQ(seenTitle, QStringLiteral("AppTitle"));
    MsgBox(QStringLiteral("x"), vbOKOnly, QStringLiteral("Own"));
    EXPECT_EQ(seenTitle, QStringLiteral("Own"));
    setMsgBoxHandler({});
}

TEST(MsgBoxTest, WithoutADisplayItWritesToStandardErrorAndGivesTheFirstButton) {
    QProcess p;
    p.start(QStringLiteral(LM2_PLATFORM_CHILD),
            {QStringLiteral("msgbox"), QStringLiteral("起動できません")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.readAllStandardOutput().trimmed(), QByteArray::number(vbYes));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("Title"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("起動できません"))) << err.toStdString();
}

// SIGTERM, SIGINT and SIGHUP reach the program's event loop as an ordinary
// ending instead of killing it.
TEST(TerminationSignals, AskingTheProcessToEndRunsTheEndingPath) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        QProcess p;
        p.start(QStringLiteral(LM2_PLATFORM_CHILD), {QStringLiteral("signals")});
        ASSERT_TRUE(p.waitForReadyRead(30000));
        ASSERT_EQ(p.readLine().trimmed(), QByteArray("ready"));
        ::kill(pid_t(p.processId()), sig);
        ASSERT_TRUE(p.waitForFinished(30000)) << sig;
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << sig;
        EXPECT_EQ(p.exitCode(), 7) << sig;
        EXPECT_EQ(p.readAllStandardOutput().trimmed(), QByteArray("ending")) << sig;
    }
}

TEST(Metrics, TwipsFollowTheLogicalDpi) {
    const double dpi = 1440.0 / TwipsPerPixelX();
    EXPECT_NEAR(PixelsToTwipsX(96) / 1440.0 * dpi, 96, 1e-9); // 96 px at dpi is 96/dpi inch
    EXPECT_NEAR(TwipsToPixelsX(PixelsToTwipsX(123)), 123, 1e-9);
    EXPECT_NEAR(ScreenWidthTwips(), ScreenRect().width() * TwipsPerPixelX(), 1e-6);
    EXPECT_TRUE(ScreenRect().contains(WorkArea()));
}

TEST(Automation, CreatesRegisteredClassesByNameIgnoringCase) {
    automation::RegisterClass(QStringLiteral("Test.Thing"),
                              [] { return std::make_unique<QObject>(); });
    EXPECT_NE(automation::CreateObject(QStringLiteral("test.THING")), nullptr);
    EXPECT_EQ(automation::CreateObject(QStringLiteral("Test.Other")), nullptr);
    automation::RegisterClass(QStringLiteral("Test.Failing"),
                              [] { return std::unique_ptr<QObject>(); });
    EXPECT_EQ(automation::CreateObject(QStringLiteral("Test.Failing")), nullptr);
    EXPECT_EQ(automation::CreateObjectAs<QTimer>(QStringLiteral("Test.Thing")),
              nullptr); // wrong interface
    automation::UnregisterClass(QStringLiteral("Test.Thing"));
    EXPECT_EQ(automation::CreateObject(QStringLiteral("Test.Thing")), nullptr);
}

#include "WindowsTest.moc"
