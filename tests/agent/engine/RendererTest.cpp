// Drawing frames of a character and the shape of what is drawn.
#include "TestModels.h"
#include "agent/engine/FrameRenderer.h"

#include <gtest/gtest.h>

using namespace agent;
using namespace enginetest;
using agent::engine::composeFrame;
using agent::engine::opaqueRegion;

namespace {

// The palette indices of a rendered image, row by row ('.' for see-through).
QStringList picture(const QImage& img) {
    QStringList rows;
    for (int y = 0; y < img.height(); ++y) {
        QString row;
        for (int x = 0; x < img.width(); ++x) {
            const int c = colourAt(img, x, y);
            row += c == 0 ? QChar(u'.') : c < 0 ? QChar(u'?') : QChar(u'0' + c % 10);
        }
        rows << row;
    }
    return rows;
}

} // namespace

TEST(FrameRenderer, LayersDrawFromLastToFirstWithOffsetsAndTransparency) {
    model::Character c = emptyCharacter(6, 4);
    const quint32 bottom = addImage(c, 1);              // fills everything
    const quint32 middle = addSmallImage(c, 2, 3, 2);   // 3 x 2 at (1, 1)
    const quint32 top = addSmallImage(c, 3, 2, 2);      // 2 x 2, partly outside
    c.images[top].pixels[3] = char(c.transparentIndex); // its lower right pixel see-through
    model::Frame f;
    f.images << model::FrameImage{top, 4, -1} << model::FrameImage{middle, 1, 1}
             << model::FrameImage{bottom, 0, 0};
    EXPECT_EQ(picture(composeFrame(c, f)), (QStringList{"111131", "122211", "122211", "111111"}));
}

TEST(FrameRenderer, DamagedReferencesAreSkipped) {
    model::Character c = emptyCharacter(4, 2);
    const quint32 ok = addSmallImage(c, 1, 2, 2);
    const quint32 shortData = addSmallImage(c, 2, 4, 2);
    c.images[shortData].pixels.truncate(3);                 // less data than its size says
    const quint32 offPalette = addSmallImage(c, 200, 1, 1); // no such palette entry
    model::Frame f;
    f.images << model::FrameImage{99, 0, 0}         // no such image
             << model::FrameImage{shortData, 0, 0}  // skipped
             << model::FrameImage{offPalette, 3, 0} // see-through
             << model::FrameImage{ok, 0, 0} << model::FrameImage{ok, 30000, -30000};
    EXPECT_EQ(picture(composeFrame(c, f)), (QStringList{"11..", "11.."}));
    // A character whose palette is empty draws nothing at all.
    c.palette.clear();
    EXPECT_EQ(picture(composeFrame(c, f)), (QStringList{"....", "...."}));
}

TEST(FrameRenderer, MouthOverlaysLieOnTopOrReplaceTheTopLayer) {
    model::Character c = emptyCharacter(4, 1);
    const quint32 face = addSmallImage(c, 1, 4, 1);
    const quint32 hat = addSmallImage(c, 2, 1, 1);
    const quint32 mouthA = addSmallImage(c, 3, 1, 1);
    const quint32 mouthB = addSmallImage(c, 4, 1, 1);
    model::Frame f;
    f.images << model::FrameImage{hat, 0, 0} << model::FrameImage{face, 0, 0};
    model::MouthOverlay over;
    over.shape = model::MouthShape::Wide1;
    over.imageIndex = mouthA;
    over.x = 2;
    model::MouthOverlay replace;
    replace.shape = model::MouthShape::Narrow;
    replace.imageIndex = mouthB;
    replace.x = 3;
    replace.replacesTopImage = true;
    f.mouths << over << replace;
    EXPECT_EQ(picture(composeFrame(c, f)), QStringList{"2111"});
    EXPECT_EQ(picture(composeFrame(c, f, model::MouthShape::Wide1)), QStringList{"2131"});
    EXPECT_EQ(picture(composeFrame(c, f, model::MouthShape::Narrow)), QStringList{"1114"});
    // A shape the frame has no overlay for: the frame as it is.
    EXPECT_EQ(picture(composeFrame(c, f, model::MouthShape::Medium)), QStringList{"2111"});
}

TEST(FrameRenderer, OpaqueRegionHoldsExactlyTheVisiblePixels) {
    model::Character c = emptyCharacter(12, 9);
    const quint32 ring = addImage(c, 1, QRect(1, 1, 10, 7));
    const quint32 hole = addImage(c, 0, QRect(0, 0, 1, 1)); // unused, keeps indices apart
    Q_UNUSED(hole);
    c.images[ring].pixels[3 * 12 + 4] = 0; // holes inside
    c.images[ring].pixels[3 * 12 + 5] = 0;
    c.images[ring].pixels[5 * 12 + 9] = 0;
    model::Frame f;
    f.images << model::FrameImage{ring, 0, 0};
    const QImage img = composeFrame(c, f);
    const QRegion region = opaqueRegion(img);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            EXPECT_EQ(region.contains(QPoint(x, y)), colourAt(img, x, y) != 0) << x << "," << y;
        }
    }
    EXPECT_TRUE(opaqueRegion(composeFrame(emptyCharacter(3, 3), model::Frame())).isEmpty());
}
