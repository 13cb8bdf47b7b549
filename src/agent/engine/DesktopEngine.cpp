#include "DesktopEngine.h"

#include "platform/automation/Automation.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

namespace agent::engine {

bool CanShowWindows() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return false;
    }
    const QString platform = QGuiApplication::platformName();
    if (platform != u"xcb" && !platform.startsWith(u"wayland")) {
        return false;
    }
    return QGuiApplication::primaryScreen() != nullptr;
}

std::unique_ptr<DesktopControl> CreateDesktopControl(Loader loader) {
    if (!CanShowWindows()) {
        return nullptr;
    }
    return std::make_unique<DesktopControl>(std::move(loader));
}

void RegisterDesktopEngine(Loader loader) {
    automation::RegisterClass(QString::fromLatin1(kControlClass),
                              [loader = std::move(loader)]() -> std::unique_ptr<QObject> {
                                  return CreateDesktopControl(loader);
                              });
}

void PreferX11Platform() {
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        return;
    }
    const bool wayland = qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
                         qEnvironmentVariable("XDG_SESSION_TYPE") == u"wayland";
    if (wayland && qEnvironmentVariableIsSet("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return;
    }
    if (!wayland && !qEnvironmentVariableIsSet("DISPLAY")) {
        // No display at all: start without one, so that the engine refuses to
        // start and the program says why on standard error instead of aborting.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

} // namespace agent::engine
