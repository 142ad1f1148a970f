/*
 * Steps the built game scene to chosen moments and reads its objects, to check how a hit lamp
 * glows and how platform rows light up. The fixture's set-up starts a game and waits for play, so
 * the tests find rings and platforms already laid out. The platform tests first darken the rows
 * they observe, because a change from dark to lit is what shows the order and timing.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/Debug.h"
#include "engine/render/MeshRenderer.h"
#include "game/level/NewTargetObject.h"
#include "game/level/Platform.h"
#include "presentation/ColorManager.h"
#include "support/GameFixture.h"

using namespace glowshot;

class LampAndPlatformTest : public testing_support::GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        gm().StartGame();
        ASSERT_TRUE(RunUntilPlay());
    }
    float GlowAlpha(NewTargetObject& lamp) { return lamp.mainGlowRenderer->material().GetColor("_Color").a; }
};

TEST_F(LampAndPlatformTest, GlowPulsesUpThenRestsAndOnlyGlassSlotOneChanges) {
    // The first hit of a run lands on index 19 of the first ring, so this is the lamp whose
    // materials change.
    NewTargetObject& lamp = *ring(0).childLambs[19];
    auto slot0 = lamp.mainGlassRenderer->sharedMaterials()[0];
    Hit(engine::Color{0.2f, 0.4f, 0.6f, 0.7f});
    EXPECT_FLOAT_EQ(GlowAlpha(lamp), 0.7f) << "the light colour's own alpha until the pulse steps";
    RunFor(0.2);
    EXPECT_NEAR(GlowAlpha(lamp), lamp.effecAlpha, 0.06f);
    RunFor(0.4);
    EXPECT_FLOAT_EQ(GlowAlpha(lamp), lamp.normalAlpha);
    const auto c = lamp.mainGlowRenderer->material().GetColor("_Color");
    EXPECT_FLOAT_EQ(c.r, 0.2f);
    EXPECT_FLOAT_EQ(c.b, 0.6f);
    EXPECT_EQ(lamp.mainGlassRenderer->sharedMaterials()[0], slot0) << "slot 0 is never touched";
    EXPECT_TRUE(lamp.tungstenGlow->activeSelf());
    EXPECT_FALSE(lamp.tungstenDefault->activeSelf());
}

TEST_F(LampAndPlatformTest, ALampResetBeforeItWasShownStaysAtItsUnscrewedPlace) {
    TurningObjectManager& third = ring(2);  // laid out, never presented
    NewTargetObject& lamp = *third.childLambs[0];
    third.SetToDefaultStatus();
    EXPECT_FALSE(lamp.gameObject->activeSelf());
    EXPECT_EQ(lamp.transform().localPosition(), lamp.startPosition);
    // A negative z tells the start position apart from the origin, so the equality above cannot
    // pass on a lamp left at zero.
    EXPECT_LT(lamp.startPosition.z, 0);
    EXPECT_FALSE(lamp.mainGlassRenderer->sharedMaterials()[1]->HasColor("_Tint"));
}

TEST_F(LampAndPlatformTest, PlatformRowsLightOneByOneWithWaitsReadAfresh) {
    Platform& p = *ring(1).platform;
    p.CloseAllLamps();
    p.LightLowerLamps();
    const size_t n = p.lowerLamps.size();
    EXPECT_TRUE(p.lowerLamps[n - 1]->activeSelf()) << "the first lamp lights at once";
    EXPECT_FALSE(p.lowerLamps[n - 2]->activeSelf());
    RunFor(0.05);  // 0.1 / multiplier 2
    EXPECT_TRUE(p.lowerLamps[n - 2]->activeSelf());
    EXPECT_FALSE(p.lowerLamps[n - 3]->activeSelf());
    // The multiplier changes at 0.05 s while a 0.05 s wait is already running, so that wait keeps
    // its length and lamp n - 3 lights at 0.10 s. The next wait reads 1 and lasts 0.1 / 1 = 0.1 s,
    // so lamp n - 4 is still dark at 0.15 s and lit at 0.20 s.
    levels().timeMultiplier = 1;  // the next waits take 0.1 s
    RunFor(0.05);
    EXPECT_TRUE(p.lowerLamps[n - 3]->activeSelf());
    RunFor(0.05);
    EXPECT_FALSE(p.lowerLamps[n - 4]->activeSelf());
    RunFor(0.05);
    EXPECT_TRUE(p.lowerLamps[n - 4]->activeSelf());
}

TEST_F(LampAndPlatformTest, EmptyRowsHandOverAtOnceAndNoNextPlatformEndsTheChain) {
    Platform& p = *ring(0).platform;
    Platform& next = *ring(1).platform;
    p.CloseAllLamps();
    next.CloseAllLamps();
    auto centre = p.centerLamps;
    p.centerLamps.clear();
    p.LightCenterLamps(&next);
    EXPECT_TRUE(p.upperLamps[0]->activeSelf()) << "an empty centre row hands over in the same step";
    // Each upper lamp costs one wait of 0.1 / 2 = 0.05 s, and the extra 0.02 s leaves room for a
    // frame of rounding before the next platform's lower row starts from its back.
    RunFor(p.upperLamps.size() * 0.05 + 0.02);
    EXPECT_TRUE(next.lowerLamps.back()->activeSelf());
    p.centerLamps = centre;
    p.CloseAllLamps();
    next.CloseAllLamps();
    p.LightUpperLamps(nullptr);
    RunFor(2);
    EXPECT_TRUE(p.upperLamps.back()->activeSelf());
    EXPECT_FALSE(next.lowerLamps.back()->activeSelf());
}
