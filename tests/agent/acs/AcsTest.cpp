#include "AcsFixture.h"

#include "agent/acs/Acs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace agent::model;
using agent::acs::ReadAcs;
using agent::acs::ReadAcsFile;
using agent::acs::WriteAcs;

namespace {

void ExpectSameFrame(const Frame& a, const Frame& b, const QString& where) {
    SCOPED_TRACE(where.toStdString());
    ASSERT_EQ(a.images.size(), b.images.size());
    for (qsizetype i = 0; i < a.images.size(); ++i) {
        EXPECT_EQ(a.images[i].imageIndex, b.images[i].imageIndex);
        EXPECT_EQ(a.images[i].x, b.images[i].x);
        EXPECT_EQ(a.images[i].y, b.images[i].y);
    }
    EXPECT_EQ(a.soundIndex, b.soundIndex);
    EXPECT_EQ(a.duration, b.duration);
    EXPECT_EQ(a.exitFrame, b.exitFrame);
    ASSERT_EQ(a.branches.size(), b.branches.size());
    for (qsizetype i = 0; i < a.branches.size(); ++i) {
        EXPECT_EQ(a.branches[i].frameIndex, b.branches[i].frameIndex);
        EXPECT_EQ(a.branches[i].probability, b.branches[i].probability);
    }
    ASSERT_EQ(a.mouths.size(), b.mouths.size());
    for (qsizetype i = 0; i < a.mouths.size(); ++i) {
        const MouthOverlay &m = a.mouths[i], &n = b.mouths[i];
        EXPECT_EQ(m.shape, n.shape);
        EXPECT_EQ(m.replacesTopImage, n.replacesTopImage);
        EXPECT_EQ(m.imageIndex, n.imageIndex);
        EXPECT_EQ(m.x, n.x);
        EXPECT_EQ(m.y, n.y);
        EXPECT_EQ(m.unknown, n.unknown);
        EXPECT_EQ(m.hasRegion, n.hasRegion);
        EXPECT_EQ(m.width, n.width);
        EXPECT_EQ(m.height, n.height);
        EXPECT_EQ(m.regionData, n.regionData);
    }
}

void ExpectSameCharacter(const Character& a, const Character& b) {
    EXPECT_EQ(a.formatMajor, b.formatMajor);
    EXPECT_EQ(a.formatMinor, b.formatMinor);
    EXPECT_EQ(a.guid, b.guid);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.transparentIndex, b.transparentIndex);
    EXPECT_EQ(a.flags, b.flags);
    EXPECT_EQ(a.animationSetMajor, b.animationSetMajor);
    EXPECT_EQ(a.animationSetMinor, b.animationSetMinor);
    EXPECT_EQ(a.palette, b.palette);
    ASSERT_EQ(a.voice.has_value(), b.voice.has_value());
    if (a.voice) {
        EXPECT_EQ(a.voice->ttsEngine, b.voice->ttsEngine);
        EXPECT_EQ(a.voice->ttsMode, b.voice->ttsMode);
        EXPECT_EQ(a.voice->speed, b.voice->speed);
        EXPECT_EQ(a.voice->pitch, b.voice->pitch);
        EXPECT_EQ(a.voice->hasExtra, b.voice->hasExtra);
        EXPECT_EQ(a.voice->languageId, b.voice->languageId);
        EXPECT_EQ(a.voice->dialect, b.voice->dialect);
        EXPECT_EQ(a.voice->gender, b.voice->gender);
        EXPECT_EQ(a.voice->age, b.voice->age);
        EXPECT_EQ(a.voice->style, b.voice->style);
    }
    ASSERT_EQ(a.balloon.has_value(), b.balloon.has_value());
    if (a.balloon) {
        EXPECT_EQ(a.balloon->lines, b.balloon->lines);
        EXPECT_EQ(a.balloon->charsPerLine, b.balloon->charsPerLine);
        EXPECT_EQ(a.balloon->foreground, b.balloon->foreground);
        EXPECT_EQ(a.balloon->background, b.balloon->background);
        EXPECT_EQ(a.balloon->border, b.balloon->border);
        EXPECT_EQ(a.balloon->fontName, b.balloon->fontName);
        EXPECT_EQ(a.balloon->fontHeight, b.balloon->fontHeight);
        EXPECT_EQ(a.balloon->fontWeight, b.balloon->fontWeight);
        EXPECT_EQ(a.balloon->italic, b.balloon->italic);
    }
    EXPECT_EQ(a.trayIconMask, b.trayIconMask);
    EXPECT_EQ(a.trayIconColor, b.trayIconColor);
    ASSERT_EQ(a.info.size(), b.info.size());
    for (qsizetype i = 0; i < a.info.size(); ++i) {
        EXPECT_EQ(a.info[i].languageId, b.info[i].languageId);
        EXPECT_EQ(a.info[i].name, b.info[i].name);
        EXPECT_EQ(a.info[i].description, b.info[i].description);
        EXPECT_EQ(a.info[i].extraData, b.info[i].extraData);
    }
    ASSERT_EQ(a.states.size(), b.states.size());
    for (qsizetype i = 0; i < a.states.size(); ++i) {
        EXPECT_EQ(a.states[i].name, b.states[i].name);
        EXPECT_EQ(a.states[i].animations, b.states[i].animations);
    }
    ASSERT_EQ(a.images.size(), b.images.size());
    for (qsizetype i = 0; i < a.images.size(); ++i) {
        EXPECT_EQ(a.images[i].width, b.images[i].width) << "image " << i;
        EXPECT_EQ(a.images[i].height, b.images[i].height) << "image " << i;
        EXPECT_EQ(a.images[i].pixels, b.images[i].pixels) << "image " << i;
        EXPECT_EQ(a.images[i].region, b.images[i].region) << "image " << i;
    }
    EXPECT_EQ(a.sounds, b.sounds);
    ASSERT_EQ(a.animations.size(), b.animations.size());
    for (qsizetype i = 0; i < a.animations.size(); ++i) {
        const Animation &x = a.animations[i], &y = b.animations[i];
        EXPECT_EQ(x.name, y.name);
        EXPECT_EQ(x.transition, y.transition);
        EXPECT_EQ(x.returnAnimation, y.returnAnimation);
        ASSERT_EQ(x.frames.size(), y.frames.size()) << x.name.toStdString();
        for (qsizetype f = 0; f < x.frames.size(); ++f) {
            ExpectSameFrame(x.frames[f], y.frames[f],
                            QStringLiteral("%1 frame %2").arg(x.name).arg(f));
        }
    }
}

quint32 U32(const QByteArray& d, qint64 at) {
    return qFromLittleEndian<quint32>(d.constData() + at);
}
void Put32(QByteArray& d, qint64 at, quint32 v) {
    qToLittleEndian(v, d.data() + at);
}
void Put16(QByteArray& d, qint64 at, quint16 v) {
    qToLittleEndian(v, d.data() + at);
}

// Header locators: character info at 4, animations at 12, images at 20, audio at 28.
qint64 FirstImageBlock(const QByteArray& d) {
    return U32(d, U32(d, 20) + 4);
}
qint64 AnimationBlock(const QByteArray& d, int i) {
    // The animation list: count, then per entry a name (length, characters,
    // terminator) and a locator.
    qint64 p = U32(d, 12) + 4;
    for (int k = 0;; ++k) {
        quint32 chars = U32(d, p);
        p += 4 + (chars ? chars * 2 + 2 : 0);
        if (k == i) {
            return U32(d, p);
        }
        p += 8;
    }
}

} // namespace

TEST(AcsRoundTrip, WhatTheWriterWritesReadsBackEqual) {
    const Character original = acstest::SmallCharacter();
    QString error;
    const QByteArray bytes = WriteAcs(original, &error);
    ASSERT_FALSE(bytes.isEmpty()) << error.toStdString();
    auto back = ReadAcs(bytes, &error);
    ASSERT_TRUE(back.has_value()) << error.toStdString();
    ExpectSameCharacter(original, *back);
    // Writing what was read gives the same bytes.
    EXPECT_EQ(WriteAcs(*back), bytes);
}

TEST(AcsRoundTrip, OptionalPartsMayBeAbsent) {
    Character ch = acstest::SmallCharacter();
    ch.voice.reset();
    ch.balloon.reset();
    ch.trayIconMask.reset();
    ch.trayIconColor.reset();
    ch.info.clear();
    ch.sounds.clear();
    ch.animations[1].frames[0].soundIndex = -1;
    ch.flags &= ~quint32(BalloonEnabled | VoiceOutputEnabled);
    auto back = ReadAcs(WriteAcs(ch));
    ASSERT_TRUE(back.has_value());
    ExpectSameCharacter(ch, *back);
}

TEST(AcsRoundTrip, WriterRefusesModelsTheFormatCannotHold) {
    struct Case {
        const char* name;
        void (*edit)(Character&);
    } cases[] = {
        {"image too wide",
         [](Character& c) {
             c.images[0].width = 1025;
             c.images[0].pixels.resize(1025 * c.images[0].height);
         }},
        {"pixel count does not match", [](Character& c) { c.images[1].pixels.chop(1); }},
        {"frame image out of range",
         [](Character& c) { c.animations[0].frames[0].images[0].imageIndex = 9; }},
        {"sound out of range", [](Character& c) { c.animations[1].frames[0].soundIndex = 5; }},
        {"branch out of range",
         [](Character& c) { c.animations[1].frames[0].branches[0].frameIndex = 3; }},
        {"sound not RIFF", [](Character& c) { c.sounds[0] = "not a wave file"; }},
        {"no size", [](Character& c) { c.width = 0; }},
    };
    for (const Case& c : cases) {
        Character ch = acstest::SmallCharacter();
        c.edit(ch);
        QString error;
        EXPECT_TRUE(WriteAcs(ch, &error).isEmpty()) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
}

TEST(AcsRead, ImagesAreStoredBottomUpWithPaddedRows) {
    // Image 1 replaced by a hand-made uncompressed 5 x 3 block: rows of 8
    // bytes, the bottom row first; its region stored uncompressed.
    Character ch = acstest::SmallCharacter();
    QByteArray bytes = WriteAcs(ch);
    auto back = ReadAcs(bytes);
    ASSERT_TRUE(back);
    const QByteArray block = QByteArray::fromHex("00"               // unknown byte
                                                 "05000300"         // 5 x 3
                                                 "00"               // not compressed
                                                 "18000000"         // 24 bytes of rows
                                                 "0b0c0d0e0f000000" // bottom row, padded to 8
                                                 "060708090a000000"
                                                 "0102030405000000" // top row
                                                 "00000000"
                                                 "50000000" // region: 80 bytes, stored
                                                 "20000000"
                                                 "01000000"
                                                 "03000000"
                                                 "30000000"
                                                 "00000000"
                                                 "00000000"
                                                 "05000000"
                                                 "03000000"
                                                 "fbffffff"
                                                 "01000000"
                                                 "09000000"
                                                 "02000000" // cut to the image
                                                 "02000000"
                                                 "02000000"
                                                 "02000000"
                                                 "03000000" // empty: dropped
                                                 "01000000"
                                                 "00000000"
                                                 "03000000"
                                                 "01000000");
    const qint64 at = bytes.size();
    bytes.append(block);
    const qint64 list = U32(bytes, 20);
    Put32(bytes, list + 4 + 12, quint32(at)); // entries: locator and checksum
    Put32(bytes, list + 4 + 16, quint32(block.size()));
    QString error;
    back = ReadAcs(bytes, &error);
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_EQ(back->images[1].region, (QList<QRect>{QRect(0, 1, 5, 1), QRect(1, 0, 2, 1)}));
    EXPECT_EQ(back->images[1].pixels,
              QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f"));
}

TEST(AcsRead, BadInputGivesAClearReason) {
    const QByteArray good = WriteAcs(acstest::SmallCharacter());
    ASSERT_FALSE(good.isEmpty());
    const qint64 image0 = FirstImageBlock(good);
    const qint64 wave = AnimationBlock(good, 1);
    struct Case {
        const char* name;
        QByteArray (*make)(const QByteArray&, qint64, qint64);
        const char* reason;
    } cases[] = {
        {"empty", [](const QByteArray&, qint64, qint64) { return QByteArray(); },
         "not an .acs file"},
        {"text", [](const QByteArray&, qint64, qint64) { return QByteArray(200, 'a'); },
         "signature"},
        {"character locator past the end",
         [](const QByteArray& g, qint64, qint64) {
             QByteArray d = g;
             Put32(d, 4, quint32(g.size() - 10));
             return d;
         },
         "lies outside the file"},
        {"locator size overflowing 32 bits",
         [](const QByteArray& g, qint64, qint64) {
             QByteArray d = g;
             Put32(d, 24, 0xFFFFFFF0u);
             return d;
         },
         "lies outside the file"},
        {"image too large",
         [](const QByteArray& g, qint64 img, qint64) {
             QByteArray d = g;
             Put16(d, img + 1, 5000);
             return d;
         },
         "the limit is 1024 x 1024"},
        {"compressed image overruns its output",
         [](const QByteArray& g, qint64 img, qint64) {
             QByteArray d = g;
             Put16(d, img + 3, 2); // 24 x 20 image said to be 24 x 2
             return d;
         },
         "overruns its output"},
        {"absurd animation count",
         [](const QByteArray& g, qint64, qint64) {
             QByteArray d = g;
             Put32(d, U32(g, 12), 0x7FFFFFFF);
             return d;
         },
         "the limit is 4096"},
        {"more images than bytes",
         [](const QByteArray& g, qint64, qint64) {
             QByteArray d = g;
             Put32(d, U32(g, 20), 4000);
             return d;
         },
         "do not fit"},
        {"frame uses a missing image",
         [](const QByteArray& g, qint64, qint64 w) {
             QByteArray d = g;
             // name "Wave" (4 + 10), transition, return "WaveReturn" (4 + 22),
             // frame count, image count, then the first image index.
             Put32(d, w + 14 + 1 + 26 + 2 + 2, 77);
             return d;
         },
         "uses image 77"},
        {"unknown transition",
         [](const QByteArray& g, qint64, qint64 w) {
             QByteArray d = g;
             d[w + 14] = char(9);
             return d;
         },
         "transition type 9"},
    };
    for (const Case& c : cases) {
        QString error;
        auto ch = ReadAcs(c.make(good, image0, wave), &error);
        EXPECT_FALSE(ch.has_value()) << c.name;
        EXPECT_TRUE(error.contains(QLatin1String(c.reason)))
            << c.name << ": " << error.toStdString();
    }
}

// Several list entries may point at one block; the totals keep a small file
// from growing into a huge character.
TEST(AcsRead, SharedBlocksCannotMultiplyIntoAHugeCharacter) {
    QByteArray d = WriteAcs(acstest::SmallCharacter());
    // One animation of 4096 empty frames (name "A", no return animation)...
    QByteArray anim = QByteArray::fromHex("01000000"
                                          "4100"
                                          "0000"
                                          "00"
                                          "00000000"
                                          "0010");
    QByteArray frame = QByteArray::fromHex("0000"
                                           "ffff"
                                           "0a00"
                                           "ffff"
                                           "00"
                                           "00");
    for (int i = 0; i < 4096; ++i) {
        anim.append(frame);
    }
    const qint64 animAt = d.size();
    d.append(anim);
    // ...listed 17 times: 69,632 frames from 41 KB.
    const qint64 listAt = d.size();
    QByteArray list(4, '\0');
    Put32(list, 0, 17);
    for (int i = 0; i < 17; ++i) {
        QByteArray entry = QByteArray::fromHex("01000000"
                                               "4100"
                                               "0000"
                                               "0000000000000000");
        Put32(entry, 8, quint32(animAt));
        Put32(entry, 12, quint32(anim.size()));
        list.append(entry);
    }
    d.append(list);
    Put32(d, 12, quint32(listAt));
    Put32(d, 16, quint32(list.size()));
    QString error;
    EXPECT_FALSE(ReadAcs(d, &error).has_value());
    EXPECT_TRUE(error.contains(QStringLiteral("more than 65536 frames in all")))
        << error.toStdString();

    // The same block listed 16 times (65,536 frames) is still a character.
    Put32(d, listAt, 16);
    EXPECT_TRUE(ReadAcs(d, &error).has_value()) << error.toStdString();
}

// Every cut of a valid file is refused cleanly (and under the sanitizers,
// without touching memory outside the input).
TEST(AcsRead, EveryTruncationIsRefused) {
    const QByteArray good = WriteAcs(acstest::SmallCharacter());
    for (qsizetype n = 0; n < good.size(); ++n) {
        QString error;
        QByteArray cut = good.left(n);
        cut.squeeze();
        ASSERT_FALSE(ReadAcs(cut, &error).has_value()) << "cut at " << n;
        ASSERT_FALSE(error.isEmpty()) << "cut at " << n;
    }
}

TEST(AcsReadFile, ErrorsNameTheFileAndTheReason) {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("nothere.acs"));
    QString error;
    EXPECT_FALSE(ReadAcsFile(missing, &error));
    EXPECT_EQ(error, missing + QStringLiteral(": file not found"));

    const QString text = dir.filePath(QStringLiteral("notes.acs"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("These are not the bytes of a character file.\n");
    f.close();
    EXPECT_FALSE(ReadAcsFile(text, &error));
    EXPECT_TRUE(error.startsWith(text + QStringLiteral(": not an .acs file")))
        << error.toStdString();

    EXPECT_FALSE(ReadAcsFile(dir.path(), &error));
    EXPECT_TRUE(error.startsWith(dir.path() + QStringLiteral(": "))) << error.toStdString();

    const QString good = dir.filePath(QStringLiteral("small.acs"));
    QFile g(good);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write(WriteAcs(acstest::SmallCharacter()));
    g.close();
    auto ch = ReadAcsFile(good, &error);
    ASSERT_TRUE(ch) << error.toStdString();
    EXPECT_EQ(ch->animations.size(), 3);
}
