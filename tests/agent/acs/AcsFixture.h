#pragma once

// A small character that uses every part of the format, for the tests, the
// fuzz seed and the benchmark.
#include "agent/CharacterModel.h"

namespace acstest {

// A RIFF WAVE file of n samples of silence.
QByteArray TinyWave(int samples);

// Palette of 16 colours, index 0 transparent; images of odd widths (row
// padding), one with region data; animations with branches, exit frames, a
// return animation, a sound and mouth overlays; voice, balloon, tray icon,
// states and two localized infos.
agent::model::Character SmallCharacter();

} // namespace acstest
