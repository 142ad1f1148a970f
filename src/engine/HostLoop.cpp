#include "engine/HostLoop.h"

#include <algorithm>

#include "engine/Application.h"
#include "engine/NoBackends.h"
#include "engine/Scene.h"
#include "engine/Screen.h"
#include "engine/audio/AudioCollector.h"
#include "engine/render/SceneCollector.h"
#include "engine/ui/ScreenCollector.h"

namespace engine {

namespace {

double MsSince(FrameClock& clock, FrameClock::TimePoint& t) {
    const auto now = clock.Now();
    const double ms = std::chrono::duration<double, std::milli>(now - t).count();
    t = now;
    return ms;
}

class WallClock : public FrameClock {
public:
    TimePoint Now() override { return std::chrono::steady_clock::now(); }
    void SleepUntil(TimePoint until) override { SleepPreciselyUntil(until); }
};

}  // namespace

FrameClock& FrameClock::Wall() {
    static WallClock wall;
    return wall;
}

// The window's events as the scene samples them: presses and releases count
// for the one frame that samples them, the held state and position carry on.
class HostLoop::WindowInput : public InputSource {
public:
    InputFrame pending;

    InputFrame Sample() override {
        InputFrame f = pending;
        f.pointerHeld = f.pointerHeld || f.pointerDown;
        DropEdges();
        return f;
    }
    void DropEdges() { pending.pointerDown = pending.pointerUp = pending.cancelDown = pending.spaceUp = false; }
    // While paused: what was pressed is not play, but a release waits for the
    // first frame back, so a hold let go (or let go and pressed again) while
    // away is seen to have ended.
    void DropPresses() { pending.pointerDown = pending.cancelDown = pending.spaceUp = false; }
};

HostLoop::HostLoop(Scene& scene, Options options, VideoBackend* video, AudioBackend* audio)
    : scene_(scene),
      options_(options),
      ownedVideo_(video ? nullptr : std::make_unique<NoVideo>()),
      ownedAudio_(audio ? nullptr : std::make_unique<NoAudio>()),
      video_(video ? video : ownedVideo_.get()),
      audio_(audio ? audio : ownedAudio_.get()),
      windowInput_(std::make_unique<WindowInput>()),
      previousSource_(Input::source()),
      clock_(options.clock ? *options.clock : FrameClock::Wall()),
      pacer_(clock_, options.frameTime) {
    Input::SetSource(windowInput_.get());
    Screen::SetSize(video_->width(), video_->height(), video_->pixelsPerDp());
}

HostLoop::~HostLoop() { Input::SetSource(previousSource_); }

void HostLoop::SetInputSource(InputSource* source) { Input::SetSource(source ? source : windowInput_.get()); }

// Drivers are not owned: remove one before it is destroyed, and never add or remove from inside a
// hook, since RunFrame is walking this list then.
void HostLoop::AddDriver(FrameDriver& driver) { drivers_.push_back(&driver); }

void HostLoop::RemoveDriver(FrameDriver& driver) { std::erase(drivers_, &driver); }

double HostLoop::NextDeltaTime(FrameClock::TimePoint frameStart) {
    double measured = options_.frameTime;
    if (clockStarted_) measured = std::chrono::duration<double>(frameStart - lastFrameStart_).count();
    lastFrameStart_ = frameStart;
    clockStarted_ = true;
    if (options_.fixedDeltaTime) return options_.frameTime;
    return std::clamp(measured, 0.0, options_.maxDeltaTime);
}

bool HostLoop::RunFrame() {
    if (!running_) return false;
    // The frame starts before its events are read: the pace counts everything the frame does.
    const auto frameStart = clock_.Now();
    WindowEvents events;
    video_->PollEvents(windowInput_->pending, events);
    HandleWindowEvents(events);
    if (!running_) return false;
    if (paused_) {
        PausedFrame(frameStart);
        return running_;
    }
    for (FrameDriver* d : drivers_) d->BeforeStep(*this);
    lastDelta_ = NextDeltaTime(frameStart);
    for (FrameDriver* d : drivers_) {
        if (const auto given = d->DeltaTime(*this)) lastDelta_ = *given;
    }
    auto t = clock_.Now();
    scene_.Step(lastDelta_, lastDelta_);
    times_.step = MsSince(clock_, t);
    ++frames_;
    DrawFrame();
    SyncAudio();
    for (FrameDriver* d : drivers_) d->AfterDraw(*this);
    t = clock_.Now();
    video_->Present();
    times_.present = MsSince(clock_, t);
    times_.work = std::chrono::duration<double, std::milli>(t - frameStart).count();
    if (options_.paceToFrameTime) pacer_.EndFrame(frameStart, video_->vsync());
    if (Application::quitRequested()) Quit();
    return running_;
}

// Nothing of the game runs: no step (so no game time, routines, tweens or ads),
// no drivers, no sound. The window is still read, for the resume or a close,
// and shows its last picture; what was pressed meanwhile is not play.
void HostLoop::PausedFrame(FrameClock::TimePoint frameStart) {
    windowInput_->DropPresses();
    DrawFrame();
    video_->Present();
    // The first frame back counts as one frame, not the time away.
    clockStarted_ = false;
    lastFrameStart_ = frameStart;
    pacer_.Restart();
    // A hidden window's swap need not wait for the display.
    if (options_.paceToFrameTime) Pace(options_.pausedPollTime);
    if (Application::quitRequested()) Quit();
}

void HostLoop::Pause(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    scene_.SendApplicationPause(paused);
    for (FrameDriver* d : drivers_) d->Paused(*this, paused);
}

void HostLoop::Run(const std::function<bool()>& until) {
    while (RunFrame()) {
        if (until && until()) return;
    }
}

void HostLoop::Quit() {
    if (!running_) return;
    // Cleared before the notification, so a handler that calls Quit again returns at once.
    running_ = false;
    scene_.SendApplicationQuit();
}

void HostLoop::HandleWindowEvents(const WindowEvents& events) {
    if (events.resized) Screen::SetSize(video_->width(), video_->height(), video_->pixelsPerDp());
    if (events.focusLost) Pause(true);
    if (events.focusGained) Pause(false);
    if (events.quit) Quit();
}

void HostLoop::DrawFrame() {
    if (!video_->WantsFrames()) return;
    frame_.width = Screen::width();
    frame_.height = Screen::height();
    frame_.viewport = Screen::viewport();
    auto t = clock_.Now();
    CollectScene(scene_, frame_.scene);
    CollectScreen(scene_, frame_.screen);
    times_.collect = MsSince(clock_, t);
    video_->Draw(frame_);
    video_->LastDrawTimes(times_.scene, times_.ui);
}

void HostLoop::SyncAudio() {
    if (!audio_->WantsFrames()) return;
    CollectAudio(scene_, audioFrame_);
    audio_->Sync(audioFrame_);
}

void HostLoop::Pace(double seconds) {
    const auto target = lastFrameStart_ + std::chrono::duration_cast<FrameClock::TimePoint::duration>(
                                              std::chrono::duration<double>(seconds));
    clock_.SleepUntil(target);
}

}  // namespace engine
