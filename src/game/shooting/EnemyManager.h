#pragma once
// Builds the enemy group of each ring from its level record, and throws it
// away or removes it when the ring is done.
#include <vector>

#include "engine/AnimationCurve.h"
#include "engine/Template.h"
#include "engine/EngineTypes.h"
#include "engine/SingleInstance.h"
#include "game/level/Level.h"

namespace glowshot {

class EnemyCenter;

class EnemyManager : public SingleInstance<EnemyManager> {
public:
    static constexpr float kRestDepth = 2;  // enemies rest at (0, 0, 2) in the hub's space
    static constexpr float kFlyInRadius = 30;

    Template enemyCenterObjectPref;
    Template enemyObjectPref;
    Vector3 enemyCenterSpawnPlace{0, 0, 0};
    std::vector<AnimationCurve> animCurves;
    Ref<EnemyCenter> currentEnemyCenter;
    float enemyPartMoveTime = 0.5f;  // seconds

    // The record of the group now standing, and its place in the table.
    const Level* currentLevel = nullptr;
    int currentRecordIndex = -1;
    int groupsBuilt = 0;

    void GenerateEnemyDifficulty();
    static Vector3 GetPositionForAngle(int degree);
    void ThrowEnemyObject();
    void DestroyEnemyDirectly();
};

}  // namespace glowshot
