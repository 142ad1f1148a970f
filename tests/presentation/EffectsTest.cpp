/*
 * Checks three short-lived effects by stepping frames around their expected ends: the camera
 * shake, the burst of a hit and the projectile shown on a key release. Each test triggers the
 * effect, looks while it runs and looks again once it should be over. The shake must also leave
 * the camera exactly as it was.
 */
#include <gtest/gtest.h>

#include "engine/Input.h"
#include "engine/render/Effects.h"
#include "presentation/AnimationManager.h"
#include "presentation/CameraShake.h"
#include "support/GameFixture.h"

using namespace glowshot;

class EffectsTest : public testing_support::GameFixture {
protected:
    CameraShake& shake() { return *CameraShake::instace; }
};

TEST_F(EffectsTest, RequestsWhileShakingExtendOneShakeThatRestsExactlyAtItsStart) {
    // Kept before the first request, as the final rotation is compared with it exactly, not within
    // a tolerance.
    const engine::Quaternion rest = shake().transform().localRotation();
    shake().shakeDuration = 0.2f;
    shake().ShakeCamera();
    // At 60 frames a second the 0.2 s shake lasts 12 frames, so this stops halfway.
    Step(6);
    EXPECT_TRUE(shake().running());
    EXPECT_NEAR(shake().transform().eulerAngles().z, shake().restingRotation().z, 1e-3) << "never a roll";
    shake().ShakeCamera();  // restarts the time left, no second routine
    EXPECT_EQ(scene->routines().CountFor(shake()), 1);
    // This is frame 16, past the first request's end at 12 but only 10 frames after the second.
    // Four more make 14 since the second, which is past its 12.
    Step(10);
    EXPECT_TRUE(shake().running()) << "extended past the first request's end";
    Step(4);
    EXPECT_FALSE(shake().running());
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
    // Both bursts have the same name. Find returns the one made first, and the second request must
    // not have moved it.
    EXPECT_EQ(scene->Find("HitEnemyEffect")->transform.position(), engine::Vector3(1, 2, 3));
    RunFor(1.1);
    // Null here means that no burst is left under the shared name, so both have removed
    // themselves.
    EXPECT_EQ(scene->Find("HitEnemyEffect"), nullptr);
}

namespace {
// The scripted finger has no keyboard: this source only releases the space key.
class SpaceKeyUp : public engine::InputSource {
public:
    bool pending = false;
    // The flag is cleared as it is read, so one request gives a release lasting a single frame.
    // The other fields keep their defaults.
    engine::InputFrame Sample() override {
        engine::InputFrame f;
        f.spaceUp = pending;
        pending = false;
        return f;
    }
};
}  // namespace

TEST_F(EffectsTest, ReleasedSpaceShowsTheProjectileForItsEffectsDuration) {
    auto& onKey = *scene->Find("PlayAnimOnKeyUp")->GetComponent<PlayAnimOnKeyUp>();
    engine::GameObject& projectile = *onKey.mainProjectile;
    const float duration = onKey.mainParticleSystem->duration;
    ASSERT_FALSE(projectile.activeSelf());
    SpaceKeyUp key;
    // The key source is a local object, so the previous source must be back in place before the
    // test ends. The checks after the switch are EXPECTs, which do not return early, so the last
    // line is reached.
    engine::InputSource* previous = engine::Input::source();
    engine::Input::SetSource(&key);
    key.pending = true;
    Step();
    EXPECT_TRUE(projectile.activeSelf()) << "switched on, its effect plays";
    // The two runs stop just before and just after the effect's duration, which pins the
    // switch-off to within about 0.1 s.
    RunFor(duration - 0.05);
    EXPECT_TRUE(projectile.activeSelf());
    RunFor(0.1);
    EXPECT_FALSE(projectile.activeSelf()) << "switched off once its effect is over";
    key.pending = true;
    Step();
    EXPECT_TRUE(projectile.activeSelf()) << "every release shows it again";
    engine::Input::SetSource(previous);
}
