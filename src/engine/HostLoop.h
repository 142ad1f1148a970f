#pragma once
// The one loop that runs frames. It owns the clock, the input source and the
// backends: each frame it polls the window's events into the input, steps the
// scene, collects what the scene shows and draws it (after the GUI pass), syncs
// the audio, lets its drivers look at the drawn frame (screenshots), and
// presents. Headless it runs the same frame with null backends and a fixed
// 1/60 s; in a window the frame time is measured and capped. While the
// application is paused (the window lost focus or was minimised) the game's
// time stands still: no step, only the window's events and its last picture.
//
// Sections: FrameDriver · Options · HostLoop
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/AudioBackend.h"
#include "engine/FrameClock.h"
#include "engine/FramePacer.h"
#include "engine/Input.h"
#include "engine/RenderFrame.h"
#include "engine/VideoBackend.h"
#include "engine/audio/AudioFrame.h"

namespace engine {

class Scene;
class HostLoop;

// Something that acts once a frame around the step: the autoplay bot, a test
// script, a screenshot taker. Drivers never step frames themselves.
class FrameDriver {
public:
    virtual ~FrameDriver() = default;
    // Before the frame's step (input for this frame is decided here).
    virtual void BeforeStep(HostLoop&) {}
    // After the frame was drawn and before it is presented.
    virtual void AfterDraw(HostLoop&) {}
    // The frame's time in place of the loop's own (a replay plays the recorded
    // one); asked after BeforeStep. Nothing: the loop's own stands.
    virtual std::optional<double> DeltaTime(HostLoop&) { return std::nullopt; }
    // The application went to the background (true) or came back.
    virtual void Paused(HostLoop&, bool) {}
};

// Where the last frame's wall time went, in milliseconds.
struct FrameTimes {
    double step = 0;     // the scene's step: the game
    double collect = 0;  // gathering what the frame shows
    double scene = 0;    // drawing the 3D view
    double ui = 0;       // drawing the screen UI
    double present = 0;  // swapping (and, without vsync, the GPU catching up)
    double work = 0;     // the whole frame from its start to presented, before any pacing wait
};

class HostLoop {
public:
    struct Options {
        bool fixedDeltaTime = true;         // 1/60 s every frame; false: measured wall time
        double frameTime = 1.0 / 60.0;      // seconds: the fixed step, and the pace without vsync
        double maxDeltaTime = 1.0 / 3.0;    // seconds: a measured frame never counts longer
        bool paceToFrameTime = false;       // real time: frames end on a grid of frameTime unless the display waits
        double pausedPollTime = 0.1;        // seconds between two looks at the window while paused (with pacing)
        FrameClock* clock = nullptr;        // wall time and sleeps; null: the steady clock
    };

    // Without a video or audio backend the loop holds one that does nothing:
    // nothing drawn, nothing heard, the same frame run.
    HostLoop(Scene& scene, Options options, VideoBackend* video = nullptr, AudioBackend* audio = nullptr);
    ~HostLoop();
    HostLoop(const HostLoop&) = delete;
    HostLoop& operator=(const HostLoop&) = delete;

    // The input the scene samples; null means the window's own events.
    void SetInputSource(InputSource* source);
    void AddDriver(FrameDriver& driver);
    void RemoveDriver(FrameDriver& driver);

    // One frame. False once the application quit (window closed or Application::Quit).
    bool RunFrame();
    // Frames until quit, or until until() holds after a frame.
    void Run(const std::function<bool()>& until = {});
    // Sends the quit notification once, and stops.
    void Quit();
    // The application goes to the background (true) or comes back: the pause
    // notification, and the game's time stops or runs on from where it was.
    void Pause(bool paused);

    bool running() const { return running_; }
    bool paused() const { return paused_; }
    Scene& scene() { return scene_; }
    VideoBackend& video() { return *video_; }
    // What the last frame drew (empty when the video backend wanted no frames).
    const RenderFrame& lastFrame() const { return frame_; }
    double lastDeltaTime() const { return lastDelta_; }
    const FrameTimes& lastTimes() const { return times_; }
    // The pace kept where nothing outside keeps it (and whether the display kept it).
    const FramePacer& pacer() const { return pacer_; }
    long long frames() const { return frames_; }

private:
    class WindowInput;
    double NextDeltaTime(FrameClock::TimePoint frameStart);
    void PausedFrame(FrameClock::TimePoint frameStart);
    void HandleWindowEvents(const WindowEvents& events);
    void DrawFrame();
    void SyncAudio();
    void Pace(double seconds);

    Scene& scene_;
    Options options_;
    std::unique_ptr<VideoBackend> ownedVideo_;  // held when none was given
    std::unique_ptr<AudioBackend> ownedAudio_;
    VideoBackend* video_;
    AudioBackend* audio_;
    std::unique_ptr<WindowInput> windowInput_;
    InputSource* previousSource_;
    std::vector<FrameDriver*> drivers_;
    RenderFrame frame_;
    FrameTimes times_;
    AudioFrame audioFrame_;
    bool running_ = true;
    bool paused_ = false;
    double lastDelta_ = 0;
    long long frames_ = 0;
    FrameClock& clock_;
    FrameClock::TimePoint lastFrameStart_;
    bool clockStarted_ = false;
    FramePacer pacer_;
};

}  // namespace engine
