/*
 * Plays whole runs of the game through its managers and checks the states, counters, stored values
 * and log lines that result. A run goes from the menu to a hand-over that brings a ring in, then
 * to play. Lighting the ring's last lamp starts the next hand-over, or after the third ring a
 * level-up. EndGame leads to the end panel, from which a run is continued or the menu opened. The
 * quit pop-up can lie over any of these: state() then reads QuitPopUp, while the state beneath is
 * kept apart and read with GetStateFlag().
 */
#include <gtest/gtest.h>

#include "engine/Application.h"
#include "analytics/Analytics.h"
#include "game/level/JSONManager.h"
#include "game/shooting/BonusManager.h"
#include "game/level/Platform.h"
#include "game/shooting/EnemyManager.h"
#include "game/shooting/PlayerShootManager.h"
#include "presentation/AudioManager.h"
#include "presentation/ColorManager.h"
#include "engine/ui/UI.h"
#include "presentation/UIManager.h"
#include "services/AdManager.h"
#include "services/AnalyticsManager.h"
#include "support/GameFixture.h"

using namespace glowshot;
using engine::LogCapture;
using engine::PlayerPrefs;

class GameFlowTest : public testing_support::GameFixture {
protected:
    // Heights come in the order of the level's ring list, so an expected list can be read ring by
    // ring from the first to the third.
    std::vector<float> Heights() {
        std::vector<float> h;
        for (auto* r : levels().CurrentLevelObjects()) h.push_back(r->transform().position().y);
        return h;
    }
    // A failed ASSERT in a void helper returns from the helper alone. The calling test goes on,
    // with the failure recorded.
    void StartAndReachPlay() {
        gm().StartGame();
        ASSERT_TRUE(RunUntilPlay());
    }
    bool Click(const char* name) { return engine::UIButton::Click(*scene, name); }
    // Half a second of holding the finger on the play field: true when bullets left the ship.
    bool HoldFires() {
        // Firing is seen as a drop in the bullet count, so the ship must be in play with bullets
        // left. The finger is lifted before returning, so that later steps do not keep shooting.
        const int left = PlayerShootManager::instance->totalbullets;
        runner->input().Press();
        RunFor(0.5);
        runner->input().Release();
        return PlayerShootManager::instance->totalbullets < left;
    }
    // The device's back button, as the scene reads it in the next frame.
    void Back() {
        // Cancel only queues the press. Without the step that follows, a caller would read the
        // state from before the button took effect.
        runner->input().Cancel();
        Step();
    }
    void ReachTheEndPanel() {
        StartAndReachPlay();
        gm().EndGame();
    }
    // Returns in the middle of the hand-over: the last lamp has been lit, but no frame has run
    // since.
    void ReachAHandOver() {
        StartAndReachPlay();
        FinishRing();
    }
    void DieAndShowTheRestartControl() {
        gm().EndGame();
        RunFor(2.5);  // the countdown shows the restart control beneath any pop-up
    }
    // Lights whole rings until the level is complete and the next one is in play.
    void CompleteLevel() {
        // The level rises with the last lamp of the third ring, which ends the loop. The ASSERT
        // inside also keeps it from spinning forever when play is never reached. The final wait
        // leaves the caller in play on the first ring of the new level.
        const int start = gm().level;
        while (gm().level == start) {
            ASSERT_TRUE(RunUntilPlay());
            FinishRing();
        }
        ASSERT_TRUE(RunUntilPlay());
    }
};

TEST_F(GameFlowTest, LaunchOpensTheMenuDeadWithTheStartLines) {
    EXPECT_EQ(state(), GameState::Dead);
    EXPECT_EQ(UIManager::instance->OpenPanel(), Panel::Menu);
    EXPECT_EQ(engine::Application::targetFrameRate, 60);
    EXPECT_EQ(levels().timeMultiplier, 2);
    // The capture is set up after the fixture's launch, so the game is launched again to have the
    // start lines recorded.
    LogCapture log;
    Relaunch();
    EXPECT_TRUE(log.Contains("Inters Shown Level: 0"));
    EXPECT_TRUE(log.Contains("Time Multiplier: 2"));
    EXPECT_EQ(gm().level, 1) << "first launch";
}

TEST_F(GameFlowTest, StartLaysOutTheLevelAndTheRingInPlayEndsAtHeightOne) {
    gm().StartGame();
    EXPECT_EQ(state(), GameState::ClearPart) << "the first hand-over has begun when StartGame returns";
    EXPECT_EQ(UIManager::instance->OpenPanel(), Panel::Game);
    // Rings are stacked 75 apart, and every move lowers the whole stack by 75. The first ring
    // therefore plays at 76 - 75 = 1, the second at 151 - 150 = 1 and the third at 226 - 225 = 1.
    EXPECT_EQ(Heights(), (std::vector<float>{76, 151, 226}));
    for (auto* r : levels().CurrentLevelObjects()) EXPECT_FLOAT_EQ(r->transform().position().z, 12);
    EXPECT_TRUE(ring(0).platform->gradientLabel->activeSelf());
    EXPECT_FALSE(ring(1).platform->gradientLabel->activeSelf());
    EXPECT_FALSE(ring(2).platform->gradientLabel->activeSelf());

    const std::vector<std::vector<float>> after = {{1, 76, 151}, {-74, 1, 76}, {-149, -74, 1}};
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(RunUntilPlay());
        EXPECT_EQ(levels().currentLevelTurnObjectIndex, k);
        EXPECT_EQ(Heights(), after[static_cast<size_t>(k)]) << "after move " << k;
        // The third ring is left unfinished, because lighting it would complete the level and send
        // the rings back to the pool.
        if (k < 2) FinishRing();
    }
}

TEST_F(GameFlowTest, HandOverWaitsZeroThenOneSecondAndScrewsInOncePerMove) {
    // The group counter catches a screw-in that starts once per ring tween rather than once per
    // move: it would read 3 here instead of 1.
    auto& enemies = *EnemyManager::instance;
    gm().StartGame();
    Step(2);  // 0 s wait, then the move begins at once
    EXPECT_LT(ring(0).transform().position().y, 76);
    ASSERT_TRUE(RunUntilPlay());
    EXPECT_EQ(enemies.groupsBuilt, 1) << "three tweens complete, one screw-in, one ReadyToStart";
    EXPECT_EQ(PlayerShootManager::instance->totalbullets, 20);

    // Times from here on count from the last lamp. At 0.95 s the one-second wait still holds, and
    // at 1.05 s it is over. At 1.85 s the stack has not moved yet, and by 1.95 s it has.
    Hits(20);
    EXPECT_EQ(state(), GameState::ClearPart);
    RunFor(0.95);
    EXPECT_FALSE(ring(0).IsInTurnAnim()) << "the second ring waits one second";
    RunFor(0.1);
    EXPECT_TRUE(ring(0).IsInTurnAnim()) << "the finished ring turns when the move is asked for";
    RunFor(0.8);
    EXPECT_FLOAT_EQ(ring(1).transform().position().y, 76) << "the stack is still in its 0.85 s delay";
    RunFor(0.1);
    EXPECT_LT(ring(1).transform().position().y, 76);
    ASSERT_TRUE(RunUntilPlay());
    EXPECT_EQ(enemies.groupsBuilt, 2);
}

TEST_F(GameFlowTest, LevelUpStoresTheLevelAtOnceAndPlaysLevelUpInsteadOfClearStage) {
    auto& audio = *AudioManager::instance;
    StartAndReachPlay();
    EXPECT_EQ(audio.PlayedCount("ClearStage"), 1);
    FinishRing();
    ASSERT_TRUE(RunUntilPlay());
    FinishRing();
    ASSERT_TRUE(RunUntilPlay());
    // The last lamp is held back so that the log capture covers nothing but the hit that completes
    // the level.
    Hits(19);
    LogCapture log;
    Hit();  // the last lamp of the third ring
    EXPECT_EQ(state(), GameState::LevelUp);
    EXPECT_EQ(gm().level, 2);
    EXPECT_EQ(PlayerPrefs::GetInt("Level", 1), 2) << "stored before the level-up sequence runs";
    EXPECT_EQ(audio.PlayedCount("LevelUp"), 1);
    // One ClearStage sound belongs to each of the three hand-overs so far. A count of 4 here would
    // mean that the level-up had played it as well; the fourth comes only when the next level's
    // first hand-over begins.
    EXPECT_EQ(audio.PlayedCount("ClearStage"), 3);
    // The number is the level times 100 plus the ring, counted from 1: 103 is level 1, ring 3, and
    // 201 is level 2, ring 1.
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"Level success: 103"}));
    EXPECT_EQ(levels().currentLevelTurnObjectIndex, 3);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(ring(i).gameObject->activeSelf()) << "rings back in the pool at once";

    // These two waits bracket the length of the level-up: still running after 1.45 s, and replaced
    // by the hand-over after 1.55 s.
    RunFor(1.45);
    EXPECT_EQ(state(), GameState::LevelUp);
    RunFor(0.1);
    EXPECT_EQ(state(), GameState::ClearPart);
    EXPECT_TRUE(log.Contains("Game Start: 201"));
    EXPECT_EQ(audio.PlayedCount("ClearStage"), 4);

    Relaunch();  // quitting during the level-up resumes at the new level
    EXPECT_EQ(gm().level, 2);
}

TEST_F(GameFlowTest, EventLinesFollowTheRoadOfARun) {
    LogCapture log;
    StartAndReachPlay();
    FinishRing();
    ASSERT_TRUE(RunUntilPlay());
    Hits(5);
    gm().EndGame();
    gm().ContinueGame(true);
    std::vector<std::string> events;  // the run's own lines, without the ads SDK's
    for (const auto& t : log.Texts())
        if (t.rfind("Game ", 0) == 0 || t.rfind("Level ", 0) == 0) events.push_back(t);
    // Finishing the first ring logs its success before the second ring's start. Continuing writes
    // a line of its own for ring 102, not a second start.
    EXPECT_EQ(events, (std::vector<std::string>{"Game Start: 101", "Level success: 101", "Game Start: 102",
                                                "Game End: 102", "Game Continue: 102"}));
}

TEST_F(GameFlowTest, EachLampAddsTheLevelAndTheLevelUpRaisesItWithinTheRun) {
    PlayerPrefs::SetInt("Level", 5);
    // The stored level is put in place before this launch, so that the run begins at level 5,
    // where two lamps give 2 * 5 = 10 points.
    Relaunch();
    StartAndReachPlay();
    Hits(2);
    EXPECT_EQ(gm().GetScore(), 10);
    EXPECT_EQ(UIManager::instance->scoreText->text, "10");
    CompleteLevel();
    EXPECT_EQ(gm().level, 6);
    // The score is read after the level-up, so the next lamp alone makes the difference, and it
    // must be worth 6, not the 5 the run began with.
    const int before = gm().GetScore();
    Hit();
    EXPECT_EQ(gm().GetScore(), before + 6);
}

TEST_F(GameFlowTest, HighScoreEqualIsNotNewOneMoreReplacesIt) {
    // No relaunch follows, so this also requires that the record is looked up after launch. Three
    // lamps at level 1 give 3 points, a tie, and the single lamp after the continue makes it 4.
    PlayerPrefs::SetInt("HighScore", 3);
    StartAndReachPlay();
    Hits(3);
    gm().EndGame();
    EXPECT_FALSE(UIManager::instance->endGameNewHighScoreText->activeSelf());
    EXPECT_EQ(UIManager::instance->endGameScoreText->text, "3");
    EXPECT_EQ(PlayerPrefs::GetInt("HighScore"), 3);
    gm().ContinueGame(true);
    Hit();
    gm().EndGame();
    EXPECT_TRUE(UIManager::instance->endGameNewHighScoreText->activeSelf());
    EXPECT_EQ(PlayerPrefs::GetInt("HighScore"), 4);
    EXPECT_EQ(UIManager::instance->OpenPanel(), Panel::EndGame);
}

TEST_F(GameFlowTest, ContinueResumesTheSameRingWithOneShotPerUnlitLampOncePerRun) {
    StartAndReachPlay();
    Hits(7);
    gm().EndGame();
    EXPECT_EQ(state(), GameState::Dead);
    EXPECT_TRUE(gm().canContinue);
    // False stands for a video that was not watched to its end. The run stays dead and the panel
    // offers the restart instead of the continue.
    gm().ContinueGame(false);
    EXPECT_EQ(state(), GameState::Dead);
    EXPECT_TRUE(UIManager::instance->tapToRestartButton->activeSelf());
    EXPECT_FALSE(UIManager::instance->continueButton->activeSelf());
    EXPECT_TRUE(gm().canContinue) << "a skipped video keeps the allowance";

    gm().ContinueGame(true);
    EXPECT_EQ(state(), GameState::GamePlay);
    EXPECT_FALSE(gm().canContinue);
    // A ring has 20 lamps, so 7 lit ones leave 13 unlit, and the bullets are set to that same
    // number.
    EXPECT_EQ(PlayerShootManager::instance->totalbullets, 13);
    EXPECT_EQ(ring(0).remainingLambs, 13) << "lit lamps stay lit";
    EXPECT_EQ(levels().currentLevelTurnObjectIndex, 0);

    CompleteLevel();  // neither hand-overs nor a level-up give the continue back
    EXPECT_FALSE(gm().canContinue);
}

TEST_F(GameFlowTest, DyingKeepsTheStoredLevelAndTheMenuClearsTheRun) {
    StartAndReachPlay();
    CompleteLevel();
    Hits(4);
    gm().EndGame();
    auto& ads = *AdManager::instance;
    // The counts are taken after EndGame, so the checks below see just the requests made by
    // opening the menu.
    const int banners = ads.bannerRequests, inters = ads.interstitialRequests;
    gm().OpenMenu();
    EXPECT_EQ(ads.bannerRequests, banners + 1);
    EXPECT_EQ(ads.interstitialRequests, inters + 1);
    EXPECT_EQ(gm().GetScore(), 0);
    EXPECT_EQ(state(), GameState::Dead);
    EXPECT_EQ(UIManager::instance->OpenPanel(), Panel::Menu);
    // The enemy group is looked at one frame later, once the removal has had a frame to take
    // effect.
    Step();
    EXPECT_FALSE(EnemyManager::instance->currentEnemyCenter) << "the group is removed at once";
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(ring(i).gameObject->activeSelf());
        EXPECT_EQ(ring(i).remainingLambs, 20);
    }
    // The new run keeps the level reached but starts at its first ring, with all lamps unlit
    // again.
    gm().StartGame();
    EXPECT_EQ(gm().level, 2);
    EXPECT_EQ(levels().currentLevelTurnObjectIndex, 0);
    ASSERT_TRUE(RunUntilPlay());
    EXPECT_EQ(ring(0).remainingLambs, 20);
}

struct InterstitialCase {
    int group;
    std::vector<int> askedOnReaching;  // levels 2..5
};

// GoogleTest finds this overload through the type's namespace and uses it to show the parameter in
// failure messages. Without it the struct would be printed as raw bytes.
void PrintTo(const InterstitialCase& c, std::ostream* os) {
    *os << "group " << c.group << " asks on reaching";
    for (int level : c.askedOnReaching) *os << ' ' << level;
}

class InterstitialRuleTest : public GameFlowTest, public ::testing::WithParamInterface<InterstitialCase> {};

TEST_P(InterstitialRuleTest, GroupTwoAsksOnlyOnEvenLevels) {
    // The group is set after launch and overrides the one the game has at that point. It has to be
    // in place before the first level is completed.
    AnalyticsManager::instance->endLevelInterstitialGroup = GetParam().group;
    StartAndReachPlay();
    std::vector<int> asked;
    for (int reached = 2; reached <= 5; ++reached) {
        // Every pass completes exactly one level, so `reached` matches the level the game has just
        // entered. Comparing the counter before and after tells whether that step asked for an ad.
        const int before = AdManager::instance->interstitialRequests;
        CompleteLevel();
        if (AdManager::instance->interstitialRequests > before) asked.push_back(reached);
    }
    EXPECT_EQ(asked, GetParam().askedOnReaching);
}

INSTANTIATE_TEST_SUITE_P(Groups, InterstitialRuleTest,
                         ::testing::Values(InterstitialCase{2, {2, 4}}, InterstitialCase{1, {2, 3, 4, 5}},
                                           InterstitialCase{0, {2, 3, 4, 5}}, InterstitialCase{-1, {2, 3, 4, 5}}),
                         [](const ::testing::TestParamInfo<InterstitialCase>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the minus sign has to be spelled out: -1 becomes
                             // group_minus_1.
                             const int g = info.param.group;
                             return g < 0 ? "group_minus_" + std::to_string(-g) : "group_" + std::to_string(g);
                         });

TEST_F(GameFlowTest, QuitPanelDuringPlayPausesAndRestoresTheRun) {
    StartAndReachPlay();
    Hits(3);
    gm().OpenedQuitPanel();
    EXPECT_EQ(state(), GameState::QuitPopUp);
    // The target angle is recorded with the pop-up already open, so a turn caused by the next hit
    // would show as a change.
    const float target = ring(0).GetTargetRotation().z;
    Hit();  // a bullet arriving while the panel is open: no turn outside GamePlay
    EXPECT_FLOAT_EQ(ring(0).GetTargetRotation().z, target);
    gm().OpenedQuitPanel();  // a second open must not save QuitPopUp itself
    RunFor(1);
    gm().ClosedQuitPanel();
    EXPECT_EQ(state(), GameState::GamePlay);
    // Three hits before the pop-up and one beneath it: the late bullet turns nothing, but it still
    // scores.
    EXPECT_EQ(gm().GetScore(), 4);
}

TEST_F(GameFlowTest, QuitPanelDuringAHandOverRestoresTheStateTheFlowSetMeanwhile) {
    StartAndReachPlay();
    FinishRing();
    ASSERT_EQ(state(), GameState::ClearPart);
    gm().OpenedQuitPanel();
    RunFor(4);  // the hand-over and the screw-in go on and reach play
    EXPECT_EQ(state(), GameState::QuitPopUp) << "nothing gated on GamePlay runs while the panel is open";
    // While the pop-up is open, the flow's state changes go into the saved state. That is why
    // closing gives GamePlay here and not the ClearPart that was current when it opened.
    EXPECT_EQ(gm().GetStateFlag(), GameState::GamePlay);
    EXPECT_EQ(levels().currentLevelTurnObjectIndex, 1);
    gm().ClosedQuitPanel();
    EXPECT_EQ(state(), GameState::GamePlay);

    // One lamp of the second ring is left, so the hit beneath the pop-up finishes it and starts a
    // whole hand-over to the third ring.
    Hits(19);
    gm().OpenedQuitPanel();
    Hit();  // the last lamp can still arrive from a bullet already in flight
    RunFor(5);
    gm().ClosedQuitPanel();
    EXPECT_EQ(state(), GameState::GamePlay) << "the next ring came in while the panel was open";
    EXPECT_EQ(levels().currentLevelTurnObjectIndex, 2);
}

TEST_F(GameFlowTest, LevelPastTheEndOfTheTableReplaysItsTopLevel) {
    PlayerPrefs::SetInt("Level", 1001);
    Relaunch();
    StartAndReachPlay();
    // The second ring's record is two further on, 5996, so rings still advance inside the repeated
    // level.
    EXPECT_EQ(EnemyManager::instance->currentRecordIndex, 5994);
    FinishRing();
    ASSERT_TRUE(RunUntilPlay());
    EXPECT_EQ(EnemyManager::instance->currentRecordIndex, 5996);
    // Addresses are compared: the manager must point at the entry in the level table itself, not
    // at a copy with equal values.
    EXPECT_EQ(EnemyManager::instance->currentLevel, &JSONManager::instance->GetLevelValues(5996));
}

TEST_F(GameFlowTest, TheRunsEventsReachTheAnalyticsPackageInOrder) {
    using Zentrofa::Analytics::Analytics;
    // The event log may already hold entries, so only those added after this point are examined.
    const size_t before = Analytics::EventLog().size();
    StartAndReachPlay();
    FinishRing();
    ASSERT_TRUE(RunUntilPlay());
    Hits(3);
    BonusManager::instance->UseBonus();
    gm().EndGame();
    gm().ContinueGame(true);
    std::vector<std::string> seen;
    for (size_t i = before; i < Analytics::EventLog().size(); ++i) {
        const std::string& r = Analytics::EventLog()[i];
        // The event type runs from character 9 to the next quote. The level is looked for under
        // either of two keys, and 12 and 9 are the lengths of the searched texts, so the value
        // starts right behind them. Three characters are enough for ids such as 102.
        const auto type = r.substr(9, r.find('"', 9) - 9);
        const auto idAt = r.find("\"level_id\":\"");
        const auto levelAt = r.find("\"Level\":\"");
        std::string id = idAt != std::string::npos ? r.substr(idAt + 12, 3) : levelAt != std::string::npos ? r.substr(levelAt + 9, 3) : "";
        if (type == "level_failed") {
            // The score is read here after the continue, which leaves it unchanged, so it still
            // equals the one sent when the run failed.
            EXPECT_NE(r.find("\"score\":" + std::to_string(gm().GetScore()) + ",\"level_id\":\"102\""), std::string::npos) << r;
        }
        seen.push_back(type + " " + id);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"level_start 101", "level_success 101", "level_start 102", "BonusUsed 102",
                                              "level_failed 102", "level_resumed 102"}));
    EXPECT_EQ(AnalyticsManager::instance->endLevelInterstitialGroup,
              Analytics::GetGroupForABTest("levelEndInterstitial"));
}

// Each order leaves the quit pop-up open when the menu opens, which hides its
// panel; the next run must then play, not wait on a hidden pop-up.
class HiddenQuitPanelTest;
// The parameters are created before any test object exists, so each path receives the running test
// as an argument. Lambdas without captures convert to this plain function pointer.
struct HiddenQuitPanelCase {
    const char* order;
    void (*reachPlay)(HiddenQuitPanelTest&);
};

void PrintTo(const HiddenQuitPanelCase& c, std::ostream* os) { *os << c.order; }

// The paths are not members of the class and could not call the protected helpers of GameFlowTest.
// The using declarations make the ones they need public.
class HiddenQuitPanelTest : public GameFlowTest, public ::testing::WithParamInterface<HiddenQuitPanelCase> {
public:
    void StartFromTheMenu() {
        RunFor(1);  // a rewarded video has loaded
        ASSERT_TRUE(Click("StartButton"));
        ASSERT_TRUE(RunUntilPlay());
    }
    using GameFlowTest::Back;
    using GameFlowTest::Click;
    using GameFlowTest::DieAndShowTheRestartControl;
};

TEST_P(HiddenQuitPanelTest, APathThatHidesTheQuitPanelEndsItsStateAndTheShipFires) {
    GetParam().reachPlay(*this);
    // On a timeout the message gives both the current and the saved state, which shows whether the
    // run hangs in the pop-up state.
    ASSERT_TRUE(RunUntilPlay()) << "state " << static_cast<int>(state()) << ", saved "
                                << static_cast<int>(gm().GetStateFlag());
    EXPECT_FALSE(UIManager::instance->quitGamePanel->activeSelf());
    EXPECT_TRUE(HoldFires()) << "the ship fires";
    // The first press opens the pop-up and the second closes it. This proves that the earlier,
    // hidden pop-up left nothing behind that blocks a normal pause.
    Back();
    EXPECT_EQ(state(), GameState::QuitPopUp) << "the back button still opens the pop-up";
    Back();
    EXPECT_EQ(state(), GameState::GamePlay);
}

// The order text also serves as the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Orders, HiddenQuitPanelTest,
    ::testing::Values(
        HiddenQuitPanelCase{"EndPanelBackRestartStart",
                            [](HiddenQuitPanelTest& t) {
                                // Here the pop-up opens over the end panel, when the run is
                                // already dead, and the restart control is then clicked beneath
                                // it.
                                t.StartFromTheMenu();
                                t.DieAndShowTheRestartControl();
                                t.Back();
                                ASSERT_TRUE(t.Click("TapToRestartButton"));
                                ASSERT_TRUE(t.Click("StartButton"));
                            }},
        // The run ends while the pop-up is open, as the autoplay session ends one at its time limit.
        HiddenQuitPanelCase{"BackDuringPlayThenMenu",
                            [](HiddenQuitPanelTest& t) {
                                t.StartFromTheMenu();
                                t.Back();
                                t.DieAndShowTheRestartControl();
                                ASSERT_TRUE(t.Click("TapToRestartButton"));
                                ASSERT_TRUE(t.Click("StartButton"));
                            }}),
    [](const ::testing::TestParamInfo<HiddenQuitPanelCase>& info) { return info.param.order; });

// The game panel leaves an open quit pop-up as it is: the run goes on beneath
// it in the pop-up state, and the pop-up's BACK resumes play.
TEST_F(GameFlowTest, TheGamePanelLeavesAnOpenQuitPopUpOpenAndBackThenResumesPlay) {
    // These paths are built inside the test and capture it, so they need std::function. They can
    // call the protected helpers directly.
    const struct {
        const char* order;
        std::function<void()> reach;  // ends with the pop-up opened before the game panel shows
    } cases[] = {
        {"back during the continue video, which pays",
         [this] {
             RunFor(1);  // a rewarded video has loaded
             ASSERT_TRUE(Click("StartButton"));
             ASSERT_TRUE(RunUntilPlay());
             DieAndShowTheRestartControl();
             ASSERT_TRUE(Click("ContinueButton"));
             // The pop-up opens while the video is still playing. The reward then arrives beneath
             // it and must resume the run without closing it.
             Back();
             RunFor(device::AdsSdk::behaviour.videoLength + 0.5);  // watched to its end
         }},
        {"back on the menu, then a scripted start beneath the pop-up",
         [this] {
             // The saved state is Dead at this point. The start must replace it, so that three
             // seconds later GamePlay is what waits beneath the pop-up.
             Back();
             ASSERT_TRUE(Click("StartButton"));
             RunFor(3);  // the first ring is in
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        Relaunch();
        c.reach();
        EXPECT_EQ(UIManager::instance->OpenPanel(), Panel::Game);
        EXPECT_TRUE(UIManager::instance->quitGamePanel->activeSelf()) << "the pop-up is still open";
        EXPECT_EQ(state(), GameState::QuitPopUp);
        EXPECT_EQ(gm().GetStateFlag(), GameState::GamePlay) << "play waits beneath it";
        // Clicking the pop-up's own button has to bring back the saved GamePlay and hide the
        // panel. Firing then shows that input works again.
        ASSERT_TRUE(Click("ContinueFromQuitButton"));
        EXPECT_EQ(state(), GameState::GamePlay);
        EXPECT_FALSE(UIManager::instance->quitGamePanel->activeSelf());
        EXPECT_TRUE(HoldFires()) << "the ship fires";
    }
}

TEST_F(GameFlowTest, ClosingTheQuitPanelRestoresASavedStateOtherThanPlay) {
    const struct {
        const char* where;
        std::function<void()> reach;
        GameState saved;
    } cases[] = {
        {"menu", [] {}, GameState::Dead},
        {"end-of-game panel", [this] { ReachTheEndPanel(); }, GameState::Dead},
        {"hand-over", [this] { ReachAHandOver(); }, GameState::ClearPart},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        // Each case starts from a new launch, so a run left dead or in a hand-over does not carry
        // over into the next one.
        Relaunch();
        c.reach();
        ASSERT_EQ(state(), c.saved);
        Back();
        ASSERT_EQ(state(), GameState::QuitPopUp);
        // Three frames are far shorter than the one-second wait of a hand-over, so the flow has
        // not moved on and ClearPart is still the state to restore.
        Step(3);
        Back();
        EXPECT_EQ(state(), c.saved);
    }
}
