#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "analytics/Analytics.h"
#include "engine/backends/null/NullVideo.h"
#include "engine/ui/UI.h"
#include "game/shooting/EnemyCenter.h"
#include "game/shooting/EnemyManager.h"
#include "platform/AdsSdk.h"
#include "presentation/UIManager.h"
#include "services/AdManager.h"
#include "support/GameFixture.h"

using namespace glowshot;
using Sdk = glowshot::platform::AdsSdk;

namespace {

// The whole game in a "window" that can lose its focus, as a phone app goes to the background.
class PauseInPlayTest : public testing_support::GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        runner = std::make_unique<engine::HeadlessRunner>(*scene, engine::HeadlessRunner::kFrameTime, &window);
    }
    // Two seconds away from the game, then back.
    void Away(double seconds = 2) {
        window.pendingEvents.focusLost = true;
        RunFor(seconds);
    }
    void Back() {
        window.pendingEvents.focusGained = true;
        Step();
    }
    float HubTurn() { return EnemyManager::instance->currentEnemyCenter->transform().eulerAngles().z; }

    engine::NullVideo window{false};
};

TEST_F(PauseInPlayTest, PlayStandsStillWhileAwayAndGoesOnAfter) {
    gm().StartGame();
    ASSERT_TRUE(RunUntilPlay());
    RunFor(1);
    const float turn = HubTurn();
    Away();
    EXPECT_EQ(HubTurn(), turn) << "the enemies do not turn while the game is in the background";
    EXPECT_EQ(state(), GameState::GamePlay);
    Back();
    RunFor(0.5);
    EXPECT_NE(HubTurn(), turn);
}

TEST_F(PauseInPlayTest, TheContinueCountdownAndTheRewardedVideoWaitForThePlayer) {
    RunFor(1);  // a rewarded video has loaded
    gm().StartGame();
    ASSERT_TRUE(RunUntilPlay());
    gm().EndGame();
    RunFor(1);
    const float ring = UIManager::instance->whiteGameContinueRingImage->fillAmount;
    Away(10);  // longer than the whole countdown
    EXPECT_EQ(UIManager::instance->whiteGameContinueRingImage->fillAmount, ring);
    EXPECT_TRUE(gm().canContinue) << "the offer did not run out while away";
    Back();
    ASSERT_TRUE(engine::UIButton::Click(*scene, "ContinueButton"));
    RunFor(1);
    ASSERT_EQ(Sdk::fullScreen().kind, Sdk::FullScreen::Kind::RewardedVideo);
    const float progress = Sdk::fullScreenProgress();
    Away(10);
    EXPECT_EQ(Sdk::fullScreenProgress(), progress) << "the video stands still";
    EXPECT_EQ(state(), GameState::Dead);
    Back();
    ASSERT_TRUE(RunUntilPlay(Sdk::behaviour.videoLength + 1)) << "watched to its end after the pause: the run goes on";
}

TEST_F(PauseInPlayTest, ThePauseNotificationStillSavesTheAnalyticsLog) {
    RunFor(0.5);
    const auto log = std::filesystem::path(data.path()) / Zentrofa::Analytics::Analytics::EVENT_LOG_FILE;
    std::filesystem::remove(log);
    window.pendingEvents.focusLost = true;
    Step();
    ASSERT_TRUE(Zentrofa::Analytics::Analytics::WaitForSaves(5));
    EXPECT_TRUE(std::filesystem::exists(log));
}

}  // namespace
