#pragma once
// The player's ship: a held pointer fires one bullet per cool-down while shots
// remain; the bonus shot fires the rest at three times the rate by itself.
#include "engine/EngineTypes.h"
#include "engine/SingleInstance.h"

namespace engine {
class Animator;
class ParticleSystem;
}  // namespace engine

namespace glowshot {

class PlayerShootManager : public SingleInstance<PlayerShootManager> {
public:
    static constexpr float kMoveInTime = 1.0f;  // seconds to the firing position

    Animator* spaceShipAnim = nullptr;  // "Shooting" flag, "LevelUp" trigger
    Animator* lightningAnim = nullptr;  // "Lightning" trigger
    Transform* riflePoint = nullptr;
    float shootRate = 0.2f;  // seconds between shots; a third of it in the bonus shot
    Vector3 shootPosition{0, 0, 0};
    Vector3 animPosition{0, 0, 0};
    ParticleSystem* windParticleSystem = nullptr;
    float shootCounter = 0;
    bool isBulletReady = false;
    bool canFire = false;
    bool canPowerShoot = false;
    int totalbullets = 0;

    void Update() override;
    void OnApplicationPause(bool paused) override;

    void PlayerSetBeforeAnimPos();
    void PlayerStartAnimForShootPos();
    void StartValues(int neededBullets);
    void FireHandler();
    void AnimationHandler();
    void Fire();
    void FireBonus();
    void PowerShoot() { canPowerShoot = true; }
    void PlayLightningEffect();
    void StopAnim();
    void LevelUpAnim();
    void PlayWindParticle();

private:
    void Shoot(const char* sound);
    // The first frame back from the background: the pointer is taken as it is then.
    bool backFromPause_ = false;
};

}  // namespace glowshot
