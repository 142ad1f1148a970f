/*
 * Drives a real level through the game fixture and checks what a ring of twenty lamps does when
 * hit. A hit lights one lamp, fills the level bar, and moves a target angle that the ring then
 * follows by tween or frame by frame. The last lamp hands over to the next ring, whose lamps screw
 * in while the platform lamps light up in a chain. Resetting a ring and recycling it through the
 * pool are checked as well, since a reused ring must show no trace of its last run.
 */
#include <gtest/gtest.h>

#include "engine/render/Animator.h"
#include "engine/render/MeshRenderer.h"
#include "game/level/NewTargetObject.h"
#include "game/level/Platform.h"
#include "game/level/TurningObjectPool.h"
#include "presentation/ColorManager.h"
#include "engine/ui/UI.h"
#include "presentation/UIManager.h"
#include "support/GameFixture.h"

using namespace glowshot;
using engine::Color;
using engine::DeltaDegrees;

class TurningRingTest : public testing_support::GameFixture {
protected:
    // Tests start in play with the first ring ready, because hits before that point would not
    // exercise the same path.
    void SetUp() override {
        GameFixture::SetUp();
        gm().StartGame();
        ASSERT_TRUE(RunUntilPlay());
    }
    // The angle is relative to the ring's start and wrapped, so larger turns are compared through
    // DeltaDegrees, which treats 0 and 360 as the same direction.
    float TurnedBy(TurningObjectManager& r) {
        return engine::WrapDegrees(r.transform().eulerAngles().z - r.GetStartRotation().z);
    }
    // Reads the material held by the ColorManager, which the small lamps share, not a copy
    // belonging to one ring.
    engine::Color TintOf() { return ColorManager::instance->smallLetLampMaterial->GetColor("_TintColor"); }
};

TEST_F(TurningRingTest, FirstHitLightsTheLastLampAndTintsTheSmallLampsOnce) {
    TurningObjectManager& r = ring(0);
    const Color first{0.1f, 0.9f, 0.3f, 0.7f};
    Hit(first);
    EXPECT_TRUE(r.childLambs[19]->isLit());
    EXPECT_FALSE(r.childLambs[18]->isLit());
    // Red, green and blue come from the hit, while its opacity of 0.7 is replaced by 0.22.
    EXPECT_EQ(TintOf(), (Color{0.1f, 0.9f, 0.3f, 0.22f}));
    Hit(Color{1, 0, 0, 0.7f});
    EXPECT_TRUE(r.childLambs[18]->isLit());
    EXPECT_EQ(TintOf(), (Color{0.1f, 0.9f, 0.3f, 0.22f})) << "later hits keep the ring's tint";
    auto glass = r.childLambs[19]->mainGlassRenderer->sharedMaterials();
    ASSERT_EQ(glass.size(), 2u);
    EXPECT_EQ(glass[1]->GetColor("_Tint"), first);
    EXPECT_EQ(glass[1]->GetFloat("_GlassTint"), 1);
    EXPECT_NE(glass[1], ColorManager::instance->glassMaterial) << "a copy, never the shared glass";
}

TEST_F(TurningRingTest, EachHitFillsTheBarByATwentiethAndTurnsEighteenDegrees) {
    TurningObjectManager& r = ring(0);
    for (int k = 1; k <= 19; ++k) {
        Hit();
        EXPECT_FLOAT_EQ(UIManager::instance->levelBars[0]->fillAmount, k / 20.0f);
        // The target is not wrapped: after 19 hits it stands 19 × 18 = 342 degrees past the start.
        EXPECT_NEAR(r.GetTargetRotation().z - r.GetStartRotation().z, 18.0f * k, 1e-3);
        // Ten frames let the turn finish, so the next check sees the ring at rest on its target.
        Step(10);
        EXPECT_NEAR(DeltaDegrees(TurnedBy(r), engine::WrapDegrees(18.0f * k)), 0, 0.01f) << "after hit " << k;
    }
    Hit();
    EXPECT_FLOAT_EQ(UIManager::instance->levelBars[0]->fillAmount, 1.0f);
    EXPECT_EQ(r.remainingLambs, 0);
    EXPECT_EQ(levels().currentLevelTurnObjectIndex, 1) << "the twentieth lamp brings the next ring";
    EXPECT_NEAR(r.GetTargetRotation().z - r.GetStartRotation().z, 342, 1e-3) << "no turn on the last lamp";
}

TEST_F(TurningRingTest, TwoQuickHitsInTweenModeEndThirtySixDegreesOn) {
    TurningObjectManager& r = ring(0);
    ASSERT_FALSE(r.rotateWithOutTween);
    Hit();
    Step(2);  // the first turn is under way
    // This hit lands in mid-turn. The new target has to build on the old target, 18 + 18 = 36;
    // building on the angle reached so far would leave the ring short.
    Hit();
    Step(20);
    EXPECT_NEAR(DeltaDegrees(TurnedBy(r), 36), 0, 0.01f);
}

TEST_F(TurningRingTest, PerFrameModeApproachesWithoutOvershootInEveryState) {
    TurningObjectManager& r = ring(0);
    r.rotateWithOutTween = true;
    Hit();
    float last = 0;
    // The turned angle may not fall from one frame to the next nor pass 18, apart from a small
    // rounding margin.
    for (int i = 0; i < 60; ++i) {
        Step();
        const float turned = TurnedBy(r);
        EXPECT_GE(turned + 1e-3f, last);
        EXPECT_LE(turned, 18.0f + 1e-3f);
        last = turned;
    }
    EXPECT_NEAR(last, 18, 0.05f);
    Hit();
    gm().EndGame();  // the target stays; the ring still reaches it outside GamePlay
    RunFor(2);
    EXPECT_NEAR(TurnedBy(r), 36, 0.05f);
}

TEST_F(TurningRingTest, RotateRingOutsideGamePlayLeavesTheTarget) {
    TurningObjectManager& r = ring(0);
    gm().EndGame();
    r.RotateRing();
    EXPECT_FLOAT_EQ(r.GetTargetRotation().z, r.GetStartRotation().z);
}

TEST_F(TurningRingTest, ScrewInShowsLampsInOrderAndEachMovesToItsSocket) {
    FinishRing();
    TurningObjectManager& next = ring(1);
    ASSERT_TRUE(RunUntil([&] { return next.childLambs[0]->gameObject->activeSelf(); }, 5));
    EXPECT_FALSE(next.childLambs[1]->gameObject->activeSelf());
    // A lamp's socket is its local origin, so a negative z means it has yet to move in.
    EXPECT_LT(next.childLambs[0]->transform().localPosition().z, 0) << "starts unscrewed";
    ASSERT_TRUE(RunUntilPlay());
    for (auto* lamp : next.childLambs) EXPECT_TRUE(lamp->gameObject->activeSelf());
    // Play can begin while the last lamps are still moving, so they get time to arrive.
    RunFor(0.6);
    for (auto* lamp : next.childLambs) EXPECT_NEAR(glm::length(lamp->transform().localPosition()), 0, 1e-4);
}

TEST_F(TurningRingTest, ResetRingReturnsStartRotationHiddenUnlitLampsAndDarkPlatform) {
    Hits(5);
    Step(30);
    TurningObjectManager& r = ring(0);
    // Switched on by hand, so that the reset surely has a lit platform lamp to put out.
    r.platform->lowerLamps[0]->SetActive(true);
    r.SetToDefaultStatus();
    EXPECT_EQ(r.remainingLambs, 20);
    EXPECT_NEAR(DeltaDegrees(TurnedBy(r), 0), 0, 1e-3);
    EXPECT_EQ(r.GetTargetRotation(), r.GetStartRotation());
    EXPECT_FALSE(r.platform->lowerLamps[0]->activeSelf());
    EXPECT_FALSE(r.anim->enabled());
    for (auto* lamp : r.childLambs) {
        EXPECT_FALSE(lamp->gameObject->activeSelf());
        EXPECT_FALSE(lamp->isLit());
        EXPECT_EQ(lamp->transform().localPosition(), lamp->startPosition);
        EXPECT_FALSE(lamp->mainGlassRenderer->sharedMaterials()[1]->HasColor("_Tint")) << "untinted glass copy";
    }
}

TEST_F(TurningRingTest, PoolGrowsByThreeWhenEmptyAndHandsOutTheTemplateRotation) {
    auto& pool = *TurningObjectPool::instance;
    EXPECT_EQ(pool.createdCount(), 3);
    EXPECT_EQ(pool.pooledCount(), 0);
    // The three rings made at the start are all in use, so this request creates three more, hands
    // one out and leaves two in the pool.
    TurningObjectManager* fourth = pool.GetTurningObjectFromPool(engine::Vector3(0, 500, 12));
    EXPECT_EQ(pool.createdCount(), 6);
    EXPECT_EQ(pool.pooledCount(), 2);
    // Turned away from the template on purpose: the pool has to undo this before it hands the ring
    // out again.
    fourth->transform().SetEulerAngles(engine::Vector3(0, 0, 90));
    pool.AddTurningObjectToPool(fourth);
    pool.AddTurningObjectToPool(fourth);  // a second return must not queue it twice
    EXPECT_EQ(pool.pooledCount(), 3);
    TurningObjectManager* again = nullptr;
    // Two rings were waiting before this one came back, so the third request is the one that
    // returns it.
    for (int i = 0; i < 3; ++i) again = pool.GetTurningObjectFromPool(engine::Vector3(0, 0, 0));
    EXPECT_EQ(again, fourth) << "oldest first";
    EXPECT_NEAR(engine::AngleBetween(again->transform().rotation(), engine::kIdentity), 0, 1e-3);
    EXPECT_TRUE(again->gameObject->activeSelf());
}

TEST_F(TurningRingTest, PlatformFollowsItsRingUprightAndLightsItsChainToTheNextRing) {
    TurningObjectManager& first = ring(0);
    Platform& p0 = *first.platform;
    Platform& p1 = *ring(1).platform;
    EXPECT_EQ(p0.gameObject->parent(), nullptr) << "detached when the ring started";
    for (auto* lamp : p0.lowerLamps) EXPECT_TRUE(lamp->activeSelf()) << "lit when the level's first ring came in";
    Hits(5);
    Step(20);
    EXPECT_NEAR(engine::AngleBetween(p0.transform().rotation(), engine::kIdentity), 0, 1e-4);
    // The offset is added unrotated, so the platform keeps its place beside the ring however far
    // the ring has turned.
    EXPECT_NEAR(glm::length(p0.transform().position() - (first.transform().position() + p0.offset)), 0, 1e-4);

    // With the five hits above this makes twenty, which finishes the ring.
    Hits(15);
    RunFor(1.05);  // the move is asked for: the finished ring's chain starts
    // The chain runs from the back of the center row to the front, so early on the back lamp is
    // lit and the front one still dark.
    EXPECT_TRUE(p0.centerLamps.back()->activeSelf());
    EXPECT_FALSE(p0.centerLamps.front()->activeSelf());
    // The rows light one after another, so their times add up: 0.075 seconds for a center lamp and
    // 0.05 for a lamp in either of the other rows.
    const double chain = p0.centerLamps.size() * 0.075 + p0.upperLamps.size() * 0.05 + p1.lowerLamps.size() * 0.05;
    RunFor(chain + 0.1);
    for (auto* row : {&p0.centerLamps, &p0.upperLamps, &p1.lowerLamps})
        for (auto* lamp : *row) EXPECT_TRUE(lamp->activeSelf());
    ASSERT_TRUE(RunUntilPlay());
    EXPECT_NEAR(p1.transform().position().y, 1 + p1.offset.y, 1e-3) << "follows its ring down";
}
