#pragma once
// The enemy group of the ring in play. Still partial: it picks the ring's
// level record; the group's objects, turning and throw come with the play work.
#include "game/EngineTypes.h"
#include "game/SingleInstance.h"
#include "game/level/Level.h"

namespace glowshot {

class EnemyManager : public SingleInstance<EnemyManager> {
public:
    const Level* currentLevel = nullptr;  // the record of the group now standing
    int currentRecordIndex = -1;
    int groupsBuilt = 0;

    void GenerateEnemyDifficulty();
    void ThrowEnemyObject() { currentLevel = nullptr; }
    void DestroyEnemyDirectly() { currentLevel = nullptr; }
};

}  // namespace glowshot
