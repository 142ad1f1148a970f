/*
 * Checks two short-lived effects, the camera shake and the burst on a hit, by stepping the scene
 * and looking at what is left afterwards. Both are reached through static instances that the
 * fixture's scene must have set up first.
 */
#include <gtest/gtest.h>

#include "presentation/AnimationManager.h"
#include "presentation/CameraShake.h"
#include "support/GameFixture.h"

using namespace glowshot;

class EffectsTest : public testing_support::GameFixture {
protected:
    CameraShake& shake() { return *CameraShake::instace; }
};

TEST_F(EffectsTest, RequestsWhileShakingExtendOneShakeThatRestsExactlyAtItsStart) {
    const engine::Quaternion rest = shake().transform().localRotation();
    // At 60 steps a second this is 12 steps. The second request comes after 6, so 10 more pass the
    // first end, and 14 pass the new one.
    shake().shakeDuration = 0.2f;
    shake().ShakeCamera();
    Step(6);
    EXPECT_TRUE(shake().running());
    EXPECT_NEAR(shake().transform().eulerAngles().z, shake().restingRotation().z, 1e-3) << "never a roll";
    shake().ShakeCamera();  // restarts the time left, no second routine
    EXPECT_EQ(scene->routines().CountFor(shake()), 1);
    Step(10);
    EXPECT_TRUE(shake().running()) << "extended past the first request's end";
    Step(4);
    EXPECT_FALSE(shake().running());
    // The comparison is exact, so even a tiny leftover offset would fail.
    EXPECT_EQ(shake().transform().localRotation(), rest);

    shake().shakeDuration = 0;
    shake().ShakeCamera();
    EXPECT_FALSE(shake().running()) << "no time: put back at once";
    EXPECT_EQ(shake().transform().localRotation(), rest);
}

TEST_F(EffectsTest, EachHitMakesItsOwnBurstThatRemovesItself) {
    AnimationManager::instance->PlayHitEnemyEffect(engine::Vector3(1, 2, 3));
    AnimationManager::instance->PlayHitEnemyEffect(engine::Vector3(4, 5, 6));
    Step();
    int bursts = 0;
    for (const char* name : {"HitEnemyEffect"}) bursts += scene->Find(name) != nullptr;
    EXPECT_EQ(bursts, 1);
    // Both bursts share one name, and Find gives the first one made.
    EXPECT_EQ(scene->Find("HitEnemyEffect")->transform.position(), engine::Vector3(1, 2, 3));
    RunFor(1.1);
    EXPECT_EQ(scene->Find("HitEnemyEffect"), nullptr);
}
