/*
 * Counts near misses towards a bonus shot and spends it. GainBonus raises the count until the shot
 * is ready, and UseBonus empties the meter before it starts the enemy throw and the power fire.
 */
#include "game/shooting/BonusManager.h"

#include <algorithm>

#include "game/flow/GameManager.h"
#include "game/level/LevelManager.h"
#include "game/shooting/CloseTextPool.h"
#include "game/shooting/EnemyManager.h"
#include "game/shooting/PlayerShootManager.h"
#include "presentation/UIManager.h"
#include "services/AnalyticsManager.h"

namespace glowshot {

namespace {
bool Playing() { return GameManager::instance->state == GameState::GamePlay; }
}  // namespace

void BonusManager::StartValueses() {
    isBonusReady = false;
    collectedBonus = 0;
    FillBonusBar();
}

void BonusManager::GainBonus() {
    // Misses are ignored once the shot is ready, so the count cannot step past neededBonus and the
    // equality test below is enough.
    if (!Playing() || isBonusReady) return;
    ++collectedBonus;
    FillBonusBar();
    if (collectedBonus == neededBonus) isBonusReady = true;
}

void BonusManager::FillBonusBar() {
    // 3 of 8 fills 0.375 of the bar; the lower bound of 1 prevents a division by zero.
    UIManager::instance->FillBonusBar(static_cast<float>(collectedBonus) / static_cast<float>(std::max(neededBonus, 1)));
}

void BonusManager::UseBonus() {
    if (!Playing()) return;
    AnalyticsManager::UseBonus(GameManager::instance->level, LevelManager::instance->currentLevelTurnObjectIndex);
    ++bonusShotsUsed;
    isBonusReady = false;
    collectedBonus = 0;
    FillBonusBar();
    EnemyManager::instance->ThrowEnemyObject();
    PlayerShootManager::instance->PowerShoot();
}

void BonusManager::ContinueGame() {
    // A full meter of 8 drops to 7 and loses its ready shot; an empty one stays at 0.
    collectedBonus = std::max(collectedBonus - 1, 0);
    FillBonusBar();
    if (collectedBonus < neededBonus) isBonusReady = false;
}

void BonusManager::SpawnCloseText(Vector3 position) { CloseTextPool::instance->GetTextFromPool(position); }

}  // namespace glowshot
