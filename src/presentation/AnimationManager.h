#pragma once
// The big moments' particles: an enemy-hit burst where a bullet hits, and
// two confetti bursts at a level-up.
#include "engine/Template.h"
#include "engine/EngineTypes.h"
#include "engine/SingleInstance.h"

namespace engine {
class ParticleSystem;
}

namespace glowshot {

class AnimationManager : public SingleInstance<AnimationManager> {
public:
    AnimationManager(Template hitEffect, ParticleSystem* left, ParticleSystem* right)
        : hitEnemyEffect(std::move(hitEffect)), levelUpConfettiL(left), levelUpConfettiR(right) {}

    void PlayHitEnemyEffect(Vector3 pos);
    void LevelUpConfetti();

    int hitEffectsPlayed = 0;

private:
    Template hitEnemyEffect;  // copied for each hit, never played itself
    ParticleSystem* levelUpConfettiL;
    ParticleSystem* levelUpConfettiR;
};

// Shows the projectile effect when the space key is released.
class PlayAnimOnKeyUp : public Component {
public:
    GameObject* mainProjectile = nullptr;
    ParticleSystem* mainParticleSystem = nullptr;
    void Update() override;
};

}  // namespace glowshot
