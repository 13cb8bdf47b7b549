#pragma once

#include "agent/CharacterModel.h"

namespace agent::engine {

// A small character drawn in code: a round green creature of 96 x 96 pixels
// with the standard states (Showing, Hiding, Speaking with mouth overlays,
// Moving in four directions, Idling at three levels) and a few animations
// (RestPose, Greet, Wave, Surprised, LookAround, Blink, Sleep). The demo and
// the benchmark use it when no character file is at hand.
model::Character makeSampleCharacter();

} // namespace agent::engine
