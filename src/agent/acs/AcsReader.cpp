// Reading .acs character files into the character model.
//
// Everything read from the file is checked before it is used: every locator
// must lie inside the file, every count is held to the limits in Acs.h and to
// the bytes that remain, and every index must point at something that exists.
#include "agent/acs/Acs.h"
#include "agent/acs/AcsFormat.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace agent::acs {

namespace {

using namespace agent::model;

struct ParseError {
    QString message;
};

[[noreturn]] void raise(const QString& message) {
    throw ParseError{message};
}

// A bounded view of part of the file.
class Cursor {
public:
    Cursor(const QByteArray& file, qint64 begin, qint64 end, QString what)
        : file_(file), pos_(begin), end_(end), what_(std::move(what)) {}

    qint64 pos() const { return pos_; }
    qint64 remaining() const { return end_ - pos_; }
    const QString& what() const { return what_; }

    void need(qint64 n, const char* item) const {
        if (n < 0 || n > remaining()) {
            raise(QStringLiteral("truncated: %1 of %2 at offset %3 runs past the end of its block")
                      .arg(QLatin1String(item), what_)
                      .arg(pos_));
        }
    }
    quint8 u8(const char* item) {
        need(1, item);
        return quint8(file_[pos_++]);
    }
    quint16 u16(const char* item) {
        need(2, item);
        quint16 v = quint16(quint8(file_[pos_])) | quint16(quint8(file_[pos_ + 1]) << 8);
        pos_ += 2;
        return v;
    }
    quint32 u32(const char* item) {
        need(4, item);
        quint32 v = 0;
        for (int i = 3; i >= 0; --i) {
            v = (v << 8) | quint8(file_[pos_ + i]);
        }
        pos_ += 4;
        return v;
    }
    qint16 i16(const char* item) { return qint16(u16(item)); }
    qint32 i32(const char* item) { return qint32(u32(item)); }
    QByteArray bytes(qint64 n, const char* item) {
        need(n, item);
        QByteArray out = file_.mid(pos_, n);
        pos_ += n;
        return out;
    }
    QString string(const char* item) {
        quint32 chars = u32(item);
        if (chars > quint32(Limits::MaxStringChars)) {
            raise(QStringLiteral("%1 in %2 is %3 characters long; the limit is %4")
                      .arg(QLatin1String(item), what_)
                      .arg(chars)
                      .arg(Limits::MaxStringChars));
        }
        if (chars == 0) {
            return {};
        }
        need(qint64(chars) * 2 + 2, item);
        QString s(qsizetype(chars), Qt::Uninitialized);
        for (quint32 i = 0; i < chars; ++i) {
            s[i] = QChar(u16(item));
        }
        pos_ += 2; // terminating zero
        return s;
    }
    QUuid guid(const char* item) {
        need(16, item);
        quint32 d1 = u32(item);
        quint16 d2 = u16(item);
        quint16 d3 = u16(item);
        uchar d4[8];
        for (uchar& b : d4) {
            b = u8(item);
        }
        return QUuid(d1, d2, d3, d4[0], d4[1], d4[2], d4[3], d4[4], d4[5], d4[6], d4[7]);
    }
    QRgb rgbQuad(const char* item) {
        need(4, item);
        quint8 b = u8(item), g = u8(item), r = u8(item);
        u8(item);
        return qRgb(r, g, b);
    }
    // A count that is held to a limit and to the bytes left, each item taking
    // at least minItemBytes.
    quint32 count(quint32 n, quint32 limit, qint64 minItemBytes, const char* item) const {
        if (n > limit) {
            raise(QStringLiteral("%1 in %2: %3; the limit is %4")
                      .arg(QLatin1String(item), what_)
                      .arg(n)
                      .arg(limit));
        }
        if (qint64(n) * minItemBytes > remaining()) {
            raise(QStringLiteral("truncated: %1 in %2 (%3) do not fit in the bytes that remain")
                      .arg(QLatin1String(item), what_)
                      .arg(n));
        }
        return n;
    }

private:
    const QByteArray& file_;
    qint64 pos_;
    qint64 end_;
    QString what_;
};

struct Locator {
    quint32 offset = 0;
    quint32 size = 0;
};

class Reader {
public:
    explicit Reader(const QByteArray& file) : file_(file) {}

    Character read() {
        if (file_.size() < format::kHeaderSize) {
            raise(QStringLiteral("not an .acs file: %1 bytes is too short for the header")
                      .arg(file_.size()));
        }
        if (file_.size() > Limits::MaxFileBytes) {
            raise(QStringLiteral("file of %1 bytes is larger than the limit of %2 bytes")
                      .arg(file_.size())
                      .arg(Limits::MaxFileBytes));
        }
        Cursor header(file_, 0, format::kHeaderSize, QStringLiteral("the header"));
        const quint32 signature = header.u32("signature");
        if ((signature & format::kSignatureFamilyMask) == format::kSignatureFamily &&
            signature != format::kSignature) {
            raise(QStringLiteral("a character file of another format (signature 0x%1), not an "
                                 "MS Agent 2.0 .acs file: only .acs files of version 2.0 are read")
                      .arg(signature, 8, 16, QLatin1Char('0')));
        }
        if (signature != format::kSignature) {
            raise(QStringLiteral("not an .acs file (MS Agent 2.0 signature missing)"));
        }
        Locator charLoc = locator(header);
        Locator animLoc = locator(header);
        Locator imageLoc = locator(header);
        Locator audioLoc = locator(header);

        Character ch;
        // Images and sounds first, so that frames can be checked against them.
        readImages(block(imageLoc, QStringLiteral("the image list")), ch);
        readSounds(block(audioLoc, QStringLiteral("the audio list")), ch);
        readCharacter(block(charLoc, QStringLiteral("the character info")), ch);
        readAnimations(block(animLoc, QStringLiteral("the animation list")), ch);
        return ch;
    }

private:
    Locator locator(Cursor& c) {
        Locator l;
        l.offset = c.u32("locator offset");
        l.size = c.u32("locator size");
        return l;
    }

    Cursor block(const Locator& l, const QString& what) const {
        if (qint64(l.offset) + qint64(l.size) > file_.size()) {
            raise(QStringLiteral("locator of %1 (offset %2, size %3) lies outside the file (%4 "
                                 "bytes)")
                      .arg(what)
                      .arg(l.offset)
                      .arg(l.size)
                      .arg(file_.size()));
        }
        return Cursor(file_, l.offset, qint64(l.offset) + l.size, what);
    }

    void readCharacter(Cursor c, Character& ch) {
        ch.formatMinor = c.u16("minor version");
        ch.formatMajor = c.u16("major version");
        if (ch.formatMajor != 2) {
            raise(QStringLiteral("unsupported format version %1.%2 (MS Agent 2.x expected)")
                      .arg(ch.formatMajor)
                      .arg(ch.formatMinor));
        }
        Locator infoLoc = locator(c);
        ch.guid = c.guid("character GUID");
        ch.width = c.u16("character width");
        ch.height = c.u16("character height");
        if (ch.width == 0 || ch.height == 0 || ch.width > Limits::MaxCharacterSide ||
            ch.height > Limits::MaxCharacterSide) {
            raise(QStringLiteral("character size %1 x %2 is outside 1 x 1 .. %3 x %3")
                      .arg(ch.width)
                      .arg(ch.height)
                      .arg(Limits::MaxCharacterSide));
        }
        ch.transparentIndex = c.u8("transparent colour index");
        ch.flags = c.u32("character flags");
        ch.animationSetMajor = c.u16("animation set version");
        ch.animationSetMinor = c.u16("animation set version");
        if (ch.flags & format::kFlagVoice) {
            VoiceInfo v;
            v.ttsEngine = c.guid("voice engine");
            v.ttsMode = c.guid("voice mode");
            v.speed = c.u32("voice speed");
            v.pitch = c.u16("voice pitch");
            v.hasExtra = c.u8("voice extra flag") != 0;
            if (v.hasExtra) {
                v.languageId = c.u16("voice language");
                v.dialect = c.string("voice dialect");
                v.gender = c.u16("voice gender");
                v.age = c.u16("voice age");
                v.style = c.string("voice style");
            }
            ch.voice = v;
        }
        if (ch.flags & format::kFlagBalloon) {
            BalloonStyle b;
            b.lines = c.u8("balloon lines");
            b.charsPerLine = c.u8("balloon characters per line");
            b.foreground = QColor(c.rgbQuad("balloon colour"));
            b.background = QColor(c.rgbQuad("balloon colour"));
            b.border = QColor(c.rgbQuad("balloon colour"));
            b.fontName = c.string("balloon font name");
            b.fontHeight = c.i32("balloon font height");
            b.fontWeight = quint16(qBound(0, c.i32("balloon font weight"), 0xFFFF));
            b.italic = c.u8("balloon italic flag") != 0;
            c.u8("balloon trailing byte");
            ch.balloon = b;
        }
        quint32 colors =
            c.count(c.u32("palette size"), Limits::MaxPaletteColors, 4, "palette colours");
        ch.palette.reserve(colors);
        for (quint32 i = 0; i < colors; ++i) {
            ch.palette.append(c.rgbQuad("palette colour"));
        }
        if (c.u8("tray icon flag") != 0) {
            ch.trayIconMask = iconBitmap(c);
            ch.trayIconColor = iconBitmap(c);
        }
        quint32 states = c.count(c.u16("state count"), Limits::MaxStates, 6, "states");
        for (quint32 i = 0; i < states; ++i) {
            State s;
            s.name = c.string("state name");
            quint32 n = c.count(c.u16("state animation count"), Limits::MaxAnimationsPerState, 4,
                                "animations of a state");
            for (quint32 k = 0; k < n; ++k) {
                s.animations.append(c.string("state animation name"));
            }
            ch.states.append(s);
        }
        readLocalized(block(infoLoc, QStringLiteral("the localized info")), ch);
    }

    QByteArray iconBitmap(Cursor& c) {
        quint32 size = c.u32("tray icon bitmap size");
        if (size > Limits::MaxIconBitmapBytes) {
            raise(QStringLiteral("tray icon bitmap of %1 bytes is larger than the limit of %2")
                      .arg(size)
                      .arg(Limits::MaxIconBitmapBytes));
        }
        return c.bytes(size, "tray icon bitmap");
    }

    void readLocalized(Cursor c, Character& ch) {
        if (c.remaining() == 0) {
            return;
        }
        quint32 n = c.count(c.u16("localized info count"), Limits::MaxLocalizedInfos, 14,
                            "localized infos");
        for (quint32 i = 0; i < n; ++i) {
            LocalizedInfo info;
            info.languageId = c.u16("language id");
            info.name = c.string("character name");
            info.description = c.string("character description");
            info.extraData = c.string("character extra data");
            ch.info.append(info);
        }
    }

    void readAnimations(Cursor c, Character& ch) {
        quint32 n = c.count(c.u32("animation count"), Limits::MaxAnimations, 12, "animations");
        ch.animations.reserve(n);
        for (quint32 i = 0; i < n; ++i) {
            QString name = c.string("animation name");
            Locator l = locator(c);
            Cursor a = block(l, QStringLiteral("animation \"%1\"").arg(name));
            Animation anim = readAnimation(a, ch);
            anim.name = name;
            ch.animations.append(std::move(anim));
        }
    }

    Animation readAnimation(Cursor& c, const Character& ch) {
        Animation anim;
        c.string("animation name");
        quint8 transition = c.u8("transition type");
        if (transition > 2) {
            raise(QStringLiteral("%1 has an unknown transition type %2")
                      .arg(c.what())
                      .arg(transition));
        }
        anim.transition = Transition(transition);
        anim.returnAnimation = c.string("return animation name");
        quint32 frames = c.count(c.u16("frame count"), Limits::MaxFramesPerAnimation, 10, "frames");
        spend(totalFrames_, frames, Limits::MaxTotalFrames, "frames");
        anim.frames.reserve(frames);
        for (quint32 f = 0; f < frames; ++f) {
            Frame frame;
            quint32 layers = c.count(c.u16("frame image count"), Limits::MaxImagesPerFrame, 8,
                                     "images of a frame");
            spend(totalFrameParts_, layers, Limits::MaxTotalFrameParts, "frame parts");
            for (quint32 k = 0; k < layers; ++k) {
                FrameImage fi;
                fi.imageIndex = c.u32("frame image index");
                fi.x = c.i16("frame image x");
                fi.y = c.i16("frame image y");
                if (fi.imageIndex >= quint32(ch.images.size())) {
                    raise(QStringLiteral("frame %1 of %2 uses image %3, but the file has %4 images")
                              .arg(f)
                              .arg(c.what())
                              .arg(fi.imageIndex)
                              .arg(ch.images.size()));
                }
                frame.images.append(fi);
            }
            quint16 sound = c.u16("frame sound index");
            if (sound != format::kNoSound) {
                if (sound >= ch.sounds.size()) {
                    raise(QStringLiteral("frame %1 of %2 uses sound %3, but the file has %4 sounds")
                              .arg(f)
                              .arg(c.what())
                              .arg(sound)
                              .arg(ch.sounds.size()));
                }
                frame.soundIndex = qint16(sound);
            }
            frame.duration = c.u16("frame duration");
            qint16 exitFrame = c.i16("exit frame");
            frame.exitFrame = exitFrame < 0 ? qint16(-1) : exitFrame;
            if (frame.exitFrame >= 0 && quint32(frame.exitFrame) >= frames) {
                raise(QStringLiteral("frame %1 of %2 exits to frame %3 of %4")
                          .arg(f)
                          .arg(c.what())
                          .arg(frame.exitFrame)
                          .arg(frames));
            }
            quint32 branches =
                c.count(c.u8("branch count"), Limits::MaxBranchesPerFrame, 4, "branches");
            spend(totalFrameParts_, branches, Limits::MaxTotalFrameParts, "frame parts");
            for (quint32 k = 0; k < branches; ++k) {
                Branch b;
                b.frameIndex = c.u16("branch frame");
                b.probability = c.u16("branch probability");
                if (b.frameIndex >= frames) {
                    raise(QStringLiteral("frame %1 of %2 branches to frame %3 of %4")
                              .arg(f)
                              .arg(c.what())
                              .arg(b.frameIndex)
                              .arg(frames));
                }
                frame.branches.append(b);
            }
            quint32 overlays =
                c.count(c.u8("overlay count"), Limits::MaxOverlaysPerFrame, 14, "mouth overlays");
            spend(totalFrameParts_, overlays, Limits::MaxTotalFrameParts, "frame parts");
            for (quint32 k = 0; k < overlays; ++k) {
                MouthOverlay m;
                quint8 shape = c.u8("overlay type");
                if (shape > quint8(MouthShape::Narrow)) {
                    raise(QStringLiteral("frame %1 of %2 has an unknown mouth overlay type %3")
                              .arg(f)
                              .arg(c.what())
                              .arg(shape));
                }
                m.shape = MouthShape(shape);
                m.replacesTopImage = c.u8("overlay replace flag") != 0;
                m.imageIndex = c.u16("overlay image index");
                if (m.imageIndex >= quint32(ch.images.size())) {
                    raise(
                        QStringLiteral("frame %1 of %2 has a mouth overlay with image %3, but the "
                                       "file has %4 images")
                            .arg(f)
                            .arg(c.what())
                            .arg(m.imageIndex)
                            .arg(ch.images.size()));
                }
                m.unknown = c.u8("overlay byte");
                m.hasRegion = c.u8("overlay region flag") != 0;
                m.x = c.i16("overlay x");
                m.y = c.i16("overlay y");
                m.width = c.u16("overlay width");
                m.height = c.u16("overlay height");
                if (m.hasRegion) {
                    quint32 size = c.u32("overlay region size");
                    if (size > Limits::MaxOverlayRegionBytes) {
                        raise(QStringLiteral("overlay region of %1 bytes in %2 is past the limit")
                                  .arg(size)
                                  .arg(c.what()));
                    }
                    spend(totalRegionBytes_, size, Limits::MaxTotalOverlayRegionBytes,
                          "bytes of overlay regions");
                    m.regionData = c.bytes(size, "overlay region");
                }
                frame.mouths.append(m);
            }
            anim.frames.append(std::move(frame));
        }
        return anim;
    }

    void readImages(Cursor c, Character& ch) {
        quint32 n = c.count(c.u32("image count"), Limits::MaxImages, 12, "images");
        ch.images.reserve(n);
        qint64 totalPixels = 0;
        for (quint32 i = 0; i < n; ++i) {
            Locator l = locator(c);
            c.u32("image checksum");
            Cursor img = block(l, QStringLiteral("image %1").arg(i));
            ch.images.append(readImage(img, i, totalPixels));
        }
    }

    Image readImage(Cursor& c, quint32 index, qint64& totalPixels) {
        Image image;
        c.u8("image byte");
        image.width = c.u16("image width");
        image.height = c.u16("image height");
        if (image.width > Limits::MaxImageSide || image.height > Limits::MaxImageSide) {
            raise(QStringLiteral("image %1 is %2 x %3 pixels; the limit is %4 x %4")
                      .arg(index)
                      .arg(image.width)
                      .arg(image.height)
                      .arg(Limits::MaxImageSide));
        }
        const qint64 stride = format::rowStride(image.width);
        const qint64 stored = stride * image.height;
        totalPixels += stored;
        if (totalPixels > Limits::MaxTotalPixelBytes) {
            raise(QStringLiteral("the images add up to more than %1 bytes of pixels")
                      .arg(Limits::MaxTotalPixelBytes));
        }
        const bool compressed = c.u8("image compression flag") != 0;
        quint32 size = c.u32("image data size");
        QByteArray data = c.bytes(size, "image data");
        QByteArray rows;
        if (compressed) {
            QString why;
            auto out = Decompress(data, stored, &why);
            if (!out) {
                raise(QStringLiteral("image %1: %2").arg(index).arg(why));
            }
            rows = std::move(*out);
        } else {
            if (data.size() < stored) {
                raise(QStringLiteral("image %1: %2 bytes of pixels where %3 are needed")
                          .arg(index)
                          .arg(data.size())
                          .arg(stored));
            }
            rows = std::move(data);
        }
        // Rows are stored bottom-up, padded to four bytes; the model keeps them
        // top-down without padding.
        image.pixels.resize(qsizetype(image.width) * image.height);
        for (int y = 0; y < image.height; ++y) {
            const char* src = rows.constData() + stride * (image.height - 1 - y);
            std::copy(src, src + image.width, image.pixels.data() + qsizetype(y) * image.width);
        }
        image.region = readRegion(c, index, image);
        return image;
    }

    QList<QRect> readRegion(Cursor& c, quint32 index, const Image& image) {
        quint32 packed = c.u32("region compressed size");
        quint32 size = c.u32("region size");
        if (size == 0) {
            return {};
        }
        const qint64 maxRegion = format::kRegionHeaderSize + qint64(Limits::MaxRegionRects) * 16;
        if (size > maxRegion) {
            raise(QStringLiteral("image %1: region data of %2 bytes is past the limit of %3")
                      .arg(index)
                      .arg(size)
                      .arg(maxRegion));
        }
        QByteArray data;
        if (packed == 0) {
            data = c.bytes(size, "region data");
        } else {
            QByteArray in = c.bytes(packed, "region data");
            QString why;
            auto out = Decompress(in, size, &why);
            if (!out) {
                raise(QStringLiteral("region of image %1: %2").arg(index).arg(why));
            }
            data = std::move(*out);
        }
        Cursor r(data, 0, data.size(), QStringLiteral("the region of image %1").arg(index));
        quint32 headerSize = r.u32("region header size");
        quint32 type = r.u32("region type");
        quint32 rects = r.u32("region rectangle count");
        r.u32("region size");
        if (headerSize != format::kRegionHeaderSize || type != format::kRegionRectangles) {
            raise(QStringLiteral("image %1: region data is not a list of rectangles").arg(index));
        }
        for (int i = 0; i < 4; ++i) {
            r.i32("region bounds");
        }
        r.count(rects, Limits::MaxRegionRects, 16, "region rectangles");
        QList<QRect> out;
        out.reserve(rects);
        for (quint32 i = 0; i < rects; ++i) {
            // Rectangles are kept to the image; what lies outside is cut off.
            const qint64 w = image.width, h = image.height;
            const qint64 left = std::clamp<qint64>(r.i32("rectangle"), 0, w);
            const qint64 top = std::clamp<qint64>(r.i32("rectangle"), 0, h);
            const qint64 right = std::clamp<qint64>(r.i32("rectangle"), 0, w);
            const qint64 bottom = std::clamp<qint64>(r.i32("rectangle"), 0, h);
            if (right > left && bottom > top) {
                out.append(QRect(int(left), int(top), int(right - left), int(bottom - top)));
            }
        }
        return out;
    }

    void readSounds(Cursor c, Character& ch) {
        quint32 n = c.count(c.u32("sound count"), Limits::MaxSounds, 12, "sounds");
        for (quint32 i = 0; i < n; ++i) {
            Locator l = locator(c);
            c.u32("sound checksum");
            if (l.size > Limits::MaxSoundBytes) {
                raise(QStringLiteral("sound %1 of %2 bytes is larger than the limit of %3")
                          .arg(i)
                          .arg(l.size)
                          .arg(Limits::MaxSoundBytes));
            }
            spend(totalSoundBytes_, l.size, Limits::MaxTotalSoundBytes, "bytes of sounds");
            Cursor s = block(l, QStringLiteral("sound %1").arg(i));
            QByteArray data = s.bytes(l.size, "sound data");
            if (data.size() < 12 || !data.startsWith("RIFF") || data.mid(8, 4) != "WAVE") {
                raise(QStringLiteral("sound %1 is not RIFF WAVE data").arg(i));
            }
            ch.sounds.append(data);
        }
    }

    // Adds to a running total and refuses past its limit.
    static void spend(qint64& total, qint64 amount, qint64 limit, const char* what) {
        total += amount;
        if (total > limit) {
            raise(QStringLiteral("the file holds more than %1 %2 in all")
                      .arg(limit)
                      .arg(QLatin1String(what)));
        }
    }

    const QByteArray& file_;
    qint64 totalFrames_ = 0;
    qint64 totalFrameParts_ = 0;
    qint64 totalSoundBytes_ = 0;
    qint64 totalRegionBytes_ = 0;
};

} // namespace

std::optional<model::Character> ReadAcs(const QByteArray& bytes, QString* error) {
    try {
        return Reader(bytes).read();
    } catch (const ParseError& e) {
        if (error) {
            *error = e.message;
        }
    } catch (const std::bad_alloc&) {
        if (error) {
            *error = QStringLiteral("out of memory");
        }
    }
    return std::nullopt;
}

std::optional<model::Character> ReadAcsFile(const QString& path, QString* error) {
    auto fail = [&](const QString& why) -> std::optional<model::Character> {
        if (error) {
            *error = QStringLiteral("%1: %2").arg(path, why);
        }
        return std::nullopt;
    };
    QFileInfo info(path);
    if (!info.exists()) {
        return fail(QStringLiteral("file not found"));
    }
    if (!info.isFile()) {
        return fail(QStringLiteral("not a regular file"));
    }
    if (info.size() > Limits::MaxFileBytes) {
        return fail(QStringLiteral("file of %1 bytes is larger than the limit of %2 bytes")
                        .arg(info.size())
                        .arg(Limits::MaxFileBytes));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return fail(QStringLiteral("cannot open: %1").arg(file.errorString()));
    }
    QByteArray bytes = file.read(Limits::MaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        return fail(QStringLiteral("cannot read: %1").arg(file.errorString()));
    }
    QString why;
    auto ch = ReadAcs(bytes, &why);
    if (!ch) {
        return fail(why);
    }
    return ch;
}

} // namespace agent::acs
