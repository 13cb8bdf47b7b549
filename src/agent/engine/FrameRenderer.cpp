#include "FrameRenderer.h"

#include <QList>
#include <QRect>

namespace agent::engine {

namespace {

// Copies the opaque pixels of one palettized image into the frame at (x, y).
void drawLayer(QImage& target, const model::Character& c, quint32 imageIndex, int x, int y) {
    if (imageIndex >= quint32(c.images.size())) {
        return;
    }
    const model::Image& img = c.images[qsizetype(imageIndex)];
    const qsizetype need = qsizetype(img.width) * qsizetype(img.height);
    if (need == 0 || img.pixels.size() < need) {
        return;
    }
    const int tw = target.width();
    const int th = target.height();
    const int x0 = qMax(0, x);
    const int y0 = qMax(0, y);
    const int x1 = qMin(tw, x + int(img.width));
    const int y1 = qMin(th, y + int(img.height));
    if (x0 >= x1 || y0 >= y1) {
        return;
    }
    const auto* src = reinterpret_cast<const uchar*>(img.pixels.constData());
    const qsizetype paletteSize = c.palette.size();
    for (int ty = y0; ty < y1; ++ty) {
        const uchar* row = src + qsizetype(ty - y) * img.width;
        auto* out = reinterpret_cast<QRgb*>(target.scanLine(ty));
        for (int tx = x0; tx < x1; ++tx) {
            const uchar index = row[tx - x];
            if (index == c.transparentIndex || index >= paletteSize) {
                continue;
            }
            out[tx] = c.palette[index] | 0xff000000u;
        }
    }
}

} // namespace

QImage composeFrame(const model::Character& c, const model::Frame& frame,
                    std::optional<model::MouthShape> mouth) {
    QImage image(qMax(1, int(c.width)), qMax(1, int(c.height)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);

    const model::MouthOverlay* overlay = nullptr;
    if (mouth) {
        for (const model::MouthOverlay& m : frame.mouths) {
            if (m.shape == *mouth) {
                overlay = &m;
                break;
            }
        }
    }
    // images[0] is on top: draw from the last to the first.
    for (qsizetype i = frame.images.size() - 1; i >= 0; --i) {
        const model::FrameImage& layer = frame.images[i];
        if (i == 0 && overlay && overlay->replacesTopImage) {
            continue;
        }
        drawLayer(image, c, layer.imageIndex, layer.x, layer.y);
    }
    if (overlay) {
        drawLayer(image, c, overlay->imageIndex, overlay->x, overlay->y);
    }
    return image;
}

QRegion opaqueRegion(const QImage& source) {
    const QImage image = source.format() == QImage::Format_ARGB32_Premultiplied ||
                                 source.format() == QImage::Format_ARGB32
                             ? source
                             : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Runs of opaque pixels, one row at a time: rows come in y order and the
    // runs of a row in x order, which is the banded order setRects expects.
    QList<QRect> runs;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int x = 0;
        while (x < image.width()) {
            while (x < image.width() && qAlpha(row[x]) < 128) {
                ++x;
            }
            const int start = x;
            while (x < image.width() && qAlpha(row[x]) >= 128) {
                ++x;
            }
            if (x > start) {
                runs.append(QRect(start, y, x - start, 1));
            }
        }
    }
    QRegion region;
    region.setRects(runs.constData(), int(runs.size()));
    return region;
}

} // namespace agent::engine
