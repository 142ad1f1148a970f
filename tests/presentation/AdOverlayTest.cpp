/*
 * Checks the test ads drawn over the game: the banner's size and place, the rewarded video's
 * countdown and payment, and who receives a tap while an ad is up. Tests change the ad SDK's
 * behaviour where needed and call Build() afterwards, then let a second pass so that ads can load.
 * What the player sees is read from a freshly collected screen frame, while positions of covered
 * controls come from the layout. Taps go through a pointer that is put in place of the scripted
 * input, so they take the real way through the event system.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/Screen.h"
#include "support/RecordingVideo.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ScreenFrame.h"
#include "engine/ui/UILayout.h"
#include "engine/ui/ScreenCollector.h"
#include "device/AdsSdk.h"
#include "game/shooting/EnemyManager.h"
#include "game/shooting/PlayerShootManager.h"
#include "presentation/AudioManager.h"
#include "presentation/UIManager.h"
#include "services/AdManager.h"
#include "support/GameFixture.h"
#include "support/PointerInput.h"

using namespace glowshot;
using engine::ScreenFrame;
using engine::ScreenItem;
using Sdk = glowshot::device::AdsSdk;
using testing_support::CentreOf;

namespace {

// A window of some size and density (window pixels per dp: a CSS pixel in a browser).
class DenseWindow : public engine::RecordingVideo {
public:
    // The density is fixed for the life of the window. Tests vary it apart from the size, because
    // the banner is measured in dp and the rest of the screen in canvas units.
    DenseWindow(int width, int height, float pixelsPerDp) : RecordingVideo(true, width, height), pixelsPerDp_(pixelsPerDp) {}
    float pixelsPerDp() const override { return pixelsPerDp_; }

private:
    float pixelsPerDp_;
};

class AdOverlayTest : public testing_support::GameFixture {
protected:
    // Collects the screen again on each call and returns the first item of that name, or null when
    // it is not on screen. The pointer leads into the shared frame, so copy the item if it has to
    // outlast another call.
    const ScreenItem* Shown(const std::string& object) {
        engine::CollectScreen(*scene, frame);
        for (const ScreenItem& item : frame.items) {
            if (item.object == object) return &item;
        }
        return nullptr;
    }
    void TapOn(const ScreenItem& item) { TapAt(CentreOf(item.rect)); }
    // A tap where an object of the game's screens lies, shown or covered.
    void TapOnTheSpotOf(const std::string& object) {
        // Uses the layout instead of the collected frame, so the spot is known even when the
        // object is not shown.
        TapAt(CentreOf(engine::Screen::CanvasToScreen(engine::UILayout::CanvasRect(*scene->Find(object)))));
    }
    // Press and release fall into separate frames, as with an ordinary tap. The scripted input is
    // put back at the end, so input fed through the runner works again after the call.
    void TapAt(engine::Vector3 at) {
        runner->loop().SetInputSource(&pointer);
        pointer.Press(at);
        Step();
        pointer.Release(at);
        Step();
        runner->loop().SetInputSource(&runner->input());
    }

    // Reads the text whether or not the video is up, so callers check Shown first.
    std::string AdOverlayText() { return scene->Find("VideoTimeText")->GetComponent<engine::UIText>()->text; }

    ScreenFrame frame;
    testing_support::PointerInput pointer;
    std::unique_ptr<engine::RecordingVideo> window;  // a test's own window, when it needs one
};

TEST_F(AdOverlayTest, TheMenuShowsTheTestBannerAtTheBottomOnceItHasLoaded) {
    RunFor(1);
    // A full second has passed, so the banner is absent because the menu has not been returned to,
    // not for lack of loading time.
    EXPECT_EQ(Shown("TestBanner"), nullptr) << "no banner before the first return to the menu";
    gm().OpenMenu();
    RunFor(1);
    const ScreenItem* banner = Shown("TestBanner");
    ASSERT_NE(banner, nullptr);
    // 320 × 50 dp at 2 pixels a dp on the 1080-wide canvas, in a 540 × 960 window.
    EXPECT_FLOAT_EQ(banner->rect.width, 320);
    EXPECT_FLOAT_EQ(banner->rect.height, 50);
    // Centred: (540 - 320) / 2 = 110.
    EXPECT_FLOAT_EQ(banner->rect.x, 110);
    // The bottom edge meets the window's, so the banner starts at 960 - 50 = 910.
    EXPECT_FLOAT_EQ(banner->rect.y + banner->rect.height, 960);
    EXPECT_TRUE(banner->button) << "a tap opens the banner's ad";
}

// The banner is 320 x 50 dp whatever the window: on a phone's page (412 CSS
// pixels wide at 2.625 device pixels each) as in a desktop window of any size;
// its text stays clear of its tag.
TEST_F(AdOverlayTest, TheTestBannerIsThreeHundredTwentyByFiftyDpWithItsTextBesideItsTag) {
    struct Window {
        const char* name;
        int width, height;
        float pixelsPerDp;
    };
    // The phone page has 1082 / 2.625, or about 412, CSS pixels across. The large window doubles
    // the first one's size at the same density, which shows that the banner does not grow with the
    // window.
    for (const Window& w : {Window{"desktop window", 540, 960, 1}, Window{"phone page", 1082, 1922, 2.625f},
                            Window{"large window", 1080, 1920, 1}, Window{"wide window", 1280, 720, 1}}) {
        SCOPED_TRACE(w.name);
        // The old runner was given a bare pointer to the previous window, so it has to go before
        // that window is replaced.
        runner.reset();
        window = std::make_unique<DenseWindow>(w.width, w.height, w.pixelsPerDp);
        runner = std::make_unique<engine::HeadlessRunner>(*scene, engine::HeadlessRunner::kFrameTime, window.get());
        gm().OpenMenu();
        RunFor(1);
        const ScreenItem* banner = Shown("TestBanner");
        ASSERT_NE(banner, nullptr);
        // Divided back into dp. On the phone page the banner is 840 pixels wide and 131.25 high,
        // which gives 320 and 50 again.
        EXPECT_NEAR(banner->rect.width / w.pixelsPerDp, 320, 0.01);
        EXPECT_NEAR(banner->rect.height / w.pixelsPerDp, 50, 0.01);
        // Measured against the game's viewport and not the window, since the two need not be equal
        // in a wide window.
        EXPECT_NEAR(banner->rect.y + banner->rect.height, engine::Screen::viewport().y + engine::Screen::viewport().height, 0.01)
            << "at the bottom of the game";
        // The ad manager reports the height in canvas units. In a 540-wide window the scale is
        // 0.5, so 100 units make the 50 pixels drawn.
        EXPECT_NEAR(AdManager::instance->GetBannerSize().second * engine::Screen::canvasScale(), banner->rect.height, 0.01)
            << "the bonus bar moves up by what the banner covers";
        // Copied, because the next Shown collects the frame again.
        const ScreenItem mark = *Shown("TestMark");
        const ScreenItem text = *Shown("BannerText");
        EXPECT_NEAR(mark.rect.width, mark.rect.height, 0.01) << "the tag is a square at the left";
        EXPECT_GT(text.rect.x, mark.rect.x + mark.rect.width) << "the text starts clear of the tag";
        EXPECT_LE(text.rect.x + text.rect.width, banner->rect.x + banner->rect.width);
        // Guards against a text box that clears the tag only by being squeezed: of 320 pixels it
        // must keep more than 160.
        EXPECT_GT(text.rect.width, banner->rect.width / 2);
    }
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
    // About one second has played. If the bar fills evenly, these bounds fit a video longer than
    // about 2 s and shorter than about 5 s.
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

TEST_F(AdOverlayTest, TheRewardedVideoCountsDownFromItsFullLengthAndNeverShowsZero) {
    for (const double length : {3.0, 5.0}) {
        SCOPED_TRACE(length);
        // Set before Build(), so the newly built game loads its video with this length.
        Sdk::behaviour.videoLength = length;
        Build();
        RunFor(1);  // the video has loaded
        ASSERT_TRUE(engine::UIButton::Click(*scene, "StartButton"));
        ASSERT_TRUE(RunUntilPlay());
        gm().EndGame();
        ASSERT_TRUE(engine::UIButton::Click(*scene, "ContinueButton"));
        std::vector<std::string> seen;  // each text once, in the order shown
        // At 60 frames a second 600 frames are ten seconds, enough for the 5 s video. The limit
        // keeps a video that does not pay from looping for ever.
        for (int frame = 0; frame < 600 && state() != GameState::GamePlay; ++frame) {
            Step();
            // Keeps a text only when it differs from the last one. The empty test has to come
            // first, since back() needs an element. A text that came back later would be added
            // again and fail the comparison.
            if (Shown("TestRewardedVideo") && (seen.empty() || seen.back() != AdOverlayText())) seen.push_back(AdOverlayText());
        }
        std::vector<std::string> expected;
        // For 3.0 this gives 3, 2, 1 and no line for 0, so a final "Reward in 0 s" would make the
        // lists differ.
        for (int left = static_cast<int>(length); left >= 1; --left) expected.push_back(fmt::format("Reward in {} s", left));
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(state(), GameState::GamePlay) << "watched to its end, it paid";
    }
}

TEST_F(AdOverlayTest, AnInterstitialShowsFullScreenUntilItsCloseButton) {
    Sdk::behaviour.interstitialLength = 30;  // longer than the test: only the button ends it
    Build();
    RunFor(1);  // loaded
    AdManager::instance->ShowInterstitialIfAllowed(AdManager::kBetweenLevels);
    Step(2);
    ASSERT_NE(Shown("TestInterstitial"), nullptr);
    // Showing uses up the loaded ad. This has to be seen here, or the check after closing could
    // pass on the old one.
    ASSERT_FALSE(AdManager::instance->isInterstitialLoaded());
    const ScreenItem* close = Shown("CloseInterstitialButton");
    ASSERT_NE(close, nullptr);
    TapOn(*close);
    RunFor(1);
    EXPECT_EQ(Shown("TestInterstitial"), nullptr);
    EXPECT_TRUE(AdManager::instance->isInterstitialLoaded()) << "the close asked for the next one";
}

TEST_F(AdOverlayTest, TheInterstitialIsLabelledWithThePlacementItIsShownAt) {
    Sdk::behaviour.interstitialLength = 30;  // shown until its cross
    Build();
    AdManager::instance->interstitialInterval = 0;  // no pacing between the two
    RunFor(1);
    gm().StartGame();
    ASSERT_TRUE(RunUntilPlay());
    // Called directly instead of finishing the rings, as only the sequence after it matters here.
    gm().LevelUp();  // the third ring is done
    RunFor(2);       // the level-up sequence asks for its interstitial
    // The body is looked up in the scene even when no ad is up, and Shown decides whether its text
    // counts. That way a label left over from an earlier ad is not taken for a shown one.
    auto label = [&]() -> std::string {
        const GameObject* body = scene->Find("TestInterstitial")->FindChild("Card")->FindChild("Body");
        return Shown("TestInterstitial") ? body->GetComponent<engine::UIText>()->text : "(none shown)";
    };
    EXPECT_EQ(label(), "Between levels");
    TapOn(*Shown("CloseInterstitialButton"));
    RunFor(1);  // the next one has loaded
    ASSERT_TRUE(RunUntilPlay());
    gm().EndGame();
    RunFor(3);  // the restart control has appeared
    ASSERT_TRUE(engine::UIButton::Click(*scene, "TapToRestartButton"));  // back to the menu
    Step(2);
    EXPECT_EQ(label(), "Back to the menu");
}

TEST_F(AdOverlayTest, ClosingTheMenusInterstitialWithItsCrossLeavesTheSoundButtonBeneathAlone) {
    Sdk::behaviour.interstitialLength = 30;
    Build();
    RunFor(1);
    gm().OpenMenu();  // the return to the menu asks for an interstitial
    Step(2);
    ASSERT_NE(Shown("TestInterstitial"), nullptr);
    const ScreenItem* close = Shown("CloseInterstitialButton");
    ASSERT_NE(close, nullptr);
    const engine::Vector3 sound = CentreOf(engine::Screen::CanvasToScreen(engine::UILayout::CanvasRect(*scene->Find("AudioButton"))));
    // A precondition of the test: if the two did not overlap, a tap on the cross could not reach
    // the button and the checks below would prove nothing.
    ASSERT_TRUE(close->rect.Contains(sound.x, sound.y)) << "the sound button sits under the cross";
    TapOn(*close);
    RunFor(1);
    EXPECT_EQ(Shown("TestInterstitial"), nullptr);
    EXPECT_EQ(engine::PlayerPrefs::GetInt(AudioManager::kCanPlaySoundKey, 1), 1) << "the sound is still on";
    // The line above reads 1 for a missing key as well. Two toggles would also end at 1 but leave
    // the key behind, and this tells them apart.
    EXPECT_FALSE(engine::PlayerPrefs::HasKey(AudioManager::kCanPlaySoundKey)) << "and nothing was saved";
}

TEST_F(AdOverlayTest, ATapOutsideAnAdsCardPressesNothingBeneath) {
    RunFor(1);  // the video has loaded
    ASSERT_TRUE(engine::UIButton::Click(*scene, "StartButton"));
    ASSERT_TRUE(RunUntilPlay());
    gm().EndGame();
    RunFor(3);  // the restart control has appeared below the continue offer
    ASSERT_TRUE(UIManager::instance->tapToRestartButton->activeSelf());
    ASSERT_TRUE(engine::UIButton::Click(*scene, "ContinueButton"));
    Step(2);
    const ScreenItem* card = Shown("Card");
    ASSERT_NE(card, nullptr);
    // Taken from the layout, as the control is covered by the video.
    const engine::Vector3 restart =
        CentreOf(engine::Screen::CanvasToScreen(engine::UILayout::CanvasRect(*UIManager::instance->tapToRestartButton)));
    ASSERT_FALSE(card->rect.Contains(restart.x, restart.y)) << "the restart control lies outside the card";
    TapOnTheSpotOf("TapToRestartButton");
    EXPECT_EQ(UIManager::instance->OpenPanel(), Panel::EndGame) << "MENU beneath the video was not pressed";
    EXPECT_EQ(Sdk::fullScreen().kind, Sdk::FullScreen::Kind::RewardedVideo) << "the video plays on";
    // One second more than the video's length. Had the tap closed or restarted it, play would not
    // resume in that time.
    ASSERT_TRUE(RunUntilPlay(Sdk::behaviour.videoLength + 1)) << "and pays for the continue";
}

TEST_F(AdOverlayTest, AnAdOverPlayTakesEveryPressTheShipNeverFiresUnderIt) {
    Sdk::behaviour.interstitialLength = 30;  // the viewer has not closed it yet
    Build();
    RunFor(1);
    gm().StartGame();
    ASSERT_TRUE(RunUntilPlay());
    EnemyManager::instance->DestroyEnemyDirectly();
    AdManager::instance->ShowInterstitialIfAllowed(AdManager::kBetweenLevels);
    Step(2);
    ASSERT_NE(Shown("TestInterstitial"), nullptr);
    auto& ship = *PlayerShootManager::instance;
    // Near the middle of the 1080-wide canvas but low down, so the press hits the ad's
    // surroundings and not its controls.
    const engine::Vector3 field = engine::Screen::CanvasToScreen(engine::Vector3(540, 1700, 0));  // around the card
    // The pointer stays in place for the rest of the test, unlike in TapAt, because the press is
    // held over many frames.
    runner->loop().SetInputSource(&pointer);
    pointer.Press(field);
    RunFor(1);
    EXPECT_EQ(ship.totalbullets, 20) << "a press on the ad is the ad's";
    // The press must not have been taken by a button of the game either.
    EXPECT_EQ(scene->Find("Canvas")->GetComponent<engine::EventSystem>()->pressedButton(), nullptr);
    pointer.Release(field);
    // No step lies between these calls, so the loop meets the release and the new tap together. On
    // an open field such a tap would keep the ship firing, so the flag is checked as well as the
    // bullets.
    pointer.Press(field);
    pointer.Release(field);  // an instant tap on it too
    RunFor(1);
    EXPECT_EQ(ship.totalbullets, 20);
    EXPECT_FALSE(ship.canFire);
}

}  // namespace
