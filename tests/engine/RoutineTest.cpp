/*
 * Starts coroutines on a component and checks in which frame, and at which point of it, each wait
 * resumes and what ends a routine early. The fixture attaches a Host whose Update and LateUpdate
 * write to the journal, giving the routines' own entries fixed points to be ordered against. The
 * routines are lambdas with captures, which a coroutine reads through the lambda object, so that
 * object is kept in a local for as long as the routine may resume.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/Debug.h"
#include "engine/Time.h"
#include "support/EngineFixture.h"

using namespace engine;
using Strings = std::vector<std::string>;

namespace {

struct Host : Component {
    Strings* journal = nullptr;
    void Update() override { journal->push_back("Update"); }
    void LateUpdate() override { journal->push_back("LateUpdate"); }
};

// Lives inside a coroutine's frame and counts its own destruction, so the counter shows when the
// frame's locals are really released.
struct Guard {
    explicit Guard(int* released) : released_(released) {}
    ~Guard() { ++*released_; }
    int* released_;
};

}  // namespace

class RoutineTest : public testing_support::EngineFixture {
protected:
    RoutineTest() {
        host = &scene.CreateObject("host").AddComponent<Host>();
        host->journal = &journal;
    }
    Host* host;
};

TEST_F(RoutineTest, FirstStepRunsAtOnceThenResumesInTheFrameWhoseTimeReachesTheWait) {
    std::vector<double> resumedAt;
    auto routine = [&]() -> Routine {
        resumedAt.push_back(Time::timePrecise());
        co_await WaitForSeconds(0.1);
        resumedAt.push_back(Time::timePrecise());
        co_await WaitForSeconds(0);
        resumedAt.push_back(Time::timePrecise());
    };
    // Uses up the frame at time 0, so the routine starts there and a 0.1 s wait ends exactly six
    // frames later.
    runner.Step();  // frame time 0
    host->StartCoroutine(routine());
    ASSERT_EQ(resumedAt.size(), 1u) << "eager first step";
    runner.Step(6);  // times 1/60 .. 6/60 = 0.1
    ASSERT_EQ(resumedAt.size(), 2u);
    EXPECT_NEAR(resumedAt[1], 0.1, 1e-9);
    runner.Step();
    ASSERT_EQ(resumedAt.size(), 3u) << "a zero wait is the next frame";
    EXPECT_NEAR(resumedAt[2], 7.0 / 60, 1e-9);
}

TEST_F(RoutineTest, RoutinesResumeAfterUpdateAndEndOfFrameAfterLateUpdate) {
    auto routine = [&]() -> Routine {
        co_await NextFrame{};
        journal.push_back("routine");
        co_await WaitForEndOfFrame{};
        journal.push_back("end of frame");
    };
    host->StartCoroutine(routine());
    // One step is enough for both waits: the routine was started before this frame, and its second
    // wait ends within the same one.
    runner.Step();
    EXPECT_EQ(journal, (Strings{"Update", "routine", "LateUpdate", "end of frame"}));
}

TEST_F(RoutineTest, EndsWithItsObjectAndReleasesWhatItHolds) {
    int released = 0, steps = 0;
    auto routine = [&]() -> Routine {
        Guard guard(&released);
        for (;;) {
            ++steps;
            co_await NextFrame{};
        }
    };
    host->StartCoroutine(routine());
    runner.Step(2);
    host->gameObject->SetActive(false);
    EXPECT_EQ(released, 1) << "deactivation ends the routine at once";
    host->gameObject->SetActive(true);
    runner.Step(2);
    // One step at the start and one in each of the two frames. Reactivating the object does not
    // bring the routine back.
    EXPECT_EQ(steps, 3);

    host->StartCoroutine(routine());
    scene.Destroy(*host->gameObject);
    runner.Step();
    EXPECT_EQ(released, 2);
    EXPECT_EQ(scene.routines().Count(), 0);
}

TEST_F(RoutineTest, RoutineThatDeactivatesItsOwnObjectStopsCleanly) {
    int released = 0, after = 0;
    auto routine = [&]() -> Routine {
        Guard guard(&released);
        co_await NextFrame{};
        // The routine is running at this moment, and a coroutine may only be destroyed while
        // suspended. It therefore has to be released later, without going past its next wait.
        host->gameObject->SetActive(false);
        co_await NextFrame{};
        ++after;
    };
    host->StartCoroutine(routine());
    runner.Step(3);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(after, 0);
}

TEST_F(RoutineTest, InactiveObjectCannotStartARoutine) {
    host->gameObject->SetActive(false);
    bool ran = false;
    auto routine = [&]() -> Routine {
        ran = true;
        co_return;
    };
    LogCapture log;
    host->StartCoroutine(routine());
    // The body had not begun when routine() returned; StartCoroutine takes the first step, and
    // here it refuses with a warning.
    EXPECT_FALSE(ran);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].kind, LogKind::Warning);
}
