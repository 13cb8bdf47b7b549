// A second process for the engine's cross-process tests:
//   lm2_engine_child <character file>
// loads the file as a character (any existing file: the model is built in),
// prints "ready" and waits until its standard input closes.
#include "agent/engine/DesktopControl.h"
#include "agent/engine/SampleCharacter.h"

#include <QApplication>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        return 2;
    }
    agent::engine::DesktopControl control(
        [](const QString&, QString*) { return agent::engine::makeSampleCharacter(); });
    QString error;
    if (!control.Characters().Load(QStringLiteral("Child"), QString::fromLocal8Bit(argv[1]),
                                   &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char buf[64];
    while (::read(0, buf, sizeof buf) > 0) {
    }
    return 0;
}
