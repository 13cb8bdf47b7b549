#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// An animated character in memory, shaped like an MS Agent 2.0 character
// definition: the .acs reader fills it, the .acs writer writes it, and the
// desktop engine plays it.
namespace agent::model {

// A palettized picture. Pixels are palette indices, one byte each, stored
// top-down with no row padding (width * height bytes). The character's
// transparent index marks see-through pixels.
struct Image {
    quint16 width = 0;
    quint16 height = 0;
    QByteArray pixels;
    // Optional outline of the opaque area as rectangles in image coordinates
    // (the file's region data); empty when the file has none.
    QList<QRect> region;
};

// One image layer of a frame, placed at an offset from the frame's top-left.
struct FrameImage {
    quint32 imageIndex = 0;
    qint16 x = 0;
    qint16 y = 0;
};

struct Branch {
    quint16 frameIndex = 0;
    quint16 probability = 0; // percent; a frame's branches add up to 100 at most
};

// Mouth shapes laid over a frame while the character speaks.
enum class MouthShape : quint8 {
    Closed = 0,
    Wide1 = 1,
    Wide2 = 2,
    Wide3 = 3,
    Wide4 = 4,
    Medium = 5,
    Narrow = 6,
};

struct MouthOverlay {
    MouthShape shape = MouthShape::Closed;
    bool replacesTopImage = false;
    quint32 imageIndex = 0;
    qint16 x = 0;
    qint16 y = 0;
    // Extra fields that the file format carries and the writer keeps.
    quint8 unknown = 0;
    bool hasRegion = false;
    quint16 width = 0;
    quint16 height = 0;
    QByteArray regionData;
};

struct Frame {
    QList<FrameImage> images; // drawn last-to-first: images[0] is on top
    qint16 soundIndex = -1;   // index into Character::sounds, -1 for none
    quint16 duration = 10;    // hundredths of a second
    qint16 exitFrame = -1;    // where to go when the animation is stopped; -1: none
    QList<Branch> branches;
    QList<MouthOverlay> mouths;
};

enum class Transition : quint8 {
    ReturnAnimation = 0, // leaves through its return animation
    ExitBranches = 1,    // leaves by following exit frames
    None = 2,
};

struct Animation {
    QString name;
    Transition transition = Transition::None;
    QString returnAnimation; // empty when none
    QList<Frame> frames;
};

// A named state ("Showing", "Hiding", "Speaking", "MovingLeft", "MovingRight",
// "MovingUp", "MovingDown", "IdlingLevel1", "IdlingLevel2", "IdlingLevel3",
// "Gesturing...", "Hearing", ...) and the animations that can play it.
struct State {
    QString name;
    QStringList animations;
};

struct BalloonStyle {
    quint8 lines = 2;
    quint8 charsPerLine = 28;
    QColor foreground = Qt::black;
    QColor background = QColor(255, 255, 225);
    QColor border = Qt::black;
    QString fontName;
    qint32 fontHeight = -13; // negative: character height in points, as the file stores it
    quint16 fontWeight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    quint8 charset = 0;
};

struct LocalizedInfo {
    quint16 languageId = 0;
    QString name;
    QString description;
    QString extraData;
};

struct VoiceInfo {
    QUuid ttsEngine;
    QUuid ttsMode;
    quint32 speed = 0;
    quint16 pitch = 0;
    bool hasExtra = false;
    quint16 languageId = 0;
    QString dialect;
    quint16 gender = 0;
    quint16 age = 0;
    QString style;
};

// Character flags as the file stores them.
enum CharacterFlag : quint32 {
    VoiceOutputEnabled = 0x20,
    BalloonEnabled = 0x200,
    BalloonSizeToText = 0x10000,
    BalloonAutoHide = 0x20000,
    BalloonAutoPace = 0x40000,
    StandardAnimationSet = 0x100000,
};

struct Character {
    quint16 formatMajor = 2;
    quint16 formatMinor = 0;
    QUuid guid;
    quint16 width = 0;
    quint16 height = 0;
    quint8 transparentIndex = 0;
    quint32 flags = BalloonEnabled | BalloonSizeToText | BalloonAutoHide | BalloonAutoPace;
    quint16 animationSetMajor = 2;
    quint16 animationSetMinor = 0;
    QList<QRgb> palette; // 256 entries in practice; index transparentIndex is see-through
    std::optional<VoiceInfo> voice;
    std::optional<BalloonStyle> balloon;
    // Tray icon, as the file's two bitmaps (monochrome mask and colour), kept raw.
    std::optional<QByteArray> trayIconMask;
    std::optional<QByteArray> trayIconColor;
    QList<LocalizedInfo> info;
    QList<State> states;
    QList<Animation> animations; // in the file's order
    QList<Image> images;
    QList<QByteArray> sounds; // RIFF WAVE data, one per sound

    // Lookups by name ignore case, as the engine's do; null when absent.
    const Animation* animation(const QString& name) const;
    const State* state(const QString& name) const;
};

} // namespace agent::model
