#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace agent::engine {

// Where a speech balloon goes beside a character.
struct BalloonPlacement {
    enum class Side { Above, Below, Left, Right }; // where the balloon is, seen from the character
    Side side = Side::Above;
    QRect window;   // the balloon window (body and tail), in screen coordinates
    QRect body;     // the body inside the window
    QPoint tailTip; // the tail's point inside the window, toward the character
};

// Length of the balloon's tail, in device-independent pixels.
constexpr int kBalloonTail = 14;
// Half the width of the tail where it leaves the body.
constexpr int kBalloonTailHalf = 7;
// Corner radius of the body.
constexpr int kBalloonRadius = 6;

// Places a balloon body of the given size beside the character, inside the
// screen area: above the character when there is room, else below, else to
// the right, else to the left; when no side has room, on the side with most
// room, over the character. Along the chosen side the balloon is centred on
// the character and moved as little as needed to stay on the screen; the tail
// points at the visible part of the character. The window is always entirely
// inside the screen area as long as the body fits the screen less the tail
// (the caller limits the body to that).
BalloonPlacement placeBalloon(const QRect& character, const QSize& body, const QRect& screen);

} // namespace agent::engine
