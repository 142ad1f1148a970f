/*
 * Drives the ship's shooting through the whole scene and checks when shots leave, what stops them
 * and what they do to the ring. SetUp starts a run and waits for play, then each test feeds
 * presses to the loop, steps whole frames and reads the ship's remaining bullets, flags and sound
 * counts. The first group uses the runner's scripted input, which has presses but no positions.
 * ShooterPointerTest swaps in a pointer with screen positions, because there the place of a press
 * decides whether the ship may react. Bullet counts can only be compared within one ring, since a
 * new ring starts again at twenty.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/Screen.h"
#include "engine/render/Animator.h"
#include "engine/ui/UILayout.h"
#include "engine/render/Effects.h"
#include "game/shooting/BonusManager.h"
#include "game/shooting/Bullet.h"
#include "game/shooting/BulletPool.h"
#include "game/shooting/EnemyManager.h"
#include "game/shooting/PlayerShootManager.h"
#include "engine/render/MeshRenderer.h"
#include "game/level/NewTargetObject.h"
#include "presentation/AudioManager.h"
#include "presentation/ColorManager.h"
#include "support/GameFixture.h"
#include "support/PointerInput.h"

using namespace glowshot;

// Firing through the real scene, with the ring's enemies taken away so every bullet lands.
class ShooterTest : public testing_support::GameFixture {
protected:
    // The order matters: the base fixture builds what gm() and the runner need, and the enemies
    // are removed once the ring is in play. A ring that comes later in a test needs the same
    // removal again, as the hand-over test does.
    void SetUp() override {
        GameFixture::SetUp();
        gm().StartGame();
        ASSERT_TRUE(RunUntilPlay());
        EnemyManager::instance->DestroyEnemyDirectly();
    }
    PlayerShootManager& ship() { return *PlayerShootManager::instance; }
    engine::ScriptedInput& input() { return runner->input(); }
    // A running total of how often the animation was triggered, so a test has to compare it with
    // an earlier value to notice a new flash.
    int Lightnings() { return ship().lightningAnim->TriggerCount("Lightning"); }
};

TEST_F(ShooterTest, HoldingFiresEveryShootRateAndReleasingStops) {
    input().Press();
    Step();
    EXPECT_EQ(ship().totalbullets, 20) << "the cool-down of a fresh ring has not passed";
    // Frames per shot at 60 frames a second, rounded up because a shot can only leave on a frame.
    // The small subtraction absorbs float error: a product of 12.0002 gives 12 frames, not 13.
    const int perShot = static_cast<int>(std::ceil(ship().shootRate * 60 - 1e-3));
    // One frame of the cool-down went by in the step above, so perShot - 1 more complete it and
    // the first bullet leaves.
    Step(perShot - 1);
    EXPECT_EQ(ship().totalbullets, 19);
    Step(perShot);
    EXPECT_EQ(ship().totalbullets, 18);
    input().Release();
    // Three cool-downs without a press: the count must stand still while the next shot becomes
    // ready.
    Step(perShot * 3);
    EXPECT_EQ(ship().totalbullets, 18);
    EXPECT_TRUE(ship().isBulletReady) << "a ready shot waits for the next press";
    input().Press();
    Step();
    EXPECT_EQ(ship().totalbullets, 17) << "the press fires at once";
    // Three bullets have left, 20 down to 17, and each has played its sound once.
    EXPECT_EQ(AudioManager::instance->PlayedCount("Laser"), 3);
}

TEST_F(ShooterTest, PressAndReleaseInOneFrameKeepsFiring) {
    // Both edges fall into one frame. The release must not cancel the press, so the ship goes on
    // firing and spends more than three bullets within the second.
    input().Tap();
    RunFor(1.0);
    EXPECT_TRUE(ship().canFire);
    EXPECT_LT(ship().totalbullets, 17);
}

TEST_F(ShooterTest, LightningFollowsTheShotsLeft) {
    input().Press();
    std::vector<int> leftAtLightning;
    int seen = 0;
    while (state() == GameState::GamePlay && ship().totalbullets > 0) {
        Step();
        // The count is read after the step, so it already excludes the bullet that set off the
        // flash. The shot that reaches 0 is still recorded, because the loop condition is tested
        // only after this body.
        if (Lightnings() > seen) {
            seen = Lightnings();
            leftAtLightning.push_back(ship().totalbullets);
        }
    }
    EXPECT_EQ(leftAtLightning, (std::vector<int>{18, 12, 6, 0}));
}

TEST_F(ShooterTest, AFingerHeldThroughAHandOverDoesNotFireOnTheNextRing) {
    input().Press();
    // Waits for the held fire to finish the ring. The input is not released here, so the press is
    // still down when the next ring starts.
    ASSERT_TRUE(RunUntil([&] { return state() == GameState::ClearPart; }, 10));
    ASSERT_TRUE(RunUntilPlay());
    EnemyManager::instance->DestroyEnemyDirectly();
    RunFor(1.0);
    EXPECT_EQ(ship().totalbullets, 20);
    EXPECT_FALSE(ship().canFire);
    // Only a new press counts on the new ring. The cool-down ran out during the second of waiting,
    // so that press fires on its first frame and leaves 19.
    input().Release();
    Step();
    input().Press();
    Step();
    EXPECT_EQ(ship().totalbullets, 19);
}

TEST_F(ShooterTest, PressesOutsidePlayAreNotSeen) {
    gm().OpenedQuitPanel();
    // The press begins while the quit panel is open and stays down after it closes. Neither the
    // half second under the panel nor the half second of resumed play may turn it into fire.
    input().Press();
    Step(30);
    gm().ClosedQuitPanel();
    Step(30);
    EXPECT_FALSE(ship().canFire);
    EXPECT_EQ(ship().totalbullets, 20);
}

TEST_F(ShooterTest, BonusShotBurstsAtAThirdOfTheRateAndCarriesOverToTheNextRing) {
    BonusManager::instance->isBonusReady = true;
    Hits(17);  // three lamps left, as if seventeen shots had landed
    // Bullets and unlit lamps have to agree: with three of each, the third burst shot finishes the
    // ring and ends the loop below.
    ship().totalbullets = 3;
    ship().shootRate = 1.5f;  // a burst step (0.5 s) longer than a bullet's flight (0.26 s)
    BonusManager::instance->UseBonus();
    // A third of 1.5 s is 0.5 s, which makes 30 frames at 60 frames a second.
    const int burstFrames = static_cast<int>(std::ceil(ship().shootRate / 3 * 60 - 1e-3));
    std::vector<int64_t> shotFrames;
    int before = ship().totalbullets;
    while (state() == GameState::GamePlay) {
        Step();
        // A drop in the count marks a shot, and the frame number is stored so that the gaps can be
        // compared exactly. The count before is refreshed on each pass, so one shot is not
        // recorded twice.
        if (ship().totalbullets < before) shotFrames.push_back(engine::Time::frameCount());
        before = ship().totalbullets;
    }
    // Must stop the test on failure, since the lines below index three entries.
    ASSERT_EQ(shotFrames.size(), 3u);
    EXPECT_EQ(shotFrames[1] - shotFrames[0], burstFrames);
    EXPECT_EQ(shotFrames[2] - shotFrames[1], burstFrames);
    EXPECT_EQ(AudioManager::instance->PlayedCount("BonusLaser"), 3);
    EXPECT_TRUE(ship().canPowerShoot) << "the ring was done before the next cool-down";
    ASSERT_TRUE(RunUntilPlay());
    RunFor(0.5);
    EXPECT_LT(ship().totalbullets, 20) << "the next ring starts with an automatic burst";
    // The shots of the new ring come from the bonus carried over, not from a press, so the firing
    // flag stays off.
    EXPECT_FALSE(ship().canFire);
}

TEST_F(ShooterTest, ShipMovesToItsFiringPositionAndBackForTheMenu) {
    EXPECT_NEAR(glm::length(ship().transform().position() - ship().shootPosition), 0, 1e-4);
    gm().EndGame();
    gm().OpenMenu();
    // Compared exactly and without a step in between: opening the menu puts the ship back at once.
    EXPECT_EQ(ship().transform().position(), ship().animPosition);
}

TEST_F(ShooterTest, BulletsReachTheRingInTheirColourAndGrowThePoolBySeven) {
    auto& pool = *BulletPool::instance;
    EXPECT_EQ(pool.createdCount(), 7);
    const auto& scheme = *ColorManager::instance;
    // The expected colour is worked out before the first shot. The hue is held in degrees and the
    // conversion takes a fraction, so 180 becomes 0.5. Which hue applies depends on the two-colour
    // mode.
    engine::Color first = ColorManager::HsvToRgb((scheme.isIn2ColorMode ? scheme.startH : scheme.currentH) / 360, 1, 1);
    first.a = 0.7f;
    // Sets the flag directly in place of a press.
    ship().canFire = true;
    ship().shootRate = 0;  // a shot every frame, so eight fly at once
    for (int i = 0; i < 8; ++i) Step();
    // Seven bullets exist at first. The eighth in flight finds none free, so seven more are
    // created.
    EXPECT_EQ(pool.createdCount(), 14);
    // Twelve or fewer lamps left out of twenty means that at least eight bullets have landed.
    ASSERT_TRUE(RunUntil([&] { return ring(0).remainingLambs <= 12; }, 2));
    EXPECT_TRUE(ring(0).childLambs[19]->isLit());
    EXPECT_EQ(ring(0).childLambs[19]->mainGlassRenderer->sharedMaterials()[1]->GetColor("_Tint"), first)
        << "the lamp gets the scheme's colour, alpha 0.7 included";
    EXPECT_EQ(AudioManager::instance->PlayedCount("SwitchOn"), 20 - ring(0).remainingLambs);
}

// A window's pointer on the real screens: where a press goes down decides whose it is.
class ShooterPointerTest : public ShooterTest {
protected:
    void SetUp() override {
        ShooterTest::SetUp();
        // Done after the base SetUp, which needs no pointer. From here the loop reads this
        // pointer, so input() no longer steers the ship in these tests.
        runner->loop().SetInputSource(&pointer);
    }
    // Takes the position from the layout, so it also works for an object that is hidden at the
    // moment. The name must exist in the scene, as the result of Find is dereferenced.
    engine::Vector3 Centre(const char* object) {
        return testing_support::CentreOf(engine::Screen::CanvasToScreen(engine::UILayout::CanvasRect(*scene->Find(object))));
    }
    engine::Vector3 Field() { return engine::Screen::CanvasToScreen(engine::Vector3(540, 1000, 0)); }  // open play field
    // The back button, and the time the quit pop-up takes to open or close.
    void Back() {
        pointer.Back();
        RunFor(0.3);
    }
    void Click(engine::Vector3 at, int heldFrames) {
        pointer.Press(at);
        if (heldFrames > 0) {
            Step(heldFrames);
            pointer.Release(at);
        } else {
            pointer.Release(at);  // down and up between two frames
        }
        Step();
    }
    // Bullets spent during the time given. It holds only while the ring stays the same, because a
    // refill to twenty would make the difference wrong.
    int ShotsIn(double seconds) {
        const int before = ship().totalbullets;
        RunFor(seconds);
        return before - ship().totalbullets;
    }
    testing_support::PointerInput pointer;
};

TEST_F(ShooterPointerTest, APressThatBelongsToTheQuitPopUpNeverFiresTheShip) {
    // Each case opens the pop-up during play and closes it again by another route.
    const struct {
        const char* name;
        std::function<void()> act;  // ends with play resumed and the pointer up
    } cases[] = {
        {"an instant click on BACK", [this] { Back(); Click(Centre("ContinueFromQuitButton"), 0); }},
        {"a short click on BACK", [this] { Back(); Click(Centre("ContinueFromQuitButton"), 6); }},
        {"a hold released inside the pop-up, then the back key",
         [this] {
             // The hold starts on the field, so the ship is already firing when the pop-up opens.
             // The release then arrives while play is suspended and must still end the fire.
             pointer.Press(Field());
             Step(30);
             Back();
             pointer.Release(Centre("QuitText"));
             Step(5);
             Back();
         }},
        {"a hold released inside the pop-up, then BACK",
         [this] {
             pointer.Press(Field());
             Step(30);
             Back();
             pointer.Release(Field());
             Step(5);
             Click(Centre("ContinueFromQuitButton"), 3);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one scene, so each starts its own run and the end of the loop goes back
        // to the menu.
        gm().StartGame();  // a fresh ring with twenty shots
        ASSERT_TRUE(RunUntilPlay());
        EnemyManager::instance->DestroyEnemyDirectly();
        c.act();
        ASSERT_EQ(state(), GameState::GamePlay);
        EXPECT_EQ(ShotsIn(1), 0) << "the pointer is up: nothing fires";
        EXPECT_FALSE(ship().canFire);
        // The counter-check: without it, a ship that had stopped reacting altogether would pass
        // the lines above.
        pointer.Press(Field());
        EXPECT_GT(ShotsIn(0.5), 0) << "a new press on the play field fires";
        pointer.Release(Field());
        Step();
        gm().EndGame();
        gm().OpenMenu();
    }
}

TEST_F(ShooterPointerTest, AnInstantTapOnThePlayFieldOrTheHudStillKeepsFiring) {
    for (const char* place : {"field", "LevelBar1", "ScoreText"}) {
        SCOPED_TRACE(place);
        gm().StartGame();
        ASSERT_TRUE(RunUntilPlay());
        EnemyManager::instance->DestroyEnemyDirectly();
        // "field" is a marker for the open play field, the other two are scene objects. The
        // comparison goes through std::string because comparing two char pointers would compare
        // addresses. Zero held frames puts press and release between two frames.
        Click(std::string(place) == "field" ? Field() : Centre(place), 0);
        EXPECT_TRUE(ship().canFire) << "a press and a release in one frame: the press counts";
        EXPECT_GE(ShotsIn(1), 3);
        gm().EndGame();
        gm().OpenMenu();
    }
}
