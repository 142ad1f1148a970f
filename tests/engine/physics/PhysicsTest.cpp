/*
 * Runs small scenes through the engine's frames and checks which trigger contacts the physics
 * world reports. A test places objects, gives them colliders and advances the scene; the log
 * component on an object gathers the names of what touched it, and the test compares that list
 * with the expected one. Contacts are worked out during a step, so a changed position, layer,
 * enabled state or layer rule shows in the logs only after the next step.
 */
#include <gtest/gtest.h>

#include "engine/physics/Collider.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

// Keeps enter events in the order they arrive, repeats included, so a test can check order and
// count as well as who was touched.
struct ContactLog : Component {
    std::vector<std::string> entered;
    void OnTriggerEnter(Collider& other) override { entered.push_back(other.gameObject->name); }
};

struct Mover : Component {
    Vector3 velocity{0, 0, 0};  // units per second
    // The move scales with the frame time, so one long frame makes one long jump: at 60 units per
    // second, a frame of 1/3 s covers 20 units.
    void Update() override { transform().SetPosition(transform().position() + velocity * Time::deltaTime()); }
};

}  // namespace

class PhysicsTest : public testing_support::EngineFixture {
protected:
    // Places the object before the caller adds a collider, so the collider never exists at the
    // default position first.
    GameObject& Make(const std::string& name, Vector3 at) {
        GameObject& o = scene.CreateObject(name);
        o.transform.SetPosition(at);
        return o;
    }
};

TEST_F(PhysicsTest, EnterIsSentOnceToBothObjectsWhenOverlapBegins) {
    GameObject& a = Make("a", {0, 0, 0});
    a.AddComponent<SphereCollider>(0.5f);
    auto& logA = a.AddComponent<ContactLog>();
    GameObject& b = Make("b", {3, 0, 0});
    b.AddComponent<BoxCollider>(Vector3(1, 1, 1));
    auto& logB = b.AddComponent<ContactLog>();
    runner.Step();
    EXPECT_TRUE(logA.entered.empty());
    b.transform.SetPosition({0.8f, 0, 0});
    // Five frames of unbroken overlap must still leave one entry in each log; an event sent per
    // frame would leave five.
    runner.Step(5);
    EXPECT_EQ(logA.entered, (std::vector<std::string>{"b"}));
    EXPECT_EQ(logB.entered, (std::vector<std::string>{"a"}));
    b.transform.SetPosition({3, 0, 0});
    // This step has to run while the two are apart. Without it the box would go from one
    // overlapping place to another, the contact would never be seen to end, and no second enter
    // would be due.
    runner.Step();
    b.transform.SetPosition({0, 0, 0});
    runner.Step();
    EXPECT_EQ(logA.entered.size(), 2u) << "a new overlap after separating";
}

TEST_F(PhysicsTest, ContactGoesToTheColliderOwnObjectNotItsParent) {
    GameObject& parent = Make("bullet", {0, 0, 0});
    parent.AddComponent<SphereCollider>(0.2f);
    auto& parentLog = parent.AddComponent<ContactLog>();
    GameObject& field = scene.CreateObject("field", &parent);
    field.AddComponent<SphereCollider>(2.0f);
    auto& fieldLog = field.AddComponent<ContactLog>();
    // The enemy's centre at x 1.5 lies within the field's radius of 2 but far outside the bullet's
    // 0.2, so only the field may report it. The field also encloses its parent's collider, yet the
    // exact list below has no "bullet" in it.
    GameObject& enemy = Make("enemy", {1.5f, 0, 0});
    enemy.AddComponent<CapsuleCollider>(0.5f, 2.0f);
    runner.Step(2);
    EXPECT_EQ(fieldLog.entered, (std::vector<std::string>{"enemy"}));
    EXPECT_TRUE(parentLog.entered.empty()) << "the near-miss field's contact is not the bullet's";
}

TEST_F(PhysicsTest, DisabledCollidersAndInactiveObjectsTouchNothing) {
    GameObject& a = Make("a", {0, 0, 0});
    a.AddComponent<SphereCollider>(1.0f);
    auto& log = a.AddComponent<ContactLog>();
    GameObject& b = Make("b", {0.5f, 0, 0});
    auto& collider = b.AddComponent<BoxCollider>();
    collider.SetEnabled(false);
    // Both b and c lie within reach of a, whose radius is 1, so only the disabled collider and the
    // inactive object keep the log empty.
    GameObject& c = Make("c", {-0.5f, 0, 0});
    c.AddComponent<SphereCollider>(0.5f);
    c.SetActive(false);
    runner.Step(3);
    EXPECT_TRUE(log.entered.empty());
    // Nothing moves here: switching a collider on inside an overlap counts as the beginning of a
    // contact.
    collider.SetEnabled(true);
    runner.Step();
    EXPECT_EQ(log.entered, (std::vector<std::string>{"b"}));
}

TEST_F(PhysicsTest, FastSmallBodyCannotTunnelThroughAThinWallInALongFrame) {
    GameObject& bullet = Make("bullet", {0, 0, 0});
    bullet.AddComponent<SphereCollider>(0.1f);
    auto& log = bullet.AddComponent<ContactLog>();
    bullet.AddComponent<Mover>().velocity = Vector3(0, 0, 60);
    GameObject& wall = Make("wall", {0, 0, 10});
    wall.AddComponent<BoxCollider>(Vector3(2, 2, 0.2f));
    // Same depth as the wall but three units to the side, so a sweep that compared depth alone
    // would wrongly report it too.
    GameObject& aside = Make("aside", {3, 0, 10});
    aside.AddComponent<BoxCollider>(Vector3(2, 2, 0.2f));
    // Moves the bullet by 60 / 60 = 1 unit, so the long frame starts at z 1. Neither end of that
    // jump, z 1 or z 21, touches the wall at z 10.
    scene.Step(1.0 / 60, 1.0 / 60);
    scene.Step(1.0 / 3, 1.0 / 3);  // 20 units in one frame: from z 1 to z 21
    scene.Step(1.0 / 60, 1.0 / 60);
    EXPECT_GT(bullet.transform.position().z, 20);
    EXPECT_EQ(log.entered, (std::vector<std::string>{"wall"})) << "swept, and only what lies on the path";
}

TEST_F(PhysicsTest, DestroyedColliderLeavesTheWorld) {
    GameObject& a = Make("a", {0, 0, 0});
    a.AddComponent<SphereCollider>(1.0f);
    GameObject& b = Make("b", {0.5f, 0, 0});
    b.AddComponent<SphereCollider>(1.0f);
    runner.Step(2);
    // The count is of touching pairs, not of colliders: two spheres in contact make 1.
    EXPECT_EQ(scene.physics().overlapCount(), 1);
    scene.Destroy(b);
    runner.Step(2);
    EXPECT_EQ(scene.physics().registeredCount(), 1);
    EXPECT_EQ(scene.physics().overlapCount(), 0);
}

TEST_F(PhysicsTest, LayersThatIgnoreEachOtherNeverTouchNeitherStillNorSwept) {
    constexpr int kShots = 8, kTargets = 9;
    scene.physics().IgnoreLayerCollision(kShots, kShots);
    EXPECT_TRUE(scene.physics().GetIgnoreLayerCollision(kShots, kShots));
    EXPECT_FALSE(scene.physics().GetIgnoreLayerCollision(kShots, kTargets));
    std::vector<ContactLog*> logs;
    for (int i = 0; i < 5; ++i) {  // a tight stack, all overlapping
        GameObject& shot = Make("shot" + std::to_string(i), {0, 0, 0.3f * static_cast<float>(i)});
        shot.layer = kShots;
        shot.AddComponent<SphereCollider>(0.5f);
        logs.push_back(&shot.AddComponent<ContactLog>());
    }
    GameObject& fast = Make("fast", {5, 0, -10});
    fast.layer = kShots;
    fast.AddComponent<SphereCollider>(0.1f);
    auto& fastLog = fast.AddComponent<ContactLog>();
    fast.AddComponent<Mover>().velocity = Vector3(0, 0, 1200);  // 20 units a frame, through a wall of its own layer
    GameObject& ownWall = Make("ownWall", {5, 0, 0});
    ownWall.layer = kShots;
    ownWall.AddComponent<BoxCollider>(Vector3(2, 2, 0.2f));
    GameObject& target = Make("target", {0, 0, 0.6f});
    target.layer = kTargets;
    target.AddComponent<BoxCollider>(Vector3(0.5f, 0.5f, 0.5f));
    // The fast body stands at z -10, 10, 30 and 50 between frames. It crosses its own layer's wall
    // at 0 in the first frame and this one at 20 in the second, and rests on neither, so only the
    // sweep can find the contact.
    GameObject& wall = Make("wall", {5, 0, 20});
    wall.layer = kTargets;
    wall.AddComponent<BoxCollider>(Vector3(2, 2, 0.2f));
    runner.Step(3);
    for (auto* log : logs) EXPECT_EQ(log->entered, (std::vector<std::string>{"target"})) << "never another shot";
    EXPECT_EQ(fastLog.entered, (std::vector<std::string>{"wall"})) << "swept past its own layer, into the other";
}

TEST_F(PhysicsTest, TheLayerMatrixTakesEffectAtTheNextContactStep) {
    GameObject& a = Make("a", {0, 0, 0});
    a.layer = 3;
    a.AddComponent<SphereCollider>(1.0f);
    auto& log = a.AddComponent<ContactLog>();
    GameObject& b = Make("b", {0.5f, 0, 0});
    b.layer = 4;
    b.AddComponent<SphereCollider>(1.0f);
    scene.physics().IgnoreLayerCollision(4, 3);  // either order
    runner.Step(2);
    EXPECT_TRUE(log.entered.empty());
    EXPECT_EQ(scene.physics().overlapCount(), 0);
    // The spheres have not moved; lifting the rule while they overlap is enough to begin a
    // contact.
    scene.physics().IgnoreLayerCollision(3, 4, false);
    runner.Step();
    EXPECT_EQ(log.entered, (std::vector<std::string>{"b"}));
    b.layer = 5;  // an object moved to an ignored layer leaves its contacts
    scene.physics().IgnoreLayerCollision(3, 5);
    runner.Step();
    EXPECT_EQ(scene.physics().overlapCount(), 0);
}

TEST_F(PhysicsTest, ALayerOutsideTheMatrixIsAProgrammersMistake) {
    EXPECT_DEATH(scene.physics().IgnoreLayerCollision(0, 32), "layer 32 is outside 0..31");
    GameObject& a = Make("odd", {0, 0, 0});
    a.layer = -1;
    a.AddComponent<SphereCollider>(1.0f);
    // The bad layer is accepted on assignment and caught when the step uses it. The death check
    // runs its statement in a child process, so the crash does not end the test program.
    EXPECT_DEATH(runner.Step(), "object 'odd': layer -1 is outside 0..31");
}

TEST_F(PhysicsTest, ContactsThatBeginTogetherComeInTheOrderTheCollidersWereMade) {
    GameObject& hub = Make("hub", {0, 0, 0});
    hub.AddComponent<SphereCollider>(0.5f);
    auto& log = hub.AddComponent<ContactLog>();
    // Colliders made and freed before: the newer ones below may well sit where those were.
    std::vector<GameObject*> gone;
    for (int i = 0; i < 6; ++i) {
        gone.push_back(&Make("gone", {10, 0, 0}));
        gone.back()->AddComponent<SphereCollider>(0.5f);
    }
    GameObject& older = Make("older", {10, 0, 0});
    older.AddComponent<SphereCollider>(0.5f);
    for (auto it = gone.rbegin(); it != gone.rend(); ++it) scene.Destroy(**it);
    // Carries out the destructions before the next colliders are made, so that their memory can be
    // taken again and address order may differ from the order of creation.
    runner.Step();
    GameObject& newer = Make("newer", {-10, 0, 0});
    newer.AddComponent<SphereCollider>(0.5f);
    GameObject& newest = Make("newest", {10, 10, 0});
    newest.AddComponent<SphereCollider>(0.5f);
    runner.Step();
    // Moved in the reverse of creation order, each to 0.6 from the hub, within the two radii of
    // 0.5 + 0.5. All three contacts begin in one step, and the order of moves cannot explain the
    // expected list.
    newest.transform.SetPosition({0, 0.6f, 0});
    newer.transform.SetPosition({-0.6f, 0, 0});
    older.transform.SetPosition({0.6f, 0, 0});
    runner.Step();
    EXPECT_EQ(log.entered, (std::vector<std::string>{"older", "newer", "newest"}));
}
