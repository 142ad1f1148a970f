#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>

#include "engine/Input.h"
#include "drivers/autoplay/AutoplaySession.h"
#include "drivers/autoplay/PersonPlayer.h"
#include "game/shooting/BonusManager.h"
#include "game/shooting/EnemyCenter.h"
#include "game/shooting/EnemyManager.h"
#include "game/shooting/PlayerShootManager.h"
#include "support/GameFixture.h"

using namespace glowshot;

namespace {

// Reacts in exactly a fifth of a second, reads speeds exactly and presses
// exactly when it means to.
PersonSkill Steady() { return {"steady", 0.2f, 0.2f, 0.0f, 0.0f, 14.0f, 0.04f, 0.08f, 1.0f, 8.0f}; }

}  // namespace

class PersonPlayerTest : public testing_support::GameFixture {
protected:
    struct Tally {
        int rings = 0;
        int deaths = 0;
        double perRing() const { return rings ? static_cast<double>(deaths) / rings : 0; }
    };

    // Every ring of the table is this layout turning at this steady speed,
    // with no bonus shot to clear a ring for the player and no continue.
    void PlayOn(const std::vector<int>& slots, float degreesPerSecond) {
        std::ofstream table(assets.File("Levels.json"));
        table << "[";
        for (int i = 0; i < 60; ++i) {
            table << fmt::format("{}{{\"difficulty\":1,\"turnSpeed\":{},\"animationCurveIndex\":0,\"enemyPartDegrees\":[{}]}}",
                                 i ? "," : "", degreesPerSecond / 60, fmt::join(slots, ","));
        }
        table << "]";
        table.close();
        engine::Resources::SetRoot(assets.path());
        glowshot::device::AdsSdk::behaviour.fill = glowshot::device::AdsBehaviour::Fill::Never;
        Build();
        for (engine::AnimationCurve& c : EnemyManager::instance->animCurves) c = engine::AnimationCurve({{0, 1}, {1, 1}});
        BonusManager::instance->neededBonus = 1000000;
    }

    Tally Play(const PersonSkill& skill, double gameSeconds) {
        AutoplaySession::Options options;
        options.runs = 100000;
        options.gameSeconds = gameSeconds;
        options.player.person = skill;
        Tally t;
        for (const auto& r : AutoplaySession(*scene, options).Play(nullptr)) {
            t.rings += r.ringsCleared + (r.finished ? 1 : 0);
            t.deaths += r.finished ? 1 : 0;
        }
        return t;
    }

    void TearDown() override {
        engine::Input::SetSource(&runner->input());
        GameFixture::TearDown();
    }

    testing_support::TempDir assets;
};

TEST_F(PersonPlayerTest, WithoutTimingNoiseItNeverDiesOnASteadyGroup) {
    for (float speed : {30.0f, 90.0f, 180.0f}) {
        PlayOn({0, 1, 10, 11}, speed);
        const Tally t = Play(Steady(), 150);
        EXPECT_EQ(t.deaths, 0) << speed << " degrees a second";
        EXPECT_GE(t.rings, 8) << speed << " degrees a second";
    }
}

TEST_F(PersonPlayerTest, WithTimingNoiseFasterGroupsKillMoreOften) {
    const PersonSkill novice = *PersonSkill::Named("novice");
    std::vector<double> deathRate;
    for (float speed : {30.0f, 100.0f, 200.0f}) {
        PlayOn({0, 5, 10, 15}, speed);
        engine::Random::InitState(21);
        const Tally t = Play(novice, 600);
        ASSERT_GE(t.rings, 30) << speed << " degrees a second";
        deathRate.push_back(t.perRing());
        std::printf("%g degrees a second: %d deaths in %d rings\n", speed, t.deaths, t.rings);
    }
    EXPECT_LT(deathRate[0], 0.1);
    EXPECT_GT(deathRate[1], deathRate[0]);
    EXPECT_GT(deathRate[2], deathRate[1]);
    EXPECT_GT(deathRate[2], 0.3);
}

TEST_F(PersonPlayerTest, ItNeverSeesTheCurveAhead) {
    // Seventeen enemies side by side and three free slots: a group that turns
    // back while the shot is on its way puts an enemy on the bullet's path.
    std::vector<int> wall;
    for (int slot = 0; slot <= 16; ++slot) wall.push_back(slot);
    for (bool reverses : {false, true}) {
        PlayOn(wall, 120);
        PersonPlayer person(Steady());
        engine::Input::SetSource(&person);
        gm().StartGame();
        ASSERT_TRUE(RunUntilPlay());
        ASSERT_TRUE(RunUntil([&] { return person.plan().active; }, 10)) << "it never chose a press";
        EnemyCenter& hub = *EnemyManager::instance->currentEnemyCenter;
        if (reverses) hub.turnSpeed = -hub.turnSpeed;  // right after the decision
        const int shots = PlayerShootManager::instance->totalbullets;
        RunUntil([&] { return !person.plan().active || state() != GameState::GamePlay; }, 3);
        RunFor(0.5);  // the last bullet of the press crosses the enemies
        EXPECT_LT(PlayerShootManager::instance->totalbullets, shots) << "reverses " << reverses;
        EXPECT_EQ(state() == GameState::Dead, reverses) << "reverses " << reverses;
    }
}

namespace {

// Every frame's pointer as the scene sampled it, seen after the frame's step.
class PointerLog : public engine::FrameDriver {
public:
    int presses = 0, pressAndReleaseInOneFrame = 0;
    void AfterDraw(engine::HostLoop&) override {
        const engine::InputFrame& f = engine::Input::frame();
        presses += f.pointerDown;
        pressAndReleaseInOneFrame += f.pointerDown && f.pointerUp;
    }
};

}  // namespace

// A press and a release in one frame leave the gun firing with the finger up
// (the press counts), so a person never lets go in the frame it pressed, however
// its timing errors fall: the shipped skills on the shipped table, two seeds each.
TEST_F(PersonPlayerTest, ItNeverReleasesInTheFrameOfItsPress) {
    for (const PersonSkill& skill : PersonSkill::All()) {
        for (const uint64_t seed : {3u, 11u}) {
            Build();
            engine::Random::InitState(seed);
            AutoplaySession::Options options;
            options.runs = 100000;
            options.gameSeconds = 300;
            options.player.person = skill;
            PointerLog log;
            runner->loop().AddDriver(log);
            AutoplaySession(*scene, options).Play(runner->loop(), nullptr);
            runner->loop().RemoveDriver(log);
            const std::string which = fmt::format("{}, seed {}", skill.name, seed);
            EXPECT_EQ(log.pressAndReleaseInOneFrame, 0) << which;
            EXPECT_GE(log.presses, 100) << which << ": too few presses to tell";
        }
    }
}
