#include "startup/modMain.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vantor"));
    QApplication::setQuitOnLastWindowClosed(false);
    modMain::Main();
    return QApplication::exec();
}
