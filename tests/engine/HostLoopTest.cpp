#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "engine/Application.h"
#include "engine/Gui.h"
#include "engine/HostLoop.h"
#include "engine/Input.h"
#include "engine/Routine.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "support/RecordingVideo.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

// Notes the application notifications and what each frame's input said.
class Listener : public Component {
public:
    std::vector<std::string> heard;
    void OnApplicationPause(bool paused) override { heard.push_back(paused ? "pause" : "resume"); }
    void OnApplicationQuit() override { heard.push_back("quit"); }
    void Update() override {
        if (Input::GetMouseButtonDown(0)) heard.push_back("down");
        if (Input::GetMouseButtonUp(0)) heard.push_back("up");
        if (Input::GetButtonDown("Cancel")) heard.push_back("back");
    }
};

// A window whose next poll reports what the test queued.
class ScriptedWindow : public RecordingVideo {
public:
    InputFrame next;
    void PollEvents(InputFrame& input, WindowEvents& events) override {
        RecordingVideo::PollEvents(input, events);
        input.pointerDown |= next.pointerDown;
        input.pointerUp |= next.pointerUp;
        input.cancelDown |= next.cancelDown;
        if (next.pointerDown) input.pointerHeld = true;
        if (next.pointerUp) input.pointerHeld = false;
        next = {};
    }
};

class HostLoopTest : public testing_support::EngineFixture {
protected:
    Listener& AddListener() {
        Listener* l = nullptr;
        scene.Build([&] { l = &scene.CreateObject("Listener").AddComponent<Listener>(); });
        return *l;
    }
};

TEST_F(HostLoopTest, WindowEventsBecomeNotificationsAndQuitEndsTheLoopOnce) {
    Listener& l = AddListener();
    ScriptedWindow window;
    HostLoop loop(scene, HostLoop::Options{}, &window);
    window.pendingEvents.focusLost = true;
    EXPECT_TRUE(loop.RunFrame());
    window.pendingEvents.focusGained = true;
    EXPECT_TRUE(loop.RunFrame());
    window.pendingEvents.quit = true;
    EXPECT_FALSE(loop.RunFrame());
    // Three things here could send the notification: the close itself, another RunFrame after it
    // and the explicit Quit. The list must still hold a single "quit".
    EXPECT_FALSE(loop.RunFrame()) << "a closed window runs no more frames";
    loop.Quit();
    EXPECT_EQ(l.heard, (std::vector<std::string>{"pause", "resume", "quit"}));
    EXPECT_EQ(window.framesDrawn, 2) << "the frame that saw the close is not stepped or drawn";
}

TEST_F(HostLoopTest, ApplicationQuitEndsTheLoopAfterTheFrameThatAskedWithTheQuitNotification) {
    Listener& l = AddListener();
    HostLoop loop(scene, HostLoop::Options{});
    EXPECT_TRUE(loop.RunFrame());
    Application::Quit();  // the quit pop-up's quit button, during a frame
    int frames = 0;
    // The callback counts its own calls, so the expected 0 means Run returned before asking it
    // even once.
    loop.Run([&] { return ++frames > 100; });
    EXPECT_FALSE(loop.running());
    EXPECT_EQ(frames, 0) << "no frame runs after the one that asked";
    EXPECT_EQ(l.heard, (std::vector<std::string>{"quit"}));
}

TEST_F(HostLoopTest, APressAndReleaseInOnePollEachCountForOneFrame) {
    Listener& l = AddListener();
    ScriptedWindow window;
    HostLoop loop(scene, HostLoop::Options{}, &window);
    window.next.pointerDown = true;
    window.next.pointerUp = true;  // a quick tap between two frames
    loop.RunFrame();
    // Update tests the press before the release, which fixes this order although both edges arrive
    // in the same poll.
    EXPECT_EQ(l.heard, (std::vector<std::string>{"down", "up"}));
    loop.RunFrame();
    EXPECT_EQ(l.heard.size(), 2u) << "edges do not repeat in the next frame";
    window.next.cancelDown = true;
    loop.RunFrame();
    EXPECT_EQ(l.heard.back(), "back");
}

TEST_F(HostLoopTest, FixedFramesAreOneSixtiethAndMeasuredFramesAreCapped) {
    HostLoop fixed(scene, HostLoop::Options{});
    fixed.RunFrame();
    EXPECT_DOUBLE_EQ(fixed.lastDeltaTime(), 1.0 / 60);
    // The expected value is rounded to float first, because 1/60 as a float and as a double differ
    // by far more than EXPECT_DOUBLE_EQ tolerates.
    EXPECT_DOUBLE_EQ(Time::deltaTime(), static_cast<float>(1.0 / 60));

    HostLoop::Options measured;
    measured.fixedDeltaTime = false;
    measured.maxDeltaTime = 0.0;  // any real frame is longer than this cap
    HostLoop capped(scene, measured);
    capped.RunFrame();
    capped.RunFrame();
    EXPECT_DOUBLE_EQ(capped.lastDeltaTime(), 0.0);
}

// Labels the frame it was laid out in.
class FrameLabel : public Component {
public:
    void OnGUI() override { GUI::Label(Rect{0, 0, 100, 20}, std::to_string(Time::frameCount())); }
};

TEST_F(HostLoopTest, TheDrawnFrameHoldsThisFramesGuiAndTheLetterboxedViewport) {
    scene.Build([&] { scene.CreateObject("Label").AddComponent<FrameLabel>(); });
    RecordingVideo wide(true, 1920, 1080);
    HostLoop loop(scene, HostLoop::Options{}, &wide);
    loop.RunFrame();
    loop.RunFrame();
    ASSERT_EQ(wide.lastFrame.screen.gui.size(), 1u);
    EXPECT_EQ(wide.lastFrame.screen.gui[0].text, std::to_string(Time::frameCount()))
        << "drawing comes after the frame's GUI pass, not before it";
    const Rect& v = wide.lastFrame.viewport;
    EXPECT_FLOAT_EQ(v.height, 1080);
    EXPECT_FLOAT_EQ(v.width, 1080 * 9.0f / 16);
    EXPECT_FLOAT_EQ(v.x, (1920 - v.width) / 2) << "a wider window is letterboxed at the sides";
}

// Wall time that moves only when the frame's work or the loop's sleep moves it.
class StepClock : public FrameClock {
public:
    TimePoint now{};
    TimePoint Now() override { return now; }
    void SleepUntil(TimePoint until) override { now = std::max(now, until); }
    void Work(double ms) { now += std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double, std::milli>(ms)); }
    double Seconds() const { return std::chrono::duration<double>(now.time_since_epoch()).count(); }
};

// Spends part of a frame's work before the step (a driver, as the bot) and part in it.
class Busy : public FrameDriver, public Component {
public:
    StepClock* clock = nullptr;
    void BeforeStep(HostLoop&) override { clock->Work(3); }
    void Update() override { clock->Work(5); }
};

Busy& AddBusy(Scene& scene, StepClock& clock) {
    Busy* busy = nullptr;
    scene.Build([&] { busy = &scene.CreateObject("Busy").AddComponent<Busy>(); });
    busy->clock = &clock;
    return *busy;
}

// Real-time frames, measured and paced, on a test's clock.
HostLoop::Options Paced(FrameClock& clock) {
    HostLoop::Options options;
    options.fixedDeltaTime = false;
    options.paceToFrameTime = true;
    options.clock = &clock;
    return options;
}

// While the application is paused (focus lost, minimised, a phone's app in the
// background) nothing of the game moves, and it resumes where it was.
TEST_F(HostLoopTest, WhilePausedTheGamesTimeStandsStillAndResumesWhereItWas) {
    Listener& l = AddListener();
    std::vector<double> resumedAt;
    auto routine = [&]() -> Routine {
        co_await WaitForSeconds(0.5);
        resumedAt.push_back(Time::timePrecise());
    };
    float tweened = 0;
    ScriptedWindow window;
    HostLoop loop(scene, HostLoop::Options{}, &window);
    loop.RunFrame();
    l.StartCoroutine(routine());
    scene.tweens().Value(*l.gameObject, 0, 1, 1.0f, [&](float v) { tweened = v; });
    for (int i = 0; i < 10; ++i) loop.RunFrame();
    const double time = Time::timePrecise(), real = Time::realtimePrecise();
    const float tweenedBefore = tweened;
    const auto frames = Time::frameCount();

    window.pendingEvents.focusLost = true;
    for (int i = 0; i < 120; ++i) EXPECT_TRUE(loop.RunFrame());  // two seconds away
    EXPECT_TRUE(loop.paused());
    EXPECT_EQ(Time::timePrecise(), time);
    EXPECT_EQ(Time::realtimePrecise(), real) << "the simulated wall clock the ads and pacing read stands still too";
    EXPECT_EQ(Time::frameCount(), frames) << "no frame of the game runs";
    EXPECT_TRUE(resumedAt.empty()) << "a routine's wait does not run out";
    EXPECT_EQ(tweened, tweenedBefore) << "a tween does not advance";
    EXPECT_EQ(window.framesPresented, 11 + 120) << "the window is still drawn and its events read";

    window.pendingEvents.focusGained = true;
    loop.RunFrame();
    EXPECT_FALSE(loop.paused());
    EXPECT_NEAR(Time::timePrecise(), time + 1.0 / 60, 1e-9) << "the next frame follows on";
    EXPECT_DOUBLE_EQ(loop.lastDeltaTime(), 1.0 / 60);
    for (int i = 0; i < 30; ++i) loop.RunFrame();
    ASSERT_EQ(resumedAt.size(), 1u);
    EXPECT_NEAR(resumedAt[0], 0.5, 1e-9) << "half a second of game time after it began, pause or not";
    EXPECT_EQ(l.heard, (std::vector<std::string>{"pause", "resume"})) << "the notifications still come";
}

// Away, presses and the back button are not play; a release is kept for the
// first frame back, so a hold that ended meanwhile is seen to have ended.
TEST_F(HostLoopTest, WhilePausedPressesAreDroppedAndAReleaseWaitsForTheFirstFrameBack) {
    Listener& l = AddListener();
    ScriptedWindow window;
    HostLoop loop(scene, HostLoop::Options{}, &window);
    window.next.pointerDown = true;
    loop.RunFrame();
    window.pendingEvents.focusLost = true;
    loop.RunFrame();
    window.next.pointerUp = true;
    loop.RunFrame();
    window.next.pointerDown = true;
    window.next.cancelDown = true;
    loop.RunFrame();
    window.pendingEvents.focusGained = true;
    loop.RunFrame();
    loop.RunFrame();
    EXPECT_EQ(l.heard, (std::vector<std::string>{"down", "pause", "resume", "up"}));
    EXPECT_TRUE(Input::GetMouseButton(0)) << "the finger put down while away is held now";
}

TEST_F(HostLoopTest, AMeasuredFrameAfterAPauseDoesNotCountTheTimeAway) {
    StepClock clock;
    ScriptedWindow window;
    const HostLoop::Options options = Paced(clock);
    HostLoop loop(scene, options, &window);
    loop.RunFrame();
    window.pendingEvents.focusLost = true;
    loop.RunFrame();
    clock.Work(10'000);  // ten seconds in the background
    window.pendingEvents.focusGained = true;
    loop.RunFrame();
    EXPECT_NEAR(loop.lastDeltaTime(), 1.0 / 60, 1e-9) << "not the pause, nor the cap";
}

TEST_F(HostLoopTest, WithoutVsyncAFrameIsPacedFromItsStartWhateverItsWorkTook) {
    StepClock clock;
    Busy& busy = AddBusy(scene, clock);
    const HostLoop::Options options = Paced(clock);
    HostLoop loop(scene, options);  // null video: nothing waits for a display
    loop.AddDriver(busy);
    for (int i = 0; i < 30; ++i) loop.RunFrame();
    EXPECT_NEAR(clock.Seconds(), 0.5, 1e-6) << "30 frames of 8 ms work at 60 frames a second";
    EXPECT_NEAR(loop.lastDeltaTime(), 1.0 / 60, 1e-9) << "the measured frame is the paced one";
}

// A sleep that wakes late now and then, as on a busy machine: the frames
// stay on their grid, the late one's lateness taken from the next frame.
class LateClock : public StepClock {
public:
    std::vector<double> lateMs;  // per sleep, in turn; then on time
    size_t sleeps = 0;
    void SleepUntil(TimePoint until) override {
        StepClock::SleepUntil(until);
        if (sleeps < lateMs.size()) Work(lateMs[sleeps]);
        ++sleeps;
    }
};

double Ms(FrameClock::TimePoint::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

TEST_F(HostLoopTest, APacedFrameThatWokeLateDoesNotPushTheLaterFramesBack) {
    LateClock clock;
    clock.lateMs = {0, 0, 3, 0, 0, 12, 0, 0};
    const HostLoop::Options options = Paced(clock);
    HostLoop loop(scene, options);
    std::vector<double> deltas;
    for (int i = 0; i < 10; ++i) {
        loop.RunFrame();
        deltas.push_back(loop.lastDeltaTime() * 1000);
    }
    EXPECT_NEAR(clock.Seconds(), 10.0 / 60, 1e-6) << "ten frames end on the tenth deadline of the grid";
    // Frame i's delta is the time since frame i-1 began: the late wake-ups after
    // frames 2 and 5 lengthen frames 3 and 6, and their next frames are shorter by as much.
    const double period = 1000.0 / 60;
    const std::vector<double> expected = {period, period, period, period + 3, period - 3,
                                          period, period + 12, period - 12, period, period};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(deltas[i], expected[i], 1e-6) << "frame " << i;
}

TEST_F(HostLoopTest, AFrameMoreThanAPeriodBehindStartsTheGridAgainInsteadOfRushingToCatchUp) {
    StepClock clock;
    Busy& busy = AddBusy(scene, clock);
    const HostLoop::Options options = Paced(clock);
    HostLoop loop(scene, options);
    loop.AddDriver(busy);
    loop.RunFrame();  // 8 ms of work, ends at 16.7
    clock.Work(40);   // a stall: the next frame ends at 64.7, 31 ms past its deadline
    loop.RunFrame();
    const auto stalledEnd = clock.now;
    EXPECT_NEAR(Ms(stalledEnd.time_since_epoch()), 1000.0 / 60 + 48, 1e-6) << "no sleep after a stall";
    loop.RunFrame();
    EXPECT_NEAR(Ms(clock.now - stalledEnd), 1000.0 / 60, 1e-6)
        << "the next frame is a whole period from where the grid started again, not a burst of short ones";
}

// A display whose swap waits for it (vsync): the loop adds no sleep of its own.
class WaitingDisplay : public RecordingVideo {
public:
    StepClock* clock = nullptr;
    bool waits = true;
    void Present() override {
        RecordingVideo::Present();
        if (waits) clock->Work(1000.0 / 60);
    }
};

class CountingClock : public StepClock {
public:
    int sleeps = 0;
    void SleepUntil(TimePoint until) override {
        if (until > now) ++sleeps;
        StepClock::SleepUntil(until);
    }
};

TEST_F(HostLoopTest, WhereTheDisplayWaitsNothingSleepsAndADisplayThatOnlySaysSoIsPacedByTheClock) {
    for (const bool waits : {true, false}) {
        SCOPED_TRACE(waits ? "a display that waits" : "a display that says it waits and does not");
        CountingClock clock;
        WaitingDisplay display;
        display.clock = &clock;
        display.waits = waits;
        HostLoop::Options options;
        options.fixedDeltaTime = false;
        options.paceToFrameTime = true;
        options.clock = &clock;
        HostLoop loop(scene, options, &display);
        for (int i = 0; i < 60; ++i) loop.RunFrame();
        EXPECT_NEAR(clock.Seconds(), waits ? 1.0 : (60.0 - FramePacer::kDisplayProbeFrames) / 60, 1e-6);
        EXPECT_EQ(clock.sleeps, waits ? 0 : 60 - FramePacer::kDisplayProbeFrames);
        EXPECT_EQ(loop.pacer().displayDisproved(), !waits);
    }
}

}  // namespace
