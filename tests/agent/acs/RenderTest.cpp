#include "AcsFixture.h"

#include "agent/acs/Acs.h"

#include <gtest/gtest.h>

using namespace agent::model;
using namespace agent::acs;

namespace {

// A 4 x 4 character: palette 0 transparent, 1 red, 2 green, 3 blue.
Character Tiny() {
    Character ch;
    ch.width = 4;
    ch.height = 4;
    ch.transparentIndex = 0;
    ch.palette = {qRgb(255, 0, 255), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    Image full{4, 4, QByteArray(16, char(1)), {}};
    Image dot{2, 2, QByteArray("\x02\x00\x00\x02", 4), {}};
    Image mouth{1, 1, QByteArray(1, char(3)), {}};
    ch.images = {full, dot, mouth};
    return ch;
}

} // namespace

TEST(RenderFrame, LayersDrawLastToFirstWithTransparency) {
    Character ch = Tiny();
    Frame f;
    f.images = {{1, 1, 1}, {0, 0, 0}}; // the dot on top of the full red square
    QImage img = RenderFrame(ch, f);
    ASSERT_EQ(img.size(), QSize(4, 4));
    EXPECT_EQ(img.pixel(1, 1), qRgb(0, 255, 0));
    EXPECT_EQ(img.pixel(2, 1), qRgb(255, 0, 0)); // dot's transparent pixel shows the square
    EXPECT_EQ(img.pixel(2, 2), qRgb(0, 255, 0));
    EXPECT_EQ(img.pixel(0, 0), qRgb(255, 0, 0));

    f.images = {{1, 3, 3}}; // clipped at the edge; the rest see-through
    img = RenderFrame(ch, f);
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
    EXPECT_EQ(img.pixel(3, 3), qRgb(0, 255, 0));

    f.images = {{0, -2, -2}, {7, 0, 0}}; // offsets off the top left; a missing image is skipped
    img = RenderFrame(ch, f);
    EXPECT_EQ(img.pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(img.pixel(2, 2)), 0);
}

TEST(RenderFrame, MouthOverlayLaysOnTopOrReplacesTheTopImage) {
    Character ch = Tiny();
    Frame f;
    f.images = {{1, 0, 0}, {0, 0, 0}};
    MouthOverlay open;
    open.shape = MouthShape::Wide2;
    open.imageIndex = 2;
    open.x = 3;
    open.y = 3;
    MouthOverlay replace = open;
    replace.shape = MouthShape::Narrow;
    replace.replacesTopImage = true;
    f.mouths = {open, replace};

    QImage plain = RenderFrame(ch, f);
    EXPECT_EQ(plain.pixel(3, 3), qRgb(255, 0, 0));
    EXPECT_EQ(plain.pixel(0, 0), qRgb(0, 255, 0));

    QImage wide = RenderFrame(ch, f, MouthShape::Wide2);
    EXPECT_EQ(wide.pixel(3, 3), qRgb(0, 0, 255));
    EXPECT_EQ(wide.pixel(0, 0), qRgb(0, 255, 0));

    QImage narrow = RenderFrame(ch, f, MouthShape::Narrow);
    EXPECT_EQ(narrow.pixel(3, 3), qRgb(0, 0, 255));
    EXPECT_EQ(narrow.pixel(0, 0), qRgb(255, 0, 0)); // the dot layer was replaced

    EXPECT_EQ(RenderFrame(ch, f, MouthShape::Closed), plain); // no overlay of that shape
}

TEST(ComputeRegion, CoversExactlyTheOpaquePixels) {
    Character ch = acstest::SmallCharacter();
    for (const Image& img : ch.images) {
        QList<QRect> region = ComputeRegion(img, ch.transparentIndex);
        QByteArray covered(img.pixels.size(), '\0');
        for (const QRect& r : region) {
            for (int y = r.top(); y <= r.bottom(); ++y) {
                for (int x = r.left(); x <= r.right(); ++x) {
                    ASSERT_EQ(covered[y * img.width + x], '\0') << "overlapping rectangles";
                    covered[y * img.width + x] = 1;
                }
            }
        }
        for (qsizetype i = 0; i < img.pixels.size(); ++i) {
            EXPECT_EQ(covered[i] != 0, quint8(img.pixels[i]) != ch.transparentIndex) << i;
        }
    }
    // The body of a 24 x 20 picture framed by transparent pixels is one rectangle.
    EXPECT_EQ(ComputeRegion(ch.images[0], 0), QList<QRect>{QRect(1, 1, 22, 18)});
}
