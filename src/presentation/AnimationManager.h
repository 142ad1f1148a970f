#pragma once
// Effects. Still partial: it counts the hit bursts and confetti asked for;
// the particles and the camera shake come with the effects work.
#include "game/EngineTypes.h"
#include "game/SingleInstance.h"

namespace glowshot {

class AnimationManager : public SingleInstance<AnimationManager> {
public:
    int confettiPlayed = 0;
    int hitEffectsPlayed = 0;
    Vector3 lastHitPosition{0, 0, 0};

    void LevelUpConfetti() { ++confettiPlayed; }
    void PlayHitEnemyEffect(Vector3 position) {
        ++hitEffectsPlayed;
        lastHitPosition = position;
    }
};

}  // namespace glowshot
