/*
 * Moves a shot each frame and settles how its flight ends. Reaching the ring's depth during play
 * scores and lights a lamp, while touching an enemy ends the run; both return the bullet to
 * BulletPool. BulletBonusField separately turns an enemy's entry into bonus progress and a
 * floating text.
 */
#include "game/shooting/Bullet.h"

#include "engine/physics/Collider.h"
#include "engine/render/Effects.h"
#include "game/flow/GameManager.h"
#include "game/level/LevelManager.h"
#include "game/shooting/BonusManager.h"
#include "game/shooting/BulletPool.h"
#include "presentation/AnimationManager.h"
#include "presentation/AudioManager.h"

namespace glowshot {

namespace {
constexpr const char* kEnemyTag = "Enemy";
}

void Bullet::SetBulletColor(Color color) {
    bulletColor = color;
    if (tr) tr->startColor = Color{color.r, color.g, color.b, 1};
}

void Bullet::Update() {
    // Along its own forward axis, whatever the game state.
    Transform& t = transform();
    // The rotation turns the local z step into a world step: speed 60 over 1/60 s moves the bullet
    // one unit.
    t.SetPosition(t.position() + t.rotation() * Vector3(0, 0, moveSpeed * Time::deltaTime()));
    CheckForPosition();
}

void Bullet::CheckForPosition() {
    if (GameManager::instance->state != GameState::GamePlay) return;
    if (transform().position().z < xPositionToCheck) return;
    AudioManager::instance->Play("SwitchOn");
    GameManager::instance->IncreasScore();
    LevelManager::instance->GlowAtCurrentTurningObject(bulletColor);
    BulletPool::instance->AddBulletToPool(this);
}

void Bullet::OnTriggerEnter(Collider& other) {
    if (other.tag() != kEnemyTag) return;
    AudioManager::instance->Play("Lose");
    // Only EndGame depends on the state; the sound, the effect and the return to the pool happen
    // regardless.
    if (GameManager::instance->state == GameState::GamePlay) GameManager::instance->EndGame();
    AnimationManager::instance->PlayHitEnemyEffect(transform().position());
    BulletPool::instance->AddBulletToPool(this);
}

void BulletBonusField::OnTriggerEnter(Collider& other) {
    if (other.tag() != kEnemyTag) return;
    BonusManager::instance->GainBonus();
    BonusManager::instance->SpawnCloseText(transform().position());
}

}  // namespace glowshot
