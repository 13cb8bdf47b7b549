#pragma once

#include "agent/CharacterModel.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// MS Agent 2.0 character files (.acs): reading, writing, the image compression
// of the format, and drawing a frame of a character.
namespace agent::acs {

// Limits that the reader enforces before it allocates anything. A file past
// any of them is refused with a message that names the limit.
struct Limits {
    static constexpr qint64 MaxFileBytes = 128LL * 1024 * 1024;
    static constexpr int MaxCharacterSide = 1024;                     // character width and height
    static constexpr int MaxImageSide = 1024;                         // image width and height
    static constexpr qint64 MaxTotalPixelBytes = 256LL * 1024 * 1024; // all images decoded
    static constexpr int MaxImages = 65535;
    static constexpr int MaxSounds = 4096;
    static constexpr qint64 MaxSoundBytes = 16LL * 1024 * 1024;
    static constexpr int MaxAnimations = 4096;
    static constexpr int MaxFramesPerAnimation = 4096;
    static constexpr int MaxImagesPerFrame = 128;
    static constexpr int MaxBranchesPerFrame = 16;
    static constexpr int MaxOverlaysPerFrame = 64;
    static constexpr int MaxStates = 64;
    static constexpr int MaxAnimationsPerState = 1024;
    static constexpr int MaxLocalizedInfos = 128;
    static constexpr int MaxPaletteColors = 256;
    static constexpr int MaxStringChars = 16384;
    static constexpr int MaxRegionRects = 65536;
    static constexpr qint64 MaxIconBitmapBytes = 1024 * 1024;
    static constexpr qint64 MaxOverlayRegionBytes = 1024 * 1024;
    // Locators may point several entries at one block, so the whole file is
    // held to totals as well.
    static constexpr qint64 MaxTotalFrames = 65536;
    static constexpr qint64 MaxTotalFrameParts = 1024 * 1024; // layers, branches, overlays
    static constexpr qint64 MaxTotalSoundBytes = 64LL * 1024 * 1024;
    static constexpr qint64 MaxTotalOverlayRegionBytes = 16LL * 1024 * 1024;
};

// Reads a character file. On failure returns nothing and, when error is
// given, sets it to a message that starts with the file's path and gives the
// reason.
std::optional<model::Character> ReadAcsFile(const QString& path, QString* error = nullptr);

// Reads a character from the bytes of a file. On failure returns nothing and
// sets error (when given) to the reason.
std::optional<model::Character> ReadAcs(const QByteArray& bytes, QString* error = nullptr);

// Writes a character as an .acs file, with compressed images. A model that
// the format cannot hold (an image past the limits, an index out of range, a
// count too large for its field) gives an empty result and, when error is
// given, the reason.
QByteArray WriteAcs(const model::Character& character, QString* error = nullptr);

// The format's compression: a leading zero byte, then a bit stream of literal
// bytes and back references, closed by an end marker.
QByteArray Compress(const QByteArray& data);

// Expands compressed data that must come out at exactly outputSize bytes. Fails
// (nothing, with the reason in error) when the data is malformed, ends early,
// refers before its start, or would produce more or fewer bytes.
std::optional<QByteArray> Decompress(const QByteArray& compressed, qsizetype outputSize,
                                     QString* error = nullptr);

// The character's palette as a colour table of 256 entries, with the
// transparent index (and indices past the palette) fully transparent.
QList<QRgb> ColorTable(const model::Character& character);

// One image of the character as ARGB32, its transparent pixels see-through.
QImage RenderImage(const model::Character& character, const model::Image& image);

// A frame of the character as an ARGB32 picture of the character's size: the
// frame's image layers drawn last to first (images[0] on top) at their
// offsets. With a mouth shape, the frame's overlay of that shape is laid on
// top (or takes the top image's place when it says so). Layers that point
// outside the character's images are skipped.
QImage RenderFrame(const model::Character& character, const model::Frame& frame,
                   std::optional<model::MouthShape> mouth = std::nullopt);

// The opaque area of an image as rectangles (runs of opaque pixels per row,
// equal runs of neighbouring rows merged), for the file's region data.
QList<QRect> ComputeRegion(const model::Image& image, quint8 transparentIndex);

} // namespace agent::acs
