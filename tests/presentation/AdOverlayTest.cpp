#include <gtest/gtest.h>

#include <string>

#include "engine/Screen.h"
#include "engine/ui/ScreenFrame.h"
#include "engine/ui/ScreenCollector.h"
#include "platform/AdsSdk.h"
#include "presentation/UIManager.h"
#include "services/AdManager.h"
#include "support/GameFixture.h"
#include "support/PointerInput.h"

using namespace glowshot;
using engine::ScreenFrame;
using engine::ScreenItem;
using Sdk = glowshot::platform::AdsSdk;
using testing_support::CentreOf;

namespace {

class AdOverlayTest : public testing_support::GameFixture {
protected:
    const ScreenItem* Shown(const std::string& object) {
        engine::CollectScreen(*scene, frame);
        for (const ScreenItem& item : frame.items) {
            if (item.object == object) return &item;
        }
        return nullptr;
    }
    void TapOn(const ScreenItem& item) {
        const engine::Vector3 at = CentreOf(item.rect);
        runner->loop().SetInputSource(&pointer);
        pointer.Press(at);
        Step();
        pointer.Release(at);
        Step();
        runner->loop().SetInputSource(&runner->input());
    }

    ScreenFrame frame;
    testing_support::PointerInput pointer;
};

TEST_F(AdOverlayTest, TheMenuShowsTheTestBannerAtTheBottomOnceItHasLoaded) {
    RunFor(1);
    EXPECT_EQ(Shown("TestBanner"), nullptr) << "no banner before the first return to the menu";
    gm().OpenMenu();
    RunFor(1);
    const ScreenItem* banner = Shown("TestBanner");
    ASSERT_NE(banner, nullptr);
    // 320 × 50 dp at 2 pixels a dp on the 1080-wide canvas, in a 540 × 960 window.
    EXPECT_FLOAT_EQ(banner->rect.width, 320);
    EXPECT_FLOAT_EQ(banner->rect.height, 50);
    EXPECT_FLOAT_EQ(banner->rect.x, 110);
    EXPECT_FLOAT_EQ(banner->rect.y + banner->rect.height, 960);
    EXPECT_TRUE(banner->button) << "a tap opens the banner's ad";
}

TEST_F(AdOverlayTest, ClosingTheRewardedVideoEarlyGivesNoRewardAndNoContinue) {
    RunFor(1);  // the video has loaded
    ASSERT_TRUE(engine::UIButton::Click(*scene, "StartButton"));
    ASSERT_TRUE(RunUntilPlay());
    gm().EndGame();
    ASSERT_TRUE(engine::UIButton::Click(*scene, "ContinueButton"));
    Step(2);
    ASSERT_NE(Shown("TestRewardedVideo"), nullptr);
    RunFor(1);
    const ScreenItem* progress = Shown("VideoProgressBar");
    ASSERT_NE(progress, nullptr);
    EXPECT_GT(progress->fillAmount, 0.2f);
    EXPECT_LT(progress->fillAmount, 0.5f);

    const ScreenItem* close = Shown("CloseVideoButton");
    ASSERT_NE(close, nullptr);
    TapOn(*close);
    RunFor(5);  // past where a watched video would have paid
    EXPECT_EQ(Shown("TestRewardedVideo"), nullptr);
    EXPECT_FALSE(AdManager::instance->isAdRewarded);
    EXPECT_EQ(state(), GameState::Dead) << "not rewarded: the run stays ended";
    EXPECT_FALSE(UIManager::instance->continueButton->activeSelf());
    EXPECT_TRUE(UIManager::instance->tapToRestartButton->activeSelf());
}

TEST_F(AdOverlayTest, AnInterstitialShowsFullScreenUntilItsCloseButton) {
    Sdk::behaviour.interstitialLength = 30;  // longer than the test: only the button ends it
    Build();
    RunFor(1);  // loaded
    AdManager::instance->ShowInterstitialIfAllowed();
    Step(2);
    ASSERT_NE(Shown("TestInterstitial"), nullptr);
    ASSERT_FALSE(AdManager::instance->isInterstitialLoaded());
    const ScreenItem* close = Shown("CloseInterstitialButton");
    ASSERT_NE(close, nullptr);
    TapOn(*close);
    RunFor(1);
    EXPECT_EQ(Shown("TestInterstitial"), nullptr);
    EXPECT_TRUE(AdManager::instance->isInterstitialLoaded()) << "the close asked for the next one";
}

}  // namespace
