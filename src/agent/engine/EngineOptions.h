#pragma once

#include "AnimationPlayer.h"
#include "Clock.h"
#include "agent/CharacterModel.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace agent::engine {

// Reads a character file into a character model; nullopt with the reason in
// *error when it cannot. The programs pass the .acs reader.
using Loader = std::function<std::optional<model::Character>(const QString& path, QString* error)>;

// The engine's timing. The defaults are what the programs use; docs/engine.md
// describes them.
struct EngineTiming {
    // Quiet time after the last request before the character starts idling
    // (and IdleStart is raised).
    int idleDelayMs = 10000;
    // Pause between two idle animations, drawn uniformly from this range.
    int idlePauseMinMs = 4000;
    int idlePauseMaxMs = 12000;
    // Idle time after which the idle animations come from level 2, then level 3.
    int idleLevel2AfterMs = 60000;
    int idleLevel3AfterMs = 300000;
    // Speaking: every character of the text (UTF-16 unit) takes this long,
    // and a text takes at least speakMinMs.
    int speakMsPerChar = 100;
    int speakMinMs = 1500;
    // The balloon stays this long after the text has been spoken.
    int balloonLingerMs = 1500;
    // How often the mouth changes while speaking.
    int mouthStepMs = 100;
    // How often the window moves while walking.
    int walkStepMs = 16;
};

struct EngineOptions {
    std::shared_ptr<Clock> clock; // the system clock when empty
    RandomSource random;          // the system's random generator when empty
    EngineTiming timing;
};

} // namespace agent::engine
