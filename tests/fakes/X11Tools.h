#pragma once

// Helpers for tests on a real X server: running the X tools, the X server's
// own view of a window, and the screen's contents.

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

namespace lm2test {

// Runs a program to its end; a failure to start, a crash or a non-zero exit
// is a test failure. Its standard output goes to *out when asked.
inline bool run(const QString& program, const QStringList& args, QByteArray* out = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << args.join(u' ').toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return false;
    }
    if (out) {
        *out = p.readAllStandardOutput();
    }
    return true;
}

// Real pointer and key events through xdotool, then our own events handled.
inline void xdotool(const QStringList& args) {
    run(QStringLiteral("xdotool"), args);
    QCoreApplication::processEvents();
}

// A number that xwininfo printed, such as "Absolute upper-left X".
inline int xwininfoField(const QString& info, const char* name) {
    const QRegularExpression re(QString::fromLatin1(name) + QStringLiteral(":\\s+(-?\\d+)"));
    return re.match(info).captured(1).toInt();
}

// Where the X server has a window, its size, and whether it is viewable.
struct XWindowInfo {
    QRect geometry;
    bool viewable = false;
};

inline XWindowInfo xWindowInfo(const QWidget* w) {
    QByteArray out;
    if (!w || !run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(w->winId())},
                   &out)) {
        return {};
    }
    const QString text = QString::fromLatin1(out);
    const auto field = [&](const char* name) { return xwininfoField(text, name); };
    return {QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                  field("Height")),
            text.contains(QStringLiteral("IsViewable"))};
}

inline QImage grabScreen(const QRect& r) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
        .toImage();
}

} // namespace lm2test
