#pragma once
// Steps a scene at a fixed frame time with simulated wall time: the null
// backend of the game, the tests and the benchmarks.
#include <functional>

#include "engine/Input.h"
#include "engine/Scene.h"

namespace engine {

class HeadlessRunner {
public:
    static constexpr double kFrameTime = 1.0 / 60.0;

    explicit HeadlessRunner(Scene& scene, double frameTime = kFrameTime);
    ~HeadlessRunner();

    void Step(int frames = 1);
    void RunFor(double seconds);
    // Steps until pred holds (checked after each frame) or the time runs out.
    bool RunUntil(const std::function<bool()>& pred, double maxSeconds);

    ScriptedInput& input() { return input_; }
    double frameTime() const { return frameTime_; }

private:
    Scene& scene_;
    double frameTime_;
    ScriptedInput input_;
    InputSource* previousSource_;
};

}  // namespace engine
