// A second process for the engine's cross-process tests:
//   lm2_engine_child <character file>   loads the file as a character (any
//                                       existing file: the model is built in),
//                                       offscreen
//   lm2_engine_child show <x> <y>       shows the built-in character at (x, y)
//                                       on the platform the environment names
// Prints "ready" and waits until its standard input closes.
#include "agent/engine/DesktopCharacter.h"
#include "agent/engine/DesktopControl.h"
#include "agent/engine/SampleCharacter.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
    const bool show = argc == 4 && std::strcmp(argv[1], "show") == 0;
    if (!show) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    if (argc != 2 && !show) {
        return 2;
    }
    agent::engine::DesktopControl control(
        [](const QString&, QString*) { return agent::engine::makeSampleCharacter(); });
    QString error;
    const bool loaded =
        show ? control.loadCharacter(QStringLiteral("Child"), QStringLiteral("builtin"),
                                     agent::engine::makeSampleCharacter(), &error)
             : control.Characters().Load(QStringLiteral("Child"), QString::fromLocal8Bit(argv[1]),
                                         &error);
    if (!loaded) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    auto ready = [] {
        std::printf("ready\n");
        std::fflush(stdout);
    };
    if (show) {
        agent::engine::DesktopCharacter* c = control.character(QStringLiteral("Child"));
        c->setLeft(qint16(std::atoi(argv[2])));
        c->setTop(qint16(std::atoi(argv[3])));
        const agent::Request r = c->Show();
        QObject::connect(&control, &agent::AgentControl::RequestComplete, &control,
                         [r, ready](const agent::Request& done) {
                             if (agent::SameRequest(done, r)) {
                                 ready();
                             }
                         });
    } else {
        ready();
    }
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buf[64];
        if (::read(0, buf, sizeof buf) <= 0) {
            QApplication::quit();
        }
    });
    return QApplication::exec();
}
