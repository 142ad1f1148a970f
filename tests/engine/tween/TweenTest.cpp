/*
 * Steps tweens frame by frame and checks the values they write, when they complete and what ends
 * them early. The fixture creates one object and uses the scene's own tween manager, so stepping
 * the runner is what advances the tweens. A step is a sixtieth of a second, which turns each
 * duration into a frame count: 0.5 s is 30 steps.
 */
#include <gtest/gtest.h>

#include "engine/tween/TweenManager.h"
#include "support/EngineFixture.h"

using namespace engine;

class TweenTest : public testing_support::EngineFixture {
protected:
    GameObject& object = scene.CreateObject("o");
    TweenManager& tweens = scene.tweens();
};

TEST_F(TweenTest, MoveReachesItsTargetAfterExactlyItsDurationAndCompletesOnce) {
    int completed = 0;
    tweens.Move(object.transform, Vector3(6, 0, 0), 1.0f).OnComplete([&] { ++completed; });
    runner.Step(30);  // made between frames: the next frame advances it
    EXPECT_NEAR(object.transform.position().x, 3, 1e-4);
    // This reaches frame 59 of 60. Completion must not come a frame early, and the next single
    // step has to land on the target.
    runner.Step(29);
    EXPECT_EQ(completed, 0);
    runner.Step();
    EXPECT_FLOAT_EQ(object.transform.position().x, 6);
    EXPECT_EQ(completed, 1);
    runner.Step(5);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(tweens.Count(), 0);
}

TEST_F(TweenTest, DelayHoldsTheStartAndTheStartValueIsReadWhenItBegins) {
    tweens.MoveY(object.transform, 10, 0.5f).SetDelay(0.5f);
    runner.Step(10);
    object.transform.SetPosition(Vector3(0, 4, 0));  // moved during the delay
    runner.Step(20);
    EXPECT_FLOAT_EQ(object.transform.position().y, 4) << "still in its delay";
    // The 30 frames of delay are used up, so 15 more are half of the 0.5 s move. It runs from the
    // 4 found at its start, not from the 0 at its creation: 4 + 6 * 0.5 = 7.
    runner.Step(15);
    EXPECT_NEAR(object.transform.position().y, 4 + 6 * 0.5f, 1e-3);
    runner.Step(20);
    EXPECT_FLOAT_EQ(object.transform.position().y, 10);
}

TEST_F(TweenTest, InExpoEasingStartsSlowAndEndsExact) {
    float value = -1;
    tweens.Value(object, 0, 1, 1.0f, [&](float v) { value = v; }).SetEase(Ease::InExpo);
    runner.Step(30);  // half way
    // The curve is 2^(10(t - 1)), so t = 0.5 gives 2^-5 = 0.03125, where a linear tween would give
    // 0.5.
    EXPECT_NEAR(value, std::pow(2.0f, -5.0f), 1e-3);
    runner.Step(30);
    EXPECT_FLOAT_EQ(value, 1);
}

TEST_F(TweenTest, KillCancelsEveryTweenOfItsOwnerWithoutCompletion) {
    GameObject& other = scene.CreateObject("other");
    bool completed = false;
    tweens.Move(object.transform, Vector3(1, 1, 1), 0.2f).OnComplete([&] { completed = true; });
    tweens.Scale(object.transform, Vector3(2, 2, 2), 0.2f);
    tweens.Move(other.transform, Vector3(5, 0, 0), 0.2f);
    runner.Step(3);
    // Kill returns how many tweens it cancelled: this object's move and scale. The other object's
    // move is not counted and still arrives.
    EXPECT_EQ(tweens.Kill(object), 2);
    runner.Step(20);
    EXPECT_FALSE(completed);
    EXPECT_FLOAT_EQ(other.transform.position().x, 5);
}

TEST_F(TweenTest, KeepsRunningOnInactiveObjectsAndDiesSilentlyWithItsTarget) {
    bool completed = false;
    object.SetActive(false);
    tweens.MoveY(object.transform, 3, 0.1f);
    runner.Step(8);
    EXPECT_FLOAT_EQ(object.transform.position().y, 3);
    GameObject& doomed = scene.CreateObject("doomed");
    tweens.MoveY(doomed.transform, 3, 0.5f).OnComplete([&] { completed = true; });
    runner.Step(5);
    scene.Destroy(doomed);
    runner.Step(40);
    EXPECT_FALSE(completed);
    EXPECT_EQ(tweens.Count(), 0);
}

TEST_F(TweenTest, RotateTakesTheShortWayAndAddAboutALocalAxisCountsWholeTurns) {
    object.transform.SetEulerAngles(Vector3(0, 0, 342));
    tweens.Rotate(object.transform, Vector3(0, 0, 360), 0.1f);
    runner.Step(3);  // half way
    EXPECT_NEAR(object.transform.eulerAngles().z, 351, 1e-3) << "forwards through 351, not back through 180";
    runner.Step(3);
    EXPECT_NEAR(DeltaDegrees(object.transform.eulerAngles().z, 0), 0, 1e-3);

    GameObject& lamp = scene.CreateObject("lamp");
    tweens.LocalRotateAdd(lamp.transform, Vector3(0, 720, 0), 0.5f);
    runner.Step(5);  // a sixth of 720
    EXPECT_NEAR(AngleBetween(lamp.transform.localRotation(), kIdentity), 120, 0.05f);
    // An angle alone does not tell the direction. Turning the x axis by +120 degrees about y gives
    // z = -sin(120) = -0.866, and a turn the other way would give +0.866.
    EXPECT_NEAR((lamp.transform.localRotation() * Vector3(1, 0, 0)).z, -std::sin(glm::radians(120.0f)), 1e-4)
        << "about the local up axis";
    runner.Step(25);
    EXPECT_NEAR(AngleBetween(lamp.transform.localRotation(), kIdentity), 0, 0.05f) << "two full turns end where they began";
}

TEST_F(TweenTest, CompletionActionMayStartTheNextTween) {
    tweens.MoveX(object.transform, 1, 0.1f).OnComplete([&] { tweens.MoveX(object.transform, 0, 0.1f); });
    runner.Step(6);
    EXPECT_FLOAT_EQ(object.transform.position().x, 1) << "the new tween does not move in the frame that made it";
    runner.Step(6);
    EXPECT_FLOAT_EQ(object.transform.position().x, 0);
}
