/*
 * Pins down when components get their hooks: waking at creation or activation, starting before
 * their first update, and being disabled and destroyed at the end of a frame. Recorder components
 * write each hook as "name:Hook" into a journal, and a test compares that list after stepping
 * frames, often clearing it first so that only the steps of interest remain. Tests that run a
 * table of cases build a scene, runner and log per case, so nothing carries over from one case to
 * the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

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
        // Still inside the build: both objects have their components, yet no hook has run. A hook
        // that ran here could see a half-wired tree.
        EXPECT_TRUE(journal.empty());
    });
    EXPECT_EQ(journal, (Strings{"root:Awake", "root:OnEnable", "child:Awake", "child:OnEnable"}));
}

TEST_F(LifecycleTest, InactiveObjectWakesAtFirstActivationAndStartsAtTheNextFrame) {
    GameObject* o = nullptr;
    scene.Build([&] {
        o = &scene.CreateObject("a");
        o->AddComponent<Recorder>(journal, "a");
        // Switched off before the build ends, so the object has not woken when its hooks would
        // have run; Awake is left for the first activation.
        o->SetActive(false);
    });
    runner.Step(3);
    EXPECT_TRUE(journal.empty());
    o->SetActive(true);
    EXPECT_EQ(journal, (Strings{"a:Awake", "a:OnEnable"}));
    journal.clear();
    // The object has woken but no frame has run since, so its Start is still owed. Switching off
    // and on adds only OnDisable and OnEnable, and the Start comes with the step below.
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
    // Only the parent is switched, but the child's component hears OnDisable at once and gets no
    // Update in the following step.
    parent.SetActive(false);
    EXPECT_FALSE(child.activeInHierarchy());
    runner.Step();
    EXPECT_EQ(journal, (Strings{"c:OnDisable"}));
    parent.SetActive(true);
    // The hierarchy is active again, so the component's own switch is now the only thing that
    // keeps it from updating. The clear below drops the hooks these two switches caused.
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
    // Destroyed between frames, the tree still gets the whole next frame: the child updates, then
    // is disabled and destroyed at its end. Destroying the parent takes the child and its
    // component along, so all three refs read null.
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
    // Half a second is 30 frames at 60 a second. After 29 the object must remain, and after 31 it
    // must be gone; the exact frame is checked in the next test.
    runner.Step(29);
    EXPECT_TRUE(ref);
    runner.Step(2);
    EXPECT_FALSE(ref);
}

TEST_F(LifecycleTest, DestroyWithDelayEndsInTheFrameWhoseEndReachesIt) {
    // The frame is the delay times 60, rounded up: 0.25 s gives 15, while 0.51 s gives 30.6 and so
    // lasts until the end of frame 31.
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
            // Checked after each step, so a ref must hold through frame - 1 and read null from its
            // frame on. That catches a removal one frame early as well as one frame late.
            EXPECT_EQ(static_cast<bool>(refs[i]), frame < cases[i].frame) << cases[i].delay << " s, frame " << frame;
        }
    }
}

TEST_F(LifecycleTest, ComponentsAddedDuringUpdateWaitForTheNextFrame) {
    struct Spawner : Component {
        Strings* journal = nullptr;
        void Update() override {
            // Without this guard each Update would make another "late" object, and the second step
            // would log more than the one under test.
            if (spawned) return;
            spawned = true;
            scene().CreateObject("late").AddComponent<Recorder>(*journal, "late");
        }
        bool spawned = false;
    };
    // The pointer is set after AddComponent has returned, which is early enough because the
    // component first reads it in Update, during a step.
    scene.CreateObject("s").AddComponent<Spawner>().journal = &journal;
    runner.Step();
    EXPECT_EQ(journal, (Strings{"late:Awake", "late:OnEnable"}));
    runner.Step();
    EXPECT_EQ(journal.at(2), "late:Start");
}

namespace {

// A recorder that also acts from its hooks: what a game's component does to others mid-frame.
class Actor : public Recorder {
public:
    using Recorder::Recorder;
    // Each callback runs at most once: std::exchange empties the member before the call, so later
    // frames only record. The hook is recorded first, so the journal shows it ahead of whatever
    // the callback causes.
    std::function<void()> onStart, onUpdate;
    void Start() override {
        Recorder::Start();
        if (onStart) std::exchange(onStart, nullptr)();
    }
    void Update() override {
        Recorder::Update();
        if (onUpdate) std::exchange(onUpdate, nullptr)();
    }
};

struct UpdatesOnly : Component {
    Strings* journal = nullptr;
    void Update() override { journal->push_back("base:Update"); }
};
// Has no Update of its own, to check that an inherited override is still called each frame.
struct InheritsUpdate : UpdatesOnly {};
struct LateOnly : Component {
    Strings* journal = nullptr;
    void LateUpdate() override { journal->push_back("late:LateUpdate"); }
};

}  // namespace

TEST_F(LifecycleTest, StartsRunInCreationOrderWhateverOrderTheyWoke) {
    GameObject* first = nullptr;
    scene.Build([&] {
        first = &scene.CreateObject("first");
        first->AddComponent<Recorder>(journal, "first");
        first->SetActive(false);
    });
    scene.CreateObject("second").AddComponent<Recorder>(journal, "second");
    // The first object is older but wakes last. If starts followed waking order, "second:Start"
    // would lead the frame below.
    first->SetActive(true);
    EXPECT_EQ(journal, (Strings{"second:Awake", "second:OnEnable", "first:Awake", "first:OnEnable"}));
    journal.clear();
    runner.Step();
    EXPECT_EQ(journal, (Strings{"first:Start", "second:Start", "first:Update", "second:Update", "first:LateUpdate",
                                "second:LateUpdate"}));
}

// What a Start does to the frame's other starts: one pass in creation order.
TEST_F(LifecycleTest, AStartThatWakesOthersStartsThoseMadeAfterItInTheSamePass) {
    const struct {
        const char* name;
        const char* woken;  // "new": made by the Start; "older"/"newer": made inactive before/after the starter
        Strings frame;      // the starter's first frame
    } cases[] = {
        {"made by the Start", "new",
         {"s:Start", "x:Awake", "x:OnEnable", "x:Start", "s:Update", "x:Update", "s:LateUpdate", "x:LateUpdate"}},
        {"older object activated", "older", {"s:Start", "x:Awake", "x:OnEnable", "s:Update", "s:LateUpdate"}},
        {"newer object activated", "newer",
         {"s:Start", "x:Awake", "x:OnEnable", "x:Start", "s:Update", "x:Update", "s:LateUpdate", "x:LateUpdate"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Strings log;  // outlives the scene, whose teardown still calls hooks
        Scene own;
        HeadlessRunner frames(own);
        GameObject* other = nullptr;
        // Made inactive inside a build, so x logs nothing until the starter activates it. Calling
        // this before or after the starter is created is what makes x older or newer.
        auto makeOther = [&] {
            own.Build([&] {
                other = &own.CreateObject("x");
                other->AddComponent<Recorder>(log, "x");
                other->SetActive(false);
            });
        };
        if (std::string(c.woken) == "older") makeOther();
        auto& starter = own.CreateObject("s").AddComponent<Actor>(log, "s");
        if (std::string(c.woken) == "newer") makeOther();
        starter.onStart = [&] {
            // No object was prepared only in the "new" case, so there the Start creates x itself.
            if (other) other->SetActive(true);
            else own.CreateObject("x").AddComponent<Recorder>(log, "x");
        };
        log.clear();
        frames.Step();
        EXPECT_EQ(log, c.frame);
        // The pass had already gone by x's place when s woke it, so x got neither Start nor Update
        // in that frame. In the next it starts, and being older it updates ahead of s.
        if (std::string(c.woken) == "older") {
            log.clear();
            frames.Step();
            EXPECT_EQ(log, (Strings{"x:Start", "x:Update", "s:Update", "x:LateUpdate", "s:LateUpdate"}));
        }
    }
}

// One component's Update acting on another that comes after it ("b") or before it ("a") in the walk.
TEST_F(LifecycleTest, ChangesMadeDuringTheUpdateWalkTakeEffectAtOnce) {
    // An Update already done stays done: disabling "a" from b's Update costs it only its
    // LateUpdate. Destroy differs from disabling, since "b" still gets both hooks and goes at the
    // frame's end. An added component wakes at once but neither starts nor updates in that frame.
    const struct {
        const char* name;
        const char* target;
        std::function<void(Scene&, Component&, Strings&)> act;
        Strings frame;  // the frame of the change, after both have started
    } cases[] = {
        {"later one disabled", "b", [](Scene&, Component& t, Strings&) { t.SetEnabled(false); },
         {"a:Update", "b:OnDisable", "a:LateUpdate"}},
        {"later object deactivated", "b", [](Scene&, Component& t, Strings&) { t.gameObject->SetActive(false); },
         {"a:Update", "b:OnDisable", "a:LateUpdate"}},
        {"earlier one disabled", "a", [](Scene&, Component& t, Strings&) { t.SetEnabled(false); },
         {"a:Update", "b:Update", "a:OnDisable", "b:LateUpdate"}},
        {"later one destroyed", "b", [](Scene& s, Component& t, Strings&) { s.Destroy(*t.gameObject); },
         {"a:Update", "b:Update", "a:LateUpdate", "b:LateUpdate", "b:OnDisable", "b:OnDestroy"}},
        {"component added", "b",
         [](Scene&, Component& t, Strings& log) { t.gameObject->AddComponent<Recorder>(log, "c"); },
         {"a:Update", "c:Awake", "c:OnEnable", "b:Update", "a:LateUpdate", "b:LateUpdate"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Strings log;  // outlives the scene, whose teardown still calls hooks
        Scene own;
        HeadlessRunner frames(own);
        auto& a = own.CreateObject("a").AddComponent<Actor>(log, "a");
        auto& b = own.CreateObject("b").AddComponent<Actor>(log, "b");
        // Runs both Starts out of the way, so the frame compared below holds only updates and what
        // the change causes.
        frames.Step();
        // The actor is the one that is not the target: "a" acts on a later component, "b" on an
        // earlier one.
        Actor& acting = std::string(c.target) == "a" ? b : a;
        Actor& target = std::string(c.target) == "a" ? a : b;
        acting.onUpdate = [&] { c.act(own, target, log); };
        log.clear();
        frames.Step();
        EXPECT_EQ(log, c.frame);
    }
}

TEST_F(LifecycleTest, ReEnabledDuringTheWalkUpdatesInTheSameFrameOnlyOnceStarted) {
    auto& a = scene.CreateObject("a").AddComponent<Actor>(journal, "a");
    auto& started = scene.CreateObject("started").AddComponent<Recorder>(journal, "started");
    GameObject* made = nullptr;
    scene.Build([&] {
        made = &scene.CreateObject("fresh");
        made->AddComponent<Recorder>(journal, "fresh");
        made->SetActive(false);
    });
    GameObject& fresh = *made;
    // After this step "started" has had its Start, while "fresh" has not even woken. That is the
    // one difference between the two objects that a's Update switches on together.
    runner.Step();
    started.gameObject->SetActive(false);
    a.onUpdate = [&] {
        started.gameObject->SetActive(true);
        fresh.SetActive(true);
    };
    journal.clear();
    runner.Step();
    EXPECT_EQ(journal, (Strings{"a:Update", "started:OnEnable", "fresh:Awake", "fresh:OnEnable", "started:Update",
                                "a:LateUpdate", "started:LateUpdate"}))
        << "the fresh one starts at the next frame";
    journal.clear();
    runner.Step();
    // Starts come before all updates in a frame, so the owed Start leads the journal although "a"
    // is older.
    EXPECT_EQ(journal.front(), "fresh:Start");
}

TEST_F(LifecycleTest, StartRunsOnceHoweverOftenItIsSwitchedBeforeTheFirstFrame) {
    GameObject& o = scene.CreateObject("a");
    auto& c = o.AddComponent<Recorder>(journal, "a");
    c.SetEnabled(false);
    c.SetEnabled(true);
    o.SetActive(false);
    o.SetActive(true);
    journal.clear();
    // Two frames, so that a second Start left over from the switching would show up in the count.
    runner.Step(2);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "a:Start"), 1);
    EXPECT_EQ(journal.front(), "a:Start");
}

TEST_F(LifecycleTest, SwitchedOffBeforeItsFirstFrameStartsOnlyWhenBackOn) {
    const struct {
        const char* name;
        // Three ways to switch the same component off: by itself, through its object, or through
        // the parent, which is why each case builds a parent.
        std::function<void(Component&, bool)> set;
    } cases[] = {
        {"component disabled", [](Component& c, bool on) { c.SetEnabled(on); }},
        {"object deactivated", [](Component& c, bool on) { c.gameObject->SetActive(on); }},
        {"parent deactivated", [](Component& c, bool on) { c.gameObject->parent()->SetActive(on); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Strings log;  // outlives the scene, whose teardown still calls hooks
        Scene own;
        HeadlessRunner frames(own);
        GameObject& parent = own.CreateObject("parent");
        auto& r = own.CreateObject("a", &parent).AddComponent<Recorder>(log, "a");
        c.set(r, false);
        frames.Step(3);
        EXPECT_EQ(std::count(log.begin(), log.end(), "a:Start"), 0);
        c.set(r, true);
        // Drops the hooks logged by switching off and on, leaving the one frame in which the owed
        // Start must come first.
        log.clear();
        frames.Step();
        EXPECT_EQ(log, (Strings{"a:Start", "a:Update", "a:LateUpdate"}));
    }
}

TEST_F(LifecycleTest, MadeAndDestroyedInOneFrameNeverStarts) {
    auto& a = scene.CreateObject("a").AddComponent<Actor>(journal, "a");
    a.onUpdate = [&] {
        GameObject& brief = scene.CreateObject("brief");
        brief.AddComponent<Recorder>(journal, "brief");
        scene.Destroy(brief);
    };
    // The brief object is made and removed within the first frame; the second would reveal a Start
    // still waiting for it. It did wake, so OnDestroy is still expected.
    runner.Step(2);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "brief:Start"), 0);
    EXPECT_NE(std::find(journal.begin(), journal.end(), "brief:OnDestroy"), journal.end());
}

TEST_F(LifecycleTest, ActivatedInsideABuildStartsAtTheNextFrame) {
    GameObject& o = scene.CreateObject("a");
    o.AddComponent<Recorder>(journal, "a");
    // Switched off before any frame ran, so the object has woken but its Start is still owed when
    // the build activates it.
    o.SetActive(false);
    runner.Step();
    scene.Build([&] { o.SetActive(true); });
    journal.clear();
    runner.Step();
    EXPECT_EQ(journal, (Strings{"a:Start", "a:Update", "a:LateUpdate"})) << "no hooks inside a build";
}

TEST_F(LifecycleTest, EachFrameHookReachesTheClassesThatHaveIt) {
    // Neither class takes the journal in a constructor, so it is set here, before the first step
    // calls a hook that writes to it.
    scene.CreateObject("inherits").AddComponent<InheritsUpdate>().journal = &journal;
    scene.CreateObject("late").AddComponent<LateOnly>().journal = &journal;
    runner.Step(2);
    EXPECT_EQ(journal, (Strings{"base:Update", "late:LateUpdate", "base:Update", "late:LateUpdate"}));
}
