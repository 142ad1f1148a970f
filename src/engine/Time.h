#pragma once
// Game time as the frame sees it. Game logic never reads the wall clock.
#include <cstdint>

namespace engine {

class Time {
public:
    // Game time at the start of the frame, in seconds.
    static float time() { return static_cast<float>(time_); }
    static double timePrecise() { return time_; }
    // Length of the current frame, in seconds.
    static float deltaTime() { return static_cast<float>(deltaTime_); }
    // Wall time since start-up; simulated in headless runs.
    static float realtimeSinceStartup() { return static_cast<float>(realtime_); }
    static double realtimePrecise() { return realtime_; }
    static int64_t frameCount() { return frameCount_; }

    // Called by the scene at each frame start, and by test fixtures.
    static void BeginFrame(double deltaTime, double realtimeDelta);
    static void Reset();

private:
    static inline double time_ = 0;
    static inline double deltaTime_ = 0;
    static inline double realtime_ = 0;
    static inline int64_t frameCount_ = 0;
};

}  // namespace engine
