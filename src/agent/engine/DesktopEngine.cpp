#include "DesktopEngine.h"

#include "platform/automation/Automation.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcb.h>

#include <cstdio>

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

bool CheckDisplay(const char* program) {
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        return true;
    }
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty()) {
        if (!qgetenv("WAYLAND_DISPLAY").isEmpty()) {
            std::fprintf(stderr,
                         "%s: Wayland のセッションですが X ディスプレイ（XWayland）がありません。"
                         "XWayland を入れて（Debian: apt install xwayland）DISPLAY を設定してくだ"
                         "さい (Wayland without XWayland: install xwayland, set DISPLAY)\n",
                         program);
        } else {
            std::fprintf(stderr,
                         "%s: 画面（X ディスプレイ）が見つかりません。デスクトップのセッションの"
                         "中で起動してください (no display: set DISPLAY)\n",
                         program);
        }
        return false;
    }
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    const bool ok = xcb_connection_has_error(c) == 0;
    xcb_disconnect(c);
    if (!ok) {
        std::fprintf(stderr,
                     "%s: 画面（X ディスプレイ %s）に接続できません。デスクトップのセッションの"
                     "中で起動してください (cannot open display %s)\n",
                     program, display.constData(), display.constData());
    }
    return ok;
}

} // namespace agent::engine
