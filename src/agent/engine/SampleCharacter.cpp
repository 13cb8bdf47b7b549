#include "SampleCharacter.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace agent::engine {

namespace {

constexpr int kSize = 96;

enum Colour : uchar {
    Clear = 0,
    Outline,
    Body,
    Light,
    White,
    Pupil,
    Mouth,
    Cheek,
    Star,
    Zed,
    ColourCount
};

const QRgb kPalette[ColourCount] = {
    qRgb(255, 0, 255),   qRgb(32, 48, 32),  qRgb(108, 196, 108), qRgb(168, 230, 160),
    qRgb(255, 255, 255), qRgb(16, 16, 16),  qRgb(128, 32, 32),   qRgb(240, 160, 160),
    qRgb(240, 208, 64),  qRgb(64, 96, 192),
};

enum class Eyes { Open, Closed, Left, Right, Wide };
enum class Arm { None, Up, Down };

struct Pose {
    qreal scale = 1.0; // body size, for showing and hiding
    Eyes eyes = Eyes::Open;
    Arm arm = Arm::None;
    bool smile = true;
    bool zed = false;
    bool stars = false;
    int lean = 0; // horizontal lean for walking
};

// Turns a drawing in palette colours into palette indices.
model::Image toImage(const QImage& drawing) {
    static const QHash<QRgb, uchar> index = [] {
        QHash<QRgb, uchar> h;
        for (uchar i = 0; i < ColourCount; ++i) {
            h.insert(kPalette[i], i);
        }
        return h;
    }();
    model::Image img;
    img.width = quint16(drawing.width());
    img.height = quint16(drawing.height());
    img.pixels.resize(qsizetype(img.width) * img.height);
    for (int y = 0; y < drawing.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(drawing.constScanLine(y));
        for (int x = 0; x < drawing.width(); ++x) {
            const QRgb c = row[x];
            img.pixels[qsizetype(y) * img.width + x] =
                char(qAlpha(c) < 128 ? uchar(Clear) : index.value(c | 0xff000000u, uchar(Clear)));
        }
    }
    return img;
}

QImage canvas(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    return img;
}

QColor colour(Colour c) {
    return QColor::fromRgb(kPalette[c]);
}

void drawPose(QImage& img, const Pose& pose) {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QPointF centre(kSize / 2.0 + pose.lean, kSize / 2.0 + 10);
    const qreal rx = 34 * pose.scale;
    const qreal ry = 30 * pose.scale;
    p.setPen(QPen(colour(Outline), 2));
    p.setBrush(colour(Body));
    p.drawEllipse(centre, rx, ry);
    if (pose.scale < 0.5) {
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(colour(Light));
    p.drawEllipse(centre + QPointF(-12 * pose.scale, -14 * pose.scale), 9 * pose.scale,
                  6 * pose.scale);
    // Arm.
    if (pose.arm != Arm::None) {
        p.setPen(QPen(colour(Outline), 2));
        p.setBrush(colour(Body));
        const QPointF shoulder = centre + QPointF(rx - 4, 0);
        const QPointF hand =
            pose.arm == Arm::Up ? shoulder + QPointF(12, -26) : shoulder + QPointF(14, -8);
        p.drawLine(shoulder, hand);
        p.drawEllipse(hand, 5, 5);
    }
    // Eyes.
    const qreal s = pose.scale;
    for (int side : {-1, 1}) {
        const QPointF eye = centre + QPointF(side * 12 * s, -6 * s);
        if (pose.eyes == Eyes::Closed) {
            p.setPen(QPen(colour(Outline), 2));
            p.drawLine(eye + QPointF(-5 * s, 0), eye + QPointF(5 * s, 0));
            continue;
        }
        const qreal r = pose.eyes == Eyes::Wide ? 8 * s : 6 * s;
        p.setPen(QPen(colour(Outline), 1));
        p.setBrush(colour(White));
        p.drawEllipse(eye, r, r + 1);
        p.setPen(Qt::NoPen);
        p.setBrush(colour(Pupil));
        const qreal dx = pose.eyes == Eyes::Left ? -3 : pose.eyes == Eyes::Right ? 3 : 0;
        p.drawEllipse(eye + QPointF(dx * s, 1), 2.5 * s, 3 * s);
    }
    // Cheeks and mouth.
    p.setPen(Qt::NoPen);
    p.setBrush(colour(Cheek));
    p.drawEllipse(centre + QPointF(-22 * s, 6 * s), 4 * s, 3 * s);
    p.drawEllipse(centre + QPointF(22 * s, 6 * s), 4 * s, 3 * s);
    if (pose.smile) {
        p.setPen(QPen(colour(Outline), 2));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(centre.x() - 8 * s, centre.y() + 2 * s, 16 * s, 10 * s), 200 * 16,
                  140 * 16);
    }
    if (pose.zed) {
        p.setPen(QPen(colour(Zed), 2));
        const QPointF z(centre.x() + 24, 10);
        p.drawLine(z, z + QPointF(8, 0));
        p.drawLine(z + QPointF(8, 0), z + QPointF(0, 8));
        p.drawLine(z + QPointF(0, 8), z + QPointF(8, 8));
    }
    if (pose.stars) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour(Star));
        for (const QPointF& at : {QPointF(14, 14), QPointF(82, 18), QPointF(48, 6)}) {
            QPolygonF star;
            star << at + QPointF(0, -5) << at + QPointF(2, -1) << at + QPointF(6, 0)
                 << at + QPointF(2, 1) << at + QPointF(0, 5) << at + QPointF(-2, 1)
                 << at + QPointF(-6, 0) << at + QPointF(-2, -1);
            p.drawPolygon(star);
        }
    }
}

// The mouth overlays: drawn in a 20 x 12 image placed over the smile.
model::Image mouthImage(model::MouthShape shape) {
    QImage img = canvas(20, 12);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(colour(Outline), 1));
    p.setBrush(colour(Mouth));
    using M = model::MouthShape;
    switch (shape) {
    case M::Closed:
        p.setBrush(colour(Body));
        p.drawRect(QRect(2, 1, 16, 9));
        p.setPen(QPen(colour(Outline), 2));
        p.drawLine(5, 5, 15, 5);
        break;
    case M::Wide1:
    case M::Wide2:
    case M::Wide3:
    case M::Wide4: {
        const int h = 3 + 2 * (int(shape) - int(M::Wide1));
        p.drawEllipse(QRect(2, 6 - h / 2, 16, h));
        break;
    }
    case M::Medium:
        p.drawEllipse(QRect(5, 2, 10, 8));
        break;
    case M::Narrow:
        p.drawEllipse(QRect(7, 3, 6, 6));
        break;
    }
    p.end();
    return toImage(img);
}

struct Builder {
    model::Character c;

    quint32 image(const Pose& pose) {
        QImage img = canvas(kSize, kSize);
        drawPose(img, pose);
        c.images << toImage(img);
        return quint32(c.images.size() - 1);
    }
    model::Frame frame(quint32 imageIndex, quint16 duration, qint16 dy = 0) {
        model::Frame f;
        f.images << model::FrameImage{imageIndex, 0, dy};
        f.duration = duration;
        return f;
    }
    model::Animation& animation(const QString& name,
                                model::Transition t = model::Transition::None) {
        model::Animation a;
        a.name = name;
        a.transition = t;
        c.animations << a;
        return c.animations.last();
    }
    void state(const QString& name, const QStringList& animations) {
        c.states << model::State{name, animations};
    }
};

} // namespace

model::Character makeSampleCharacter() {
    Builder b;
    model::Character& c = b.c;
    c.width = kSize;
    c.height = kSize;
    c.transparentIndex = Clear;
    for (QRgb rgb : kPalette) {
        c.palette << rgb;
    }
    while (c.palette.size() < 256) {
        c.palette << qRgb(0, 0, 0);
    }
    c.balloon = model::BalloonStyle();
    c.info << model::LocalizedInfo{0x0409, QStringLiteral("Sample"),
                                   QStringLiteral("A built-in sample character"), QString()};

    const quint32 rest = b.image(Pose());
    const quint32 blink = b.image(Pose{1.0, Eyes::Closed});
    const quint32 lookLeft = b.image(Pose{1.0, Eyes::Left});
    const quint32 lookRight = b.image(Pose{1.0, Eyes::Right});
    const quint32 waveUp = b.image(Pose{1.0, Eyes::Open, Arm::Up});
    const quint32 waveDown = b.image(Pose{1.0, Eyes::Open, Arm::Down});
    const quint32 wide = b.image(Pose{1.0, Eyes::Wide, Arm::None, false, false, true});
    const quint32 sleep1 = b.image(Pose{1.0, Eyes::Closed, Arm::None, false, false});
    const quint32 sleep2 = b.image(Pose{1.0, Eyes::Closed, Arm::None, false, true});
    const quint32 talk = b.image(Pose{1.0, Eyes::Open, Arm::None, false});
    const quint32 leanLeft = b.image(Pose{1.0, Eyes::Left, Arm::None, true, false, false, -4});
    const quint32 leanRight = b.image(Pose{1.0, Eyes::Right, Arm::None, true, false, false, 4});
    QList<quint32> growing;
    for (qreal s : {0.2, 0.4, 0.6, 0.8}) {
        growing << b.image(Pose{s});
    }
    QList<quint32> mouths;
    for (int m = 0; m <= int(model::MouthShape::Narrow); ++m) {
        c.images << mouthImage(model::MouthShape(m));
        mouths << quint32(c.images.size() - 1);
    }

    b.animation(QStringLiteral("RestPose")).frames << b.frame(rest, 10);

    {
        model::Animation& a = b.animation(QStringLiteral("Show"));
        for (quint32 g : growing) {
            a.frames << b.frame(g, 6);
        }
        a.frames << b.frame(rest, 10);
    }
    {
        model::Animation& a = b.animation(QStringLiteral("Hide"));
        a.frames << b.frame(rest, 6);
        for (auto it = growing.crbegin(); it != growing.crend(); ++it) {
            a.frames << b.frame(*it, 6);
        }
    }
    {
        model::Animation& a = b.animation(QStringLiteral("Greet"));
        for (int i = 0; i < 2; ++i) {
            a.frames << b.frame(rest, 8, -6) << b.frame(rest, 8, 0);
        }
        a.frames << b.frame(waveUp, 30) << b.frame(rest, 10);
    }
    {
        model::Animation& a = b.animation(QStringLiteral("Wave"));
        for (int i = 0; i < 3; ++i) {
            a.frames << b.frame(waveUp, 15) << b.frame(waveDown, 15);
        }
        a.frames << b.frame(rest, 10);
    }
    {
        model::Animation& a = b.animation(QStringLiteral("Surprised"));
        a.frames << b.frame(wide, 10, -8) << b.frame(wide, 60) << b.frame(rest, 10);
    }
    {
        model::Animation& a = b.animation(QStringLiteral("LookAround"));
        a.frames << b.frame(lookLeft, 60) << b.frame(rest, 20) << b.frame(lookRight, 60)
                 << b.frame(rest, 10);
    }
    {
        model::Animation& a = b.animation(QStringLiteral("Blink"));
        a.frames << b.frame(blink, 15) << b.frame(rest, 10);
    }
    {
        // Sleeps until stopped; the exit branches wake it up.
        model::Animation& a = b.animation(QStringLiteral("Sleep"), model::Transition::ExitBranches);
        a.frames << b.frame(sleep1, 80) << b.frame(sleep2, 80) << b.frame(blink, 30)
                 << b.frame(rest, 10);
        a.frames[0].exitFrame = 2;
        a.frames[1].exitFrame = 2;
        a.frames[1].branches << model::Branch{0, 100};
    }
    {
        model::Animation& a = b.animation(QStringLiteral("Speak"));
        model::Frame f = b.frame(talk, 10);
        for (int m = 0; m < mouths.size(); ++m) {
            model::MouthOverlay o;
            o.shape = model::MouthShape(m);
            o.imageIndex = mouths[m];
            o.x = kSize / 2 - 10;
            o.y = kSize / 2 + 13;
            f.mouths << o;
        }
        a.frames << f;
    }
    struct Walk {
        const char* name;
        quint32 image;
        qint16 dx, dy;
    };
    for (const Walk& w : {Walk{"MoveLeft", leanLeft, -2, 0}, Walk{"MoveRight", leanRight, 2, 0},
                          Walk{"MoveUp", rest, 0, -3}, Walk{"MoveDown", rest, 0, 3}}) {
        model::Animation& a =
            b.animation(QString::fromLatin1(w.name), model::Transition::ExitBranches);
        model::Frame hop = b.frame(w.image, 12, qint16(-4 + w.dy));
        hop.images[0].x = w.dx;
        a.frames << hop << b.frame(w.image, 12) << b.frame(rest, 10);
        a.frames[0].exitFrame = 2;
        a.frames[1].exitFrame = 2;
        a.frames[1].branches << model::Branch{0, 100};
    }

    b.state(QStringLiteral("Showing"), {QStringLiteral("Show")});
    b.state(QStringLiteral("Hiding"), {QStringLiteral("Hide")});
    b.state(QStringLiteral("Speaking"), {QStringLiteral("Speak")});
    b.state(QStringLiteral("MovingLeft"), {QStringLiteral("MoveLeft")});
    b.state(QStringLiteral("MovingRight"), {QStringLiteral("MoveRight")});
    b.state(QStringLiteral("MovingUp"), {QStringLiteral("MoveUp")});
    b.state(QStringLiteral("MovingDown"), {QStringLiteral("MoveDown")});
    b.state(QStringLiteral("IdlingLevel1"),
            {QStringLiteral("Blink"), QStringLiteral("LookAround")});
    b.state(QStringLiteral("IdlingLevel2"), {QStringLiteral("LookAround")});
    b.state(QStringLiteral("IdlingLevel3"), {QStringLiteral("Sleep")});
    b.state(QStringLiteral("Gesturing"), {QStringLiteral("Wave")});
    b.state(QStringLiteral("Hearing"), {QStringLiteral("Surprised")});
    return c;
}

} // namespace agent::engine
