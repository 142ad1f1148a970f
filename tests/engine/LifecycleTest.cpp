/*
 * Pins the order of component callbacks and the frame in which objects wake, start, stop and
 * disappear. Recorder components write lines such as "a:Awake" to the fixture's journal, and
 * comparing the whole journal catches extra and misplaced calls as well as absent ones. It is
 * cleared between phases, so a comparison covers just the steps since then. Removal is observed
 * through Ref handles, which turn false once their target is gone.
 */
#include <gtest/gtest.h>

#include "engine/Object.h"
#include "support/EngineFixture.h"

using namespace engine;
using testing_support::Recorder;
using Strings = std::vector<std::string>;

class LifecycleTest : public testing_support::EngineFixture {
};

TEST_F(LifecycleTest, AwakeAndEnableAtCreationStartBeforeFirstUpdate) {
    GameObject& o = scene.CreateObject("a");
    o.AddComponent<Recorder>(journal, "a");
    EXPECT_EQ(journal, (Strings{"a:Awake", "a:OnEnable"}));
    runner.Step();
    EXPECT_EQ(journal, (Strings{"a:Awake", "a:OnEnable", "a:Start", "a:Update", "a:LateUpdate"}));
}

TEST_F(LifecycleTest, BuildWakesTheWholeTreeOnlyAfterItIsWired) {
    scene.Build([&] {
        GameObject& root = scene.CreateObject("root");
        root.AddComponent<Recorder>(journal, "root");
        scene.CreateObject("child", &root).AddComponent<Recorder>(journal, "child");
        // Checked inside the Build action: both components exist by now, yet neither has been
        // woken.
        EXPECT_TRUE(journal.empty());
    });
    EXPECT_EQ(journal, (Strings{"root:Awake", "root:OnEnable", "child:Awake", "child:OnEnable"}));
}

TEST_F(LifecycleTest, InactiveObjectWakesAtFirstActivationAndStartsAtTheNextFrame) {
    GameObject* o = nullptr;
    scene.Build([&] {
        o = &scene.CreateObject("a");
        o->AddComponent<Recorder>(journal, "a");
        // This has to happen inside Build. Outside it, AddComponent on an active object calls
        // Awake and OnEnable at once, and the first activation would already be spent.
        o->SetActive(false);
    });
    runner.Step(3);
    EXPECT_TRUE(journal.empty());
    o->SetActive(true);
    EXPECT_EQ(journal, (Strings{"a:Awake", "a:OnEnable"}));
    journal.clear();
    // Switched off and on with no frame between, so Start is still owed and must come exactly once
    // in the next step.
    o->SetActive(false);
    o->SetActive(true);
    EXPECT_EQ(journal, (Strings{"a:OnDisable", "a:OnEnable"})) << "Awake runs once, Start not at activation";
    journal.clear();
    runner.Step();
    EXPECT_EQ(journal, (Strings{"a:Start", "a:Update", "a:LateUpdate"}));
}

TEST_F(LifecycleTest, UpdateOnlyForEnabledComponentsOfActiveHierarchies) {
    GameObject& parent = scene.CreateObject("parent");
    GameObject& child = scene.CreateObject("child", &parent);
    auto& c = child.AddComponent<Recorder>(journal, "c");
    runner.Step();
    journal.clear();
    parent.SetActive(false);
    EXPECT_FALSE(child.activeInHierarchy());
    runner.Step();
    EXPECT_EQ(journal, (Strings{"c:OnDisable"}));
    parent.SetActive(true);
    // The hierarchy is active again here, so the component's own switch alone has to hold back
    // Update. The clear below drops the enable and disable entries these two calls cause.
    c.SetEnabled(false);
    journal.clear();
    runner.Step();
    EXPECT_TRUE(journal.empty());
}

TEST_F(LifecycleTest, DestroyIsDeferredToFrameEndAndRefsThenReadNull) {
    GameObject& parent = scene.CreateObject("parent");
    GameObject& child = scene.CreateObject("child", &parent);
    child.AddComponent<Recorder>(journal, "child");
    Ref<GameObject> parentRef(parent), childRef(child);
    Ref<Recorder> componentRef(child.GetComponent<Recorder>());
    runner.Step();
    journal.clear();
    // Only the parent is named, but the child goes with it, after a last full Update and
    // LateUpdate.
    scene.Destroy(parent);
    EXPECT_TRUE(parentRef) << "still there until the frame ends";
    runner.Step();
    EXPECT_EQ(journal, (Strings{"child:Update", "child:LateUpdate", "child:OnDisable", "child:OnDestroy"}));
    EXPECT_FALSE(parentRef);
    EXPECT_FALSE(childRef);
    EXPECT_TRUE(componentRef == nullptr);
    EXPECT_EQ(scene.Find("child"), nullptr);
}

TEST_F(LifecycleTest, DestroyWithDelayWaitsForGameTime) {
    GameObject& o = scene.CreateObject("a");
    Ref<GameObject> ref(o);
    scene.Destroy(o, 0.5f);
    // At 60 frames per second 29 steps are about 0.483 s, short of the delay, and 31 are about
    // 0.517 s, past it.
    runner.Step(29);
    EXPECT_TRUE(ref);
    runner.Step(2);
    EXPECT_FALSE(ref);
}

TEST_F(LifecycleTest, DestroyWithDelayEndsInTheFrameWhoseEndReachesIt) {
    const struct {
        float delay;  // seconds
        int frame;    // at 60 fps, the frame that removes it
    } cases[] = {{0.5f, 30}, {1.0f / 60, 1}, {0.25f, 15}, {0.51f, 31}};
    std::vector<Ref<GameObject>> refs;
    for (const auto& c : cases) {
        GameObject& o = scene.CreateObject("a");
        refs.emplace_back(o);
        scene.Destroy(o, c.delay);
    }
    for (int frame = 1; frame <= 32; ++frame) {
        runner.Step();
        for (size_t i = 0; i < refs.size(); ++i) {
            EXPECT_EQ(static_cast<bool>(refs[i]), frame < cases[i].frame) << cases[i].delay << " s, frame " << frame;
        }
    }
}

TEST_F(LifecycleTest, ComponentsAddedDuringUpdateWaitForTheNextFrame) {
    struct Spawner : Component {
        Strings* journal = nullptr;
        void Update() override {
            // Update runs again in the second step, and without this flag it would create another
            // object there.
            if (spawned) return;
            spawned = true;
            scene().CreateObject("late").AddComponent<Recorder>(*journal, "late");
        }
        bool spawned = false;
    };
    scene.CreateObject("s").AddComponent<Spawner>().journal = &journal;
    runner.Step();
    // The new component wakes at once, but gets neither Start nor Update in the frame that made
    // it.
    EXPECT_EQ(journal, (Strings{"late:Awake", "late:OnEnable"}));
    runner.Step();
    EXPECT_EQ(journal.at(2), "late:Start");
}
