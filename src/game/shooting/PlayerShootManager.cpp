#include "game/shooting/PlayerShootManager.h"

#include <utility>

#include "engine/Input.h"
#include "engine/render/Animator.h"
#include "engine/render/Effects.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/EventSystem.h"
#include "game/flow/GameManager.h"
#include "game/shooting/Bullet.h"
#include "game/shooting/BulletPool.h"
#include "presentation/AudioManager.h"
#include "presentation/ColorManager.h"

namespace glowshot {

namespace {
bool Playing() { return GameManager::instance->state == GameState::GamePlay; }
// Held now, with no press or release seen since the pause began.
bool HeldThroughThePause() {
    return Input::GetMouseButton(0) && !Input::GetMouseButtonDown(0) && !Input::GetMouseButtonUp(0);
}
}  // namespace

void PlayerShootManager::Update() {
    // Away, the finger may have been lifted, or lifted and put down again (the
    // tap that brings the game back): only a hold kept through the pause fires
    // on, and a press made meanwhile is not seen.
    const bool backFromPause = std::exchange(backFromPause_, false);
    if (backFromPause && !HeldThroughThePause()) canFire = false;
    if (!Playing()) {
        // The quit pop-up takes the finger: play resumes with a new press on the play field.
        if (GameManager::instance->state == GameState::QuitPopUp) canFire = false;
        return;
    }
    // A press on a button or an open pop-up is the screen's, never the ship's.
    if (!backFromPause && !engine::EventSystem::PressIsOnUI()) {
        // A press and a release in one frame: the press counts.
        if (Input::GetMouseButtonDown(0)) {
            canFire = true;
        } else if (Input::GetMouseButtonUp(0)) {
            canFire = false;
        }
    }
    FireHandler();
    AnimationHandler();
}

void PlayerShootManager::OnApplicationPause(bool paused) {
    if (!paused) backFromPause_ = true;
}

void PlayerShootManager::FireHandler() {
    if (!isBulletReady) {
        // Time is counted only while no bullet is ready, so waiting does not store up extra shots.
        shootCounter += Time::deltaTime();
        const float threshold = canPowerShoot ? shootRate / 3 : shootRate;
        if (shootCounter < threshold) return;
        isBulletReady = true;
        shootCounter = 0;
    }
    // This point is reached only with a bullet ready. Bonus mode blocks the pointer, so the two
    // kinds of fire never share a frame.
    if (totalbullets >= 1 && canFire && !canPowerShoot && Playing()) {
        Fire();
        // Fire has already lowered the count, so starting from 20 the effect plays with 18, 12, 6
        // and 0 left.
        if (totalbullets % 6 == 0) PlayLightningEffect();
    }
    if (isBulletReady && canPowerShoot) {
        if (totalbullets >= 1) {
            FireBonus();
        } else {
            // Bonus mode ends one cool-down after the last shot, when a bullet is ready but none
            // remain.
            canPowerShoot = false;
        }
    }
}

void PlayerShootManager::AnimationHandler() {
    if (spaceShipAnim) spaceShipAnim->SetBool("Shooting", canFire);
}

void PlayerShootManager::Shoot(const char* sound) {
    AudioManager::instance->Play(sound);
    isBulletReady = false;
    --totalbullets;
    Transform& from = riflePoint ? *riflePoint : transform();
    // riflePoint sets only where the shot starts; its direction comes from the ship.
    Bullet* bullet = BulletPool::instance->GetBulletFromPool(from.position(), transform().rotation());
    bullet->SetBulletColor(ColorManager::instance->GetColor());
}

void PlayerShootManager::Fire() { Shoot("Laser"); }
void PlayerShootManager::FireBonus() { Shoot("BonusLaser"); }

void PlayerShootManager::StartValues(int neededBullets) {
    shootCounter = 0;
    isBulletReady = false;
    canFire = false;
    totalbullets = neededBullets;
}

void PlayerShootManager::PlayerSetBeforeAnimPos() { transform().SetPosition(animPosition); }

void PlayerShootManager::PlayerStartAnimForShootPos() { tweens().Move(transform(), shootPosition, kMoveInTime); }

void PlayerShootManager::PlayLightningEffect() {
    if (lightningAnim) lightningAnim->SetTrigger("Lightning");
}

void PlayerShootManager::StopAnim() {
    // Outside play Update returns before AnimationHandler, so the flag has to be cleared here.
    if (spaceShipAnim) spaceShipAnim->SetBool("Shooting", false);
}

void PlayerShootManager::LevelUpAnim() {
    if (spaceShipAnim) spaceShipAnim->SetTrigger("LevelUp");
}

void PlayerShootManager::PlayWindParticle() {
    if (windParticleSystem) windParticleSystem->Play();
    AudioManager::instance->Play("SpaceShipFly");
}

}  // namespace glowshot
