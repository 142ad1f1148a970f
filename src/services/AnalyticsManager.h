#pragma once
// The game's side of the analytics package: it starts the package with the
// game's one A/B test and turns the moments of a run and of the ads into events.
#include <string>

#include "engine/EngineTypes.h"
#include "engine/SingleInstance.h"

namespace glowshot {

class AnalyticsManager : public SingleInstance<AnalyticsManager> {
public:
    static constexpr const char* kInterstitialTest = "levelEndInterstitial";
    // The application's package name given to the package (a setting).
    static inline std::string packageName = "com.glowshot.game";

    // Group of the "levelEndInterstitial" test; 2 asks for interstitials on even levels only.
    int endLevelInterstitialGroup = 0;

    void Awake() override;
    // The attribution SDK starts with the scene and notifies from this update,
    // as the ads SDK does from the ad manager's.
    void Start() override;
    void Update() override;
    void SetPlayerABTestID();

    static std::string LevelId(int level, int index);
    static void GameStart(int level, int index);
    static void LevelSuccess(int level, int index);
    static void GameEnd(int level, int score, int index);
    static void GameContinue(int level, int index);
    static void UseBonus(int level, int index);
    static void IntersAdStarted(int level, int index);
    static void IntersAdFinished();
    static void BannerAdClick();
    static void RewardedAdStarted(int level, int levelIndex);
    static void RewardedAdFinished(bool success);
    void LogAttribution();
};

}  // namespace glowshot
