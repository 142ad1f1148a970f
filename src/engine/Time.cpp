#include "engine/Time.h"

namespace engine {

void Time::BeginFrame(double deltaTime, double realtimeDelta) {
    // The first frame runs at time 0; later frames add the previous frame's length.
    if (frameCount_ > 0) time_ += deltaTime_;
    deltaTime_ = deltaTime;
    realtime_ += realtimeDelta;
    ++frameCount_;
}

void Time::Reset() {
    time_ = 0;
    deltaTime_ = 0;
    realtime_ = 0;
    frameCount_ = 0;
}

}  // namespace engine
