// Drawing frames of a character into ARGB pictures.
#include "agent/acs/Acs.h"

#include <algorithm>

namespace agent::acs {

using namespace agent::model;

QList<QRgb> ColorTable(const Character& character) {
    QList<QRgb> table(256, qRgba(0, 0, 0, 0));
    for (int i = 0; i < std::min<qsizetype>(256, character.palette.size()); ++i) {
        table[i] = character.palette[i] | 0xFF000000u;
    }
    table[character.transparentIndex] = qRgba(0, 0, 0, 0);
    return table;
}

namespace {

// Copies the opaque pixels of image to target at (x, y), clipped.
void blit(QImage& target, const Image& image, int x, int y, const QList<QRgb>& table) {
    if (image.pixels.size() != qsizetype(image.width) * image.height) {
        return;
    }
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(target.width(), x + int(image.width));
    const int y1 = std::min(target.height(), y + int(image.height));
    for (int ty = y0; ty < y1; ++ty) {
        auto* dst = reinterpret_cast<QRgb*>(target.scanLine(ty));
        const auto* src = reinterpret_cast<const uchar*>(image.pixels.constData()) +
                          qsizetype(ty - y) * image.width;
        for (int tx = x0; tx < x1; ++tx) {
            QRgb c = table[src[tx - x]];
            if (qAlpha(c) != 0) {
                dst[tx] = c;
            }
        }
    }
}

} // namespace

QImage RenderImage(const Character& character, const Image& image) {
    QImage out(image.width, image.height, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    blit(out, image, 0, 0, ColorTable(character));
    return out;
}

QImage RenderFrame(const Character& character, const Frame& frame,
                   std::optional<MouthShape> mouth) {
    QImage out(character.width, character.height, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    const QList<QRgb> table = ColorTable(character);
    const MouthOverlay* overlay = nullptr;
    if (mouth) {
        for (const MouthOverlay& m : frame.mouths) {
            if (m.shape == *mouth && m.imageIndex < quint32(character.images.size())) {
                overlay = &m;
                break;
            }
        }
    }
    const bool skipTop = overlay && overlay->replacesTopImage;
    for (qsizetype i = frame.images.size() - 1; i >= (skipTop ? 1 : 0); --i) {
        const FrameImage& fi = frame.images[i];
        if (fi.imageIndex < quint32(character.images.size())) {
            blit(out, character.images[fi.imageIndex], fi.x, fi.y, table);
        }
    }
    if (overlay) {
        blit(out, character.images[overlay->imageIndex], overlay->x, overlay->y, table);
    }
    return out;
}

QList<QRect> ComputeRegion(const Image& image, quint8 transparentIndex) {
    QList<QRect> done;
    if (image.pixels.size() != qsizetype(image.width) * image.height) {
        return done;
    }
    QList<QRect> open; // runs of the previous row, still growing downwards
    for (int y = 0; y < image.height; ++y) {
        const auto* row =
            reinterpret_cast<const uchar*>(image.pixels.constData()) + qsizetype(y) * image.width;
        QList<QRect> runs;
        for (int x = 0; x < image.width;) {
            if (row[x] == transparentIndex) {
                ++x;
                continue;
            }
            int start = x;
            while (x < image.width && row[x] != transparentIndex) {
                ++x;
            }
            runs.append(QRect(start, y, x - start, 1));
        }
        bool same = runs.size() == open.size();
        for (qsizetype i = 0; same && i < runs.size(); ++i) {
            same = runs[i].left() == open[i].left() && runs[i].width() == open[i].width();
        }
        if (same) {
            for (QRect& r : open) {
                r.setHeight(r.height() + 1);
            }
        } else {
            done.append(open);
            open = runs;
        }
    }
    done.append(open);
    return done;
}

} // namespace agent::acs
