#include <gtest/gtest.h>

#include "engine/Input.h"
#include "drivers/autoplay/AutoplaySession.h"
#include "game/shooting/BonusManager.h"
#include "game/shooting/Bullet.h"
#include "game/shooting/BulletPool.h"
#include "game/shooting/EnemyCenter.h"
#include "game/shooting/EnemyManager.h"
#include "game/shooting/PlayerShootManager.h"
#include "support/GameFixture.h"

using namespace glowshot;

class AutoplayTest : public testing_support::GameFixture {
protected:
    std::vector<AutoplaySession::RunResult> Play(uint64_t seed, AutoplaySession::Options options) {
        engine::Random::InitState(seed);
        return AutoplaySession(*scene, options).Play(nullptr);
    }
    // Starts a run and waits until the ring's group has flown in.
    EnemyCenter& StartPlay() {
        gm().StartGame();
        EXPECT_TRUE(RunUntilPlay());
        RunFor(EnemyManager::instance->enemyPartMoveTime + 0.05);
        return *EnemyManager::instance->currentEnemyCenter;
    }
    // The bot plays until the test ends.
    void Drive(AutoplayBot& bot) { engine::Input::SetSource(&bot); }
    void TearDown() override {
        engine::Input::SetSource(&runner->input());
        GameFixture::TearDown();
    }
    PlayerShootManager& ship() { return *PlayerShootManager::instance; }
    // Holds the group still with an enemy right on the line of fire: turns it
    // off any enemy first (the ring may start with one on the line), then on
    // until an enemy comes within the bot's clearance, then on by that much.
    void BlockTheLine(EnemyCenter& hub, const AutoplayBot& bot, const AutoplayBot::Settings& settings) {
        hub.turnSpeed = 0;
        float a = 0;
        const auto turnTo = [&](float degrees) { hub.transform().SetEulerAngles(engine::Vector3(0, 0, degrees)); };
        turnTo(a);
        while (a < 360 && !bot.ShotWouldPass()) turnTo(++a);
        while (a < 720 && bot.ShotWouldPass()) turnTo(++a);
        turnTo(a + settings.clearanceDegrees);
        ASSERT_FALSE(bot.ShotWouldPass());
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

TEST_F(AutoplayTest, AfterAContinueTheBotJudgesItsShotAfresh) {
    AutoplayBot::Settings settings;
    settings.mistakeChance = 0;
    settings.patienceSeconds = 1;
    AutoplayBot bot(settings);
    BlockTheLine(StartPlay(), bot, settings);

    // It waits for a gap that never comes, loses patience, fires and is hit.
    Drive(bot);
    ASSERT_TRUE(RunUntil([&] { return state() == GameState::Dead; }, 3));
    ASSERT_EQ(bot.impatientShots, 1);
    RunFor(1);  // the end-of-game panel, then the video pays for the continue
    gm().ContinueGame(true);
    const int shots = ship().totalbullets;
    RunFor(0.5);  // within its patience, a fresh look at the still-blocked line holds fire
    EXPECT_EQ(state(), GameState::GamePlay);
    EXPECT_EQ(ship().totalbullets, shots);
    EXPECT_EQ(bot.impatientShots, 1);
}

TEST_F(AutoplayTest, AfterABonusBurstTheNextRingsFirstShotIsJudgedAfresh) {
    AutoplayBot::Settings settings;
    settings.mistakeChance = 0;
    settings.patienceSeconds = 1;
    AutoplayBot bot(settings);
    BlockTheLine(StartPlay(), bot, settings);
    Drive(bot);
    RunFor(0.5);  // waiting on the ring's first shot
    ASSERT_EQ(ship().totalbullets, 20);
    while (!BonusManager::instance->isBonusReady) BonusManager::instance->GainBonus();
    // The bot takes the bonus: the burst clears the ring and the next one comes.
    ASSERT_TRUE(RunUntil([&] { return state() == GameState::ClearPart; }, 10));
    ASSERT_TRUE(RunUntilPlay());
    ASSERT_EQ(bot.bonusPresses, 1);
    BlockTheLine(*EnemyManager::instance->currentEnemyCenter, bot, settings);
    RunFor(0.5);  // within its patience: the same shot count is a new shot, and it waits
    EXPECT_EQ(state(), GameState::GamePlay);
    EXPECT_EQ(ship().totalbullets, 20);
    EXPECT_EQ(bot.impatientShots, 0);
}

TEST_F(AutoplayTest, TheBotAimsWithTheBulletsItActuallyFires) {
    // Slower bullets than the scene's: the group turns further while one crosses.
    BulletPool& pool = *BulletPool::instance;
    for (int i = 0; i < 4; ++i) pool.GrowPool();  // enough that none of the scene's speed is made during play
    for (engine::GameObject* b : pool.gameObject->children()) b->GetComponent<Bullet>()->moveSpeed = 20;
    AutoplayBot::Settings settings;
    settings.mistakeChance = 0;
    AutoplayBot bot(settings);
    StartPlay();
    Drive(bot);
    EXPECT_FALSE(RunUntil([&] { return state() == GameState::Dead; }, 120));
    EXPECT_EQ(pool.createdCount(), 5 * BulletPool::kBatch);
    EXPECT_GE(levels().currentLevelTurnObjectIndex + 3 * (gm().level - 1), 6);
}
