#include "game/shooting/EnemyManager.h"

#include "game/flow/GameManager.h"
#include "game/level/JSONManager.h"
#include "game/level/LevelManager.h"

namespace glowshot {

void EnemyManager::GenerateEnemyDifficulty() {
    const JSONManager& table = *JSONManager::instance;
    currentRecordIndex = table.RecordIndexFor(GameManager::instance->level,
                                              LevelManager::instance->currentLevelTurnObjectIndex);
    currentLevel = &table.GetLevelValues(currentRecordIndex);
    ++groupsBuilt;
}

}  // namespace glowshot
