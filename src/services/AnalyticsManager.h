#pragma once
// The game's analytics events. Still partial: it writes each event's info
// line; the package and its records come with the analytics work.
#include <string>

#include "game/EngineTypes.h"
#include "game/SingleInstance.h"

namespace glowshot {

class AnalyticsManager : public SingleInstance<AnalyticsManager> {
public:
    // Group of the "levelEndInterstitial" test; 2 asks for interstitials on even levels only.
    int endLevelInterstitialGroup = 1;

    static std::string LevelId(int level, int index);
    static void GameStart(int level, int index);
    static void LevelSuccess(int level, int index);
    static void GameEnd(int level, int score, int index);
    static void GameContinue(int level, int index);
    static void UseBonus(int level, int index);
};

}  // namespace glowshot
