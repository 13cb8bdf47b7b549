#include "bridge/BridgeForms.h"
#include "character/CharacterForms.h"
#include "dialogs/DialogForms.h"
#include "notices/NoticeForms.h"
#include "platform/windows/MsgBox.h"
#include "rinkle/host/IrcHost.h"
#include "startup/StartupForms.h"
#include "startup/Version.h"
#include "startup/modMain.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vantor"));
    QApplication::setQuitOnLastWindowClosed(false);
    windows::setApplicationTitle(AppTitle);

    RegisterStartupForms();
    RegisterNoticeForms();
    RegisterBridgeForms();
    RegisterCharacterForms();
    RegisterDialogForms();

    // The automation classes the program binds at run time.
    rinkle::host::RegisterIrcHost();

    modMain::Main();
    return QApplication::exec();
}
