#pragma once
// Headless frames through the host loop at a fixed 1/60 s with simulated wall
// time and scripted input: what the tests, tools and benchmarks step with.
// Backends are optional: a null video backend records the frames drawn.
#include <functional>

#include "engine/HostLoop.h"
#include "engine/Input.h"
#include "engine/Scene.h"

namespace engine {

class HeadlessRunner {
public:
    static constexpr double kFrameTime = 1.0 / 60.0;

    explicit HeadlessRunner(Scene& scene, double frameTime = kFrameTime, VideoBackend* video = nullptr,
                            AudioBackend* audio = nullptr);

    void Step(int frames = 1);
    void RunFor(double seconds);
    // Steps until pred holds (checked after each frame) or the time runs out.
    bool RunUntil(const std::function<bool()>& pred, double maxSeconds);

    ScriptedInput& input() { return input_; }
    HostLoop& loop() { return loop_; }
    double frameTime() const { return frameTime_; }

private:
    double frameTime_;
    ScriptedInput input_;
    HostLoop loop_;
};

}  // namespace engine
