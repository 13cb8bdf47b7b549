// The yardstick for the engine's memory: a minimal Qt Widgets program with
// one plain window.   lm2_plain_window [SECONDS]
#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(200, 200);
    window.move(400, 100);
    window.show();
    if (argc > 1) {
        QTimer::singleShot(QString::fromLocal8Bit(argv[1]).toInt() * 1000, &app,
                           &QApplication::quit);
    }
    return QApplication::exec();
}
