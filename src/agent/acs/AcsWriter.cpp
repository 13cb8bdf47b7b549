// Writing the character model as an .acs file.
//
// Layout of what we write: the header, the character info and its localized
// info, each animation followed by the animation list, each image followed
// by the image list, each sound followed by the audio list. Images and
// region data are compressed.
#include "agent/acs/Acs.h"
#include "agent/acs/AcsFormat.h"

#include <array>

namespace agent::acs {

namespace {

using namespace agent::model;

struct WriteError {
    QString message;
};

[[noreturn]] void raise(const QString& message) {
    throw WriteError{message};
}

quint32 crc32(const QByteArray& data) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : data) {
        crc = table[(crc ^ quint8(ch)) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

class Out {
public:
    QByteArray bytes;

    qint64 pos() const { return bytes.size(); }
    void u8(quint32 v) { bytes.append(char(v & 0xFF)); }
    void u16(quint32 v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(quint32 v) {
        u16(v);
        u16(v >> 16);
    }
    void i16(qint32 v) { u16(quint32(v)); }
    void i32(qint32 v) { u32(quint32(v)); }
    void string(const QString& s) {
        if (s.size() > Limits::MaxStringChars) {
            raise(QStringLiteral("text of %1 characters is past the limit of %2")
                      .arg(s.size())
                      .arg(Limits::MaxStringChars));
        }
        u32(quint32(s.size()));
        if (s.isEmpty()) {
            return;
        }
        for (QChar c : s) {
            u16(c.unicode());
        }
        u16(0);
    }
    void guid(const QUuid& g) {
        u32(g.data1);
        u16(g.data2);
        u16(g.data3);
        for (uchar b : g.data4) {
            u8(b);
        }
    }
    void rgbQuad(QRgb c) {
        u8(quint32(qBlue(c)));
        u8(quint32(qGreen(c)));
        u8(quint32(qRed(c)));
        u8(0);
    }
    // Writes a placeholder locator and returns where to patch it.
    qint64 locatorSlot() {
        qint64 at = pos();
        u32(0);
        u32(0);
        return at;
    }
    void patchLocator(qint64 at, qint64 offset, qint64 size) {
        if (offset > 0xFFFFFFFFLL || size > 0xFFFFFFFFLL) {
            raise(QStringLiteral("the file would exceed 4 GiB"));
        }
        put32(at, quint32(offset));
        put32(at + 4, quint32(size));
    }
    void put32(qint64 at, quint32 v) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = char((v >> (8 * i)) & 0xFF);
        }
    }
};

void checkCount(qsizetype n, qsizetype limit, const QString& what) {
    if (n > limit) {
        raise(QStringLiteral("%1: %2; the limit is %3").arg(what).arg(n).arg(limit));
    }
}

QByteArray regionData(const QList<QRect>& region) {
    Out r;
    r.u32(format::kRegionHeaderSize);
    r.u32(format::kRegionRectangles);
    r.u32(quint32(region.size()));
    r.u32(quint32(region.size() * 16));
    QRect bounds;
    for (const QRect& rc : region) {
        bounds = bounds.united(rc);
    }
    r.i32(bounds.left());
    r.i32(bounds.top());
    r.i32(bounds.isNull() ? 0 : bounds.right() + 1);
    r.i32(bounds.isNull() ? 0 : bounds.bottom() + 1);
    for (const QRect& rc : region) {
        r.i32(rc.left());
        r.i32(rc.top());
        r.i32(rc.right() + 1);
        r.i32(rc.bottom() + 1);
    }
    return r.bytes;
}

void writeImage(Out& o, const Image& image, int index) {
    if (image.width > Limits::MaxImageSide || image.height > Limits::MaxImageSide) {
        raise(QStringLiteral("image %1 is %2 x %3 pixels; the limit is %4 x %4")
                  .arg(index)
                  .arg(image.width)
                  .arg(image.height)
                  .arg(Limits::MaxImageSide));
    }
    if (image.pixels.size() != qsizetype(image.width) * image.height) {
        raise(QStringLiteral("image %1 has %2 pixel bytes for %3 x %4")
                  .arg(index)
                  .arg(image.pixels.size())
                  .arg(image.width)
                  .arg(image.height));
    }
    const qsizetype stride = format::rowStride(image.width);
    QByteArray rows(stride * image.height, '\0');
    for (int y = 0; y < image.height; ++y) {
        const char* src = image.pixels.constData() + qsizetype(y) * image.width;
        std::copy(src, src + image.width, rows.data() + stride * (image.height - 1 - y));
    }
    QByteArray packed = Compress(rows);
    o.u8(0);
    o.u16(image.width);
    o.u16(image.height);
    o.u8(1);
    o.u32(quint32(packed.size()));
    o.bytes.append(packed);
    if (image.region.isEmpty()) {
        o.u32(0);
        o.u32(0);
        return;
    }
    checkCount(image.region.size(), Limits::MaxRegionRects,
               QStringLiteral("region rectangles of image %1").arg(index));
    for (const QRect& rc : image.region) {
        if (rc.left() < 0 || rc.top() < 0 || rc.right() >= image.width ||
            rc.bottom() >= image.height || rc.isEmpty()) {
            raise(QStringLiteral("image %1 has a region rectangle outside the image").arg(index));
        }
    }
    QByteArray region = regionData(image.region);
    QByteArray regionPacked = Compress(region);
    o.u32(quint32(regionPacked.size()));
    o.u32(quint32(region.size()));
    o.bytes.append(regionPacked);
}

void writeFrame(Out& o, const Frame& frame, const Character& ch, const Animation& anim, int f) {
    const QString where = QStringLiteral("frame %1 of animation \"%2\"").arg(f).arg(anim.name);
    checkCount(frame.images.size(), Limits::MaxImagesPerFrame,
               QStringLiteral("images of ") + where);
    o.u16(quint32(frame.images.size()));
    for (const FrameImage& fi : frame.images) {
        if (fi.imageIndex >= quint32(ch.images.size())) {
            raise(QStringLiteral("%1 uses image %2 of %3")
                      .arg(where)
                      .arg(fi.imageIndex)
                      .arg(ch.images.size()));
        }
        o.u32(fi.imageIndex);
        o.i16(fi.x);
        o.i16(fi.y);
    }
    if (frame.soundIndex >= ch.sounds.size()) {
        raise(QStringLiteral("%1 uses sound %2 of %3")
                  .arg(where)
                  .arg(frame.soundIndex)
                  .arg(ch.sounds.size()));
    }
    o.u16(frame.soundIndex < 0 ? format::kNoSound : quint32(frame.soundIndex));
    o.u16(frame.duration);
    if (frame.exitFrame >= anim.frames.size()) {
        raise(QStringLiteral("%1 exits to frame %2").arg(where).arg(frame.exitFrame));
    }
    o.i16(frame.exitFrame < 0 ? -1 : frame.exitFrame);
    checkCount(frame.branches.size(), Limits::MaxBranchesPerFrame,
               QStringLiteral("branches of ") + where);
    o.u8(quint32(frame.branches.size()));
    for (const Branch& b : frame.branches) {
        if (b.frameIndex >= anim.frames.size()) {
            raise(QStringLiteral("%1 branches to frame %2").arg(where).arg(b.frameIndex));
        }
        o.u16(b.frameIndex);
        o.u16(b.probability);
    }
    checkCount(frame.mouths.size(), Limits::MaxOverlaysPerFrame,
               QStringLiteral("mouth overlays of ") + where);
    o.u8(quint32(frame.mouths.size()));
    for (const MouthOverlay& m : frame.mouths) {
        if (m.imageIndex >= quint32(ch.images.size()) || m.imageIndex > 0xFFFF) {
            raise(QStringLiteral("%1 has a mouth overlay with image %2")
                      .arg(where)
                      .arg(m.imageIndex));
        }
        o.u8(quint32(m.shape));
        o.u8(m.replacesTopImage ? 1 : 0);
        o.u16(m.imageIndex);
        o.u8(m.unknown);
        o.u8(m.hasRegion ? 1 : 0);
        o.i16(m.x);
        o.i16(m.y);
        o.u16(m.width);
        o.u16(m.height);
        if (m.hasRegion) {
            if (m.regionData.size() > Limits::MaxOverlayRegionBytes) {
                raise(QStringLiteral("%1 has an overlay region past the limit").arg(where));
            }
            o.u32(quint32(m.regionData.size()));
            o.bytes.append(m.regionData);
        }
    }
}

QByteArray write(const Character& ch) {
    if (ch.width == 0 || ch.height == 0 || ch.width > Limits::MaxCharacterSide ||
        ch.height > Limits::MaxCharacterSide) {
        raise(QStringLiteral("character size %1 x %2 is outside 1 x 1 .. %3 x %3")
                  .arg(ch.width)
                  .arg(ch.height)
                  .arg(Limits::MaxCharacterSide));
    }
    checkCount(ch.images.size(), Limits::MaxImages, QStringLiteral("images"));
    checkCount(ch.sounds.size(), Limits::MaxSounds, QStringLiteral("sounds"));
    checkCount(ch.animations.size(), Limits::MaxAnimations, QStringLiteral("animations"));
    checkCount(ch.states.size(), Limits::MaxStates, QStringLiteral("states"));
    checkCount(ch.info.size(), Limits::MaxLocalizedInfos, QStringLiteral("localized infos"));
    checkCount(ch.palette.size(), Limits::MaxPaletteColors, QStringLiteral("palette colours"));

    Out o;
    o.u32(format::kSignature);
    const qint64 charSlot = o.locatorSlot();
    const qint64 animSlot = o.locatorSlot();
    const qint64 imageSlot = o.locatorSlot();
    const qint64 audioSlot = o.locatorSlot();

    // Character info. The voice and balloon blocks follow the flags, so the
    // flags are set from what the model holds.
    quint32 flags = ch.flags & ~(format::kFlagVoice | format::kFlagBalloon);
    if (ch.voice) {
        flags |= format::kFlagVoice;
    }
    if (ch.balloon) {
        flags |= format::kFlagBalloon;
    }
    qint64 start = o.pos();
    o.u16(ch.formatMinor);
    o.u16(ch.formatMajor);
    const qint64 infoSlot = o.locatorSlot();
    o.guid(ch.guid);
    o.u16(ch.width);
    o.u16(ch.height);
    o.u8(ch.transparentIndex);
    o.u32(flags);
    o.u16(ch.animationSetMajor);
    o.u16(ch.animationSetMinor);
    if (ch.voice) {
        const VoiceInfo& v = *ch.voice;
        o.guid(v.ttsEngine);
        o.guid(v.ttsMode);
        o.u32(v.speed);
        o.u16(v.pitch);
        o.u8(v.hasExtra ? 1 : 0);
        if (v.hasExtra) {
            o.u16(v.languageId);
            o.string(v.dialect);
            o.u16(v.gender);
            o.u16(v.age);
            o.string(v.style);
        }
    }
    if (ch.balloon) {
        const BalloonStyle& b = *ch.balloon;
        o.u8(b.lines);
        o.u8(b.charsPerLine);
        o.rgbQuad(b.foreground.rgb());
        o.rgbQuad(b.background.rgb());
        o.rgbQuad(b.border.rgb());
        o.string(b.fontName);
        o.i32(b.fontHeight);
        o.i32(b.fontWeight);
        o.u8(b.italic ? 1 : 0);
        o.u8(0);
    }
    o.u32(quint32(ch.palette.size()));
    for (QRgb c : ch.palette) {
        o.rgbQuad(c);
    }
    if (ch.trayIconMask && ch.trayIconColor) {
        o.u8(1);
        for (const QByteArray* bmp : {&*ch.trayIconMask, &*ch.trayIconColor}) {
            if (bmp->size() > Limits::MaxIconBitmapBytes) {
                raise(QStringLiteral("tray icon bitmap past the limit"));
            }
            o.u32(quint32(bmp->size()));
            o.bytes.append(*bmp);
        }
    } else {
        o.u8(0);
    }
    o.u16(quint32(ch.states.size()));
    for (const State& s : ch.states) {
        checkCount(s.animations.size(), Limits::MaxAnimationsPerState,
                   QStringLiteral("animations of state \"%1\"").arg(s.name));
        o.string(s.name);
        o.u16(quint32(s.animations.size()));
        for (const QString& a : s.animations) {
            o.string(a);
        }
    }
    o.patchLocator(charSlot, start, o.pos() - start);

    start = o.pos();
    o.u16(quint32(ch.info.size()));
    for (const LocalizedInfo& info : ch.info) {
        o.u16(info.languageId);
        o.string(info.name);
        o.string(info.description);
        o.string(info.extraData);
    }
    o.patchLocator(infoSlot, start, o.pos() - start);

    // Animations, then their list.
    QList<std::pair<qint64, qint64>> animBlocks;
    for (const Animation& anim : ch.animations) {
        checkCount(anim.frames.size(), Limits::MaxFramesPerAnimation,
                   QStringLiteral("frames of animation \"%1\"").arg(anim.name));
        start = o.pos();
        o.string(anim.name);
        o.u8(quint32(anim.transition));
        o.string(anim.returnAnimation);
        o.u16(quint32(anim.frames.size()));
        for (int f = 0; f < anim.frames.size(); ++f) {
            writeFrame(o, anim.frames[f], ch, anim, f);
        }
        animBlocks.append({start, o.pos() - start});
    }
    start = o.pos();
    o.u32(quint32(ch.animations.size()));
    for (int i = 0; i < ch.animations.size(); ++i) {
        o.string(ch.animations[i].name);
        qint64 slot = o.locatorSlot();
        o.patchLocator(slot, animBlocks[i].first, animBlocks[i].second);
    }
    o.patchLocator(animSlot, start, o.pos() - start);

    // Images, then their list.
    QList<std::pair<qint64, qint64>> imageBlocks;
    for (int i = 0; i < ch.images.size(); ++i) {
        start = o.pos();
        writeImage(o, ch.images[i], i);
        imageBlocks.append({start, o.pos() - start});
    }
    start = o.pos();
    o.u32(quint32(ch.images.size()));
    for (const auto& [offset, size] : imageBlocks) {
        qint64 slot = o.locatorSlot();
        o.patchLocator(slot, offset, size);
        o.u32(crc32(o.bytes.mid(offset, size)));
    }
    o.patchLocator(imageSlot, start, o.pos() - start);

    // Sounds, then their list.
    QList<std::pair<qint64, qint64>> soundBlocks;
    for (const QByteArray& s : ch.sounds) {
        if (s.size() > Limits::MaxSoundBytes) {
            raise(QStringLiteral("sound of %1 bytes past the limit").arg(s.size()));
        }
        if (s.size() < 12 || !s.startsWith("RIFF") || s.mid(8, 4) != "WAVE") {
            raise(QStringLiteral("sound %1 is not RIFF WAVE data").arg(soundBlocks.size()));
        }
        soundBlocks.append({o.pos(), s.size()});
        o.bytes.append(s);
    }
    start = o.pos();
    o.u32(quint32(ch.sounds.size()));
    for (int i = 0; i < soundBlocks.size(); ++i) {
        qint64 slot = o.locatorSlot();
        o.patchLocator(slot, soundBlocks[i].first, soundBlocks[i].second);
        o.u32(crc32(ch.sounds[i]));
    }
    o.patchLocator(audioSlot, start, o.pos() - start);
    return o.bytes;
}

} // namespace

QByteArray WriteAcs(const model::Character& character, QString* error) {
    try {
        return write(character);
    } catch (const WriteError& e) {
        if (error) {
            *error = e.message;
        }
    }
    return {};
}

} // namespace agent::acs
