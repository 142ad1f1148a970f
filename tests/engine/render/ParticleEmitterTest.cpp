/*
 * Plays a burst of particles inside a running scene and judges it by the draws the scene collector
 * returns rather than by the emitter's own state. The tests cover repeatability for a given seed,
 * the particles' flight and end of life, and the difference between two plays of one effect.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/Random.h"
#include "engine/render/SceneFrame.h"
#include "engine/render/Effects.h"
#include "engine/render/SceneCollector.h"
#include "support/EngineFixture.h"

using namespace engine;

class ParticleEmitterTest : public testing_support::EngineFixture {
protected:
    // Only sets the effect up; nothing is drawn until Play is called. Lives run from 0.5 to 0.8 s,
    // and the times chosen in the tests hang on these two limits.
    ParticleSystem& MakeBurst() {
        GameObject& o = scene.CreateObject("Burst");
        o.transform.SetPosition(Vector3(1, 2, 3));
        auto& p = o.AddComponent<ParticleSystem>();
        p.duration = 1;
        p.emitter.count = 20;
        p.emitter.speedMin = 2, p.emitter.speedMax = 6;
        p.emitter.lifeMin = 0.5f, p.emitter.lifeMax = 0.8f;
        p.emitter.direction = {1, 0, 0};
        p.emitter.gravity = {0, -9, 0};
        return p;
    }
    std::vector<ParticleDraw> Collect() {
        SceneFrame frame;
        CollectScene(scene, frame);
        return frame.particles;
    }
};

TEST_F(ParticleEmitterTest, TheSameSeedPlaysTheSameBurstAndPlayingLeavesTheGameDrawsAlone) {
    auto session = [&](bool play) {
        Random::InitState(77);
        ParticleSystem& burst = MakeBurst();
        runner.Step();  // plays from inside the game's frames, as an effect does
        if (play) burst.Play();
        runner.RunFor(0.25);
        std::vector<ParticleDraw> drawn = Collect();
        std::vector<int> gameDraws;
        // Taken after the burst has played: had the particles used the game's generator, these
        // eight numbers would come from further along its sequence than in the session without a
        // burst.
        for (int i = 0; i < 8; ++i) gameDraws.push_back(Random::Range(0, 1000));
        scene.Destroy(*burst.gameObject);
        runner.Step();
        return std::pair{drawn, gameDraws};
    };
    const auto [first, gameAfterPlay] = session(true);
    const auto [again, gameAfterPlayAgain] = session(true);
    const auto [none, gameWithoutPlay] = session(false);
    ASSERT_EQ(first.size(), 20u) << "all alive a quarter of a second in";
    ASSERT_EQ(again.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_LT(glm::distance(first[i].position, again[i].position), 1e-4f) << i;
        EXPECT_NEAR(first[i].color.r, again[i].color.r, 1e-5f) << i;
    }
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(gameAfterPlay, gameWithoutPlay) << "particles draw from their own sequence";
}

TEST_F(ParticleEmitterTest, ParticlesFlyOutFallAndAreGoneAfterTheirLife) {
    ParticleSystem& burst = MakeBurst();
    burst.Play();
    runner.RunFor(0.1);
    const auto early = Collect();
    // Now 0.4 s in, still below the shortest life of 0.5 s, so all 20 remain. The last run brings
    // the age to 0.9 s, past the longest.
    runner.RunFor(0.3);
    const auto later = Collect();
    ASSERT_EQ(early.size(), 20u);
    ASSERT_EQ(later.size(), 20u);
    float spreadEarly = 0, spreadLater = 0, heightEarly = 0, heightLater = 0;
    for (size_t i = 0; i < early.size(); ++i) {
        spreadEarly += glm::distance(early[i].position, Vector3(1, 2, 3));
        spreadLater += glm::distance(later[i].position, Vector3(1, 2, 3));
        heightEarly += early[i].position.y;
        heightLater += later[i].position.y;
    }
    EXPECT_GT(spreadLater, spreadEarly);
    EXPECT_LT(heightLater, heightEarly) << "gravity pulls the burst down";
    runner.RunFor(0.5);
    EXPECT_TRUE(Collect().empty()) << "every particle lives at most 0.8 s";
}

TEST_F(ParticleEmitterTest, TwoPlaysOfOneEffectThrowDifferentBursts) {
    ParticleSystem& burst = MakeBurst();
    burst.Play();
    runner.RunFor(0.2);
    const auto first = Collect();
    burst.Play();
    runner.RunFor(0.2);
    const auto second = Collect();
    // The second play comes 0.2 s into the first, whose particles still have time to live. Equal
    // counts show that it replaces them; adding to them would give 40 against 20.
    ASSERT_EQ(first.size(), second.size());
    EXPECT_NE(first[0].position, second[0].position);
}
