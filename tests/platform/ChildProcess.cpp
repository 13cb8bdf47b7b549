// A second process for the cross-process tests of the platform pieces.
//
//   child hive-write <file> <prefix> <count>   writes <prefix><i> = "v<i>" for i < count
//   child hive-flip <file> <count>             sets k<i> = "new" for i < count, forever
//   child marker <caption>                      publishes a window caption, prints "ready", waits
//   child msgbox <text>                         MsgBox without a GUI application
//   child signals                               prints "ready", then "ending" when asked to end
#include "platform/hive/Hive.h"
#include "platform/windows/Markers.h"
#include "platform/windows/MsgBox.h"
#include "platform/windows/TerminationSignals.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString key = QStringLiteral("SOFTWARE\\Test");
    if (mode == u"hive-write" && argc == 5) {
        hive::Hive h(QString::fromLocal8Bit(argv[2]));
        const QString prefix = QString::fromLocal8Bit(argv[3]);
        const int count = std::atoi(argv[4]);
        for (int i = 0; i < count; ++i) {
            if (!h.write(key, prefix + QString::number(i), QStringLiteral("v%1").arg(i))) {
                return 1;
            }
        }
        return 0;
    }
    if (mode == u"hive-flip" && argc == 4) {
        hive::Hive h(QString::fromLocal8Bit(argv[2]));
        const int count = std::atoi(argv[3]);
        std::printf("ready\n");
        std::fflush(stdout);
        for (;;) {
            for (int i = 0; i < count; ++i) {
                h.write(key, QStringLiteral("k%1").arg(i), QStringLiteral("new"));
            }
        }
    }
    if (mode == u"marker" && argc == 3) {
        windows::CaptionMarker marker(QString::fromLocal8Bit(argv[2]));
        std::printf("ready\n");
        std::fflush(stdout);
        for (;;) {
            ::pause();
        }
    }
    if (mode == u"msgbox" && argc == 3) {
        QCoreApplication app(argc, argv); // not a GUI application: no display to use
        const int answer =
            windows::MsgBox(QString::fromLocal8Bit(argv[2]), windows::vbYesNo | windows::vbCritical,
                            QStringLiteral("Title"));
        std::printf("%d\n", answer);
        return 0;
    }
    if (mode == u"signals") {
        QCoreApplication app(argc, argv);
        windows::OnTerminationSignal([] {
            std::printf("ending\n");
            std::fflush(stdout);
            QCoreApplication::exit(7);
        });
        std::printf("ready\n");
        std::fflush(stdout);
        return QCoreApplication::exec();
    }
    return 2;
}
