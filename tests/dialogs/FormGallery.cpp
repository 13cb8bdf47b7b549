// Opens every dialog of Vantor with sample contents and saves a picture of each
// as <folder>/<form>[-<state>].png. It runs over the real core objects with the
// test doubles of the host and the engine, so no IRC client or character file
// is needed. It also reports every text that its control does not show whole;
// the exit status is 1 when there is one, 2 on a usage or file error.
//
//   dialogs_gallery <folder>
//
// Meant to run under a virtual X server (scripts/screenshot-forms.sh does), at
// the normal scale and with QT_SCALE_FACTOR=2.

#include "AllForms.h"
#include "TextFit.h"

#include "bridge/LM2RINKLE.h"
#include "character/LM2Char.h"
#include "notices/NoticeList.h"
#include "platform/windows/Forms.h"
#include "platform/windows/MsgBox.h"
#include "settings/Registry.h"
#include "startup/Global.h"
#include "startup/Version.h"
#include "startup/modMain.h"

#include "fakes/FakeAgent.h"
#include "fakes/FakeRinkle.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

int problems = 0;

void shoot(windows::Form* form, const QString& folder, const QString& file) {
    if (!form) {
        std::fprintf(stderr, "gallery: %s did not open\n", qPrintable(file));
        ++problems;
        return;
    }
    form->show();
    form->raise();
    if (!QTest::qWaitForWindowExposed(form)) {
        std::fprintf(stderr, "gallery: %s was not shown\n", qPrintable(file));
    }
    QTest::qWait(50);
    const QString path = folder + u'/' + file + QStringLiteral(".png");
    if (!form->grab().save(path)) {
        std::fprintf(stderr, "gallery: cannot write %s\n", qPrintable(path));
        std::exit(2);
    }
    const QStringList clipped = dlgtest::clippedTexts(form);
    for (const QString& c : clipped) {
        std::printf("CLIPPED %s: %s\n", qPrintable(file), qPrintable(c));
    }
    problems += int(clipped.size());
    std::printf("%s (%dx%d logical, scale %.2f)\n", qPrintable(path), form->width(), form->height(),
                form->devicePixelRatioF());
}

windows::Form* openForm(const char* name) {
    return windows::Forms().open(QLatin1String(name));
}

} // namespace

int main(int argc, char** argv) {
    // Private settings, markers and data: the gallery never touches the user's own.
    QTemporaryDir home;
    for (const char* dir : {"config", "data", "runtime"}) {
        QDir(home.path()).mkpath(QLatin1String(dir));
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path() + QStringLiteral("/runtime")));
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: dialogs_gallery <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "gallery: cannot create %s\n", argv[1]);
        return 2;
    }
    // Japanese glyph forms for the texts that the desktop font lacks.
    QFont font = QApplication::font();
    if (QFontDatabase::families().contains(QStringLiteral("Noto Sans CJK JP"))) {
        font.setFamilies({font.family(), QStringLiteral("Noto Sans CJK JP")});
        QApplication::setFont(font);
    }
    std::printf("font: %s %g pt, Japanese from %s\n", qPrintable(QFontInfo(font).family()),
                QFontInfo(font).pointSizeF(), qPrintable(font.families().value(1, "fallback")));
    windows::setApplicationTitle(AppTitle);
    windows::setMsgBoxHandler(
        [](const QString&, int, const QString&) { return int(windows::vbOK); });
    modMain::setProcessEndHook([] {});
    dlgtest::registerAllForms();

    // A host with three server sets, channels, a channel agent; a named character.
    fakes::FakeRinkle* rinkle = fakes::FakeRinkle::install();
    rinkle->addSet(QStringLiteral("IRCnet"), true).myNick = QStringLiteral("me");
    rinkle->join(QStringLiteral("IRCnet"), QStringLiteral("#雑談"), {QStringLiteral("@alice")});
    rinkle->join(QStringLiteral("IRCnet"), QStringLiteral("#linux"));
    rinkle->join(QStringLiteral("IRCnet"), QStringLiteral("&local"));
    rinkle->addSet(QStringLiteral("WIDE"), true).myNick = QStringLiteral("me");
    rinkle->addSet(QStringLiteral("friends net"));
    rinkle->addSet(QStringLiteral("work"));
    Registry::SetCharName(QStringLiteral("タマ"));
    Registry::SetTotalWordCount(123456);
    Registry::SetWhoisHistory(QStringLiteral("alice bob carol"));
    fakes::FakeAgentControl::install({{QStringLiteral("tamble.acs"), fakes::defaultAnimations()},
                                      {QStringLiteral("rudi.acs"), {}}});
    BridgeObj = new LM2RINKLE;
    CharObj = new LM2Char;
    if (!BridgeObj->Inititalize() || !CharObj->Inititalize()) {
        std::fprintf(stderr, "gallery: the core did not start\n");
        return 2;
    }
    NoticeList::InitNoticeLists();
    NoticeList::AddChannelNotice(QStringLiteral("IRCnet"), QStringLiteral("#雑談"));
    NoticeList::AddNickNotice(QStringLiteral("alice"));
    NoticeList::AddNickNotice(QStringLiteral("bob"));

    shoot(openForm("frmConsole"), folder, QStringLiteral("frmConsole"));
    rinkle->raiseCTCP(QStringLiteral("IRCnet"), QStringLiteral("ca"), QStringLiteral("LM2IAMCA"));
    shoot(openForm("frmConsole"), folder, QStringLiteral("frmConsole-agent"));
    shoot(openForm("frmDbgConsole"), folder, QStringLiteral("frmDbgConsole"));
    shoot(openForm("frmNoticePrefs"), folder, QStringLiteral("frmNoticePrefs"));
    shoot(openForm("frmConnect"), folder, QStringLiteral("frmConnect"));
    shoot(openForm("frmDengon"), folder, QStringLiteral("frmDengon"));
    shoot(openForm("frmWhois"), folder, QStringLiteral("frmWhois"));

    windows::Form* whois = windows::Forms().find(QStringLiteral("frmWhois"));
    QMetaObject::invokeMethod(whois, "WhoisResults", Q_ARG(QString, "alice"),
                              Q_ARG(QString, "@#雑談 #linux &local"), Q_ARG(bool, true),
                              Q_ARG(bool, true));
    windows::Form* result = windows::Forms().find(QStringLiteral("frmWhoisResult"));
    shoot(result, folder, QStringLiteral("frmWhoisResult-online"));
    if (auto* list =
            result ? result->findChild<QListWidget*>(QStringLiteral("lstWhoisChannel")) : nullptr) {
        list->setCurrentRow(0);
        shoot(result, folder, QStringLiteral("frmWhoisResult-talk"));
    }
    QMetaObject::invokeMethod(whois, "WhoisResults", Q_ARG(QString, "bob"), Q_ARG(QString, ""),
                              Q_ARG(bool, false), Q_ARG(bool, true));
    shoot(result, folder, QStringLiteral("frmWhoisResult-gone"));
    QMetaObject::invokeMethod(whois, "WhoisResults", Q_ARG(QString, "nobody"), Q_ARG(QString, ""),
                              Q_ARG(bool, false), Q_ARG(bool, false));
    shoot(result, folder, QStringLiteral("frmWhoisResult-absent"));

    shoot(windows::Forms().load(QStringLiteral("frmName")), folder, QStringLiteral("frmName"));
    windows::Forms().unload(QStringLiteral("frmName"));
    shoot(openForm("frmAbout"), folder, QStringLiteral("frmAbout"));

    windows::Forms().unloadAll();
    std::printf("%d text(s) not shown whole\n", problems);
    return problems ? 1 : 0;
}
