#include "agent/acs/Acs.h"
#include "agent/engine/DesktopEngine.h"
#include "bridge/BridgeForms.h"
#include "character/CharacterForms.h"
#include "dialogs/DialogForms.h"
#include "notices/NoticeForms.h"
#include "platform/windows/MsgBox.h"
#include "platform/windows/TerminationSignals.h"
#include "rinkle/host/IrcHost.h"
#include "startup/StartupForms.h"
#include "startup/Version.h"
#include "startup/modMain.h"

#include <QApplication>

int main(int argc, char** argv) {
    // The character's windows are placed at screen coordinates: X11 (XWayland).
    if (!agent::engine::CheckDisplay("vantor")) {
        return 1;
    }
    agent::engine::PreferX11Platform();
    QApplication app(argc, argv);
    // Qt's own buttons and menus in Japanese, like the rest of the program.
    windows::InstallJapaneseQtTranslation();
    QApplication::setApplicationName(QStringLiteral("vantor"));
    QApplication::setQuitOnLastWindowClosed(false);
    windows::setApplicationTitle(AppTitle);

    RegisterStartupForms();
    RegisterNoticeForms();
    RegisterBridgeForms();
    RegisterCharacterForms();
    RegisterDialogForms();

    // The automation classes the program binds at run time: the IRC host and
    // the character engine, which reads .acs character files.
    rinkle::host::RegisterIrcHost();
    agent::engine::RegisterDesktopEngine(
        [](const QString& path, QString* error) { return agent::acs::ReadAcsFile(path, error); });

    // Logout, Ctrl+C or a closed terminal take the ordinary ending path, which
    // stores the character count.
    windows::OnTerminationSignal([] { modMain::EndProgram(); });

    modMain::Main();
    return QApplication::exec();
}
