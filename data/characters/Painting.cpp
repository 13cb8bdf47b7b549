// The drawings of Tamble and of the Elmo berry, in vector form. Everything is
// drawn in local coordinates whose origin is the middle of the ground line,
// y growing downwards (so the figure lies at negative y).
#include "Pose.h"

#include <QPainterPath>
#include <QtMath>

namespace chargen {

namespace {

const QColor kInk(0x2b, 0x3a, 0x55);
const QColor kBody(0x6c, 0xc4, 0xe8);
const QColor kBodyLight(0xa9, 0xe1, 0xf5);
const QColor kBodyShade(0x4f, 0xa6, 0xcf);
const QColor kBelly(0xff, 0xf3, 0xd6);
const QColor kCheek(0xff, 0x9f, 0xb5);
const QColor kFeet(0xf0, 0xa0, 0x40);
const QColor kStem(0x3f, 0x9a, 0x4a);
const QColor kLeaf(0x7b, 0xd6, 0x5b);
const QColor kMouth(0xa3, 0x3a, 0x4a);
const QColor kTongue(0xff, 0x7f, 0x8f);
const QColor kWhite(0xff, 0xff, 0xff);
const QColor kGold(0xff, 0xd2, 0x3f);
const QColor kGoldDark(0xd9, 0x9a, 0x1c);
const QColor kRed(0xe8, 0x4a, 0x3c);
const QColor kPink(0xff, 0x6f, 0xa8);
const QColor kTear(0x5a, 0xb4, 0xff);
const QColor kCloud(0x9a, 0xa6, 0xb8);
const QColor kBerry(0xb0, 0x3a, 0x8a);
const QColor kBerryLight(0xd8, 0x6c, 0xb6);
const QColor kBerryDark(0x7a, 0x22, 0x60);
const QColor kViolet(0x9b, 0x6b, 0xff);
constexpr double kMegaphoneAngle = -50; // degrees, the cone points up and right

void ink(QPainter& p, double w = 2.6) {
    p.setPen(QPen(kInk, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

void star(QPainter& p, QPointF c, double r, const QColor& fill, int points = 5) {
    QPainterPath path;
    for (int i = 0; i < points * 2; ++i) {
        double a = -M_PI / 2 + i * M_PI / points;
        double rr = (i % 2 == 0) ? r : r * 0.45;
        QPointF pt(c.x() + rr * qCos(a), c.y() + rr * qSin(a));
        i == 0 ? path.moveTo(pt) : path.lineTo(pt);
    }
    path.closeSubpath();
    ink(p, 1.6);
    p.setBrush(fill);
    p.drawPath(path);
}

void sparkle(QPainter& p, QPointF c, double r, const QColor& fill) {
    QPainterPath path;
    path.moveTo(c.x(), c.y() - r);
    path.quadTo(c.x(), c.y(), c.x() + r, c.y());
    path.quadTo(c.x(), c.y(), c.x(), c.y() + r);
    path.quadTo(c.x(), c.y(), c.x() - r, c.y());
    path.quadTo(c.x(), c.y(), c.x(), c.y() - r);
    ink(p, 1.2);
    p.setBrush(fill);
    p.drawPath(path);
}

void note(QPainter& p, QPointF c, double s, const QColor& fill) {
    ink(p, 1.6);
    p.setBrush(fill);
    p.drawEllipse(QRectF(c.x() - 4 * s, c.y() - 3 * s, 8 * s, 6 * s));
    p.setPen(QPen(kInk, 2.2 * s, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(c.x() + 3.5 * s, c.y()), QPointF(c.x() + 3.5 * s, c.y() - 14 * s));
    p.drawLine(QPointF(c.x() + 3.5 * s, c.y() - 14 * s), QPointF(c.x() + 9 * s, c.y() - 10 * s));
}

void heart(QPainter& p, QPointF c, double s, const QColor& fill) {
    QPainterPath path;
    path.moveTo(c.x(), c.y() + 6 * s);
    path.cubicTo(c.x() - 9 * s, c.y(), c.x() - 6 * s, c.y() - 8 * s, c.x(), c.y() - 3 * s);
    path.cubicTo(c.x() + 6 * s, c.y() - 8 * s, c.x() + 9 * s, c.y(), c.x(), c.y() + 6 * s);
    ink(p, 1.5);
    p.setBrush(fill);
    p.drawPath(path);
}

void exclamation(QPainter& p, QPointF c, double s, const QColor& fill) {
    ink(p, 2);
    p.setBrush(fill);
    QPainterPath bar;
    bar.moveTo(c.x() - 4 * s, c.y() - 16 * s);
    bar.lineTo(c.x() + 4 * s, c.y() - 16 * s);
    bar.lineTo(c.x() + 2 * s, c.y() + 2 * s);
    bar.lineTo(c.x() - 2 * s, c.y() + 2 * s);
    bar.closeSubpath();
    p.drawPath(bar);
    p.drawEllipse(QPointF(c.x(), c.y() + 7 * s), 3 * s, 3 * s);
}

void question(QPainter& p, QPointF c, double s, const QColor& fill) {
    QPainterPath hook;
    hook.moveTo(c.x() - 6 * s, c.y() - 9 * s);
    hook.cubicTo(c.x() - 6 * s, c.y() - 18 * s, c.x() + 8 * s, c.y() - 18 * s, c.x() + 7 * s,
                 c.y() - 9 * s);
    hook.cubicTo(c.x() + 6 * s, c.y() - 3 * s, c.x(), c.y() - 3 * s, c.x(), c.y() + 2 * s);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kInk, 7 * s, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(hook);
    p.setPen(QPen(fill, 4 * s, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(hook);
    ink(p, 2);
    p.setBrush(fill);
    p.drawEllipse(QPointF(c.x(), c.y() + 7 * s), 3 * s, 3 * s);
}

void letterZ(QPainter& p, QPointF c, double s) {
    QPolygonF z{{c.x() - 5 * s, c.y() - 5 * s},
                {c.x() + 5 * s, c.y() - 5 * s},
                {c.x() - 5 * s, c.y() + 5 * s},
                {c.x() + 5 * s, c.y() + 5 * s}};
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kInk, 4.5 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(z);
    p.setPen(QPen(kBodyLight, 2.2 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(z);
}

void drop(QPainter& p, QPointF c, double s, const QColor& fill) {
    QPainterPath d;
    d.moveTo(c.x(), c.y() - 6 * s);
    d.cubicTo(c.x() + 5 * s, c.y(), c.x() + 4 * s, c.y() + 5 * s, c.x(), c.y() + 5 * s);
    d.cubicTo(c.x() - 4 * s, c.y() + 5 * s, c.x() - 5 * s, c.y(), c.x(), c.y() - 6 * s);
    ink(p, 1.4);
    p.setBrush(fill);
    p.drawPath(d);
}

// The berry, centred on c with radius r.
void berry(QPainter& p, QPointF c, double r) {
    ink(p, 2);
    p.setBrush(kBerry);
    p.drawEllipse(c, r, r * 0.95);
    p.setPen(Qt::NoPen);
    p.setBrush(kBerryDark);
    p.drawEllipse(QPointF(c.x() + r * 0.25, c.y() + r * 0.3), r * 0.55, r * 0.45);
    p.setBrush(kBerry);
    p.drawEllipse(QPointF(c.x() + r * 0.1, c.y() + r * 0.15), r * 0.6, r * 0.5);
    p.setBrush(kBerryLight);
    for (QPointF d :
         {QPointF(-0.35, 0.2), QPointF(0.3, -0.05), QPointF(0.0, 0.5), QPointF(-0.1, -0.3)}) {
        p.drawEllipse(QPointF(c.x() + d.x() * r, c.y() + d.y() * r), r * 0.09, r * 0.09);
    }
    p.setBrush(kWhite);
    p.drawEllipse(QPointF(c.x() - r * 0.4, c.y() - r * 0.4), r * 0.2, r * 0.14);
    ink(p, 2);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r, r * 0.95);
    // stem and leaf
    p.drawLine(QPointF(c.x(), c.y() - r * 0.9), QPointF(c.x() + r * 0.15, c.y() - r * 1.3));
    QPainterPath leaf;
    QPointF b(c.x() + r * 0.1, c.y() - r * 1.15);
    leaf.moveTo(b);
    leaf.quadTo(b.x() + r * 0.4, b.y() - r * 0.55, b.x() + r * 0.95, b.y() - r * 0.2);
    leaf.quadTo(QPointF(b.x() + r * 0.45, b.y() + r * 0.25), b);
    p.setBrush(kLeaf);
    p.drawPath(leaf);
}

// A point at distance len along the arm from the shoulder.
QPointF armPoint(QPointF shoulder, double angleDeg, bool left, double len) {
    double a = qDegreesToRadians(angleDeg);
    double sx = left ? -qSin(a) : qSin(a);
    return QPointF(shoulder.x() + sx * len, shoulder.y() + qCos(a) * len);
}

struct Geometry {
    double rx, ry, cy, fs; // body radii, body centre y, face shift
    QPointF shoulderL, shoulderR, handL, handR, mouth;
};

Geometry geometry(const Pose& pose) {
    Geometry g;
    g.ry = 35 * pose.squash;
    g.rx = 36 * (1 + (1 - pose.squash) * 0.6);
    g.cy = -6 - g.ry;
    g.fs = pose.face == QLatin1String("left") ? -9 : pose.face == QLatin1String("right") ? 9 : 0;
    g.shoulderL = QPointF(-g.rx + 8, g.cy + 8);
    g.shoulderR = QPointF(g.rx - 8, g.cy + 8);
    g.handL = armPoint(g.shoulderL, pose.armL, true, 22);
    g.handR = armPoint(g.shoulderR, pose.armR, false, 22);
    g.mouth = QPointF(g.fs, g.cy + 12);
    return g;
}

void figureTransform(QPainter& p, const Pose& pose, double groundY, double centreX) {
    p.translate(centreX + pose.dx, groundY + pose.dy);
    p.rotate(pose.lean);
    p.scale(pose.scale, pose.scale);
}

void drawArm(QPainter& p, QPointF shoulder, QPointF hand) {
    p.setPen(QPen(kInk, 13, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(shoulder, hand);
    p.setPen(QPen(kBody, 8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(shoulder, hand);
}

void drawEye(QPainter& p, QPointF c, const QString& kind, bool leftEye) {
    ink(p, 2.6);
    if (kind == QLatin1String("closed") || kind == QLatin1String("sleepy")) {
        p.setBrush(Qt::NoBrush);
        QPainterPath arc;
        arc.moveTo(c.x() - 6, c.y());
        arc.quadTo(c.x(), c.y() + (kind == QLatin1String("sleepy") ? 2 : 5), c.x() + 6, c.y());
        p.drawPath(arc);
        return;
    }
    if (kind == QLatin1String("happy")) {
        p.setBrush(Qt::NoBrush);
        QPainterPath arc;
        arc.moveTo(c.x() - 6, c.y() + 2);
        arc.quadTo(c.x(), c.y() - 7, c.x() + 6, c.y() + 2);
        p.drawPath(arc);
        return;
    }
    if (kind == QLatin1String("wink") && !leftEye) {
        drawEye(p, c, QStringLiteral("happy"), leftEye);
        return;
    }
    if (kind == QLatin1String("cross")) {
        p.setPen(QPen(kInk, 2.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(c.x() - 5, c.y() - 5), QPointF(c.x() + 5, c.y() + 5));
        p.drawLine(QPointF(c.x() - 5, c.y() + 5), QPointF(c.x() + 5, c.y() - 5));
        return;
    }
    const bool wide = kind == QLatin1String("wide");
    const double w = wide ? 8.5 : 7, h = wide ? 11 : 9.5;
    p.setBrush(kWhite);
    p.drawEllipse(c, w, h);
    QPointF look(0, 1);
    if (kind == QLatin1String("left")) {
        look = QPointF(-3, 1);
    } else if (kind == QLatin1String("right")) {
        look = QPointF(3, 1);
    } else if (kind == QLatin1String("up")) {
        look = QPointF(0, -4);
    } else if (kind == QLatin1String("down")) {
        look = QPointF(0, 4);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    const double pr = wide ? 3.4 : 4.6;
    p.drawEllipse(c + look, pr, pr * 1.15);
    p.setBrush(kWhite);
    p.drawEllipse(c + look + QPointF(-1.6, -2.2), 1.7, 1.7);
    if (kind == QLatin1String("sad")) {
        // drooping lids
        ink(p, 2.6);
        double tilt = leftEye ? -1 : 1; // inner ends raised
        p.drawLine(QPointF(c.x() - 8, c.y() - 6 - 3 * tilt),
                   QPointF(c.x() + 8, c.y() - 6 + 3 * tilt));
    }
}

void drawMouth(QPainter& p, QPointF m, const QString& kind) {
    ink(p, 2.4);
    if (kind == QLatin1String("none")) {
        return;
    }
    if (kind == QLatin1String("smile") || kind == QLatin1String("grin")) {
        p.setBrush(Qt::NoBrush);
        QPainterPath s;
        double w = kind == QLatin1String("grin") ? 9 : 6;
        s.moveTo(m.x() - w, m.y() - 2);
        s.quadTo(m.x(), m.y() + 6, m.x() + w, m.y() - 2);
        p.drawPath(s);
        return;
    }
    if (kind == QLatin1String("flat")) {
        p.drawLine(QPointF(m.x() - 5, m.y()), QPointF(m.x() + 5, m.y()));
        return;
    }
    if (kind == QLatin1String("sad")) {
        p.setBrush(Qt::NoBrush);
        QPainterPath s;
        s.moveTo(m.x() - 6, m.y() + 3);
        s.quadTo(m.x(), m.y() - 4, m.x() + 6, m.y() + 3);
        p.drawPath(s);
        return;
    }
    if (kind == QLatin1String("wavy")) {
        p.setBrush(Qt::NoBrush);
        QPainterPath s;
        s.moveTo(m.x() - 8, m.y());
        s.quadTo(m.x() - 4, m.y() - 4, m.x(), m.y());
        s.quadTo(m.x() + 4, m.y() + 4, m.x() + 8, m.y());
        p.drawPath(s);
        return;
    }
    if (kind == QLatin1String("chew")) {
        p.setBrush(kMouth);
        p.drawEllipse(m, 7, 3);
        return;
    }
    // Open mouths: o (small round), open (medium), wide (big), ah (biggest),
    // and the speaking shapes m1..m4 / narrow.
    double w = 7, h = 6;
    if (kind == QLatin1String("o")) {
        w = 4.5, h = 5.5;
    } else if (kind == QLatin1String("wide")) {
        w = 10, h = 8;
    } else if (kind == QLatin1String("ah")) {
        w = 11, h = 11;
    } else if (kind == QLatin1String("m1")) {
        w = 6, h = 3;
    } else if (kind == QLatin1String("m2")) {
        w = 7, h = 5;
    } else if (kind == QLatin1String("m3")) {
        w = 8, h = 7;
    } else if (kind == QLatin1String("m4")) {
        w = 9, h = 9;
    } else if (kind == QLatin1String("medium")) {
        w = 6, h = 6;
    } else if (kind == QLatin1String("narrow")) {
        w = 3.5, h = 5;
    }
    p.setBrush(kMouth);
    p.drawEllipse(m, w, h);
    if (h >= 5) {
        p.setPen(Qt::NoPen);
        p.setBrush(kTongue);
        p.drawEllipse(QPointF(m.x(), m.y() + h * 0.45), w * 0.6, h * 0.4);
        ink(p, 2.4);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(m, w, h);
    }
}

void drawSprout(QPainter& p, QPointF top, const Pose& pose) {
    const QString& s = pose.sprout;
    ink(p, 2.4);
    if (s.startsWith(QLatin1String("spin"))) {
        // the sprout turned propeller: a stem and two blades seen at an angle
        double t = s.mid(4).toDouble();
        QPointF hub(top.x(), top.y() - 14);
        p.setPen(QPen(kInk, 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(top, hub);
        p.setPen(QPen(kStem, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(top, hub);
        double span = 18 * qCos(t * M_PI / 3);
        ink(p, 2);
        p.setBrush(kLeaf);
        p.drawEllipse(QPointF(hub.x() - span / 2 - 2, hub.y()), qAbs(span) / 2 + 3, 4);
        p.drawEllipse(QPointF(hub.x() + span / 2 + 2, hub.y()), qAbs(span) / 2 + 3, 4);
        p.setBrush(kStem);
        p.drawEllipse(hub, 2.5, 2.5);
        // whirl lines
        p.setPen(QPen(kInk, 1.4, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(hub.x() - 24, hub.y() - 8, 48, 14), 30 * 16, 120 * 16);
        return;
    }
    double bend = s == QLatin1String("droop") ? 1.0 : s == QLatin1String("bounce") ? 0.35 : 0.0;
    QPointF tip(top.x() + 12 * bend, top.y() - 15 + 5 * bend);
    QPainterPath stem;
    stem.moveTo(top);
    stem.quadTo(top.x(), top.y() - 10, tip.x(), tip.y());
    p.setPen(QPen(kInk, 5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(stem);
    p.setPen(QPen(kStem, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(stem);
    ink(p, 2);
    p.setBrush(kLeaf);
    for (int side : {-1, 1}) {
        QPainterPath leaf;
        leaf.moveTo(tip);
        double droop = bend * 6;
        QPointF end(tip.x() + side * 15, tip.y() - 6 + droop + (side > 0 ? droop * 0.5 : 0));
        leaf.quadTo(QPointF(tip.x() + side * 6, tip.y() - 12 + droop), end);
        leaf.quadTo(QPointF(tip.x() + side * 9, tip.y() + 2 + droop), tip);
        p.drawPath(leaf);
    }
}

void drawHeld(QPainter& p, const Pose& pose, const Geometry& g) {
    const QString& h = pose.hold;
    QPointF hand = g.handR;
    if (h.isEmpty()) {
        return;
    }
    if (h == QLatin1String("megaphone")) {
        // cone pointing away from the body, up and right
        p.save();
        p.translate(hand);
        p.rotate(kMegaphoneAngle);
        QPolygonF cone{{-2, -4}, {22, -12}, {22, 12}, {-2, 4}};
        ink(p, 2.2);
        p.setBrush(kRed);
        p.drawPolygon(cone);
        p.setBrush(kWhite);
        p.drawEllipse(QPointF(22, 0), 4, 12);
        p.setBrush(kGold);
        p.drawRect(QRectF(-6, -4, 6, 8));
        p.restore();
        return;
    }
    if (h == QLatin1String("wand")) {
        QPointF tip = armPoint(g.shoulderR, pose.armR, false, 46);
        p.setPen(QPen(kInk, 6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(hand, tip);
        p.setPen(QPen(kViolet, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(hand, tip);
        star(p, tip, 9, kGold);
        return;
    }
    if (h == QLatin1String("popper")) {
        p.save();
        p.translate(hand);
        p.rotate(-40);
        QPolygonF cone{{0, -3}, {18, -9}, {18, 9}, {0, 3}};
        ink(p, 2);
        p.setBrush(kPink);
        p.drawPolygon(cone);
        p.setPen(QPen(kGold, 2.5));
        p.drawLine(QPointF(6, -5), QPointF(6, 5));
        p.drawLine(QPointF(12, -7), QPointF(12, 7));
        p.restore();
        return;
    }
    if (h == QLatin1String("trophy")) {
        QPointF c(0, g.cy - g.ry - 4); // held up over the head
        ink(p, 2.2);
        p.setBrush(kGold);
        QPainterPath cup;
        cup.moveTo(c.x() - 14, c.y() - 14);
        cup.lineTo(c.x() + 14, c.y() - 14);
        cup.quadTo(c.x() + 13, c.y() + 4, c.x(), c.y() + 6);
        cup.quadTo(c.x() - 13, c.y() + 4, c.x() - 14, c.y() - 14);
        p.drawPath(cup);
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(c.x() - 22, c.y() - 12, 12, 12), 90 * 16, 180 * 16);
        p.drawArc(QRectF(c.x() + 10, c.y() - 12, 12, 12), -90 * 16, 180 * 16);
        p.setBrush(kGoldDark);
        p.drawRect(QRectF(c.x() - 3, c.y() + 6, 6, 7));
        p.drawRect(QRectF(c.x() - 9, c.y() + 13, 18, 5));
        star(p, QPointF(c.x(), c.y() - 5), 5, kWhite);
        return;
    }
    if (h == QLatin1String("fruit")) {
        berry(p, hand + QPointF(-2, -8), 9);
        return;
    }
}

} // namespace

bool Pose::set(const QString& key, const QString& value) {
    bool ok = true;
    auto num = [&](double& target) { target = value.toDouble(&ok); };
    if (key == QLatin1String("dx")) {
        num(dx);
    } else if (key == QLatin1String("dy")) {
        num(dy);
    } else if (key == QLatin1String("squash")) {
        num(squash);
    } else if (key == QLatin1String("scale")) {
        num(scale);
    } else if (key == QLatin1String("lean")) {
        num(lean);
    } else if (key == QLatin1String("armL")) {
        num(armL);
    } else if (key == QLatin1String("armR")) {
        num(armR);
    } else if (key == QLatin1String("arms")) {
        num(armL);
        armR = armL;
    } else if (key == QLatin1String("phase")) {
        num(phase);
    } else if (key == QLatin1String("eyes")) {
        eyes = value;
    } else if (key == QLatin1String("mouth")) {
        mouth = value;
    } else if (key == QLatin1String("feet")) {
        feet = value;
    } else if (key == QLatin1String("sprout")) {
        sprout = value;
    } else if (key == QLatin1String("face")) {
        face = value;
    } else if (key == QLatin1String("body")) {
        body = value != QLatin1String("off");
    } else if (key == QLatin1String("blush")) {
        blush = value == QLatin1String("1");
    } else if (key == QLatin1String("hold")) {
        hold = value == QLatin1String("-") ? QString() : value;
    } else if (key == QLatin1String("fx")) {
        fx = value == QLatin1String("-") ? QStringList() : value.split(QLatin1Char(','));
    } else {
        return false;
    }
    return ok;
}

void DrawTambleBody(QPainter& p, const Pose& pose, QRect* mouthBox) {
    if (!pose.body) {
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    figureTransform(p, pose, 122, 64);
    const Geometry g = geometry(pose);

    // feet
    ink(p, 2.4);
    p.setBrush(kFeet);
    double lx = -15, rx = 15, ly = -4, ry = -4;
    if (pose.feet == QLatin1String("walk1")) {
        lx = -20, rx = 10, ly = -6, ry = -2;
    } else if (pose.feet == QLatin1String("walk2")) {
        lx = -10, rx = 20, ly = -2, ry = -6;
    } else if (pose.feet == QLatin1String("tuck")) {
        lx = -9, rx = 9, ly = -8, ry = -8;
    } else if (pose.feet == QLatin1String("dangle")) {
        lx = -12, rx = 12, ly = 0, ry = 2;
    }
    if (pose.face == QLatin1String("left")) {
        lx -= 6, rx -= 6;
    } else if (pose.face == QLatin1String("right")) {
        lx += 6, rx += 6;
    }
    p.drawEllipse(QPointF(lx, ly), 11, 6);
    p.drawEllipse(QPointF(rx, ry), 11, 6);

    // arms behind the body when they hang down
    const bool leftBehind = pose.armL < 60, rightBehind = pose.armR < 60 && pose.hold.isEmpty();
    if (leftBehind) {
        drawArm(p, g.shoulderL, g.handL);
    }
    if (rightBehind) {
        drawArm(p, g.shoulderR, g.handR);
    }

    // body
    ink(p, 2.8);
    p.setBrush(kBody);
    p.drawEllipse(QPointF(0, g.cy), g.rx, g.ry);
    p.setPen(Qt::NoPen);
    p.setBrush(kBodyShade);
    p.drawEllipse(QPointF(4, g.cy + g.ry * 0.55), g.rx * 0.8, g.ry * 0.38);
    p.setBrush(kBody);
    p.drawEllipse(QPointF(0, g.cy + g.ry * 0.35), g.rx * 0.86, g.ry * 0.5);
    p.setBrush(kBelly);
    p.drawEllipse(QPointF(g.fs * 0.6, g.cy + g.ry * 0.45), g.rx * 0.58, g.ry * 0.45);
    p.setBrush(kBodyLight);
    p.drawEllipse(QPointF(-g.rx * 0.45 + g.fs * 0.3, g.cy - g.ry * 0.55), g.rx * 0.22, g.ry * 0.13);
    ink(p, 2.8);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(0, g.cy), g.rx, g.ry);

    drawSprout(p, QPointF(g.fs * 0.4, g.cy - g.ry + 1), pose);

    // face
    const double eyeY = g.cy - 6;
    const double sep = pose.face == QLatin1String("front") ? 14 : 11;
    drawEye(p, QPointF(g.fs - sep, eyeY), pose.eyes, true);
    drawEye(p, QPointF(g.fs + sep, eyeY), pose.eyes, false);
    p.setPen(Qt::NoPen);
    p.setBrush(kCheek);
    const double cheekR = pose.blush ? 7 : 5;
    p.drawEllipse(QPointF(g.fs - sep - 9, eyeY + 12), cheekR, cheekR * 0.6);
    p.drawEllipse(QPointF(g.fs + sep + 9, eyeY + 12), cheekR, cheekR * 0.6);
    if (pose.blush) {
        p.setPen(QPen(kRed, 1.2));
        for (double cx : {g.fs - sep - 9, g.fs + sep + 9}) {
            p.drawLine(QPointF(cx - 3, eyeY + 13), QPointF(cx - 1, eyeY + 10));
            p.drawLine(QPointF(cx + 1, eyeY + 13), QPointF(cx + 3, eyeY + 10));
        }
    }
    drawMouth(p, g.mouth, pose.mouth);
    if (mouthBox) {
        QRectF box(g.mouth.x() - 13, g.mouth.y() - 8, 26, 20);
        *mouthBox = p.transform().mapRect(box).toAlignedRect();
    }

    // arms in front
    if (!leftBehind) {
        drawArm(p, g.shoulderL, g.handL);
    }
    drawHeld(p, pose, g);
    if (!rightBehind) {
        drawArm(p, g.shoulderR, g.handR);
    }
    p.restore();
}

void DrawTambleFx(QPainter& p, const Pose& pose) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    figureTransform(p, pose, 122, 64);
    const Geometry g = geometry(pose);
    const double t = pose.phase;
    const double head = g.cy - g.ry;
    for (const QString& fx : pose.fx) {
        if (fx == QLatin1String("excl")) {
            exclamation(p, QPointF(38, head - 2), 1.1, kRed);
        } else if (fx == QLatin1String("question")) {
            question(p, QPointF(-36, head), 1.0, kGold);
        } else if (fx == QLatin1String("notes")) {
            note(p, QPointF(30 + 6 * t, head + 8 - 22 * t), 1.0, kPink);
            note(p, QPointF(-40 - 4 * t, head + 22 - 18 * t), 0.85, kGold);
            note(p, QPointF(44 - 3 * t, head + 34 - 26 * t), 0.7, kViolet);
        } else if (fx == QLatin1String("waves")) {
            // sound waves from the megaphone
            p.setBrush(Qt::NoBrush);
            const double a = qDegreesToRadians(kMegaphoneAngle);
            const QPointF end = g.handR + QPointF(qCos(a), qSin(a)) * 20;
            for (int i = 0; i < 3; ++i) {
                double r = 8 + i * 6 + t * 4;
                p.setPen(QPen(kInk, 2.2, Qt::SolidLine, Qt::RoundCap));
                p.drawArc(QRectF(end.x() - r, end.y() - r, 2 * r, 2 * r),
                          int((-kMegaphoneAngle - 35) * 16), 70 * 16);
            }
        } else if (fx == QLatin1String("tear")) {
            drop(p, QPointF(g.fs - 18, g.cy + 6 + 12 * t), 1.1, kTear);
        } else if (fx == QLatin1String("sweat")) {
            drop(p, QPointF(g.rx - 4, head + 16 + 4 * t), 1.2, kTear);
        } else if (fx == QLatin1String("cloud")) {
            QPointF c(-10, head - 18);
            ink(p, 2);
            p.setBrush(kCloud);
            QPainterPath cloud;
            cloud.addEllipse(QPointF(c.x() - 10, c.y() + 2), 9, 7);
            cloud.addEllipse(QPointF(c.x(), c.y() - 3), 11, 9);
            cloud.addEllipse(QPointF(c.x() + 11, c.y() + 2), 9, 7);
            p.drawPath(cloud.simplified());
            for (int i = 0; i < 3; ++i) {
                double yy = c.y() + 12 + std::fmod(t * 10 + i * 5, 12.0);
                drop(p, QPointF(c.x() - 9 + i * 9, yy), 0.5, kTear);
            }
        } else if (fx == QLatin1String("confetti")) {
            const QColor colors[] = {kRed, kGold, kPink, kViolet, kLeaf, kTear};
            for (int i = 0; i < 14; ++i) {
                double a = i * 2.4;
                double r = 18 + 34 * t + (i % 4) * 5;
                QPointF c(18 + r * qCos(a) * 0.9, head - 4 + r * qSin(a) * 0.7 + 12 * t * t);
                p.save();
                p.translate(c);
                p.rotate(i * 40 + t * 180);
                ink(p, 1);
                p.setBrush(colors[i % 6]);
                p.drawRect(QRectF(-3, -1.8, 6, 3.6));
                p.restore();
            }
        } else if (fx == QLatin1String("stars")) {
            for (int i = 0; i < 4; ++i) {
                double a = i * M_PI / 2 + t * M_PI / 2;
                star(p, QPointF(qCos(a) * 52, g.cy - 10 + qSin(a) * 40), 6 + (i % 2) * 2, kGold);
            }
        } else if (fx == QLatin1String("sparkles")) {
            // around the full-size figure, whatever its scale
            p.save();
            p.scale(1 / pose.scale, 1 / pose.scale);
            const Geometry full = geometry(Pose());
            for (int i = 0; i < 5; ++i) {
                double a = i * 1.3 + t * 2;
                double r = 46 + 6 * qSin(t * 6 + i);
                sparkle(p, QPointF(qCos(a) * r, full.cy + qSin(a) * r * 0.9), 5 + (i % 3) * 2,
                        i % 2 ? kGold : kWhite);
            }
            p.restore();
        } else if (fx == QLatin1String("gather")) {
            // sparkles flowing to the wand's tip
            QPointF tip = armPoint(g.shoulderR, pose.armR, false, 46);
            for (int i = 0; i < 5; ++i) {
                double a = i * 1.25;
                double r = 30 * (1 - t) + 8;
                sparkle(p, tip + QPointF(qCos(a) * r, qSin(a) * r), 4 + (i % 2) * 2,
                        i % 2 ? kGold : kViolet);
            }
        } else if (fx == QLatin1String("burst")) {
            QPointF tip = armPoint(g.shoulderR, pose.armR, false, 46);
            for (int i = 0; i < 8; ++i) {
                double a = i * M_PI / 4;
                double r = 8 + 20 * t;
                star(p, tip + QPointF(qCos(a) * r, qSin(a) * r), 5 - 2 * t + (i % 2),
                     i % 2 ? kViolet : kGold);
            }
        } else if (fx == QLatin1String("hearts")) {
            heart(p, QPointF(34 + 4 * t, head + 10 - 20 * t), 1.1, kPink);
            heart(p, QPointF(-38, head + 22 - 16 * t), 0.8, kRed);
        } else if (fx == QLatin1String("zzz")) {
            letterZ(p, QPointF(30 + 4 * t, head + 8 - 5 * t), 0.8);
            letterZ(p, QPointF(40 + 5 * t, head - 4 - 5 * t), 1.0);
            letterZ(p, QPointF(51 + 5 * t, head - 18 - 4 * t), 1.25);
        } else if (fx == QLatin1String("motion_l") || fx == QLatin1String("motion_r")) {
            double side = fx == QLatin1String("motion_l") ? 1 : -1; // lines trail behind
            p.setPen(QPen(kInk, 2, Qt::SolidLine, Qt::RoundCap));
            for (int i = 0; i < 3; ++i) {
                double y = g.cy - 12 + i * 14;
                double x0 = side * (g.rx + 6 + 4 * t);
                p.drawLine(QPointF(x0, y), QPointF(x0 + side * (10 + 4 * (i % 2)), y));
            }
        } else if (fx == QLatin1String("arrow_up") || fx == QLatin1String("arrow_down")) {
            double dir = fx == QLatin1String("arrow_up") ? -1 : 1;
            for (double x : {-g.rx - 10, g.rx + 10}) {
                for (int k = 0; k < 2; ++k) {
                    double y0 = g.cy + dir * (-8 + 6 * t + 9 * k);
                    QPolygonF chevron{{x - 6, y0 - dir * 5}, {x, y0}, {x + 6, y0 - dir * 5}};
                    p.setBrush(Qt::NoBrush);
                    p.setPen(QPen(kInk, 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                    p.drawPolyline(chevron);
                    p.setPen(QPen(kWhite, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                    p.drawPolyline(chevron);
                }
            }
        } else if (fx == QLatin1String("puff")) {
            p.save();
            p.scale(1 / pose.scale, 1 / pose.scale);
            ink(p, 1.8);
            p.setBrush(kWhite);
            for (int i = 0; i < 8; ++i) {
                double a = i * M_PI / 4 + t;
                double r = 6 + 30 * t;
                p.drawEllipse(QPointF(qCos(a) * r * 1.2, -34 + qSin(a) * r * 0.8), 14 - 8 * t,
                              11 - 6 * t);
            }
            p.restore();
        } else if (fx == QLatin1String("crumbs")) {
            p.setPen(Qt::NoPen);
            p.setBrush(kBerry);
            for (int i = 0; i < 5; ++i) {
                p.drawEllipse(g.mouth + QPointF(-12 + i * 6, 10 + 6 * t + (i % 2) * 4), 1.8, 1.8);
            }
        } else if (fx == QLatin1String("wavehand")) {
            // motion arcs around a raised hand
            p.setPen(QPen(kInk, 2, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            QPointF h = g.handR;
            p.drawArc(QRectF(h.x() - 16, h.y() - 16, 32, 32), 20 * 16, 50 * 16);
            p.drawArc(QRectF(h.x() - 16, h.y() - 16, 32, 32), 110 * 16, 50 * 16);
        } else if (fx == QLatin1String("no")) {
            // a red cross beside the head
            p.setPen(QPen(kInk, 8, Qt::SolidLine, Qt::RoundCap));
            QPointF c(-40, head + 4);
            p.drawLine(c + QPointF(-8, -8), c + QPointF(8, 8));
            p.drawLine(c + QPointF(-8, 8), c + QPointF(8, -8));
            p.setPen(QPen(kRed, 4.5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(c + QPointF(-8, -8), c + QPointF(8, 8));
            p.drawLine(c + QPointF(-8, 8), c + QPointF(8, -8));
        } else if (fx == QLatin1String("shake")) {
            p.setPen(QPen(kInk, 2, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            p.drawArc(QRectF(-g.rx - 10, g.cy - 30, 20, 24), 100 * 16, 80 * 16);
            p.drawArc(QRectF(g.rx - 10, g.cy - 30, 20, 24), 0, 80 * 16);
        }
    }
    p.restore();
}

void DrawRudiBody(QPainter& p, const Pose& pose, QRect* mouthBox) {
    if (mouthBox) {
        *mouthBox = QRect();
    }
    if (!pose.body) {
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    figureTransform(p, pose, 38, 20);
    berry(p, QPointF(0, -14), 12 * pose.squash);
    p.restore();
}

void DrawRudiFx(QPainter& p, const Pose& pose) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.translate(20, 22);
    for (const QString& fx : pose.fx) {
        if (fx == QLatin1String("sparkles")) {
            for (int i = 0; i < 4; ++i) {
                double a = i * M_PI / 2 + pose.phase * 1.5;
                double r = 8 + 9 * pose.phase;
                sparkle(p, QPointF(qCos(a) * r, qSin(a) * r), 3.5, i % 2 ? kGold : kWhite);
            }
        }
    }
    p.restore();
}

} // namespace chargen
