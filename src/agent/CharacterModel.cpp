#include "CharacterModel.h"

namespace agent::model {

const Animation* Character::animation(const QString& name) const {
    for (const Animation& a : animations) {
        if (a.name.compare(name, Qt::CaseInsensitive) == 0) {
            return &a;
        }
    }
    return nullptr;
}

const State* Character::state(const QString& name) const {
    for (const State& s : states) {
        if (s.name.compare(name, Qt::CaseInsensitive) == 0) {
            return &s;
        }
    }
    return nullptr;
}

} // namespace agent::model
