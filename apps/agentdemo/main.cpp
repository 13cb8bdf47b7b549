// agentdemo: loads a character and plays every animation it has, each with
// its name in the balloon, then walks about, speaks a longer text and hides.
//
//   agentdemo [--loop] [--limit SECONDS] FILE   a character file (a name in the
//                                               character folders, or a path)
//   agentdemo [--loop] [--limit SECONDS] --builtin   the built-in sample character
//
// Right-click the character for its menu, drag it, double-click it.
#include "agent/engine/DesktopCharacter.h"
#include "agent/engine/DesktopEngine.h"
#include "agent/engine/SampleCharacter.h"
#ifdef LM2_HAVE_ACS
#include "agent/acs/Acs.h"
#endif

#include <QApplication>
#include <QCommandLineParser>
#include <QScreen>
#include <QTimer>

#include <cstdio>

using namespace agent;

int main(int argc, char** argv) {
    engine::PreferX11Platform();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("agentdemo"));
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Plays every animation of a character."));
    cli.addHelpOption();
    cli.addOption(
        {QStringLiteral("builtin"), QStringLiteral("Use the built-in sample character.")});
    cli.addOption({QStringLiteral("loop"), QStringLiteral("Start again after the last one.")});
    cli.addOption({QStringLiteral("limit"),
                   QStringLiteral("Stop an animation that runs longer (default 8)."),
                   QStringLiteral("seconds"), QStringLiteral("8")});
    cli.addPositionalArgument(QStringLiteral("file"), QStringLiteral("Character file."));
    cli.process(app);
    const bool builtin = cli.isSet(QStringLiteral("builtin"));
    if (!builtin && cli.positionalArguments().size() != 1) {
        cli.showHelp(2);
    }

    engine::Loader loader = [](const QString& path,
                               QString* error) -> std::optional<model::Character> {
#ifdef LM2_HAVE_ACS
        return acs::ReadAcsFile(path, error);
#else
        *error =
            QStringLiteral("%1: this build has no character file reader; use --builtin").arg(path);
        return std::nullopt;
#endif
    };
    std::unique_ptr<engine::DesktopControl> control = engine::CreateDesktopControl(loader);
    if (!control) {
        std::fprintf(stderr, "agentdemo: no display can be opened (platform %s)\n",
                     qPrintable(QGuiApplication::platformName()));
        return 1;
    }
    const QString id = QStringLiteral("Demo");
    QString error;
    const bool loaded =
        builtin ? control->loadCharacter(id, QStringLiteral("builtin:sample"),
                                         engine::makeSampleCharacter(), &error)
                : control->Characters().Load(id, cli.positionalArguments().first(), &error);
    if (!loaded) {
        std::fprintf(stderr, "agentdemo: %s\n", qPrintable(error));
        return 1;
    }
    engine::DesktopCharacter* c = control->character(id);

    AgentCommands& commands = c->Commands();
    commands.setCaption(QStringLiteral("Demo"));
    commands.Add(QStringLiteral("Greet"), QStringLiteral("&Say hello"));
    commands.Add(QStringLiteral("Disabled"), QStringLiteral("&Greyed out"), QString(), false);
    commands.Add(QStringLiteral("Quit"), QStringLiteral("&Quit"));

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint centre = area.center() - QPoint(c->Width() / 2, c->Height() / 2);
    const int limitMs = qMax(1, cli.value(QStringLiteral("limit")).toInt()) * 1000;
    const bool loop = cli.isSet(QStringLiteral("loop"));

    // The whole show as a chain of requests: each completion starts the next step.
    QStringList names;
    int next = 0;
    Request current;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, c, [&] { c->StopAll(QStringLiteral("Play")); });

    std::function<void()> step = [&] {
        if (next < names.size()) {
            const QString name = names[next++];
            std::printf("%s\n", qPrintable(name));
            std::fflush(stdout);
            c->Speak(name);
            current = c->Play(name);
            limit.start(limitMs);
            return;
        }
        limit.stop();
        if (next == names.size()) {
            ++next;
            c->MoveTo(qint16(area.left() + 40), qint16(area.top() + 40));
            c->MoveTo(qint16(area.right() - c->Width() - 40),
                      qint16(area.bottom() - c->Height() - 40));
            c->MoveTo(qint16(centre.x()), qint16(centre.y()));
            current = c->Speak(
                QStringLiteral("That was every animation. 今のが全部のアニメーションです。"
                               "Right-click me for my menu, drag me about, or double-click me."));
            return;
        }
        if (loop) {
            next = 0;
            step();
            return;
        }
        current = c->Hide();
        next = -1;
    };

    QObject::connect(control.get(), &AgentControl::RequestComplete, c, [&](const Request& r) {
        if (!SameRequest(r, current)) {
            return;
        }
        if (next < 0) {
            QApplication::quit();
            return;
        }
        step();
    });
    QObject::connect(control.get(), &AgentControl::Command, c, [&](const UserInput& in) {
        if (in.Name == u"Quit") {
            c->Stop();
            current = c->Hide();
            next = -1;
        } else if (in.Name == u"Greet") {
            c->Speak(QStringLiteral("Hello! こんにちは！"));
        }
    });
    QObject::connect(control.get(), &AgentControl::DblClick, c,
                     [&](const QString&, qint16 button, qint16 shift, qint16 x, qint16 y) {
                         c->Speak(QStringLiteral("Double-click: button %1, shift %2 at %3, %4")
                                      .arg(button)
                                      .arg(shift)
                                      .arg(x)
                                      .arg(y));
                     });
    QObject::connect(control.get(), &AgentControl::DragComplete, c,
                     [&](const QString&, qint16, qint16, qint16, qint16) {
                         c->Speak(
                             QStringLiteral("Put down at %1, %2").arg(c->Left()).arg(c->Top()));
                     });

    names = c->AnimationNames();
    c->setLeft(qint16(centre.x()));
    c->setTop(qint16(centre.y()));
    current = c->Show();
    return QApplication::exec();
}
