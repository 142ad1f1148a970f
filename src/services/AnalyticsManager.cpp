#include "services/AnalyticsManager.h"

namespace glowshot {

std::string AnalyticsManager::LevelId(int level, int index) {
    return std::to_string(static_cast<long long>(level) * 100 + index + 1);
}

void AnalyticsManager::GameStart(int level, int index) { Debug::Log("Game Start: " + LevelId(level, index)); }

void AnalyticsManager::LevelSuccess(int level, int index) {
    Debug::Log("Level success: " + LevelId(level, index));
}

void AnalyticsManager::GameEnd(int level, int /*score*/, int index) {
    Debug::Log("Game End: " + LevelId(level, index));
}

void AnalyticsManager::GameContinue(int level, int index) {
    Debug::Log("Game Continue: " + LevelId(level, index));
}

void AnalyticsManager::UseBonus(int level, int index) { Debug::Log("Bonus Used: " + LevelId(level, index)); }

}  // namespace glowshot
