#pragma once

#include "agent/CharacterModel.h"

#include <QImage>
#include <QRegion>

#include <optional>

namespace agent::engine {

// Draws one frame of a character into an ARGB image of the character's size:
// the image layers from the last to the first (the first is on top), palette
// colours opaque, the transparent index and palette indices the palette lacks
// see-through. With a mouth shape, the frame's overlay for that shape is laid
// over the frame (or replaces its top layer, as the overlay says). References
// that point outside the character (an image index, a layer that does not fit
// its pixel data) are skipped, so a damaged character never reads out of bounds.
QImage composeFrame(const model::Character& character, const model::Frame& frame,
                    std::optional<model::MouthShape> mouth = std::nullopt);

// The pixels of an image that are opaque enough to show (alpha >= 128), as a
// region in image coordinates.
QRegion opaqueRegion(const QImage& image);

} // namespace agent::engine
