#include "BalloonLayout.h"

#include <algorithm>

namespace agent::engine {

namespace {

// Clamps v into [lo, hi]; when the range is empty, lo wins (the start edge stays on screen).
int clampTo(int v, int lo, int hi) {
    return std::max(lo, std::min(v, hi));
}

} // namespace

BalloonPlacement placeBalloon(const QRect& character, const QSize& body, const QRect& screen) {
    using Side = BalloonPlacement::Side;
    const int w = body.width();
    const int h = body.height();
    const int needV = h + kBalloonTail;
    const int needH = w + kBalloonTail;

    const int roomAbove = character.top() - screen.top();
    const int roomBelow = screen.bottom() - character.bottom();
    const int roomLeft = character.left() - screen.left();
    const int roomRight = screen.right() - character.right();

    Side side;
    if (roomAbove >= needV) {
        side = Side::Above;
    } else if (roomBelow >= needV) {
        side = Side::Below;
    } else if (roomRight >= needH) {
        side = Side::Right;
    } else if (roomLeft >= needH) {
        side = Side::Left;
    } else {
        side = roomAbove >= roomBelow ? Side::Above : Side::Below;
    }

    // The point to aim at: the character's centre, moved onto the screen.
    const QPoint aim(clampTo(character.center().x(), screen.left(), screen.right()),
                     clampTo(character.center().y(), screen.top(), screen.bottom()));

    BalloonPlacement p;
    p.side = side;
    const int tailLo = kBalloonRadius + kBalloonTailHalf;
    if (side == Side::Above || side == Side::Below) {
        const int x = clampTo(aim.x() - w / 2, screen.left(), screen.right() + 1 - w);
        int y = side == Side::Above ? character.top() - needV : character.bottom() + 1;
        y = clampTo(y, screen.top(), screen.bottom() + 1 - needV);
        p.window = QRect(x, y, w, needV);
        p.body = side == Side::Above ? QRect(0, 0, w, h) : QRect(0, kBalloonTail, w, h);
        const int tipX = clampTo(aim.x() - x, tailLo, w - 1 - tailLo);
        p.tailTip = QPoint(tipX, side == Side::Above ? needV - 1 : 0);
    } else {
        const int y = clampTo(aim.y() - h / 2, screen.top(), screen.bottom() + 1 - h);
        int x = side == Side::Right ? character.right() + 1 : character.left() - needH;
        x = clampTo(x, screen.left(), screen.right() + 1 - needH);
        p.window = QRect(x, y, needH, h);
        p.body = side == Side::Right ? QRect(kBalloonTail, 0, w, h) : QRect(0, 0, w, h);
        const int tipY = clampTo(aim.y() - y, tailLo, h - 1 - tailLo);
        p.tailTip = QPoint(side == Side::Right ? 0 : needH - 1, tipY);
    }
    return p;
}

} // namespace agent::engine
