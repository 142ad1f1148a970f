/*
 * Reports the moments of a run and of its ads to the analytics package, and drives the attribution
 * SDK from the scene's callbacks. Awake must build the package with its A/B test before the
 * player's group is read back from it. The reporters for runs and ads are static and touch no
 * member state. Those that concern a level name it through LevelId, so the start, success, failure
 * and resume of one level carry the same id and can be matched.
 */
#include "services/AnalyticsManager.h"

#include <memory>
#include <vector>

#include "analytics/Analytics.h"
#include "analytics/WireNames.h"
#include "device/Attribution.h"

namespace glowshot {

namespace za = Zentrofa::Analytics;
namespace Wire = Zentrofa::Analytics::Wire;

void AnalyticsManager::Awake() {
    SingleInstance::Awake();
    auto tests = std::make_shared<std::vector<za::ABTest>>();
    tests->emplace_back(1.0f, kInterstitialTest, 2);
    za::Analytics::Builder.SetAbTests(tests).SetBundleIdentifier(packageName).Build();
    // Comes after Build because the group is looked up by the test's name, which the package
    // learns from the list handed to the builder.
    SetPlayerABTestID();
}

void AnalyticsManager::Start() { device::Attribution::Start(); }

void AnalyticsManager::Update() { device::Attribution::Update(); }

void AnalyticsManager::SetPlayerABTestID() {
    endLevelInterstitialGroup = za::Analytics::GetGroupForABTest(kInterstitialTest);
}

std::string AnalyticsManager::LevelId(int level, int index) {
    // The index counts from zero and is shown from one: level 3, index 4 gives 3 * 100 + 4 + 1 =
    // "305". Widening before the multiplication keeps a large level from overflowing int. Ids stay
    // distinct only for indexes 0 to 99, as level 3, index 100 would give "401", the id of level
    // 4, index 0.
    return std::to_string(static_cast<long long>(level) * 100 + index + 1);
}

void AnalyticsManager::GameStart(int level, int index) {
    const std::string id = LevelId(level, index);
    za::Analytics::LogLevelStarted(id);
    Debug::Log("Game Start: " + id);
}

void AnalyticsManager::LevelSuccess(int level, int index) {
    const std::string id = LevelId(level, index);
    za::Analytics::LogLevelSucceeded(id);
    Debug::Log("Level success: " + id);
}

void AnalyticsManager::GameEnd(int level, int score, int index) {
    const std::string id = LevelId(level, index);
    za::ValueMap parameters;
    parameters.Set(std::string(Wire::kScore), za::Value(int32_t{score}));
    za::Analytics::LogLevelFailed(id, parameters);
    Debug::Log("Game End: " + id);
}

void AnalyticsManager::GameContinue(int level, int index) {
    const std::string id = LevelId(level, index);
    za::Analytics::LogLevelResumed(id);
    Debug::Log("Game Continue: " + id);
}

void AnalyticsManager::UseBonus(int level, int index) {
    const std::string id = LevelId(level, index);
    za::ValueMap parameters;
    parameters.Set("Level", za::Value(id));
    za::Analytics::LogEvent("BonusUsed", parameters);
    Debug::Log("Bonus Used: " + id);
}

void AnalyticsManager::IntersAdStarted(int level, int index) {
    za::Analytics::LogAdDisplayed(za::AdType::INTERSTITIAL, "Interstitial", LevelId(level, index));
}

void AnalyticsManager::IntersAdFinished() {
    za::ValueMap parameters;
    parameters.Set(std::string(Wire::kAdtype), za::Value(std::string(Wire::kInterstitialFinished)));
    za::Analytics::LogEvent(std::string(Wire::kAdFinished), parameters);
}

void AnalyticsManager::BannerAdClick() { za::Analytics::LogEvent(std::string(Wire::kBannerClicked)); }

void AnalyticsManager::RewardedAdStarted(int level, int levelIndex) {
    za::Analytics::LogAdDisplayed(za::AdType::REWARDED, "Continue", LevelId(level, levelIndex));
}

void AnalyticsManager::RewardedAdFinished(bool success) {
    za::ValueMap parameters;
    parameters.Set(std::string(Wire::kAdtype), za::Value(std::string(Wire::kRewardedFinished)));
    // The outcome travels as the integer 1 or 0, not as a boolean.
    parameters.Set(std::string(Wire::kSuccess), za::Value(int32_t{success ? 1 : 0}));
    za::Analytics::LogEvent(std::string(Wire::kAdFinished), parameters);
}

void AnalyticsManager::LogAttribution() {
    Debug::Log("Logging Attribution");
    const std::string text = device::Attribution::Query();
    Debug::Log(text);
    // An empty answer is still written to the debug log above, but sends no event.
    if (text.empty()) return;
    za::ValueMap parameters;
    parameters.Set("data", za::Value(text));
    za::Analytics::LogEvent("attribution", parameters);
}

}  // namespace glowshot
