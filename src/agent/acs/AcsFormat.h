#pragma once

// Constants of the .acs layout shared by the reader and the writer.
#include <QtGlobal>

namespace agent::acs::format {

constexpr quint32 kSignature = 0xABCDABC3;
// The other character file layouts (older versions, the web formats) share
// the signature's upper bits and differ in the last digit.
constexpr quint32 kSignatureFamily = 0xABCDABC0;
constexpr quint32 kSignatureFamilyMask = 0xFFFFFFF0;
constexpr qsizetype kHeaderSize = 4 + 4 * 8; // signature and four locators
constexpr quint16 kNoSound = 0xFFFF;

constexpr quint32 kFlagVoice = 0x20;
constexpr quint32 kFlagBalloon = 0x200;

// Region data is a Windows RGNDATA: a 32-byte header, then rectangles of four
// signed 32-bit values (left, top, right, bottom).
constexpr quint32 kRegionHeaderSize = 32;
constexpr quint32 kRegionRectangles = 1;

// Bytes of one row of a palettized image: rows are padded to four bytes.
constexpr qsizetype rowStride(qsizetype width) {
    return (width + 3) & ~qsizetype(3);
}

} // namespace agent::acs::format
