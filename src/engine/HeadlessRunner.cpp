#include "engine/HeadlessRunner.h"

#include <cmath>

namespace engine {

HeadlessRunner::HeadlessRunner(Scene& scene, double frameTime)
    : scene_(scene), frameTime_(frameTime), previousSource_(Input::source()) {
    Input::SetSource(&input_);
}

HeadlessRunner::~HeadlessRunner() { Input::SetSource(previousSource_); }

void HeadlessRunner::Step(int frames) {
    for (int i = 0; i < frames; ++i) scene_.Step(frameTime_, frameTime_);
}

void HeadlessRunner::RunFor(double seconds) {
    Step(static_cast<int>(std::llround(seconds / frameTime_)));
}

bool HeadlessRunner::RunUntil(const std::function<bool()>& pred, double maxSeconds) {
    const auto frames = static_cast<long long>(std::ceil(maxSeconds / frameTime_));
    for (long long i = 0; i < frames; ++i) {
        Step();
        if (pred()) return true;
    }
    return pred();
}

}  // namespace engine
