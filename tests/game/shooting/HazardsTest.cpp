/*
 * Plays the real game scene frame by frame and checks what bullets, enemies, the bonus meter and
 * the floating texts do to each other. The fixture starts a game and waits until the enemy group
 * is at rest, so each test begins in play with known positions. Tests then place bullets or texts
 * at chosen points, step some frames and read the results from the managers' shared instances.
 * Effects appear only after a step, so the number of frames between an action and its check
 * matters.
 */
#include <gtest/gtest.h>

#include "engine/physics/Collider.h"
#include "engine/render/Effects.h"
#include "game/level/JSONManager.h"
#include "game/shooting/BonusManager.h"
#include "game/shooting/Bullet.h"
#include "game/shooting/BulletPool.h"
#include "game/shooting/CloseTextPool.h"
#include "game/shooting/EnemyCenter.h"
#include "game/shooting/EnemyManager.h"
#include "game/shooting/PlayerShootManager.h"
#include "presentation/AnimationManager.h"
#include "presentation/AudioManager.h"
#include "presentation/CameraShake.h"
#include "engine/ui/UI.h"
#include "presentation/UIManager.h"
#include "support/GameFixture.h"

using namespace glowshot;
using engine::Vector3;

// Bullets, enemies, the bonus meter and the floating texts, through the real scene.
class HazardsTest : public testing_support::GameFixture {
protected:
    // The base set-up has to come first, since the game manager is used right after it. The extra
    // 0.05 s carries the clock past the end of the fly-in, so that body positions read by the
    // tests no longer move with that tween.
    void SetUp() override {
        GameFixture::SetUp();
        gm().StartGame();
        ASSERT_TRUE(RunUntilPlay());
        RunFor(EnemyManager::instance->enemyPartMoveTime + 0.05);  // the group has flown in
    }
    // Valid only while a group exists: after a throw has run its course currentEnemyCenter is
    // empty and must not be dereferenced.
    EnemyCenter& hub() { return *EnemyManager::instance->currentEnemyCenter; }
    // Returns raw pointers in the order of the hub's children; they must not be used after the
    // group is destroyed.
    std::vector<engine::GameObject*> Bodies() {
        std::vector<engine::GameObject*> bodies;
        for (auto* enemy : hub().gameObject->children()) bodies.push_back(enemy->FindChild("Body"));
        return bodies;
    }
    // With the default speed of 0 the bullet stays where it is put, so a test decides exactly what
    // it touches. The speed is overwritten before the next step, so the pool's own value never
    // moves it.
    Bullet& Shoot(Vector3 at, float speed = 0) {
        Bullet* b = BulletPool::instance->GetBulletFromPool(at, engine::kIdentity);
        b->moveSpeed = speed;
        return *b;
    }
    int Lines(const engine::LogCapture& log, const std::string& prefix) {
        int n = 0;
        // rfind with position 0 can match only at the start of the text, which makes this a
        // starts-with test; the bool adds 0 or 1.
        for (const auto& t : log.Texts()) n += t.rfind(prefix, 0) == 0;
        return n;
    }
};

TEST_F(HazardsTest, EnemyGroupFollowsItsRecordAndFliesInToRest) {
    const Level& record = JSONManager::instance->GetLevelValues(0);
    auto enemies = hub().gameObject->children();
    ASSERT_EQ(enemies.size(), record.enemyPartDegrees.size());
    EXPECT_FLOAT_EQ(hub().turnSpeed, record.turnSpeed);
    EXPECT_EQ(hub().animCurve, &EnemyManager::instance->animCurves[static_cast<size_t>(record.animationCurveIndex)]);
    EXPECT_TRUE(hub().randomDir == 1 || hub().randomDir == -1);
    for (size_t i = 0; i < enemies.size(); ++i) {
        // A slot is 18 degrees, since 20 slots share 360; slot 5 is therefore at 90. The
        // difference is taken on the circle, so an angle just below 360 still counts as close to
        // 0.
        EXPECT_NEAR(engine::DeltaDegrees(enemies[i]->transform.localEulerAngles().z, record.enemyPartDegrees[i] * 18.0f), 0, 1e-3);
        EXPECT_NEAR(glm::length(enemies[i]->transform.localPosition() - Vector3(0, 0, 2)), 0, 1e-4);
        EXPECT_EQ(enemies[i]->FindChild("Body")->tag, "Enemy");
    }
    // Each enemy causes one camera shake and one spawn sound as the group arrives.
    EXPECT_EQ(CameraShake::instace->shakes, static_cast<int>(enemies.size()));
    EXPECT_EQ(AudioManager::instance->PlayedCount("EnemySpawn"), static_cast<int>(enemies.size()));
    // An enemy at angle 90 starts 30 units out along negative x, already at the depth of 2 where
    // it will rest.
    const Vector3 start = EnemyManager::GetPositionForAngle(90);
    EXPECT_NEAR(start.x, -30, 1e-3);
    EXPECT_NEAR(start.y, 0, 1e-3);
    EXPECT_FLOAT_EQ(start.z, 2);
}

TEST_F(HazardsTest, TheHubTurnsByItsCurvePerFrameOnlyInPlay) {
    const float before = hub().transform().eulerAngles().z;
    // The step depends on time, so it is worked out beforehand for the moment the next frame will
    // have, one sixtieth of a second ahead.
    const float expected = hub().StepAt(engine::Time::time() + 1.0f / 60);
    Step();
    EXPECT_NEAR(engine::DeltaDegrees(before, hub().transform().eulerAngles().z), expected, 1e-3);
    // Opening the quit panel leaves play, and ten frames must then leave the angle untouched.
    gm().OpenedQuitPanel();
    const float paused = hub().transform().eulerAngles().z;
    Step(10);
    EXPECT_FLOAT_EQ(hub().transform().eulerAngles().z, paused);
}

TEST_F(HazardsTest, TouchingAnEnemyEndsTheRunOnceAndTheBulletReturns) {
    engine::LogCapture log;
    const Vector3 body = Bodies()[0]->transform.position();
    Bullet& b = Shoot(body);
    Step();
    EXPECT_EQ(state(), GameState::Dead);
    EXPECT_FALSE(b.gameObject->activeSelf());
    EXPECT_EQ(AudioManager::instance->PlayedCount("Lose"), 1);
    EXPECT_EQ(AnimationManager::instance->hitEffectsPlayed, 1);
    // The state is already Dead here. The bullet still returns to the pool and plays its sound and
    // effect, but the run must not end a second time.
    Bullet& second = Shoot(Bodies()[0]->transform.position());  // outside play now
    Step();
    EXPECT_FALSE(second.gameObject->activeSelf());
    EXPECT_EQ(AudioManager::instance->PlayedCount("Lose"), 2);
    EXPECT_EQ(AnimationManager::instance->hitEffectsPlayed, 2);
    EXPECT_EQ(Lines(log, "Game End:"), 1) << "no second end";
}

TEST_F(HazardsTest, ArrivalCountsFromExactlyTheCheckDepthAndWaitsForPlay) {
    // With the group gone no bullet can hit an enemy, so the checks below see arrivals only.
    EnemyManager::instance->DestroyEnemyDirectly();
    Step();
    // 12.5 has an exact float value, so the pair 12.499 and 12.5 shows that the limit itself
    // counts as arrived.
    Bullet& short_ = Shoot(Vector3(0, -4, 12.499f));
    Step();
    EXPECT_TRUE(short_.gameObject->activeSelf());
    EXPECT_EQ(ring(0).remainingLambs, 20);
    Bullet& exact = Shoot(Vector3(0, -4, 12.5f));
    Step();
    EXPECT_FALSE(exact.gameObject->activeSelf());
    EXPECT_EQ(ring(0).remainingLambs, 19);
    EXPECT_EQ(gm().GetScore(), 1);

    gm().OpenedQuitPanel();
    // At 45 units per second for 0.5 s the bullet covers about 22.5 units, from depth 2 to about
    // 24.5, well past the limit while the panel is open.
    Bullet& flying = Shoot(Vector3(0, -4, 2), 45);
    RunFor(0.5);
    EXPECT_GT(flying.transform().position().z, 12.5f) << "keeps flying while play stands still";
    EXPECT_EQ(ring(0).remainingLambs, 19);
    gm().ClosedQuitPanel();
    Step();
    EXPECT_EQ(ring(0).remainingLambs, 18) << "lands in the first frame of play";
    EXPECT_FALSE(flying.gameObject->activeSelf());
}

TEST_F(HazardsTest, ANearMissFillsTheMeterAndShowsAText) {
    engine::GameObject* body = Bodies()[0];
    // A turning hub could sweep the body into the bullet during the two frames, making a hit out
    // of a near miss.
    hub().turnSpeed = 0;
    // Beside the body: inside the near-miss field, clear of the bullet's own volume.
    const Vector3 side = body->transform.rotation() * Vector3(1, 0, 0);
    // The offset of 1.5 runs along the body's own x axis, so it is sideways whatever slot the
    // enemy occupies.
    Shoot(body->transform.position() + side * 1.5f);
    Step(2);
    EXPECT_EQ(state(), GameState::GamePlay);
    EXPECT_EQ(BonusManager::instance->collectedBonus, 1);
    // The pool starts with two texts, so one left in it means that one is out.
    EXPECT_EQ(CloseTextPool::instance->pooledCount(), 1) << "one text is showing";
    RunFor(0.35);  // the bar's tween
    EXPECT_FLOAT_EQ(UIManager::instance->bonusBar->fillAmount, 1.0f / BonusManager::instance->neededBonus);
}

TEST_F(HazardsTest, TheNearMissFieldCountsOnlyCollidersTaggedEnemy) {
    const auto size = Bodies()[0]->GetComponent<engine::BoxCollider>()->size;
    const struct {
        const char* tag;
        int points;
    } cases[] = {{"Enemy", 1}, {"Untagged", 0}, {"Bullet", 0}};
    float x = 40;  // far from the group and from each other
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        // The counter keeps its value from case to case, so the gain is measured as a difference.
        const int before = BonusManager::instance->collectedBonus;
        engine::GameObject& other = scene->CreateObject("Other");
        other.tag = c.tag;
        other.transform.SetPosition(Vector3(x, 40, Bodies()[0]->transform.position().z));
        other.AddComponent<engine::BoxCollider>(size);
        // Inside the near-miss field, clear of the bullet's own volume, as a near miss beside an enemy.
        Shoot(other.transform.position() + Vector3(1.5f, 0, 0));
        Step(2);
        EXPECT_EQ(BonusManager::instance->collectedBonus - before, c.points);
        x += 10;
    }
    // Confirms that the three bullets passed as near misses and that no hit ended the run.
    EXPECT_EQ(state(), GameState::GamePlay);
}

TEST_F(HazardsTest, ThrowSwitchesCollidersOffAndDestroysTheGroupLater) {
    // A Ref turns false once its object is destroyed, so it can be tested later where a raw
    // pointer could not.
    engine::Ref<EnemyCenter> thrown(&hub());
    hub().turnSpeed = 0;  // a turning hub would carry the thrown bodies round after the tweens end
    // Collected before the throw and last read at 1.05 s, before the group is destroyed at 1.5 s.
    auto bodies = Bodies();
    EnemyManager::instance->ThrowEnemyObject();
    for (auto* b : bodies) EXPECT_FALSE(b->GetComponent<engine::Collider>()->enabled());
    RunFor(1.05);
    for (auto* b : bodies) {
        // By now the bodies have landed between 50 and 74 below zero and at a depth of -64 or
        // less, since 6 - 70 = -64.
        EXPECT_LE(b->transform.position().y, -50.0f + 1e-3f);
        EXPECT_GE(b->transform.position().y, -74.0f - 1e-3f);
        EXPECT_LE(b->transform.position().z, 6 - 70 + 1e-3f);
    }
    EXPECT_TRUE(thrown);
    // Brings the total to 1.55 s, just past the delayed destruction.
    RunFor(0.5);
    EXPECT_FALSE(thrown) << "destroyed 1.5 s after the throw";
    EXPECT_FALSE(EnemyManager::instance->currentEnemyCenter);
    EnemyManager::instance->ThrowEnemyObject();  // nothing left: nothing happens
}

TEST_F(HazardsTest, BonusMeterCountsOnlyInPlayUpToFullAndAContinueCostsAPoint) {
    BonusManager& bonus = *BonusManager::instance;
    gm().OpenedQuitPanel();
    // A gain while the quit panel is open must be lost, not kept until play resumes.
    bonus.GainBonus();
    gm().ClosedQuitPanel();
    EXPECT_EQ(bonus.collectedBonus, 0);
    // Three gains beyond full show that the meter stops at neededBonus.
    for (int i = 0; i < bonus.neededBonus + 3; ++i) bonus.GainBonus();
    EXPECT_EQ(bonus.collectedBonus, bonus.neededBonus);
    EXPECT_TRUE(bonus.isBonusReady);
    EXPECT_TRUE(UIManager::instance->bonusButton->activeSelf());

    Hits(20);  // the meter carries over to the next ring
    EXPECT_EQ(state(), GameState::ClearPart);
    bonus.UseBonus();  // not in play: nothing
    EXPECT_TRUE(bonus.isBonusReady);
    ASSERT_TRUE(RunUntilPlay());
    EXPECT_EQ(bonus.collectedBonus, bonus.neededBonus);

    gm().EndGame();
    // Continuing takes one point from a full meter, so the bonus is no longer ready and its button
    // disappears.
    gm().ContinueGame(true);
    EXPECT_EQ(bonus.collectedBonus, bonus.neededBonus - 1);
    EXPECT_FALSE(bonus.isBonusReady);
    EXPECT_FALSE(UIManager::instance->bonusButton->activeSelf());
    // From an empty meter the cost must not lead to a negative count.
    bonus.collectedBonus = 0;
    bonus.ContinueGame();
    EXPECT_EQ(bonus.collectedBonus, 0);
}

TEST_F(HazardsTest, UsingTheBonusThrowsTheGroupAndStartsTheBurst) {
    engine::LogCapture log;
    BonusManager& bonus = *BonusManager::instance;
    // The meter is set directly, so this test does not depend on how points are gained.
    bonus.collectedBonus = bonus.neededBonus;
    bonus.isBonusReady = true;
    bonus.UseBonus();
    EXPECT_EQ(bonus.collectedBonus, 0);
    EXPECT_FALSE(bonus.isBonusReady);
    EXPECT_TRUE(PlayerShootManager::instance->canPowerShoot);
    // The hub can still be read here because the thrown group is destroyed only after a delay.
    EXPECT_EQ(hub().throws, 1);
    EXPECT_TRUE(log.Contains("Bonus Used: 101"));
    ASSERT_TRUE(RunUntil([&] { return state() == GameState::ClearPart; }, 5)) << "the burst finishes the ring";
}

// Near misses close together in time and place: two enemies beside one bullet,
// or two bullets a few frames apart. Their texts must stay readable apart.
TEST_F(HazardsTest, FloatingTextsShownTogetherNeverOverlap) {
    // The gap in frames is passed to Step after each text; 0 steps nothing, so those three texts
    // appear in the same frame.
    const struct {
        const char* name;
        int framesApart;
    } cases[] = {{"in one frame", 0}, {"two frames apart", 2}, {"a tenth of a second apart", 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunFor(1);  // every earlier text is back in the pool
        std::vector<CloseTextScript*> shown;
        for (int i = 0; i < 3; ++i) {
            // The three requests name the same point, so it is up to the pool to keep the texts
            // apart.
            shown.push_back(CloseTextPool::instance->GetTextFromPool(Vector3(0, -4, 8)));
            Step(c.framesApart);
        }
        // "Close!" in its font is about 0.6 of a line high per letter wide.
        auto box = [](const CloseTextScript& t) {
            // For the six letters of "Close!" the box is 0.6 × 6 = 3.6 line heights wide and one
            // high.
            const float h = t.text->characterSize;
            return glm::vec2(0.6f * h * static_cast<float>(t.text->text.size()), h);
        };
        std::string overlap;
        // Stops at the first overlap, after 45 frames, or once the first text has gone back to the
        // pool.
        for (int frame = 0; frame < 45 && overlap.empty() && shown[0]->gameObject->activeSelf(); ++frame) {
            for (size_t i = 0; i < shown.size(); ++i) {
                for (size_t j = i + 1; j < shown.size(); ++j) {
                    if (!shown[j]->gameObject->activeSelf()) continue;
                    const Vector3 d = shown[i]->transform().position() - shown[j]->transform().position();
                    // Two centred boxes overlap when their centres are closer than half the summed
                    // sizes on both axes, so being apart on one axis is enough.
                    const glm::vec2 reach = (box(*shown[i]) + box(*shown[j])) / 2.0f;
                    if (std::abs(d.x) < reach.x && std::abs(d.y) < reach.y && overlap.empty()) {
                        overlap = "texts " + std::to_string(i) + " and " + std::to_string(j) + ", " +
                                  std::to_string(frame) + " frames after the last one showed";
                    }
                }
            }
            Step();
        }
        EXPECT_EQ(overlap, "");
    }
}

// Lifting a text onto the line above another can land a hair inside it when
// the sum rounds down; the search must still end, with the text on that line.
TEST_F(HazardsTest, ATextPlacedWhereRoundingKeepsItInsideTheOneBelowIsStillPlaced) {
    RunFor(1);
    CloseTextScript* below = CloseTextPool::instance->GetTextFromPool(Vector3(0, 2, 8));
    // Half of each text's height adds up to one full height when both are the same size.
    const float room = below->Room().y;  // both texts alike: the reach is one room
    Vector3 at;
    bool found = false;
    for (int k = 0; k < 20000 && !found; ++k) {
        // Moves the lower text in tiny steps, from 2 up to about 4.74, to find a height where
        // adding the room and subtracting again gives slightly less than the room. The position is
        // read back, so the search uses the very float that the pool will see.
        below->transform().SetPosition(Vector3(0, 2.0f + 0.000137f * static_cast<float>(k), 8));
        at = below->transform().position();
        const float lifted = at.y + room;
        found = std::abs(at.y - lifted) < room;
    }
    ASSERT_TRUE(found) << "no position where the lift rounds back inside";
    // Asking for the exact point of the lower text forces the lift; a search that insisted on full
    // clearance would never finish here.
    const CloseTextScript* placed = CloseTextPool::instance->GetTextFromPool(at);
    EXPECT_NEAR(placed->transform().position().y - at.y, room, 1e-4f);
}

TEST_F(HazardsTest, FloatingTextsAlternateSidesFadeAndGrowThePoolByTwo) {
    auto& texts = *CloseTextPool::instance;
    EXPECT_EQ(texts.createdCount(), 2);
    // The side is shared by the texts and flips from one to the next, so it is read before the
    // first request to know which way that text will go.
    const int firstDir = CloseTextScript::dir;
    CloseTextScript* a = texts.GetTextFromPool(Vector3(0, 0, 5));
    CloseTextScript* b = texts.GetTextFromPool(Vector3(0, 0, 5));
    // Both starting texts are out by now, so this third request makes the pool create two more,
    // giving 4.
    texts.GetTextFromPool(Vector3(0, 0, 5));
    EXPECT_EQ(texts.createdCount(), 4);
    // Imitates a text left nearly transparent by an earlier fade; the tween must reset it, not
    // continue from 0.3.
    a->text->color.a = 0.3f;
    Step();
    EXPECT_GT(a->text->color.a, 0.9f) << "the fade starts at full opacity";
    RunFor(0.8);
    // From (0, 0, 5) the first text drifts 2 sideways, 2 up and 2 nearer, ending at depth 3. It is
    // only switched off when done, so its final position can still be read.
    EXPECT_NEAR(a->transform().position().x, 2.0f * firstDir, 1e-4);
    EXPECT_NEAR(b->transform().position().x, -2.0f * firstDir, 1e-4);
    EXPECT_NEAR(a->transform().position().y, 2, 1e-4);
    EXPECT_NEAR(a->transform().position().z, 3, 1e-4);
    EXPECT_FALSE(a->gameObject->activeSelf());
    EXPECT_EQ(texts.pooledCount(), 4);
}
