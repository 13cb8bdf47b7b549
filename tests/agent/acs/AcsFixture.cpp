#include "AcsFixture.h"

#include "agent/acs/Acs.h"

#include <QtEndian>

namespace acstest {

using namespace agent::model;

QByteArray TinyWave(int samples) {
    QByteArray d;
    auto u32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        d.append(b, 4);
    };
    auto u16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        d.append(b, 2);
    };
    d.append("RIFF");
    u32(36 + samples);
    d.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(8000);
    u16(1);
    u16(8);
    d.append("data");
    u32(samples);
    d.append(QByteArray(samples, char(0x80)));
    return d;
}

namespace {

Image Pattern(int w, int h, int seed) {
    Image img;
    img.width = quint16(w);
    img.height = quint16(h);
    img.pixels.resize(w * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // A border of transparent pixels around a pattern of colours 1..15.
            bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            img.pixels[y * w + x] = edge ? 0 : char(1 + (x * 3 + y * 5 + seed) % 15);
        }
    }
    return img;
}

} // namespace

Character SmallCharacter() {
    Character ch;
    ch.guid = QUuid(0x12345678, 0x9abc, 0xdef0, 1, 2, 3, 4, 5, 6, 7, 8);
    ch.width = 24;
    ch.height = 20;
    ch.transparentIndex = 0;
    ch.flags |= StandardAnimationSet | VoiceOutputEnabled;
    for (int i = 0; i < 16; ++i) {
        ch.palette.append(qRgb(i * 16, 255 - i * 16, (i * 40) % 256));
    }
    VoiceInfo v;
    v.ttsEngine = QUuid(0x1, 0x2, 0x3, 4, 5, 6, 7, 8, 9, 10, 11);
    v.ttsMode = QUuid(0xa, 0xb, 0xc, 4, 5, 6, 7, 8, 9, 10, 11);
    v.speed = 150;
    v.pitch = 90;
    v.hasExtra = true;
    v.languageId = 0x0411;
    v.dialect = QStringLiteral("標準");
    v.gender = 1;
    v.age = 3;
    v.style = QStringLiteral("soft");
    ch.voice = v;
    BalloonStyle b;
    b.lines = 3;
    b.charsPerLine = 24;
    b.foreground = QColor(1, 2, 3);
    b.background = QColor(250, 240, 230);
    b.border = QColor(10, 20, 30);
    b.fontName = QStringLiteral("Noto Sans CJK JP");
    b.fontHeight = -12;
    b.fontWeight = 700;
    b.italic = true;
    ch.balloon = b;
    ch.trayIconMask = QByteArray("mask-bitmap");
    ch.trayIconColor = QByteArray("colour-bitmap-bytes");
    ch.info = {{0x0411, QStringLiteral("ちび"), QStringLiteral("テスト用"), {}},
               {0x0409, QStringLiteral("Chibi"), QStringLiteral("for tests"), QStringLiteral("x")}};

    ch.images = {Pattern(24, 20, 0), Pattern(5, 3, 1), Pattern(7, 9, 2), Pattern(1, 1, 3)};
    ch.images[0].region = agent::acs::ComputeRegion(ch.images[0], 0);
    ch.sounds = {TinyWave(40), TinyWave(3)};

    Animation rest{QStringLiteral("RestPose"), Transition::None, {}, {}};
    Frame f0;
    f0.images = {{1, 4, 5}, {0, 0, 0}};
    f0.duration = 20;
    rest.frames = {f0};

    Animation wave{
        QStringLiteral("Wave"), Transition::ReturnAnimation, QStringLiteral("WaveReturn"), {}};
    Frame w0;
    w0.images = {{2, -3, 2}, {0, 0, 0}};
    w0.soundIndex = 1;
    w0.exitFrame = 2;
    w0.branches = {{0, 30}, {2, 70}};
    Frame w1;
    w1.images = {{0, 1, 1}};
    w1.duration = 5;
    MouthOverlay m;
    m.shape = MouthShape::Wide3;
    m.imageIndex = 3;
    m.x = 10;
    m.y = 12;
    m.width = 1;
    m.height = 1;
    m.unknown = 7;
    MouthOverlay m2 = m;
    m2.shape = MouthShape::Narrow;
    m2.replacesTopImage = true;
    m2.imageIndex = 1;
    m2.hasRegion = true;
    m2.regionData = QByteArray("\x01\x02\x03", 3);
    w1.mouths = {m, m2};
    Frame w2;
    w2.duration = 0;
    wave.frames = {w0, w1, w2};

    Animation back{QStringLiteral("WaveReturn"), Transition::ExitBranches, {}, {f0}};
    ch.animations = {rest, wave, back};
    ch.states = {
        {QStringLiteral("Showing"), {QStringLiteral("Wave")}},
        {QStringLiteral("IdlingLevel1"), {QStringLiteral("RestPose"), QStringLiteral("Wave")}},
        {QStringLiteral("Empty"), {}}};
    return ch;
}

} // namespace acstest
