/*
 * Plays whole sessions with the bot and checks their results. Play seeds the engine's random
 * generator and then runs an AutoplaySession on the fixture's scene, which returns one result per
 * run. The tests cover a bot without mistakes, stopped by the time limit, and the repeatability of
 * a session from the same seed.
 */
#include <gtest/gtest.h>

#include "game/autoplay/AutoplaySession.h"
#include "game/shooting/EnemyManager.h"
#include "support/GameFixture.h"

using namespace glowshot;

class AutoplayTest : public testing_support::GameFixture {
protected:
    std::vector<AutoplaySession::RunResult> Play(uint64_t seed, AutoplaySession::Options options) {
        // The generator is shared, so it must be seeded right before the session; any draw in
        // between would change the runs.
        engine::Random::InitState(seed);
        return AutoplaySession(*scene, options).Play(nullptr);
    }
};

TEST_F(AutoplayTest, ACarefulBotThatNeverMisjudgesIsNeverHit) {
    AutoplaySession::Options options;
    options.runs = 1;
    options.bot.mistakeChance = 0;
    options.maxRunSeconds = 240;
    auto results = Play(3, options);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].finished) << "stopped by the time limit, not by an enemy";
    EXPECT_GE(results[0].ringsCleared, 20);
}

TEST_F(AutoplayTest, MistakesEndRunsAndTheSameSeedPlaysTheSameSession) {
    AutoplaySession::Options options;
    options.runs = 3;
    options.bot.mistakeChance = 0.2f;
    const auto first = Play(11, options);
    ASSERT_EQ(first.size(), 3u);
    for (const auto& r : first) EXPECT_TRUE(r.finished);

    // The seed alone is not enough: a level stored by the first session would start the second one
    // further on.
    engine::PlayerPrefs::DeleteAll();  // back to level 1, as on the first launch
    Relaunch();
    const auto second = Play(11, options);
    ASSERT_EQ(second.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(second[i].score, first[i].score) << i;
        EXPECT_EQ(second[i].ringsCleared, first[i].ringsCleared) << i;
        EXPECT_EQ(second[i].bonusShots, first[i].bonusShots) << i;
        EXPECT_DOUBLE_EQ(second[i].seconds, first[i].seconds) << i;
    }
}
