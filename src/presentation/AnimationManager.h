#pragma once
// Effects. Still partial: it counts the confetti asked for; particles and the
// camera shake come with the effects work.
#include "game/EngineTypes.h"
#include "game/SingleInstance.h"

namespace glowshot {

class AnimationManager : public SingleInstance<AnimationManager> {
public:
    int confettiPlayed = 0;

    void LevelUpConfetti() { ++confettiPlayed; }
};

}  // namespace glowshot
