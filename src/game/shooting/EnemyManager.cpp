/*
 * Builds the hub and enemies for the ring in play: the level and ring index select a record, which
 * gives the hub its speed and curve and one enemy per listed slot. Each enemy starts out on a
 * circle and flies in to the hub's axis. The table, game and level managers must exist before a
 * group is built.
 */
#include "game/shooting/EnemyManager.h"
#include "engine/PortableMath.h"

#include <cmath>

#include "engine/tween/TweenManager.h"
#include "game/flow/GameManager.h"
#include "game/level/JSONManager.h"
#include "game/level/LevelManager.h"
#include "game/shooting/EnemyCenter.h"
#include "presentation/AudioManager.h"
#include "presentation/CameraShake.h"

namespace glowshot {

void EnemyManager::GenerateEnemyDifficulty() {
    // A hub still standing goes first, and its enemies, being its children, go with it.
    if (currentEnemyCenter) scene().Destroy(*currentEnemyCenter->gameObject);
    GameObject& hubObject = scene().Instantiate(enemyCenterObjectPref, enemyCenterSpawnPlace, kIdentity);
    EnemyCenter* hub = hubObject.GetComponent<EnemyCenter>();
    currentEnemyCenter = Ref<EnemyCenter>(hub);

    const JSONManager& table = *JSONManager::instance;
    currentRecordIndex = table.RecordIndexFor(GameManager::instance->level,
                                              LevelManager::instance->currentLevelTurnObjectIndex);
    const Level& record = table.GetLevelValues(currentRecordIndex);
    currentLevel = &record;
    ++groupsBuilt;
    hub->turnSpeed = record.turnSpeed;
    if (!animCurves.empty()) {
        const auto index = static_cast<size_t>(record.animationCurveIndex);
        // An index past the end takes the last curve: with 5 curves, index 30 uses curve 4. The
        // hub keeps a pointer into animCurves, so the vector must not be resized while the hub
        // uses it.
        hub->animCurve = &animCurves[std::min(index, animCurves.size() - 1)];
    }
    for (int slot : record.enemyPartDegrees) {
        // Twenty slots of 18 degrees make the full circle. All enemies come to rest at the same
        // point, so only this rotation sets them apart.
        const int a = slot * 18;
        GameObject& enemy = scene().Instantiate(enemyObjectPref, hubObject.transform.position(),
                                                EulerToQuaternion(Vector3(0, 0, static_cast<float>(a))), &hubObject);
        enemy.transform.SetLocalPosition(GetPositionForAngle(a));
        tweens().LocalMove(enemy.transform, Vector3(0, 0, kRestDepth), enemyPartMoveTime).OnComplete([] {
            if (CameraShake::instace) CameraShake::instace->ShakeCamera();
            AudioManager::instance->Play("EnemySpawn");
        });
    }
}

// The added 90 degrees puts angle 0 at the top: slot 0 starts at (0, 30, 2), and slot 5, at 90
// degrees, at (-30, 0, 2).
Vector3 EnemyManager::GetPositionForAngle(int degree) {
    const float theta = (static_cast<float>(degree) + 90.0f) * 3.14159265f / 180.0f;
    return Vector3(kFlyInRadius * engine::portable::Cos(theta), kFlyInRadius * engine::portable::Sin(theta), kRestDepth);
}

void EnemyManager::ThrowEnemyObject() {
    if (currentEnemyCenter) currentEnemyCenter->ThrowObjects();
}

void EnemyManager::DestroyEnemyDirectly() {
    if (currentEnemyCenter) currentEnemyCenter->DestroyDirectly();
}

}  // namespace glowshot
