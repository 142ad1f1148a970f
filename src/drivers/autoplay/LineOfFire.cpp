/*
 * Reduces a shot to angles around the hub and a span of frames. Look reads the scene once;
 * Clearance then judges any hub turn from those stored values, so callers can try many future
 * turns cheaply. Use the results only after Look has returned true, and look again once the scene
 * has moved.
 */
#include "drivers/autoplay/LineOfFire.h"
#include "engine/PortableMath.h"

#include <cmath>

#include "engine/Time.h"
#include "engine/physics/Collider.h"
#include "game/shooting/Bullet.h"
#include "game/shooting/BulletPool.h"
#include "game/shooting/EnemyCenter.h"
#include "game/shooting/EnemyManager.h"
#include "game/shooting/PlayerShootManager.h"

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

bool LineOfFire::Look() {
    // Cleared before the early returns, so a failed look leaves no enemies from an earlier one.
    slots.clear();
    const EnemyCenter* hub = EnemyManager::instance->currentEnemyCenter.get();
    if (!hub || hub->gameObject->children().empty()) return false;
    // The pool's bullets and the group's enemies as they are, not as the scene meant them.
    const Bullet* bullet = BulletPool::instance->gameObject->GetComponentInChildren<Bullet>(true);
    const Collider* bulletVolume = bullet ? bullet->gameObject->GetComponent<Collider>() : nullptr;
    // The first enemy's volume stands for the whole group: one depth and one reach serve for all.
    const Collider* enemyVolume = hub->gameObject->children().front()->GetComponentInChildren<Collider>(true);
    if (!bullet || bullet->moveSpeed <= 0 || !bulletVolume || !enemyVolume) return false;  // nothing can cross
    const PlayerShootManager& ship = *PlayerShootManager::instance;
    const Vector3 rifle = ship.riflePoint ? ship.riflePoint->position() : ship.transform().position();
    const Vector3 center = hub->transform().position();
    // Zero points straight up and angles grow counter-clockwise, as a turn about z does: a rifle
    // directly left of the hub gives 90.
    lineAngle = engine::portable::Atan2(-(rifle.x - center.x), rifle.y - center.y) * kRadToDeg;

    // A zero frame time would make the divisions below divide by zero.
    frameTime = Time::deltaTime() > 0 ? Time::deltaTime() : 1.0f / 60;
    const float perFrame = bullet->moveSpeed * frameTime;
    const float plane = enemyVolume->transform().position().z + enemyVolume->center.z;
    const float reach = HalfDepth(*enemyVolume) + HalfDepth(*bulletVolume);
    // Rounded outwards so partly overlapped frames count: with the plane 10 ahead, a reach of 1
    // and 0.4 per frame, 22.5 becomes 22 and 27.5 becomes 28.
    firstFrame = static_cast<int>(std::floor((plane - reach - rifle.z) / perFrame));
    lastFrame = static_cast<int>(std::ceil((plane + reach - rifle.z) / perFrame));

    hubAngle = hub->transform().eulerAngles().z;
    // Local angles leave out the hub's own turn, which Clearance adds back.
    for (const GameObject* enemy : hub->gameObject->children()) slots.push_back(enemy->transform.localEulerAngles().z);
    return true;
}

float LineOfFire::Clearance(float turned) const {
    // No two directions are further apart than 180, so this is also the answer when there are no
    // slots.
    float nearest = 180;
    // The difference wraps: a turn of 350 plus a slot of 30 is 380, the same as 20, which is 5
    // from a line at 15.
    for (float slot : slots) nearest = std::min(nearest, std::abs(DeltaDegrees(turned + slot, lineAngle)));
    return nearest;
}

}  // namespace glowshot
