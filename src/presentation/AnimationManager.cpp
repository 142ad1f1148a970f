#include "presentation/AnimationManager.h"

#include "engine/Input.h"
#include "engine/render/Effects.h"

namespace glowshot {

void AnimationManager::PlayHitEnemyEffect(Vector3 pos) {
    ++hitEffectsPlayed;
    GameObject& burst = scene().Instantiate(hitEnemyEffect, pos, hitEnemyEffect.rotation);
    if (auto* particles = burst.GetComponent<ParticleSystem>()) {
        particles->Play();
        // A burst removes itself when it is over, so long sessions do not pile them up.
        scene().Destroy(burst, particles->duration);
    }
}

void AnimationManager::LevelUpConfetti() {
    if (levelUpConfettiL) levelUpConfettiL->Play();
    if (levelUpConfettiR) levelUpConfettiR->Play();
}

void PlayAnimOnKeyUp::Update() {
    if (Input::GetKeyUpSpace() && mainProjectile) mainProjectile->SetActive(true);
    if (mainParticleSystem && !mainParticleSystem->IsAlive() && mainProjectile) mainProjectile->SetActive(false);
}

}  // namespace glowshot
