#include "Metrics.h"

#include <QGuiApplication>
#include <QScreen>

namespace windows {

namespace {

QScreen* primary() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
               ? QGuiApplication::primaryScreen()
               : nullptr;
}

double dpiX() {
    QScreen* s = primary();
    const double d = s ? s->logicalDotsPerInchX() : 96.0;
    return d > 0 ? d : 96.0;
}

double dpiY() {
    QScreen* s = primary();
    const double d = s ? s->logicalDotsPerInchY() : 96.0;
    return d > 0 ? d : 96.0;
}

} // namespace

double TwipsPerPixelX() {
    return 1440.0 / dpiX();
}
double TwipsPerPixelY() {
    return 1440.0 / dpiY();
}
double PixelsToTwipsX(double px) {
    return px * TwipsPerPixelX();
}
double PixelsToTwipsY(double px) {
    return px * TwipsPerPixelY();
}
double TwipsToPixelsX(double twips) {
    return twips / TwipsPerPixelX();
}
double TwipsToPixelsY(double twips) {
    return twips / TwipsPerPixelY();
}

QRect ScreenRect() {
    QScreen* s = primary();
    return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

double ScreenWidthTwips() {
    return PixelsToTwipsX(ScreenRect().width());
}
double ScreenHeightTwips() {
    return PixelsToTwipsY(ScreenRect().height());
}

QRect WorkArea() {
    QScreen* s = primary();
    return s ? s->availableGeometry() : ScreenRect();
}

} // namespace windows
