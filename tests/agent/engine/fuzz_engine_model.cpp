// Fuzz target: characters made of arbitrary data (as a damaged file could
// give them), drawn frame by frame with every mouth shape and played with
// their branches and exit branches, plus the balloon's text tidying.
#include "FakeClock.h"
#include "agent/engine/AnimationPlayer.h"
#include "agent/engine/BalloonWindow.h"
#include "agent/engine/FrameRenderer.h"

#include <cstddef>
#include <cstdint>

using namespace agent;

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    QByteArray bytes(size_t n) {
        n = std::min(n, size - pos);
        QByteArray out(reinterpret_cast<const char*>(data + pos), qsizetype(n));
        pos += n;
        return out;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    model::Character c;
    c.width = quint16(1 + in.byte() % 32);
    c.height = quint16(1 + in.byte() % 32);
    c.transparentIndex = in.byte();
    for (int i = in.byte() % 40; i > 0; --i) {
        c.palette << qRgb(in.byte(), in.byte(), in.byte());
    }
    for (int i = in.byte() % 6; i > 0; --i) {
        model::Image img;
        img.width = in.byte() % 40;
        img.height = in.byte() % 40;
        img.pixels = in.bytes(size_t(img.width) * img.height);
        c.images << img;
    }
    model::Animation a;
    a.name = QStringLiteral("A");
    a.transition = model::Transition(in.byte() % 3);
    for (int f = 1 + in.byte() % 8; f > 0; --f) {
        model::Frame frame;
        for (int i = in.byte() % 4; i > 0; --i) {
            frame.images << model::FrameImage{quint32(in.byte() % 8), qint8(in.byte()),
                                              qint8(in.byte())};
        }
        frame.duration = in.byte() % 4;
        frame.exitFrame = qint16(qint8(in.byte()) % 10);
        for (int i = in.byte() % 3; i > 0; --i) {
            frame.branches << model::Branch{quint16(in.byte() % 10), quint16(in.byte())};
        }
        for (int i = in.byte() % 3; i > 0; --i) {
            model::MouthOverlay m;
            m.shape = model::MouthShape(in.byte() % 8);
            m.replacesTopImage = in.byte() & 1;
            m.imageIndex = in.byte() % 8;
            m.x = qint8(in.byte());
            m.y = qint8(in.byte());
            frame.mouths << m;
        }
        a.frames << frame;
    }
    c.animations << a;

    for (const model::Frame& f : a.frames) {
        (void)engine::opaqueRegion(engine::composeFrame(c, f));
        for (int m = 0; m <= 7; ++m) {
            (void)engine::composeFrame(c, f, model::MouthShape(m));
        }
    }

    auto clock = std::make_shared<enginetest::FakeClock>();
    engine::AnimationPlayer player(clock, [&in](quint32 bound) { return in.byte() % bound; });
    player.setCharacter(&c);
    int shown = 0;
    player.setFrameCallback([&](int frame, qint64) {
        if (frame < 0 || frame >= a.frames.size()) {
            __builtin_trap();
        }
        ++shown;
    });
    bool ended = false;
    player.play(&c.animations.first(), [&] { ended = true; });
    for (int i = 0; i < 50 && !ended; ++i) {
        clock->advance(10);
    }
    bool left = false;
    player.leave([&] { left = true; });
    // Leaving always ends: exit paths are bounded.
    for (int i = 0; i < 200 && !left; ++i) {
        clock->advance(40);
    }
    if (!left) {
        __builtin_trap();
    }

    (void)engine::BalloonWindow::plainText(
        QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
