#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Screen metrics in the units the forms work in. Twips are 1/1440 inch; a
// pixel is 1440 / logical DPI twips (15 at 96 DPI).
namespace windows {

double TwipsPerPixelX();
double TwipsPerPixelY();
double PixelsToTwipsX(double px);
double PixelsToTwipsY(double px);
double TwipsToPixelsX(double twips);
double TwipsToPixelsY(double twips);

// The primary screen in pixels, and in twips (Screen.Width / Screen.Height).
QRect ScreenRect();
double ScreenWidthTwips();
double ScreenHeightTwips();

// The desktop work area of the primary screen (left, top, right, bottom in pixels),
// as SystemParametersInfo(SPI_GETWORKAREA) gives it.
QRect WorkArea();

} // namespace windows
