/*
 * Steps a host loop by frame count, by simulated seconds or until a condition holds.
 */
#include "engine/HeadlessRunner.h"

#include <cmath>

namespace engine {

HeadlessRunner::HeadlessRunner(Scene& scene, double frameTime, VideoBackend* video, AudioBackend* audio)
    : frameTime_(frameTime), loop_(scene, HostLoop::Options{true, frameTime}, video, audio) {
    loop_.SetInputSource(&input_);
}

void HeadlessRunner::Step(int frames) {
    for (int i = 0; i < frames; ++i) loop_.RunFrame();
}

void HeadlessRunner::RunFor(double seconds) {
    // Rounds to the nearest frame, so 0.1 s at 1/60 s is 6 frames despite floating-point error.
    Step(static_cast<int>(std::llround(seconds / frameTime_)));
}

bool HeadlessRunner::RunUntil(const std::function<bool()>& pred, double maxSeconds) {
    // Rounds up: 0.02 s at 1/60 s is 1.2, so 2 frames.
    const auto frames = static_cast<long long>(std::ceil(maxSeconds / frameTime_));
    for (long long i = 0; i < frames; ++i) {
        Step();
        if (pred()) return true;
    }
    return pred();
}

}  // namespace engine
