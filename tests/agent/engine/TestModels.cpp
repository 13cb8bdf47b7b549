#include "TestModels.h"

namespace enginetest {

using namespace agent;

QRgb colour(int index) {
    return qRgb((index * 37) % 256, (255 - index * 11) % 256, (index * 89 + 40) % 256);
}

int colourAt(const QImage& image, int x, int y) {
    const QRgb px = image.pixel(x, y);
    if (qAlpha(px) < 128) {
        return 0;
    }
    for (int i = 1; i <= kColours; ++i) {
        if ((colour(i) & 0xffffff) == (px & 0xffffff)) {
            return i;
        }
    }
    return -1;
}

model::Character emptyCharacter(int width, int height) {
    model::Character c;
    c.width = quint16(width);
    c.height = quint16(height);
    c.transparentIndex = 0;
    c.palette << qRgb(255, 0, 255);
    for (int i = 1; i <= kColours; ++i) {
        c.palette << colour(i);
    }
    return c;
}

quint32 addImage(model::Character& c, int colourIndex, QRect area) {
    if (area.isNull()) {
        area = QRect(0, 0, c.width, c.height);
    }
    model::Image img;
    img.width = c.width;
    img.height = c.height;
    img.pixels = QByteArray(qsizetype(c.width) * c.height, char(0));
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            img.pixels[qsizetype(y) * c.width + x] = char(colourIndex);
        }
    }
    c.images << img;
    return quint32(c.images.size() - 1);
}

quint32 addSmallImage(model::Character& c, int colourIndex, int w, int h) {
    model::Image img;
    img.width = quint16(w);
    img.height = quint16(h);
    img.pixels = QByteArray(qsizetype(w) * h, char(colourIndex));
    c.images << img;
    return quint32(c.images.size() - 1);
}

model::Frame frame(quint32 image, quint16 duration) {
    model::Frame f;
    f.images << model::FrameImage{image, 0, 0};
    f.duration = duration;
    return f;
}

model::Animation& addAnimation(model::Character& c, const QString& name, QList<model::Frame> frames,
                               model::Transition t) {
    model::Animation a;
    a.name = name;
    a.transition = t;
    a.frames = std::move(frames);
    c.animations << a;
    return c.animations.last();
}

void addState(model::Character& c, const QString& name, const QStringList& animations) {
    c.states << model::State{name, animations};
}

namespace {

// A frame with mouth overlays: shape n is a 4 x 2 block of colour 20 + n % 4 at (6, 10).
model::Frame speakingFrame(model::Character& c, quint32 image) {
    model::Frame f = frame(image, 10);
    for (int m = 0; m <= int(model::MouthShape::Narrow); ++m) {
        model::MouthOverlay o;
        o.shape = model::MouthShape(m);
        o.imageIndex = addSmallImage(c, 20 + m % 4, 4, 2);
        o.x = 6;
        o.y = 10;
        f.mouths << o;
    }
    return f;
}

model::Frame imageless() {
    model::Frame f;
    f.duration = 0;
    return f;
}

} // namespace

model::Character testCharacter() {
    model::Character c = emptyCharacter();
    auto img = [&](int colourIndex) { return addImage(c, colourIndex); };

    addAnimation(c, QStringLiteral("RestPose"), {frame(img(1), 10)});
    addAnimation(c, QStringLiteral("Show"), {frame(img(2), 10), frame(img(3), 10)});
    addAnimation(c, QStringLiteral("Hide"), {frame(img(4), 10)});
    addAnimation(c, QStringLiteral("Wave"),
                 {frame(img(5), 10), frame(img(6), 10), frame(img(7), 10)});
    {
        model::Animation& a = addAnimation(
            c, QStringLiteral("Branchy"),
            {frame(img(8), 10), frame(img(9), 10), frame(img(10), 10), frame(img(11), 10)});
        a.frames[0].branches << model::Branch{2, 30} << model::Branch{3, 50};
    }
    {
        model::Animation& a = addAnimation(
            c, QStringLiteral("Loop"), {frame(img(12), 10), frame(img(13), 10), frame(img(14), 10)},
            model::Transition::ExitBranches);
        a.frames[1].branches << model::Branch{0, 100};
        a.frames[0].exitFrame = 2;
        a.frames[1].exitFrame = 2;
    }
    { addAnimation(c, QStringLiteral("Speak"), {speakingFrame(c, img(15))}); }
    {
        model::Animation& a = addAnimation(c, QStringLiteral("Walk"), {frame(img(17), 10)});
        a.frames[0].branches << model::Branch{0, 100};
    }
    {
        model::Animation& a =
            addAnimation(c, QStringLiteral("Doze"), {frame(img(18), 50), frame(img(19), 10)},
                         model::Transition::ExitBranches);
        a.frames[0].branches << model::Branch{0, 100};
        a.frames[0].exitFrame = 1;
    }
    addState(c, QStringLiteral("Showing"), {QStringLiteral("Show")});
    addState(c, QStringLiteral("Hiding"), {QStringLiteral("Hide")});
    addState(c, QStringLiteral("Speaking"), {QStringLiteral("Speak")});
    for (const char* s : {"MovingLeft", "MovingRight", "MovingUp", "MovingDown"}) {
        addState(c, QString::fromLatin1(s), {QStringLiteral("Walk")});
    }
    addState(c, QStringLiteral("IdlingLevel1"), {QStringLiteral("Doze")});
    return c;
}

model::Character conventionalCharacter() {
    model::Character c = emptyCharacter();
    auto img = [&](int colourIndex) { return addImage(c, colourIndex); };
    addAnimation(c, QStringLiteral("RestPose"), {frame(img(1), 10)});
    addAnimation(c, QStringLiteral("Show"), {frame(img(2), 10)});
    addAnimation(c, QStringLiteral("Hide"), {frame(img(4), 10)});
    {
        model::Animation& a = addAnimation(c, QStringLiteral("Greet"),
                                           {frame(img(5), 10), speakingFrame(c, img(6)),
                                            frame(img(7), 10), frame(img(8), 10), imageless()},
                                           model::Transition::ExitBranches);
        a.frames[1].branches << model::Branch{4, 100};
        a.frames[4].exitFrame = 2;
    }
    {
        model::Animation& a = addAnimation(c, QStringLiteral("Sad"), {frame(img(9), 10)},
                                           model::Transition::ReturnAnimation);
        a.returnAnimation = QStringLiteral("SadReturn");
    }
    addAnimation(c, QStringLiteral("SadReturn"), {frame(img(10), 10)});
    addAnimation(c, QStringLiteral("Nod"), {frame(img(11), 10), frame(img(12), 10), imageless()});
    addAnimation(c, QStringLiteral("Speak"), {speakingFrame(c, img(15))});
    {
        model::Animation& a =
            addAnimation(c, QStringLiteral("Walk"), {frame(img(17), 10), imageless()});
        a.frames[1].branches << model::Branch{0, 100};
    }
    addState(c, QStringLiteral("SHOWING"), {QStringLiteral("Show")});
    addState(c, QStringLiteral("HIDING"), {QStringLiteral("Hide")});
    addState(c, QStringLiteral("SPEAKING"), {QStringLiteral("Speak")});
    for (const char* s : {"MOVINGLEFT", "MOVINGRIGHT", "MOVINGUP", "MOVINGDOWN"}) {
        addState(c, QString::fromLatin1(s), {QStringLiteral("Walk")});
    }
    return c;
}

} // namespace enginetest
