#include "platform/automation/Automation.h"
#include "platform/windows/Forms.h"
#include "platform/windows/Markers.h"
#include "platform/windows/Metrics.h"
#include "platform/windows/MsgBox.h"

#include "fakes/TestSupport.h"

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

// Markers without a runtime folder: they go to <TMPDIR>/lumito2-<uid>, a name
// that another user of the machine can take first.
class FallbackMarkerFolder : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    QByteArray savedTmp = qgetenv("TMPDIR");

    FallbackMarkerFolder() {
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    }
    ~FallbackMarkerFolder() override {
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        qputenv("TMPDIR", savedTmp);
    }
    QString root() const { return tmp.path() + QStringLiteral("/lumito2-%1").arg(::geteuid()); }
};

const QString kKind = QStringLiteral("character");
const QString kKey = QStringLiteral("/chars/tamble.acs");

} // namespace

TEST_F(FallbackMarkerFolder, IsMadePrivateAndUsed) {
    LifetimeMarker marker(kKind, kKey);
    EXPECT_TRUE(marker.isPublished());
    EXPECT_EQ(markerRoot(), root());
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(root()).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(countMarkers(kKind, kKey, false), 1);
}

TEST_F(FallbackMarkerFolder, TakenByAnotherUserOrOpenToOthersIsRefusedWithAMessage) {
    const QString elsewhere = tmp.path() + QStringLiteral("/elsewhere");
    struct Case {
        const char* what;
        std::function<void()> plant;
        const char* reason;
    };
    const QByteArray name = QFile::encodeName(root());
    auto privateDir = [&](mode_t mode) {
        ASSERT_EQ(::mkdir(name.constData(), 0700), 0);
        ASSERT_EQ(::chmod(name.constData(), mode), 0);
    };
    const Case cases[] = {
        // Run as root, so that the folder can be given away.
        {"owned by another user",
         [&] {
             privateDir(0700);
             ASSERT_EQ(::chown(name.constData(), 65534, 65534), 0);
         },
         "belongs to user 65534"},
        {"open to the group", [&] { privateDir(0770); }, "mode 770"},
        {"open to everyone", [&] { privateDir(0777); }, "mode 777"},
        {"a symbolic link to a private folder",
         [&] {
             ASSERT_EQ(::mkdir(QFile::encodeName(elsewhere).constData(), 0700), 0);
             ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), name.constData()), 0);
         },
         "not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(elsewhere).removeRecursively();
        QFile::remove(root()); // the link
        QDir(root()).removeRecursively();
        c.plant();
        if (::testing::Test::HasFatalFailure()) {
            continue;
        }
        testing::internal::CaptureStderr();
        {
            LifetimeMarker marker(kKind, kKey);
            EXPECT_FALSE(marker.isPublished());
            EXPECT_EQ(countMarkers(kKind, kKey, false), 0);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(root().toStdString()), std::string::npos) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        // Nothing was made in the folder, nor where the link points.
        EXPECT_TRUE(QDir(root())
                        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                        .isEmpty());
        EXPECT_TRUE(QDir(elsewhere)
                        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                        .isEmpty());
    }
}

TEST_F(FallbackMarkerFolder, SymbolicLinksPlantedInItAreNeitherFollowedNorTruncated) {
    const QString markers = markerRoot() + QStringLiteral("/markers");
    ASSERT_TRUE(QDir().mkpath(markers));
    const QString victim = tmp.path() + QStringLiteral("/victim");
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("precious");
    }
    // Every name this process could use for its next markers, and one that
    // looks like a live marker.
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(kKind.toUtf8() + '\n' + kKey.toUtf8());
    const QString stem =
        QString::fromLatin1(h.result().toHex()) + QStringLiteral(".%1.").arg(::getpid());
    const QByteArray target = QFile::encodeName(victim);
    for (int n = 0; n < 500; ++n) {
        const QString planted = markers + QStringLiteral("/.new-") + stem + QString::number(n);
        ASSERT_EQ(::symlink(target.constData(), QFile::encodeName(planted).constData()), 0);
    }
    const QString fake = markers + u'/' + stem + QStringLiteral("99999");
    ASSERT_EQ(::symlink(target.constData(), QFile::encodeName(fake).constData()), 0);

    LifetimeMarker marker(kKind, kKey);
    EXPECT_TRUE(marker.isPublished());
    EXPECT_EQ(countMarkers(kKind, kKey, false), 1);
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("precious"));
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

// Qt's standard buttons read in Japanese once the programs' translation is
// loaded, whatever the locale.
TEST(MsgBoxTest, ButtonsReadInJapanese) {
    ASSERT_TRUE(InstallJapaneseQtTranslation()) << "qtbase_ja.qm (qt6-translations-l10n) missing";
    const auto texts = [](int buttons) {
        QMessageBox box;
        SetUpMsgBox(box, QStringLiteral("続けますか?"), buttons | vbQuestion, QStringLiteral("T"));
        QStringList out;
        for (QAbstractButton* b : box.buttons()) {
            // Without the mnemonic: "はい(&Y)" reads "はい".
            out.append(b->text().remove(QRegularExpression(QStringLiteral(R"(\(&.\)|&)"))));
        }
        out.sort();
        return out;
    };
    QStringList yesNo{QStringLiteral("はい"), QStringLiteral("いいえ")};
    yesNo.sort();
    EXPECT_EQ(texts(vbYesNo), yesNo);
    QStringList okCancel{QStringLiteral("OK"), QStringLiteral("キャンセル")};
    okCancel.sort();
    EXPECT_EQ(texts(vbOKCancel), okCancel);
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
