#include "game/autoplay/AutoplayBot.h"

#include <cmath>

#include "engine/Random.h"
#include "engine/Time.h"
#include "engine/physics/Collider.h"
#include "game/flow/GameManager.h"
#include "game/shooting/Bullet.h"
#include "game/shooting/BulletPool.h"
#include "game/shooting/EnemyCenter.h"
#include "game/shooting/EnemyManager.h"
#include "game/shooting/PlayerShootManager.h"
#include "presentation/UIManager.h"
#include "engine/Scene.h"
#include "engine/ui/UI.h"

namespace glowshot {

using namespace engine;

namespace {
constexpr float kRadToDeg = 57.29578f;

// How far a contact volume reaches along the depth axis from its centre.
float HalfDepth(const Collider& c) {
    switch (c.shape()) {
        case Collider::Shape::Box: return static_cast<const BoxCollider&>(c).size.z / 2;
        case Collider::Shape::Sphere: return static_cast<const SphereCollider&>(c).radius;
        case Collider::Shape::Capsule: return static_cast<const CapsuleCollider&>(c).radius;
    }
    return 0;
}
}  // namespace

bool AutoplayBot::FiresThisFrame() const {
    const PlayerShootManager& ship = *PlayerShootManager::instance;
    if (ship.totalbullets < 1 || ship.canPowerShoot) return false;
    return ship.isBulletReady || ship.shootCounter + Time::deltaTime() >= ship.shootRate;
}

bool AutoplayBot::ShotWouldPass() const {
    const EnemyCenter* hub = EnemyManager::instance->currentEnemyCenter.get();
    if (!hub || hub->gameObject->children().empty()) return true;
    // The pool's bullets and the group's enemies as they are, not as the scene meant them.
    const Bullet* bullet = BulletPool::instance->gameObject->GetComponentInChildren<Bullet>(true);
    const Collider* bulletVolume = bullet ? bullet->gameObject->GetComponent<Collider>() : nullptr;
    const Collider* enemyVolume = hub->gameObject->children().front()->GetComponentInChildren<Collider>(true);
    if (!bullet || bullet->moveSpeed <= 0 || !bulletVolume || !enemyVolume) return true;  // nothing can cross
    const PlayerShootManager& ship = *PlayerShootManager::instance;
    const Vector3 rifle = ship.riflePoint ? ship.riflePoint->position() : ship.transform().position();
    const Vector3 center = hub->transform().position();
    // The bullet's angle around the hub, measured like an enemy's slot angle.
    const float lineAngle = std::atan2(-(rifle.x - center.x), rifle.y - center.y) * kRadToDeg;

    const float dt = Time::deltaTime() > 0 ? Time::deltaTime() : 1.0f / 60;
    const float perFrame = bullet->moveSpeed * dt;
    const float plane = enemyVolume->transform().position().z + enemyVolume->center.z;
    const float reach = HalfDepth(*enemyVolume) + HalfDepth(*bulletVolume);
    const int first = static_cast<int>(std::floor((plane - reach - rifle.z) / perFrame)) - settings_.marginFrames;
    const int last = static_cast<int>(std::ceil((plane + reach - rifle.z) / perFrame)) + settings_.marginFrames;

    float z = hub->transform().eulerAngles().z;
    for (int j = 0; j <= last; ++j) {
        z += hub->StepAt(Time::time() + static_cast<float>(j) * dt);
        if (j < first) continue;
        for (const GameObject* enemy : hub->gameObject->children()) {
            const float slot = enemy->transform.localEulerAngles().z;
            if (std::abs(DeltaDegrees(z + slot, lineAngle)) < settings_.clearanceDegrees) return false;
        }
    }
    return true;
}

InputFrame AutoplayBot::Sample() {
    InputFrame frame;
    if (!GameManager::instance || GameManager::instance->state != GameState::GamePlay) {
        // Play that resumes (a continue, the next ring) gets a fresh look, even at the same shot count.
        judgedShot_ = -1;
        return frame;
    }
    PlayerShootManager& ship = *PlayerShootManager::instance;
    // Look at the screen first: the button shows exactly while the meter is full, and
    // finding it by name each frame would search the whole scene.
    const GameObject* bonusButton = UIManager::instance ? UIManager::instance->bonusButton : nullptr;
    if (settings_.useBonus && !ship.canPowerShoot && bonusButton && bonusButton->activeInHierarchy() &&
        UIButton::Click(*Scene::Current(), "BonusButton")) {
        ++bonusPresses;
        return frame;
    }
    if (!FiresThisFrame()) return frame;
    if (judgedShot_ != ship.totalbullets) {
        judgedShot_ = ship.totalbullets;
        misjudge_ = Random::value() < settings_.mistakeChance;
        waitingSince_ = Time::timePrecise();
    }
    const bool clear = ShotWouldPass();
    const bool impatient = Time::timePrecise() - waitingSince_ >= settings_.patienceSeconds;
    const bool fire = clear || misjudge_ || impatient;
    if (!clear && fire) ++(misjudge_ ? mistakes : impatientShots);
    frame.pointerDown = fire && !ship.canFire;
    frame.pointerUp = !fire && ship.canFire;
    frame.pointerHeld = fire;
    return frame;
}

}  // namespace glowshot
