#include "agent/acs/Acs.h"
#include "agent/engine/DesktopEngine.h"
#include "charsettings/frmMain.h"
#include "platform/windows/MsgBox.h"

#include <QApplication>

int main(int argc, char** argv) {
    if (!agent::engine::CheckDisplay("kelvane")) {
        return 1;
    }
    agent::engine::PreferX11Platform();
    QApplication app(argc, argv);
    // Qt's own buttons and menus in Japanese, like the rest of the program.
    windows::InstallJapaneseQtTranslation();
    QApplication::setApplicationName(QStringLiteral("kelvane"));
    windows::setApplicationTitle(QStringLiteral("Kelvane"));
    // The window's exit sequence ends the program, not the closing of a window.
    QApplication::setQuitOnLastWindowClosed(false);

    // The character engine, reading .acs character files.
    agent::engine::RegisterDesktopEngine(
        [](const QString& path, QString* error) { return agent::acs::ReadAcsFile(path, error); });

    windows::Forms().registerForm<frmMain>();
    if (!windows::Forms().open<frmMain>()) {
        return 1;
    }
    const int rc = QApplication::exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return rc;
}
