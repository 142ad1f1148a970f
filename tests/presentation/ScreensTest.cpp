/*
 * Walks through the game's screens by clicking their buttons and checks which panels, texts and
 * controls show at each step. Most tests begin from the menu the fixture leaves, and many reach
 * the end panel through DieWithAnOffer, which gives the rewarded video time to load first. Time is
 * moved on in exact amounts, so the checks sit just before and just after the moment something
 * should change. Saved values outlive a relaunch, while objects reached through the instance
 * pointers have to be fetched again.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/ui/UI.h"
#include "game/shooting/BonusManager.h"
#include "presentation/AudioManager.h"
#include "presentation/ShownScreen.h"
#include "presentation/UIManager.h"
#include "services/AdManager.h"
#include "support/GameFixture.h"

using namespace glowshot;
using engine::UIButton;

class ScreensTest : public testing_support::GameFixture {
protected:
    UIManager& ui() { return *UIManager::instance; }
    bool Click(const char* name) { return UIButton::Click(*scene, name); }
    // The wait comes before the run, because the offer depends on a loaded video at the moment of
    // death. The four hits give the score of 4 that tests read later. A failed ASSERT leaves only
    // this helper, and the calling test goes on.
    void DieWithAnOffer() {
        RunFor(1);  // the rewarded video has loaded
        ASSERT_TRUE(Click("StartButton"));
        ASSERT_TRUE(RunUntilPlay());
        Hits(4);
        gm().EndGame();
    }
};

TEST_F(ScreensTest, ThePanelsFollowTheRoadOfARun) {
    EXPECT_EQ(ui().OpenPanel(), Panel::Menu);
    EXPECT_FALSE(Click("ContinueButton")) << "buttons of hidden panels cannot be clicked";
    DieWithAnOffer();
    EXPECT_EQ(ui().OpenPanel(), Panel::EndGame);
    EXPECT_EQ(ui().endGameScoreText->text, "4");
    EXPECT_TRUE(ui().continueButton->activeSelf());
    EXPECT_FALSE(ui().tapToRestartButton->activeSelf());
    ASSERT_TRUE(Click("ContinueButton"));
    // Ten seconds leave room for the whole video and the way back into play.
    ASSERT_TRUE(RunUntilPlay(10)) << "the video plays to its end and the run goes on";
    EXPECT_EQ(ui().OpenPanel(), Panel::Game);
    // The second death of the same run. The continue is spent, so the restart control shows at
    // once without a countdown.
    gm().EndGame();
    EXPECT_FALSE(ui().continueButton->activeSelf()) << "one continue per run";
    EXPECT_TRUE(ui().tapToRestartButton->activeSelf());
    ASSERT_TRUE(Click("TapToRestartButton"));
    EXPECT_EQ(ui().OpenPanel(), Panel::Menu);
    EXPECT_EQ(ui().menuHighScoreText->text, "4");
}

TEST_F(ScreensTest, TheShownScreenIsNamedAtEachStepOfARun) {
    auto shown = [] { return std::string(ShownScreen()); };
    EXPECT_EQ(shown(), "menu");
    RunFor(1);
    ASSERT_TRUE(Click("StartButton"));
    ASSERT_TRUE(RunUntilPlay());
    EXPECT_EQ(shown(), "play");
    // Runs twice, for 3 and 2 rings left. The third ring is finished after the loop, since it
    // leads to the level-up and not to another ring.
    for (int ringsLeft = 3; ringsLeft > 1; --ringsLeft) {
        FinishRing();
        ASSERT_TRUE(RunUntilPlay());
    }
    FinishRing();
    EXPECT_EQ(shown(), "level-up");
    ASSERT_TRUE(RunUntilPlay());
    gm().EndGame();
    EXPECT_EQ(shown(), "continue");
    ASSERT_TRUE(Click("ContinueButton"));
    // The video appears on a frame after the click, so one step is needed before asking.
    Step();
    EXPECT_EQ(shown(), "video") << "the ad covers the end panel";
    ASSERT_TRUE(RunUntilPlay(10));
    gm().EndGame();
    EXPECT_EQ(shown(), "end") << "one continue per run: restart only";
}

TEST_F(ScreensTest, TheCountdownShowsRestartAt245AndEndsTheOfferAt7) {
    DieWithAnOffer();
    // Just short of the 2.45 s mark. The next step reaches 2.5 s, where restart and continue show
    // together.
    RunFor(2.4);
    EXPECT_FALSE(ui().tapToRestartButton->activeSelf());
    RunFor(0.1);
    EXPECT_TRUE(ui().tapToRestartButton->activeSelf());
    EXPECT_TRUE(ui().continueButton->activeSelf());
    // Total now 6.95 s, still within the offer. Another 0.1 s makes 7.05 s and ends it.
    RunFor(4.45);
    EXPECT_TRUE(ui().continueButton->activeSelf());
    RunFor(0.1);
    EXPECT_FALSE(ui().continueButton->activeSelf());
    EXPECT_FALSE(gm().canContinue);
    EXPECT_FLOAT_EQ(ui().whiteGameContinueRingImage->fillAmount, 0);
}

TEST_F(ScreensTest, ContinueStopsTheCountdownAndAClosedVideoShowsTheRestartControl) {
    // The simulated viewer closes the video before it pays.
    device::AdsSdk::behaviour.viewer = device::AdsBehaviour::Viewer::CloseEarly;
    DieWithAnOffer();
    RunFor(1);
    ASSERT_TRUE(Click("ContinueButton"));
    // Remembered right at the click, so any later movement of the ring shows up as a difference.
    const float fill = ui().whiteGameContinueRingImage->fillAmount;
    RunFor(0.5);
    EXPECT_FLOAT_EQ(ui().whiteGameContinueRingImage->fillAmount, fill) << "stopped where it was";
    RunFor(2);
    EXPECT_EQ(state(), GameState::Dead);
    // The countdown stopped at about 1 s, short of its 2.45 s mark, so the control must have come
    // from the closed video.
    EXPECT_TRUE(ui().tapToRestartButton->activeSelf());
    EXPECT_FALSE(ui().continueButton->activeSelf());
    EXPECT_TRUE(gm().canContinue) << "the countdown's end never ran";
}

TEST_F(ScreensTest, NoLoadedVideoMeansNoOffer) {
    // Set before the helper runs, so its loading time passes without a video and the death finds
    // nothing to offer.
    device::AdsSdk::behaviour.fill = device::AdsBehaviour::Fill::Never;
    DieWithAnOffer();
    EXPECT_FALSE(ui().continueButton->activeSelf());
    EXPECT_TRUE(ui().tapToRestartButton->activeSelf());
}

TEST_F(ScreensTest, TheBackButtonTwiceOpensAndClosesTheQuitPopUpAndRestoresTheState) {
    ASSERT_TRUE(Click("StartButton"));
    ASSERT_TRUE(RunUntilPlay());
    // Cancel stands for the back button. It takes effect on the next step.
    runner->input().Cancel();
    Step();
    EXPECT_EQ(state(), GameState::QuitPopUp);
    EXPECT_TRUE(ui().quitGamePanel->activeSelf());
    // Slightly longer than the opening animation, so alpha and scale have reached their final
    // values.
    RunFor(ui().quitPopUpAnimTime + 0.05);
    EXPECT_FLOAT_EQ(ui().quitPopUp->alpha, 1);
    EXPECT_FLOAT_EQ(ui().quitPopUp->transform().localScale().x, 1);
    runner->input().Cancel();
    Step();
    EXPECT_EQ(state(), GameState::GamePlay);
    EXPECT_FALSE(ui().quitGamePanel->activeSelf());
    // Closing resets the alpha at once, one frame after the key, so the next opening fades in from
    // zero.
    EXPECT_FLOAT_EQ(ui().quitPopUp->alpha, 0);
    runner->input().Cancel();
    Step();
    ASSERT_TRUE(Click("ContinueFromQuitButton"));
    EXPECT_EQ(state(), GameState::GamePlay);
    runner->input().Cancel();
    Step();
    ASSERT_TRUE(Click("QuitButton"));
    EXPECT_TRUE(engine::Application::quitRequested());
    // Clears the request so that it does not carry over into later tests in the same process.
    engine::Application::ResetQuit();
}

TEST_F(ScreensTest, TheSoundToggleClicksOnlyWhenTurningOnAndIsKeptAcrossARestart) {
    auto& audio = *AudioManager::instance;
    ASSERT_TRUE(Click("AudioButton"));
    EXPECT_EQ(audio.canPlay, 0);
    EXPECT_EQ(ui().audioButtonImage->sprite, "sound-off");
    // The sound is already off when the click is handled, so turning it off is silent.
    EXPECT_EQ(audio.PlayedCount("Button"), 0);
    Relaunch();
    // Looked up again, since the reference above was bound before the relaunch.
    EXPECT_EQ(AudioManager::instance->canPlay, 0);
    EXPECT_EQ(UIManager::instance->audioButtonImage->sprite, "sound-off");
    ASSERT_TRUE(Click("AudioButton"));
    EXPECT_EQ(AudioManager::instance->canPlay, 1);
    EXPECT_EQ(AudioManager::instance->PlayedCount("Button"), 1) << "the click plays with sound back on";
    // The default of -1 tells a saved 1 from a missing key.
    EXPECT_EQ(PlayerPrefs::GetInt("CanPlaySound", -1), 1);
}

TEST_F(ScreensTest, TheBonusButtonShowsOnlyForAFullBarAndTweensRestartFromWhereTheyAre) {
    // Just below full, which must not be rounded up into a ready bonus.
    ui().FillBonusBar(0.999f);
    EXPECT_FALSE(ui().bonusButton->activeSelf());
    RunFor(0.15);
    const float midway = ui().bonusBar->fillAmount;
    EXPECT_GT(midway, 0.3f);
    ui().FillBonusBar(1.0f);
    // No frame has run since the fill was asked for, so the button follows the requested value and
    // not the bar still moving on screen.
    EXPECT_TRUE(ui().bonusButton->activeSelf());
    EXPECT_EQ(scene->tweens().CountFor(*ui().bonusBar->gameObject), 1) << "the second fill replaced the first";
    RunFor(0.35);
    EXPECT_FLOAT_EQ(ui().bonusBar->fillAmount, 1.0f);
}

TEST_F(ScreensTest, LevelTextsAndTheBonusBarPlace) {
    // Saved before the relaunch, so that the restarted game finds level 7.
    PlayerPrefs::SetInt("Level", 7);
    Relaunch();
    ASSERT_TRUE(Click("StartButton"));
    EXPECT_EQ(ui().levelBarCurrentLevelText->text, "7");
    EXPECT_EQ(ui().levelBarNextLevelText->text, "8");
    EXPECT_EQ(ui().bonusBarObject->anchoredPosition, engine::Vector3(0, 0, 0)) << "no banner before the first menu return";
    gm().EndGame();
    ASSERT_TRUE(Click("TapToRestartButton"));
    // Gives the banner time to load after the first return to the menu.
    RunFor(1);
    ASSERT_TRUE(Click("StartButton"));
    // The banner's 50 dp count as 2 canvas units each, so the bar moves up by 100.
    EXPECT_EQ(ui().bonusBarObject->anchoredPosition, engine::Vector3(0, 100, 0)) << "above the 50 dp banner";
}
