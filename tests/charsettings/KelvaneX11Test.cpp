// Kelvane with the desktop engine and our own Tamble on a real X server (run
// under xvfb-run): the character appears at the stored place, plays what the
// lists say, is dragged to a new place, and the saved place is where Vantor's
// character then starts.
#include "agent/acs/Acs.h"
#include "agent/engine/CharacterWindow.h"
#include "agent/engine/DesktopCharacter.h"
#include "agent/engine/DesktopEngine.h"
#include "character/LM2Char.h"
#include "charsettings/frmMain.h"
#include "fakes/TestSupport.h"
#include "fakes/X11Tools.h"
#include "platform/hive/Hive.h"
#include "platform/windows/MsgBox.h"
#include "settings/Registry.h"
#include "settings/Win32API.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>

#include <gtest/gtest.h>

// Readable failures for texts.
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using lm2test::grabScreen;
using lm2test::run;
using lm2test::xdotool;
using lm2test::xWindowInfo;

namespace {

void pause(int ms) {
    lm2test::waitUntil([] { return false; }, ms);
}

// A point well inside the character's visible pixels, in window coordinates.
QPoint opaquePoint(const QWidget* w) {
    QRect best;
    for (const QRect& r : w->mask()) {
        if (r.width() * r.height() > best.width() * best.height()) {
            best = r;
        }
    }
    return best.center();
}

class KelvaneOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
            << "run under an X server: xvfb-run -a -s \"-screen 0 1280x1024x24\"";
        agent::engine::RegisterDesktopEngine([](const QString& path, QString* error) {
            return agent::acs::ReadAcsFile(path, error);
        });
        windows::setMsgBoxHandler([this](const QString& prompt, int buttons, const QString&) {
            prompts << prompt;
            return (buttons & 7) == windows::vbYesNo ? int(windows::vbYes) : int(windows::vbOK);
        });
        frmMain::setProcessEndHook([this] { ++ends; });
        windows::Forms().registerForm<frmMain>();
    }
    void TearDown() override {
        windows::Forms().unloadAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        windows::setMsgBoxHandler({});
        frmMain::setProcessEndHook({});
    }

    lm2test::FreshSettings settings;
    QStringList prompts;
    int ends = 0;
};

TEST_F(KelvaneOnX11, ShowsPlaysAndSavesThePlaceVantorStartsAt) {
    const QString key = Registry::SettingsKey;
    Win32API::SaveString(key, QStringLiteral("WindowFollow"), QStringLiteral("False"));
    Win32API::SaveString(key, QStringLiteral("CharX"), QStringLiteral("200"));
    Win32API::SaveString(key, QStringLiteral("CharY"), QStringLiteral("150"));

    QPointer<frmMain> form = windows::Forms().open<frmMain>();
    ASSERT_NE(form, nullptr);
    auto* msAgent = form->findChild<agent::AgentControl*>(QStringLiteral("MSAgent"));
    ASSERT_NE(msAgent, nullptr) << "the desktop engine made no control";
    ASSERT_TRUE(form->CharacterLoaded()) << "tamble.acs did not load";
    auto* character = qobject_cast<agent::engine::DesktopCharacter*>(
        msAgent->Characters().Character(frmMain::CharacterID));
    ASSERT_NE(character, nullptr);
    QPointer<QWidget> window = character->window();

    QList<agent::Request> completed;
    QObject::connect(msAgent, &agent::AgentControl::RequestComplete, form,
                     [&](const agent::Request& r) { completed << r; });

    // Shown at the stored place, as the X server sees it, with the animations in the lists.
    ASSERT_TRUE(lm2test::waitUntil(
        [&] {
            const lm2test::XWindowInfo x = xWindowInfo(window);
            return character->Visible() && character->pendingRequests() == 0 && x.viewable &&
                   x.geometry.topLeft() == QPoint(200, 150);
        },
        15000));
    auto* notice = form->findChild<QComboBox*>(QStringLiteral("cmbNoticeAnim"));
    auto* announce = form->findChild<QComboBox*>(QStringLiteral("cmbAnnounceAnim"));
    ASSERT_TRUE(notice && announce);
    EXPECT_EQ(notice->count(), character->AnimationNames().size());
    EXPECT_EQ(notice->currentText(), QStringLiteral("Announce"));
    EXPECT_EQ(announce->currentText(), QStringLiteral("Sing_2"));

    // Each Play button plays the animation chosen beside it: its request runs to
    // its end and the picture on the screen changes while it runs.
    const QRect place(QPoint(200, 150), QSize(character->Width(), character->Height()));
    const QImage rest = grabScreen(place);
    const struct {
        QComboBox* list;
        const char* button;
        const char* animation;
    } plays[] = {{notice, "cmdPlayNoticeAnim", "Wave"},
                 {announce, "cmdPlayAnnounceAnim", "Surprised"}};
    for (const auto& p : plays) {
        SCOPED_TRACE(p.animation);
        p.list->setCurrentText(QString::fromLatin1(p.animation));
        ASSERT_EQ(p.list->currentText(), QString::fromLatin1(p.animation));
        completed.clear();
        form->findChild<QAbstractButton*>(QLatin1String(p.button))->click();
        bool changed = false;
        ASSERT_TRUE(lm2test::waitUntil(
            [&] {
                changed = changed || grabScreen(place) != rest;
                return !completed.isEmpty();
            },
            15000));
        ASSERT_EQ(completed.size(), 1);
        EXPECT_EQ(completed[0]->Status, agent::RequestStatus::Complete);
        EXPECT_TRUE(changed) << "nothing moved on the screen";
        ASSERT_TRUE(lm2test::waitUntil([&] { return character->pendingRequests() == 0; }));
    }

    // The user drags the character by a visible pixel to where it should appear.
    const QPoint grab = QPoint(200, 150) + opaquePoint(window);
    xdotool({QStringLiteral("mousemove"), QString::number(grab.x()), QString::number(grab.y()),
             QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int i = 1; i <= 10; ++i) {
        xdotool({QStringLiteral("mousemove"), QString::number(grab.x() + 30 * i),
                 QString::number(grab.y() + 20 * i)});
        pause(20);
    }
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    const QPoint dropped(500, 350);
    ASSERT_TRUE(lm2test::waitUntil([&] {
        return QPoint(character->Left(), character->Top()) == dropped &&
               xWindowInfo(window).geometry.topLeft() == dropped;
    }));

    // Save and exit: the fixed-place question, then the utility hides the
    // character and ends once the hide has completed.
    form->findChild<QAbstractButton*>(QStringLiteral("cmdOK"))->click();
    EXPECT_EQ(prompts, QStringList{QStringLiteral("キャラクタの固定位置はここでいいですか")});
    ASSERT_TRUE(lm2test::waitUntil([&] { return ends == 1; }, 15000));
    EXPECT_TRUE(form.isNull() || !windows::Forms().isLoaded(QStringLiteral("frmMain")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());

    EXPECT_EQ(Registry::GetCharFileName(), QStringLiteral("tamble.acs"));
    EXPECT_EQ(Registry::GetNoticeAnimName(), QStringLiteral("Wave"));
    EXPECT_EQ(Registry::GetAnnounceAnimName(), QStringLiteral("Surprised"));
    EXPECT_FALSE(Registry::GetWindowFollow());
    qint32 x = 0;
    qint32 y = 0;
    Registry::GetCharPos(x, y);
    EXPECT_EQ(QPoint(x, y), dropped);

    // Vantor's next start: its character reads the settings, goes to its home
    // place and shows itself there.
    LM2Char vantor;
    ASSERT_TRUE(vantor.Inititalize());
    vantor.MoveToHomePos();
    vantor.Show();
    auto* vantorCharacter = qobject_cast<agent::engine::DesktopCharacter*>(
        vantor.agentControl()->Characters().Character(QStringLiteral("LM2Char")));
    ASSERT_NE(vantorCharacter, nullptr);
    EXPECT_EQ(vantorCharacter->file().section(u'/', -1), QStringLiteral("tamble.acs"));
    EXPECT_TRUE(lm2test::waitUntil(
        [&] {
            const lm2test::XWindowInfo xw = xWindowInfo(vantorCharacter->window());
            return vantorCharacter->Visible() && xw.viewable && xw.geometry.topLeft() == dropped;
        },
        15000));
    vantor.Uninitialize();
}

// The program itself: it shows its window and the character, and "保存して終了"
// stores the settings and ends the process once the character is hidden.
TEST_F(KelvaneOnX11, TheProgramSavesAndEndsByItself) {
    // Where the button sits in the window, from a window made here.
    QPoint okAt;
    {
        frmMain probe;
        okAt = probe.findChild<QAbstractButton*>(QStringLiteral("cmdOK"))->geometry().center();
    }
    Win32API::SaveString(Registry::SettingsKey, QStringLiteral("CharX"), QStringLiteral("40"));
    Win32API::SaveString(Registry::SettingsKey, QStringLiteral("CharY"), QStringLiteral("30"));

    QProcess kelvane;
    kelvane.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    kelvane.start(QStringLiteral(LM2_KELVANE_EXE), {});
    ASSERT_TRUE(kelvane.waitForStarted(10000));
    const QString pid = QString::number(kelvane.processId());
    // The program's visible windows, by the name the X server has for each.
    QHash<QString, QByteArray> windowInfo;
    const auto findWindows = [&] {
        windowInfo.clear();
        QProcess search;
        search.start(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                      QStringLiteral("--pid"), pid, QStringLiteral("--name"), QStringLiteral(".")});
        search.waitForFinished(10000);
        for (const QByteArray& id : search.readAllStandardOutput().split('\n')) {
            QByteArray info;
            if (!id.trimmed().isEmpty() &&
                run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::fromLatin1(id)},
                    &info)) {
                const QRegularExpression name(QStringLiteral("Window id: \\S+ \"(.*)\""));
                windowInfo.insert(name.match(QString::fromUtf8(info)).captured(1), info);
            }
        }
        return windowInfo.contains(frmMain::Caption) && windowInfo.contains(frmMain::CharacterID);
    };
    ASSERT_TRUE(lm2test::waitUntil(findWindows, 15000))
        << "the window and the character did not both appear";

    const QString info = QString::fromUtf8(windowInfo.value(frmMain::Caption));
    const auto field = [&](const char* name) { return lm2test::xwininfoField(info, name); };
    const QPoint click =
        QPoint(field("Absolute upper-left X"), field("Absolute upper-left Y")) + okAt;
    xdotool({QStringLiteral("mousemove"), QString::number(click.x()), QString::number(click.y()),
             QStringLiteral("click"), QStringLiteral("1")});

    ASSERT_TRUE(kelvane.waitForFinished(15000)) << "the program did not end";
    EXPECT_EQ(kelvane.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kelvane.exitCode(), 0);
    const auto stored = [](const char* name) {
        return hive::Hive::currentUser().read(Registry::SettingsKey, QString::fromLatin1(name));
    };
    EXPECT_EQ(stored("CharFileName"), QStringLiteral("tamble.acs"));
    EXPECT_EQ(stored("NoticeAnimName"), QStringLiteral("Announce"));
    EXPECT_EQ(stored("AnnounceAnimName"), QStringLiteral("Sing_2"));
    EXPECT_EQ(stored("WindowFollow"), QStringLiteral("True"));
    EXPECT_EQ(stored("CharX"), QStringLiteral("40"));
    EXPECT_EQ(stored("CharY"), QStringLiteral("30"));
}

} // namespace
